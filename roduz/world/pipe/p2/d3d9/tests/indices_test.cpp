// Index work of the instancer: strips turned into lists (re-wound, without
// degenerate triangles, never past the room given), index spans, and the
// order of list triangles, and lists without the backs of double-sided
// faces.
#include <gtest/gtest.h>

#include <vector>

#include "d3d9indices.h"

namespace {

TEST(StripToList, RewindsOddTrianglesAndDropsDegenerateOnes) {
    const struct {
        const char *name;
        std::vector<RzUInt16> strip;
        RzUInt32 base;
        std::vector<RzUInt16> list;
    } cases[] = {
        {"quad", {0, 1, 2, 3}, 0, {0, 1, 2, 3, 2, 1}},
        {"degenerate start", {5, 5, 6, 7}, 0, {7, 6, 5}},
        {"based", {10, 11, 12, 13}, 10, {0, 1, 2, 3, 2, 1}},
        {"stitched", {0, 1, 2, 2, 3, 3, 4, 5}, 0, {0, 1, 2, 5, 4, 3}},
        {"too short", {4, 5}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RzUInt16> out(3 * c.strip.size() + 3, 0xBEEF);
        const RzUInt32 n = RzD3D9StripToList(out.data(), static_cast<RzUInt32>(out.size()), c.strip.data(),
                                             static_cast<RzUInt32>(c.strip.size()), c.base);
        ASSERT_EQ(n, c.list.size());
        EXPECT_EQ(std::vector<RzUInt16>(out.begin(), out.begin() + n), c.list);
        EXPECT_EQ(out[n], 0xBEEF);
    }
}

// A strip longer than its owner's triangles claim stops at the room given.
TEST(StripToList, StopsAtTheRoomGiven) {
    const RzUInt16 strip[] = {0, 1, 2, 3, 4, 5, 6};  // five triangles
    RzUInt16 out[8];
    out[6] = out[7] = 0xBEEF;
    EXPECT_EQ(RzD3D9StripToList(out, 6, strip, 7, 0), 6u);
    EXPECT_EQ(out[6], 0xBEEF);
    EXPECT_EQ(RzD3D9StripToList(out, 2, strip, 7, 0), 0u);
}

TEST(IndexRange, SpanAndSmallest) {
    const RzUInt16 indices[] = {102, 100, 101, 100};
    RzUInt32 span = 9, smallest = 9;
    RzD3D9IndexRange(indices, 4, &span, &smallest);
    EXPECT_EQ(span, 3u);
    EXPECT_EQ(smallest, 100u);
    RzD3D9IndexRange(indices, 0, &span, &smallest);
    EXPECT_EQ(span, 0u);
    EXPECT_EQ(smallest, 0u);
}

TEST(SortTriangles, OrdersBySortedCornersAndKeepsWinding) {
    std::vector<RzUInt16> indices = {5, 4, 3, 2, 0, 1, 0, 2, 9, 1, 0, 2, 7};
    RzD3D9SortTriangles(indices.data(), static_cast<RzUInt32>(indices.size()));
    // (2,0,1) and (1,0,2) both sort to (0,1,2): ties keep a fixed order by
    // their stored corners; the trailing index stays.
    const std::vector<RzUInt16> expected = {1, 0, 2, 2, 0, 1, 0, 2, 9, 5, 4, 3, 7};
    EXPECT_EQ(indices, expected);
}

TEST(CopyWithoutTwins, LeavesOutTheReverseTwinThatFollowsItsTriangle) {
    const struct {
        const char *name;
        std::vector<RzUInt16> list;
        std::vector<RzUInt16> kept;
    } cases[] = {
        // The double-sided quad as the sort leaves it: each face then its back.
        {"double-sided quad", {0, 2, 1, 0, 1, 2, 0, 3, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}},
        {"each rotation of the reverse",
         {4, 5, 6, 6, 5, 4, 1, 2, 3, 2, 1, 3, 7, 8, 9, 7, 9, 8},
         {4, 5, 6, 1, 2, 3, 7, 8, 9}},
        // Same winding repeated, a twin not next to its triangle, a twin of
        // a twin: all kept, as only a back right after its kept face goes.
        {"same winding", {0, 1, 2, 1, 2, 0}, {0, 1, 2, 1, 2, 0}},
        {"apart", {0, 1, 2, 3, 4, 5, 0, 2, 1}, {0, 1, 2, 3, 4, 5, 0, 2, 1}},
        {"twin of a twin", {0, 1, 2, 0, 2, 1, 0, 1, 2}, {0, 1, 2, 0, 1, 2}},
        {"degenerate", {0, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 1, 0}},
        {"trailing index", {0, 1, 2, 0, 2, 1, 7}, {0, 1, 2}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RzUInt16> out(c.list.size() + 1, 0xBEEF);
        const RzUInt32 n = RzD3D9CopyWithoutTwins(out.data(), c.list.data(), static_cast<RzUInt32>(c.list.size()));
        ASSERT_EQ(n, c.kept.size());
        EXPECT_EQ(std::vector<RzUInt16>(out.begin(), out.begin() + n), c.kept);
        EXPECT_EQ(out[n], 0xBEEF);
    }
}

}  // namespace
