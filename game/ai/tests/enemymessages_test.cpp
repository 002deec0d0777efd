// What enemies make of game events and how they talk: the speech ring, the
// comrades' shouts (with data that may not be an enemy), own events, the
// hero's butt blow, the flashbang and the activation distance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "enemycombat.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "grenade.h"
#include "heroservices.h"
#include "sampleenemies.h"
#include "scripttask.h"

namespace {

std::uint32_t talkClockMs = 0;
bool talkSoundOn = true;
std::vector<int> talkSounds;
bool talkHeroExists = true;
Vector3 talkHeroChest = {0.0f, 0.0f, 0.0f};

int TalkHeroPoint(int, Vector3 *point) {
    if (!talkHeroExists) {
        return 0;
    }
    *point = talkHeroChest;
    return 1;
}

// Counts what reaches the behaviour.
class TalkProbe : public AiBehaviour {
public:
    void OnStimulus(Cenemy1 *, std::int32_t stimulus, const Vector3 *point) override {
        stimuli.push_back(stimulus);
        points.push_back(point != nullptr ? *point : Vector3{-1.0f, -1.0f, -1.0f});
    }
    void OnTargetRegained(Cenemy1 *) override { ++regained; }
    int Count(std::int32_t stimulus) const {
        int n = 0;
        for (std::int32_t s : stimuli) {
            n += s == stimulus ? 1 : 0;
        }
        return n;
    }
    std::vector<std::int32_t> stimuli;
    std::vector<Vector3> points;  // (-1, -1, -1): none
    int regained = 0;
};

class EnemyMessageTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedClock_ = EnemyClockMs;
        savedEnabled_ = EnemySoundEnabled;
        savedPlay_ = EnemyPlaySound;
        savedHero_ = EnemyHeroTargetPoint;
        talkClockMs = 2000000;
        EnemyClockMs = [] { return talkClockMs; };
        talkSoundOn = true;
        talkSounds.clear();
        EnemySoundEnabled = [] { return talkSoundOn; };
        EnemyPlaySound = [](int id, const Vector3 *) {
            talkSounds.push_back(id);
            return 5;
        };
        talkHeroExists = true;
        talkHeroChest = {0.0f, 10.0f, 0.0f};
        EnemyHeroTargetPoint = TalkHeroPoint;
        PublishHeroPosition({0.0f, 0.0f, 0.0f});
        EnemyClearSpeechRing();
        for (int list = 0; list < ENEMY_CUE_LIST_COUNT; ++list) {
            for (int k = 0; k < 5; ++k) {
                EnemySetCue(list, k, list * 10 + k);
            }
        }
        fake_.reset();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
    }
    void TearDown() override {
        enemies_.clear();
        fake_.reset();
        EnemyResolveSpeech();
        EnemyClockMs = savedClock_;
        EnemySoundEnabled = savedEnabled_;
        EnemyPlaySound = savedPlay_;
        EnemyHeroTargetPoint = savedHero_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    Cenemy1 &Make(const Vector3 &at, float heading = 0.0f) {
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 &enemy = *enemies_.back();
        enemy.position = at;
        EnemyTestAccess::heading(enemy) = heading;
        EnemyTestAccess::comradeHearingRadiusSquared(enemy) = 200.0f * 200.0f;
        enemy.SubscribeMessages();
        enemy.Activate();
        enemy.currentBehaviour = &probes_[(enemies_.size() - 1) % 4];
        return enemy;
    }
    static void Send(const char *name, void *data) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        SendGameEvent(&id, data);
    }
    // A wall across z = at, wide in x, from y -50 to 100.
    void WallAtZ(float at) {
        fake_->Add({-200.0f, -50.0f, at}, {200.0f, -50.0f, at}, {200.0f, 100.0f, at}, 0);
        fake_->Add({-200.0f, -50.0f, at}, {200.0f, 100.0f, at}, {-200.0f, 100.0f, at}, 0);
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> fake_;
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
    TalkProbe probes_[4];
    std::uint32_t (*savedClock_)() = nullptr;
    bool (*savedEnabled_)() = nullptr;
    int (*savedPlay_)(int, const Vector3 *) = nullptr;
    int (*savedHero_)(int, Vector3 *) = nullptr;
};

TEST_F(EnemyMessageTest, OneCategoryTwiceWithinThreeAndAHalfSecondsPlaysOnce) {
    Cenemy1 &a = Make({0.0f, 0.0f, 0.0f});
    Cenemy1 &b = Make({50.0f, 0.0f, 0.0f});
    a.Say(6, 71);
    talkClockMs += 3000;
    b.Say(6, 72);  // same category: not heard
    b.Say(7, 73);  // another one
    a.Say(9, 74);  // a has spoken: it keeps quiet for 3 s
    EXPECT_EQ(talkSounds, std::vector<int>({71, 73}));
    EXPECT_EQ(EnemyTestAccess::speechHandle(a), 5);
    talkClockMs += 600;
    EnemyTestAccess::speechPause(a) = 0.0f;
    a.Say(6, 75);
    b.Say(2, -1);  // an unresolved cue never plays
    EXPECT_EQ(talkSounds, std::vector<int>({71, 73, 75}));
}

TEST_F(EnemyMessageTest, SpeechPlaysOnlyWithSoundOutput) {
    talkSoundOn = false;
    Cenemy1 &a = Make({0.0f, 0.0f, 0.0f});
    a.Say(6, 71);
    EXPECT_TRUE(talkSounds.empty());
    EXPECT_EQ(EnemyTestAccess::speechHandle(a), -1);
}

// A category speaks a cue of its own list (the test's ids are list × 10 +
// entry); the "shit!" category the third grenade cue; a category without a
// list says nothing and is logged.
TEST_F(EnemyMessageTest, EachSpeechCategorySaysACueOfItsList) {
    const struct {
        int category;
        int list;  // -1: nothing said
    } cases[] = {
        {0, ENEMY_CUES_FIRE_IN_THE_HOLE}, {1, ENEMY_CUES_GRENADE},  {2, ENEMY_CUES_TAKE_HIM_DOWN},
        {3, ENEMY_CUES_GO_GO_GO},         {4, ENEMY_CUES_TAKE_COVER}, {5, ENEMY_CUES_GET_DOWN},
        {6, ENEMY_CUES_CONTACT},          {7, ENEMY_CUES_THERE},    {8, ENEMY_CUES_BLIND},
        {9, ENEMY_CUES_TAUNT},            {11, ENEMY_CUES_INJURED}, {12, ENEMY_CUES_SURRENDER},
        {13, ENEMY_CUES_SECURE_THE_BODY}, {10, -1},                 {15, -1},
        {-1, -1},
    };
    Cenemy1 &a = Make({0.0f, 0.0f, 0.0f});
    for (const auto &c : cases) {
        fwtest::LogCapture log;
        talkSounds.clear();
        EnemyClearSpeechRing();
        EnemyTestAccess::speechPause(a) = 0.0f;
        EnemySay(&a, c.category);
        if (c.list < 0) {
            EXPECT_TRUE(talkSounds.empty()) << c.category;
            EXPECT_EQ(log.Containing("no speech of category").size(), 1u) << c.category;
            continue;
        }
        ASSERT_EQ(talkSounds.size(), 1u) << c.category;
        EXPECT_EQ(talkSounds[0] / 10, c.list) << c.category;
        EXPECT_TRUE(log.lines.empty()) << c.category;
    }
    talkSounds.clear();
    EnemyClearSpeechRing();
    EnemyTestAccess::speechPause(a) = 0.0f;
    EnemySay(&a, 14);
    EXPECT_EQ(talkSounds, std::vector<int>({ENEMY_CUES_GRENADE * 10 + 2}));
    // The speech rules hold for it as for any cue: the pause keeps it quiet.
    EnemyClearSpeechRing();
    EnemySay(&a, 0);
    EXPECT_EQ(talkSounds.size(), 1u);
}

// A grenade warning is said as category 1 with a grenade cue; the third
// cue comes at most once in two minutes, whichever enemy draws it.
TEST_F(EnemyMessageTest, GrenadeWarningSaysAGrenadeCueAndTheThirdOnlyEveryTwoMinutes) {
    // Far from the other tests' clocks, whose third-cue stamps stay behind.
    talkClockMs = 50000000;
    Cenemy1 *pair[2] = {&Make({0.0f, 0.0f, 0.0f}), &Make({50.0f, 0.0f, 0.0f})};
    const Vector3 at = {5.0f, 0.0f, 5.0f};
    const int third = ENEMY_CUES_GRENADE * 10 + 2;
    int warnings = 0;
    auto warn = [&] {
        Cenemy1 *e = pair[warnings++ % 2];
        talkClockMs += 100;
        EnemyClearSpeechRing();
        EnemyTestAccess::speechPause(*e) = 0.0f;
        talkSounds.clear();
        e->OnGrenadeWarning(&at, nullptr);
        EXPECT_EQ(talkSounds.size(), 1u);
        return talkSounds.empty() ? -1 : talkSounds[0];
    };
    int said = -1;
    for (int k = 0; k < 100 && said != third; ++k) {
        said = warn();
        EXPECT_EQ(said / 10, ENEMY_CUES_GRENADE);
    }
    ASSERT_EQ(said, third);
    const std::uint32_t stamped = talkClockMs;
    // Category 1 was said: the same category again right away is not.
    EnemyTestAccess::speechPause(*pair[0]) = 0.0f;
    pair[0]->Say(1, 99);
    EXPECT_EQ(talkSounds, std::vector<int>({third}));
    while (talkClockMs - stamped < 119000) {
        said = warn();
        ASSERT_EQ(said / 10, ENEMY_CUES_GRENADE);
        ASSERT_NE(said, third) << "at " << talkClockMs - stamped << " ms";
    }
    talkClockMs = stamped + 120000;
    for (int k = 0; k < 100 && said != third; ++k) {
        said = warn();
    }
    EXPECT_EQ(said, third);
}

TEST_F(EnemyMessageTest, ISeeHimIsTakenOnlyFromAnEnemyNotRecentlyInSight) {
    Cenemy1 &reporter = Make({0.0f, 0.0f, 0.0f});
    Cenemy1 &listener = Make({30.0f, 0.0f, 0.0f});
    reporter.targetPoint = {1.0f, 2.0f, 3.0f};
    int notAnEnemy[64] = {};
    Send("ISeeHim", notAnEnemy);
    EXPECT_EQ(listener.timeSinceHeroSensed, 100.0f);
    listener.timeSinceHeroSensed = 2.0f;
    Send("ISeeHim", &reporter);
    EXPECT_EQ(listener.timeSinceHeroSensed, 2.0f);
    listener.timeSinceHeroSensed = 3.5f;
    Send("ISeeHim", &reporter);
    EXPECT_EQ(listener.timeSinceHeroSensed, 0.0f);
    EXPECT_EQ(listener.targetPoint.z, 3.0f);
    EXPECT_EQ(probes_[1].Count(ENEMY_STIMULUS_HERO_SPOTTED), 1);
}

// Comrades that have lost sight pass the report on from inside its own
// delivery; each takes it once, and the relay ends.
TEST_F(EnemyMessageTest, ISeeHimRelayIsDeliveredInsideItsOwnDelivery) {
    Cenemy1 &reporter = Make({0.0f, 0.0f, 0.0f});
    reporter.timeSinceHeroSensed = 0.0f;
    Cenemy1 &b = Make({30.0f, 0.0f, 0.0f});
    Cenemy1 &c = Make({60.0f, 0.0f, 0.0f});
    EnemyTestAccess::sightFlag(b) = true;
    EnemyTestAccess::sightFlag(c) = true;
    Send("ISeeHim", &reporter);
    EXPECT_EQ(probes_[1].regained, 1);
    EXPECT_EQ(probes_[2].regained, 1);
    EXPECT_EQ(probes_[0].regained, 0);
    EXPECT_EQ(b.timeSinceHeroSensed, 0.0f);
    EXPECT_EQ(c.timeSinceHeroSensed, 0.0f);
}

TEST_F(EnemyMessageTest, ManDownIsSeenOnlyFromAnEnemyInView) {
    Cenemy1 &dead = Make({0.0f, 0.0f, 40.0f});
    Cenemy1 &facing = Make({0.0f, 0.0f, 0.0f}, 0.0f);
    Cenemy1 &away = Make({10.0f, 0.0f, 80.0f}, 0.0f);
    int notAnEnemy[64] = {};
    Send("ManDown", notAnEnemy);
    EXPECT_EQ(probes_[1].Count(ENEMY_STIMULUS_COMRADE_DIED), 0);
    Send("ManDown", &dead);
    EXPECT_EQ(probes_[1].Count(ENEMY_STIMULUS_COMRADE_DIED), 1);
    EXPECT_EQ(probes_[2].Count(ENEMY_STIMULUS_COMRADE_DIED), 0);
    (void)facing;
    (void)away;
}

// An own event asks for its behaviour, and takes a point for the stimulus
// point only when there is one: the place its sender said, or the position
// of an enemy sent as its data. Data its sender said nothing of (a sound
// behaviour's four-byte value, or even a point) gives none.
TEST_F(EnemyMessageTest, OwnEventTakesAPointOnlyWhenItsSenderSaysOneOrSendsAnEnemy) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    Cenemy1 &other = Make({7.0f, 0.0f, 9.0f});
    GameEventIdFromName(&EnemyTestAccess::ownBehaviourId(enemy)[0], "someBehaviour");
    ResubscribeGameEventByName(&enemy, &EnemyTestAccess::ownEventId(enemy)[0], "guardDown");
    Vector3 point = {1.0f, 2.0f, 3.0f};
    std::int32_t value = 5;
    const struct {
        const char *name;
        void *data;
        bool said;  // sent with point as its place
        float z;    // of the stimulus point after it (from -1)
    } cases[] = {{"an enemy", &other, false, 9.0f},
                 {"a said point", &point, true, 3.0f},
                 {"a value", &value, false, -1.0f},
                 {"a point not said", &point, false, -1.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnemyTestAccess::requestedBehaviourId(enemy) = 0;
        enemy.stimulusPoint = {-1.0f, -1.0f, -1.0f};
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "guardDown");
        if (c.said) {
            SendGameEventAt(&id, c.data, ToRzV3d(point));
        } else {
            SendGameEvent(&id, c.data);
        }
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), EnemyTestAccess::ownBehaviourId(enemy)[0]);
        EXPECT_EQ(enemy.stimulusPoint.z, c.z);
    }
}

// A level strategy naming "alarm" as its first event: once an enemy takes
// the strategy, the event reaches it as stimulus 24 with the place its
// sender said, and the behaviour the strategy names for it is asked for.
// Sent without a place, it still arrives, without a point. Back on its own
// strategy the enemy no longer hears the event.
TEST_F(EnemyMessageTest, StrategyEventArrivesAsStimulus24WithItsPoint) {
    fwtest::PacketBuilder b;
    b.Class("strategy").Text(0, "guardPlan").Text(35, "alarm").Text(36, "raiseAlarm");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<CCommandHandler> plan(CEntityFactory::Create("strategy", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(plan, nullptr);
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    std::uint32_t planId = 0;
    GameEventIdFromName(&planId, "guardPlan");
    enemy.ResetStrategy(planId);
    ASSERT_EQ(EnemyTestAccess::currentStrategy(enemy), static_cast<strategy *>(plan.get()));
    Vector3 bell = {4.0f, 5.0f, 6.0f};
    std::uint32_t alarm = 0;
    GameEventIdFromName(&alarm, "alarm");
    SendGameEventAt(&alarm, &bell, ToRzV3d(bell));
    TalkProbe &probe = probes_[0];
    ASSERT_EQ(probe.Count(ENEMY_STIMULUS_STRATEGY_EVENT_1), 1);
    EXPECT_EQ(probe.points.back().z, 6.0f);
    std::uint32_t raise = 0;
    GameEventIdFromName(&raise, "raiseAlarm");
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), raise);
    EXPECT_EQ(enemy.stimulusPoint.y, 5.0f);
    EnemyTestAccess::requestedBehaviourId(enemy) = 0;
    std::int32_t value = 5;
    Send("alarm", &value);
    ASSERT_EQ(probe.Count(ENEMY_STIMULUS_STRATEGY_EVENT_1), 2);
    EXPECT_EQ(probe.points.back().z, -1.0f);
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), raise);
    EXPECT_EQ(enemy.stimulusPoint.y, 5.0f);
    enemy.ResetStrategy(0);
    SendGameEventAt(&alarm, &bell, ToRzV3d(bell));
    EXPECT_EQ(probe.Count(ENEMY_STIMULUS_STRATEGY_EVENT_1), 2);
    enemies_.clear();
}

// A strategy whose event shares its name with the enemy's own event or its
// activation event: once the enemy leaves that strategy, it still hears its
// own event and still wakes on its activation event.
TEST_F(EnemyMessageTest, LeavingAStrategyKeepsAnOwnOrActivationEventOfTheSameName) {
    fwtest::PacketBuilder b;
    b.Class("strategy").Text(0, "sharedPlan").Text(35, "bell").Text(36, "raiseAlarm");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<CCommandHandler> plan(CEntityFactory::Create("strategy", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(plan, nullptr);
    std::uint32_t planId = 0;
    GameEventIdFromName(&planId, "sharedPlan");
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own event" : "activation event");
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        std::uint32_t answer = 0;
        GameEventIdFromName(&answer, "answerTheBell");
        if (own) {
            ResubscribeGameEventByName(&enemy, &EnemyTestAccess::ownEventId(enemy)[0], "bell");
            EnemyTestAccess::ownBehaviourId(enemy)[0] = answer;
        } else {
            ResubscribeGameEventByName(&enemy, &enemy.activationEventId, "bell");
            enemy.DetachBody();
            enemy.state = ENEMY_STATE_INACTIVE;
        }
        enemy.ResetStrategy(planId);
        enemy.ResetStrategy(0);
        EnemyTestAccess::requestedBehaviourId(enemy) = 0;
        Send("bell", nullptr);
        if (own) {
            EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), answer);
        } else {
            EXPECT_EQ(enemy.state, ENEMY_STATE_ACTIVE);
        }
        enemies_.clear();
    }
}

// A live hero 10 units in front of an armed enemy: stimulus 1 and, with a
// clear line from the eye, the gun-butt attack starts as an action; a wall
// between them leaves only the stimulus.
TEST_F(EnemyMessageTest, HeroWithin15StartsTheButtAttackOnlyWithAClearLine) {
    const struct {
        const char *name;
        bool wall;
        bool strikes;
    } cases[] = {{"clear", false, true}, {"wall", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wall) {
            // Both windings, so that the line from the enemy meets it.
            WallAtZ(5.0f);
            fake_->Add({-200.0f, -50.0f, 5.0f}, {200.0f, 100.0f, 5.0f}, {200.0f, -50.0f, 5.0f}, 0);
            fake_->Add({-200.0f, -50.0f, 5.0f}, {-200.0f, 100.0f, 5.0f}, {200.0f, 100.0f, 5.0f}, 0);
        }
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        ASSERT_NE(enemy.BodySlot(), nullptr);
        ASSERT_NE(enemy.WeaponType(), 18);
        talkHeroChest = {0.0f, 15.0f, 10.0f};
        enemy.SenseHero(1.0f / 60.0f);
        EXPECT_EQ(probes_[0].Count(ENEMY_STIMULUS_HERO_WITHIN_15), 1);
        EXPECT_EQ(enemy.actionRunning, c.strikes);
        EXPECT_EQ(enemy.taskHandle > 0 && TaskIsAlive(enemy.taskHandle), c.strikes);
        if (enemy.taskHandle > 0 && TaskIsAlive(enemy.taskHandle)) {
            TaskKill(&enemy.taskHandle);
        }
        enemies_.clear();
        probes_[0].stimuli.clear();
        fake_.reset();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
    }
}

// The hero at the origin facing +z swings its butt.
TEST_F(EnemyMessageTest, ButtBlowStrikesOnlyInFrontWithinReachAndInTheOpen) {
    struct Case {
        float angleDegrees;
        float distance;
        bool wall;
        bool struck;
    };
    const Case cases[] = {
        {0.0f, 20.0f, false, true},   {59.0f, 20.0f, false, true},  {60.01f, 20.0f, false, false},
        {-61.0f, 20.0f, false, false}, {180.0f, 20.0f, false, false}, {0.0f, 30.0f, false, false},
        {0.0f, 20.0f, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angleDegrees << " degrees, " << c.distance << " units");
        fake_.reset();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        if (c.wall) {
            WallAtZ(10.0f);
        }
        const float a = c.angleDegrees * 3.14159265f / 180.0f;
        Cenemy1 &enemy = Make({c.distance * std::sin(a), 0.0f, c.distance * std::cos(a)});
        struct {
            Vector3 point, from;
            float reach;
            std::int32_t answer;
        } bash = {{0.0f, 10.0f, 5.0f}, {0.0f, 10.0f, 4.0f}, 3.0f, 0};
        Send("HeroBashing", &bash);
        EXPECT_EQ(bash.answer, c.struck ? 1 : 0);
        EXPECT_EQ(EnemyTestAccess::damage(enemy), c.struck ? 2.0f : 0.0f);
        enemies_.clear();
    }
}

TEST_F(EnemyMessageTest, FlashbangStunsOnlyNearAndInTheOpen) {
    struct Case {
        float distance;
        bool wall;
        bool stunned;
    };
    for (const Case &c : {Case{100.0f, false, true}, Case{160.0f, false, false}, Case{100.0f, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.wall ? " behind a wall" : ""));
        fake_.reset();
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        if (c.wall) {
            WallAtZ(50.0f);
        }
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        FlashbangRays rays;
        for (Vector3 &p : rays.points) {
            p = {0.0f, 15.0f, c.distance};
        }
        LookUpGrenadeMessageIds();
        SendGameEvent(&grenadeEvents.flashbangBoom, &rays);
        EXPECT_EQ(enemy.actionRunning, c.stunned);
        EXPECT_EQ(enemy.taskHandle > 0, c.stunned);
        enemies_.clear();
    }
}

TEST_F(EnemyMessageTest, ActivationWaitsWhileTheHeroIsNearer) {
    for (bool hero : {true, false}) {
        talkHeroExists = hero;
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 &enemy = *enemies_.back();
        enemy.position = {0.0f, 0.0f, 100.0f};
        EnemyTestAccess::activationDistanceSquared(enemy) = 150.0f * 150.0f;
        GameEventIdFromName(&enemy.activationEventId, "wave1");
        talkHeroChest = {0.0f, 10.0f, 0.0f};
        enemy.HandleGameMessage(&enemy.activationEventId, nullptr);
        EXPECT_EQ(enemy.state, hero ? ENEMY_STATE_INACTIVE : ENEMY_STATE_ACTIVE);
        talkHeroChest = {0.0f, 10.0f, -100.0f};
        enemy.HandleGameMessage(&enemy.activationEventId, nullptr);
        EXPECT_EQ(enemy.state, ENEMY_STATE_ACTIVE);
        enemies_.clear();
    }
}

// The demo level's enemies each have a comrade within hearing, so a shout
// or a death reaches someone.
TEST_F(EnemyMessageTest, SampleEnemiesHearAComrade) {
    for (int k = 0; k < sample::kSampleEnemyCount; ++k) {
        float at[3];
        sample::SampleEnemyPosition(k, at);
        Cenemy1 &enemy = Make({at[0], at[1], at[2]});
        const float radius = sample::kSampleEnemyHearing * 10.0f;
        EnemyTestAccess::comradeHearingRadiusSquared(enemy) = radius * radius;
    }
    for (auto &listener : enemies_) {
        int heard = 0;
        for (auto &shouter : enemies_) {
            heard += CanHearComrade(listener.get(), shouter.get()) ? 1 : 0;
        }
        EXPECT_GT(heard, 0);
    }
}

} // namespace
