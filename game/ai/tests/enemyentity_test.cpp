// The enemy as a level entity: where its level placement sets it down, and
// the dust its body's steps raise.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "baframe.h"
#include "baworld.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemyfootsteps.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "scripttask.h"
#include "surfacelist.h"

namespace {

class EnemyEntityTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
    }
    void TearDown() override {
        enemies_.clear();
        fake_.reset();
        TaskResetFreeList();
        fwtest::FrameworkTest::TearDown();
    }
    // An enemy made from level data that places it at `at`, facing along
    // `facing` (x and z).
    Cenemy1 *Placed(const Vector3 &at, float facingX, float facingZ) {
        RzAffineMatrix m = {};
        m.right.x = facingZ;
        m.right.z = -facingX;
        m.up.y = 1.0f;
        m.at.x = facingX;
        m.at.z = facingZ;
        m.pos = {at.x, at.y, at.z};
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands").Entry(1, &m, sizeof m);
        b.Class("Cenemy1").Int(12, 1);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        Cenemy1 *enemy =
            static_cast<Cenemy1 *>(CEntityFactory::Create("Cenemy1", CCommandPacket(bytes.data(), bytes.size())));
        if (enemy != nullptr) {
            enemies_.emplace_back(enemy);
        }
        return enemy;
    }
    // A wall in the plane x = x0, from y 0 to 40 and z -50 to 50.
    void Wall(float x0) {
        fake_->Add({x0, 0.0f, -50.0f}, {x0, 40.0f, -50.0f}, {x0, 40.0f, 50.0f}, 0);
        fake_->Add({x0, 0.0f, -50.0f}, {x0, 40.0f, 50.0f}, {x0, 0.0f, 50.0f}, 0);
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> fake_;
    std::vector<std::unique_ptr<Cenemy1>> enemies_;
};

// Placed above the floor, sunk into it or against a wall, the enemy stands
// on the floor (pushed clear of the wall by the set-down sphere's radius
// first), also when the floor is the lowest thing of the world and so lies
// on the world box's bottom, as the course's ground does; placed where
// nothing lies below, it keeps the lift. It faces along the placement and
// stands still there.
TEST_F(EnemyEntityTest, LevelPlacementSetsTheEnemyDownOnTheGround) {
    const struct {
        const char *what;
        bool floor;
        float bottom;  // the world box's lowest height
        Vector3 placed;
        Vector3 standing;
    } cases[] = {
        {"above the floor", true, -1000.0f, {10.0f, 20.0f, 5.0f}, {10.0f, 0.0f, 5.0f}},
        {"sunk into the floor", true, -1000.0f, {10.0f, -0.5f, 5.0f}, {10.0f, 0.0f, 5.0f}},
        {"against the wall", true, -1000.0f, {29.0f, 4.0f, 5.0f}, {27.0f, 0.0f, 5.0f}},
        {"on a floor at the world's bottom", true, 0.0f, {10.0f, 0.0f, 5.0f}, {10.0f, 0.0f, 5.0f}},
        {"above a floor at the world's bottom", true, 0.0f, {10.0f, 20.0f, 5.0f}, {10.0f, 0.0f, 5.0f}},
        {"over nothing", false, -1000.0f, {10.0f, 20.0f, 5.0f}, {10.0f, 21.0f, 5.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_.reset();  // the old fake puts the collision state back as it goes
        fake_ = std::make_unique<physicstest::FakeCollisionWorld>();
        fake_->World()->box.minimum.y = c.bottom;
        if (c.floor) {
            fake_->AddFloor(0.0f, 100.0f);
            Wall(30.0f);
        }
        Cenemy1 *enemy = Placed(c.placed, 1.0f, 0.0f);
        ASSERT_NE(enemy, nullptr);
        EXPECT_NEAR(enemy->position.x, c.standing.x, 0.01f);
        EXPECT_NEAR(enemy->position.y, c.standing.y, 0.01f);
        EXPECT_NEAR(enemy->position.z, c.standing.z, 0.01f);
        EXPECT_NEAR(enemy->Heading(), 1.5707964f, 1e-4f);
        EXPECT_EQ(enemy->movementStatus, ENEMY_MOVE_IDLE);
        EXPECT_NEAR((enemy->destination - enemy->position).Length(), 0.0f, 1e-4f);
        enemies_.clear();
    }
}

// Records "FootStepParticles".
class DustRecorder : public CGameEventListener {
public:
    DustRecorder() { SubscribeGameEventByName(this, &id_, "FootStepParticles"); }
    ~DustRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        const Vector3 *record = static_cast<const Vector3 *>(data);
        at.push_back(record[0]);
        up.push_back(record[1]);
    }
    std::vector<Vector3> at;
    std::vector<Vector3> up;

private:
    std::uint32_t id_ = 0;
};

// A body's step on ground whose surface has a step effect sends the dust
// event at the foot, pointing up; on other ground, or once the last enemy
// is gone, steps raise nothing.
TEST_F(EnemyEntityTest, StepsOnDustyGroundRaiseDustAtTheFoot) {
    constexpr unsigned kDusty = 4;
    constexpr unsigned kClean = 2;
    SurfaceList::GetType(kDusty)->stepEffect = 1;
    SurfaceList::GetType(kClean)->stepEffect = 0;
    RzFrame *foot = RzFrameNew();
    ASSERT_NE(foot, nullptr);
    const RzV3d at = {3.0f, 1.0f, -7.0f};
    RzFrameTranslateBy(foot, &at, RZ_COMBINE_REPLACE);
    std::uint32_t rightStep = 0, leftStep = 0;
    GameEventIdFromName(&rightStep, "V_R_step");
    GameEventIdFromName(&leftStep, "V_L_step");
    DustRecorder dust;
    ASSERT_NE(Placed({0.0f, 0.0f, 0.0f}, 0.0f, 1.0f), nullptr);

    EnemyFootstepsSetGround(0x00050000u | kDusty);  // flags in the high half are no matter
    SendGameEvent(&rightStep, foot);
    SendGameEvent(&leftStep, foot);
    ASSERT_EQ(dust.at.size(), 2u);
    for (std::size_t i = 0; i < dust.at.size(); ++i) {
        EXPECT_NEAR((dust.at[i] - Vector3{3.0f, 1.0f, -7.0f}).Length(), 0.0f, 1e-4f);
        EXPECT_NEAR((dust.up[i] - Vector3{0.0f, 1.0f, 0.0f}).Length(), 0.0f, 1e-6f);
    }
    EnemyFootstepsSetGround(kClean);
    SendGameEvent(&rightStep, foot);
    SendGameEvent(&rightStep, nullptr);
    EXPECT_EQ(dust.at.size(), 2u);
    // The shared data goes with the last enemy, the listener with it.
    enemies_.clear();
    EnemyFootstepsSetGround(kDusty);
    SendGameEvent(&rightStep, foot);
    EXPECT_EQ(dust.at.size(), 2u);
    SurfaceList::GetType(kDusty)->stepEffect = 0;
    RzFrameDelete(foot);
}

} // namespace
