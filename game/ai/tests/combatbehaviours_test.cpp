// The combat behaviours' sections and the two that act at once (the grenade
// type "throwgrenade" reads, the reach of "bash"), and when "diveaway"
// dives.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combatbehaviours.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "evasivebehaviours.h"
#include "movementbehaviours.h"
#include "frameloop.h"
#include "behaviourtestfixture.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "scripttask.h"
#include "stationaryweapon.h"

namespace {

using CombatBehavioursTest = aitest::BehaviourFixture;
using aitest::IdOf;

// Command 5 counts from the first grenade type; numbers past the four types
// are refused and the type stays.
TEST_F(CombatBehavioursTest, ThrowGrenadeReadsItsTypeAngleAndStrength) {
    const struct {
        std::int32_t command5;
        std::int32_t type;
    } cases[] = {{2, 16}, {0, 14}, {3, 17}, {4, 14}, {-1, 14}};
    for (const auto &c : cases) {
        fwtest::PacketBuilder b;
        b.Class("throwgrenade").Text(0, "lob").Text(1, "after").Float(2, 45.0f).Float(4, 2.5f).Int(5, c.command5);
        throwgrenade *lob = Create<throwgrenade>("throwgrenade", b);
        ASSERT_NE(lob, nullptr);
        EXPECT_EQ(lob->grenadeType, c.type) << c.command5;
        EXPECT_NEAR(lob->throwAngle, 0.7853982f, 1e-5f);
        EXPECT_FLOAT_EQ(lob->throwStrength, 25.0f);
        EXPECT_EQ(lob->nextBehaviourId, IdOf("after"));
        EXPECT_EQ(lob->BehaviourId(), IdOf("lob"));
        DeleteLast();
    }
}

// Reach 10 is 10 units: a stimulus point 9.9 away starts the butt blow, one
// 10.1 away does not; either way the next behaviour is asked for.
TEST_F(CombatBehavioursTest, BashStrikesOnlyWithinItsReach) {
    fwtest::PacketBuilder b;
    b.Class("bash").Text(0, "hit").Text(1, "after").Float(2, 10.0f);
    bash *blow = Create<bash>("bash", b);
    ASSERT_NE(blow, nullptr);
    EXPECT_FLOAT_EQ(blow->reachSquared, 100.0f);
    for (float away : {9.9f, 10.1f}) {
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        enemy.AttachBody(Cenemy1::FindFreeBodySlot());
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.stimulusPoint = {0.0f, 0.0f, away};
        blow->Run(&enemy);
        EXPECT_EQ(enemy.taskHandle > 0, away < 10.0f) << away;
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), IdOf("after"));
        if (enemy.taskHandle > 0) {
            TaskKill(&enemy.taskHandle);
        }
    }
}

TEST_F(CombatBehavioursTest, EngageAndToCoverReadTheirSections) {
    fwtest::PacketBuilder e;
    e.Class("engage").Text(0, "keep").Float(1, 8.0f).Float(3, 1.5f).Int(4, 1).Float(5, 0.05f).Int(6, 1);
    engage *keep = Create<engage>("engage", e);
    ASSERT_NE(keep, nullptr);
    EXPECT_FLOAT_EQ(keep->engageDistance, 80.0f);
    EXPECT_FLOAT_EQ(keep->holdTime, 1.5f);
    EXPECT_FLOAT_EQ(keep->fireTime, 0.1f);
    EXPECT_EQ(keep->crouchWord, 1);
    EXPECT_EQ(keep->fireFlag, 1);
    fwtest::PacketBuilder t;
    t.Class("tocover").Text(0, "hide").Float(1, 2.0f).Int(2, 1).Float(3, 0.5f);
    tocover *hide = Create<tocover>("tocover", t);
    ASSERT_NE(hide, nullptr);
    EXPECT_FLOAT_EQ(hide->fightTime, 2.0f);
    EXPECT_EQ(hide->fightFlag, 1);
    EXPECT_FLOAT_EQ(hide->moveFireTime, 0.5f);
}

std::vector<std::int32_t> diveAnimations;
void RecordDiveAnimation(const Cenemy1 *, std::int32_t id) { diveAnimations.push_back(id); }

// Hit while diving away, the enemy moves on straight away. A blast in the
// current frame or one of the two before it cancels the dive; an older one
// does not (with nowhere better, the dive goes to the enemy's own place).
TEST_F(CombatBehavioursTest, DiveAwayDivesUnlessAGrenadeJustWentOff) {
    fwtest::PacketBuilder b;
    b.Class("diveaway").Text(0, "dive").Text(1, "after").Int(3, 1);
    diveaway *dive = Create<diveaway>("diveaway", b);
    ASSERT_NE(dive, nullptr);
    EXPECT_EQ(dive->hideFlag, 1);
    {
        Cenemy1 enemy;
        dive->OnStimulus(&enemy, ENEMY_STIMULUS_HIT, nullptr);
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), IdOf("after"));
        Cenemy1 other;
        dive->OnStimulus(&other, ENEMY_STIMULUS_HEARD_HERO_FIRE, nullptr);
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(other), 0u);
    }
    const std::uint32_t savedFrame = FrameCounter;
    const struct {
        std::uint32_t framesAgo;
        bool dives;
    } cases[] = {{0, false}, {2, false}, {3, true}};
    for (const auto &c : cases) {
        FrameCounter = 1000;
        std::uint32_t grenade = 0;
        GameEventIdFromName(&grenade, "GrenadeWentOff");
        FrameCounter = 1000 - c.framesAgo;
        SendGameEvent(&grenade, nullptr);
        FrameCounter = 1000;
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        enemy.AttachBody(Cenemy1::FindFreeBodySlot());
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.currentBehaviour = dive;
        diveAnimations.clear();
        EnemyAnimationPlayed = RecordDiveAnimation;
        dive->Run(&enemy);
        ASSERT_GT(enemy.taskHandle, 0);
        for (int frame = 0; frame < 600 && enemy.taskHandle > 0 && TaskIsAlive(enemy.taskHandle); ++frame) {
            TaskResume(enemy.taskHandle);
        }
        EnemyAnimationPlayed = nullptr;
        const bool dived = std::find(diveAnimations.begin(), diveAnimations.end(), 138) != diveAnimations.end();
        EXPECT_EQ(dived, c.dives) << c.framesAgo;
        EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), IdOf("after"));
        EXPECT_FALSE(enemy.actionRunning);
    }
    FrameCounter = savedFrame;
}

// A "diveaway" naming no next behaviour dives once: the dive leaves the
// enemy without a current behaviour, so the next updates start no new dive.
TEST_F(CombatBehavioursTest, DiveAwayWithoutANextBehaviourDivesOnce) {
    fwtest::PacketBuilder b;
    b.Class("diveaway").Text(0, "lone").Int(3, 1);
    diveaway *dive = Create<diveaway>("diveaway", b);
    ASSERT_NE(dive, nullptr);
    const std::uint32_t savedFrame = FrameCounter;
    FrameCounter = 1000;  // no grenade went off lately
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    enemy.AttachBody(Cenemy1::FindFreeBodySlot());
    ASSERT_NE(enemy.BodySlot(), nullptr);
    enemy.currentBehaviour = dive;
    diveAnimations.clear();
    EnemyAnimationPlayed = RecordDiveAnimation;
    for (int frame = 0; frame < 600; ++frame) {
        enemy.Update(FrameTime);
    }
    EnemyAnimationPlayed = nullptr;
    FrameCounter = savedFrame;
    EXPECT_EQ(std::count(diveAnimations.begin(), diveAnimations.end(), 138), 1);
    EXPECT_EQ(enemy.currentBehaviour, nullptr);
}

std::uint32_t combatNowMs = 0;

// No mounted gun answers the search: the enemy reports the behaviour done
// and fires from where it stands, searching again each pass. Leaving the
// behaviour gives the enemy its collisions back.
TEST_F(CombatBehavioursTest, ToWeaponWithoutAGunFiresInPlace) {
    fwtest::PacketBuilder b;
    b.Class("toweapon").Text(0, "man").Text(1, "noSuchGun").Int(2, 7);
    toweapon *man = Create<toweapon>("toweapon", b);
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->weaponNameId, IdOf("noSuchGun"));
    EXPECT_EQ(man->storedWord, 7);
    std::uint32_t (*savedClock)() = EnemyClockMs;
    combatNowMs = 50000;
    EnemyClockMs = [] { return combatNowMs; };
    {
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        enemy.AttachBody(Cenemy1::FindFreeBodySlot());
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.timeSinceHeroSensed = 0.0f;
        SwitchBehaviour(&enemy, man);
        for (int frame = 0; frame < 10; ++frame) {
            enemy.Update(FrameTime);
        }
        EXPECT_EQ(EnemyTestAccess::stimulusTime(enemy)[ENEMY_STIMULUS_BEHAVIOUR_FINISHED], combatNowMs);
        enemy.collides = false;
        man->Exit(&enemy);
        EXPECT_TRUE(enemy.collides);
        if (enemy.taskHandle > 0) {
            TaskKill(&enemy.taskHandle);
        }
    }
    EnemyClockMs = savedClock;
}

// The path's commands: names at 3k+1, waits at 3k+2 and fight flags at
// 3k+3 up to waypoint 4; 17 and 18 (waypoint 5's) are not read.
TEST_F(CombatBehavioursTest, PathReadsItsWaypoints) {
    fwtest::PacketBuilder b;
    b.Class("path").Text(0, "route").Text(1, "A").Float(2, 1.5f).Int(3, 1).Text(13, "E").Float(14, 4.0f);
    b.Text(16, "F").Float(17, 9.0f).Int(18, 1).Int(19, 1).Text(21, "end").Text(22, "blocked").Int(23, 1);
    path *route = Create<path>("path", b);
    ASSERT_NE(route, nullptr);
    const struct {
        int k;
        const char *name;
        float wait;
        std::int32_t fight;
    } cases[] = {{0, "A", 1.5f, 1}, {1, nullptr, 0.0f, 0}, {4, "E", 4.0f, 0}, {5, "F", 0.0f, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(route->waypointIds[c.k], c.name != nullptr ? IdOf(c.name) : 0u) << c.k;
        EXPECT_FLOAT_EQ(route->waitTimes[c.k], c.wait) << c.k;
        EXPECT_EQ(route->fightFlags[c.k], c.fight) << c.k;
    }
    EXPECT_EQ(route->walkFlag, 1);
    EXPECT_EQ(route->narrowViewFlag, 1);
    EXPECT_EQ(route->endBehaviourId, IdOf("end"));
    EXPECT_EQ(route->blockedBehaviourId, IdOf("blocked"));
    Cenemy1 enemy;
    enemy.pathProgress = 4;
    EXPECT_EQ(route->Enter(&enemy), 1);
    EXPECT_TRUE(enemy.narrowView);
    EXPECT_EQ(enemy.pathProgress, 0);
    route->Exit(&enemy);
    EXPECT_FALSE(enemy.narrowView);
}

// An enemy seated on a mounted gun by "toweapon" lets go of it when the
// level unloads: the unload deletes the gun, an event handler, before the
// enemy, whose destructor must then not call it.
TEST_F(CombatBehavioursTest, LevelUnloadWithAnEnemyOnAMountedGun) {
    fwtest::PacketBuilder g;
    g.Class("CStationaryWeapon").Text(0, "gunNest");
    const std::vector<std::uint8_t> gunBytes = g.End().Bytes();
    CCommandHandler *gunEntity =
        CEntityFactory::Create("CStationaryWeapon", CCommandPacket(gunBytes.data(), gunBytes.size()));
    ASSERT_NE(gunEntity, nullptr);
    gunEntity->RegisterInstanceId(0);
    CStationaryWeapon *gun = static_cast<CStationaryWeapon *>(gunEntity);
    fwtest::PacketBuilder b;
    b.Class("toweapon").Text(0, "man").Text(1, "gunNest");
    toweapon *man = Create<toweapon>("toweapon", b);
    ASSERT_NE(man, nullptr);
    Cenemy1 *enemy = new Cenemy1();
    enemy->RegisterInstanceId(0);
    enemy->position = gun->GetSeatPosition();
    enemy->state = ENEMY_STATE_ACTIVE;
    enemy->AttachBody(Cenemy1::FindFreeBodySlot());
    ASSERT_NE(enemy->BodySlot(), nullptr);
    SwitchBehaviour(enemy, man);
    for (int frame = 0; frame < 600 && gun->GetUser() != enemy; ++frame) {
        enemy->Update(FrameTime);
    }
    ASSERT_EQ(gun->GetUser(), enemy);
    ASSERT_EQ(EnemyTestAccess::weapon(*enemy), gun);
    // The unload deletes the behaviour with the level's other handlers.
    made_.pop_back();
    GetLevelManager()->UnloadLevel(0);
    DeleteLevelManager();
    EXPECT_EQ(CountRegisteredEntities(), 0u);
    EXPECT_EQ(TheEnemies.firstEnemy, nullptr);
}

} // namespace
