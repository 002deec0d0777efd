// Delta-morph targets: the geometry sub-chunk, applying weight changes
// through the run-length mask, the render callback, atomic copies and the
// post-read hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "baworld.h"
#include "fxclump.h"
#include "plcore/babinary.h"
#include "plcore/batkreg.h"
#include "plcore/bastream.h"
#include "rzpdmorph.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rztest::TakeError;
using Bytes = std::vector<RzUInt8>;

// Checks the delta-morph plug-in against byte images built by hand, so the expected numbers come
// from the test and not from the plug-in's own writer. TargetBytes and Body make a sub-chunk, and
// the fixture's ReadBody passes it straight to the plug-in's read callback on a six-vertex
// geometry. Atomic then adds weights and a counting callback so that rendering can be followed
// from changed weights to changed vertices. The offset below is set anew in Attach and must be
// valid before Geometry writes through it.
RzInt32 usageOffset = -1;
// Calls of CountingRender so far. The weight test sets it back to 0 before its second check.
int savedRenders = 0;
// Takes the place of the callback an atomic had before the plug-in, so a raised count shows that
// RzpDMorphRender passed the atomic on.
RzDrawableAtomic *CountingRender(RzDrawableAtomic *atomic) {
    ++savedRenders;
    return atomic;
}

// Appends the lowest byte first whatever the host's byte order: 0x100 becomes 00 01 00 00.
void Put32(Bytes &b, RzUInt32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<RzUInt8>(v >> (8 * i)));
}
// Copies the bits instead of converting the value, so 1.0f goes out as 0x3F800000.
void PutReal(Bytes &b, RzReal r) {
    RzUInt32 u;
    std::memcpy(&u, &r, 4);
    Put32(b, u);
}

// Covers vertices 0 and 1, skips 3, covers vertex 5.
const RzUInt8 kMask[3] = {0x82, 0x03, 0x81};

// One target of a sub-chunk body.
struct TargetBytes {
    // A null name is written as length 0 with no bytes after it. Any other length counts the
    // terminator, so "smile" gives 6.
    const char *name = "smile";
    RzUInt32 dataFlags = RZP_DMORPH_POSITIONS | RZP_DMORPH_NORMALS | RZP_DMORPH_PRELIT | RZP_DMORPH_TEXCOORDS;
    // Together 0x0A, the value the tests look for in the usage data after a read and in the
    // geometry's lockFlags after a render.
    RzUInt32 lockFlags = 0x02 | 0x08;
    Bytes mask = Bytes(kMask, kMask + 3);
    // Matches the mask, which covers 2 + 1 vertices. The tests for long masks and corrupt files
    // set the two apart on purpose.
    RzUInt32 points = 3;
    void Append(Bytes &b) const {
        const RzUInt32 nameLength = name != nullptr ? static_cast<RzUInt32>(std::strlen(name)) + 1 : 0;
        Put32(b, nameLength);
        if (name != nullptr) b.insert(b.end(), name, name + nameLength);
        Put32(b, dataFlags);
        Put32(b, lockFlags);
        Put32(b, static_cast<RzUInt32>(mask.size()));
        Put32(b, points);
        b.insert(b.end(), mask.begin(), mask.end());
        const RzUInt32 written = points < 200 ? points : 200;  // more only claimed, for corrupt files
        // The arrays follow each other in a fixed order: positions, normals, prelit colours,
        // texture coordinates. An array whose flag is missing takes no bytes at all. Position
        // deltas have x = 1, 2, 3, so each point can be told from the others and none is 0.
        for (RzUInt32 p = 0; p < written && (dataFlags & RZP_DMORPH_POSITIONS); ++p) {
            PutReal(b, 1.0f + p);
            PutReal(b, 0.5f);
            PutReal(b, -0.25f * (p + 1));
        }
        for (RzUInt32 p = 0; p < written && (dataFlags & RZP_DMORPH_NORMALS); ++p) {
            PutReal(b, 0.0f);
            PutReal(b, 0.1f * (p + 1));
            PutReal(b, 0.0f);
        }
        // Green gets 255 so that adding it has to wrap: 20 + 255 = 275, stored as 19.
        for (RzUInt32 p = 0; p < written && (dataFlags & RZP_DMORPH_PRELIT); ++p) {
            b.insert(b.end(), {static_cast<RzUInt8>(10 + p), 255, 0, 3});
        }
        for (RzUInt32 p = 0; p < written && (dataFlags & RZP_DMORPH_TEXCOORDS); ++p) {
            PutReal(b, 0.125f);
            PutReal(b, -0.5f);
        }
        // The bounding sphere, centre first and the radius 4 last. It is written even for a target
        // without points.
        for (RzReal s : {1.0f, 2.0f, 3.0f, 4.0f}) PutReal(b, s);
    }
};

// The target count comes first, so the first target's name length sits at byte 4. The corrupt
// cases rely on that when they patch fields by offset.
Bytes Body(const std::vector<TargetBytes> &targets) {
    Bytes b;
    Put32(b, static_cast<RzUInt32>(targets.size()));
    for (const TargetBytes &t : targets) t.Append(b);
    return b;
}

class DMorphTest : public rztest::EngineTest {
protected:
    DMorphTest() { options.bootFlags = 1; }  // plain entries: every record counts as a block
    void Attach() override {
        // The world module goes first, because the plug-in and the usage data below both extend
        // its geometry type.
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpDMorphAttach());
        // Stands in for the Direct3D 9 usage flags (a u32 under their id).
        usageOffset = RzPolyGeometryAddExtension(4, RZ_ID_USAGE_FLAGS, nullptr, nullptr, nullptr);
        ASSERT_GE(usageOffset, 0);
    }

    // Red starts at 250, 251, 252 and repeats, close enough to 255 for the deltas of 10 and more
    // to wrap. The usage data starts at 0x100, a bit no target sets, so a read that replaced the
    // flags instead of adding to them would show. The caller releases the geometry.
    RzPolyGeometry *Geometry() {
        RzPolyGeometry *g = RzPolyGeometryNew(
            6, 0, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED);
        for (RzInt32 v = 0; v < 6; ++v) {
            g->morphTargets[0].positions[v] = {0.1f * v, 1.0f, 2.0f};
            g->morphTargets[0].normals[v] = {0.0f, 0.0f, 1.0f};
            g->prelit[v] = {static_cast<RzUInt8>(250 + v % 3), 20, 30, 255};
            g->texCoords[0][v] = {0.5f, 0.5f};
        }
        *RZ_EXT_DATA(g, usageOffset, RzUInt32) = 0x100;
        RzPolyGeometryCloseEdit(g);
        return g;
    }

    // Calls the read callback without a chunk header, with the body's exact size as the length, so
    // a count or size that is too large has to be caught against that length. The stream is closed
    // before the return, so the result may only be compared with nullptr and never used as a
    // stream.
    RzByteStream *ReadBody(RzPolyGeometry *g, const Bytes &body) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(body.data()), static_cast<RzUInt32>(body.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_DMORPH_PLUGIN_ID);
        RzByteStream *result = RzpDMorphGeometryStreamRead(s, static_cast<RzInt32>(body.size()), g, offset, 4);
        RzByteStreamClose(s, nullptr);
        return result;
    }

    // Closing a memory stream opened for writing hands its buffer to the caller. The bytes are
    // copied out first, then the buffer goes back through the engine's allocator, which it came
    // from.
    Bytes WriteChunk(const RzPolyGeometry *g) {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        EXPECT_NE(RzPolyGeometryChunkWrite(g, s), nullptr);
        RzMemoryStreamResult r = {nullptr, 0};
        RzByteStreamClose(s, &r);
        Bytes out(static_cast<RzUInt8 *>(r.buffer), static_cast<RzUInt8 *>(r.buffer) + r.length);
        RzEngineFree(r.buffer);
        return out;
    }

    // T is named by the caller and F is deduced from the read function. The result stays null both
    // when no chunk of the type is found and when reading it fails.
    template <typename T, typename F>
    T *ReadChunk(const Bytes &bytes, RzUInt32 type, F read) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        T *result = nullptr;
        if (RzByteStreamSeekChunk(s, type, nullptr, nullptr)) result = read(s);
        RzByteStreamClose(s, nullptr);
        return result;
    }

    // An atomic on the geometry with weights for its targets.
    RzDrawableAtomic *Atomic(RzPolyGeometry *g) {
        // Sets up by hand what the hook does for atomics read from a stream, with CountingRender
        // as the saved callback. The geometry needs its targets already, since their number sizes
        // the weights, which start at 0. The tests still release their own reference to the
        // geometry after deleting the atomic.
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzDrawableAtomicUseGeometry(atomic, g, 0);
        RzpDMorphAtomicData *data = RzpDMorphAtomicGetData(atomic);
        data->weightCount = RzpDMorphTargetCount(g);
        data->weights = static_cast<RzReal *>(RzCalloc(data->weightCount, sizeof(RzReal),
                                                       RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_DMORPH_PLUGIN_ID)));
        data->savedRender = CountingRender;
        atomic->render = RzpDMorphRender;
        return atomic;
    }
};

// Reads two targets, writes the geometry as a whole chunk and reads that back. The second target
// has neither name nor points, which covers the smallest form a target can take.
TEST_F(DMorphTest, TargetsTravelWithTheirGeometry) {
    RzPolyGeometry *g = Geometry();
    TargetBytes unnamed;
    unnamed.name = nullptr;
    unnamed.dataFlags = RZP_DMORPH_PRELIT;
    unnamed.lockFlags = 0x40;
    unnamed.points = 0;  // no delta arrays at all
    const Bytes body = Body({TargetBytes(), unnamed});
    ASSERT_NE(ReadBody(g, body), nullptr);
    // Reading adds the lock flags of both targets to what was there: 0x100, 0x0A and 0x40 give
    // 0x14A.
    EXPECT_EQ(*RZ_EXT_DATA(g, usageOffset, RzUInt32), 0x100u | 0x0Au | 0x40u);
    const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_DMORPH_PLUGIN_ID);
    EXPECT_EQ(RzpDMorphGeometryStreamSize(g, offset, 4), static_cast<RzInt32>(body.size()));
    // Spelled out: the target count, then for each target the name length, the name, 16 bytes of
    // fields with 16 of sphere, and the 3 mask bytes. Only the first has points, at 12 + 12 + 4 +
    // 8 = 36 bytes each.
    EXPECT_EQ(RzpDMorphGeometryStreamSize(g, offset, 4), 4 + (4 + 6 + 32 + 3 + 3 * 36) + (4 + 32 + 3));

    const Bytes chunk = WriteChunk(g);
    // The body must turn up unchanged inside the larger chunk, so the writer has to give back
    // exactly the bytes that were read.
    EXPECT_NE(std::search(chunk.begin(), chunk.end(), body.begin(), body.end()), chunk.end());
    RzPolyGeometryRelease(g);
    RzPolyGeometry *back = ReadChunk<RzPolyGeometry>(chunk, rzID_POLYGEOMETRY, RzPolyGeometryChunkRead);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(RzpDMorphTargetCount(back), 2u);
    const RzpDMorphGeometryData *data = RzpDMorphGeometryGetData(back);
    const RzpDMorphTarget &t = data->targets[0];
    EXPECT_STREQ(t.name, "smile");
    // Each target points back at the geometry that holds it, which here must be the new one and
    // not the one released above.
    EXPECT_EQ(t.geometry, back);
    EXPECT_EQ(t.maskLength, 3u);
    EXPECT_FLOAT_EQ(t.positions[2].x, 3.0f);
    EXPECT_FLOAT_EQ(t.normals[1].y, 0.2f);
    EXPECT_EQ(t.prelit[2].red, 12);
    EXPECT_FLOAT_EQ(t.texCoords[0].v, -0.5f);
    EXPECT_FLOAT_EQ(t.sphere.radius, 4.0f);
    EXPECT_EQ(data->targets[1].name, nullptr);
    EXPECT_EQ(data->targets[1].block, nullptr);
    // Nothing has been applied to a geometry just read, so its last weights start at 0.
    EXPECT_EQ(data->lastWeights[0], 0.0f);
    RzPolyGeometryRelease(back);
}

// Rendering changes the geometry in place, by the step from the last applied weight to the new
// one. The originals are therefore copied before the first render.
TEST_F(DMorphTest, WeightChangesFollowTheMaskAndPrelitComesBackExactly) {
    RzPolyGeometry *g = Geometry();
    ASSERT_NE(ReadBody(g, Body({TargetBytes()})), nullptr);
    const std::vector<RzV3d> positions(g->morphTargets[0].positions, g->morphTargets[0].positions + 6);
    const std::vector<RzRGBA> prelit(g->prelit, g->prelit + 6);
    RzDrawableAtomic *atomic = Atomic(g);
    RzpDMorphAtomicData *data = RzpDMorphAtomicGetData(atomic);

    data->weights[0] = 1.0f;
    ASSERT_EQ(RzDrawableAtomicRender(atomic), atomic);
    EXPECT_EQ(savedRenders, 1);
    EXPECT_EQ(g->lockFlags, 0x0Au);
    // Vertices 0, 1 and 5 take delta points 0, 1 and 2; 2 to 4 stay.
    const RzInt32 changed[3] = {0, 1, 5};
    // p counts delta points and v is the vertex each one belongs to. The mask bytes 0x82, 0x03,
    // 0x81 mean cover 2, skip 3, cover 1: the high bit marks a covered run and the low seven bits
    // hold its length. Skipped vertices use up no point, so vertex 5 takes point 2.
    for (RzInt32 p = 0; p < 3; ++p) {
        const RzInt32 v = changed[p];
        EXPECT_FLOAT_EQ(g->morphTargets[0].positions[v].x, positions[v].x + 1.0f + p) << v;
        EXPECT_FLOAT_EQ(g->morphTargets[0].normals[v].y, 0.1f * (p + 1)) << v;
        // The reds become 250 + 10 = 260, stored as 4, then 251 + 11 as 6 and 252 + 12 as 8. A
        // clamp at 255 would lose the old value and make the way back impossible.
        EXPECT_EQ(g->prelit[v].red, static_cast<RzUInt8>(prelit[v].red + 10 + p)) << v;  // wraps past 255
        EXPECT_EQ(g->prelit[v].green, static_cast<RzUInt8>(20 + 255)) << v;
        EXPECT_FLOAT_EQ(g->texCoords[0][v].u, 0.625f) << v;
    }
    for (RzInt32 v = 2; v < 5; ++v) {
        EXPECT_FLOAT_EQ(g->morphTargets[0].positions[v].x, positions[v].x) << v;
        EXPECT_EQ(g->prelit[v].red, prelit[v].red) << v;
    }

    // Half way back, then back to 0: prelit bytes return exactly.
    for (RzReal w : {0.5f, 0.0f}) {
        // The half step is the hard one for bytes. A delta of 11 at 0.5 is 5.5, and truncating
        // each step by itself would give 11 - 5 - 5 and leave 1 behind.
        data->weights[0] = w;
        RzDrawableAtomicRender(atomic);
    }
    for (RzInt32 v = 0; v < 6; ++v) {
        EXPECT_EQ(std::memcmp(&g->prelit[v], &prelit[v], 4), 0) << v;
        // Positions are floats that were added to and taken from, so they only have to come back
        // closely.
        EXPECT_NEAR(g->morphTargets[0].positions[v].x, positions[v].x, 1e-5f) << v;
    }

    // Weights equal to the last applied ones: drawn without opening the geometry.
    g->lockFlags = 0;
    savedRenders = 0;
    RzDrawableAtomicRender(atomic);
    EXPECT_EQ(savedRenders, 1);
    // Opening the geometry would have put 0x0A back here, as the first render did.
    EXPECT_EQ(g->lockFlags, 0u);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

TEST_F(DMorphTest, MasksCoveringMoreThanThereIsStopAtTheEnd) {
    // The mask covers vertices 0 to 3, then 127 more of the 6 there are.
    struct Case {
        RzUInt32 points;
        // With 3 points the deltas run out first and vertex 3 stays, although the mask covers it.
        // With 100 points the vertices run out first, at 5.
        RzInt32 lastChanged;
    } cases[] = {{3, 2}, {100, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        RzPolyGeometry *g = Geometry();
        TargetBytes t;
        t.points = c.points;
        t.mask = {0x84, 0xFF, 0xFF};
        ASSERT_NE(ReadBody(g, Body({t})), nullptr);
        const std::vector<RzV3d> before(g->morphTargets[0].positions, g->morphTargets[0].positions + 6);
        RzpDMorphTargetApply(&RzpDMorphGeometryGetData(g)->targets[0], 0.0f, 1.0f);
        for (RzInt32 v = 0; v < 6; ++v) {
            // Each point's x delta is at least 1, so a vertex that took one cannot compare equal
            // to its old position.
            EXPECT_EQ(g->morphTargets[0].positions[v].x != before[v].x, v <= c.lastChanged) << v;
        }
        RzPolyGeometryRelease(g);
    }
}

// Each case breaks one thing in an otherwise good body. The read must fail with the expected code
// and leave the geometry without targets, not with those read so far.
TEST_F(DMorphTest, CorruptSubChunksFail) {
    struct Case {
        const char *what;
        Bytes body;
        RzUInt32 code;
    };
    std::vector<Case> cases;
    const Bytes good = Body({TargetBytes()});
    // The cuts fall inside the target count, inside the name and one byte before the end of the
    // sphere.
    for (std::size_t cut : {std::size_t{2}, std::size_t{12}, good.size() - 1}) {
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut)), 0x8000001au});
    }
    Bytes huge;
    Put32(huge, 0x10000000u);
    cases.push_back({"count past the sub-chunk", huge, 0x8000001au});
    TargetBytes t;
    // Chosen so that 32-bit sizes wrap: 0x40000000 times 36 bytes is a multiple of 2^32 and would
    // look like 0 bytes.
    t.points = 0x40000000u;
    cases.push_back({"points past the sub-chunk", Body({t}), 0x8000001au});
    Bytes name = good;
    // Overwrites the name length. It is -16 as a signed number, and added to a small offset in 32
    // bits it wraps round to a small sum.
    RzStoreLE32(name.data() + 4, 0xFFFFFFF0u);
    cases.push_back({"name past the sub-chunk", name, 0x8000001au});
    Bytes mask = good;
    // The mask length comes after the target count (4), the name length (4), the name (6) and two
    // flag words (8).
    RzStoreLE32(mask.data() + 4 + 4 + 6 + 8, 0x7FFFFFFFu);
    cases.push_back({"mask past the sub-chunk", mask, 0x8000001au});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzPolyGeometry *g = Geometry();
        EXPECT_EQ(ReadBody(g, c.body), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), c.code);
        EXPECT_EQ(RzpDMorphTargetCount(g), 0u);
        RzPolyGeometryRelease(g);
    }
}

TEST_F(DMorphTest, OutOfMemoryWhileReadingLeavesNothing) {
    const Bytes body = Body({TargetBytes(), TargetBytes()});
    // Made outside the sweep, so its own allocations are not among those the attempts make. The
    // attempts share it, so a failed read must leave it fit for the next one.
    RzPolyGeometry *g = Geometry();
    const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_DMORPH_PLUGIN_ID);
    rztest::OutOfMemoryOptions oom;
    oom.limit = 40;
    rztest::OutOfMemorySweep(
        [&] {
            RzMemoryStreamResult block = {const_cast<RzUInt8 *>(body.data()), static_cast<RzUInt32>(body.size())};
            RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
            // Opening the stream allocates too, so this can be the step that fails.
            if (!s) return false;
            const bool ok = RzpDMorphGeometryStreamRead(s, static_cast<RzInt32>(body.size()), g, offset, 4) != nullptr;
            // The outcome is kept first, so the stream is closed after a failed read as well and
            // cannot count as lost memory.
            RzByteStreamClose(s, nullptr);
            return ok;
        },
        oom);
    RzPolyGeometryRelease(g);
}

// Two targets, with only the second weight set, show that the values are copied and not just the
// array's size.
TEST_F(DMorphTest, CopiesGetTheirOwnWeights) {
    RzPolyGeometry *g = Geometry();
    ASSERT_NE(ReadBody(g, Body({TargetBytes(), TargetBytes()})), nullptr);
    RzDrawableAtomic *atomic = Atomic(g);
    RzpDMorphAtomicGetData(atomic)->weights[1] = 0.75f;
    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    const RzpDMorphAtomicData *data = RzpDMorphAtomicGetData(copy);
    ASSERT_NE(data->weights, nullptr);
    // A shared array would let one atomic's weights move the other, and both would refer to it on
    // deletion.
    EXPECT_NE(data->weights, RzpDMorphAtomicGetData(atomic)->weights);
    EXPECT_EQ(data->weights[0], 0.0f);
    EXPECT_EQ(data->weights[1], 0.75f);
    EXPECT_EQ(data->spare, nullptr);
    EXPECT_EQ(data->savedRender, CountingRender);
    EXPECT_EQ(copy->render, RzpDMorphRender);
    RzDrawableAtomicDelete(copy);

    // A source without weights gives zeros.
    RzEngineFree(RzpDMorphAtomicGetData(atomic)->weights);
    // The null pointer is what makes this a source without weights. The weight count stays 2, so
    // the copy still needs an array of its own.
    RzpDMorphAtomicGetData(atomic)->weights = nullptr;
    copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzpDMorphAtomicGetData(copy)->weights[1], 0.0f);
    RzDrawableAtomicDelete(copy);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

// Writes an atomic with its geometry inside and reads it back, once with targets and once without.
// Only the first may end up with the plug-in's callback.
TEST_F(DMorphTest, ReadAtomicsWithDeltaTargetsDrawThroughThePlugin) {
    RzPolyGeometry *g = Geometry();
    ASSERT_NE(ReadBody(g, Body({TargetBytes()})), nullptr);
    RzPolyGeometry *plain = Geometry();
    for (RzPolyGeometry *geometry : {g, plain}) {
        rzfix::AtomicFixture fixture;
        fixture.inlineGeometry = geometry;
        const Bytes chunk = rzfix::AtomicChunk(fixture);
        RzDrawableAtomic *atomic = ReadChunk<RzDrawableAtomic>(chunk, rzID_ATOMIC, RzDrawableAtomicChunkRead);
        ASSERT_NE(atomic, nullptr);
        if (geometry == g) {
            EXPECT_EQ(atomic->render, RzpDMorphRender);
            EXPECT_EQ(RzpDMorphAtomicGetData(atomic)->savedRender, RzDrawableAtomicRenderDefault);
            // A second hook does not wrap the callback in itself.
            RzpDMorphAtomicHook(atomic);
            // Had the second hook saved the current callback, savedRender would be
            // RzpDMorphRender, and drawing would call itself without end.
            EXPECT_EQ(RzpDMorphAtomicGetData(atomic)->savedRender, RzDrawableAtomicRenderDefault);
        } else {
            EXPECT_NE(atomic->render, RzpDMorphRender);
        }
        RzDrawableAtomicDelete(atomic);
    }
    RzPolyGeometryRelease(plain);
    RzPolyGeometryRelease(g);
}

}  // namespace
