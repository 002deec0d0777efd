// Morph interpolators: the geometry sub-chunk with its successor indices,
// stepping along a chain, and copies of geometries and atomics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "baworld.h"
#include "plcore/babinary.h"
#include "plcore/batkreg.h"
#include "plcore/bastream.h"
#include "rzpmorph.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rztest::TakeError;
using Bytes = std::vector<RzUInt8>;

// Exercises the morph plug-in's data on geometries and atomics through a small engine fixture.
// LoopGeometry hand-builds a two-interpolator chain that most tests start from; Write and Read
// take a geometry through a whole chunk in memory, while ReadBody feeds raw sub-chunk bytes
// straight to the plug-in's reader, so malformed input can be tried. The tests then check the
// streamed bytes, the rebuilt successor pointers, stepping, and what copies keep. The world module
// and the morph plug-in must both attach before a geometry or atomic is made.
class MorphTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpMorphAttach());
    }

    Bytes Write(const RzPolyGeometry *g) {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        // EXPECT is used here because gtest's ASSERT macros need a function that returns void.
        EXPECT_NE(RzPolyGeometryChunkWrite(g, s), nullptr);
        RzMemoryStreamResult r = {nullptr, 0};
        RzByteStreamClose(s, &r);
        // The bytes are copied out first because the engine-allocated buffer is freed on the next
        // line.
        Bytes out(static_cast<RzUInt8 *>(r.buffer), static_cast<RzUInt8 *>(r.buffer) + r.length);
        RzEngineFree(r.buffer);
        return out;
    }
    RzPolyGeometry *Read(const Bytes &bytes) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzPolyGeometry *g = nullptr;
        // Without a geometry chunk in the bytes g stays null, and the stream is still closed
        // below.
        if (RzByteStreamSeekChunk(s, rzID_POLYGEOMETRY, nullptr, nullptr)) g = RzPolyGeometryChunkRead(s);
        RzByteStreamClose(s, nullptr);
        return g;
    }
    // Reads a sub-chunk body straight into a fresh geometry's data.
    RzByteStream *ReadBody(RzPolyGeometry *g, const Bytes &body) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(body.data()), static_cast<RzUInt32>(body.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_MORPH_PLUGIN_ID);
        RzByteStream *result =
            RzpMorphGeometryStreamRead(s, static_cast<RzInt32>(body.size()), g, offset, sizeof(RzpMorphGeometryData));
        RzByteStreamClose(s, nullptr);
        // The stream is closed by now, so callers may only compare this pointer with null to tell
        // success from failure.
        return result;
    }
    // A geometry of two morph targets with the chain 0 -> 1 -> 0.
    RzPolyGeometry *LoopGeometry() {
        RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
        EXPECT_EQ(RzMorphShapeAdd(g, 1), 1);
        RzPolyGeometryCloseEdit(g);
        RzpMorphGeometryData *data = RzpMorphGeometryGetData(g);
        // The memory hint matters: the geometry copy test counts live allocations under this same
        // hint.
        data->interpolators = static_cast<RzpMorphInterpolator *>(
            RzCalloc(2, sizeof(RzpMorphInterpolator), RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_MORPH_PLUGIN_ID)));
        data->count = 2;
        // The fourth and fifth values are a duration and its reciprocal, 2 with 0.5 and 4 with
        // 0.25. Both successor pointers stay inside this array, which is what lets the stream
        // store them as indices.
        data->interpolators[0] = {7, 0, 1, 2.0f, 0.5f, &data->interpolators[1]};
        data->interpolators[1] = {0, 1, 0, 4.0f, 0.25f, &data->interpolators[0]};
        return g;
    }
};

void Put32(Bytes &b, RzUInt32 v) {
    // Low byte first, so 0x3F800000 becomes 00 00 80 3F.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<RzUInt8>(v >> (8 * i)));
}

TEST_F(MorphTest, ChainStreamsSuccessorIndicesAndReadsBackAsALoop) {
    RzPolyGeometry *g = LoopGeometry();
    const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_MORPH_PLUGIN_ID);
    // Four bytes of count plus two records of five 32-bit words give 44 bytes.
    EXPECT_EQ(RzpMorphGeometryStreamSize(g, offset, 0), 4 + 2 * 20);
    const Bytes bytes = Write(g);
    // The sub-chunk: count 2, then {flags, start, end, duration, successor}.
    Bytes body;
    Put32(body, 2);
    // 0x40000000 is 2.0f and 0x40800000 is 4.0f. The reciprocal durations are not streamed, so the
    // reader has to work them out again.
    for (RzUInt32 w : {7u, 0u, 1u, 0x40000000u, 1u, 0u, 1u, 0u, 0x40800000u, 0u}) Put32(body, w);
    const auto at = std::search(bytes.begin(), bytes.end(), body.begin(), body.end());
    // This has to stop the test on failure, because the next lines read 12 bytes back from the
    // match.
    ASSERT_NE(at, bytes.end());
    EXPECT_EQ(RzLoadLE32(&*(at - 12)), static_cast<RzUInt32>(RZP_MORPH_PLUGIN_ID));  // its sub-chunk header
    EXPECT_EQ(RzLoadLE32(&*(at - 8)), body.size());
    RzPolyGeometryRelease(g);

    RzPolyGeometry *back = Read(bytes);
    ASSERT_NE(back, nullptr);
    const RzpMorphGeometryData *data = RzpMorphGeometryGetData(back);
    ASSERT_EQ(data->count, 2);
    const RzpMorphInterpolator *in = data->interpolators;
    // The original geometry is already released, so these pointers must lead into the array the
    // reader made.
    EXPECT_EQ(in[0].next, &in[1]);
    EXPECT_EQ(in[1].next, &in[0]);
    EXPECT_EQ(in[0].flags, 7);
    EXPECT_EQ(in[1].startTarget, 1);
    EXPECT_EQ(in[1].endTarget, 0);
    EXPECT_FLOAT_EQ(in[1].recipDuration, 0.25f);
    // The callback is not in the stream either; reading installs the default.
    EXPECT_EQ(data->endCallback, RzpMorphStepDefault);
    RzPolyGeometryRelease(back);
}

TEST_F(MorphTest, GeometryWithoutInterpolatorsWritesNoSubChunk) {
    RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    RzPolyGeometryCloseEdit(g);
    const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZP_MORPH_PLUGIN_ID);
    // Size zero is how the plug-in says that it has nothing to write.
    EXPECT_EQ(RzpMorphGeometryStreamSize(g, offset, 0), 0);
    // A count below 1 leaves the geometry alone.
    Bytes body;
    Put32(body, 0);
    EXPECT_NE(ReadBody(g, body), nullptr);
    EXPECT_EQ(RzpMorphGeometryGetData(g)->interpolators, nullptr);
    RzPolyGeometryRelease(g);
}

TEST_F(MorphTest, CorruptSubChunksFail) {
    auto record = [](Bytes &b, RzInt32 successor) {
        // The words are flags 0, start 0, end 1 and a duration of 1.0f; the successor follows.
        for (RzUInt32 w : {0u, 0u, 1u, 0x3F800000u}) Put32(b, w);
        Put32(b, static_cast<RzUInt32>(successor));
    };
    struct Case {
        const char *what;
        Bytes body;
        RzUInt32 code;
    };
    std::vector<Case> cases;
    Bytes b;
    // The count claims two records, 44 bytes in all, but the body holds one record and ends after
    // 24.
    Put32(b, 2);
    record(b, 1);
    cases.push_back({"count past the sub-chunk", b, 0x8000001au});
    b.clear();
    Put32(b, 1);
    // With one record the sole valid index is 0, so 1 is just past the end.
    record(b, 1);
    cases.push_back({"successor past the array", b, 0x8000001au});
    b.clear();
    Put32(b, 1);
    // -1 is the one negative value with a meaning, so -2 must be refused.
    record(b, -2);
    cases.push_back({"negative successor", b, 0x8000001au});
    b.clear();
    // At 20 bytes a record this count needs far more than 32 bits can express, so a size check
    // done in 32 bits could wrap.
    Put32(b, 0x7FFFFFFF);
    cases.push_back({"huge count", b, 0x8000001au});
    // Two bytes cannot hold the four-byte count, and this case expects a different error code from
    // the others.
    b = {1, 0};
    cases.push_back({"short count", b, 5u});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
        EXPECT_EQ(ReadBody(g, c.body), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), c.code);
        // A refused sub-chunk must leave the geometry without interpolators.
        EXPECT_EQ(RzpMorphGeometryGetData(g)->count, 0);
        RzPolyGeometryRelease(g);
    }
    // A successor of -1 is the end of the chain.
    b.clear();
    Put32(b, 1);
    record(b, -1);
    RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    ASSERT_NE(ReadBody(g, b), nullptr);
    EXPECT_EQ(RzpMorphGeometryGetData(g)->interpolators[0].next, nullptr);
    RzPolyGeometryRelease(g);
}

TEST_F(MorphTest, StepDefaultMovesToTheSuccessor) {
    RzPolyGeometry *g = LoopGeometry();
    RzpMorphInterpolator *in = RzpMorphGeometryGetData(g)->interpolators;
    // With a duration of 1, position 1.5 leaves 0.5 to carry into the successor, while 0.5 has not
    // reached the end and leaves 0 instead of a negative rest.
    in[0].duration = 1.0f;
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzpMorphAtomicData *data = RzpMorphAtomicGetData(atomic);
    struct Case {
        RzReal position, remaining;
    } cases[] = {{1.5f, 0.5f}, {0.5f, 0.0f}};
    for (const Case &c : cases) {
        // Each step moves the atomic on, so the starting interpolator is set again for every case.
        data->current = &in[0];
        EXPECT_FLOAT_EQ(RzpMorphStepDefault(atomic, c.position), c.remaining);
        EXPECT_EQ(data->current, &in[1]);
    }
    // With nothing playing, the step returns 0 whatever the position.
    data->current = nullptr;
    EXPECT_FLOAT_EQ(RzpMorphStepDefault(atomic, 3.0f), 0.0f);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

TEST_F(MorphTest, AtomicCopyPlaysTheSameInterpolatorOnlyForItsOwnGeometry) {
    RzPolyGeometry *g = LoopGeometry();
    RzpMorphInterpolator *in = RzpMorphGeometryGetData(g)->interpolators;
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, g, 0);
    RzpMorphAtomicData *data = RzpMorphAtomicGetData(atomic);
    data->current = &in[1];
    data->position = 1.0f;
    // This records whose interpolator is playing; the copy carries it over when it matches the
    // atomic's own geometry.
    data->geometry = g;

    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    const RzpMorphAtomicData *copied = RzpMorphAtomicGetData(copy);
    EXPECT_EQ(copied->current, &in[1]);
    EXPECT_EQ(copied->geometry, g);
    // The copy's render interpolation must be filled from in[1], not just the plug-in's data.
    EXPECT_EQ(copy->interpolation.startTarget, 1);
    EXPECT_EQ(copy->interpolation.endTarget, 0);
    EXPECT_FLOAT_EQ(copy->interpolation.duration, 4.0f);
    EXPECT_FLOAT_EQ(copy->interpolation.recipDuration, 0.25f);
    EXPECT_FLOAT_EQ(copy->interpolation.position, 1.0f);
    // Just the low two flag bits are compared, so other bits may differ.
    EXPECT_EQ(copy->interpolation.flags & 0x03u, 0x03u);
    RzDrawableAtomicDelete(copy);

    // The interpolator belongs to another geometry: the copy plays nothing.
    data->geometry = nullptr;
    copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RzpMorphAtomicGetData(copy)->current, nullptr);
    EXPECT_EQ(RzpMorphAtomicGetData(copy)->geometry, nullptr);
    RzDrawableAtomicDelete(copy);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(g);
}

TEST_F(MorphTest, GeometryCopyHasItsOwnChain) {
    RzPolyGeometry *g = LoopGeometry();
    RzPolyGeometry *other = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    // The registry copy is called directly, so the plug-in's copy handler runs without the rest of
    // a geometry clone.
    RzExtensionRegistryCopy(RzPolyGeometryRegistry(), other, g);
    const RzpMorphGeometryData *data = RzpMorphGeometryGetData(other);
    ASSERT_EQ(data->count, 2);
    EXPECT_NE(data->interpolators, RzpMorphGeometryGetData(g)->interpolators);
    // Copying the pointers as they stand would leave them leading into g's array; they have to be
    // moved to the new one.
    EXPECT_EQ(data->interpolators[0].next, &data->interpolators[1]);
    EXPECT_EQ(data->interpolators[1].next, &data->interpolators[0]);
    // Two live blocks, one array for each geometry.
    EXPECT_EQ(rztest::Allocator().liveByHint[RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_MORPH_PLUGIN_ID)], 2);
    RzPolyGeometryRelease(other);
    RzPolyGeometryRelease(g);
}

}  // namespace
