// 2D paths: normals and lengths while building, closing, sub-paths, locking,
// flattening within the tolerance, the inside test, and the path chunk
// reader on good and corrupt streams.
#include <cmath>
#include <cstring>
#include <vector>

#include "fxchunk.h"
#include "fxpath.h"
#include "plcore/babinary.h"
#include "t2dtest.h"

namespace {

using t2dtest::Outline;
using t2dtest::Toolkit2dTest;
using t2dtest::Vertices;

// The square roots of building are table-driven; they are close, not exact.
const RzReal kFast = 2e-3f;

void ExpectVertex(const Rzt2dPathVertex &v, RzInt32 type, RzReal x, RzReal y, RzReal nx, RzReal ny, RzReal length) {
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_NEAR(v.nx, nx, kFast);
    EXPECT_NEAR(v.ny, ny, kFast);
    EXPECT_NEAR(v.length, length, kFast);
}

TEST_F(Toolkit2dTest, BuildingGivesMitredNormalsAndRunningLengths) {
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}, {1, 1}}, false);
    std::vector<Rzt2dPathVertex> v = Vertices(path);
    ASSERT_EQ(v.size(), 3u);
    ExpectVertex(v[0], RZT2D_PATH_MOVE, 0, 0, 0, -1, 0);
    ExpectVertex(v[1], RZT2D_PATH_LINE, 1, 0, 1, -1, 1);
    ExpectVertex(v[2], RZT2D_PATH_LINE, 1, 1, 1, 0, 2);
    EXPECT_TRUE(path->flat);
    EXPECT_FALSE(path->closed);

    // A curve mitres only the joint before its first control point.
    Rzt2dPathCurveto(path, 0, 1, 0, 2, 1, 2);
    v = Vertices(path);
    ASSERT_EQ(v.size(), 6u);
    ExpectVertex(v[2], RZT2D_PATH_LINE, 1, 1, 1, 1, 2);
    ExpectVertex(v[3], RZT2D_PATH_CURVE, 0, 1, 0, 1, 3);
    ExpectVertex(v[4], RZT2D_PATH_CURVE, 0, 2, 1, 0, 4);
    ExpectVertex(v[5], RZT2D_PATH_CURVE, 1, 2, 0, -1, 5);
    EXPECT_FALSE(path->flat);
    Rzt2dPathDestroy(path);
}

TEST_F(Toolkit2dTest, ClosingAddsOneLineOnlyWhenTheEndIsAway) {
    struct Case {
        const char *what;
        std::vector<RzV2d> points;
        size_t closedCount;
    } cases[] = {
        {"open square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5},
        {"square ending at its start", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rzt2dPath *path = Rzt2dPathCreate();
        Rzt2dPathMoveto(path, c.points[0].x, c.points[0].y);
        for (size_t i = 1; i < c.points.size(); ++i) Rzt2dPathLineto(path, c.points[i].x, c.points[i].y);
        ASSERT_EQ(Rzt2dPathClose(path), path);
        std::vector<Rzt2dPathVertex> v = Vertices(path);
        ASSERT_EQ(v.size(), c.closedCount);
        EXPECT_TRUE(path->closed);
        // The corner at the start is mitred like every other corner.
        ExpectVertex(v.front(), RZT2D_PATH_MOVE, 0, 0, -1, -1, 0);
        ExpectVertex(v.back(), RZT2D_PATH_LINE, 0, 0, -1, -1, 4);
        ExpectVertex(v[2], RZT2D_PATH_LINE, 1, 1, 1, 1, 2);
        Rzt2dPathDestroy(path);
    }
}

// Joints without a mitre (a segment that turns right back, a repeated
// point, a one-point closed sub-path) keep finite normals.
TEST_F(Toolkit2dTest, DegenerateJointsKeepFiniteNormals) {
    Rzt2dPath *paths[] = {
        Outline({{0, 0}, {1, 0}, {0, 0}, {0, 1}}, false),
        Outline({{0, 0}, {0, 0}, {1, 0}, {1, 1}}, true),
        Outline({{2, 3}}, true),
    };
    for (Rzt2dPath *path : paths) {
        for (const Rzt2dPathVertex &v : Vertices(path)) {
            EXPECT_TRUE(std::isfinite(v.nx) && std::isfinite(v.ny)) << v.x << "," << v.y;
        }
        Rzt2dPathDestroy(path);
    }
}

TEST_F(Toolkit2dTest, MovetoStartsSubPathsAndDropRemovesLonePoints) {
    Rzt2dPath *path = Rzt2dPathCreate();
    Rzt2dPathMoveto(path, 0, 0);
    EXPECT_EQ(path->next, nullptr);
    EXPECT_EQ(path->last, path);
    Rzt2dPathMoveto(path, 5, 5);  // a lone point, never drawn from
    Rzt2dPath *second = path->next;
    ASSERT_NE(second, nullptr);
    Rzt2dPathMoveto(path, 1, 1);
    Rzt2dPath *third = second->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(path->last, third);
    Rzt2dPathLineto(path, 2, 1);
    Rzt2dPathMoveto(path, 9, 9);  // the one building appends to

    // The head and the last one go: the third is the new head and building
    // continues on a sub-path that still exists.
    Rzt2dPath *kept = Rzt2dPathDropEmptySubPaths(path);
    ASSERT_EQ(kept, third);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->last, third);
    ASSERT_EQ(Rzt2dPathLineto(kept, 3, 1), kept);
    EXPECT_EQ(Rzt2dPathVertexCount(third), 3);
    Rzt2dPathDestroy(kept);

    Rzt2dPath *lone = Rzt2dPathCreate();
    Rzt2dPathMoveto(lone, 1, 2);
    EXPECT_EQ(Rzt2dPathDropEmptySubPaths(lone), nullptr);
}

TEST_F(Toolkit2dTest, LockAndUnlockKeepTheVertices) {
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}, {1, 1}}, true);
    Rzt2dPathMoveto(path, 4, 4);
    Rzt2dPathLineto(path, 5, 4);
    std::vector<Rzt2dPathVertex> head = Vertices(path), tail = Vertices(path->next);

    Rzt2dPathLock(path);
    EXPECT_EQ(path->count, 4);
    EXPECT_EQ(path->next->count, 2);
    ASSERT_EQ(Rzt2dPathUnlock(path), path);
    EXPECT_EQ(path->count, -1);
    EXPECT_EQ(path->next->count, -1);
    std::vector<Rzt2dPathVertex> headAgain = Vertices(path), tailAgain = Vertices(path->next);
    ASSERT_EQ(headAgain.size(), head.size());
    EXPECT_EQ(std::memcmp(headAgain.data(), head.data(), head.size() * sizeof head[0]), 0);
    ASSERT_EQ(tailAgain.size(), tail.size());
    EXPECT_EQ(std::memcmp(tailAgain.data(), tail.data(), tail.size() * sizeof tail[0]), 0);

    // A locked path refuses building; emptying leaves one empty head.
    Rzt2dPathLock(path);
    rztest::TakeError();
    EXPECT_EQ(Rzt2dPathLineto(path, 7, 7), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_BAD_STATE));
    Rzt2dPathEmpty(path);
    EXPECT_EQ(path->next, nullptr);
    EXPECT_EQ(path->count, 0);
    EXPECT_EQ(path->last, path);
    Rzt2dPathDestroy(path);
}

TEST_F(Toolkit2dTest, BoundingBoxWidensByEveryVertex) {
    Rzt2dPath *path = Outline({{1, 2}, {-3, 5}, {4, -1}}, false);
    Rzt2dBBox box = {0, 0, 0, 0};
    Rzt2dPathBoundingBox(path, &box);
    EXPECT_EQ(box.x0, -3);
    EXPECT_EQ(box.y0, -1);
    EXPECT_EQ(box.x1, 4);
    EXPECT_EQ(box.y1, 5);
    Rzt2dPathDestroy(path);
}

// The ray goes towards +x; edges are half-open at their bottom end, and
// horizontal edges never count.
TEST_F(Toolkit2dTest, InsideTestCountsCrossingsOfARayTowardsPlusX) {
    Rzt2dPath *diamond = Outline({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}, true);
    Rzt2dPath *square = Outline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
    struct Case {
        const char *what;
        Rzt2dPath *path;
        RzReal x, y;
        RzBool inside;
    } cases[] = {
        {"centre", diamond, 0, 0, 1},
        {"beyond the right corner", diamond, 2, 0, 0},
        {"ray through a side corner counts once", diamond, -0.5f, 0, 1},
        {"ray touching the top corner counts twice", diamond, -2, 1, 0},
        {"ray touching the bottom corner counts never", diamond, -2, -1, 0},
        {"on the bottom edge", square, 1, 0, 0},
        {"on the top edge", square, 1, 2, 1},
        {"on the left edge, which counts with the right one", square, 0, 1, 0},
        {"on the right edge", square, 2, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Rzt2dPathInside(c.x, c.y, c.path), c.inside) << c.what;
    }
    Rzt2dPathDestroy(diamond);
    Rzt2dPathDestroy(square);
}

// Distance from a point to the polyline of a sub-path.
RzReal DistanceToPolyline(const std::vector<Rzt2dPathVertex> &v, RzReal x, RzReal y) {
    RzReal best = INFINITY;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        RzReal ex = v[i + 1].x - v[i].x, ey = v[i + 1].y - v[i].y;
        RzReal len2 = ex * ex + ey * ey;
        RzReal t = len2 > 0 ? ((x - v[i].x) * ex + (y - v[i].y) * ey) / len2 : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        RzReal dx = v[i].x + t * ex - x, dy = v[i].y + t * ey - y;
        best = std::fmin(best, std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

TEST_F(Toolkit2dTest, FlatteningFollowsTheCurveWithinTheTolerance) {
    struct Case {
        const char *what;
        RzV2d p[4];
        size_t minLines, maxLines;
        bool withinTolerance;  // false: the subdivision limit is reached first
    } cases[] = {
        {"straight", {{0, 0}, {0.25f, 0}, {0.75f, 0}, {1, 0}}, 1, 1, true},
        {"arc", {{0, 0}, {0, 0.55f}, {0.45f, 1}, {1, 1}}, 4, 128, true},
        {"loop", {{0, 0}, {1, 1}, {-1, 1}, {0.1f, 0}}, 8, 128, true},
        {"huge", {{0, 0}, {500, 900}, {-700, 800}, {300, -100}}, 128, 128, false},
    };
    const RzReal tolerance = 1.0f / 960;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rzt2dPath *source = Rzt2dPathCreate();
        Rzt2dPathMoveto(source, c.p[0].x, c.p[0].y);
        Rzt2dPathCurveto(source, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y, c.p[3].x, c.p[3].y);
        Rzt2dPath *flat = Rzt2dScratchPathReset();
        ASSERT_EQ(Rzt2dPathFlatten(flat, source), flat);
        std::vector<Rzt2dPathVertex> v = Vertices(flat);
        ASSERT_GE(v.size(), c.minLines + 1);
        ASSERT_LE(v.size(), c.maxLines + 1);
        EXPECT_EQ(v[0].type, RZT2D_PATH_MOVE);
        for (size_t i = 1; i < v.size(); ++i) EXPECT_EQ(v[i].type, RZT2D_PATH_LINE);
        EXPECT_EQ(v.back().x, c.p[3].x);
        EXPECT_EQ(v.back().y, c.p[3].y);
        EXPECT_FALSE(flat->closed);
        if (c.withinTolerance) {
            for (int k = 0; k <= 200; ++k) {
                RzReal t = k / 200.0f, u = 1 - t;
                RzReal x = u * u * u * c.p[0].x + 3 * u * u * t * c.p[1].x + 3 * u * t * t * c.p[2].x +
                           t * t * t * c.p[3].x;
                RzReal y = u * u * u * c.p[0].y + 3 * u * u * t * c.p[1].y + 3 * u * t * t * c.p[2].y +
                           t * t * t * c.p[3].y;
                ASSERT_LE(DistanceToPolyline(v, x, y), tolerance * 1.01f) << "t " << t;
            }
        }
        Rzt2dPathDestroy(source);
    }
}

TEST_F(Toolkit2dTest, FlatteningKeepsLinesAndClosesClosedOutlines) {
    Rzt2dPath *source = Rzt2dPathCreate();
    Rzt2dPathMoveto(source, 0, 0);
    Rzt2dPathLineto(source, 1, 0);
    Rzt2dPathCurveto(source, 1.5f, 0.5f, 1.5f, 0.5f, 1, 1);
    Rzt2dPathLineto(source, 0, 1);
    Rzt2dPathClose(source);
    Rzt2dPathLock(source);  // locked sources flatten as well

    Rzt2dPath *flat = Rzt2dScratchPathReset();
    ASSERT_EQ(Rzt2dPathFlatten(flat, source), flat);
    std::vector<Rzt2dPathVertex> v = Vertices(flat);
    ASSERT_GT(v.size(), 6u);
    EXPECT_TRUE(flat->closed);
    EXPECT_EQ(v[1].x, 1);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v.back().x, 0);
    EXPECT_EQ(v.back().y, 0);
    // Normals and lengths are those of the flattened outline.
    EXPECT_NEAR(v.back().length, v[v.size() - 2].length + 1, kFast);
    EXPECT_NEAR(v[0].nx, v.back().nx, 1e-6f);
    EXPECT_NEAR(v[0].ny, v.back().ny, 1e-6f);
    Rzt2dPathDestroy(source);

    // The scratch path is reused: after a reset it is one empty sub-path.
    flat = Rzt2dScratchPathReset();
    EXPECT_EQ(Rzt2dPathVertexCount(flat), 0);
    EXPECT_FALSE(flat->closed);
    EXPECT_TRUE(flat->flat);
}

// ---------------------------------------------------------------------------
// Path chunks.

using rzfix::Body;
using rzfix::Bytes;

// A built path of two sub-paths: a closed flat triangle with an inset, and
// an open curve.
Rzt2dPath *TwoSubPaths() {
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}, {1, 1}}, true);
    path->inset = 0.125f;
    Rzt2dPathMoveto(path, 3, 3);
    Rzt2dPathCurveto(path, 4, 3, 4, 4, 3, 4);
    return path;
}

RzByteStream *OpenBytes(Bytes &bytes) {
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    return RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
}

// Reads a path from chunks the way fonts and scenes do: find the first path
// chunk, then read from its body.
Rzt2dPath *ReadChunks(Bytes &bytes) {
    RzByteStream *stream = OpenBytes(bytes);
    Rzt2dPath *path = nullptr;
    if (RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) path = Rzt2dPathStreamRead(stream);
    RzByteStreamClose(stream, nullptr);
    return path;
}

void ExpectSameSubPath(const Rzt2dPath *read, const Rzt2dPath *built) {
    EXPECT_TRUE(Rzt2dPathIsLocked(read));
    EXPECT_EQ(read->closed, built->closed);
    EXPECT_EQ(read->flat, built->flat);
    EXPECT_EQ(read->inset, built->inset);
    std::vector<Rzt2dPathVertex> a = Vertices(read), b = Vertices(built);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0);
}

TEST_F(Toolkit2dTest, PathChunksRoundTripIntoLockedSubPaths) {
    Rzt2dPath *built = TwoSubPaths();
    // A chunk of another type between the two sub-paths is passed over.
    Bytes first = rzfix::Chunk(RZT2D_CHUNK_PATH, rzfix::PathChunkBody(built, true).bytes);
    Bytes bytes = Body()
                      .append(first)
                      .append(rzfix::Chunk(RZ_CHUNK_STRING, Body().u32(0x64636261).bytes))
                      .append(rzfix::Chunk(RZT2D_CHUNK_PATH, rzfix::PathChunkBody(built->next, false).bytes))
                      .bytes;
    Rzt2dPath *path = ReadChunks(bytes);
    ASSERT_NE(path, nullptr);
    ExpectSameSubPath(path, built);
    ASSERT_NE(path->next, nullptr);
    ExpectSameSubPath(path->next, built->next);
    EXPECT_EQ(path->next->next, nullptr);
    EXPECT_EQ(path->last, path);
    EXPECT_EQ(path->next->last, path);

    // Building on a read path keeps the sub-paths after the one its last
    // field names.
    Rzt2dPath *second = path->next;
    ASSERT_EQ(Rzt2dPathUnlock(path), path);
    ASSERT_EQ(Rzt2dPathMoveto(path, 7, 7), path);
    ASSERT_NE(path->next, second);
    EXPECT_EQ(path->next->next, second);

    // Reading again replaces what the path held; a read path can be
    // unlocked, flattened and built on.
    Bytes single = Body().append(rzfix::PathChunkBody(built->next, false).bytes).bytes;
    RzByteStream *stream = OpenBytes(single);
    EXPECT_EQ(Rzt2dPathReadStream(path, stream), path);
    RzByteStreamClose(stream, nullptr);
    EXPECT_EQ(path->next, nullptr);
    ExpectSameSubPath(path, built->next);
    ASSERT_EQ(Rzt2dPathUnlock(path), path);
    Rzt2dPath *flat = Rzt2dScratchPathReset();
    EXPECT_EQ(Rzt2dPathFlatten(flat, path), flat);
    EXPECT_EQ(Rzt2dPathMoveto(path, 0, 0), path);
    Rzt2dPathDestroy(path);
    Rzt2dPathDestroy(built);
}

// A golden path written out word by word: a closed flat triangle with an
// inset, then (flag bit 2) an open sub-path of one cubic segment.
TEST_F(Toolkit2dTest, GoldenPathChunks) {
    Body first;
    first.i32(1).i32(3).u32(0x1 | 0x2 | 0x4).f32(0.5f);  // version, vertices, closed + flat + more, inset
    first.i32(0).f32(0).f32(0).f32(-1).f32(0).f32(0);
    first.i32(1).f32(4).f32(0).f32(0).f32(-1).f32(4);
    first.i32(1).f32(0).f32(3).f32(0.6f).f32(0.8f).f32(9);
    Body second;
    second.i32(1).i32(4).u32(0).f32(0);  // open, curved, last
    second.i32(0).f32(1).f32(1).f32(0).f32(1).f32(0);
    second.i32(2).f32(2).f32(2).f32(0).f32(1).f32(1);
    second.i32(2).f32(3).f32(2).f32(0).f32(1).f32(2);
    second.i32(2).f32(4).f32(1).f32(0).f32(1).f32(3);
    const RzUInt32 stamp = 0x1803FFFFu;
    Bytes bytes = Body()
                      .u32(RZT2D_CHUNK_PATH).u32(static_cast<RzUInt32>(first.bytes.size())).u32(stamp)
                      .append(first.bytes)
                      .u32(RZT2D_CHUNK_PATH).u32(static_cast<RzUInt32>(second.bytes.size())).u32(stamp)
                      .append(second.bytes)
                      .bytes;
    Rzt2dPath *path = ReadChunks(bytes);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(Rzt2dPathIsLocked(path));
    ASSERT_EQ(path->count, 3);
    EXPECT_EQ(path->closed, 1);
    EXPECT_EQ(path->flat, 1);
    EXPECT_EQ(path->inset, 0.5f);
    const std::vector<Rzt2dPathVertex> v = Vertices(path);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].type, 0);
    EXPECT_EQ(v[1].x, 4.0f);
    EXPECT_EQ(v[1].ny, -1.0f);
    EXPECT_EQ(v[1].length, 4.0f);
    EXPECT_EQ(v[2].y, 3.0f);
    EXPECT_EQ(v[2].nx, 0.6f);
    EXPECT_EQ(v[2].length, 9.0f);
    const Rzt2dPath *next = path->next;
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->next, nullptr);
    EXPECT_EQ(next->last, path);
    ASSERT_EQ(next->count, 4);
    EXPECT_EQ(next->closed, 0);
    EXPECT_EQ(next->flat, 0);
    const std::vector<Rzt2dPathVertex> w = Vertices(next);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1].type, 2);
    EXPECT_EQ(w[3].x, 4.0f);
    EXPECT_EQ(w[3].y, 1.0f);
    EXPECT_EQ(w[3].length, 3.0f);
    Rzt2dPathDestroy(path);
}

TEST_F(Toolkit2dTest, CorruptPathChunksFailCleanly) {
    Rzt2dPath *built = TwoSubPaths();
    const Bytes whole = rzfix::PathChunks(built);
    const Bytes firstBody = rzfix::PathChunkBody(built, true).bytes;
    Rzt2dPathDestroy(built);
    // Header fields of a body with one vertex after them.
    auto header = [](RzInt32 count) { return Body().i32(1).i32(count).u32(0).f32(0).f32(0).f32(1).f32(2).bytes; };
    struct Case {
        const char *what;
        Bytes bytes;  // the stream holds chunks; reading starts at the first path chunk's body
    } cases[] = {
        {"short header", rzfix::Chunk(RZT2D_CHUNK_PATH, Body().i32(1).i32(4).bytes)},
        {"vertices cut short", Body().append(whole).truncate(12 + firstBody.size() - 1).bytes},
        {"negative count", rzfix::Chunk(RZT2D_CHUNK_PATH, header(-1))},
        {"count beyond the data", rzfix::Chunk(RZT2D_CHUNK_PATH, header(1000))},
        {"count no chunk can hold", rzfix::Chunk(RZT2D_CHUNK_PATH, header(0x7FFFFFFF))},
        {"follow-on chunk missing", Body().append(whole).truncate(12 + firstBody.size()).bytes},
        {"follow-on chunk cut short", Body().append(whole).truncate(whole.size() - 1).bytes},
    };
    const RzMemoryHint hint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_PATH);
    const long live = rztest::Allocator().liveByHint[hint];  // the scratch path's
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        rztest::TakeError();
        EXPECT_EQ(ReadChunks(c.bytes), nullptr);
        EXPECT_NE(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NONE));
        EXPECT_EQ(rztest::Allocator().liveByHint[hint], live);
    }
}

// A body of another version is left for a later reader: the path keeps what
// it held and the vertices stay in the stream.
TEST_F(Toolkit2dTest, PathChunkOfAnotherVersionLeavesThePathAlone) {
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}}, false);
    Bytes bytes = rzfix::PathChunkBody(path, false, 2).bytes;
    RzByteStream *stream = OpenBytes(bytes);
    EXPECT_EQ(Rzt2dPathReadStream(path, stream), path);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NONE));
    EXPECT_EQ(Rzt2dPathVertexCount(path), 2);
    EXPECT_FALSE(Rzt2dPathIsLocked(path));
    EXPECT_EQ(stream->u.memory.position, RZT2D_PATH_HEADER_SIZE);
    RzByteStreamClose(stream, nullptr);
    Rzt2dPathDestroy(path);
}

TEST_F(Toolkit2dTest, PathReadSurvivesEveryAllocationFailure) {
    Rzt2dPath *built = TwoSubPaths();
    Bytes bytes = rzfix::PathChunks(built);
    const RzMemoryHint hint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_PATH);
    const long live = rztest::Allocator().liveByHint[hint];  // the scratch path's and built's
    rztest::OutOfMemoryOptions oom;
    oom.afterFailure = [&](long n) { EXPECT_EQ(rztest::Allocator().liveByHint[hint], live) << n; };
    rztest::OutOfMemorySweep(
        [&] {
            RzByteStream *stream = OpenBytes(bytes);
            if (!stream) return false;
            Rzt2dPath *path = nullptr;
            if (RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) {
                path = Rzt2dPathStreamRead(stream);
            }
            RzByteStreamClose(stream, nullptr);
            if (!path) return false;
            ExpectSameSubPath(path->next, built->next);
            Rzt2dPathDestroy(path);
            return true;
        },
        oom);
    Rzt2dPathDestroy(built);
}

}  // namespace
