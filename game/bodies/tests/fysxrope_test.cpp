// "FysxRope" from its packet: segment counts and lengths, a full rope's
// bottom load, activation by command and by event.
#include <gtest/gtest.h>

#include <vector>

#include "baraster.h"
#include "batextur.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxmanager.h"
#include "fysxrope.h"
#include "gameevents.h"
#include "scopedframetime.h"

namespace {

// Tests build a packet with PacketBuilder, have the entity factory make a rope from it, and check
// the particles, segment length or state of the rope's body. Later changes reach a live rope
// through ApplyCommands or a game event. The texture test drives a bare FysxRopeBody instead, and
// the last test swaps the global rider factory. A test that creates a rope also deletes it.
class FysxRopeTest : public fwtest::FrameworkTest {
protected:
    // The cast is unchecked, so the packet must be for "FysxRope". The caller owns the result and
    // checks it for null.
    static FysxRope *Create(const std::vector<std::uint8_t> &bytes) {
        return static_cast<FysxRope *>(CEntityFactory::Create("FysxRope", CCommandPacket(bytes.data(), bytes.size())));
    }
};

TEST_F(FysxRopeTest, SegmentCommands) {
    // Particles are one more than segments, held within 2 to 32: 16 gives 17, 40 gives 32, 0 and
    // -1 give 2. The two extreme values catch arithmetic done before the limit is applied, since
    // adding one to 2147483647 overflows.
    const struct {
        std::int32_t segments;
        std::uint32_t particles;
    } cases[] = {{40, 32}, {31, 32}, {16, 17}, {1, 2}, {0, 2}, {-1, 2}, {-2147483647 - 1, 2}, {2147483647, 32}};
    for (const auto &c : cases) {
        fwtest::PacketBuilder b;
        b.Class("FysxRope").Int(4, c.segments);
        b.Float(5, 1.6f);
        FysxRope *rope = Create(b.End().Bytes());
        ASSERT_NE(rope, nullptr);
        EXPECT_EQ(rope->Body().ParticleCount(), c.particles) << c.segments;
        const float segment = rope->Body().SegmentLength();
        // Command 5 carries a tenth of the length, so 1.6 means 16 units. A limited count still
        // spans all of it: 2 particles give one segment of 16, 32 give 31 segments of about 0.52.
        EXPECT_FLOAT_EQ(segment, 16.0f / static_cast<float>(c.particles - 1)) << c.segments;
        delete rope;
    }
}

TEST_F(FysxRopeTest, SixteenSegmentsOfOneUnit) {
    fwtest::PacketBuilder b;
    b.Class("FysxRope").Int(4, 16);
    b.Float(5, 1.6f);
    FysxRope *rope = Create(b.End().Bytes());
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->Body().ParticleCount(), 17u);
    for (std::uint32_t i = 1; i < 17; ++i) {
        EXPECT_FLOAT_EQ((rope->Body().Particle(i) - rope->Body().Particle(i - 1)).Length(), 1.0f) << i;
    }
    EXPECT_EQ(rope->GetPointAt(1.0f).y, rope->Body().Particle(16).y);
    delete rope;
}

// The length and the segment count in either order, on a still rope and on
// one already live: the particles hang straight down from the anchor in
// equal segments along the whole length, in both buffers (so the rope
// starts at rest).
TEST_F(FysxRopeTest, LengthAndSegmentsInEitherOrderSpaceTheParticlesEvenly) {
    const struct {
        const char *name;
        bool lengthFirst;
        bool live;
        std::int32_t segments;
        float length;  // command 5's value: a tenth of the length
    } cases[] = {
        {"segments, then length", false, false, 8, 6.0f},
        {"length, then segments", true, false, 8, 6.0f},
        {"live: segments, then length", false, true, 5, 0.5f},
        {"live: length, then segments", true, true, 5, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::PacketBuilder b;
        b.Class("FysxRope");
        if (c.live) {
            // Goes in ahead of the length and segment commands, so that those act on a rope
            // already switched on.
            b.Int(1, 1);
        }
        if (c.lengthFirst) {
            b.Float(5, c.length).Int(4, c.segments);
        } else {
            b.Int(4, c.segments).Float(5, c.length);
        }
        FysxRope *rope = Create(b.End().Bytes());
        ASSERT_NE(rope, nullptr);
        FysxRopeBody &body = rope->Body();
        // For the first case 6.0 * 10 / 8 = 7.5 units, which puts particle 8 60 units below the
        // anchor.
        const float segment = c.length * 10.0f / static_cast<float>(c.segments);
        ASSERT_EQ(body.ParticleCount(), static_cast<std::uint32_t>(c.segments + 1));
        EXPECT_FLOAT_EQ(body.SegmentLength(), segment);
        for (int buffer = 0; buffer < 2; ++buffer) {
            for (std::uint32_t i = 0; i < body.ParticleCount(); ++i) {
                const Vector3 p = body.Particles(buffer)[i];
                EXPECT_FLOAT_EQ(p.y, body.Anchor().y - static_cast<float>(i) * segment) << buffer << ", " << i;
                EXPECT_EQ(p.x, body.Anchor().x);
                EXPECT_EQ(p.z, body.Anchor().z);
            }
        }
        delete rope;
    }
}

TEST_F(FysxRopeTest, FullRopeTakesALoadAtItsBottom) {
    fwtest::PacketBuilder b;
    b.Class("FysxRope").Int(4, 40).Int(1, 1);
    // 31 units over the 31 segments that the limit leaves, so each is one unit long.
    b.Float(5, 3.1f);
    FysxRope *rope = Create(b.End().Bytes());
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->Body().ParticleCount(), 32u);
    rope->AttachLoad(1.0f, 1.0f);
    // Segment i joins particles i and i + 1, so the last of 32 particles, 31, starts no segment
    // and a load at the very bottom belongs to segment 30.
    EXPECT_EQ(rope->Body().LoadSegment(), 30u);
    rope->AddLoadForce({0.0f, -60.0f, 0.0f});
    const RopeTuning tuning = {0.01f, 0.0f, 100u, -0.1f};
    for (int i = 0; i < 10; ++i) {
        rope->Body().StepWith(tuning, nullptr);
    }
    EXPECT_LT(rope->Body().Particle(31).y, rope->Body().Particle(30).y);
    delete rope;
}

TEST_F(FysxRopeTest, ActivationByCommandAndEvent) {
    fwtest::PacketBuilder b;
    // Command 1 is left out, so the rope stays in state 0 until the event named by command 0
    // arrives.
    b.Class("FysxRope").Text(0, "DropRope").Int(3, 1).Int(4, 4);
    FysxRope *rope = Create(b.End().Bytes());
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->Body().State(), 0);
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "DropRope");
    SendGameEvent(&id, nullptr);
    EXPECT_EQ(rope->Body().State(), 2);
    // Coiled: all particles at the anchor's height.
    EXPECT_EQ(rope->Body().Particle(4).y, rope->Body().Anchor().y);

    fwtest::PacketBuilder off;
    off.Class("FysxRope").Int(1, 0);
    // Kept in a named vector because the packet is given only a pointer and a size.
    const std::vector<std::uint8_t> bytes = off.End().Bytes();
    rope->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    EXPECT_EQ(rope->Body().State(), 0);
    delete rope;
    // With the rope deleted, this event must find no subscriber; a subscription left behind would
    // lead to freed memory.
    SendGameEvent(&id, nullptr);
}

// A texture set over an earlier one releases the earlier one; the body
// releases the last.
TEST_F(FysxRopeTest, ANewTextureReleasesTheOldOne) {
    RzNamedTexture *first = RzNamedTextureNew(RzDeviceRasterNew(1, 1, 32, RZ_RASTER_TEXTURE));
    RzNamedTexture *second = RzNamedTextureNew(RzDeviceRasterNew(1, 1, 32, RZ_RASTER_TEXTURE));
    ASSERT_TRUE(first && second);
    // Without this extra count, setting the second texture would free the first, and reading its
    // count below would touch freed memory. SetTexture takes over the caller's reference, so the
    // second stays at 1.
    ++first->refCount;  // the test's own
    {
        FysxRopeBody body;
        body.SetTexture(first);
        body.SetTexture(second);
        EXPECT_EQ(first->refCount, 1);
        EXPECT_EQ(second->refCount, 1);
    }
    RzNamedTextureRelease(first);
}

// With no rider system registered, a behaviour name is logged and passed
// over: the rope still works as a body.
TEST_F(FysxRopeTest, ANameWithNoRiderSystemIsLoggedAndPassedOver) {
    // The factory is global, so the earlier one is kept and put back for later tests.
    const FysxRopeRiderFactory before = FysxRopeSetRiderFactory(nullptr);
    {
        // Must exist before the rope is created, since the name is logged while the packet is
        // applied.
        fwtest::LogCapture log;
        fwtest::PacketBuilder b;
        b.Class("FysxRope").Int(4, 4).Int(1, 1).Text(11, "ropeDown");
        FysxRope *rope = Create(b.End().Bytes());
        ASSERT_NE(rope, nullptr);
        EXPECT_EQ(rope->Rider(), nullptr);
        EXPECT_EQ(rope->Body().State(), 2);
        EXPECT_EQ(log.Containing("ropeDown").size(), 1u);
        delete rope;
    }
    FysxRopeSetRiderFactory(before);
}

} // namespace
