// The inert collision test entities made from packets: their sections are
// stored (flags as 0 or 1), they listen to "RunTick" and leave it at deletion.
#include <cstdint>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "aabbtest.h"
#include "bspheretest.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "lightsaber.h"
#include "segmenttester.h"

namespace {

// Creates the entities by class name through CEntityFactory, as a packet would, and keeps each
// packet's bytes until the test ends.
class CollisionTestEntityTest : public fwtest::FrameworkTest {
protected:
    // The packet is built over the stored copy and not over the builder, which may be gone while
    // the entity lives. The caller deletes the entity.
    CCommandHandler *Make(const char *className, const fwtest::PacketBuilder &builder) {
        packets_.push_back(builder.Bytes());
        const std::vector<std::uint8_t> &bytes = packets_.back();
        return CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
    }
    static int RunTickListeners() { return fwtest::CountGameEventListeners("RunTick"); }
    static fwtest::PacketBuilder &Float(fwtest::PacketBuilder &builder, std::uint32_t word, float value) {
        return builder.Entry(word, &value, sizeof value);
    }
    // A deque, since push_back leaves references to its earlier elements valid, so older packets
    // stay where they are.
    std::deque<std::vector<std::uint8_t>> packets_;  // entities may keep pointers into their packet
};

// Both classes are read through their common base SegmentTestEntity, so one body of expectations
// serves the two.
TEST_F(CollisionTestEntityTest, SegmentTestersStoreTheirValueAndFlagsAsZeroOrOne) {
    for (const char *className : {"LightSaber", "SegmentTester"}) {
        SCOPED_TRACE(className);
        fwtest::PacketBuilder builder;
        builder.Class(className);
        // Word 0 is the length and words 1 to 6 are the flags. Words 4 and 5 are left out to show
        // that absent flags stay 0, and word 7 lies past the last flag.
        Float(builder, 0, 2.5f).Int(1, 7).Int(2, 0).Int(3, -1).Int(6, 1).Int(7, 9).End();
        CCommandHandler *entity = Make(className, builder);
        ASSERT_NE(entity, nullptr);
        const SegmentTestSettings &s = static_cast<SegmentTestEntity *>(entity)->GetSettings();
        EXPECT_EQ(s.length, 2.5f);
        // From 7, 0, -1, absent, absent, 1: any nonzero value, negative ones too, is stored as 1.
        const int expected[6] = {1, 0, 1, 0, 0, 1};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(s.flags[i], expected[i]) << "flag " << i + 1;
        }
        delete entity;
    }
}

TEST_F(CollisionTestEntityTest, BoxAndSphereTestsStoreTheirFloats) {
    fwtest::PacketBuilder boxPacket;
    boxPacket.Class("AABBTest");
    // Float returns the builder it was given, so the innermost call adds word 0 and the outermost
    // word 3. The box's fourth float and the sphere's second are sent but not compared.
    Float(Float(Float(Float(boxPacket, 0, 1.0f), 1, 2.0f), 2, 3.0f), 3, 4.0f).End();
    fwtest::PacketBuilder spherePacket;
    spherePacket.Class("BSphereTest");
    Float(Float(spherePacket, 0, 5.0f), 1, 6.0f).End();
    AABBTest *box = static_cast<AABBTest *>(Make("AABBTest", boxPacket));
    BSphereTest *sphere = static_cast<BSphereTest *>(Make("BSphereTest", spherePacket));
    ASSERT_TRUE(box && sphere);
    EXPECT_EQ(box->GetExtents().x, 1.0f);
    EXPECT_EQ(box->GetExtents().y, 2.0f);
    EXPECT_EQ(box->GetExtents().z, 3.0f);
    EXPECT_EQ(sphere->GetRadius(), 5.0f);
    delete box;
    delete sphere;
}

// The packets hold no section entries, so listening must not depend on a command. The final count
// of 0 also needs that nothing else listens to "RunTick" in this fixture.
TEST_F(CollisionTestEntityTest, EachListensToRunTickUntilDeleted) {
    std::vector<CCommandHandler *> entities;
    for (const char *className : {"LightSaber", "SegmentTester", "AABBTest", "BSphereTest"}) {
        fwtest::PacketBuilder builder;
        builder.Class(className).End();
        entities.push_back(Make(className, builder));
        ASSERT_NE(entities.back(), nullptr) << className;
    }
    EXPECT_EQ(RunTickListeners(), 4);
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "RunTick");
    // Sent while all four are alive, so each handler runs once with null data; the test only asks
    // that they get through it.
    SendGameEvent(&id, nullptr);  // nothing happens on a tick
    for (CCommandHandler *entity : entities) {
        delete entity;
    }
    EXPECT_EQ(RunTickListeners(), 0);
}

} // namespace
