// A level rope named as a behaviour: its ride takes an enemy down it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commandpacket.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "fysxrope.h"
#include "gameevents.h"
#include "roperide.h"
#include "scopedframetime.h"
#include "scripttask.h"

namespace {

class RopeRideTest : public fwtest::FrameworkTest {
protected:
    static FysxRope *Create(const std::vector<std::uint8_t> &bytes) {
        return static_cast<FysxRope *>(CEntityFactory::Create("FysxRope", CCommandPacket(bytes.data(), bytes.size())));
    }
};

// Named by command 11, the rope's ride answers a search by its id; its script
// takes the enemy to the slide target, stands it, asks for the next
// behaviour and ends the task. Deleted, the rope is no longer found.
TEST_F(RopeRideTest, BehaviourSlidesTheEnemyAndHandsOn) {
    fwtest::PacketBuilder b;
    b.Class("FysxRope").Int(4, 4).Text(11, "ropeDown").Text(12, "toCover");
    b.Float(5, 0.8f);
    b.Float(13, 0.5f);
    FysxRope *rope = Create(b.End().Bytes());
    ASSERT_NE(rope, nullptr);
    std::uint32_t ropeId = 0;
    std::uint32_t nextId = 0;
    GameEventIdFromName(&ropeId, "ropeDown");
    GameEventIdFromName(&nextId, "toCover");
    RopeRide *ride = RopeRide::Of(rope);
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->Rope(), rope);
    EXPECT_EQ(ride->BehaviourId(), ropeId);
    AiBehaviourQuery query;
    SendGameEvent(&ropeId, &query);
    EXPECT_EQ(query.answer, static_cast<AiBehaviour *>(ride));
    EXPECT_EQ(rope->Body().State(), 0);  // a search does not activate it

    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    auto enemyOnRope = std::make_unique<Cenemy1>();
    Cenemy1 &enemy = *enemyOnRope;
    enemy.state = ENEMY_STATE_ACTIVE;
    ride->Run(&enemy);
    TaskResume(enemy.taskHandle);
    // The enemy takes hold at the rope's top.
    EXPECT_EQ(EnemyTestAccess::rope(enemy), rope);
    EXPECT_EQ(enemy.position.y, rope->Body().Particle(0).y);
    // Without a body it stops sliding once its first still moment is over;
    // the script then stands it and hands on (an end takes effect at the
    // next resume).
    {
        const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
        for (int i = 0; i < 200 && enemy.taskHandle != -1; ++i) {
            TaskResume(enemy.taskHandle);
        }
    }
    EXPECT_TRUE(EnemyTestAccess::movementReset(enemy));
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(enemy), nextId);
    EXPECT_EQ(enemy.taskHandle, -1);
    enemyOnRope.reset();  // it lets go of the rope, which still exists

    Cenemy1 asleep;  // made inactive, as the level makes it
    ride->Run(&asleep);
    EXPECT_EQ(EnemyTestAccess::requestedBehaviourId(asleep), 0u);

    delete rope;
    AiBehaviourQuery after;
    SendGameEvent(&ropeId, &after);
    EXPECT_EQ(after.answer, nullptr);
}

} // namespace
