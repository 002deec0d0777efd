// Spline paths: tangents, coefficients and lengths after each change, the
// nearest-knot search and the process-wide list.
#include <gtest/gtest.h>

#include "fwmath.h"
#include "plcore/bamatrix.h"
#include "splinepath.h"

namespace {

// An unrotated matrix at the given place. The value initialisation zeroes the other elements, so
// just the three diagonal ones need setting.
RzAffineMatrix At(float x, float y, float z) {
    RzAffineMatrix m = {};
    m.right.x = m.up.y = m.at.z = 1.0f;
    m.pos = {x, y, z};
    return m;
}

void ExpectVector(const Vector3 &v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Each test works on the process-wide path list, so the fixture empties that list afterwards and
// checks that the number of live memory blocks is back where it started.
class SplinePathTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The loop takes the head again each time, so it ends only if deletion unlinks the path
        // from the list.
        while (SplinePath *p = FirstSplinePath()) {
            DeleteSplinePath(p);
        }
        EXPECT_EQ(MemLiveBlocks, liveAtStart_);
    }
    // Adds the knots in order, each with value 1, and sets the closed flag last. The copy is
    // needed because the list's elements are const while AddKnot is given a pointer to a plain
    // matrix.
    SplinePath *Path(std::initializer_list<RzAffineMatrix> knots, bool closed = false) {
        SplinePath *p = CreateSplinePath("path");
        for (const RzAffineMatrix &m : knots) {
            RzAffineMatrix copy = m;
            EXPECT_NE(p->AddKnot(&copy, 1.0f), nullptr);
        }
        p->SetClosed(closed);
        return p;
    }
    // Initialised when the fixture is constructed, before the test body can make a path.
    long liveAtStart_ = MemLiveBlocks;
};

// With two knots both tangents are the full difference (6, 8, 0), so the quadratic and cubic
// coefficients vanish and the curve is the straight line itself. Half way is (3, 4, 0) and the
// length is sqrt(36 + 64) = 10.
TEST_F(SplinePathTest, TwoKnotsOpenMakeOneStraightSegment) {
    SplinePath *p = Path({At(0, 0, 0), At(6, 8, 0)});
    const SplineKnot *a = p->GetKnot(0);
    const SplineKnot *b = p->GetKnot(1);
    ExpectVector(a->positionTangent, 6, 8, 0);
    ExpectVector(b->positionTangent, 6, 8, 0);
    ExpectVector(a->positionA, 0, 0, 0);
    ExpectVector(a->positionB, 0, 0, 0);
    ExpectVector(a->PositionAt(0.5f), 3, 4, 0);
    EXPECT_NEAR(a->segmentLength, 10.0f, 1e-4f);
    // The last knot of an open path starts no segment, so its length stays exactly zero.
    EXPECT_EQ(b->segmentLength, 0.0f);
    EXPECT_EQ(p->GetTotalLength(), a->segmentLength);
}

// On a closed pair the previous and the next knot are the same one, so a tangent taken across the
// neighbours is zero. The segments are still straight, and the way back adds a second length of
// 10.
TEST_F(SplinePathTest, TwoKnotsClosedHaveZeroTangentsAndTwoSegments) {
    SplinePath *p = Path({At(0, 0, 0), At(10, 0, 0)}, true);
    const SplineKnot *a = p->GetKnot(0);
    const SplineKnot *b = p->GetKnot(1);
    ExpectVector(a->positionTangent, 0, 0, 0);
    ExpectVector(b->positionTangent, 0, 0, 0);
    ExpectVector(b->PositionAt(1.0f), 0, 0, 0);  // the closing segment returns
    EXPECT_NEAR(a->segmentLength, 10.0f, 1e-3f);
    EXPECT_NEAR(b->segmentLength, 10.0f, 1e-3f);
    EXPECT_NEAR(p->GetTotalLength(), 20.0f, 2e-3f);
}

// The middle tangent is half the span between its neighbours, (20 - 0) / 2 = 10, and the end knots
// get the same from their single neighbour.
TEST_F(SplinePathTest, ThreeCollinearKnotsTotalTwenty) {
    SplinePath *p = Path({At(0, 0, 0), At(10, 0, 0), At(20, 0, 0)});
    for (unsigned i = 0; i < 3; ++i) {
        ExpectVector(p->GetKnot(i)->positionTangent, 10, 0, 0);
    }
    EXPECT_NEAR(p->GetKnot(0)->segmentLength, 10.0f, 0.01f);
    EXPECT_NEAR(p->GetKnot(1)->segmentLength, 10.0f, 0.01f);
    EXPECT_NEAR(p->GetTotalLength(), 20.0f, 0.01f);
}

// The scalar value and the up vector are interpolated like the position: the value tangent is 4 -
// 2 = 2, and the up tangent is (0, 0, 1) - (0, 1, 0) = (0, -1, 1).
TEST_F(SplinePathTest, UpVectorAndValueFollowTheSameRule) {
    SplinePath *p = CreateSplinePath("p");
    RzAffineMatrix a = At(0, 0, 0);
    RzAffineMatrix b = At(10, 0, 0);
    b.up = {0, 0, 1};
    p->AddKnot(&a, 2.0f);
    p->AddKnot(&b, 4.0f);
    const SplineKnot *k = p->GetKnot(0);
    EXPECT_FLOAT_EQ(k->valueTangent, 2.0f);
    // The cubic in Horner form at 0.5; between 2 and 4 with equal tangents it gives 3.
    EXPECT_FLOAT_EQ(((k->valueA * 0.5f + k->valueB) * 0.5f + k->valueTangent) * 0.5f + k->value, 3.0f);
    ExpectVector(k->upTangent, 0, -1, 1);
}

// A rebuild recomputes the derived knot data, so the counter tells a real change of the flag from
// a repeated one.
TEST_F(SplinePathTest, SettingTheSameClosedFlagDoesNotRebuild) {
    SplinePath *p = Path({At(0, 0, 0), At(10, 0, 0)});
    const unsigned before = p->GetRebuildCount();
    p->SetClosed(false);
    EXPECT_EQ(p->GetRebuildCount(), before);
    p->SetClosed(true);
    EXPECT_EQ(p->GetRebuildCount(), before + 1);
}

// An empty path has no nearest knot, so the search answers -1, and removal must cope with that
// answer.
TEST_F(SplinePathTest, RemovalOnAnEmptyPathLeavesItEmpty) {
    SplinePath *p = CreateSplinePath("empty");
    p->RemoveKnotNear({0, 0, 0});
    EXPECT_EQ(p->GetKnotCount(), 0u);
    EXPECT_EQ(p->FindNearestKnot({0, 0, 0}), -1);
    // Still usable afterwards.
    RzAffineMatrix m = At(1, 2, 3);
    ASSERT_NE(p->AddKnot(&m, 1.0f), nullptr);
    EXPECT_EQ(p->GetKnotCount(), 1u);
}

TEST_F(SplinePathTest, RemovalTakesTheNearestOrElseTheLast) {
    SplinePath *p = Path({At(0, 0, 0), At(10, 0, 0), At(20, 0, 0)});
    // The knot at 10 is one unit away and goes, which moves the knot at 20 down to index 1.
    p->RemoveKnotNear({9, 0, 0});
    ASSERT_EQ(p->GetKnotCount(), 2u);
    EXPECT_EQ(p->GetKnot(1)->position.x, 20.0f);
    // Nothing within the bound: the last knot goes.
    p->RemoveKnotNear({1e6f, 0, 0});
    ASSERT_EQ(p->GetKnotCount(), 1u);
    EXPECT_EQ(p->GetKnot(0)->position.x, 0.0f);
}

// Knots are addressed by position, so two at x = 5 cannot be told apart and the lower index wins.
// MoveKnot finds its knot by the old matrix, then sets the value back to 1, here from 3.
TEST_F(SplinePathTest, KnotsAtTheSamePlaceAnswerTheFirst) {
    SplinePath *p = CreateSplinePath("p");
    RzAffineMatrix m = At(5, 0, 0);
    p->AddKnot(&m, 1.0f);
    p->AddKnot(&m, 2.0f);
    p->SetKnotValue(&m, 7.0f);
    EXPECT_EQ(p->GetKnot(0)->value, 7.0f);
    EXPECT_EQ(p->GetKnot(1)->value, 2.0f);
    RzAffineMatrix moved = At(9, 0, 0);
    p->GetKnot(0)->value = 3.0f;
    p->MoveKnot(&m, &moved);
    EXPECT_EQ(p->GetKnot(0)->position.x, 9.0f);
    EXPECT_EQ(p->GetKnot(0)->value, 1.0f) << "a moved knot's value resets";
}

// Names are compared with case and may repeat. The newer path hides the older one until it is
// deleted, and a null name finds nothing.
TEST_F(SplinePathTest, FindByExactNameNewestFirst) {
    SplinePath *a = CreateSplinePath("Rail");
    EXPECT_EQ(FindSplinePath("Rail"), a);
    EXPECT_EQ(FindSplinePath("rail"), nullptr);
    EXPECT_EQ(FindSplinePath(nullptr), nullptr);
    SplinePath *b = CreateSplinePath("Rail");
    EXPECT_EQ(FindSplinePath("Rail"), b);
    DeleteSplinePath(b);
    EXPECT_EQ(FindSplinePath("Rail"), a);
}

TEST_F(SplinePathTest, OutOfMemoryLeavesThePathAsItWas) {
    SplinePath *p = Path({At(0, 0, 0)});
    // The gate refuses each allocation, so both a new knot and a new path must fail with null. It
    // is global and must be cleared again before the test ends, or later allocations would fail
    // too.
    MemAllocGate = [](std::size_t) { return false; };
    RzAffineMatrix m = At(1, 0, 0);
    EXPECT_EQ(p->AddKnot(&m, 1.0f), nullptr);
    EXPECT_EQ(CreateSplinePath("x"), nullptr);
    MemAllocGate = nullptr;
    // The count and the old knot are checked because a failed insertion must not leave a
    // half-linked knot behind.
    EXPECT_EQ(p->GetKnotCount(), 1u);
    EXPECT_EQ(p->GetKnot(0)->position.x, 0.0f);
}

} // namespace
