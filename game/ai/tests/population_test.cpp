// Population control over enemy doubles: shared bodies, activation,
// exchanges between dormant and acting enemies, dead bodies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "aiherostep.h"
#include "bacamera.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "gameevents.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "message.h"
#include "messageref.h"
#include "scripttask.h"

namespace {

class PopulationTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    }
    void TearDown() override {
        enemies_.clear();
        if (MainCamera != nullptr) {
            DestroyCamera(MainCamera);
            MainCamera = nullptr;
        }
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    void Make(int count) {
        for (int k = 0; k < count; ++k) {
            enemies_.push_back(std::make_unique<Cenemy1>());
        }
    }
    int CountBodies() const {
        int bodies = 0;
        for (const auto &e : enemies_) {
            bodies += e->BodySlot() != nullptr ? 1 : 0;
        }
        return bodies;
    }
    int CountDormant() const {
        int dormant = 0;
        for (const auto &e : enemies_) {
            dormant += (e->state & ENEMY_STATE_DORMANT) != 0 ? 1 : 0;
        }
        return dormant;
    }
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
};

TEST_F(PopulationTest, FifteenEnemiesShareTwelveBodiesAndExchangeOnePerFrame) {
    Make(15);
    for (auto &e : enemies_) {
        e->Activate();
    }
    EXPECT_EQ(CountBodies(), 12);
    EXPECT_EQ(CountDormant(), 3);
    for (int frame = 0; frame < 5; ++frame) {
        // Each frame the acting enemy of lowest priority makes room for the
        // dormant one of highest.
        for (int k = 0; k < 15; ++k) {
            EnemyTestAccess::priority(*enemies_[k]) =
                enemies_[k]->BodySlot() != nullptr ? -10.0f - k : -1.0f - k;
        }
        Cenemy1 *leastActing = enemies_[14].get();
        if (leastActing->BodySlot() == nullptr) {
            for (int k = 14; k >= 0; --k) {
                if (enemies_[k]->BodySlot() != nullptr) {
                    leastActing = enemies_[k].get();
                    break;
                }
            }
        }
        Cenemy1 *mostDormant = nullptr;
        for (auto &e : enemies_) {
            if ((e->state & ENEMY_STATE_DORMANT) != 0) {
                mostDormant = e.get();
                break;
            }
        }
        ASSERT_NE(mostDormant, nullptr);
        BalanceActiveEnemies(0);
        EXPECT_EQ(CountBodies(), 12) << frame;
        EXPECT_EQ(CountDormant(), 3) << frame;
        EXPECT_EQ(leastActing->BodySlot(), nullptr) << frame;
        EXPECT_NE(mostDormant->BodySlot(), nullptr) << frame;
    }
}

// The AI registers its balancing as the step the hero's tick runs: one
// exchange between the lowest acting enemy and the highest dormant one.
TEST_F(PopulationTest, TheHerosTickStepBalancesTheBodies) {
    Make(13);
    Cenemy1 *dormant = nullptr;
    for (auto &e : enemies_) {
        e->Activate();
        EnemyTestAccess::priority(*e) = -10.0f;
        if ((e->state & ENEMY_STATE_DORMANT) != 0) {
            dormant = e.get();
        }
    }
    ASSERT_NE(dormant, nullptr);
    EnemyTestAccess::priority(*dormant) = -1.0f;
    EnemyTestAccess::priority(*enemies_[0]) = -20.0f;
    RunAiHeroTickStep();
    EXPECT_NE(dormant->BodySlot(), nullptr);
    EXPECT_EQ(enemies_[0]->BodySlot(), nullptr);
    EXPECT_EQ(CountBodies(), 12);
}

TEST_F(PopulationTest, SharedBodiesGoWithTheLastEnemyAndComeBack) {
    Make(2);
    EXPECT_NE(TheEnemies.bodySlots, nullptr);
    enemies_.clear();
    EXPECT_EQ(TheEnemies.bodySlots, nullptr);
    EXPECT_EQ(TheEnemies.firstEnemy, nullptr);
    Make(1);
    ASSERT_NE(TheEnemies.bodySlots, nullptr);
    enemies_[0]->Activate();
    EXPECT_EQ(enemies_[0]->BodySlot(), &TheEnemies.bodySlots[0]);
}

// An enemy's serial number (which staggers its sight, cover and path checks
// over the frames) counts the enemies made since the list was last empty:
// the enemies of a level loaded again are numbered as the first time,
// however many enemies the levels before it made; while one enemy remains
// the numbers go on.
TEST_F(PopulationTest, SerialNumbersStartAgainForEachLevelsEnemies) {
    const auto serials = [this] {
        std::vector<std::int32_t> out;
        for (const auto &e : enemies_) {
            out.push_back(e->Index());
        }
        return out;
    };
    Make(3);
    const std::vector<std::int32_t> first = serials();
    EXPECT_EQ(first, (std::vector<std::int32_t>{0, 1, 2}));
    enemies_.clear();
    Make(3);
    EXPECT_EQ(serials(), first);
    enemies_.erase(enemies_.begin(), enemies_.begin() + 2);
    Make(1);
    EXPECT_EQ(serials(), (std::vector<std::int32_t>{2, 3}));
}

// Fifteen enemies of the level data wait for one activation event; it gives
// twelve of them bodies, and the first update puts each on its strategy and
// first behaviour.
TEST_F(PopulationTest, OneActivationOfFifteenLevelEnemies) {
    class Patrol : public AiBehaviour {
    public:
        Patrol() { AiBehaviourSetName(this, "patrol"); }
        ~Patrol() { AiBehaviourClearName(this); }
    } patrol;
    std::vector<Cenemy1 *> made;
    for (int k = 0; k < 15; ++k) {
        fwtest::PacketBuilder b;
        b.Class("Cenemy1").Text(0, "_wave1").Text(4, "thugs").Text(5, "patrol").Int(12, 1).Int(3, -4);
        Cenemy1 *enemy = static_cast<Cenemy1 *>(
            CEntityFactory::Create("Cenemy1", CCommandPacket(b.End().Bytes().data(), b.Bytes().size())));
        ASSERT_NE(enemy, nullptr);
        made.push_back(enemy);
    }
    EXPECT_STREQ(EnemyTestAccess::successorName(*made[0]), "_wave2");
    EXPECT_EQ(made[0]->Rank(), 0);
    EXPECT_TRUE(EnemyTestAccess::mayFire(*made[0]));
    std::uint32_t wave = 0;
    SendGameEvent(GameEventIdFromName(&wave, "_wave1"), nullptr);
    int bodies = 0;
    int dormant = 0;
    for (Cenemy1 *e : made) {
        bodies += e->BodySlot() != nullptr ? 1 : 0;
        dormant += (e->state & ENEMY_STATE_DORMANT) != 0 ? 1 : 0;
    }
    EXPECT_EQ(bodies, 12);
    EXPECT_EQ(dormant, 3);
    std::uint32_t runTick = 0;
    SendGameEvent(GameEventIdFromName(&runTick, "RunTick"), nullptr);
    for (Cenemy1 *e : made) {
        EXPECT_EQ(e->currentBehaviour, static_cast<AiBehaviour *>(&patrol));
    }
    for (Cenemy1 *e : made) {
        delete e;
    }
    EXPECT_EQ(TheEnemies.bodySlots, nullptr);
}

// A second detach used to give back a body the enemy no longer held.
TEST_F(PopulationTest, DetachTwiceLeavesTheNextOwner) {
    Make(2);
    Cenemy1 &first = *enemies_[1];
    Cenemy1 &second = *enemies_[0];
    first.Activate();
    EnemyBodySlot *slot = first.BodySlot();
    first.DetachBody();
    EXPECT_EQ(first.BodySlot(), nullptr);
    second.AttachBody(slot);
    first.DetachBody();
    EXPECT_EQ(slot->owner, &second);
}

TEST_F(PopulationTest, DeadBodiesCountDownOnEveryRemoval) {
    Make(3);
    for (auto &e : enemies_) {
        e->Activate();
        e->state = ENEMY_STATE_SETTLING;
    }
    TheEnemies.deadBodies = 3;
    enemies_[0]->Retire();
    EXPECT_EQ(enemies_[0]->state, ENEMY_STATE_REMOVED);
    EXPECT_EQ(TheEnemies.deadBodies, 2);
    enemies_[1]->Remove();
    enemies_[1]->Remove();
    EXPECT_EQ(TheEnemies.deadBodies, 1);
    enemies_.pop_back();
    EXPECT_EQ(TheEnemies.deadBodies, 0);
}

TEST_F(PopulationTest, DeadBodyOffScreenGoesAfter121Updates) {
    MainCamera = CreateCamera(640, 480, 24);
    ASSERT_NE(MainCamera, nullptr);
    Make(2);
    Cenemy1 &off = *enemies_[0];
    Cenemy1 &kept = *enemies_[1];
    off.Activate();
    kept.Activate();
    off.state = ENEMY_STATE_SETTLING;
    kept.state = ENEMY_STATE_SETTLING;
    EnemyTestAccess::keepBody(kept) = true;
    TheEnemies.deadBodies = 2;
    off.position = {100000.0f, 0.0f, 10.0f};
    int updates = 0;
    while (off.state == ENEMY_STATE_SETTLING && updates < 1000) {
        off.Update(1.0f / 60.0f);
        kept.Update(1.0f / 60.0f);
        ++updates;
    }
    EXPECT_EQ(updates, 121);
    EXPECT_EQ(off.state, ENEMY_STATE_REMOVED);
    EXPECT_EQ(off.BodySlot(), nullptr);
    EXPECT_EQ(kept.state, ENEMY_STATE_SETTLING);
    EXPECT_EQ(TheEnemies.deadBodies, 1);
}

// While the hero looks through a scope the view says nothing of a body off
// screen: it lies on, unless more than six bodies lie about, which always
// shortens the wait.
std::int32_t heroInScope = 0;
TEST_F(PopulationTest, ThroughTheScopeOnlyTheBodyCountSettlesABody) {
    MainCamera = CreateCamera(640, 480, 24);
    ASSERT_NE(MainCamera, nullptr);
    // Looking down +z from the origin, 1 to 1000 units deep.
    RzAffineMatrixSetIdentity(&MainCamera->viewMatrix);
    MainCamera->nearPlane = 1.0f;
    MainCamera->farPlane = 1000.0f;
    const auto savedScope = EnemyHeroInScope;
    EnemyHeroInScope = [] { return heroInScope; };
    const struct {
        std::int32_t scope;
        int deadBodies;
        int updates;  // until the body goes; 1000: it stays
    } cases[] = {{0, 2, 121}, {1, 2, 1000}, {1, 7, 121}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.scope << ", " << c.deadBodies << " bodies");
        heroInScope = c.scope;
        Make(1);
        Cenemy1 &body = *enemies_.back();
        body.Activate();
        body.state = ENEMY_STATE_SETTLING;
        TheEnemies.deadBodies = c.deadBodies;
        body.position = {300.0f, 0.0f, 50.0f};  // within the view range, aside
        int updates = 0;
        while (body.state == ENEMY_STATE_SETTLING && updates < 1000) {
            body.Update(1.0f / 60.0f);
            ++updates;
        }
        EXPECT_EQ(updates, c.updates);
        enemies_.clear();
    }
    EnemyHeroInScope = savedScope;
}

// A dormant enemy woken into a body stands: the walk it had planned before
// is dropped.
TEST_F(PopulationTest, AWokenEnemyStartsStanding) {
    Make(1);
    Cenemy1 &enemy = *enemies_[0];
    enemy.Activate();
    enemy.Retire();
    ASSERT_EQ(enemy.BodySlot(), nullptr);
    enemy.position = {10.0f, 0.0f, 20.0f};
    enemy.destination = {300.0f, 0.0f, 400.0f};
    enemy.movementStatus = ENEMY_MOVE_PATH;
    enemy.Wake();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    EXPECT_EQ(enemy.movementStatus, ENEMY_MOVE_IDLE);
    EXPECT_FLOAT_EQ(enemy.destination.x, 10.0f);
    EXPECT_FLOAT_EQ(enemy.destination.z, 20.0f);
}

// An enemy that lost its body does not run its behaviour, and its script is
// killed at its next update.
TEST_F(PopulationTest, BodilessEnemyKillsItsTask) {
    Make(1);
    Cenemy1 &enemy = *enemies_[0];
    enemy.Activate();
    ASSERT_EQ(enemy.StartBehaviourScript([](Cenemy1 *, void *) {
        for (;;) {
            TaskYield();
        }
    }, nullptr), 1);
    enemy.BodySlot()->owner = nullptr;
    EnemyTestAccess::bodySlot(enemy) = nullptr;
    enemy.Update(1.0f / 60.0f);
    EXPECT_EQ(enemy.taskHandle, -1);
    EXPECT_FALSE(TaskIsAlive(1));
}

// A removed enemy (a removal box, the ceasefire gesture) is deleted when
// the tick ends: its body slot and task slot are free again and it leaves
// the enemy list.
TEST_F(PopulationTest, ARemovedEnemyIsDeletedAtTheEndOfTheTick) {
    Make(1);
    Cenemy1 *removed = new Cenemy1();
    removed->Activate();
    EnemyBodySlot *slot = removed->BodySlot();
    ASSERT_NE(slot, nullptr);
    const int task = removed->StartBehaviourScript([](Cenemy1 *, void *) {
        for (;;) {
            TaskYield();
        }
    }, nullptr);
    ASSERT_GT(task, 0);
    removed->Remove();
    EXPECT_EQ(removed->state, ENEMY_STATE_REMOVED);
    // What the frame loop does once the tick's events went out.
    DeleteHandlersOfMessage(MsgDeleteEntity);
    EXPECT_EQ(TheEnemies.firstEnemy, enemies_[0].get());
    EXPECT_EQ(enemies_[0]->NextEnemy(), nullptr);
    EXPECT_EQ(slot->owner, nullptr);
    EXPECT_FALSE(TaskIsAlive(task));
}

} // namespace

namespace {

Vector3 afterLoadChest = {0.0f, 0.0f, 0.0f};

// The level's first "iMsgAfterLevelLoad" points every enemy's aim at the
// hero's chest; the enemy then drops the link, so a later load leaves its
// aim where the fight put it.
TEST_F(PopulationTest, TheFirstLoadMessageAimsAtTheHerosChestOnce) {
    const auto savedHero = EnemyHeroTargetPoint;
    EnemyHeroTargetPoint = [](int, Vector3 *point) {
        *point = afterLoadChest;
        return 1;
    };
    Make(2);
    CMessageRef afterLoad;
    afterLoad.Register("iMsgAfterLevelLoad", nullptr);
    afterLoadChest = {3.0f, 12.0f, -40.0f};
    BroadcastMessage(afterLoad, nullptr);
    for (const auto &e : enemies_) {
        EXPECT_FLOAT_EQ(e->targetPoint.x, 3.0f);
        EXPECT_FLOAT_EQ(e->targetPoint.y, 12.0f);
        EXPECT_FLOAT_EQ(e->targetPoint.z, -40.0f);
    }
    afterLoadChest = {50.0f, 12.0f, 50.0f};
    BroadcastMessage(afterLoad, nullptr);
    EXPECT_FLOAT_EQ(enemies_[0]->targetPoint.x, 3.0f);
    afterLoad.Unregister();
    EnemyHeroTargetPoint = savedHero;
}

} // namespace
