// Enemy weapons, aiming, firing, grenades and action scripts on enemies
// without a body model, a recording weapon and a hero double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "plcore/bamatrix.h"
#include "bulletmessage.h"
#include "commandpacket.h"
#include "enemytestaccess.h"
#include "stationaryweapon.h"
#include "entityfactory.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "grenade.h"
#include "heardevents.h"
#include "heroservices.h"
#include "scripttask.h"
#include "weapondef.h"
#include "baworld.h"
#include "fysxmanager.h"
#include "fysxpickup.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "pickuprules.h"
#include "renderextensions.h"
#include "rzpusrdat.h"
#include "simplexclumpfixture.h"

namespace {

// A weapon that keeps every shot instead of firing bullets.
class CombatRecordingWeapon : public CWeapon {
public:
    struct Shot {
        RzAffineMatrix matrix;
        std::int32_t heavy;
        std::int32_t source;
    };
    explicit CombatRecordingWeapon(std::int32_t type) : CWeapon(type, 0.01f) {
        SetRounds(30);
        RzAffineMatrixSetIdentity(&fire);
    }
    float Fire(const RzAffineMatrix *muzzle, const BulletShooter *, std::int32_t *fired, std::int32_t heavy,
               std::int32_t source) override {
        shots.push_back({*muzzle, heavy, source});
        *fired = 1;
        return 0.1f;
    }
    RzAffineMatrix *GetFireMatrix() override { return &fire; }
    void Update(float step) override {
        CWeapon::Update(step);
        updates.push_back(step);
    }
    RzAffineMatrix fire;
    std::vector<Shot> shots;
    std::vector<float> updates;
};

EnemyHeroView combatHero = {true, true, 0.0f, 100.0f};
EnemyHeroView CombatReadHero() { return combatHero; }

// Answers the explosion probes as the hero and the enemies would: the hero
// within the probe radius of its point, an enemy within 50 units.
class CombatExplosionAnswers : public CGameEventListener, public ShotAnswerer {
public:
    CombatExplosionAnswers() {
        SubscribeGameEvent(this, GameEventIdFromName(&id_, "BulletExplosion"));
        RegisterShotAnswerer(this);
    }
    ~CombatExplosionAnswers() { UnsubscribeGameEvent(this, &id_); }
    BlastReach AnswerBlast(BlastQuestion, const BulletMessage &m) override {
        BlastReach reach;
        reach.hero = (m.start - heroPoint).Length() < m.Radius();
        for (const Vector3 &e : enemyPoints) {
            reach.enemy = reach.enemy || (m.start - e).Length() < 50.0f;
        }
        return reach;
    }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        landings.push_back(static_cast<const BulletMessage *>(data)->start);
    }
    Vector3 heroPoint = {0.0f, 0.0f, 0.0f};
    std::vector<Vector3> enemyPoints;
    std::vector<Vector3> landings;

private:
    std::uint32_t id_ = 0;
};

class EnemyCombatTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        savedRanks_ = EnemyRanks[0];
        savedRank1_ = EnemyRanks[1];
        const WeaponDef *def0 = WeaponGetDef(0);
        savedDef_ = {def0->speed, def0->range, def0->acceleration, def0->minAccuracy};
        savedFrameTime_ = FrameTime;
        FrameTime = 1.0f / 60.0f;
        combatHero = {true, true, 0.0f, 100.0f};
        EnemyReadHero = CombatReadHero;
        WeaponDef *def = WeaponGetDef(0);
        def->speed = 600.0f;
        def->range = 1000.0f;
        def->acceleration = 0.0f;
        def->minAccuracy = 1.0f;
    }
    void TearDown() override {
        enemies_.clear();
        EnemyRanks[0] = savedRanks_;
        EnemyRanks[1] = savedRank1_;
        WeaponDef *def0 = WeaponGetDef(0);
        def0->speed = savedDef_.speed;
        def0->range = savedDef_.range;
        def0->acceleration = savedDef_.acceleration;
        def0->minAccuracy = savedDef_.minAccuracy;
        FrameTime = savedFrameTime_;
        EnemyReadHero = savedReadHero_;
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    Cenemy1 &Make(const Vector3 &position) {
        enemies_.push_back(std::make_unique<Cenemy1>());
        Cenemy1 &enemy = *enemies_.back();
        enemy.position = position;
        enemy.state = ENEMY_STATE_ACTIVE;
        return enemy;
    }
    // One activated from standing by: it holds a shared body (null when
    // none was free).
    Cenemy1 *MakeEmbodied(const Vector3 &position) {
        Cenemy1 &enemy = Make(position);
        enemy.state = ENEMY_STATE_INACTIVE;
        enemy.Activate();
        return enemy.BodySlot() != nullptr ? &enemy : nullptr;
    }
    // An armed enemy at the origin facing +z with the recording weapon, its
    // fire point 15 units up.
    CombatRecordingWeapon *Arm(Cenemy1 &enemy) {
        auto *w = new CombatRecordingWeapon(0);
        w->fire.pos = {enemy.position.x, enemy.position.y + 15.0f, enemy.position.z};
        EnemyTestAccess::weapon(enemy) = w;
        EnemyTestAccess::ownWeapon(enemy) = w;
        EnemyTestAccess::weaponType(enemy) = 0;
        EnemyTestAccess::mayFire(enemy) = true;
        return w;
    }

    std::vector<std::unique_ptr<Cenemy1>> enemies_;
    EnemyRank savedRanks_{};
    EnemyRank savedRank1_{};
    struct {
        float speed, range, acceleration, minAccuracy;
    } savedDef_{};
    float savedFrameTime_ = 0.0f;
    EnemyHeroView (*savedReadHero_)() = EnemyReadHero;
};

// Runs an action on the enemy as a script task, resuming it once per frame:
// how many frames it gave back before it returned.
struct CombatActionRun {
    Cenemy1 *enemy;
    void (*action)(Cenemy1 *enemy, int *result);
    int result;
    bool done;
    int handle;
};

void CombatActionTask(TaskStartRecord *start) {
    CombatActionRun *run = static_cast<CombatActionRun *>(start->data);
    run->action(run->enemy, &run->result);
    run->done = true;
    TaskExit(&run->handle);
}

int CombatRunAction(CombatActionRun *run, int limit = 2000) {
    run->done = false;
    run->handle = TaskSpawn(CombatActionTask, run, nullptr);
    int frames = 0;
    while (!run->done && frames < limit) {
        ++frames;
        TaskResume(run->handle);
    }
    while (TaskIsAlive(run->handle) && run->handle > 0) {
        TaskResume(run->handle);
    }
    return frames;
}

TEST_F(EnemyCombatTest, BodyTakesTheRanksWeaponAndBadTypesHoldNothing) {
    EnemyRanks[1].weaponType = 3;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::rank(enemy) = 1;
    enemy.state = ENEMY_STATE_INACTIVE;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    enemy.ArmOnAttach();
    ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy)->GetWeaponType(), 3);
    EXPECT_EQ(enemy.WeaponType(), 3);
    EXPECT_EQ(EnemyTestAccess::ownWeapon(enemy), EnemyTestAccess::weapon(enemy));

    enemy.DeleteWeapons();
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), nullptr);
    EXPECT_EQ(EnemyTestAccess::ownWeapon(enemy), nullptr);

    enemy.GiveWeapon(-4);
    EXPECT_EQ(enemy.WeaponType(), 18);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), nullptr);
}

// Dropping the weapons: the own gun falls as a pickup only while the enemy
// may drop it, and is deleted either way; the grenades go and the weapon
// type is 19.
int dropCalls = 0;
int droppableDeleted = 0;
class DroppableWeapon : public CombatRecordingWeapon {
public:
    DroppableWeapon() : CombatRecordingWeapon(0) {}
    ~DroppableWeapon() override { ++droppableDeleted; }
    bool Drop() override {
        ++dropCalls;
        return true;
    }
};

TEST_F(EnemyCombatTest, DroppedWeaponFallsAsAPickupOnlyWhenItMay) {
    for (bool may : {true, false}) {
        SCOPED_TRACE(may ? "may drop" : "keeps it");
        dropCalls = 0;
        droppableDeleted = 0;
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        auto *gun = new DroppableWeapon();
        EnemyTestAccess::weapon(enemy) = gun;
        EnemyTestAccess::ownWeapon(enemy) = gun;
        EnemyTestAccess::weaponType(enemy) = 0;
        EnemyTestAccess::mayDropWeapon(enemy) = may;
        enemy.SetHeldGrenades(2, 0, 14);
        enemy.SetHeldGrenades(1, 1, 16);
        enemy.DropWeapons();
        EXPECT_EQ(dropCalls, may ? 1 : 0);
        EXPECT_EQ(droppableDeleted, 1);
        EXPECT_EQ(EnemyTestAccess::weapon(enemy), nullptr);
        EXPECT_EQ(EnemyTestAccess::ownWeapon(enemy), nullptr);
        EXPECT_EQ(enemy.WeaponType(), 19);
        EXPECT_FALSE(EnemyTestAccess::mayDropWeapon(enemy));
        EXPECT_EQ(EnemyTestAccess::grenadeSets(enemy)[0].count, 0);
        EXPECT_EQ(EnemyTestAccess::grenadeSets(enemy)[1].count, 0);
        // A second drop finds nothing left to let fall.
        enemy.DropWeapons();
        EXPECT_EQ(dropCalls, may ? 1 : 0);
        enemies_.clear();
    }
}

// The grenades an enemy carries (one model of its grenade type per grenade,
// four at most a set) fall as grenade pickups when it drops its weapons:
// each a tumbling body of the set's weapon type, let go at the enemy's
// bones in turn (without a skeleton: over its feet). A type whose weapon
// has no model carries none and drops nothing; the counts go to 0, and a
// second drop finds nothing more. An enemy deleted while carrying its
// models takes them with it.
class EnemyGrenadeDropTest : public EnemyCombatTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void TearDown() override {
        for (FysxPickup *p : Pickups()) {
            delete p;
        }
        WeaponTableReset();
        EnemyCombatTest::TearDown();
    }
    static std::vector<FysxPickup *> Pickups() {
        std::vector<FysxPickup *> out;
        for (FysxObject *o = Fysx().pickupList.NextObject(nullptr, false); o != nullptr;
             o = Fysx().pickupList.NextObject(o, false)) {
            out.push_back(static_cast<FysxPickup *>(o));
        }
        return out;
    }
};

TEST_F(EnemyGrenadeDropTest, CarriedGrenadesFallAsGrenadePickups) {
    RzClumpModel *grenade = physicstest::ModelWithSimplexText();
    ASSERT_NE(grenade, nullptr);
    WeaponGetDef(14)->model = grenade;
    WeaponGetDef(16)->model = grenade;
    // A carrier that is deleted with its grenades still on it.
    Make({0.0f, 0.0f, 0.0f}).SetHeldGrenades(3, 0, 14);
    Cenemy1 &enemy = Make({40.0f, 5.0f, -20.0f});
    enemy.SetHeldGrenades(2, 0, 14);
    enemy.SetHeldGrenades(6, 1, 16);  // six carried, four shown
    enemy.DropWeapons();
    EXPECT_EQ(EnemyTestAccess::grenadeSets(enemy)[0].count, 0);
    EXPECT_EQ(EnemyTestAccess::grenadeSets(enemy)[1].count, 0);
    std::vector<FysxPickup *> dropped = Pickups();
    ASSERT_EQ(dropped.size(), 6u);
    int ofType[2] = {0, 0};
    for (FysxPickup *p : dropped) {
        EXPECT_EQ(p->Kind(), PICKUP_AMMUNITION);
        ASSERT_TRUE(p->Amount() == 14 || p->Amount() == 16) << p->Amount();
        ++ofType[p->Amount() == 14 ? 0 : 1];
        ASSERT_NE(p->Body(), nullptr);
        EXPECT_EQ(p->Body()->state, 2);
        EXPECT_EQ(p->state, 2);
        EXPECT_NE(p->Clump(), grenade);  // a copy, not the level's model
        const Vector3 at = p->Position();
        EXPECT_NEAR(at.x, 40.0f, 3.0f);
        EXPECT_NEAR(at.z, -20.0f, 3.0f);
        EXPECT_GT(at.y, 5.0f);
        EXPECT_LT(at.y, 25.0f);
    }
    EXPECT_EQ(ofType[0], 2);
    EXPECT_EQ(ofType[1], 4);
    enemy.DropWeapons();
    EXPECT_EQ(Pickups().size(), 6u);
    // A grenade type whose weapon has no model: nothing to drop.
    Cenemy1 &plain = Make({0.0f, 0.0f, 40.0f});
    plain.SetHeldGrenades(2, 0, 15);
    plain.DropWeapons();
    EXPECT_EQ(Pickups().size(), 6u);
    EXPECT_EQ(EnemyTestAccess::grenadeSets(plain)[0].count, 0);
    enemies_.clear();
    WeaponGetDef(14)->model = nullptr;
    WeaponGetDef(16)->model = nullptr;
    DestroyClumpInWorld(grenade);
}

// A death or a surrender drops the weapons from the enemy's script task:
// the gun and the grenades it carries fall as pickups at the enemy's next
// tick, made by the main program, not on the task's small stack. Nothing is
// in the enemy's hands from the drop on.
TEST_F(EnemyGrenadeDropTest, WeaponsDroppedInAScriptFallAtTheNextTick) {
    RzClumpModel *grenade = physicstest::ModelWithSimplexText();
    ASSERT_NE(grenade, nullptr);
    WeaponGetDef(14)->model = grenade;
    dropCalls = 0;
    droppableDeleted = 0;
    Cenemy1 &enemy = Make({40.0f, 5.0f, -20.0f});
    auto *gun = new DroppableWeapon();
    EnemyTestAccess::weapon(enemy) = gun;
    EnemyTestAccess::ownWeapon(enemy) = gun;
    EnemyTestAccess::weaponType(enemy) = 0;
    enemy.SetHeldGrenades(2, 0, 14);
    CombatActionRun run = {&enemy, [](Cenemy1 *e, int *) { e->DropWeapons(); }, 0, false, -1};
    CombatRunAction(&run);
    ASSERT_TRUE(run.done);
    EXPECT_EQ(enemy.WeaponType(), 19);
    EXPECT_EQ(EnemyTestAccess::grenadeSets(enemy)[0].count, 0);
    EXPECT_EQ(dropCalls, 0) << "the gun fell on the task's stack";
    EXPECT_TRUE(Pickups().empty()) << "the grenades fell on the task's stack";
    enemy.TickReactions(1.0f / 60.0f);
    EXPECT_EQ(dropCalls, 1);
    EXPECT_EQ(droppableDeleted, 1);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), nullptr);
    EXPECT_EQ(Pickups().size(), 2u);
    enemy.TickReactions(1.0f / 60.0f);
    EXPECT_EQ(dropCalls, 1);
    EXPECT_EQ(Pickups().size(), 2u);
    enemies_.clear();
    WeaponGetDef(14)->model = nullptr;
    DestroyClumpInWorld(grenade);
}

// The tick's listeners: a live grenade is one of them.
std::set<CGameEventListener *> TickListeners() {
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    std::set<CGameEventListener *> found;
    GameEventIterator it;
    for (CGameEventListener *l = FindFirstGameEventListener(&tick, &it); l != nullptr; l = FindNextGameEventListener(&it)) {
        found.insert(l);
    }
    return found;
}

// The stun comes as flash, bang and blinded in turn over successive stunned
// enemies; the flash and the blinding leave the enemy firing blind, the
// bang never.
TEST_F(EnemyCombatTest, StunnedEnemiesFireBlindExceptAfterTheBang) {
    EnemyRanks[0].accuracy = 1.0f;
    int silent = 0;
    int firing = 0;
    for (int k = 0; k < 3; ++k) {
        Cenemy1 *embodied = MakeEmbodied({0.0f, 0.0f, 0.0f});
        ASSERT_NE(embodied, nullptr);
        Cenemy1 &enemy = *embodied;
        enemy.DeleteWeapons();
        CombatRecordingWeapon *w = Arm(enemy);
        enemy.targetPoint = {0.0f, 15.0f, 100.0f};
        ASSERT_EQ(enemy.RunActionScript([](Cenemy1 *e) { e->StunnedReaction(); }), 1);
        for (int frame = 0; frame < 600 && TaskIsAlive(enemy.taskHandle); ++frame) {
            TaskResume(enemy.taskHandle);
        }
        EXPECT_FALSE(TaskIsAlive(enemy.taskHandle));
        EXPECT_FALSE(enemy.actionRunning);
        (w->shots.empty() ? silent : firing) += 1;
        enemies_.clear();
    }
    EXPECT_EQ(silent, 1);
    EXPECT_EQ(firing, 2);
}

// A hit in the middle of a throw: the grenade falls live (type 14, 3 s
// fuse) and counts as thrown. The hit reaction, a script task, leaves the
// grenade to the main program: it is made at the enemy's next tick.
TEST_F(EnemyCombatTest, AHitMidThrowDropsALiveGrenade) {
    Cenemy1 *embodied = MakeEmbodied({5.0f, 0.0f, 7.0f});
    ASSERT_NE(embodied, nullptr);
    Cenemy1 &enemy = *embodied;
    EnemyTestAccess::grenadeCount(enemy) = 2;
    EnemyTestAccess::throwingGrenade(enemy) = true;
    const std::set<CGameEventListener *> before = TickListeners();
    ASSERT_EQ(enemy.RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); }), 1);
    for (int frame = 0; frame < 600 && TaskIsAlive(enemy.taskHandle); ++frame) {
        TaskResume(enemy.taskHandle);
    }
    EXPECT_FALSE(EnemyTestAccess::throwingGrenade(enemy));
    EXPECT_EQ(EnemyTestAccess::grenadeCount(enemy), 1);
    EXPECT_EQ(TickListeners(), before) << "the grenade was made on the task's stack";
    enemy.TickReactions(1.0f / 60.0f);
    std::vector<CGameEventListener *> added;
    for (CGameEventListener *l : TickListeners()) {
        if (before.count(l) == 0) {
            added.push_back(l);
        }
    }
    ASSERT_EQ(added.size(), 1u);
    const Grenade *dropped = static_cast<Grenade *>(added[0]);
    EXPECT_EQ(dropped->weaponType, 14);
    EXPECT_FLOAT_EQ(dropped->fuse, 3.0f);
}

// A throw cut short when the enemy's task is killed: the change of
// behaviour or strategy that follows clears the throw, so the next hit
// drops no grenade the enemy never let go of.
TEST_F(EnemyCombatTest, AChangeAfterAThrowCutShortLeavesNoGrenadeToDrop) {
    for (const bool strategyChange : {false, true}) {
        SCOPED_TRACE(strategyChange ? "strategy" : "behaviour");
        Cenemy1 *embodied = MakeEmbodied({5.0f, 0.0f, 7.0f});
        ASSERT_NE(embodied, nullptr);
        Cenemy1 &enemy = *embodied;
        EnemyTestAccess::grenadeCount(enemy) = 2;
        EnemyTestAccess::throwingGrenade(enemy) = true;
        if (strategyChange) {
            EnemyTestAccess::pendingStrategy(enemy) = true;
        } else {
            std::uint32_t next = 0;
            ASSERT_TRUE(enemy.RequestBehaviour(*GameEventIdFromName(&next, "afterTheThrow")));
        }
        enemy.ApplyPendingChange();
        EXPECT_FALSE(EnemyTestAccess::throwingGrenade(enemy));
        const std::set<CGameEventListener *> before = TickListeners();
        ASSERT_EQ(enemy.RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); }), 1);
        for (int frame = 0; frame < 600 && TaskIsAlive(enemy.taskHandle); ++frame) {
            TaskResume(enemy.taskHandle);
        }
        EXPECT_EQ(EnemyTestAccess::grenadeCount(enemy), 2);
        EXPECT_EQ(TickListeners(), before) << "a grenade fell";
        enemies_.clear();
    }
}

// Each active update sets the playback speed: slowed for the badly wounded
// (unless an action holds the enemy), quickened for the fast ranks.
TEST_F(EnemyCombatTest, UpdateSetsThePlaybackSpeedByWoundsAndRank) {
    const struct {
        const char *name;
        std::int32_t fast;
        float damage;
        bool action;
        float speed;
    } cases[] = {
        {"plain", 0, 0.0f, false, 1.0f},
        {"fast rank", 1, 0.0f, false, 1.3f},
        {"badly wounded", 1, 1.0f, false, 0.55f},
        {"wounded in an action", 0, 1.0f, true, 1.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnemyRanks[0].fast = c.fast;
        EnemyRanks[0].tough = 0;  // toughness 2: half of it is 1
        Cenemy1 *embodied = MakeEmbodied({0.0f, 0.0f, 0.0f});
        ASSERT_NE(embodied, nullptr);
        Cenemy1 &enemy = *embodied;
        EnemyTestAccess::damage(enemy) = c.damage;
        enemy.actionRunning = c.action;
        enemy.animSpeed = 7.0f;
        enemy.Update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(enemy.animSpeed, c.speed);
        enemies_.clear();
    }
}

// Re-arming outside a script (a behaviour's exit) runs the weapon action as
// the enemy's own task: the enemy is held until the gun is in its hand.
TEST_F(EnemyCombatTest, RearmingOutsideAScriptRunsTheWeaponAction) {
    EnemyRanks[0].weaponType = 3;
    Cenemy1 *embodied = MakeEmbodied({0.0f, 0.0f, 0.0f});
    ASSERT_NE(embodied, nullptr);
    Cenemy1 &enemy = *embodied;
    enemy.HolsterWeapon();
    ASSERT_EQ(enemy.WeaponType(), 18);
    enemy.RearmWeapon();
    EXPECT_TRUE(enemy.actionRunning);
    ASSERT_GT(enemy.taskHandle, 0);
    EXPECT_TRUE(TaskIsAlive(enemy.taskHandle));
    for (int frame = 0; frame < 600 && TaskIsAlive(enemy.taskHandle); ++frame) {
        TaskResume(enemy.taskHandle);
    }
    EXPECT_FALSE(TaskIsAlive(enemy.taskHandle));
    EXPECT_FALSE(enemy.actionRunning);
    EXPECT_EQ(enemy.WeaponType(), 3);
    EXPECT_NE(EnemyTestAccess::weapon(enemy), nullptr);
}

TEST_F(EnemyCombatTest, LostWeaponIsNeverTakenUpAgain) {
    EnemyRanks[0].weaponType = 3;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::weaponType(enemy) = 19;
    enemy.ArmWeapon();
    enemy.DrawWeapon();
    enemy.RearmWeapon();
    enemy.ArmOnAttach();
    EXPECT_EQ(enemy.WeaponType(), 19);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), nullptr);
}

TEST_F(EnemyCombatTest, NewRankKeepsTheOwnWeapon) {
    EnemyRanks[0].weaponType = 3;
    EnemyRanks[1].weaponType = 5;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    enemy.GiveWeapon(3);
    enemy.SetRank(1);
    EXPECT_EQ(enemy.Rank(), 1);
    ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy)->GetWeaponType(), 3);
    EXPECT_EQ(enemy.WeaponType(), 3);
    // An enemy without a weapon of its own takes the new rank's.
    Cenemy1 &bare = Make({50.0f, 0.0f, 0.0f});
    EnemyTestAccess::weaponType(bare) = 18;
    bare.SetRank(1);
    ASSERT_NE(EnemyTestAccess::weapon(bare), nullptr);
    EXPECT_EQ(bare.WeaponType(), 5);
}

TEST_F(EnemyCombatTest, LeadFollowsTheHeroOnlyForSteadyBullets) {
    EnemyRanks[0].accuracy = 0.5f;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    Arm(enemy);
    const Vector3 target = {0.0f, 15.0f, 100.0f};
    struct Case {
        const char *name;
        Vector3 heroVelocity;
        float speed;
        float acceleration;
        float expectedX;
    } cases[] = {
        {"standing hero", {0.0f, 0.0f, 0.0f}, 600.0f, 0.0f, 0.0f},
        // 100 units × 0.25 / 600 of the hero's 60 units per second.
        {"running hero", {60.0f, 0.0f, 0.0f}, 600.0f, 0.0f, 60.0f * 100.0f * 0.25f / 600.0f},
        {"accelerating projectile", {60.0f, 0.0f, 0.0f}, 600.0f, 5.0f, 0.0f},
        {"weapon without a speed", {60.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        WeaponGetDef(0)->speed = c.speed;
        WeaponGetDef(0)->acceleration = c.acceleration;
        EnemyTestAccess::heroVelocity(enemy) = c.heroVelocity;
        const Vector3 lead = enemy.LeadOffset(&target);
        EXPECT_NEAR(lead.x, c.expectedX, 1e-4f) << c.name;
        EXPECT_TRUE(std::isfinite(lead.x)) << c.name;
    }
}

// The shot leaves heavy, as an enemy's, and the weapon's minimum accuracy
// counts as a fraction: a definition's 100 gives a straight shot, not one
// thrown 99 times off.
TEST_F(EnemyCombatTest, ShotIsHeavyAndFullAccuracyGoesStraight) {
    EnemyRanks[0].accuracy = 1.0f;
    WeaponGetDef(0)->minAccuracy = 100.0f;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    CombatRecordingWeapon *w = Arm(enemy);
    enemy.targetPoint = {30.0f, 15.0f, 100.0f};
    EXPECT_EQ(enemy.ShootAtTarget(1.0f, 1.0f), 1);
    ASSERT_EQ(w->shots.size(), 1u);
    EXPECT_EQ(w->shots[0].heavy, 1);
    EXPECT_EQ(w->shots[0].source, 1);
    const Vector3 want = Vector3{30.0f, 0.0f, 100.0f}.Normalized();
    const RzV3d &at = w->shots[0].matrix.at;
    EXPECT_NEAR(at.x, want.x, 1e-4f);
    EXPECT_NEAR(at.y, want.y, 1e-4f);
    EXPECT_NEAR(at.z, want.z, 1e-4f);
    EXPECT_GT(EnemyTestAccess::fireCooldown(enemy), 0.0f);
    // The refire wait holds the next shot back.
    EXPECT_EQ(enemy.ShootAtTarget(1.0f, 1.0f), 1);
    EXPECT_EQ(w->shots.size(), 1u);
}

// The enemy's frame advances the gun it holds and runs the refire wait
// down, so that an active enemy fires again; an inactive one's gun rests.
TEST_F(EnemyCombatTest, EachActiveFrameAdvancesTheHeldWeapon) {
    EnemyRanks[0].accuracy = 1.0f;
    Cenemy1 *embodied = MakeEmbodied({0.0f, 0.0f, 0.0f});
    ASSERT_NE(embodied, nullptr);
    Cenemy1 &enemy = *embodied;
    // The body came with the rank's gun: the recording one takes its place.
    EXPECT_NE(EnemyTestAccess::weapon(enemy), nullptr);
    enemy.DeleteWeapons();
    CombatRecordingWeapon *w = Arm(enemy);
    enemy.targetPoint = {0.0f, 15.0f, 100.0f};
    ASSERT_EQ(enemy.ShootAtTarget(1.0f, 1.0f), 1);
    ASSERT_EQ(w->shots.size(), 1u);
    // The recording gun's refire wait is 0.1 s: over by the seventh frame.
    for (int frame = 0; frame < 7; ++frame) {
        enemy.Update(1.0f / 60.0f);
    }
    ASSERT_EQ(w->updates.size(), 7u);
    EXPECT_FLOAT_EQ(w->updates[0], 1.0f / 60.0f);
    EXPECT_LE(EnemyTestAccess::fireCooldown(enemy), 0.0f);
    enemy.ShootAtTarget(1.0f, 1.0f);
    EXPECT_EQ(w->shots.size(), 2u);

    enemy.state = ENEMY_STATE_INACTIVE;
    enemy.Update(1.0f / 60.0f);
    EXPECT_EQ(w->updates.size(), 7u);
}

TEST_F(EnemyCombatTest, ShotsThatCannotOrMayNotLeave) {
    struct Case {
        const char *name;
        Vector3 target;
        float aimBlend;
        std::int32_t rankWeapon;
        bool heroControls;
        int answer;
        std::size_t shots;
    } cases[] = {
        {"aimed at the hero", {0.0f, 15.0f, 100.0f}, 1.0f, 0, true, 1, 1},
        {"50 degrees down", {0.0f, 15.0f - 119.2f, 100.0f}, 1.0f, 0, true, 0, 0},
        {"rocket enemy half aimed", {0.0f, 15.0f, 100.0f}, 0.5f, 2, true, 1, 0},
        {"rocket enemy fully aimed", {0.0f, 15.0f, 100.0f}, 1.0f, 2, true, 1, 1},
        {"cut-scene", {0.0f, 15.0f, 100.0f}, 1.0f, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        EnemyRanks[0].weaponType = c.rankWeapon;
        EnemyRanks[0].accuracy = 1.0f;
        combatHero.controlsEnabled = c.heroControls;
        enemies_.clear();
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        CombatRecordingWeapon *w = Arm(enemy);
        enemy.targetPoint = c.target;
        EXPECT_EQ(enemy.ShootAtTarget(c.aimBlend, 1.0f), c.answer) << c.name;
        EXPECT_EQ(w->shots.size(), c.shots) << c.name;
    }
}

// A comrade near the line from the eye to the target holds the walking
// enemy's fire.
TEST_F(EnemyCombatTest, ComradeNearTheLineOfFireHoldsTheShot) {
    EnemyRanks[0].accuracy = 1.0f;
    FrameCounter = 1;
    for (float off : {2.5f, 3.5f}) {
        enemies_.clear();
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        EnemyTestAccess::enemyIndex(enemy) = 0;
        CombatRecordingWeapon *w = Arm(enemy);
        enemy.targetPoint = {0.0f, 15.0f, 100.0f};
        enemy.timeSinceHeroSensed = 0.0f;
        enemy.movementStatus = ENEMY_MOVE_NO_PATH;
        enemy.destination = {0.0f, 0.0f, 50.0f};
        Make({off, 15.0f, 50.0f});
        EXPECT_EQ(enemy.HasClearShot(&enemy.targetPoint), off > 3.0f ? 1 : 0) << off;
        enemy.MoveAlongPath(1.0f, 1);
        EXPECT_EQ(w->shots.size(), off > 3.0f ? 1u : 0u) << off;
    }
}

TEST_F(EnemyCombatTest, NoGrenadeAtANearTarget) {
    CombatExplosionAnswers answers;
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::grenadeCount(enemy) = 2;
    // 25 units off once lowered by 12.
    enemy.targetPoint = {0.0f, 12.0f, 25.0f};
    answers.heroPoint = {0.0f, 0.0f, 25.0f};
    enemy.TryGrenade();
    EXPECT_EQ(EnemyTestAccess::grenadeCount(enemy), 2);
    EXPECT_TRUE(answers.landings.empty());
}

TEST_F(EnemyCombatTest, NoChosenArcLandsWhereItReachesAnEnemy) {
    CombatExplosionAnswers answers;
    const Vector3 release = {0.0f, 19.0f, 0.0f};
    const Vector3 target = {0.0f, 0.0f, 150.0f};
    answers.heroPoint = target;
    struct Case {
        const char *name;
        std::vector<Vector3> enemies;
    } cases[] = {
        {"nobody near", {{0.0f, 0.0f, 0.0f}}},
        {"a comrade beside the hero", {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 150.0f}}},
        {"an enemy short of the hero", {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 110.0f}}},
    };
    for (const Case &c : cases) {
        answers.enemyPoints = c.enemies;
        answers.landings.clear();
        float yaw = 0.0f, speed = 0.0f;
        Vector3 landing = {0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(EnemyChooseGrenadeArc(release, target, -0.5235988f, 0.0f, &yaw, &speed, &landing)) << c.name;
        EXPECT_LT((landing - target).Length(), 80.0f) << c.name;
        for (const Vector3 &e : c.enemies) {
            EXPECT_GE((landing - e).Length(), 50.0f) << c.name;
        }
        EXPECT_GE(speed, 9.0f);
        EXPECT_LE(speed, 243.0f);
        EXPECT_LE(std::fabs(yaw), 3.14159265f / 8.0f + 1e-5f);
    }
    // With comrades all around the hero no arc is taken at all.
    answers.enemyPoints = {{0.0f, 0.0f, 150.0f}, {40.0f, 0.0f, 150.0f}, {-40.0f, 0.0f, 150.0f},
                           {0.0f, 0.0f, 190.0f}, {0.0f, 0.0f, 110.0f}, {40.0f, 0.0f, 190.0f},
                           {-40.0f, 0.0f, 190.0f}, {40.0f, 0.0f, 110.0f}, {-40.0f, 0.0f, 110.0f}};
    float yaw = 0.0f, speed = 0.0f;
    Vector3 landing = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(EnemyChooseGrenadeArc(release, target, -0.5235988f, 0.0f, &yaw, &speed, &landing));
}

TEST_F(EnemyCombatTest, ReloadWithoutAnimationWaitsByWeaponType) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    CombatRecordingWeapon *w = Arm(enemy);
    for (std::int32_t type : {0, 3}) {
        EnemyTestAccess::weaponType(enemy) = type;
        w->SetRounds(0);
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *) { e->Reload(0); }, 0, false, -1};
        const int frames = CombatRunAction(&run);
        EXPECT_NEAR(frames, type == 0 ? 360 : 120, 1) << type;
        EXPECT_FALSE(enemy.actionRunning);
    }
}

// Going to a point while facing another, the enemy keeps facing it and
// steps by the gait that fits: backwards when it looks back along its way,
// sideways when it looks aside, ahead when it looks where it goes.
std::vector<std::int32_t> gaitAnimations;
TEST_F(EnemyCombatTest, GoingWhileFacingAPointPicksTheGaitByTheAngle) {
    EnemyAnimationPlayed = [](const Cenemy1 *, std::int32_t id) { gaitAnimations.push_back(id); };
    const struct {
        const char *name;
        Vector3 look;
        int posture;
        float heading;
    } cases[] = {
        {"behind", {0.0f, 0.0f, -100.0f}, 3, 3.14159265f},
        {"right", {100.0f, 0.0f, 0.0f}, 4, 1.5707964f},
        {"ahead", {0.0f, 0.0f, 100.0f}, 1, 0.0f},
    };
    static Vector3 look;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        enemy.movementStatus = ENEMY_MOVE_NO_PATH;
        // On its way along +z.
        enemy.velocity = {0.0f, 0.0f, 1.0f};
        look = c.look;
        gaitAnimations.clear();
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) {
                                   const Vector3 far = {0.0f, 0.0f, 500.0f};
                                   *result = e->GoToPoint(&far, 0, &look);
                               },
                               -1, false, -1};
        CombatRunAction(&run);
        const std::int32_t gait = EnemyPostureAnimation(&enemy, c.posture);
        EXPECT_NE(std::find(gaitAnimations.begin(), gaitAnimations.end(), gait), gaitAnimations.end()) << gait;
        // Turned toward the look point (at most pi a second, so part way in
        // the sixteen frames); ahead it stays.
        const float left = std::fabs(WrapAngle(enemy.Heading() - c.heading));
        EXPECT_LE(left, std::fmax(std::fabs(c.heading) - 0.8f, 0.0f) + 1e-3f) << enemy.Heading();
        enemies_.clear();
    }
    EnemyAnimationPlayed = nullptr;
}

TEST_F(EnemyCombatTest, GoToPointWithoutAPathWalksSixteenFramesThenGivesUp) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    enemy.movementStatus = ENEMY_MOVE_NO_PATH;
    CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) {
                         const Vector3 far = {0.0f, 0.0f, 500.0f};
                         *result = e->GoToPoint(&far, 0, nullptr);
                     },
                     -1, false, -1};
    EXPECT_EQ(CombatRunAction(&run), 16);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(enemy.movementStatus, ENEMY_MOVE_NO_PATH);
}

TEST_F(EnemyCombatTest, GestureOfKindNineOrMoreDoesNothing) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    enemy.timeSinceHeroSensed = 1.0f;
    enemy.narrowView = true;
    for (int kind : {9, 12}) {
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) { e->PerformGesture(1, 0, *result, 1, 0, nullptr); },
                         kind, false, -1};
        EXPECT_EQ(CombatRunAction(&run), 0) << kind;
    }
    EXPECT_EQ(enemy.timeSinceHeroSensed, 1.0f);
    EXPECT_TRUE(enemy.narrowView);
    EXPECT_EQ(enemy.PlayingAnimation(), -1);
}

// A mounted gun someone else mans is not taken: the enemy keeps its own
// weapon in hand and the gun its user.
TEST_F(EnemyCombatTest, AGunInUseIsNotTaken) {
    fwtest::PacketBuilder b;
    b.Class("CStationaryWeapon").Text(0, "busyGun");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<CCommandHandler> made(
        CEntityFactory::Create("CStationaryWeapon", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(made, nullptr);
    CStationaryWeapon *gun = static_cast<CStationaryWeapon *>(made.get());
    CCommandHandler other;
    ASSERT_TRUE(gun->Grab(&other, false));
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    CombatRecordingWeapon *own = Arm(enemy);
    enemy.TakeStationaryWeapon(gun);
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), own);
    EXPECT_EQ(enemy.WeaponType(), 0);
    EXPECT_EQ(gun->GetUser(), &other);
    enemies_.clear();
}

CStationaryWeapon *gunUnderTest = nullptr;

// The hero mounts the gun while an enemy walks up to it: the enemy gives
// up the gun. It neither turns it nor pulls its trigger, fires nothing of
// its own from the seat, and ends its errand, keeping its weapon.
TEST_F(EnemyCombatTest, AGunTakenOnTheWayThereIsLeftAlone) {
    fwtest::PacketBuilder b;
    b.Class("CStationaryWeapon").Text(0, "takenGun").Int(1, 12);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<CCommandHandler> made(
        CEntityFactory::Create("CStationaryWeapon", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(made, nullptr);
    CStationaryWeapon *gun = static_cast<CStationaryWeapon *>(made.get());
    CCommandHandler hero;
    ASSERT_TRUE(gun->Grab(&hero, false));
    const float yaw = gun->Turret().yaw;
    const float pitch = gun->Turret().pitch;
    Cenemy1 &enemy = Make(gun->GetSeatPosition());
    CombatRecordingWeapon *own = Arm(enemy);
    enemy.timeSinceHeroSensed = 0.0f;
    enemy.targetPoint = enemy.position + Vector3{60.0f, 10.0f, 80.0f};
    gunUnderTest = gun;
    CombatActionRun run = {&enemy, [](Cenemy1 *e, int *) { e->ManStationaryWeapon(gunUnderTest); }, 0, false, -1};
    CombatRunAction(&run, 300);
    gunUnderTest = nullptr;
    EXPECT_TRUE(run.done) << "the enemy stayed on a gun it does not hold";
    EXPECT_EQ(gun->GetUser(), &hero);
    EXPECT_EQ(gun->Turret().yaw, yaw);
    EXPECT_EQ(gun->Turret().pitch, pitch);
    EXPECT_TRUE(own->shots.empty());
    EXPECT_EQ(EnemyTestAccess::weapon(enemy), own);
    EXPECT_TRUE(enemy.collides);
    gun->Release();
    enemies_.clear();
}

// A dialog of kind k plays row 121 + k ("V200_dialog01" for kind 1).
std::vector<std::int32_t> gestureAnimations;
TEST_F(EnemyCombatTest, DialogGesturesPlayTheirOwnRows) {
    EnemyAnimationPlayed = [](const Cenemy1 *, std::int32_t id) { gestureAnimations.push_back(id); };
    for (int kind : {1, 2, 3}) {
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        gestureAnimations.clear();
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) { e->PerformGesture(0, 0, *result, 1, 0, nullptr); },
                               kind, false, -1};
        CombatRunAction(&run);
        auto played = [](std::int32_t id) {
            return std::find(gestureAnimations.begin(), gestureAnimations.end(), id) != gestureAnimations.end();
        };
        EXPECT_TRUE(played(121 + kind)) << kind;
        EXPECT_FALSE(played(120 + kind)) << kind;
        enemies_.clear();
    }
    EnemyAnimationPlayed = nullptr;
}

// The level names the event a dialog announces itself with (command 29):
// the dialog arms it, and the first animation played after it sends it,
// once. Other gestures arm nothing, and an enemy whose level data names no
// event sends none.
TEST_F(EnemyCombatTest, TheAnimationAfterADialogSendsTheLevelsEvent) {
    const struct {
        const char *what;
        bool named;
        int kind;
        int sent;
    } cases[] = {{"dialog", true, 2, 1}, {"signal", true, 5, 0}, {"unnamed dialog", false, 2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fwtest::EventCounter done("talkDone");
        fwtest::PacketBuilder b;
        b.Class("Cenemy1").Int(12, 1);
        if (c.named) {
            b.Text(29, "talkDone");
        }
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        enemies_.emplace_back(
            static_cast<Cenemy1 *>(CEntityFactory::Create("Cenemy1", CCommandPacket(bytes.data(), bytes.size()))));
        ASSERT_NE(enemies_.back(), nullptr);
        Cenemy1 &enemy = *enemies_.back();
        enemy.state = ENEMY_STATE_ACTIVE;
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) { e->PerformGesture(0, 0, *result, 1, 0, nullptr); },
                               c.kind, false, -1};
        CombatRunAction(&run);
        EXPECT_EQ(done.count, 0);
        enemy.PlayAnim(1);
        enemy.PlayAnim(2);
        EXPECT_EQ(done.count, c.sent);
        enemies_.clear();
    }
}

// On guard (kind 0) the enemy looks around in four phases, turning only when
// told to: 0.6 rad a phase unalerted; alerted, with its target straight
// ahead, 0.6, then past 60 degrees so over to -60, then 0.6 twice more.
TEST_F(EnemyCombatTest, OnGuardLooksAroundOnlyWhenToldToTurn) {
    const struct {
        int turn;
        bool alerted;
        float heading;
    } cases[] = {{0, false, 0.0f}, {1, false, 4 * 0.6f}, {1, true, -1.0471976f + 2 * 0.6f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn << ", alerted " << c.alerted);
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        enemy.alerted = c.alerted;
        enemy.targetPoint = {0.0f, 0.0f, 100.0f};
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *result) { e->PerformGesture(*result, 0, 0, 0, 0, nullptr); },
                               c.turn, false, -1};
        CombatRunAction(&run);
        EXPECT_NEAR(enemy.Heading(), c.heading, 1e-4f);
        enemies_.clear();
    }
}

} // namespace

namespace {

std::vector<std::int32_t> burstAnimations;
void RecordBurstAnimation(const Cenemy1 *, std::int32_t id) { burstAnimations.push_back(id); }

} // namespace

// A burst lasts the rank's burst time plus the extra; it stops at once when
// the hero is lost unless told to keep firing.
TEST_F(EnemyCombatTest, FireBurstFiresForTheBurstTimeUnlessTheHeroIsLost) {
    EnemyRanks[0].burstTime = 0.5f;
    const struct {
        float sensedAgo;
        int keepFiring;
        float least, most;
    } cases[] = {{0.0f, 0, 0.75f, 0.79f}, {5.0f, 0, 0.0f, 0.0f}, {5.0f, 1, 0.75f, 0.79f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sensedAgo + c.keepFiring);
        Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
        CombatRecordingWeapon *w = Arm(enemy);
        enemy.targetPoint = {0.0f, 15.0f, 100.0f};
        enemy.timeSinceHeroSensed = c.sensedAgo;
        static float fired;
        static int keep;
        keep = c.keepFiring;
        CombatActionRun run = {&enemy, [](Cenemy1 *e, int *) { fired = e->FireBurst(0, 0.25f, keep); }, 0, false, 0};
        CombatRunAction(&run);
        EXPECT_GE(fired, c.least);
        EXPECT_LE(fired, c.most);
        EXPECT_EQ(w->shots.empty(), c.most == 0.0f);
    }
}

TEST_F(EnemyCombatTest, FireBurstDisarmedGivesTheCeasefireAndNoTime) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    EnemyTestAccess::weaponType(enemy) = 19;
    enemy.timeSinceHeroSensed = 0.0f;
    burstAnimations.clear();
    EnemyAnimationPlayed = RecordBurstAnimation;
    static float fired;
    fired = -1.0f;
    CombatActionRun run = {&enemy, [](Cenemy1 *e, int *) { fired = e->FireBurst(0, 1.0f, 1); }, 0, false, 0};
    CombatRunAction(&run);
    EnemyAnimationPlayed = nullptr;
    EXPECT_EQ(fired, 0.0f);
    ASSERT_FALSE(burstAnimations.empty());
    EXPECT_EQ(burstAnimations.back(), 128);
}

// The hero, out of sight, faces the enemy's side when his body looks back
// along the line from the enemy to its target point.
TEST_F(EnemyCombatTest, HeroFacesMeReadsTheHerosFacingAgainstTheTargetLine) {
    Cenemy1 &enemy = Make({0.0f, 0.0f, 0.0f});
    const struct {
        Vector3 target;
        bool seen;
        int faces;
    } cases[] = {{{0, 0, -50}, false, 1}, {{0, 0, 50}, false, 0}, {{50, 0, 0}, false, 1}, {{0, 0, -50}, true, 0}};
    for (const auto &c : cases) {
        enemy.targetPoint = c.target;
        EnemyTestAccess::sightFlag(enemy) = c.seen;
        EXPECT_EQ(enemy.HeroFacesMe(), c.faces) << c.target.x << " " << c.target.z << " " << c.seen;
    }
}
