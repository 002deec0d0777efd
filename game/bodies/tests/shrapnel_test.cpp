// Shrapnel bursts: ring reuse of the fragment slots, the burst velocity and
// the fade of a fragment after its first contact.
#include <gtest/gtest.h>

#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "shrapnelbomb.h"
#include "fysxshrapnel.h"
#include "plcore/bamatrix.h"

namespace {

// The three axes stay unit vectors along x, y and z, so a body placed with this matrix is moved
// but not turned.
RzAffineMatrix MatrixAt(const Vector3 &p) {
    RzAffineMatrix m = {};
    m.right.x = 1.0f;
    m.up.y = 1.0f;
    m.at.z = 1.0f;
    m.pos.x = p.x;
    m.pos.y = p.y;
    m.pos.z = p.z;
    return m;
}

TEST(FysxShrapnel, SecondBurstTakesOverTheOldestSlots) {
    // A fixed seed makes the burst's random numbers the same on each run.
    GameRandomState = 12345;
    FysxShrapnel s;
    s.SetTriangleCount(10);
    s.Explode({0.0f, 1.0f, 0.0f}, 1.0f);
    EXPECT_EQ(s.ActiveTriangles(), 0x3FFu);
    EXPECT_EQ(s.State(), 2);
    // Park the first burst's fragments so that the second burst's show.
    s.Reset();
    // Reset clears the active slots but not the ring's position. Ten more fragments from slot 10
    // wrap past 15 to slot 3, giving 0xFC00 | 0x000F; a ring restarted at 0 would give 0x3FF
    // again.
    s.Explode({0.0f, 1.0f, 0.0f}, 1.0f);
    // Slots 10-15, then 0-3.
    EXPECT_EQ(s.ActiveTriangles(), 0xFC0Fu);
}

TEST(FysxShrapnel, CountsAreLimitedTo16) {
    FysxShrapnel s;
    s.SetTriangleCount(40);
    s.SetTetraCount(0xFFFFFFFFu);
    s.Explode({1.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(s.ActiveTriangles(), 0xFFFFu);
    EXPECT_EQ(s.ActiveTetras(), 0xFFFFu);
}

TEST(FysxShrapnel, FullSpreadFliesAlongTheDirection) {
    GameRandomState = 12345;
    FysxShrapnel s;
    s.SetTriangleCount(3);
    s.SetTetraCount(2);
    // Full spread leaves no random deviation, so the unit direction times the speed scale of 2
    // moves every point exactly 2 along x.
    s.SetSpread(1.0f);
    s.SetSpeedScale(2.0f);
    RzAffineMatrix m = MatrixAt({5.0f, 6.0f, 7.0f});
    s.PlaceAt(&m);
    s.Explode({1.0f, 0.0f, 0.0f}, 1.0f);
    Vector3 before[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = s.Triangle(0).points[s.CurrentBuffer()][i];
    }
    // A step writes the other buffer and makes it current. The old points are therefore copied
    // first, and CurrentBuffer() is read anew below; index ^ 1 then reaches the previous position.
    s.StepWith(0.0f, 0.0f, false, 0.0f, nullptr);
    for (int i = 0; i < 3; ++i) {
        const Vector3 moved = s.Triangle(0).points[s.CurrentBuffer()][i] - before[i];
        EXPECT_FLOAT_EQ(moved.x, 2.0f) << i;
        EXPECT_FLOAT_EQ(moved.y, 0.0f) << i;
        EXPECT_FLOAT_EQ(moved.z, 0.0f) << i;
    }
    const ShrapnelTetra &t = s.Tetra(1);
    EXPECT_FLOAT_EQ(t.points[s.CurrentBuffer()][3].x - t.points[s.CurrentBuffer() ^ 1][3].x, 2.0f);
}

TEST(FysxShrapnel, FallsOutBelowTheWorld) {
    FysxShrapnel s;
    s.SetTriangleCount(1);
    s.Explode({0.0f, -1.0f, 0.0f}, 0.0f);
    // Gravity of −10 per step: the fragment passes −300 below a floor at 0.
    for (int i = 0; i < 10 && s.ActiveTriangles() != 0; ++i) {
        s.StepWith(0.0f, -10.0f, true, 0.0f, nullptr);
    }
    EXPECT_EQ(s.ActiveTriangles(), 0u);
    EXPECT_EQ(s.Radius(), 0.0f);
    // Losing the last fragment empties the mask and the radius but does not park the body.
    EXPECT_EQ(s.State(), 2);
}

// A floor at y = 0 that stops every point reaching it.
bool Floor(Vector3 *, Vector3 *current) {
    // A point exactly at 0 is no contact. Only y is changed, so a stopped point keeps its x and z.
    if (current->y >= 0.0f) {
        return false;
    }
    current->y = 0.0f;
    return true;
}

struct Drawn {
    int calls = 0;
    std::uint8_t lastAlpha = 255;
};

void CountDraw(void *context, const Vector3 *, int, std::uint8_t alpha) {
    Drawn *d = static_cast<Drawn *>(context);
    ++d->calls;
    d->lastAlpha = alpha;
}

TEST(FysxShrapnel, FadesAfterItsFirstContact) {
    FysxShrapnel s;
    s.SetColour(0x80FFFFFFu);
    s.SetTriangleCount(1);
    // Half a unit up, the fragment reaches the floor within the first step, which starts the fade
    // at 1.
    RzAffineMatrix m = MatrixAt({0.0f, 0.5f, 0.0f});
    s.PlaceAt(&m);
    s.SetSpread(1.0f);
    s.Explode({0.0f, -1.0f, 0.0f}, 0.0f);
    s.StepWith(0.0f, -1.0f, false, 0.0f, Floor);
    ASSERT_EQ(s.Triangle(0).fade, 1u);
    for (int i = 0; i < 64; ++i) {
        s.StepWith(0.0f, -1.0f, false, 0.0f, Floor);
    }
    // Each later step adds 2: 1 + 64 * 2 = 129, just past the colour's alpha of 0x80 (128).
    EXPECT_EQ(s.Triangle(0).fade, 129u);
    Drawn drawn;
    s.DrawWith(CountDraw, &drawn);
    EXPECT_EQ(drawn.calls, 1);
    // The faded fragment is still drawn once, at alpha 0, and that draw frees its slot; the second
    // one finds nothing.
    EXPECT_EQ(drawn.lastAlpha, 0);
    EXPECT_EQ(s.ActiveTriangles(), 0u);
    s.DrawWith(CountDraw, &drawn);
    EXPECT_EQ(drawn.calls, 1);
}

TEST(FysxShrapnel, ParkedBodyDoesNotStep) {
    FysxShrapnel s;
    s.SetTriangleCount(1);
    // Setting a count does not wake the body; without Explode the step returns before swapping
    // buffers.
    s.StepWith(0.0f, -10.0f, false, 0.0f, nullptr);
    EXPECT_EQ(s.CurrentBuffer(), 0);
}

class ShrapnelBombTest : public fwtest::FrameworkTest {};

TEST_F(ShrapnelBombTest, TriggerNeedsItsData) {
    fwtest::PacketBuilder b;
    // Field 1 names the trigger event, 5 gives four triangles (mask 0xF) and 6 two tetras (mask
    // 0x3).
    b.Class("ShrapnelBomb").Text(1, "Blast").Int(5, 4).Int(6, 2);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    ShrapnelBomb *bomb =
        static_cast<ShrapnelBomb *>(CEntityFactory::Create("ShrapnelBomb", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(bomb, nullptr);
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "Blast");
    SendGameEvent(&id, nullptr);
    EXPECT_EQ(bomb->Body().State(), 0);
    EXPECT_EQ(bomb->Body().ActiveTriangles(), 0u);

    // The event's data is two vectors in a row, the first being the burst's origin.
    Vector3 data[2] = {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}};
    SendGameEvent(&id, data);
    EXPECT_EQ(bomb->Body().State(), 2);
    EXPECT_EQ(bomb->Body().ActiveTriangles(), 0xFu);
    EXPECT_EQ(bomb->Body().ActiveTetras(), 0x3u);
    EXPECT_EQ(bomb->Body().Origin().y, 2.0f);
    delete bomb;
    // Nothing is asserted after this: the send itself checks that a deleted bomb no longer
    // receives the event.
    SendGameEvent(&id, data);
}

} // namespace
