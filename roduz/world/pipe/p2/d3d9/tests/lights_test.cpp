// Direct3D 9 lights under Wine: light indices handed out, reused and reset,
// the device's limit of active lights, cones, the ambient sum, unlit objects
// and objects without normals, local lights chosen through sector links,
// and one lit pixel measured under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "balight.h"
#include "basync.h"
#include "baworld.h"
#include "baworobj.h"
#include "d3d9lights.h"
#include "d3d9rendst.h"
#include "d3d9shaderlightconst.h"
#include "d3d9shaderworld.h"
#include "d3d9usage.h"
#include "worldpipe_fixture.h"

namespace rzd3d9test {
namespace {

const RzReal kPi = 3.14159265f;

class LightsTest : public WorldPipeTest {
protected:
    bool AttachPipelines() override { return RzD3D9LightsAttach() && WorldPipeTest::AttachPipelines(); }
    void SetUp() override {
        WorldPipeTest::SetUp();
        RzD3D9LightsOpen();
    }
    void TearDown() override {
        RzEngineInstance->curWorld = nullptr;
        for (RzLightSource *light : lights) {
            RzFrame *frame = RzLightSourceFrame(light);
            RzLightSourceDelete(light);
            RzFrameDelete(frame);
        }
        for (RzDrawableAtomic *atomic : atomics) {
            RzFrame *frame = RzDrawableAtomicFrame(atomic);
            RzDrawableAtomicDelete(atomic);
            RzFrameDelete(frame);
        }
        if (world != nullptr) {
            RzBspWorldWithdrawCamera(world, camera);
            RzBspWorldDelete(world);
        }
        RzD3D9LightsClose();
        WorldPipeTest::TearDown();
    }

    // A light of a kind on a frame at `position` (its at vector is +z).
    RzLightSource *NewLight(RzInt32 kind, RzV3d position = {0, 0, 0}, RzReal radius = 1.0f,
                            RzLightColour colour = {1, 1, 1, 1}) {
        RzLightSource *light = RzLightSourceNew(kind);
        RzFrame *frame = RzFrameNew();
        RzFrameTranslateBy(frame, &position, RZ_COMBINE_REPLACE);
        RzLightSourceAttachFrame(light, frame);
        RzLightSourceSetRadius(light, radius);
        RzLightSourceSetColour(light, &colour);
        lights.push_back(light);
        if (world != nullptr) {
            RzBspWorldInsertLight(world, light);
        }
        return light;
    }
    void DeleteLight(RzLightSource *light) {
        lights.erase(std::find(lights.begin(), lights.end(), light));
        RzFrame *frame = RzLightSourceFrame(light);
        RzLightSourceDelete(light);
        RzFrameDelete(frame);
    }
    RzInt32 IndexOf(RzLightSource *light) { return RzD3D9LightSourceData(light)->index; }

    // An atomic with a one-triangle geometry of these flags (positions
    // always), bounding sphere radius 1 around its frame at `position`.
    RzDrawableAtomic *NewAtomic(RzUInt32 flags, RzV3d position = {0, 0, 0}) {
        RzPolyGeometry *geometry = NewGeometry(flags, 3, NewMeshSet(0, {{{0, 1, 2}}}));
        const RzV3d corners[3] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}};
        for (int v = 0; v < 3; ++v) {
            geometry->morphTargets[0].positions[v] = corners[v];
            if (geometry->morphTargets[0].normals != nullptr) {
                geometry->morphTargets[0].normals[v] = {0, 0, -1};
            }
        }
        geometry->morphTargets[0].sphere = {{0, 0, 0}, 1.0f};
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzPolyGeometryRelease(geometry);
        RzFrame *frame = RzFrameNew();
        RzFrameTranslateBy(frame, &position, RZ_COMBINE_REPLACE);
        RzDrawableAtomicAttachFrame(atomic, frame);
        atomics.push_back(atomic);
        if (world != nullptr) {
            RzBspWorldInsertAtomic(world, atomic);
        }
        return atomic;
    }

    // A world from -10 to 10 on every axis, made of two empty sectors split
    // at x = 0, with the light flag; it becomes the current world, and the
    // camera's (so it is current between camera begin and end).
    void NewWorld() {
        rzfix::WorldFixture fixture;
        fixture.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT;
        rzfix::SectorFixture left, right;
        left.box = RzBoundBox{{0, 10, 10}, {-10, -10, -10}};
        right.box = RzBoundBox{{10, 10, 10}, {0, -10, -10}};
        fixture.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, rzfix::SectorNode(left), rzfix::SectorNode(right));
        fixture.box = RzBoundBox{{10, 10, 10}, {-10, -10, -10}};
        world = ReadWorld(fixture);
        ASSERT_NE(world, nullptr);
        RzEngineInstance->curWorld = world;
        RzBspWorldInsertCamera(world, camera);
    }

    std::vector<RzInt32> Enabled() {
        const RzD3D9LightStateInfo info = RzD3D9LightState();
        return std::vector<RzInt32>(info.enabled, info.enabled + info.enabledCount);
    }
    RzUInt32 RenderState(RzUInt32 state) {
        RzUInt32 value = 0;
        RzD3D9CachedRenderState(state, &value);
        return value;
    }
    bool DeviceEnabled(RzInt32 index) {
        BOOL on = FALSE;
        RealDevice()->GetLightEnable(static_cast<DWORD>(index), &on);
        return on != FALSE;
    }

    RzBspWorld *world = nullptr;
    std::vector<RzLightSource *> lights;
    std::vector<RzDrawableAtomic *> atomics;
};

TEST_F(LightsTest, IndicesAreReusedAndNumberingRestartsWhenAllAreFree) {
    RzLightSource *a = NewLight(RZ_LIGHT_POINT);
    RzLightSource *b = NewLight(RZ_LIGHT_POINT);
    RzLightSource *c = NewLight(RZ_LIGHT_POINT);
    for (RzLightSource *light : {a, b, c}) {
        EXPECT_EQ(IndexOf(light), -1);
        EXPECT_TRUE(RzD3D9LightLocal(light));
    }
    EXPECT_EQ(IndexOf(a), 0);
    EXPECT_EQ(IndexOf(c), 2);
    DeleteLight(b);
    EXPECT_EQ(RzD3D9LightState().freeCount, 1);
    RzLightSource *d = NewLight(RZ_LIGHT_POINT);
    EXPECT_TRUE(RzD3D9LightLocal(d));
    EXPECT_EQ(IndexOf(d), 1) << "a freed index is reused";

    // Radius 0: an index, but nothing set or queued.
    RzLightSource *dark = NewLight(RZ_LIGHT_POINT, {0, 0, 0}, 0.0f);
    const RzInt32 queued = RzD3D9LightState().queuedCount;
    Log().Clear();
    EXPECT_FALSE(RzD3D9LightLocal(dark));
    EXPECT_EQ(IndexOf(dark), 3);
    EXPECT_EQ(Log().Count("SetLight"), 0);
    EXPECT_EQ(RzD3D9LightState().queuedCount, queued);

    for (RzLightSource *light : {a, c, d}) {
        DeleteLight(light);
    }
    EXPECT_EQ(RzD3D9LightState().nextIndex, 4);
    DeleteLight(dark);  // the last index in use
    EXPECT_EQ(RzD3D9LightState().nextIndex, 0);
    EXPECT_EQ(RzD3D9LightState().freeCount, 0);
    RzLightSource *fresh = NewLight(RZ_LIGHT_POINT);
    EXPECT_TRUE(RzD3D9LightLocal(fresh));
    EXPECT_EQ(IndexOf(fresh), 0);
}

TEST_F(LightsTest, OnlyTheDevicesLimitIsEnabledAndOthersGoOff) {
    ASSERT_EQ(RzD3D9LightState().maxActive, 8);  // measured under Wine
    std::vector<RzLightSource *> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(NewLight(RZ_LIGHT_POINT, {static_cast<RzReal>(i), 0, 0}));
        RzD3D9LightLocal(twelve.back());
    }
    Log().Clear();
    RzD3D9LightsEnable(RZ_TRUE, 0);
    EXPECT_EQ(Enabled(), (std::vector<RzInt32>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Log().Count("LightEnable"), 8);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(DeviceEnabled(i), i < 8) << i;
    }
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);

    // The next object uses lights 1 and 9: 1 stays on, 9 goes on, the rest off.
    RzD3D9LightLocal(twelve[9]);
    RzD3D9LightLocal(twelve[1]);
    Log().Clear();
    RzD3D9LightsEnable(RZ_TRUE, 0);
    EXPECT_EQ(Enabled(), (std::vector<RzInt32>{9, 1}));
    EXPECT_EQ(Log().Count("LightEnable", 1), 0) << "unchanged";
    EXPECT_EQ(Log().Count("LightEnable", 9, 1), 1);
    EXPECT_EQ(Log().Count("LightEnable"), 8);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(DeviceEnabled(i), i == 1 || i == 9) << i;
    }
}

TEST_F(LightsTest, ConesStayWithinWhatDirect3DAccepts) {
    const struct {
        RzInt32 kind;
        RzReal degrees;
        D3DLIGHTTYPE type;
        RzReal phi;
        RzReal theta;
    } cases[] = {
        {RZ_LIGHT_POINT, 30, D3DLIGHT_POINT, 0, 0},
        {RZ_LIGHT_SPOT, 30, D3DLIGHT_SPOT, kPi / 3, kPi / 3},
        {RZ_LIGHT_SPOT, 90, D3DLIGHT_SPOT, kPi, kPi - 0.001f},
        {RZ_LIGHT_SPOT, 120, D3DLIGHT_SPOT, kPi, kPi - 0.001f},  // 2 x 120 degrees would be past pi
        {RZ_LIGHT_SOFT_SPOT, 30, D3DLIGHT_SPOT, kPi / 3, 0},
        {RZ_LIGHT_SOFT_SPOT, 100, D3DLIGHT_SPOT, kPi, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        SCOPED_TRACE(c.kind);
        RzLightSource *light = NewLight(c.kind, {1, 2, 3}, 4.0f);
        RzLightSourceSetConeAngle(light, c.degrees * kPi / 180);
        ASSERT_TRUE(RzD3D9LightLocal(light));
        D3DLIGHT9 set = {};
        ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetLight(static_cast<DWORD>(IndexOf(light)), &set));
        EXPECT_EQ(set.Type, c.type);
        EXPECT_NEAR(set.Phi, c.phi, 2e-5f);
        EXPECT_NEAR(set.Theta, c.theta, 2e-5f);
        EXPECT_LE(set.Phi, kPi);
        EXPECT_EQ(set.Range, 4.0f);
        EXPECT_EQ(set.Position.z, 3.0f);
        EXPECT_EQ(set.Attenuation0, 1.0f);
        EXPECT_EQ(set.Attenuation2, 5.0f / 16.0f);
        if (c.type == D3DLIGHT_SPOT) {
            EXPECT_EQ(set.Direction.z, 1.0f);
        }
    }
    EXPECT_FALSE(RzD3D9LightLocal(NewLight(RZ_LIGHT_AMBIENT))) << "not a local kind";
}

TEST_F(LightsTest, AtomicsGetTheAmbientSumAndDirectionalLightsOnlyWithNormals) {
    NewWorld();
    RzLightSource *sun = NewLight(RZ_LIGHT_DIRECTIONAL, {0, 0, 0}, 0.0f, {0.5f, 0.25f, 0, 1});
    NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {0.1f, 0.2f, 0.3f, 1});
    NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {0.1f, 0.1f, 0.1f, 1});
    RzLightSource *worldOnly = NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {1, 1, 1, 1});
    worldOnly->object.object.flags = RZ_LIGHT_LIGHTS_WORLD;
    const RzUInt32 lit = RZ_GEOMETRY_LIGHT;
    RzDrawableAtomic *withNormals = NewAtomic(lit | RZ_GEOMETRY_NORMALS);
    RzDrawableAtomic *withoutNormals = NewAtomic(lit);
    RzDrawableAtomic *unlit = NewAtomic(RZ_GEOMETRY_NORMALS);
    RzFrameSyncDirty();

    RzD3D9AtomicLightingDefault(withNormals);
    EXPECT_EQ(Enabled(), std::vector<RzInt32>{IndexOf(sun)});
    EXPECT_NEAR(RzD3D9AmbientColour.r, 0.2f, 1e-6f);
    EXPECT_NEAR(RzD3D9AmbientColour.g, 0.3f, 1e-6f);
    EXPECT_NEAR(RzD3D9AmbientColour.b, 0.4f, 1e-6f);
    EXPECT_EQ(RzD3D9AmbientColour.a, 1.0f);
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0xFFFFFFFFu);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);

    // Unlit: lighting off, the enabled lights left as they are.
    RzD3D9AtomicLightingDefault(unlit);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(Enabled(), std::vector<RzInt32>{IndexOf(sun)});

    // Without normals the directional light is no use: only the ambient sum.
    RzD3D9AtomicLightingDefault(withoutNormals);
    EXPECT_EQ(Enabled(), std::vector<RzInt32>{});
    EXPECT_FALSE(DeviceEnabled(IndexOf(sun)));
    EXPECT_NEAR(RzD3D9AmbientColour.r, 0.2f, 1e-6f);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);

    // ... and with no ambient light at all, lighting goes off.
    for (RzLightSource *light : std::vector<RzLightSource *>(lights)) {
        if (light != sun) {
            DeleteLight(light);
        }
    }
    RzD3D9AtomicLightingDefault(withoutNormals);
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0u);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);
}

// Local lights come from the sectors the atomic is in: within reach of its
// bounding sphere only, each once however many sectors list it.
TEST_F(LightsTest, SectorLinksChooseLocalLights) {
    NewWorld();
    RzDrawableAtomic *atomic = NewAtomic(RZ_GEOMETRY_LIGHT | RZ_GEOMETRY_NORMALS, {-0.5f, 0, 0});
    RzLightSource *closeBy = NewLight(RZ_LIGHT_POINT, {-1.5f, 0, 0}, 1.5f);      // reach 2.5 > 1: set
    RzLightSource *farAway = NewLight(RZ_LIGHT_POINT, {-5.0f, 0, 0}, 1.0f);       // reach 2 < 4.5: not set
    RzLightSource *straddling = NewLight(RZ_LIGHT_POINT, {0.5f, 0, 0}, 1.0f);  // in both sectors
    RzLightSource *elsewhere = NewLight(RZ_LIGHT_POINT, {8.0f, 0, 0}, 1.0f);   // right sector only
    RzFrameSyncDirty();

    RzD3D9AtomicLightingDefault(atomic);
    std::vector<RzInt32> enabled = Enabled();
    std::sort(enabled.begin(), enabled.end());
    std::vector<RzInt32> expected = {IndexOf(closeBy), IndexOf(straddling)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(enabled, expected);
    EXPECT_EQ(Enabled().size(), 2u) << "the straddling light is queued once";
    EXPECT_EQ(IndexOf(farAway), -1);
    EXPECT_EQ(IndexOf(elsewhere), -1);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);

    // A sector takes every local light linked to it, without a distance test.
    RzBspSector *left = RzBspNodeSector(RzBspNodeSplit(world->root)->left);
    RzD3D9SectorLightingDefault(left);
    enabled = Enabled();
    std::sort(enabled.begin(), enabled.end());
    expected = {IndexOf(closeBy), IndexOf(farAway), IndexOf(straddling)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(enabled, expected);
}

// The light block of a generated vertex shader: for an atomic the global
// lights that light atomics and the local ones that reach it, for a sector
// the global lights that light the world and every local light linked to it.
TEST_F(LightsTest, ShaderLightConstantsCollectWhatReachesTheObject) {
    NewWorld();
    NewLight(RZ_LIGHT_DIRECTIONAL, {0, 0, 0}, 0.0f, {0.5f, 0.25f, 0, 1});
    NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {0.1f, 0.2f, 0.3f, 1});
    NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {0.1f, 0.1f, 0.1f, 1});
    RzLightSource *worldOnly = NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {1, 1, 1, 1});
    worldOnly->object.object.flags = RZ_LIGHT_LIGHTS_WORLD;
    NewLight(RZ_LIGHT_POINT, {-1.5f, 0, 0}, 1.5f, {1, 0, 0, 1});          // reaches the atomic
    NewLight(RZ_LIGHT_POINT, {-5.0f, 0, 0}, 1.0f, {0, 1, 0, 1});          // does not
    RzLightSource *spot = NewLight(RZ_LIGHT_SOFT_SPOT, {-0.5f, 0, -1}, 2.0f, {0, 0, 1, 1});
    RzLightSourceSetConeAngle(spot, kPi / 3);  // cosine 0.5: cone (2, -1)
    RzDrawableAtomic *atomic = NewAtomic(RZ_GEOMETRY_LIGHT | RZ_GEOMETRY_NORMALS, {-0.5f, 0, 0});
    RzFrameSyncDirty();
    RzD3D9ShaderSetWorld(nullptr);  // object space is world space

    std::vector<RzReal> block(RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS, -7.0f);
    RzD3D9VertexShaderKey key = 0x10FFu;  // one texture set; stale light counts
    RzReal *end = RzD3D9ShaderLightConstants(atomic, RZ_D3D9_OBJECT_ATOMIC, block.data(), &key);
    EXPECT_EQ(key, 0x1111u) << "one light of each kind, the texture set kept";
    const std::vector<RzReal> expected = {
        0.2f, 0.3f, 0.4f, 1,     // c4: the ambient sum
        0, 0, 1, 0,              // directional: at vector
        0.5f, 0.25f, 0, 0,       //   colour
        1 / 1.5f, 0, 0, 0,       // point group: reciprocal radius
        -1.5f, 0, 0, 0,          //   position
        1, 0, 0, 0,              //   colour
        0.5f, 0, 0, 0,           // spot group: reciprocal radius
        -0.5f, 0, -1, 0,         //   position
        0, 0, 1, 0,              //   direction
        2, -1, 0.5f, 1,          //   cone
        0, 0, 1, 0,              //   colour
    };
    ASSERT_EQ(end - block.data(), static_cast<std::ptrdiff_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(block[i], expected[i], 1e-5f) << "float " << i;
    }

    // Without normals: the ambient sum alone.
    RzDrawableAtomic *flat = NewAtomic(RZ_GEOMETRY_LIGHT, {-0.5f, 0, 0});
    RzFrameSyncDirty();
    end = RzD3D9ShaderLightConstants(flat, RZ_D3D9_OBJECT_ATOMIC, block.data(), &key);
    EXPECT_EQ(end - block.data(), 4);
    EXPECT_EQ(key, 0x1000u);
    EXPECT_NEAR(block[0], 0.2f, 1e-6f);

    // Unlit prelit geometry: black ambient, alpha 0.
    RzDrawableAtomic *prelit = NewAtomic(RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_NORMALS, {-0.5f, 0, 0});
    RzFrameSyncDirty();
    end = RzD3D9ShaderLightConstants(prelit, RZ_D3D9_OBJECT_ATOMIC, block.data(), &key);
    EXPECT_EQ(end - block.data(), 4);
    EXPECT_EQ(std::vector<RzReal>(block.begin(), block.begin() + 4), (std::vector<RzReal>{0, 0, 0, 0}));

    // The left sector: the world's ambient lights too, and both point lights
    // (no distance test), the spot once.
    RzBspSector *left = RzBspNodeSector(RzBspNodeSplit(world->root)->left);
    key = 0;
    end = RzD3D9ShaderLightConstants(left, RZ_D3D9_OBJECT_SECTOR, block.data(), &key);
    EXPECT_EQ(key, 0x0121u);
    EXPECT_NEAR(block[0], 1.2f, 1e-6f);
    EXPECT_EQ(end - block.data(), 4 * (1 + 2 + (1 + 2 * 2) + (1 + 4)));
}

// One directional light (0.5, 0.25, 0) straight onto a white material, plus
// ambient 0.2: 0.7, 0.45, 0.2 (measured under Wine, exact).
TEST_F(LightsTest, LitPixel) {
    NewWorld();
    NewLight(RZ_LIGHT_DIRECTIONAL, {0, 0, 0}, 0.0f, {0.5f, 0.25f, 0.0f, 1});
    NewLight(RZ_LIGHT_AMBIENT, {0, 0, 0}, 0.0f, {0.2f, 0.2f, 0.2f, 1});
    RzDrawableAtomic *atomic = NewAtomic(RZ_GEOMETRY_LIGHT | RZ_GEOMETRY_NORMALS);
    RzFrameSyncDirty();
    RzPolyGeometry *geometry = atomic->geometry;
    RzArenaEntry *entry = RzD3D9Instance(atomic, geometry, RZ_D3D9_OBJECT_ATOMIC, &geometry->arenaEntry,
                                         geometry->meshSet, RzD3D9AtomicInstanceDefault, RZ_FALSE);
    ASSERT_NE(entry, nullptr);
    const RzReal coefficients[3] = {1.0f, 0.0f, 1.0f};
    const RzUInt8 white[4] = {255, 255, 255, 255};
    auto draw = [&] {
        RzD3D9AtomicLightingDefault(atomic);
        RzD3D9ApplySurfaceMaterial(coefficients, white, geometry->flags);
        DrawRecord(entry);
    };
    EXPECT_EQ(DrawAndRead(draw, 80, 60, "lights_directional_ambient", true), 0xFFB27333u);
}

}  // namespace
}  // namespace rzd3d9test
