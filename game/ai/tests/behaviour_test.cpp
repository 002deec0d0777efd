// Behaviours and strategies on an enemy double: searches by id, switches and
// their scripts, the meta behaviours and the strategy's section.
#include <gtest/gtest.h>

#include <vector>

#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "behaviourtestfixture.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "metabehaviours.h"
#include "scripttask.h"

namespace {

// A behaviour that records what happens to it; Run starts a script that
// counts its frames.
class TestBehaviour : public AiBehaviour {
public:
    // The name is what searches by id find the behaviour under. enterResult is what Enter will
    // report to the switch.
    explicit TestBehaviour(const char *name, int enterResult = 1) : enterResult_(enterResult) {
        AiBehaviourSetName(this, name);
    }
    // These behaviours live on a test's stack, so each gives up its name as it goes.
    ~TestBehaviour() { AiBehaviourClearName(this); }

    void Run(Cenemy1 *enemy) override { enemy->StartBehaviourScript(CountFrames, this); }
    // The task is looked at before the base class's Enter runs, so the flag describes what the
    // switch left behind and not something Enter did. The handle is tested first, so TaskIsAlive
    // is asked only about a positive one.
    int Enter(Cenemy1 *enemy) override {
        ++entered;
        taskAliveOnEnter = enemy->taskHandle > 0 && TaskIsAlive(enemy->taskHandle);
        AiBehaviour::Enter(enemy);
        return enterResult_;
    }
    void Exit(Cenemy1 *) override { ++exited; }

    // Counts one frame for each time it gets control and never returns, so the task goes on until
    // something kills it. The behaviour passed as data must outlive the task.
    static void CountFrames(Cenemy1 *, void *data) {
        TestBehaviour *self = static_cast<TestBehaviour *>(data);
        for (;;) {
            ++self->frames;
            TaskYield();
        }
    }

    int entered = 0;
    int exited = 0;
    int frames = 0;
    bool taskAliveOnEnter = false;

private:
    int enterResult_;
};

// A script that tries to switch its own enemy from inside its task.
struct SwitchFromTask {
    TestBehaviour *target;
    int stepsAfter = 0;
};
void SwitchInsideScript(Cenemy1 *enemy, void *data) {
    SwitchFromTask *ask = static_cast<SwitchFromTask *>(data);
    SwitchBehaviour(enemy, ask->target);
    ++ask->stepsAfter;
    TaskYield();
    ++ask->stepsAfter;
    TaskExit(enemy->TaskHandle());
}

using BehaviourTest = aitest::BehaviourFixture;
using aitest::IdOf;

// Starting a script runs it up to its first yield, so Run counts frame 1 and the single resume
// frame 2. A total of 2 also shows that the refused switch neither restarted the script nor ran
// it. An id nobody answers is refused too and leaves the current behaviour in place.
TEST_F(BehaviourTest, SwitchToTheCurrentIdKeepsTheScript) {
    TestBehaviour walk("walk");
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("walk")), 1);
    EXPECT_EQ(enemy.currentBehaviour, &walk);
    walk.Run(&enemy);
    const int handle = enemy.taskHandle;
    ASSERT_GT(handle, 0);
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("walk")), 0);
    EXPECT_EQ(enemy.taskHandle, handle);
    TaskResume(enemy.taskHandle);
    EXPECT_EQ(walk.frames, 2);
    EXPECT_EQ(walk.entered, 1);
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("nobody")), 0);
    EXPECT_EQ(enemy.currentBehaviour, &walk);
}

// Both behaviours answer to the same id; the one named first wins, so the order in which they are
// made matters.
TEST_F(BehaviourTest, FirstOfTwoSameNamedBehavioursIsFound) {
    TestBehaviour first("twin");
    TestBehaviour second("twin");
    Cenemy1 enemy;
    SwitchBehaviourById(&enemy, IdOf("twin"));
    EXPECT_EQ(enemy.currentBehaviour, &first);
}

TEST_F(BehaviourTest, OldScriptIsGoneBeforeEnter) {
    TestBehaviour walk("walk");
    TestBehaviour hide("hide");
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    SwitchBehaviourById(&enemy, IdOf("walk"));
    walk.Run(&enemy);
    ASSERT_GT(enemy.taskHandle, 0);
    // The handle is copied because the switch may change the enemy's own, and the old task must
    // still be checked afterwards.
    const int oldHandle = enemy.taskHandle;
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("hide")), 1);
    EXPECT_FALSE(hide.taskAliveOnEnter);
    EXPECT_FALSE(TaskIsAlive(oldHandle));
    EXPECT_EQ(walk.exited, 1);
    EXPECT_EQ(enemy.previousBehaviour, &walk);
    EXPECT_EQ(enemy.currentBehaviourId, IdOf("hide"));
}

// A switch asked for inside the enemy's own script used to kill the script
// under its caller; now it waits for the next update.
TEST_F(BehaviourTest, SwitchInsideAScriptWaitsForTheUpdate) {
    TestBehaviour hide("hide");
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    SwitchFromTask ask = {&hide};
    enemy.StartBehaviourScript(SwitchInsideScript, &ask);
    // The script has already run to its yield inside StartBehaviourScript. SwitchBehaviour
    // returned to it, yet no behaviour is current: the request was only noted.
    EXPECT_EQ(ask.stepsAfter, 1);
    EXPECT_EQ(enemy.currentBehaviour, nullptr);
    TaskResume(enemy.taskHandle);
    EXPECT_EQ(ask.stepsAfter, 2);
    // Called from outside the task, after the script has come to its end, this carries out the
    // switch noted earlier.
    enemy.ApplyPendingChange();
    EXPECT_EQ(enemy.currentBehaviour, &hide);
}

// Entering toWalk switches straight on to walk, which leaves toWalk as the previous behaviour.
// Going back therefore enters toWalk again, and that enters walk a second time. The previous
// behaviour is then toWalk once more, not the lastBehavior object that was asked for.
TEST_F(BehaviourTest, LastBehaviorGoesBackToTheMetaBehaviour) {
    TestBehaviour walk("walk");
    fwtest::PacketBuilder meta;
    // Command 0 names the meta behaviour and command 2 names the behaviour it switches on to.
    meta.Class("changeStrategy").Text(0, "toWalk").Text(2, "walk");
    changeStrategy *toWalk = Create<changeStrategy>("changeStrategy", meta);
    fwtest::PacketBuilder last;
    last.Class("lastBehavior").Text(0, "back");
    ASSERT_NE(Create<lastBehavior>("lastBehavior", last), nullptr);
    ASSERT_NE(toWalk, nullptr);

    Cenemy1 enemy;
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("toWalk")), 1);
    EXPECT_EQ(enemy.currentBehaviour, &walk);
    EXPECT_EQ(enemy.previousBehaviour, static_cast<AiBehaviour *>(toWalk));
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("back")), 1);
    EXPECT_EQ(walk.entered, 2) << "the meta behaviour entered again and switched on";
    EXPECT_EQ(enemy.currentBehaviour, &walk);
    EXPECT_EQ(enemy.previousBehaviour, static_cast<AiBehaviour *>(toWalk));
}

// A strategy and a behaviour of one name both hear each search: each answers
// only its own kind, so neither search writes into the other's record.
TEST_F(BehaviourTest, StrategyNamedLikeABehaviourCorruptsNothing) {
    TestBehaviour alpha("alpha");
    fwtest::PacketBuilder b;
    b.Class("strategy").Text(0, "alpha").Float(4, 3.0f);
    strategy *plan = Create<strategy>("strategy", b);
    ASSERT_NE(plan, nullptr);
    const std::uint32_t id = IdOf("alpha");
    // The search travels as the event's data, and whoever answers writes into it. The kind given
    // here decides which of the two listeners may do so.
    AiLookup byBehaviour(AI_LOOKUP_BEHAVIOUR);
    SendGameEvent(&id, &byBehaviour);
    EXPECT_EQ(byBehaviour.answer, &alpha);
    EXPECT_EQ(byBehaviour.foundStrategy, nullptr);
    AiLookup byStrategy(AI_LOOKUP_STRATEGY);
    SendGameEvent(&id, &byStrategy);
    EXPECT_EQ(byStrategy.answer, nullptr);
    EXPECT_EQ(byStrategy.foundStrategy, plan);
    // Two plain integers are no search record. A listener must recognise its own kind of data
    // before it writes, or it would overwrite these values.
    int foreign[2] = {7, 9};  // some other event's data under the same id
    SendGameEvent(&id, foreign);
    EXPECT_EQ(foreign[0], 7);
    EXPECT_EQ(foreign[1], 9);

    Cenemy1 enemy;
    enemy.ResetStrategy(id);
    EXPECT_EQ(EnemyTestAccess::currentStrategy(enemy), plan);
    EXPECT_EQ(SwitchBehaviourById(&enemy, id), 1);
    EXPECT_EQ(enemy.currentBehaviour, &alpha);
    EXPECT_EQ(EnemyTestAccess::currentStrategy(enemy), plan);
    // The value from command 4 is still there after the behaviour switch under the same id, so the
    // switch wrote nothing over it.
    EXPECT_EQ(plan->memoryTime, 3.0f);
}

// Follows a strategy from its level data to a behaviour switch: the commands fill the tables by
// stimulus, ApplyStimulus turns an entry into a request, and ApplyPendingChange carries the
// request out.
TEST_F(BehaviourTest, StrategySectionAndStimuli) {
    fwtest::PacketBuilder b;
    b.Class("strategy").Text(7, "attack").Float(8, 1.5f).Float(13, 50.0f).Float(17, 2.0f).Text(29, "ignored");
    b.Text(36, "onAlarm").Text(35, "alarm").Text(2, "attack");
    strategy *plan = Create<strategy>("strategy", b);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->behaviourId[ENEMY_STIMULUS_HERO_SPOTTED], IdOf("attack"));
    EXPECT_EQ(plan->delay[ENEMY_STIMULUS_HERO_SPOTTED], 1.5f);
    // Command 13 is given in percent and stored as a fraction, 50 becoming 0.5, and the one
    // command fills both shot-at entries.
    EXPECT_EQ(plan->probability[ENEMY_STIMULUS_SHOT_AT_IN_COVER], 0.5f);
    EXPECT_EQ(plan->probability[ENEMY_STIMULUS_SHOT_AT_IN_OPEN], 0.5f);
    EXPECT_EQ(plan->probability[ENEMY_STIMULUS_HIT], 0.0f);
    // The distance is stored squared and scaled: 2 from the data becomes 20, and 20 times 20 is
    // 400.
    EXPECT_EQ(plan->hearingDistanceSquared, 400.0f);
    EXPECT_EQ(plan->eventId[0], IdOf("alarm"));
    EXPECT_EQ(plan->behaviourId[ENEMY_STIMULUS_STRATEGY_EVENT_1], IdOf("onAlarm"));
    EXPECT_EQ(plan->behaviourId[ENEMY_STIMULUS_NOT_RAISED], 0u);
    EXPECT_EQ(plan->memoryTime, 0.0f) << "no command 4: zero, not left unset";

    TestBehaviour attack("attack");
    Cenemy1 enemy;
    const Vector3 seen = {1.0f, 2.0f, 3.0f};
    // No behaviour is set for this stimulus, its id being 0, so nothing is requested.
    EXPECT_EQ(plan->ApplyStimulus(&enemy, ENEMY_STIMULUS_NOT_RAISED, &seen), 0);
    EXPECT_EQ(plan->ApplyStimulus(&enemy, ENEMY_STIMULUS_HERO_SPOTTED, &seen), 1);
    // An accepted stimulus only records the behaviour id and the point; the current behaviour
    // changes at ApplyPendingChange.
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), IdOf("attack"));
    EXPECT_EQ(enemy.stimulusPoint.z, 3.0f);
    enemy.ApplyPendingChange();
    EXPECT_EQ(enemy.currentBehaviour, &attack);
    EXPECT_TRUE(EnemyTestAccess::movementReset(enemy));
    // The behaviour asked for is current: refused, the point stays.
    const Vector3 later = {7.0f, 8.0f, 9.0f};
    EXPECT_EQ(plan->ApplyStimulus(&enemy, ENEMY_STIMULUS_BEHAVIOUR_FINISHED, &later), 0);
    EXPECT_EQ(enemy.stimulusPoint.z, 3.0f);
}

// A meta behaviour must do its own work even when its next behaviour does not exist or is not
// named. Here the cover group still changes, and the claimed cover and the path under way are
// dropped.
TEST_F(BehaviourTest, MetaBehavioursWithNothingToFind) {
    fwtest::PacketBuilder cover;
    cover.Class("changeCoverGroup").Text(0, "regroup").Text(1, "east").Text(2, "nowhere");
    ASSERT_NE(Create<changeCoverGroup>("changeCoverGroup", cover), nullptr);
    fwtest::PacketBuilder plain;
    plain.Class("changeStrategy").Text(0, "plain");
    ASSERT_NE(Create<changeStrategy>("changeStrategy", plain), nullptr);
    fwtest::PacketBuilder other;
    other.Class("strategy").Text(0, "other");
    strategy *otherPlan = Create<strategy>("strategy", other);

    Cenemy1 enemy;
    // claimed keeps ownership of the cover point and the enemy gets a bare pointer. claimed is
    // destroyed before the enemy, so the enemy must have let go of the point by then.
    const auto claimed = aitest::CoverWithoutModel();
    enemy.coverPoint = claimed.get();
    enemy.movementStatus = ENEMY_MOVE_PATH;
    SwitchBehaviourById(&enemy, IdOf("regroup"));
    EXPECT_EQ(enemy.coverPoint, nullptr);
    EXPECT_EQ(enemy.movementStatus, ENEMY_MOVE_IDLE);
    EXPECT_EQ(enemy.coverGroupId, IdOf("east"));

    // Another strategy is put in first, so that the return to the enemy's own default can be seen
    // as a change. The meta behaviour "plain" names no strategy, and that is what selects the
    // default.
    enemy.ResetStrategy(IdOf("other"));
    EXPECT_EQ(EnemyTestAccess::currentStrategy(enemy), otherPlan);
    SwitchBehaviourById(&enemy, IdOf("plain"));
    EXPECT_EQ(EnemyTestAccess::currentStrategy(enemy), &EnemyTestAccess::defaultStrategy(enemy));
}

} // namespace

// A change of strategy whose next behaviour changes the cover group, whose
// next behaviour changes the strategy again: the loop in the level's data
// ends after a bounded number of switches, the enemy left in one of the
// two, and the enemy still switches on to a behaviour asked for later.
TEST_F(BehaviourTest, MetaBehavioursNamingEachOtherEndTheirLoop) {
    fwtest::PacketBuilder plan;
    plan.Class("changeStrategy").Text(0, "toPlan").Text(2, "toGroup");
    changeStrategy *toPlan = Create<changeStrategy>("changeStrategy", plan);
    fwtest::PacketBuilder group;
    group.Class("changeCoverGroup").Text(0, "toGroup").Text(1, "east").Text(2, "toPlan");
    changeCoverGroup *toGroup = Create<changeCoverGroup>("changeCoverGroup", group);
    ASSERT_NE(toPlan, nullptr);
    ASSERT_NE(toGroup, nullptr);
    TestBehaviour walk("walk");

    Cenemy1 enemy;
    SwitchBehaviourById(&enemy, IdOf("toPlan"));
    // Either one is accepted, since where the chain stops depends on the limit and not on the
    // data. The cover group checked next shows that toGroup was entered at least once.
    EXPECT_TRUE(enemy.currentBehaviour == static_cast<AiBehaviour *>(toPlan) ||
                enemy.currentBehaviour == static_cast<AiBehaviour *>(toGroup));
    EXPECT_EQ(enemy.coverGroupId, IdOf("east"));
    // Cutting the loop short must not leave the limit used up: a later, ordinary switch still goes
    // through and enters its behaviour once.
    EXPECT_EQ(SwitchBehaviourById(&enemy, IdOf("walk")), 1);
    EXPECT_EQ(enemy.currentBehaviour, &walk);
    EXPECT_EQ(walk.entered, 1);
}

// Only an active enemy starts a behaviour script: one asleep, dormant,
// dying or dead starts none.
TEST_F(BehaviourTest, OnlyAnActiveEnemyStartsABehaviourScript) {
    const struct {
        std::int32_t state;
        bool starts;
    } cases[] = {{ENEMY_STATE_ACTIVE, true},   {ENEMY_STATE_INACTIVE, false}, {ENEMY_STATE_DORMANT, false},
                 {ENEMY_STATE_DYING, false},   {ENEMY_STATE_SETTLING, false}, {ENEMY_STATE_REMOVED, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        TestBehaviour idle("idleHere");
        Cenemy1 enemy;
        enemy.state = c.state;
        // A positive result means that a task was started; for the other states the result must be
        // zero or less.
        EXPECT_EQ(enemy.StartBehaviourScript(TestBehaviour::CountFrames, &idle) > 0, c.starts);
        if (enemy.taskHandle > 0) {
            // CountFrames never ends by itself and holds a pointer to idle, which goes at the end
            // of this row, so the task has to be killed first.
            TaskKill(&enemy.taskHandle);
        }
    }
}
