// Particles and flares drawn on a real device under Wine (64 x 64 scene,
// camera at the origin looking along +z): an emitter's additive particles
// show above it; a wall between the camera and a flare's source hides the
// flare. The images are kept beside the test program.
#include <gtest/gtest.h>

#include <memory>

#include "basicemitter.h"
#include "batextur.h"
#include "commandpacket.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "gameevents.h"
#include "lensflare.h"
#include "listnode.h"
#include "particlesystem.h"
#include "rzpptank.h"
#include "ptankd3d9.h"
#include "worldscene.h"
#include "../../curveblock.h"
#include "../../../../../framework/tests/fwtestfixture.h"

namespace {

using namespace worldscene;

class ParticlesRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpPTankD3D9Attach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(ParticleSystemStartup());
    }
    void TearDown() override {
        ParticleGroupsFreeAll();
        ParticleSystemLevelReset();
        ParticleSystemShutdown();
        DeleteCamera(camera);
        ProcessDeferredListOps();
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        SceneTest::TearDown();
    }
    RzCamera *camera = nullptr;
};

// An emitter at (0, −2, 8) spraying straight up at 2 units a second with a
// white curve of size 1: after a second of ticks its particles stand over
// it (the emitter projects to row 40; the column reaches up to about row
// 32), and nothing is drawn below it.
TEST_F(ParticlesRenderTest, AnEmittersAdditiveParticlesShowAboveIt) {
    fwtest::PacketBuilder b;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 8, 0};
    const ptest::BlockWriter curve = ptest::BlockWriter::Simple(1.5f);
    const float rate = 30.0f, speed = 2.0f, cone = 0.0f;
    b.Class("CSystemCommands").Entry(1, matrix, sizeof matrix);
    b.Class("BasicEmitter").Entry(5, &rate, 4).Entry(6, &speed, 4).Entry(7, &cone, 4).Int(14, 1);
    b.Entry(15, curve.bytes.data(), curve.bytes.size()).End();
    const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
    std::unique_ptr<BasicEmitter> emitter(new BasicEmitter(packet));
    emitter->ApplyCommands(packet);
    const float up[3] = {0, 1, 0};
    for (int tick = 0; tick < 60; ++tick) {
        emitter->Emit(up);
        ParticleUpdateAll(0);
    }
    ASSERT_GT(ParticleLayerList(PARTICLE_LAYER_ADDITIVE).count, 10);
    ParticleRenderAdditive(nullptr);  // the pass flips the buffer: fill the drawn one again
    ParticleUpdateAll(0);
    ParticleRenderAdditive(nullptr);
    clearColour = {0, 0, 0, 255};
    ASSERT_TRUE(Frame(camera, clearColour, [&]() { ParticleRenderNormal(camera); }));
    const std::vector<RzUInt32> pixels = Pixels("particles_above_emitter");
    int above = 0, below = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 28; x < 36; ++x) {
            const bool lit = Red(At(pixels, x, y)) > 64;
            if (y < 40) above += lit ? 1 : 0;
            if (y > 44) below += lit ? 1 : 0;
        }
    }
    EXPECT_GT(above, 20);
    EXPECT_EQ(below, 0);
    emitter.reset();
}

// Every flare texture is an 8 x 8 white square.
RzNamedTexture *LoadWhiteSquare(const RzChar *, const RzChar *) {
    return rzd3d9test::NewTexture(8, 8, std::vector<RzUInt32>(64, 0xFFFFFFFFu));
}

// A flare straight ahead at (0, 0, 8) with one element on its source (8
// pixels × size 30 in the 640 x 480 frame: 24 pixels of the 64 x 64 raster):
// drawn while the line of sight is clear, gone once a wall at z = 4 stands
// across it.
TEST_F(ParticlesRenderTest, AWallBetweenCameraAndSourceHidesTheFlare) {
    RzNamedTextureSetLoader(LoadWhiteSquare);
    physicstest::FakeCollisionWorld collision;
    RzCamera *savedMain = MainCamera;
    MainCamera = camera;
    LensFlareListClear();
    fwtest::PacketBuilder b;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0};
    const float t = 1.0f, size = 30.0f;
    b.Class("CSystemCommands").Entry(1, matrix, sizeof matrix);
    b.Class("LensFlare").Text(0, "flare").Entry(1, &t, 4).Entry(2, &size, 4).Int(3, 0xFFFFFF).Int(5, 255).End();
    const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
    std::unique_ptr<LensFlare> flare(new LensFlare(packet));
    flare->ApplyCommands(packet);
    clearColour = {0, 0, 0, 255};
    // The flare's lit pixels after one update and render.
    auto litPixels = [&](const char *name) {
        EXPECT_TRUE(Frame(camera, clearColour, []() {}));
        flare->Update();
        LensFlareRenderAll(camera);
        int lit = 0;
        for (const RzUInt32 p : Pixels(name)) lit += Red(p) > 128 ? 1 : 0;
        return lit;
    };
    EXPECT_GT(litPixels("flare_clear"), 200);
    EXPECT_TRUE(flare->IsVisible());
    // Wound to face the camera.
    const Vector3 corners[4] = {{-2, -2, 4}, {2, -2, 4}, {2, 2, 4}, {-2, 2, 4}};
    collision.Add(corners[0], corners[2], corners[1], 0);
    collision.Add(corners[0], corners[3], corners[2], 0);
    EXPECT_EQ(litPixels("flare_behind_wall"), 0);
    EXPECT_FALSE(flare->IsVisible());
    flare.reset();
    MainCamera = savedMain;
    RzNamedTextureSetLoader(nullptr);
}

} // namespace
