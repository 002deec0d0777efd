// Skin rendering on the Direct3D 9 device under Wine: the device limits and
// the skin pipelines made at engine start, with software and with hardware
// vertex processing, and vertex declarations of shader-skinned geometry
// under injected declaration-type caps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "balight.h"
#include "basync.h"
#include "bawldmod.h"
#include "baworld.h"
#include "baworobj.h"
#include "d3d9fixture.h"
#include "d3d9lights.h"
#include "d3d9rendst.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "d3d9vertexshader.h"
#include "d3d9worldpipe.h"
#include "pipe/p2/p2core.h"
#include "rzphanim.h"
#include "batextur.h"
#include "d3d9rasterext.h"
#include "rzpmatfxd3d9.h"
#include "rzpskind3d9.h"

namespace {

using rzd3d9test::DriverTest;

class SkinPipelineTest : public DriverTest, public ::testing::WithParamInterface<bool> {
protected:
    SkinPipelineTest() { options.softwareTransform = GetParam(); }
    void BeforeOpen() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinD3D9Attach());
    }
};

TEST_P(SkinPipelineTest, PipelinesAndDeviceLimits) {
    const bool software = GetParam();
    if (!software && !RzD3D9HasHardwareVertexProcessing()) GTEST_SKIP() << "no hardware vertex processing";
    const RzpSkinDeviceLimits *limits = RzpSkinDeviceLimitsCurrent();
    EXPECT_EQ(limits->shadersUsable, software ? 0 : 1);
    // Wine reports 256 vertex-shader constants: (256 - 12) / 3 bones.
    EXPECT_EQ(limits->maxPaletteBones, software ? 0u : 81u);

    RzRenderPipeline *plain = RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_PLAIN);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pluginId, static_cast<RzUInt32>(RZP_SKIN_PLUGIN_ID));
    EXPECT_EQ(plain->pluginData, RZP_SKIN_D3D9_PIPELINE_PLAIN);
    EXPECT_NE(RzRenderPipelineNodeNamed(plain, RZP_SKIN_D3D9_NODE_NAME, nullptr, nullptr), nullptr);
    const RzpSkinD3D9NodeCallbacks *cb = RzpSkinD3D9PipelineCallbacks(plain);
    ASSERT_NE(cb, nullptr);
    // The world pipelines' fixed-function draw and lighting.
    EXPECT_EQ(cb->render, &RzD3D9RenderDefault);
    EXPECT_EQ(cb->lighting, &RzD3D9AtomicLightingDefault);
    // Without usable shaders the five shader slots stay empty.
    EXPECT_EQ(cb->keyBegin == nullptr, software);
    EXPECT_EQ(cb->shaderLights == nullptr, software);
    EXPECT_EQ(cb->meshDraw == nullptr, software);
    // No material-effects plug-in: no material-effects skin pipeline.
    EXPECT_EQ(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_MATFX), nullptr);
}

INSTANTIATE_TEST_SUITE_P(VertexProcessing, SkinPipelineTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Software" : "Hardware"; });

// Declarations of shader-skinned geometry on a device whose declaration
// types are replaced: the element types chosen, and the device takes them.
struct DeclCase {
    const char *name;
    RzUInt32 declTypes;
    RzUInt32 maxWeights;
    BYTE weightType;  // 0xFF: no weights element
    BYTE indexType;
};

class SkinDeclarationTest : public DriverTest, public ::testing::WithParamInterface<DeclCase> {
protected:
    SkinDeclarationTest() { options.softwareTransform = false; }
    void BeforeOpen() override {
        const RzUInt32 types = GetParam().declTypes;
        rzd3d9test::Inject().caps = [types](D3DCAPS9 &caps) { caps.DeclTypes = types; };
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpSkinD3D9Attach());
    }
};

TEST_P(SkinDeclarationTest, ElementTypesFollowTheCaps) {
    if (!RzD3D9HasHardwareVertexProcessing()) GTEST_SKIP() << "no hardware vertex processing";
    const DeclCase &c = GetParam();
    ASSERT_EQ(RzD3D9DeviceCapabilities()->DeclTypes, c.declTypes);
    RzPolyGeometry *geometry = RzPolyGeometryNew(3, 1, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_TEXTURED);
    ASSERT_NE(geometry, nullptr);
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(RzpSkinAllocateData(skin, 2, 2, 3), nullptr);
    skin->maxWeights = c.maxWeights;
    RzpSkinGeometrySetSkin(geometry, skin);

    D3DVERTEXELEMENT9 elements[17];
    RzUInt32 stride[2];
    RzUInt16 mask[2];
    const RzUInt32 count =
        RzpSkinD3D9Elements(geometry, skin, RZ_TRUE, 0, RZ_FALSE, c.declTypes, elements, stride, mask);
    BYTE weights = 0xFF, indices = 0xFF, normal = 0xFF;
    for (RzUInt32 i = 0; i < count; ++i) {
        EXPECT_EQ(elements[i].Stream, 0);
        if (elements[i].Usage == D3DDECLUSAGE_BLENDWEIGHT) weights = elements[i].Type;
        if (elements[i].Usage == D3DDECLUSAGE_BLENDINDICES) indices = elements[i].Type;
        if (elements[i].Usage == D3DDECLUSAGE_NORMAL) normal = elements[i].Type;
    }
    EXPECT_EQ(weights, c.weightType);
    EXPECT_EQ(indices, c.indexType);
    EXPECT_EQ(normal, (c.declTypes & D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3);
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    EXPECT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &declaration));
    if (declaration) RzD3D9ReleaseVertexDeclaration(declaration);
    RzPolyGeometryRelease(geometry);
}

const DeclCase kDeclCases[] = {
    {"Wine2Weights", 0x30F, 2, D3DDECLTYPE_SHORT2N, D3DDECLTYPE_SHORT2},
    {"Wine4Weights", 0x30F, 4, D3DDECLTYPE_SHORT4N, D3DDECLTYPE_UBYTE4},
    {"OnlyUbyte4n2Weights", D3DDTCAPS_UBYTE4N, 2, D3DDECLTYPE_UBYTE4N, D3DDECLTYPE_SHORT2},
    {"Nothing4Weights", 0, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_SHORT4},
    {"OneWeight", 0x30F, 1, 0xFF, D3DDECLTYPE_SHORT2},
};
INSTANTIATE_TEST_SUITE_P(Caps, SkinDeclarationTest, ::testing::ValuesIn(kDeclCases),
                         [](const ::testing::TestParamInfo<DeclCase> &i) { return i.param.name; });

// ---------------------------------------------------------------------------
// Rendering: a strip of two bones whose second bone a clip turns 90 degrees,
// drawn through the skin node with the world pipelines' own callbacks and
// compared with a reference image drawn from vertices blended here by the
// bind and node matrices directly.

const int kWidth = 160, kHeight = 120;
const int kStripVertices = 6;

struct RenderCase {
    const char *name;
    bool software;
    RzInt32 bones;       // bones of the skin and nodes of the skeleton
    bool shaderSkinned;  // what the instance must choose
    bool lit;            // normals and world lights instead of prelit white
    RzUInt32 weights = 2;  // the skin's weights a vertex: 1 puts the middle pair on the root alone
    RzInt32 bent = 1;      // the node the clip turns, bound at x = 1
};

// A directional light (0.5, 0.25, 0) straight onto the strip's white
// material plus ambient 0.2 give (0.7, 0.45, 0.2).
const RzUInt32 kLitColour = 0xB27333u;

class SkinRenderTest : public DriverTest, public ::testing::WithParamInterface<RenderCase> {
protected:
    SkinRenderTest() {
        options.softwareTransform = GetParam().software;
        options.width = kWidth;
        options.height = kHeight;
    }
    void BeforeOpen() override {
        RzD3D9WorldPipeInstall();
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
        ASSERT_TRUE(RzpSkinD3D9Attach());
    }
    void TearDown() override {
        RzEngineInstance->curWorld = nullptr;
        for (RzLightSource *light : lights) {
            RzFrame *lightFrame = RzLightSourceFrame(light);
            RzLightSourceDelete(light);
            RzFrameDelete(lightFrame);
        }
        if (world) {
            RzBspWorldWithdrawCamera(world, camera);
            RzBspWorldDelete(world);
        }
        if (atomic) RzDrawableAtomicDelete(atomic);
        if (frame) RzFrameDelete(frame);
        if (geometry) RzPolyGeometryRelease(geometry);
        if (material) RzSurfaceMaterialRelease(material);
        RztAnimClipDelete(clip);
        if (skeleton) RzpHAnimSkeletonDelete(skeleton);
        DeleteCamera(camera);
        DriverTest::TearDown();
        RzBspWorldSetPipelineAttach(nullptr);
        RzWorldObjectSetDeviceDataHandlers(nullptr);
        RzD3D9SetChainedRestoreCallback(nullptr);
    }

    void AddLight(RzInt32 kind, RzLightColour colour) {
        RzLightSource *light = RzLightSourceNew(kind);
        ASSERT_NE(light, nullptr);
        lights.push_back(light);
        RzFrame *lightFrame = RzFrameNew();
        ASSERT_NE(lightFrame, nullptr);
        RzLightSourceAttachFrame(light, lightFrame);  // at vector +z: onto the strip
        RzLightSourceSetColour(light, &colour);
        ASSERT_NE(RzBspWorldInsertLight(world, light), nullptr);
    }

    void Build() {
        const RenderCase &c = GetParam();
        camera = NewCamera(kWidth, kHeight, false);
        ASSERT_NE(camera, nullptr);
        RzCameraSetProjectionKind(camera, RZ_CAMERA_PARALLEL);
        const RzV2d window = {1.6f, 1.6f};
        RzCameraSetViewExtent(camera, &window);
        RzCameraSetNearDistance(camera, 0.1f);
        RzCameraSetFarDistance(camera, 100.0f);
        const RzV3d eye = {1.0f, 0.5f, -10.0f};
        RzFrameTranslateBy(RzCameraFrame(camera), &eye, RZ_COMBINE_REPLACE);

        // Vertices at x = 0, 1, 2 (y = -0.25 and 0.25): bone 0 alone, half
        // and half, bone 1 alone. Further vertices (not drawn) use the other
        // bones, so that `bones` bones are in use.
        const RzInt32 n = kStripVertices + (c.bones > 2 ? c.bones - 2 : 0);
        const RzUInt32 format = c.lit ? RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT : RZ_GEOMETRY_PRELIT;
        geometry = RzPolyGeometryNew(n, 4, RZ_GEOMETRY_POSITIONS | format);
        ASSERT_NE(geometry, nullptr);
        material = RzSurfaceMaterialNew();
        RzV3d *p = geometry->morphTargets[0].positions;
        for (RzInt32 v = 0; v < n; ++v) {
            p[v] = v < kStripVertices ? RzV3d{static_cast<RzReal>(v / 2), v % 2 ? 0.25f : -0.25f, 0} : RzV3d{0, 0, 0};
            if (c.lit) {
                geometry->morphTargets[0].normals[v] = {0, 0, -1};  // towards the camera
            } else {
                geometry->prelit[v] = {255, 255, 255, 255};
            }
        }
        const RzUInt16 corners[4][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}};
        for (int t = 0; t < 4; ++t) {
            RzPolyTriangleSetCorners(geometry, &geometry->triangles[t], corners[t][0], corners[t][1], corners[t][2]);
            ASSERT_NE(RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[t], material), nullptr);
        }
        RzMorphShapeComputeSphere(&geometry->morphTargets[0], &geometry->morphTargets[0].sphere);
        ASSERT_NE(RzPolyGeometryCloseEdit(geometry), nullptr);

        RzpSkinData *skin = RzpSkinCreate();
        ASSERT_NE(RzpSkinAllocateData(skin, static_cast<RzUInt32>(c.bones), static_cast<RzUInt32>(c.bones), n),
                  nullptr);
        skin->maxWeights = c.weights;
        for (RzInt32 b = 0; b < c.bones; ++b) {
            RzAffineMatrixSetIdentity(&skin->inverseMatrices[b]);
            skin->usedBones[b] = static_cast<RzUInt8>(b);
        }
        const RzUInt32 bent = static_cast<RzUInt32>(c.bent);
        skin->inverseMatrices[bent].pos.x = -1.0f;  // the bent bone is bound at x = 1
        skin->inverseMatrices[bent].flags = RZ_MATRIX_TYPE_ORTHONORMAL;
        for (RzInt32 v = 0, other = 1; v < n; ++v) {
            RzReal *w = &skin->vertexWeights[4 * v];
            const RzInt32 x = v / 2;
            if (v >= kStripVertices) {
                // The bones the strip does not use, one a vertex.
                if (other == c.bent) ++other;
                w[0] = 1.0f;
                skin->vertexBoneIndices[v] = static_cast<RzUInt32>(other++);
            } else if (x == 1 && c.weights > 1) {
                w[0] = w[1] = 0.5f;
                skin->vertexBoneIndices[v] = bent << 8;
            } else {
                w[0] = 1.0f;
                skin->vertexBoneIndices[v] = x == 2 ? bent : 0u;
            }
        }
        RzpSkinGeometrySetSkin(geometry, skin);

        // The skeleton: node 0 the root, node 1 its child at x = 1; every
        // other node a leaf of the root. A clip of scheme 1 turns node 1 by
        // 90 degrees about z.
        std::vector<RzInt32> flags(static_cast<std::size_t>(c.bones), RzpHAnimNodePush | RzpHAnimNodePop);
        flags[0] = 0;
        flags.back() = RzpHAnimNodePop;
        skeleton = RzpHAnimSkeletonCreate(c.bones, flags.data(), nullptr, 0, sizeof(RzpHAnimInterpFrame));
        ASSERT_NE(skeleton, nullptr);
        clip = RztAnimClipCreate(RZP_HANIM_PLAIN_SCHEME_ID, 2 * c.bones, 1.0f, 0);
        ASSERT_NE(clip, nullptr);
        const RzReal s = 0.70710678f;
        for (RzInt32 k = 0; k < 2 * c.bones; ++k) {
            RzpHAnimPlainKey *key = static_cast<RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(clip, k));
            const RzInt32 node = k % c.bones;
            key->time = k < c.bones ? 0.0f : 1.0f;
            key->prevFrame = k < c.bones ? nullptr
                                         : static_cast<RzpHAnimPlainKey *>(RztAnimClipGetKeyFrame(clip, node));
            key->q = node == c.bent ? RztQuat{0, 0, s, s} : RztQuat{0, 0, 0, 1};
            key->t = node == c.bent ? RzV3d{1, 0, 0} : RzV3d{0, 0, 0};
        }
        ASSERT_TRUE(RztAnimInterpSetClip(skeleton->interpolator, clip));
        RztAnimInterpAddTime(skeleton->interpolator, 0.5f);
        ASSERT_TRUE(RzpHAnimSkeletonComputeMatrices(skeleton));

        frame = RzFrameNew();
        atomic = RzDrawableAtomicNew();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(atomic, nullptr);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);

        if (c.lit) {
            const RzBoundBox box = {{10, 10, 10}, {-10, -10, -10}};
            world = RzBspWorldNew(&box);
            ASSERT_NE(world, nullptr);
            // The camera's world is the current one while it renders.
            ASSERT_NE(RzBspWorldInsertCamera(world, camera), nullptr);
            AddLight(RZ_LIGHT_DIRECTIONAL, {0.5f, 0.25f, 0.0f, 1.0f});
            AddLight(RZ_LIGHT_AMBIENT, {0.2f, 0.2f, 0.2f, 1.0f});
        }
        RzFrameSyncDirty();
    }

    // Clears, draws and reads back the back buffer.
    std::vector<RzUInt32> Frame(const char *name, const std::function<void()> &draw) {
        const RzRGBA black = rzd3d9test::Rgba(0, 0, 0, 255);
        EXPECT_NE(RzCameraClearBuffers(camera, &black, RZ_CAMERA_CLEAR_IMAGE), nullptr);
        EXPECT_NE(RzCameraStartRender(camera), nullptr);
        RzD3D9QueueRenderState(D3DRS_ZENABLE, FALSE);
        RzD3D9QueueRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        RzD3D9SetAlphaBlending(FALSE);
        draw();
        EXPECT_NE(RzCameraFinishRender(camera), nullptr);
        std::vector<RzUInt32> pixels = rzd3d9test::ReadPixels(RzD3D9State.backBuffer, name);
        for (RzUInt32 &pixel : pixels) pixel &= 0xFFFFFFu;
        return pixels;
    }

    // The strip's vertices blended here: sum of w x (v x bind x node).
    std::vector<RzV3d> Reference(bool bent) {
        const RzpSkinData *skin = RzpSkinOfGeometry(geometry);
        std::vector<RzV3d> out;
        for (RzInt32 v = 0; v < kStripVertices; ++v) {
            RzV3d sum = {0, 0, 0};
            for (int k = 0; k < 2; ++k) {
                const RzReal w = skin->vertexWeights[4 * v + k];
                if (w == 0) continue;
                const RzUInt32 bone = (skin->vertexBoneIndices[v] >> (8 * k)) & 0xFF;
                RzAffineMatrix m;
                RzAffineMatrix node = skeleton->matrices[bone];
                const bool bentBone = bone == static_cast<RzUInt32>(GetParam().bent);
                if (!bent) RzAffineMatrixSetIdentity(&node), node.pos = bentBone ? RzV3d{1, 0, 0} : RzV3d{0, 0, 0};
                RzAffineMatrixProduct(&m, &skin->inverseMatrices[bone], &node);
                RzV3d p;
                RzV3dTransformPointPortable(&p, &geometry->morphTargets[0].positions[v], &m);
                RzV3dIncrementScaled(&sum, &p, w);
            }
            out.push_back(sum);
        }
        return out;
    }

    void DrawVertices(const std::vector<RzV3d> &v) {
        struct Vertex {
            float x, y, z;
            D3DCOLOR colour;
        };
        const RzUInt16 corners[4][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}};
        IDirect3DVertexBuffer9 *buffer = nullptr;
        RzUInt32 offset = 0;
        ASSERT_TRUE(RzD3D9StaticVertexRangeAlloc(sizeof(Vertex), 12 * sizeof(Vertex), &buffer, &offset));
        void *data = nullptr;
        ASSERT_TRUE(SUCCEEDED(buffer->Lock(offset, 12 * sizeof(Vertex), &data, 0)));
        Vertex *out = static_cast<Vertex *>(data);
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 3; ++k) out[3 * t + k] = {v[corners[t][k]].x, v[corners[t][k]].y, v[corners[t][k]].z, 0xFFFFFFFFu};
        buffer->Unlock();
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &declaration));
        RzD3D9ApplyWorldMatrix(nullptr);
        RzD3D9QueueRenderState(D3DRS_LIGHTING, FALSE);
        RzD3D9BindPixelShader(nullptr);
        RzD3D9BindVertexShader(nullptr);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RzD3D9BindVertexDeclaration(declaration);
        RzD3D9BindStreamSource(0, buffer, offset, sizeof(Vertex));
        RzD3D9DrawVertices(D3DPT_TRIANGLELIST, 0, 4);
        RzD3D9BindStreamSource(0, nullptr, 0, 0);
        RzD3D9ReleaseVertexDeclaration(declaration);
        RzD3D9StaticVertexRangeFree(sizeof(Vertex), 12 * sizeof(Vertex), buffer, offset);
    }

    static long Differing(const std::vector<RzUInt32> &a, const std::vector<RzUInt32> &b) {
        long n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n + static_cast<long>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }
    static long Lit(const std::vector<RzUInt32> &a) {
        long n = 0;
        for (RzUInt32 p : a) n += p != 0;
        return n;
    }

    RzCamera *camera = nullptr;
    RzPolyGeometry *geometry = nullptr;
    RzSurfaceMaterial *material = nullptr;
    RztAnimClip *clip = nullptr;
    RzpHAnimSkeleton *skeleton = nullptr;
    RzFrame *frame = nullptr;
    RzDrawableAtomic *atomic = nullptr;
    RzBspWorld *world = nullptr;
    std::vector<RzLightSource *> lights;
};

// Pixels of a lit image as the white of the reference wherever they have the
// lit colour (within 2 per channel); every other pixel stays as it is.
std::vector<RzUInt32> LitAsWhite(std::vector<RzUInt32> pixels) {
    for (RzUInt32 &pixel : pixels) {
        bool close = true;
        for (int shift = 0; shift < 24; shift += 8) {
            const int got = static_cast<int>((pixel >> shift) & 0xFF);
            const int want = static_cast<int>((kLitColour >> shift) & 0xFF);
            close = close && got - want <= 2 && want - got <= 2;
        }
        if (close) pixel = 0xFFFFFFu;
    }
    return pixels;
}

TEST_P(SkinRenderTest, BentStripMatchesTheReferenceImage) {
    const RenderCase &c = GetParam();
    if (!c.software && !RzD3D9HasHardwareVertexProcessing()) GTEST_SKIP() << "no hardware vertex processing";
    Build();
    const std::vector<RzUInt32> straight = Frame(nullptr, [&] { DrawVertices(Reference(false)); });
    const std::vector<RzUInt32> reference =
        Frame((std::string("skin_reference_") + c.name).c_str(), [&] { DrawVertices(Reference(true)); });
    ASSERT_GT(Lit(reference), 400);
    ASSERT_GT(Differing(reference, straight), 200);  // the bend shows

    const RzpSkinD3D9NodeCallbacks *cb = RzpSkinD3D9PipelineCallbacks(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_PLAIN));
    ASSERT_NE(cb, nullptr);
    // Two frames: the first builds the instance record, the second reuses it.
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        RzBool drawn = RZ_FALSE;
        std::vector<RzUInt32> image = Frame((std::string("skin_") + c.name).c_str(), [&] {
            drawn = RzpSkinD3D9DrawAtomic(atomic, skeleton, cb);
        });
        if (c.lit) image = LitAsWhite(image);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(RzpSkinOfGeometry(geometry)->hardwareSkinned, c.shaderSkinned ? 1u : 0u);
        // Blended by the processor on a device that transforms vertices: the
        // positions go to the dynamic ring, not to a buffer of their own.
        if (!c.software && !c.shaderSkinned) {
            RzArenaEntry *entry = geometry->arenaEntry ? geometry->arenaEntry : atomic->arenaEntry;
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(static_cast<unsigned>(RzD3D9InstanceHeaderOf(entry)->streams[0].notOwned), 1u);
        }
        // Edges may fall on other pixels; the shapes must agree.
        EXPECT_LE(Differing(image, reference), 40) << "lit " << Lit(image) << " of reference " << Lit(reference);
        RzEngineInstance->renderFrame++;
    }
}

const RenderCase kRenderCases[] = {
    {"SoftwareCpuBlend", true, 2, false, false},
    {"HardwareShader", false, 2, true, false},
    {"Hardware90BonesCpuBlend", false, 90, false, false},
    // As many bones as the hero, the strip bent by the last, with one and
    // with two weights a vertex.
    {"HardwareShader30Bones", false, 30, true, false, 2, 29},
    {"HardwareShader30BonesOneWeight", false, 30, true, false, 1, 29},
    {"SoftwareCpuBlend30BonesOneWeight", true, 30, false, false, 1, 29},
    // Lit: fixed-function lights on the processor path, the shader's light
    // constants on the shader path.
    {"SoftwareCpuBlendLit", true, 2, false, true},
    {"HardwareShaderLit", false, 2, true, true},
    // Too many bones for the shader, lit: positions and normals are the
    // skin's only parts, blended by the processor into the ring.
    {"Hardware90BonesCpuBlendLit", false, 90, false, true},
};
INSTANTIATE_TEST_SUITE_P(Paths, SkinRenderTest, ::testing::ValuesIn(kRenderCases),
                         [](const ::testing::TestParamInfo<RenderCase> &i) { return i.param.name; });

// The material-effects skin pipeline: the strip prelit in dark red with a
// full-shininess blue reflection, drawn by the effects' fixed-function render
// on the processor path and by their shader key and draw on the shader path;
// both add the reflection in one pass.
class SkinMatFxRenderTest : public SkinRenderTest {
protected:
    void BeforeOpen() override {
        SkinRenderTest::BeforeOpen();
        ASSERT_TRUE(RzpMatFxD3D9Attach());
    }
    void TearDown() override {
        if (reflection) RzNamedTextureRelease(reflection);
        SkinRenderTest::TearDown();
    }
    RzNamedTexture *reflection = nullptr;
};

TEST_P(SkinMatFxRenderTest, EnvironmentMapAddsTheReflection) {
    const RenderCase &c = GetParam();
    if (!c.software && !RzD3D9HasHardwareVertexProcessing()) GTEST_SKIP() << "no hardware vertex processing";
    Build();
    for (RzInt32 v = 0; v < geometry->vertexCount; ++v) geometry->prelit[v] = {64, 0, 0, 255};
    RzDeviceRaster *raster = RzDeviceRasterNew(1, 1, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
    ASSERT_NE(raster, nullptr);
    RzD3D9RasterExt(raster)->alpha = 0;
    IDirect3DTexture9 *texture = static_cast<IDirect3DTexture9 *>(RzD3D9RasterExt(raster)->resource);
    D3DLOCKED_RECT rect;
    ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &rect, nullptr, 0)));
    *static_cast<RzUInt32 *>(rect.pBits) = 0xFF000060u;
    texture->UnlockRect(0);
    reflection = RzNamedTextureNew(raster);
    ASSERT_NE(RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap), nullptr);
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    env->envMap.texture = reflection;
    ++reflection->refCount;
    env->envMap.coefficient = 1.0f;

    const RzpSkinD3D9NodeCallbacks *cb = RzpSkinD3D9PipelineCallbacks(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_MATFX));
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->render, &RzpMatFxD3D9Render);
    EXPECT_EQ(cb->meshDraw == &RzpSkinD3D9MatFxMeshDraw, !c.software);
    rzd3d9test::Log().Clear();
    RzBool drawn = RZ_FALSE;
    const std::vector<RzUInt32> image = Frame((std::string("skin_matfx_") + c.name).c_str(), [&] {
        drawn = RzpSkinD3D9DrawAtomic(atomic, skeleton, cb);
    });
    EXPECT_TRUE(drawn);
    EXPECT_EQ(rzd3d9test::Log().Count("DrawIndexedPrimitive") + rzd3d9test::Log().Count("DrawPrimitive"), 1);
    long added = 0, plain = 0;
    for (RzUInt32 p : image) {
        added += p == 0x400060u;
        plain += p == 0x400000u;
    }
    EXPECT_GT(added, 400);
    EXPECT_EQ(plain, 0);
}

const RenderCase kMatFxCases[] = {
    {"SoftwareCpuBlend", true, 2, false, false},
    {"HardwareShader", false, 2, true, false},
};
INSTANTIATE_TEST_SUITE_P(Paths, SkinMatFxRenderTest, ::testing::ValuesIn(kMatFxCases),
                         [](const ::testing::TestParamInfo<RenderCase> &i) { return i.param.name; });

}  // namespace
