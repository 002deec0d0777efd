// Skins on geometries: the skin sub-chunk inside a geometry chunk, ordering
// on attachment, plug-in data written after the skin, native geometry and
// the life of the skin record with its geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bageomet.h"
#include "baworld.h"
#include "plcore/babinary.h"
#include "plcore/batkbin.h"
#include "rzwldids.h"
#include "rzpskin.h"
#include "rztestsupport.h"

namespace {

// Both halves of this hint must match what the skin plug-in passes when it allocates its record on
// a geometry. The zero counts at the end of the tests look it up among the live allocations, so
// with a different value they would pass without proving anything.
const RzMemoryHint kGeomSkinHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_SKIN_PLUGIN_ID);
const RzInt32 kAfterId = 0x7F7;  // a plug-in whose sub-chunk follows the skin's

// Offset of the four-byte extension slot inside a geometry. It is -1 until Attach registers the
// extension, and the stream handlers take the offset from here, not from their arguments.
RzInt32 afterOffset = -1;
// Ignores the length it is given and consumes one word, so it must stay in step with AfterSize. It
// reads the right value only if the skin reader before it consumed exactly its own sub-chunk.
RzByteStream *AfterRead(RzByteStream *s, RzInt32, void *o, RzInt32, RzInt32) {
    return RzByteStreamReadUInt32(s, RZ_EXT_DATA(o, afterOffset, RzUInt32));
}
// The const_cast is there for RZ_EXT_DATA; the geometry is read, not changed.
RzByteStream *AfterWrite(RzByteStream *s, RzInt32, const void *o, RzInt32, RzInt32) {
    return RzByteStreamWriteUInt32(s, *RZ_EXT_DATA(const_cast<void *>(o), afterOffset, RzUInt32));
}
// Must equal the bytes AfterWrite emits, because the sub-chunk length comes from here.
RzInt32 AfterSize(const void *, RzInt32, RzInt32) { return 4; }

class GeometrySkinTest : public rztest::EngineTest {
protected:
    void Attach() override {
        // The skin is attached before kAfterId is registered, which puts the test word behind the
        // skin in the stream. Reversing the two would leave nothing after the skin to show a
        // reader that consumed too much or too little.
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        afterOffset = RzPolyGeometryAddExtension(4, kAfterId, nullptr, nullptr, nullptr);
        ASSERT_GE(afterOffset, 0);
        ASSERT_GE(RzPolyGeometryAddStreamHandlers(kAfterId, AfterRead, AfterWrite, AfterSize), 0);
    }

    // Serialises the geometry and returns its bytes. Closing the stream hands its buffer over
    // through r, so the bytes are copied out and the buffer is then freed with the engine's
    // allocator. The geometry stays with the caller.
    std::vector<RzUInt8> Write(const RzPolyGeometry *g) {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        EXPECT_NE(RzPolyGeometryChunkWrite(g, s), nullptr);
        RzMemoryStreamResult r = {nullptr, 0};
        RzByteStreamClose(s, &r);
        std::vector<RzUInt8> out(static_cast<RzUInt8 *>(r.buffer), static_cast<RzUInt8 *>(r.buffer) + r.length);
        RzEngineFree(r.buffer);
        return out;
    }
    // Returns null both when no geometry chunk is found and when its reader fails. A geometry that
    // does come back belongs to the caller, who must release it.
    RzPolyGeometry *Read(const std::vector<RzUInt8> &bytes) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzPolyGeometry *g = nullptr;
        if (RzByteStreamSeekChunk(s, rzID_POLYGEOMETRY, nullptr, nullptr)) g = RzPolyGeometryChunkRead(s);
        RzByteStreamClose(s, nullptr);
        return g;
    }
    // Three vertices, two bones; vertex 0 weighs (0.25, 0.75) on bones (1, 0).
    RzpSkinData *ThreeVertexSkin() {
        RzpSkinData *skin = RzpSkinCreate();
        EXPECT_NE(RzpSkinAllocateData(skin, 2, 2, 3), nullptr);
        // Four weights per vertex whatever maxWeights says, so three vertices take 12 floats.
        const float w[12] = {0.25f, 0.75f, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0};
        std::memcpy(skin->vertexWeights, w, sizeof w);
        skin->vertexBoneIndices[0] = 0x0001u;
        // Byte 0 goes with the first weight: vertex 1 has weight 1 on bone 0, and the 1 in byte 1
        // pairs with a zero weight.
        skin->vertexBoneIndices[1] = 0x0100u;
        skin->vertexBoneIndices[2] = 0x0001u;
        // The used bones are listed in descending order on purpose, so that the sort on attach has
        // a visible effect.
        skin->usedBones[0] = 1;
        skin->usedBones[1] = 0;
        skin->maxWeights = 2;
        for (int b = 0; b < 2; ++b) {
            RzAffineMatrixSetIdentity(&skin->inverseMatrices[b]);
            // Bone 0 gets y = 1 and bone 1 gets y = 2, so a swapped or lost matrix shows after
            // reading.
            skin->inverseMatrices[b].pos.y = 1.0f + b;
        }
        return skin;
    }
};

TEST_F(GeometrySkinTest, SkinTravelsWithItsGeometryAndIsOrderedOnAttach) {
    RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(RzPolyGeometryCloseEdit(g), nullptr);
    *RZ_EXT_DATA(g, afterOffset, RzUInt32) = 0xC0FFEEu;
    RzpSkinData *skin = ThreeVertexSkin();
    RzpSkinGeometrySetSkin(g, skin);
    EXPECT_EQ(RzpSkinOfGeometry(g), skin);
    EXPECT_EQ(skin->usedBones[0], 0);  // sorted on attach
    // Put vertex 0 back in stream order (0.25, 0.75) on (1, 0), as a writer
    // that does not sort would have stored it.
    skin->vertexWeights[0] = 0.25f;
    skin->vertexWeights[1] = 0.75f;
    skin->vertexBoneIndices[0] = 0x0001u;
    const std::vector<RzUInt8> first = Write(g);
    // The first geometry goes before the read, so the bytes are all the second one can be built
    // from.
    RzPolyGeometryRelease(g);

    RzPolyGeometry *read = Read(first);
    ASSERT_NE(read, nullptr);
    const RzpSkinData *back = RzpSkinOfGeometry(read);
    ASSERT_NE(back, nullptr);
    // Reading sorts the pairs by falling weight and moves the bone bytes along with them: (0.25,
    // 0.75) on (1, 0) becomes (0.75, 0.25) on (0, 1), which turns index word 0x0001 into 0x0100.
    EXPECT_EQ(back->vertexWeights[0], 0.75f);
    EXPECT_EQ(back->vertexWeights[1], 0.25f);
    EXPECT_EQ(back->vertexBoneIndices[0] & 0xFFFFu, 0x0100u);
    EXPECT_EQ(back->inverseMatrices[1].pos.y, 2.0f);
    EXPECT_EQ(*RZ_EXT_DATA(read, afterOffset, RzUInt32), 0xC0FFEEu);  // the next sub-chunk parsed
    const std::vector<RzUInt8> second = Write(read);
    // Just the sizes can match here, since vertex 0 was reordered between the two writes. From the
    // second write on the order is settled, so the next round trip is compared byte for byte.
    EXPECT_EQ(second.size(), first.size());
    RzPolyGeometry *again = Read(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Write(again), second);
    RzPolyGeometryRelease(read);
    RzPolyGeometryRelease(again);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kGeomSkinHint), 0u);
}

TEST_F(GeometrySkinTest, CorruptSkinFailsTheGeometryRead) {
    RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    RzPolyGeometryCloseEdit(g);
    RzpSkinGeometrySetSkin(g, ThreeVertexSkin());
    std::vector<RzUInt8> bytes = Write(g);
    RzPolyGeometryRelease(g);
    // The skin header word is the first body word of sub-chunk 0x116.
    const RzUInt8 id[4] = {0x16, 0x01, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), id, id + 4);
    ASSERT_NE(at, bytes.end());
    // Skips the three 32-bit words of the sub-chunk header, the id being the first of them, to
    // reach the body.
    const std::size_t header = static_cast<std::size_t>(at - bytes.begin()) + 12;
    // The used-bone list follows the four-byte header word. With two bones, indices 0 and 1 are
    // valid.
    bytes[header + 4] = 9;  // used bone 9 of 2
    EXPECT_EQ(Read(bytes), nullptr);
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZP_SKIN_PLUGIN_ID);
    EXPECT_EQ(e.code, RZP_SKIN_ERR_BAD_SKIN);
    // The partly read skin has to be freed on the failure path too, not just the geometry.
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kGeomSkinHint), 0u);
}

TEST_F(GeometrySkinTest, NativeGeometryNeverWritesItsSkin) {
    RzPolyGeometry *g = RzPolyGeometryNew(0, 0, RZ_GEOMETRY_NATIVE);
    ASSERT_NE(g, nullptr);
    // Measured with no skin attached. Comparing against this baseline leaves out what the other
    // extensions add, such as the four bytes of AfterSize.
    const RzInt32 without = RzExtensionChunkSize(RzPolyGeometryRegistry(), g);
    RzpSkinData *skin = RzpSkinCreate();
    // Sets a bone count without allocating any arrays, so the record does not look empty although
    // there is no data behind it.
    skin->boneCount = 12;
    RzpSkinGeometrySetSkin(g, skin);
    EXPECT_EQ(RzExtensionChunkSize(RzPolyGeometryRegistry(), g), without);
    RzPolyGeometryRelease(g);  // the skin goes with its geometry
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kGeomSkinHint), 0u);
}

}  // namespace
