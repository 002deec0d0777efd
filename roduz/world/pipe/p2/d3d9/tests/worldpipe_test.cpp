// The world-sector and atomic pipelines drawing into a real device: the
// milestone scene (a prelit two-sector world and a lit model read from
// chunks, with lights, through a camera), and the per-mesh states.
#include <cmath>

#include "babinwor.h"
#include "baframe.h"
#include "basync.h"
#include "baworobj.h"
#include "bawrender.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"
#include "fxclump.h"
#include "fxworld.h"
#include "plcore/baresour.h"
#include "rztestsupport.h"
#include "rzwldids.h"
#include "worldscene.h"

namespace {

using namespace worldscene;
using rzd3d9test::Log;

bool Near(int value, int expected, int tolerance = 8) { return std::abs(value - expected) <= tolerance; }

// A sector of one quad in the plane z with one prelit colour.
rzfix::SectorFixture QuadSector(const Quad &q, RzRGBA colour) {
    rzfix::SectorFixture s;
    s.positions = {{q.x0, q.y0, q.z}, {q.x1, q.y0, q.z}, {q.x1, q.y1, q.z}, {q.x0, q.y1, q.z}};
    s.prelit = {colour, colour, colour, colour};
    s.triangles = {RzPolyTriangle{{0, 1, 2}, 0}, RzPolyTriangle{{0, 2, 3}, 0}};
    return s;
}

class WorldPipeTest : public SceneTest {};

// ---------------------------------------------------------------------------
// Milestone scene

// A clump of one frame and one atomic: the quad from (-1, -1) to (1, 1) at
// depth 4 in a white material, of the given geometry flags; null when it
// could not be read.
RzClumpModel *QuadClump(RzUInt32 flags) {
    RzSurfaceMaterial *white = RzSurfaceMaterialNew();
    RzPolyGeometry *quad = QuadGeometry({-1, -1, 1, 1, 4}, flags, white);
    RzClumpModel *clump = nullptr;
    if (quad) {
        rzfix::ClumpFixture cf;
        cf.frames = {rzfix::FrameFixture{}};
        cf.geometries = {quad};
        cf.atomics = {rzfix::AtomicFixture{}};
        clump = ReadChunk(rzfix::ClumpChunk(cf), rzID_CLUMP, [](RzByteStream *s, RzUInt32 length) {
            return RzClumpModelChunkReadBody(s, length);
        });
        RzPolyGeometryRelease(quad);
    }
    RzSurfaceMaterialRelease(white);
    return clump;
}

TEST_F(WorldPipeTest, PrelitWorldAndLitModelOnScreen) {
    rzfix::MaterialSet worldMaterials(1);
    rzfix::WorldFixture wf;
    wf.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT;
    wf.materials = worldMaterials.array;
    wf.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, rzfix::SectorNode(QuadSector({-4, -4, 0, 4, 5}, {255, 0, 0, 255})),
                               rzfix::SectorNode(QuadSector({0, -4, 4, 4, 5}, {0, 255, 0, 255})));
    RzBoundBox box;
    box.maximum = {4, 4, 6};
    box.minimum = {-4, -4, 4};
    wf.box = box;
    RzBspWorld *world = ReadChunk(rzfix::WorldChunk(wf), rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
        return RzBspWorldChunkReadBody(s, length);
    });
    ASSERT_NE(world, nullptr);

    // A clump of one lit quad (white material) in front of the sectors.
    RzClumpModel *clump = QuadClump(RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT);
    ASSERT_NE(clump, nullptr);
    RzBspWorldInsertClump(world, clump);

    // Blue light along +z onto the quad's front, a grey ambient.
    RzFrame *lightFrame = RzFrameNew();
    RzLightSource *sun = RzLightSourceNew(RZ_LIGHT_DIRECTIONAL);
    RzLightSource *ambient = RzLightSourceNew(RZ_LIGHT_AMBIENT);
    const RzLightColour blue = {0.0f, 0.0f, 1.0f, 1.0f};
    const RzLightColour grey = {0.25f, 0.25f, 0.25f, 1.0f};
    RzLightSourceSetColour(sun, &blue);
    RzLightSourceSetColour(ambient, &grey);
    RzLightSourceAttachFrame(sun, lightFrame);
    RzBspWorldInsertLight(world, sun);
    RzBspWorldInsertLight(world, ambient);

    RzCamera *camera = NewSceneCamera();
    ASSERT_NE(camera, nullptr);
    RzBspWorldInsertCamera(world, camera);

    auto draw = [&]() { EXPECT_NE(RzBspWorldRenderVisible(world), nullptr); };
    ASSERT_TRUE(Frame(camera, clearColour, draw));
    const std::vector<RzUInt32> first = Pixels("worldpipe_milestone");
    ASSERT_EQ(first.size(), 64u * 64u);
    // Left and right of the model. The engine is right-handed: a camera
    // looking along +z with up +y has world +x (the green sector) on the
    // left of the screen and -x (the red one) on the right; a mirrored
    // projection would swap them.
    const RzUInt32 left = At(first, 10, 32), right = At(first, 54, 32);
    EXPECT_EQ(left & 0xFFFFFF, 0x00FF00u) << std::hex << left;
    EXPECT_EQ(right & 0xFFFFFF, 0xFF0000u) << std::hex << right;
    // The model: the grey ambient plus the blue light.
    const RzUInt32 lit = At(first, 32, 32);
    EXPECT_TRUE(Near(Red(lit), 64) && Near(Green(lit), 64) && Blue(lit) >= 250) << std::hex << lit;
    // The sectors end at |x|, |y| = 4 at z = 5, inside the view's 5: the
    // corners show the clear colour.
    EXPECT_EQ(At(first, 1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));

    // The second frame: the same pixels and no new arena entries.
    RzResourceArena *arena = RzResourceArenaGet();
    ASSERT_NE(arena, nullptr);
    const RzUInt32 used = arena->usedBytes;
    ASSERT_TRUE(Frame(camera, clearColour, draw));
    EXPECT_EQ(Pixels(), first);
    EXPECT_EQ(arena->usedBytes, used);

    // Instancing the whole world builds records and draws nothing; the
    // world is then native and draws from those records.
    ASSERT_TRUE(Frame(camera, clearColour, [&]() {
        Log().Clear();
        EXPECT_TRUE(RzBspWorldInstanceAll(world));
        EXPECT_EQ(Log().Count("DrawIndexedPrimitive") + Log().Count("DrawPrimitive"), 0);
    }));
    EXPECT_NE(world->flags & RZ_GEOMETRY_NATIVE, 0u);
    ASSERT_TRUE(Frame(camera, clearColour, draw));
    EXPECT_EQ(Pixels(), first);

    // Turned 60 degrees about y: one sector leaves the view, and past the
    // world's edge the clear colour shows.
    const RzV3d yAxis = {0.0f, 1.0f, 0.0f};
    RzFrameRotateAboutAxis(RzCameraFrame(camera), &yAxis, 60.0f, RZ_COMBINE_REPLACE);
    ASSERT_TRUE(Frame(camera, clearColour, draw));
    const std::vector<RzUInt32> turned = Pixels("worldpipe_milestone_turned");
    int reds = 0, greens = 0, clears = 0;
    for (RzUInt32 p : turned) {
        reds += (p & 0xFFFFFF) == 0xFF0000u;
        greens += (p & 0xFFFFFF) == 0x00FF00u;
        clears += (p & 0xFFFFFF) == 0x0000FFu;
    }
    EXPECT_TRUE((reds == 0) != (greens == 0)) << reds << " red, " << greens << " green";
    EXPECT_GT(clears, 0);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));

    RzBspWorldWithdrawCamera(world, camera);
    RzBspWorldWithdrawLight(world, sun);
    RzBspWorldWithdrawLight(world, ambient);
    RzLightSourceDelete(sun);
    RzLightSourceDelete(ambient);
    RzFrameDelete(lightFrame);
    RzClumpModelDelete(clump);
    RzBspWorldDelete(world);
    DeleteCamera(camera);
}

// Instancing a world's clumps ahead of their first draw: the default-pipeline
// atomic gets its device data with nothing drawn, and its first frame then
// builds nothing more and draws it from that data.
TEST_F(WorldPipeTest, ClumpsInstancedBeforeTheirFirstDraw) {
    rzfix::MaterialSet worldMaterials(1);
    rzfix::WorldFixture wf;
    wf.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT;
    wf.materials = worldMaterials.array;
    wf.root = rzfix::SectorNode(QuadSector({-4, -4, 4, 4, 5}, {255, 0, 0, 255}));
    RzBoundBox box;
    box.maximum = {4, 4, 6};
    box.minimum = {-4, -4, 4};
    wf.box = box;
    RzBspWorld *world = ReadChunk(rzfix::WorldChunk(wf), rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
        return RzBspWorldChunkReadBody(s, length);
    });
    ASSERT_NE(world, nullptr);
    RzClumpModel *clump = QuadClump(RZ_GEOMETRY_PRELIT);
    ASSERT_NE(clump, nullptr);
    RzBspWorldInsertClump(world, clump);
    RzPolyGeometry *geometry = nullptr;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) {
            *static_cast<RzPolyGeometry **>(data) = atomic->geometry;
            return atomic;
        },
        &geometry);
    ASSERT_NE(geometry, nullptr);
    RzCamera *camera = NewSceneCamera();
    ASSERT_NE(camera, nullptr);
    RzBspWorldInsertCamera(world, camera);

    ASSERT_TRUE(Frame(camera, clearColour, [&]() {
        Log().Clear();
        EXPECT_EQ(RzBspWorldInstanceClumps(world), world);
        EXPECT_EQ(Log().Count("DrawIndexedPrimitive") + Log().Count("DrawPrimitive"), 0);
        EXPECT_EQ(Log().Count("CreateIndexBuffer"), 1);
    }));
    RzArenaEntry *const instanced = geometry->arenaEntry;
    EXPECT_NE(instanced, nullptr);

    // The frame draws the atomic from that record (the sector builds its
    // own at its first draw).
    auto draw = [&]() { EXPECT_NE(RzBspWorldRenderVisible(world), nullptr); };
    ASSERT_TRUE(Frame(camera, clearColour, draw));
    EXPECT_EQ(geometry->arenaEntry, instanced);
    const std::vector<RzUInt32> pixels = Pixels("worldpipe_clumps_instanced");
    // The quad's white in the middle, the red sector beside it.
    EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFF, 0xFFFFFFu) << std::hex << At(pixels, 32, 32);
    EXPECT_EQ(At(pixels, 10, 32) & 0xFFFFFF, 0xFF0000u) << std::hex << At(pixels, 10, 32);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));

    RzBspWorldWithdrawCamera(world, camera);
    RzClumpModelDelete(clump);
    RzBspWorldDelete(world);
    DeleteCamera(camera);
}

// ---------------------------------------------------------------------------
// Per-mesh states, through the built-in atomic pipeline's node

class AtomicStateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        node = &RzWorldPipeDataGet()->builtInAtomicPipeline->nodes[0];
        saved = *RzD3D9NodeCallbacksOf(node);
        material = RzSurfaceMaterialNew();
        camera = NewSceneCamera();
    }
    void TearDown() override {
        *RzD3D9NodeCallbacksOf(node) = saved;
        RzSurfaceMaterialRelease(material);
        DeleteCamera(camera);
        SceneTest::TearDown();
    }
    // Renders the atomic through its default render callback in a frame.
    std::vector<RzUInt32> Draw(RzDrawableAtomic *atomic, const char *name = nullptr) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); }));
        return Pixels(name);
    }

    RzRenderNode *node = nullptr;
    RzD3D9NodeCallbacks saved = {};
    RzSurfaceMaterial *material = nullptr;
    RzCamera *camera = nullptr;
};

// What the test render callback saw.
RzUInt32 seenNormalize = 0xFFFFFFFFu;
RzUInt32 seenClipping = 0xFFFFFFFFu;
bool lightingOn = false;

void TestLighting(void *) { RzD3D9QueueRenderState(D3DRS_LIGHTING, lightingOn ? 1u : 0u); }
void TestRender(RzArenaEntry *, void *object, RzUInt32 kind, RzUInt32) {
    RzD3D9CachedRenderState(D3DRS_NORMALIZENORMALS, &seenNormalize);
    RzD3D9SetClipping(object, kind);
    RzD3D9CachedRenderState(D3DRS_CLIPPING, &seenClipping);
}

TEST_F(AtomicStateTest, NormalizeNormalsFollowsTheScale) {
    struct Case {
        RzReal scale;
        bool lighting;
        RzUInt32 normalize;
    };
    const Case cases[] = {
        {1.05f, true, 1}, {0.94f, true, 1}, {1.04f, true, 0}, {0.95f, true, 0}, {1.0f, true, 0}, {2.0f, false, 0},
    };
    RzD3D9NodeCallbacksOf(node)->lighting = TestLighting;
    RzD3D9NodeCallbacksOf(node)->render = TestRender;
    RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, RZ_GEOMETRY_NORMALS, material);
    RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
    for (const Case &c : cases) {
        lightingOn = c.lighting;
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        m.right = {c.scale, 0, 0};
        m.up = {0, c.scale, 0};
        m.at = {0, 0, c.scale};
        m.pos = {0, 0, 5};
        RzAffineMatrixClassify(&m, nullptr);
        RzFrameApplyMatrix(RzDrawableAtomicFrame(atomic), &m, RZ_COMBINE_REPLACE);
        seenNormalize = 0xFFFFFFFFu;
        Draw(atomic);
        EXPECT_EQ(seenNormalize, c.normalize) << "scale " << c.scale << " lighting " << c.lighting;
    }
    DeleteAtomic(atomic);
    RzPolyGeometryRelease(geometry);
}

TEST_F(AtomicStateTest, ClippingOnlyWhereTheObjectMeetsTheFrustum) {
    RzD3D9NodeCallbacksOf(node)->render = TestRender;
    struct Case {
        RzV3d pos;
        RzUInt32 clipping;
    };
    // The quad's sphere has radius about 1.41: wholly inside at z = 8, across
    // the side plane (x = z at a view window of 1) at x = 7.
    const Case cases[] = {{{0, 0, 8}, 0}, {{7, 0, 8}, 1}, {{0, 0, 0.5f}, 1}};
    RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, 0, material);
    for (const Case &c : cases) {
        RzDrawableAtomic *atomic = NewAtomic(geometry, c.pos);
        seenClipping = 0xFFFFFFFFu;
        Draw(atomic);
        EXPECT_EQ(seenClipping, c.clipping) << c.pos.x << " " << c.pos.z;
        DeleteAtomic(atomic);
    }
    RzPolyGeometryRelease(geometry);
}

TEST_F(AtomicStateTest, NothingToDrawStillSucceeds) {
    // No vertices; and a geometry open for editing, whose mesh set is gone.
    RzPolyGeometry *empty = RzPolyGeometryNewEmpty(1.0f);
    RzPolyGeometry *editing = QuadGeometry({-1, -1, 1, 1, 0}, 0, material);
    ASSERT_NE(RzPolyGeometryOpenEdit(editing, RZ_GEOMETRY_LOCK_TRIANGLES), nullptr);
    ASSERT_EQ(editing->meshSet, nullptr);
    for (RzPolyGeometry *geometry : {empty, editing}) {
        RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
        Log().Clear();
        Draw(atomic);
        EXPECT_EQ(Log().Count("DrawIndexedPrimitive") + Log().Count("DrawPrimitive"), 0);
        EXPECT_EQ(geometry->arenaEntry, nullptr);
        DeleteAtomic(atomic);
    }
    RzPolyGeometryRelease(empty);
    RzPolyGeometryRelease(editing);
}

TEST_F(AtomicStateTest, UnlitWithoutPrelitColoursDrawsBlack) {
    material->colour = {255, 255, 0, 255};
    RzPolyGeometry *geometry = QuadGeometry({-1, -1, 1, 1, 0}, 0, material);
    RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
    const std::vector<RzUInt32> pixels = Draw(atomic, "worldpipe_unlit_black");
    EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(pixels, 1, 1) & 0xFFFFFF, 0x0000FFu);  // the clear colour around it
    // Dithering and shade mode come back as they were.
    RzUInt32 shade = 0;
    RzD3D9CachedRenderState(D3DRS_SHADEMODE, &shade);
    EXPECT_EQ(shade, static_cast<RzUInt32>(D3DSHADE_GOURAUD));
    DeleteAtomic(atomic);
    RzPolyGeometryRelease(geometry);
}

TEST_F(AtomicStateTest, MaterialColourModulatesAndBlends) {
    // Prelit white modulated by a half-transparent green over the blue clear
    // colour: half green, half blue. Then opaque again: blending goes off.
    struct Case {
        RzRGBA colour;
        bool blending;
        int green, blue;
    };
    const Case cases[] = {{{0, 255, 0, 128}, true, 128, 127}, {{0, 255, 0, 255}, false, 255, 0}};
    for (const Case &c : cases) {
        material->colour = c.colour;
        RzPolyGeometry *geometry =
            QuadGeometry({-1, -1, 1, 1, 0}, RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR, material);
        RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
        const std::vector<RzUInt32> pixels = Draw(atomic, "worldpipe_modulate");
        const RzUInt32 p = At(pixels, 32, 32);
        EXPECT_EQ(Red(p), 0) << std::hex << p;
        EXPECT_TRUE(Near(Green(p), c.green, 2) && Near(Blue(p), c.blue, 2)) << std::hex << p;
        EXPECT_EQ(RzD3D9AlphaBlendingOn() != 0, c.blending);
        RzUInt32 factor = 0;
        RzD3D9CachedRenderState(D3DRS_TEXTUREFACTOR, &factor);
        if (c.blending) {
            EXPECT_EQ(factor, 0x8000FF00u);
        }
        DeleteAtomic(atomic);
        RzPolyGeometryRelease(geometry);
    }
}

// The quad of QuadGeometry as a double-sided face: its two triangles, then
// each wound the other way. Prelit, in the material.
RzPolyGeometry *DoubleSidedQuad(RzSurfaceMaterial *material, RzRGBA prelit) {
    RzPolyGeometry *geometry = RzPolyGeometryNew(4, 4, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    if (!geometry) return nullptr;
    RzMorphShape *target = &geometry->morphTargets[0];
    const RzV3d corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const RzUInt16 faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (int i = 0; i < 4; ++i) {
        target->positions[i] = corners[i];
        geometry->prelit[i] = prelit;
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[i], faces[i][0], faces[i][1], faces[i][2]);
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[i], material);
    }
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(geometry)) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    return geometry;
}

// With culling off, the back of a double-sided face covers the same pixels
// as its front: it is drawn only where it changes the picture (blending).
// An occlusion query counts the pixels written; the picture is the front's.
TEST_F(AtomicStateTest, BackOfADoubleSidedFaceDrawnOnlyWhereItChangesThePicture) {
    struct Case {
        const char *name;
        RzUInt32 cull;
        RzUInt8 alpha;  // the prelit colour's
        int writes;     // times each covered pixel is written
        int green, blue;
    };
    const Case cases[] = {{"culling off, opaque", RZ_CULL_NONE, 255, 1, 255, 0},
                          {"culling off, blended", RZ_CULL_NONE, 128, 2, 191, 63},
                          {"front faces only", RZ_CULL_COUNTER_CLOCKWISE, 255, 1, 255, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        material->colour = {255, 255, 255, 255};
        RzPolyGeometry *geometry = DoubleSidedQuad(material, {0, 255, 0, c.alpha});
        ASSERT_NE(geometry, nullptr);
        RzDrawableAtomic *atomic = NewAtomic(geometry, RzV3d{0, 0, 5});
        IDirect3DQuery9 *query = nullptr;
        ASSERT_TRUE(SUCCEEDED(rzd3d9test::RealDevice()->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query)));
        ASSERT_TRUE(Frame(camera, clearColour, [&]() {
            ASSERT_TRUE(RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(c.cull)));
            query->Issue(D3DISSUE_BEGIN);
            EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr);
            query->Issue(D3DISSUE_END);
        }));
        DWORD written = 0;
        while (query->GetData(&written, sizeof written, D3DGETDATA_FLUSH) == S_FALSE) {
        }
        query->Release();
        const std::vector<RzUInt32> pixels = Pixels("worldpipe_double_sided");
        long covered = 0;
        for (RzUInt32 p : pixels) covered += (p & 0xFFFFFF) != 0x0000FFu ? 1 : 0;
        ASSERT_GT(covered, 0);
        EXPECT_EQ(static_cast<long>(written), c.writes * covered);
        const RzUInt32 p = At(pixels, 32, 32);
        EXPECT_TRUE(Near(Green(p), c.green, 3) && Near(Blue(p), c.blue, 3)) << std::hex << p;
        ASSERT_TRUE(RzRenderStateApply(RZ_RS_CULL_MODE, reinterpret_cast<void *>(RZ_CULL_COUNTER_CLOCKWISE)));
        DeleteAtomic(atomic);
        RzPolyGeometryRelease(geometry);
    }
}

}  // namespace
