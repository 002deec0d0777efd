// Box and sphere against triangle: tables of triangles around the unit box
// and the unit sphere, each box case tried with both windings.
#include <gtest/gtest.h>

#include <cmath>

#include "rztintsec.h"

namespace {

struct TriangleCase {
    const char *name;
    RzV3d a, b, c;
    bool hit;
};

const RzBoundBox kUnitBox = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

const TriangleCase kBoxCases[] = {
    {"vertex inside", {0.5f, 0.5f, 0.5f}, {5.0f, 5.0f, 5.0f}, {5.0f, -5.0f, 5.0f}, true},
    {"vertex on a face", {1.0f, 0.5f, 0.5f}, {5.0f, 5.0f, 5.0f}, {5.0f, -5.0f, 5.0f}, true},
    {"in the face plane, all above in y", {1.0f, 2.0f, 0.0f}, {1.0f, 3.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, false},
    {"all beyond one face", {2.0f, -5.0f, -5.0f}, {2.0f, 5.0f, -5.0f}, {3.0f, 0.0f, 5.0f}, false},
    {"edge through two faces", {-1.0f, 0.5f, 0.5f}, {2.0f, 0.5f, 0.5f}, {2.0f, 5.0f, 0.5f}, true},
    {"edge cuts a corner", {-0.5f, 1.6f, 0.5f}, {1.6f, -0.5f, 0.5f}, {2.7f, 2.7f, 0.5f}, true},
    {"edge passes the corner", {-0.5f, 2.7f, 0.5f}, {2.7f, -0.5f, 0.5f}, {2.7f, 2.7f, 0.5f}, false},
    // Large triangles whose edges all stay outside: only the box diagonal
    // can find them.
    {"plane through the box", {-10.0f, -10.0f, 21.5f}, {21.5f, -10.0f, -10.0f}, {-10.0f, 21.5f, -10.0f}, true},
    {"plane past the far corner", {-10.0f, -10.0f, 23.2f}, {23.2f, -10.0f, -10.0f}, {-10.0f, 23.2f, -10.0f}, false},
    {"tilted plane through the box", {-10.0f, -10.0f, 0.5f}, {20.0f, 9.5f, -10.0f}, {-10.0f, 9.5f, 20.0f}, true},
    {"tilted plane past the box", {-10.0f, -10.0f, 2.5f}, {20.0f, 9.5f, -8.0f}, {-10.0f, 9.5f, 22.0f}, false},
    // An edge along the diagonal of the box's cross-section, through two of
    // its corners: every crossing the tests above look for falls exactly on
    // a corner or on the edge, yet half the cross-section lies inside.
    {"edge along a diagonal, one half", {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 1.5f}, {1.5f, 0.5f, 1.5f}, true},
    {"edge along a diagonal, other half", {-0.5f, 0.5f, -0.5f}, {1.5f, 0.5f, -0.5f}, {1.5f, 0.5f, 1.5f}, true},
    // Touching is no contact: along one of the box's edges, and flat on a
    // face.
    {"edge on a box edge", {1.0f, 1.0f, -1.0f}, {1.0f, 1.0f, 2.0f}, {2.0f, 2.0f, 0.5f}, false},
    {"flat on a face, covering it", {1.0f, -1.0f, -1.0f}, {1.0f, 4.0f, -1.0f}, {1.0f, -1.0f, 4.0f}, false},
};

TEST(IntSecBoxTriangle, CasesInBothWindings) {
    for (const TriangleCase &t : kBoxCases) {
        EXPECT_EQ(RztIntSecBoxTriangle(&kUnitBox, &t.a, &t.b, &t.c), t.hit ? 1 : 0) << t.name;
        EXPECT_EQ(RztIntSecBoxTriangle(&kUnitBox, &t.a, &t.c, &t.b), t.hit ? 1 : 0) << t.name << " (reversed)";
    }
}

struct SphereCase {
    const char *name;
    RzV3d a, b, c;
    bool hit;
    RzReal distance;  // checked on hits with a plane distance
    bool checkDistance;
};

const RzBoundSphere kUnitSphere = {{0.0f, 0.0f, 0.0f}, 1.0f};

const SphereCase kSphereCases[] = {
    {"vertex inside", {0.5f, 0.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, {5.0f, 0.0f, 5.0f}, true, 0.0f, false},
    // Winding anticlockwise seen from +z: the normal points up, the centre is
    // below the plane.
    {"centre projects inside", {-5.0f, -5.0f, 0.5f}, {5.0f, -5.0f, 0.5f}, {0.0f, 5.0f, 0.5f}, true, -0.5f, true},
    {"plane just inside the radius", {-5.0f, -5.0f, 0.99f}, {5.0f, -5.0f, 0.99f}, {0.0f, 5.0f, 0.99f}, true, -0.99f,
     true},
    {"plane beyond radius", {-5.0f, -5.0f, 1.01f}, {5.0f, -5.0f, 1.01f}, {0.0f, 5.0f, 1.01f}, false, 0.0f, false},
    {"normal faces the centre", {-5.0f, -5.0f, -0.25f}, {5.0f, -5.0f, -0.25f}, {0.0f, 5.0f, -0.25f}, true, 0.25f,
     true},
    {"degenerate through the centre", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, false, 0.0f,
     false},
    {"beyond on one axis", {2.0f, -5.0f, -5.0f}, {2.0f, 5.0f, -5.0f}, {3.0f, 0.0f, 5.0f}, false, 0.0f, false},
    {"edge line outside", {6.6f, -5.0f, 0.0f}, {-5.0f, 6.6f, 0.0f}, {6.6f, 6.6f, 0.0f}, false, 0.0f, false},
    {"edge line crosses", {6.2f, -5.0f, 0.0f}, {-5.0f, 6.2f, 0.0f}, {6.2f, 6.2f, 0.0f}, true, 0.0f, true},
    {"beyond the nearest vertex", {1.5f, 0.2f, 0.0f}, {4.0f, -1.0f, 0.0f}, {4.0f, 3.0f, 0.0f}, false, 0.0f, false},
};

TEST(IntSecSphereTriangle, Cases) {
    for (const SphereCase &t : kSphereCases) {
        RzV3d normal = {9.0f, 9.0f, 9.0f};
        RzReal distance = 9.0f;
        EXPECT_EQ(RztIntSecSphereTriangle(&kUnitSphere, &t.a, &t.b, &t.c, &normal, &distance), t.hit ? 1 : 0)
            << t.name;
        if (t.hit && t.checkDistance) {
            EXPECT_NEAR(distance, t.distance, 1e-3f) << t.name;
            EXPECT_NEAR(std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z), 1.0f, 1e-3f)
                << t.name;
        }
    }
}

TEST(IntSecSphereTriangle, NormalFollowsTheWinding) {
    const RzV3d a = {-5.0f, -5.0f, 0.5f}, b = {5.0f, -5.0f, 0.5f}, c = {0.0f, 5.0f, 0.5f};
    const RzBoundSphere off = {{0.2f, 0.1f, 0.0f}, 1.0f};
    RzV3d n;
    RzReal d;
    ASSERT_EQ(RztIntSecSphereTriangle(&off, &a, &b, &c, &n, &d), 1);
    EXPECT_NEAR(n.z, 1.0f, 1e-3f);
    EXPECT_NEAR(d, -0.5f, 1e-3f);
    ASSERT_EQ(RztIntSecSphereTriangle(&off, &a, &c, &b, &n, &d), 1);
    EXPECT_NEAR(n.z, -1.0f, 1e-3f);
    EXPECT_NEAR(d, 0.5f, 1e-3f);
}

}  // namespace
