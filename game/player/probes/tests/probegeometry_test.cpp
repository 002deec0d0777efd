// Clipping keeps points on a bound and leaves fewer than 3 for an edge-only
// touch, the axis test finds the height of upward triangles over the
// frame's axis, and a box that meets the crate only along an edge makes no
// contact.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "probecontext.h"
#include "probegeometry.h"
#include "probetestworld.h"

namespace {

bool Same(const Vector3 &a, const Vector3 &b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}

TEST(ProbeClip, OneBandKeepsBoundsAndOrder) {
    const struct {
        const char *what;
        Vector3 triangle[3];
        std::vector<Vector3> expected;
    } cases[] = {
        {"inside", {{0, 0.2f, 0}, {1, 0.5f, 0}, {0, 0.8f, 1}}, {{0, 0.2f, 0}, {1, 0.5f, 0}, {0, 0.8f, 1}}},
        {"a corner on each bound", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"an edge on the top bound", {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}, {{0, 1, 0}, {1, 1, 0}}},
        {"a corner on the bottom bound", {{0, 0, 0}, {1, -1, 0}, {0, -2, 0}}, {{0, 0, 0}}},
        {"crossing both ways", {{0, -1, 0}, {2, 1, 0}, {0, 1, 4}}, {{1, 0, 0}, {2, 1, 0}, {0, 1, 4}, {0, 0, 2}}},
        {"through both bounds", {{0, -1, 0}, {0, 3, 4}, {2, -1, 0}},
         {{0, 0, 1}, {0, 1, 2}, {1, 1, 2}, {1.5f, 0, 1}}},
        {"below", {{0, -1, 0}, {1, -2, 0}, {0, -0.5f, 1}}, {}},
    };
    for (const auto &c : cases) {
        Vector3 out[kProbeClipPoints];
        const int n = ClipPolygonToSlabY(out, 0.0f, 1.0f, c.triangle, 3);
        ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(Same(out[i], c.expected[static_cast<std::size_t>(i)])) << c.what << " point " << i;
        }
    }
}

TEST(ProbeClip, BoxColumnAndHeightBand) {
    const ProbeLocalBox box = {{1, 1, 1}, {-1, -1, -1}};
    const struct {
        const char *what;
        Vector3 triangle[3];
        int box, band, column;  // points left by each clip
    } cases[] = {
        // A level triangle much larger than the box: its square cross-section.
        {"across the box", {{-5, 0.5f, -5}, {-5, 0.5f, 10}, {10, 0.5f, -5}}, 4, 3, 4},
        {"above it", {{-5, 3, -5}, {-5, 3, 10}, {10, 3, -5}}, 0, 0, 4},
        {"beside it", {{2, 0, 0}, {3, 0, 0}, {2, 0.5f, 1}}, 0, 3, 0},
        {"touching its top along an edge", {{-1, 1, 0}, {1, 1, 0}, {0, 2, 0}}, 2, 2, 3},
        {"standing on a corner", {{1, 1, 1}, {2, 2, 1}, {1, 2, 2}}, 1, 1, 2},
    };
    for (const auto &c : cases) {
        Vector3 out[kProbeClipPoints];
        EXPECT_EQ(ClipTriangleToBox(out, box, c.triangle), c.box) << c.what;
        EXPECT_EQ(ClipTriangleToSlabY(out, box, c.triangle), c.band) << c.what;
        EXPECT_EQ(ClipTriangleToColumn(out, box, c.triangle), c.column) << c.what;
    }
    // The cross-section's corners lie on the box's sides.
    Vector3 out[kProbeClipPoints];
    ASSERT_EQ(ClipTriangleToBox(out, box, cases[0].triangle), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::fabs(out[i].x), 1.0f);
        EXPECT_EQ(std::fabs(out[i].z), 1.0f);
        EXPECT_EQ(out[i].y, 0.5f);
    }
}

TEST(ProbeClip, HalfSpaceAndTheCapacity) {
    // Open above: keeps all that lies at y >= 0.
    const Vector3 tall[3] = {{0, -1, 0}, {0, 1e6f, 0}, {1, 1e6f, 0}};
    Vector3 out[kProbeClipPoints];
    EXPECT_EQ(ClipPolygonToSlabY(out, 0.0f, kProbeOpenBound, tall, 3), 4);
    // A zigzag that crosses the band far more often than a convex polygon
    // can still writes no more than the buffer holds.
    Vector3 zigzag[kProbeClipPoints];
    for (int i = 0; i < kProbeClipPoints; ++i) {
        zigzag[i] = {static_cast<float>(i), (i % 2) ? 2.0f : -1.0f, 0};
    }
    EXPECT_EQ(ClipPolygonToSlabY(out, 0.0f, 1.0f, zigzag, kProbeClipPoints), kProbeClipPoints);
}

TEST(ProbeTriangle, UnitNormalOrZero) {
    Vector3 n;
    TriangleNormal(&n, {0, 0, 0}, {0, 0, 3}, {3, 0, 0});
    EXPECT_TRUE(Same(n, {0, 1, 0}));
    TriangleNormal(&n, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_TRUE(Same(n, {0, 0, 0}));
}

TEST(ProbeTriangle, OverTheAxisWithinTheHeightBand) {
    ProbeContext context;
    context.box = {{1, 2, 1}, {-1, 0, -1}};
    const struct {
        const char *what;
        Vector3 triangle[3];
        bool over;
    } cases[] = {
        // Rising with z: height 1 over the axis.
        {"sloped, facing up", {{-1, 0, -1}, {-1, 3, 2}, {2, 0, -1}}, true},
        {"the same facing down", {{-1, 0, -1}, {2, 0, -1}, {-1, 3, 2}}, false},
        {"too high", {{-1, 2.5f, -1}, {-1, 2.5f, 2}, {2, 2.5f, -1}}, false},
        {"on the top bound", {{-1, 2, -1}, {-1, 2, 2}, {2, 2, -1}}, true},
        {"the axis on an edge", {{0, 1, -1}, {0, 1, 1}, {2, 1, -1}}, true},
        {"beside the axis", {{0.5f, 1, -1}, {0.5f, 1, 1}, {2, 1, -1}}, false},
        {"upright", {{-1, 0, 0}, {-1, 2, 0}, {1, 0, 0}}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TriangleOverProbeAxis(&context, c.triangle), c.over) << c.what;
    }
}

// Counts triangles handed over and those that keep 3 points in the box.
struct ContactContext : ProbeContext {
    int handed = 0;
    int contacts = 0;
};

void CountContact(const Vector3 *local, ProbeContext *context, RzpCollisTriangle *, const std::uint32_t *) {
    ContactContext *c = static_cast<ContactContext *>(context);
    ++c->handed;
    Vector3 out[kProbeClipPoints];
    if (ClipTriangleToBox(out, c->box, local) >= 3) {
        ++c->contacts;
    }
}

using ProbeContactTest = probetest::ProbeWorldTest;

TEST_F(ProbeContactTest, AnEdgeOnlyTouchIsNoContact) {
    // A box on the crate's top edge x −4: it meets the crate along that edge
    // alone. Lowered by half a unit it takes in a strip of the crate's side.
    for (const float lower : {0.0f, 0.5f}) {
        const RzAffineMatrix frame = probetest::YawFrame(0.0f, {-3, 2.5f - lower, -5});
        ContactContext context;
        ProbeBoxPass(&context, &frame, {-1, -0.5f, -1}, {1, 0.5f, 1}, CountContact);
        EXPECT_GT(context.handed, 0) << lower;
        EXPECT_EQ(context.contacts > 0, lower > 0.0f) << lower;
    }
}

} // namespace
