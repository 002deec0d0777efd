// Skins on atomics read from clump chunks: the skin pipeline an atomic gets
// after its read (from the pipeline-rights word, else from the material-effects
// mark) and the older skin form that atomic chunks carry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "baworld.h"
#include "fxclump.h"
#include "plcore/babinary.h"
#include "rzpskin.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

// Stand-ins for the device's skin pipelines: only their addresses matter.
char plainPipeline;
char matFxPipeline;
RzRenderPipeline *Plain() { return reinterpret_cast<RzRenderPipeline *>(&plainPipeline); }
RzRenderPipeline *MatFx() { return reinterpret_cast<RzRenderPipeline *>(&matFxPipeline); }

RzBool PlatformOpen(RzUInt32 flags, RzRenderPipeline **pipelines) {
    if (flags & RZP_SKIN_CREATE_PLAIN) pipelines[RZP_SKIN_PIPELINE_SLOT_PLAIN] = Plain();
    if (flags & RZP_SKIN_CREATE_MATFX) pipelines[RZP_SKIN_PIPELINE_SLOT_MATFX] = MatFx();
    return RZ_TRUE;
}
void PlatformClose(RzRenderPipeline **pipelines) {
    for (int slot = 0; slot < RZP_SKIN_PIPELINE_SLOTS; ++slot) pipelines[slot] = nullptr;
}
const RzpSkinPlatform kPlatform = {RzpSkinPlatformOps::kVersion, PlatformOpen, PlatformClose, nullptr};

// New atomics carry the material-effects mark while this is set.
bool markAtomics = false;
RzInt32 matFxOffset = -1;
void *MarkConstruct(void *object, RzInt32, RzInt32) {
    *RZ_EXT_DATA(object, matFxOffset, RzUInt8) = markAtomics ? 1 : 0;
    return object;
}

class AtomicSkinTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinAttach());
        // Atomic data under the material-effects id, so that type 2 keeps its
        // own pipeline; its first byte is the material-effects mark.
        markAtomics = false;
        matFxOffset = RzDrawableAtomicAddExtension(4, RZP_SKIN_MATFX_PLUGIN_ID, MarkConstruct, nullptr, nullptr);
        ASSERT_GE(matFxOffset, 0);
        ASSERT_TRUE(RzEngineAttachPlatform(&kPlatform));
    }

    // A three-vertex geometry, with a one-bone skin when asked.
    RzPolyGeometry *Geometry(bool skinned) {
        RzPolyGeometry *g = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
        EXPECT_NE(g, nullptr);
        EXPECT_NE(RzPolyGeometryCloseEdit(g), nullptr);
        if (skinned) {
            RzpSkinData *skin = RzpSkinCreate();
            EXPECT_NE(RzpSkinAllocateData(skin, 1, 1, 3), nullptr);
            for (int v = 0; v < 3; ++v) {
                const float w[4] = {1, 0, 0, 0};
                std::memcpy(&skin->vertexWeights[4 * v], w, sizeof w);
                skin->vertexBoneIndices[v] = 0;
            }
            skin->usedBones[0] = 0;
            skin->maxWeights = 1;
            RzAffineMatrixSetIdentity(&skin->inverseMatrices[0]);
            RzpSkinGeometrySetSkin(g, skin);
        }
        return g;
    }

    // Reads a clump of one atomic on geometry g and hands back that atomic
    // (the clump is kept in `clump` for deletion).
    RzDrawableAtomic *ReadAtomic(RzPolyGeometry *g, const std::vector<rzfix::SubChunk> &atomicExtensions) {
        rzfix::ClumpFixture fixture;
        fixture.frames.push_back(rzfix::FrameFixture{});
        fixture.geometries.push_back(g);
        rzfix::AtomicFixture atomic;
        atomic.extensions = atomicExtensions;
        fixture.atomics.push_back(atomic);
        const rzfix::Bytes bytes = rzfix::ClumpChunk(fixture);
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        clump = nullptr;
        if (RzByteStreamSeekChunk(s, rzID_CLUMP, nullptr, nullptr)) clump = RzClumpModelChunkRead(s);
        RzByteStreamClose(s, nullptr);
        if (!clump) return nullptr;
        RzDrawableAtomic *first = nullptr;
        RzClumpModelEachAtomic(
            clump,
            [](RzDrawableAtomic *a, void *data) -> RzDrawableAtomic * {
                *static_cast<RzDrawableAtomic **>(data) = a;
                return nullptr;
            },
            &first);
        return first;
    }

    RzClumpModel *clump = nullptr;
};

// The pipeline after the read: the rights word names the type (2 keeps the
// material-effects pipeline, 3 falls back to plain without its plug-in);
// without rights the material-effects mark decides; an atomic without skin
// keeps no pipeline whatever the rights say.
TEST_F(AtomicSkinTest, ReadAtomicGetsItsSkinPipeline) {
    struct Case {
        const char *name;
        bool skinned;
        std::vector<rzfix::SubChunk> extensions;
        RzRenderPipeline *expected;
    };
    const Case cases[] = {
        {"plain, no rights", true, {}, Plain()},
        {"rights type 1", true, {rzfix::PipelineRights(RZP_SKIN_PLUGIN_ID, RzpSkinPipelinePlain)}, Plain()},
        {"rights type 2", true, {rzfix::PipelineRights(RZP_SKIN_PLUGIN_ID, RzpSkinPipelineMatFx)}, MatFx()},
        {"rights type 3", true, {rzfix::PipelineRights(RZP_SKIN_PLUGIN_ID, RzpSkinPipelineExtra)}, Plain()},
        {"no skin, rights type 2", false, {rzfix::PipelineRights(RZP_SKIN_PLUGIN_ID, RzpSkinPipelineMatFx)},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzPolyGeometry *g = Geometry(c.skinned);
        RzDrawableAtomic *atomic = ReadAtomic(g, c.extensions);
        RzPolyGeometryRelease(g);
        ASSERT_NE(clump, nullptr);
        ASSERT_NE(atomic, nullptr);
        EXPECT_EQ(RzpSkinOfGeometry(atomic->geometry) != nullptr, c.skinned);
        EXPECT_EQ(atomic->pipeline, c.expected);
        RzClumpModelDelete(clump);
    }
}

// The material-effects mark in the atomic's data selects that pipeline when
// no rights word is read.
TEST_F(AtomicSkinTest, MarkedAtomicWithoutRightsGetsMatFxPipeline) {
    markAtomics = true;
    RzPolyGeometry *g = Geometry(true);
    RzDrawableAtomic *atomic = ReadAtomic(g, {});
    RzPolyGeometryRelease(g);
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->pipeline, MatFx());
    RzClumpModelDelete(clump);
}

// The older form: the skin travels in the atomic chunk and lands on a
// geometry that has none; a geometry with a skin keeps its own.
rzfix::Bytes OlderSkinBody(RzUInt32 boneIndex, RzReal posY) {
    rzfix::Body b;
    b.u32(2).u32(0);                                            // bone count, unused word
    for (int v = 0; v < 3; ++v) b.u32(boneIndex);               // bone indices
    for (int v = 0; v < 3; ++v) b.f32(1).f32(0).f32(0).f32(0);  // weights
    for (int bone = 0; bone < 2; ++bone) {
        b.u32(0).u32(0).u32(0);  // three words skipped per bone
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, posY + static_cast<float>(bone), 0, 0};
        for (float f : m) b.f32(f);
    }
    return b.bytes;
}

TEST_F(AtomicSkinTest, OlderAtomicSkinFormReads) {
    RzPolyGeometry *g = Geometry(false);
    RzDrawableAtomic *atomic = ReadAtomic(g, {{RZP_SKIN_PLUGIN_ID, OlderSkinBody(1, 5.0f)}});
    RzPolyGeometryRelease(g);
    ASSERT_NE(atomic, nullptr);
    const RzpSkinData *skin = RzpSkinOfGeometry(atomic->geometry);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->boneCount, 2u);
    EXPECT_EQ(skin->vertexCount, 3);
    EXPECT_EQ(skin->vertexBoneIndices[2] & 0xFFu, 1u);
    EXPECT_EQ(skin->vertexWeights[8], 1.0f);
    EXPECT_EQ(skin->inverseMatrices[1].pos.y, 6.0f);
    EXPECT_EQ(atomic->pipeline, Plain());  // skinned by the read, so it gets the skin pipeline
    RzClumpModelDelete(clump);

    // A bone index past the bone count fails the read with nothing left.
    g = Geometry(false);
    EXPECT_EQ(ReadAtomic(g, {{RZP_SKIN_PLUGIN_ID, OlderSkinBody(7, 0.0f)}}), nullptr);
    RzPolyGeometryRelease(g);
    EXPECT_EQ(clump, nullptr);
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.code, RZP_SKIN_ERR_BAD_SKIN);

    // A geometry that already has skin keeps it; the chunk is skipped.
    g = Geometry(true);
    atomic = ReadAtomic(g, {{RZP_SKIN_PLUGIN_ID, OlderSkinBody(1, 5.0f)}});
    RzPolyGeometryRelease(g);
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(RzpSkinOfGeometry(atomic->geometry)->boneCount, 1u);
    RzClumpModelDelete(clump);
}

}  // namespace
