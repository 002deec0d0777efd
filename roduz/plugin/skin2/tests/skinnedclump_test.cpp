// The animation fixture writers read back through the engine: a two-bone
// skinned clump (skeleton list on the root, node ids on the frames, skin on
// the geometry) and a plain clip in its animation chunk.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworld.h"
#include "fxanim.h"
#include "fxclump.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztanim.h"
#include "rztestsupport.h"
#include "rzwldids.h"
#include "stdkey.h"

namespace {

// Attaches the world, animation, skeleton and skin plug-ins, so that a clump or clip built by the
// fixture writers can be read back with its extension data.
class AnimFixtureTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinAttach());
    }
    // The object read from the first chunk of the type in the bytes, or null.
    template <typename T>
    static T *ReadBack(const rzfix::Bytes &bytes, RzUInt32 type, T *(*read)(RzByteStream *)) {
        // The stream reads straight from the vector's memory, so bytes must outlive the call. T is
        // deduced from the reader function, and the caller owns the object returned.
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        T *object = nullptr;
        if (s && RzByteStreamSeekChunk(s, type, nullptr, nullptr)) object = read(s);
        if (s) RzByteStreamClose(s, nullptr);
        return object;
    }
};

RzDrawableAtomic *FirstAtomic(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    // Null ends the walk; if it went on, data would be left holding the last atomic instead of the
    // first.
    return nullptr;
}

TEST_F(AnimFixtureTest, SkinnedClumpReadsWithItsSkeletonAndSkin) {
    RzPolyGeometry *g = RzPolyGeometryNew(3, 1, RZ_GEOMETRY_POSITIONS);
    ASSERT_NE(g, nullptr);
    RzPolyTriangleSetCorners(g, &g->triangles[0], 0, 1, 2);
    ASSERT_NE(RzPolyGeometryCloseEdit(g), nullptr);
    rzfix::SkinFixture skin;
    skin.inverseBind.resize(2);
    RzAffineMatrixSetIdentity(&skin.inverseBind[0]);
    RzAffineMatrixSetIdentity(&skin.inverseBind[1]);
    skin.inverseBind[1].pos.y = -2.0f;
    skin.vertices.resize(3);
    // Vertex 1 keeps the fixture's default weights and just moves its first bone to 1, which is
    // checked below in the low byte of its index word.
    skin.vertices[1].bones[0] = 1;
    // Half on bone 1 and half on bone 0. This is the vertex that brings the skin to two weights.
    skin.vertices[2] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0.0f, 0.0f}};
    ASSERT_TRUE(rzfix::SkinGeometry(g, skin));
    rzfix::SkinFixture wrongCount = skin;
    // Two vertex entries against a geometry of three vertices must be refused. The geometry
    // already carries the good skin, and the checks after reading expect that one.
    wrongCount.vertices.pop_back();
    EXPECT_FALSE(rzfix::SkinGeometry(g, wrongCount));

    rzfix::ClumpFixture fixture;
    fixture.frames.resize(2);
    // The root carries id 7 and the whole node list: id 7 at index 0 and id 9 at index 1, the
    // latter with the pop flag.
    fixture.frames[0].extensions = {rzfix::SkeletonExtension(7, {{7, 0}, {9, RzpHAnimNodePop}})};
    fixture.frames[1].parent = 0;
    fixture.frames[1].pos = {0.0f, 2.0f, 0.0f};
    // With no node list, this extension gives the child frame just its id.
    fixture.frames[1].extensions = {rzfix::SkeletonExtension(9)};
    fixture.geometries = {g};
    fixture.atomics = {rzfix::AtomicFixture{}};
    const rzfix::Bytes bytes = rzfix::ClumpChunk(fixture);
    // The chunk bytes are complete by now, so the geometry can go before the clump is read.
    RzPolyGeometryRelease(g);

    RzClumpModel *clump = ReadBack(bytes, rzID_CLUMP, RzClumpModelChunkRead);
    ASSERT_NE(clump, nullptr);
    RzFrame *root = RzClumpModelFrame(clump);
    const RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonOfFrame(root);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->nodeCount, 2);
    // Id 9 is the second entry of the list, hence index 1. The child frame must carry the same id
    // for the list and the hierarchy to fit together.
    EXPECT_EQ(RzpHAnimIdToIndex(skeleton, 9), 1);
    EXPECT_EQ(RzpHAnimNodeIdOfFrame(root->child), 9);
    RzDrawableAtomic *atomic = nullptr;
    RzClumpModelEachAtomic(clump, FirstAtomic, &atomic);
    ASSERT_NE(atomic, nullptr);
    const RzpSkinData *read = RzpSkinOfGeometry(atomic->geometry);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->boneCount, 2u);
    EXPECT_EQ(read->maxWeights, 2u);
    // The inverse of the child frame's y offset of 2.
    EXPECT_EQ(read->inverseMatrices[1].pos.y, -2.0f);
    EXPECT_EQ(read->vertexBoneIndices[1] & 0xFFu, 1u);
    RzClumpModelDelete(clump);
}

TEST_F(AnimFixtureTest, PlainClipReadsBackWithEachKeyLinkedToItsNode) {
    const RztQuat turned = {0.0f, 0.0f, 0.70710678f, 0.70710678f};
    // Each entry is node, time and an optional rotation. After the two starting keys, the others
    // follow in the order in which their node's preceding key falls: times 0, 0 and 1. That is why
    // node 0 at time 2 stands before node 1 at time 1.
    RztAnimClip *clip = rzfix::PlainClip(2.0f, {{0, 0.0f}, {1, 0.0f}, {0, 2.0f}, {1, 1.0f, turned}, {1, 2.0f}});
    ASSERT_NE(clip, nullptr);
    // A negative node index yields no clip at all.
    EXPECT_EQ(rzfix::PlainClip(1.0f, {{-1, 0.0f}}), nullptr);
    const rzfix::Bytes bytes = rzfix::ClipChunk(clip);
    RztAnimClipDelete(clip);

    RztAnimClip *read = ReadBack(bytes, RZT_ANIM_CHUNK_CLIP, RztAnimClipReadStream);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->duration, 2.0f);
    // Stops the test on a mismatch, because the checks below index keys up to 4.
    ASSERT_EQ(read->frameCount, 5);
    const RzpHAnimPlainKey *keys = static_cast<const RzpHAnimPlainKey *>(read->frames);
    EXPECT_EQ(keys[0].prevFrame, nullptr);
    // The links are compared with addresses inside the clip just read, so they must point into its
    // own key block. Key 2 belongs to node 0 and skips key 1, which belongs to node 1.
    EXPECT_EQ(keys[2].prevFrame, &keys[0]);
    EXPECT_EQ(keys[3].prevFrame, &keys[1]);
    // Node 1 has three keys, so its chain runs from 4 to 3 to 1.
    EXPECT_EQ(keys[4].prevFrame, &keys[3]);
    EXPECT_EQ(keys[3].q.z, turned.z);
    RztAnimClipDelete(read);
}

} // namespace
