// The idle, waiting and timed behaviours on an enemy: the timer of
// timedMetaAI, the stimuli alertidle takes as a sign of the hero, the
// enemy switched off by inSuspension, idle's single gesture and speech.
#include <gtest/gtest.h>

#include <vector>

#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "behaviourtestfixture.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "idlebehaviours.h"
#include "scripttask.h"

namespace {

// Builds behaviours from command packets, puts them on a local Cenemy1 and drives them by hand,
// calling Run, Tick or OnStimulus and resuming tasks where a test needs time to pass. Switches go
// by id: IdOf gives the id for a name, so a behaviour must carry its name before
// SwitchBehaviourById can reach it. StayBehaviour is the plain target of such switches; it
// overrides nothing, and tests tell it apart by its address.
class StayBehaviour : public AiBehaviour {
public:
    explicit StayBehaviour(const char *name) { AiBehaviourSetName(this, name); }
    // Takes the name back before the object goes, so that a later lookup can't lead to a destroyed
    // local.
    ~StayBehaviour() { AiBehaviourClearName(this); }
};

using IdleBehavioursTest = aitest::BehaviourFixture;
using aitest::IdOf;

// Entering switches to the first behaviour at once; the second follows when
// the timer runs out (delay 0: at the first tick), and the timer is dropped.
TEST_F(IdleBehavioursTest, TimedMetaAISwitchesTwice) {
    StayBehaviour first("first"), second("second");
    const struct {
        float delay;
        int ticksBefore;  // ticks that leave the first behaviour current
        // By this many ticks the second behaviour must be current. With delay 1 the switch may
        // fall on any tick from 56 to 62; with delay 0 it must be the first.
        int ticksToSwitch;
    } cases[] = {{0.0f, 0, 1}, {1.0f, 55, 62}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delay);
        fwtest::PacketBuilder b;
        b.Class("timedMetaAI").Text(0, "timer").Text(1, "first").Float(2, c.delay).Text(3, "second");
        timedMetaAI *timed = Create<timedMetaAI>("timedMetaAI", b);
        ASSERT_NE(timed, nullptr);
        Cenemy1 enemy;
        ASSERT_EQ(SwitchBehaviourById(&enemy, IdOf("timer")), 1);
        EXPECT_EQ(enemy.currentBehaviour, &first);
        // One call made two switches: the timer behaviour was entered and at once gave way to the
        // first, which leaves it as the previous one.
        EXPECT_EQ(enemy.previousBehaviour, timed);
        ASSERT_EQ(enemy.timerBehaviour, timed);
        int ticks = 0;
        for (; ticks < c.ticksBefore; ++ticks) {
            enemy.timerBehaviour->Tick(&enemy);
        }
        EXPECT_EQ(enemy.currentBehaviour, &first);
        // The count carries on from the loop above. The tick that switches also nulls
        // timerBehaviour, so the pointer is tested before each further call.
        for (; ticks < c.ticksToSwitch && enemy.timerBehaviour != nullptr; ++ticks) {
            enemy.timerBehaviour->Tick(&enemy);
        }
        EXPECT_EQ(enemy.currentBehaviour, &second);
        EXPECT_EQ(enemy.timerBehaviour, nullptr);
        // The next round creates another behaviour under the name "timer", and its lookup must
        // find that one.
        AiBehaviourClearName(timed);
    }
}

TEST_F(IdleBehavioursTest, AlertIdleTakesSignsOfTheHeroAsSensed) {
    fwtest::PacketBuilder b;
    b.Class("alertidle").Text(0, "guard").Int(1, 2);
    alertidle *guard = Create<alertidle>("alertidle", b);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->gestureKind, 2);
    const struct {
        std::int32_t stimulus;
        // A sign of the hero cuts the time down to 2.999 but never raises it: 100 and 5 both
        // become 2.999, while 1 stays 1. A hit and the spotting of the hero leave 100 as it is.
        float before, after;
    } cases[] = {
        {ENEMY_STIMULUS_HEARD_HERO_FIRE, 100.0f, 2.999f}, {ENEMY_STIMULUS_HIT, 100.0f, 100.0f},
        {ENEMY_STIMULUS_HERO_WITHIN_15, 100.0f, 2.999f},  {ENEMY_STIMULUS_TARGET_REGAINED, 100.0f, 2.999f},
        {ENEMY_STIMULUS_SHOT_AT_IN_COVER, 5.0f, 2.999f},  {ENEMY_STIMULUS_GRENADE_NEAR, 5.0f, 2.999f},
        {ENEMY_STIMULUS_HEARD_HERO_FIRE, 1.0f, 1.0f},     {ENEMY_STIMULUS_HERO_SPOTTED, 100.0f, 100.0f},
    };
    for (const auto &c : cases) {
        Cenemy1 enemy;
        enemy.timeSinceHeroSensed = c.before;
        guard->OnStimulus(&enemy, c.stimulus, nullptr);
        EXPECT_FLOAT_EQ(enemy.timeSinceHeroSensed, c.after) << c.stimulus;
    }
}

TEST_F(IdleBehavioursTest, InSuspensionSwitchesTheEnemyOffWhileCurrent) {
    StayBehaviour wake("wake");
    fwtest::PacketBuilder b;
    b.Class("inSuspension").Text(0, "suspend");
    ASSERT_NE(Create<inSuspension>("inSuspension", b), nullptr);
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    enemy.AttachBody(Cenemy1::FindFreeBodySlot());
    // Without a body here, the null slot expected after the switch would prove nothing.
    ASSERT_NE(enemy.BodySlot(), nullptr);
    ASSERT_EQ(SwitchBehaviourById(&enemy, IdOf("suspend")), 1);
    EXPECT_EQ(enemy.state, ENEMY_STATE_INACTIVE);
    EXPECT_EQ(enemy.BodySlot(), nullptr);
    ASSERT_EQ(SwitchBehaviourById(&enemy, IdOf("wake")), 1);
    // The dormant bit may be set or not after waking; only the rest of the state has to be active.
    EXPECT_EQ(enemy.state & ~ENEMY_STATE_DORMANT, ENEMY_STATE_ACTIVE);
    EXPECT_EQ(enemy.previousBehaviour != nullptr, true);
}

// With the once flag, one gesture and then the next behaviour is asked
// for; without it the gesture goes on.
TEST_F(IdleBehavioursTest, IdleLeavesOnlyAfterASingleGesture) {
    for (int once = 0; once < 2; ++once) {
        SCOPED_TRACE(once);
        fwtest::PacketBuilder b;
        b.Class("idle").Text(0, once ? "wave" : "stand").Int(1, 3).Int(3, once).Text(4, "next");
        idle *gesture = Create<idle>("idle", b);
        ASSERT_NE(gesture, nullptr);
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        // Set directly rather than by a switch, so Run below is the first call the test makes on
        // the gesture.
        enemy.currentBehaviour = gesture;
        gesture->Run(&enemy);
        ASSERT_GT(enemy.taskHandle, 0);
        // The repeating gesture never ends its task, so the 600 frame cap ends the loop for it;
        // the single one leaves earlier, when its task is over.
        for (int frame = 0; frame < 600 && TaskIsAlive(enemy.taskHandle) && enemy.taskHandle > 0; ++frame) {
            TaskResume(enemy.taskHandle);
        }
        EXPECT_EQ(enemy.taskHandle > 0, once == 0);
        // The next behaviour is only requested by id; nothing in this test carries the switch out.
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), once ? IdOf("next") : 0u);
        if (enemy.taskHandle > 0) {
            // The repeating gesture's task is still alive, and its enemy goes out of scope at the
            // end of this round.
            TaskKill(&enemy.taskHandle);
        }
    }
}

TEST_F(IdleBehavioursTest, SpeechHasNoNameAndAsksForNothing) {
    fwtest::PacketBuilder b;
    b.Class("speech").Text(0, "talk");
    speech *talk = Create<speech>("speech", b);
    ASSERT_NE(talk, nullptr);
    // The packet does give "talk" in the slot the other behaviours take their name from, yet the
    // id stays 0.
    EXPECT_EQ(talk->BehaviourId(), 0u);
    Cenemy1 enemy;
    talk->Run(&enemy);
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), 0u);
}

} // namespace
