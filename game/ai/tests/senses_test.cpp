// Enemy senses: the stimulus filter, sight and distance, noise and grenade
// warnings reaching the enemies of the list.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "behaviourtestfixture.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemyalerts.h"
#include "enemytestaccess.h"
#include "explosionblast.h"
#include "gameevents.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwtestfixture.h"
#include "scripttask.h"

namespace {

// Records every stimulus its enemy's strategy lets through.
class StimulusProbe : public AiBehaviour {
public:
    void OnStimulus(Cenemy1 *, std::int32_t stimulus, const Vector3 *) override { seen.push_back(stimulus); }
    int Count(std::int32_t stimulus) const {
        int n = 0;
        for (std::int32_t s : seen) {
            n += s == stimulus ? 1 : 0;
        }
        return n;
    }
    std::vector<std::int32_t> seen;
};

std::uint32_t nowMs = 0;
bool heroExists = true;
Vector3 heroChest = {0.0f, 0.0f, 0.0f};

int FakeHeroPoint(int, Vector3 *point) {
    if (!heroExists) {
        return 0;
    }
    *point = heroChest;
    return 1;
}

class SensesTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedClock_ = EnemyClockMs;
        EnemyClockMs = [] { return nowMs; };
        nowMs = 1000000;
        heroExists = true;
        EnemyHeroTargetPoint = FakeHeroPoint;
    }
    void TearDown() override {
        enemies_.clear();
        EnemyHeroTargetPoint = savedHero_;
        EnemyClockMs = savedClock_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    Cenemy1 &Make(const Vector3 &position) {
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 &enemy = *enemies_.back();
        enemy.position = position;
        enemy.Activate();
        enemy.currentBehaviour = &probes_[enemies_.size() - 1];
        return enemy;
    }
    StimulusProbe &Probe(std::size_t k) { return probes_[k]; }

    static int (*savedHero_)(int, Vector3 *);
    std::uint32_t (*savedClock_)() = nullptr;
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
    StimulusProbe probes_[4];
};
int (*SensesTest::savedHero_)(int, Vector3 *) = EnemyHeroTargetPoint;

TEST_F(SensesTest, StimulusTwiceWithinTheCooldownPassesOnce) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::defaultStrategy(enemy).hearingDistanceSquared = 100.0f * 100.0f;
    const Vector3 bang = {10.0f, 0.0f, 0.0f};
    AlertEnemiesToNoise(&bang, nullptr);
    nowMs += 1500;
    AlertEnemiesToNoise(&bang, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_NOISE), 1);
    nowMs += 501;
    AlertEnemiesToNoise(&bang, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_NOISE), 2);
    AlertEnemiesToNoise(&bang, &enemy);  // its own noise
    const Vector3 far = {500.0f, 0.0f, 0.0f};
    nowMs += 5000;
    AlertEnemiesToNoise(&far, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_NOISE), 2);

    enemy.ReactToStimulus(ENEMY_STIMULUS_BEHAVIOUR_FINISHED, nullptr);
    enemy.ReactToStimulus(ENEMY_STIMULUS_BEHAVIOUR_FINISHED, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_BEHAVIOUR_FINISHED), 2);

    // The stamps are compared as unsigned differences across the clock's wrap.
    nowMs = 0xFFFFFF00u;
    EXPECT_EQ(enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr), 0);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HIT), 1);
    nowMs = 0x100u;
    enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HIT), 1);
    nowMs = 0x100u + 2001u;
    enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HIT), 2);
}

// Without a test's clock the stamps are the tick's start on the tick
// clock: they move when a tick runs, never between ticks, so a run on a
// stepped clock stamps the same on a slow machine as on a fast one.
std::uint32_t tickClockNow = 0;
TEST_F(SensesTest, StampsFollowTheTicksOfTheTickClock) {
    EnemyClockMs = savedClock_;
    // The tick below moves the loop's globals other tests read.
    const float frameTime = FrameTime;
    const std::uint32_t frames = FrameCounter, elapsed = TickElapsedMs;
    TickClock = [] { return tickClockNow; };
    tickClockNow = 50000;
    SetRunningMode();
    EnableTick(true);
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    tickClockNow += 5000;  // time passes, but no tick ran
    enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HIT), 1);
    TickFrame();
    enemy.ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HIT), 2);
    TickClock = GetTimeMs;
    FrameTime = frameTime;
    FrameCounter = frames;
    TickElapsedMs = elapsed;
}

// An explosion of the combat code reaches the enemies in earshot.
TEST_F(SensesTest, ExplosionIsHeardAsNoise) {
    Make({0.0f, 0.0f, 0.0f});
    Make({400.0f, 0.0f, 0.0f});
    for (auto &e : enemies_) {
        EnemyTestAccess::defaultStrategy(*e).hearingDistanceSquared = 100.0f * 100.0f;
    }
    const Vector3 centre = {20.0f, 0.0f, 0.0f};
    ASSERT_NE(ExplosionBlastCreate(&centre, 30.0f, 14, 0.5f), nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_NOISE), 1);
    EXPECT_EQ(Probe(1).Count(ENEMY_STIMULUS_HEARD_NOISE), 0);
    std::uint32_t cleanUp = 0;
    SendGameEvent(GameEventIdFromName(&cleanUp, "CleanUpLevel"), nullptr);
}

TEST_F(SensesTest, HeroBehindIsSeenOnlyWithinTwentyUnits) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    const Vector3 eye = {0.0f, 15.0f, 0.0f};
    const struct {
        float z;
        int seen;
    } cases[] = {{-19.0f, 1}, {-25.0f, 0}, {25.0f, 1}, {300.0f, 1}};
    for (const auto &c : cases) {
        heroChest = {0.0f, 15.0f, c.z};
        Vector3 out = {0.0f, 0.0f, 0.0f};
        EXPECT_EQ(enemy.CanSeeHero(eye, &out), c.seen) << c.z;
    }
    enemy.narrowView = true;
    heroChest = {100.0f, 15.0f, 300.0f};
    Vector3 out;
    EXPECT_EQ(enemy.CanSeeHero(eye, &out), 0);
}

TEST_F(SensesTest, SecondStaggeredSightingRaisesHeroSpotted) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    heroChest = {0.0f, 15.0f, 60.0f};
    FrameCounter = static_cast<std::uint32_t>(enemy.Index());
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(EnemyTestAccess::sightCounter(enemy), 1);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_SPOTTED), 0);
    FrameCounter += 1;  // not its frame: nothing is checked
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(EnemyTestAccess::sightCounter(enemy), 1);
    FrameCounter += 15;
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_SPOTTED), 1);
    EXPECT_EQ(enemy.timeSinceHeroSensed, 0.0f);
    EXPECT_TRUE(enemy.alerted);
}

// A confirmed sighting of a hero within 100 units raises stimulus 12,
// except with an empty gun in hand or while hidden at the held cover.
TEST_F(SensesTest, SightingWithin100IsNotTakenWithAnEmptyGunOrHiddenAtCover) {
    const struct {
        const char *what;
        bool emptyGun;
        bool holdsCover;
        bool inCover;
        std::int32_t coverMode;
        bool raised;
    } cases[] = {
        {"in the open", false, false, false, 0, true},
        {"gun empty", true, false, false, 0, false},
        {"hidden at cover", false, true, true, 2, false},
        {"at cover, exposed", false, true, true, 1, true},
        {"on the way to cover", false, true, false, 2, true},
    };
    const auto standIn = aitest::CoverWithoutModel();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        enemy.GiveWeapon(0);
        ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
        EnemyTestAccess::weapon(enemy)->SetRounds(c.emptyGun ? 0 : 5);
        enemy.coverPoint = c.holdsCover ? standIn.get() : nullptr;
        enemy.inCover = c.inCover;
        enemy.coverMode = c.coverMode;
        EnemyTestAccess::sightCounter(enemy) = 2;
        heroChest = {0.0f, 15.0f, 60.0f};
        FrameCounter = static_cast<std::uint32_t>(enemy.Index());
        enemy.SenseHero(1.0f / 60.0f);
        EXPECT_EQ(enemy.timeSinceHeroSensed, 0.0f);
        EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_SEEN_WITHIN_100), c.raised ? 1 : 0);
        enemy.coverPoint = nullptr;
        enemies_.clear();
        Probe(0).seen.clear();
    }
}

TEST_F(SensesTest, ForgottenHeroAt38IsNotWithin40) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::defaultStrategy(enemy).memoryTime = 5.0f;
    heroChest = {0.0f, 15.0f, 38.0f};
    FrameCounter = static_cast<std::uint32_t>(enemy.Index()) + 1;
    enemy.timeSinceHeroSensed = 100.0f;
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_WITHIN_40), 0);
    enemy.timeSinceHeroSensed = 1.0f;
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_WITHIN_40), 1);
    EXPECT_TRUE(EnemyTestAccess::heroNear(enemy));
}

// A hero 10 units away raises stimulus 1, unless he is dead ("HeroIsDead"
// went out).
TEST_F(SensesTest, ADeadHeroCloseByRaisesNoStimulus1) {
    for (bool dead : {false, true}) {
        SCOPED_TRACE(dead);
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        EnemyHeroDead = dead;
        heroChest = {0.0f, 15.0f, 10.0f};
        enemy.SenseHero(1.0f / 60.0f);
        EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HERO_WITHIN_15), dead ? 0 : 1);
        enemies_.clear();
        Probe(0).seen.clear();
    }
    EnemyHeroDead = false;
}

TEST_F(SensesTest, NoHeroNoSenses) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    heroExists = false;
    FrameCounter = static_cast<std::uint32_t>(enemy.Index());
    enemy.SenseHero(1.0f / 60.0f);
    EXPECT_EQ(enemy.timeSinceHeroSensed, 100.0f);
    EXPECT_TRUE(Probe(0).seen.empty());
}

TEST_F(SensesTest, GrenadeAlertsFirstThenWarnsComrades) {
    Cenemy1 &near = Make({0.0f, 0.0f, 0.0f});
    Cenemy1 &comrade = Make({30.0f, 0.0f, 0.0f});
    Cenemy1 &far = Make({900.0f, 0.0f, 0.0f});
    EnemyTestAccess::comradeHearingRadiusSquared(comrade) = 50.0f * 50.0f;
    near.timeSinceHeroSensed = 1.0f;
    const Vector3 grenade = {5.0f, 0.0f, 5.0f};
    WarnEnemiesOfGrenade(&grenade, 6400.0f, nullptr);
    EXPECT_TRUE(near.alerted);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_GRENADE_NEAR), 0) << "the first grenade only alerts";
    WarnEnemiesOfGrenade(&grenade, 6400.0f, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_GRENADE_NEAR), 1);
    EXPECT_EQ(Probe(1).Count(ENEMY_STIMULUS_COMRADE_WARNS_GRENADE), 1);
    EXPECT_EQ(Probe(2).Count(ENEMY_STIMULUS_COMRADE_WARNS_GRENADE), 0);
    EXPECT_FALSE(far.alerted);
}

// A noise and a grenade told by a system below the AI (through the record
// the AI registers) reach the enemies as the AI's own calls do.
TEST_F(SensesTest, NoisesAndGrenadesToldFromBelowReachTheEnemies) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::defaultStrategy(enemy).hearingDistanceSquared = 100.0f * 100.0f;
    enemy.timeSinceHeroSensed = 1.0f;
    const Vector3 bang = {10.0f, 0.0f, 0.0f};
    TellEnemiesOfNoise(&bang, nullptr);
    EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_NOISE), 1);
    enemy.alerted = false;
    TellEnemiesOfGrenade(&bang, 6400.0f, nullptr);
    EXPECT_TRUE(enemy.alerted);
}

// The hero's shot: heard within the hearing distance by an enemy that has
// not sensed the hero for over a second; every enemy takes the point as its
// target either way.
TEST_F(SensesTest, HeroGunfireIsHeardOnlyAfterASecondWithoutTheHero) {
    const struct {
        float sinceSensed;
        float distance;
        bool heard;
        float sinceAfter;
    } rows[] = {
        {5.0f, 10.0f, true, 3.1f},     // 0 long unseen: heard, its memory of the hero refreshed
        {2.0f, 10.0f, true, 2.0f},     // 1 below 3.1 stays
        {0.5f, 10.0f, false, 0.5f},    // 2 just saw the hero: the shot tells nothing new
        {5.0f, 150.0f, false, 5.0f},   // 3 out of hearing
    };
    const Vector3 shot = {0.0f, 0.0f, 7.0f};
    for (const auto &r : rows) {
        enemies_.clear();
        for (StimulusProbe &p : probes_) {
            p.seen.clear();
        }
        Cenemy1 &enemy = Make({r.distance, 0.0f, 0.0f});
        EnemyTestAccess::defaultStrategy(enemy).hearingDistanceSquared = 100.0f * 100.0f;
        enemy.timeSinceHeroSensed = r.sinceSensed;
        AlertEnemiesToHeroGunfire(&shot);
        const int row = static_cast<int>(&r - rows);
        EXPECT_EQ(Probe(0).Count(ENEMY_STIMULUS_HEARD_HERO_FIRE), r.heard ? 1 : 0) << row;
        EXPECT_EQ(enemy.alerted, r.heard) << row;
        EXPECT_FLOAT_EQ(enemy.timeSinceHeroSensed, r.sinceAfter) << row;
        EXPECT_FLOAT_EQ(enemy.targetPoint.z, 7.0f) << row;
        nowMs += 5000;
    }
    AlertEnemiesToHeroGunfire(nullptr);
}

} // namespace
