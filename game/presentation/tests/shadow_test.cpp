// Character shadows on the host: the form chosen from the character's depth
// and head, the casting light and the brightness floor, the shared blob
// texture's references, the level's "shadowManager" settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "balight.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "charactershadow.h"
#include "commandpacket.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "../../../framework/tests/fwtestfixture.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "listnode.h"
#include "plcore/bamatrix.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "rzplodatm.h"
#include "shadowmanager.h"
#include "shadowrender.h"
#include "shadowsystem.h"
#include "systemcommands.h"

namespace {

using fwtest::PacketBuilder;

int blobLoads = 0;

RzNamedTexture *LoadBlob(const RzChar *name, const RzChar *) {
    ++blobLoads;
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    return texture ? RzNamedTextureSetName(texture, name) : nullptr;
}

class ShadowTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
        ASSERT_TRUE(RenderExtensionsAttach());
        // As the game's engine start does: the shadow passes take the LOD
        // plug-in's render hook off an atomic and put it back.
        ASSERT_TRUE(RzpLodAtmAttach());
    }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        world = CreateDefaultWorld();
        ASSERT_NE(world, nullptr);
        MainWorld = CurrentWorld = world;
        LightBoxReset();
        ShadowSettingsReset();
        cameraFrame = RzFrameNew();
        camera = RzCameraNew();
        ASSERT_NE(camera, nullptr);
        RzFramedObjectAttach(&camera->object, cameraFrame);
        blobLoads = 0;
    }
    void TearDown() override {
        for (RzLightSource *light : lights) {
            RzBspWorldWithdrawLight(world, light);
            RzFrame *frame = RzLightSourceFrame(light);
            RzLightSourceAttachFrame(light, nullptr);
            if (frame) RzFrameDelete(frame);
            RzLightSourceDelete(light);
        }
        for (RzClumpModel *clump : clumps) {
            RzBspWorldWithdrawClump(world, clump);
            DestroyClump(clump);
        }
        RzFramedObjectAttach(&camera->object, nullptr);
        RzCameraDelete(camera);
        RzFrameDelete(cameraFrame);
        ProcessDeferredListOps();
        StopFramework();
        FreeAllResources();
        MainWorld = CurrentWorld = nullptr;
        RzBspWorldDelete(world);
        RzNamedTextureSetLoader(nullptr);
        ASSERT_TRUE(StartFramework());
        fwtest::FrameworkStartedTest::TearDown();
    }

    // A character clump standing at (x, y, z), lit through the record.
    RzClumpModel *Character(float x, float y, float z) {
        RzClumpModel *clump = RzClumpModelNew();
        RzFrame *frame = RzFrameNew();
        RzClumpModelSetFrame(clump, frame);
        const RzV3d p = {x, y, z};
        RzFrameTranslateBy(frame, &p, RZ_COMBINE_REPLACE);
        LightBoxAttachClump(clump, &record);
        RzBspWorldInsertClump(world, clump);
        clumps.push_back(clump);
        return clump;
    }

    // A switched-on light of a kind and grey level; directional lights point
    // along at.
    RzLightSource *Light(RzInt32 kind, float grey, RzV3d at = {0.0f, -1.0f, 0.0f}) {
        RzLightSource *light = RzLightSourceNew(kind);
        const RzLightColour colour = {grey, grey, grey, 1.0f};
        RzLightSourceSetColour(light, &colour);
        RzFrame *frame = RzFrameNew();
        RzAffineMatrix *m = RzFrameModellingMatrix(frame);
        m->at = at;
        m->up = at.y < -0.5f || at.y > 0.5f ? RzV3d{0.0f, 0.0f, 1.0f} : RzV3d{0.0f, 1.0f, 0.0f};
        m->right = {m->up.y * at.z - m->up.z * at.y, m->up.z * at.x - m->up.x * at.z, m->up.x * at.y - m->up.y * at.x};
        RzAffineMatrixMarkChanged(m);
        RzLightSourceAttachFrame(light, frame);
        light->object.object.flags |= RZ_LIGHT_LIGHTS_ATOMICS;
        RzBspWorldInsertLight(world, light);
        lights.push_back(light);
        return light;
    }

    RzBspWorld *world = nullptr;
    RzCamera *camera = nullptr;
    RzFrame *cameraFrame = nullptr;
    CharacterLightRecord record = {1.0f, nullptr};
    std::vector<RzLightSource *> lights;
    std::vector<RzClumpModel *> clumps;
};

TEST_F(ShadowTest, DepthAndHeadChooseTheForm) {
    // The camera looks along +z from the origin; the character stands at z.
    struct Case {
        float depth;
        int withHead;     // head 30 above the feet
        int shortHead;    // head 5 above the feet
        int noTopMatrix;  // head taken 20 above the feet
    };
    const int none = SHADOW_FORM_NONE;
    const Case cases[] = {{150.0f, 3, 3, 3}, {250.0f, 2, none, 2}, {400.0f, 0, none, 0}, {600.0f, none, none, none},
                          {-20.0f, none, none, none}};
    RzAffineMatrix head;
    RzAffineMatrix shortHead;
    std::memset(&head, 0, sizeof head);
    std::memset(&shortHead, 0, sizeof shortHead);
    head.pos.y = 30.0f;
    shortHead.pos.y = 5.0f;
    for (const Case &c : cases) {
        RzClumpModel *clump = Character(0.0f, 0.0f, c.depth);
        float depth = 0.0f;
        EXPECT_EQ(ShadowClassify(1, &head, clump, camera, &depth), c.withHead) << c.depth;
        EXPECT_EQ(ShadowClassify(1, &shortHead, clump, camera, nullptr), c.shortHead) << c.depth;
        EXPECT_EQ(ShadowClassify(1, nullptr, clump, camera, nullptr), c.noTopMatrix) << c.depth;
        EXPECT_FLOAT_EQ(depth, c.depth);
        // The hero's own shadow is always full.
        EXPECT_EQ(ShadowClassify(0, nullptr, clump, camera, nullptr), 3) << c.depth;
    }
    // A character more than 10 above the camera casts none.
    RzClumpModel *high = Character(0.0f, 11.0f, 50.0f);
    EXPECT_EQ(ShadowClassify(1, nullptr, high, camera, nullptr), none);
}

TEST_F(ShadowTest, ABodyDownKeepsItsShadowByItsModeAndSpreadsItsBox) {
    // The head 5 above the feet, as of a body on the ground.
    struct Case {
        float depth;
        int standing, falling, lying;
    };
    const int none = SHADOW_FORM_NONE;
    const Case cases[] = {{150.0f, 3, 3, 3}, {250.0f, none, 2, none}, {400.0f, none, 0, none}};
    RzAffineMatrix lowHead;
    std::memset(&lowHead, 0, sizeof lowHead);
    lowHead.pos.y = 5.0f;
    for (const Case &c : cases) {
        RzClumpModel *clump = Character(0.0f, 0.0f, c.depth);
        EXPECT_EQ(ShadowClassify(5, &lowHead, clump, camera, nullptr, SHADOW_MODE_STANDING), c.standing) << c.depth;
        EXPECT_EQ(ShadowClassify(5, &lowHead, clump, camera, nullptr, SHADOW_MODE_FALLING), c.falling) << c.depth;
        EXPECT_EQ(ShadowClassify(5, &lowHead, clump, camera, nullptr, SHADOW_MODE_LYING), c.lying) << c.depth;
        EXPECT_EQ(ShadowClassify(5, &lowHead, clump, camera, nullptr, SHADOW_MODE_OFF), none) << c.depth;
    }
    // Straight down, the box about the feet: 5 wide standing, the shadow's
    // size wide for a body down.
    ShadowSystemStartup();
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    Light(RZ_LIGHT_DIRECTIONAL, 1.0f, {0.0f, -1.0f, 0.0f});
    float colour[4];
    float brightness = 0.0f;
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    RzCameraSetFarDistance(camera, 1000.0f);
    const struct {
        std::int32_t mode;
        float half;
    } widths[] = {{SHADOW_MODE_STANDING, 2.5f}, {SHADOW_MODE_FALLING, 5.0f}, {SHADOW_MODE_LYING, 5.0f}};
    for (const auto &w : widths) {
        float lo[3];
        float hi[3];
        ASSERT_TRUE(ComputeShadowBox(camera, clump, 5, nullptr, 10.0f, lo, hi, w.mode)) << w.mode;
        EXPECT_NEAR(lo[0], -w.half, 1e-4f) << w.mode;
        EXPECT_NEAR(hi[2], 50.0f + w.half, 1e-4f) << w.mode;
    }
    ShadowSystemShutdown();
}

TEST_F(ShadowTest, BrightnessComesFromTheBestLightOverTheAmbient) {
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    float colour[4];
    float brightness = 0.0f;
    // Nothing switched on: no shadow.
    EXPECT_FALSE(ChooseShadowLight(clump, colour, &brightness));

    RzLightSource *sun = Light(RZ_LIGHT_DIRECTIONAL, 0.5f);
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    // 0.5 luminance × darkness 0.5 × record 1.0, raised to the floor.
    EXPECT_FLOAT_EQ(brightness, 0.4f);
    sun->colour = {1.0f, 1.0f, 1.0f, 1.0f};
    record.brightness = 2.0f;
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    EXPECT_NEAR(brightness, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);

    // An ambient as bright as the best light leaves the floor.
    Light(RZ_LIGHT_AMBIENT, 1.0f);
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    EXPECT_FLOAT_EQ(brightness, 0.4f);

    // A light that does not cast shadows, or is switched off, does not count.
    GetLightBoxLightData(sun)->castsShadow = 0;
    EXPECT_FALSE(ChooseShadowLight(clump, colour, &brightness));
    GetLightBoxLightData(sun)->castsShadow = 1;
    sun->object.object.flags &= static_cast<RzUInt8>(~RZ_LIGHT_LIGHTS_ATOMICS);
    EXPECT_FALSE(ChooseShadowLight(clump, colour, &brightness));
    sun->object.object.flags |= RZ_LIGHT_LIGHTS_ATOMICS;

    // A clump without a light record gets no shadow.
    LightBoxAttachClump(clump, nullptr);
    EXPECT_FALSE(ChooseShadowLight(clump, colour, &brightness));
}

TEST_F(ShadowTest, LightCameraFollowsTheLightAndTheBoxNeedsItPointingDown) {
    ShadowSystemStartup();
    ASSERT_NE(Shadows().ShadowLightCamera, nullptr);
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    float colour[4];
    float brightness = 0.0f;
    float lo[3];
    float hi[3];

    Light(RZ_LIGHT_DIRECTIONAL, 1.0f, {0.0f, -1.0f, 0.0f});
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    const RzAffineMatrix *m = RzFrameModellingMatrix(RzCameraFrame(Shadows().ShadowLightCamera));
    EXPECT_NEAR(m->at.y, -1.0f, 1e-5f);
    const float eye[3] = {0.0f, 4.0f, 50.0f};
    PlaceShadowCamera(eye);
    EXPECT_NEAR(m->pos.y, 34.0f, 1e-4f);
    // Straight down: 5 wide about the feet, from 2 below to 20 above them
    // (no top matrix).
    RzCameraSetFarDistance(camera, 1000.0f);
    ASSERT_TRUE(ComputeShadowBox(camera, clump, 1, nullptr, 10.0f, lo, hi));
    EXPECT_NEAR(lo[0], -2.5f, 1e-4f);
    EXPECT_NEAR(hi[0], 2.5f, 1e-4f);
    EXPECT_NEAR(lo[1], -2.0f, 1e-4f);
    EXPECT_NEAR(hi[1], 20.0f, 1e-4f);

    // A light that points up casts none.
    lights.back()->object.object.flags &= static_cast<RzUInt8>(~RZ_LIGHT_LIGHTS_ATOMICS);
    Light(RZ_LIGHT_DIRECTIONAL, 1.0f, {0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    EXPECT_FALSE(ComputeShadowBox(camera, clump, 1, nullptr, 10.0f, lo, hi));
    ShadowSystemShutdown();
    EXPECT_EQ(Shadows().ShadowLightCamera, nullptr);
}

TEST_F(ShadowTest, ProjectionSkipsNoDecalDegenerateAndTurnedAwayTrianglesAndBatches) {
    ShadowSystemStartup();
    ASSERT_NE(Shadows().ShadowLightCamera, nullptr);
    AimShadowCameraDirectional(nullptr);  // straight down
    const float eye[3] = {0.0f, 4.0f, 0.0f};
    PlaceShadowCamera(eye);
    SetShadowCameraExtent(20.0f);
    const float lo[3] = {-2.5f, -2.0f, -2.5f};
    const float hi[3] = {2.5f, 20.0f, 2.5f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    {
        physicstest::FakeCollisionWorld fake;
        fake.AddFloor(0.0f, 2.0f);                       // receives: 2 triangles
        fake.AddFloor(0.5f, 2.0f, 0x4000u << 16);        // "NoDecal"
        fake.AddFloor(1.0f, 2.0f, 0x7FFFu);              // degenerate
        fake.Add({0, 0, 0}, {0, 2, 0}, {0, 0, 2}, 0);    // a wall, turned away
        fake.AddFloor(30.0f, 2.0f);                      // nearer the light than half the window
        ProjectShadowOntoWorld(Shadows().ShadowTexture, lo, hi, 0.5f, white);
        EXPECT_EQ(ShadowProjectedVertexCount(), 6);
        EXPECT_EQ(ShadowProjectedBatchCount(), 1);
    }
    {
        // 600 receiving triangles: more than one buffer of 1500 vertices.
        physicstest::FakeCollisionWorld fake;
        for (int i = 0; i < 300; ++i) {
            fake.AddFloor(-0.001f * static_cast<float>(i), 2.0f);
        }
        ProjectShadowOntoWorld(Shadows().ShadowTexture, lo, hi, 0.5f, white);
        EXPECT_EQ(ShadowProjectedVertexCount(), 1800);
        EXPECT_EQ(ShadowProjectedBatchCount(), 2);
    }
    ShadowSystemShutdown();
}

RzDrawableAtomic *HiddenByVisibilityTrack(RzDrawableAtomic *atomic) { return atomic; }

TEST_F(ShadowTest, SilhouettePassGivesAtomicsBackTheirOwnCallbacksAndFlags) {
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    RzFrame *frame = RzClumpModelFrame(clump);
    // A caster hidden by a visibility track, a caster drawn by the light
    // boxes and an atomic that is no caster.
    RzDrawableAtomic *hidden = RzDrawableAtomicNew();
    RzDrawableAtomic *lit = RzDrawableAtomicNew();
    RzDrawableAtomic *plain = RzDrawableAtomicNew();
    for (RzDrawableAtomic *atomic : {hidden, lit, plain}) {
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzClumpModelAddAtomic(clump, atomic);
    }
    GetAtomicRenderData(hidden)->shadowCaster = 1;
    GetAtomicRenderData(lit)->shadowCaster = 1;
    RzDrawableAtomicSetRenderCallback(hidden, HiddenByVisibilityTrack);
    AtomicSetLightBoxRender(lit);
    const RzDrawableAtomicRenderFunc litRender = lit->render;
    const RzUInt8 flags[3] = {hidden->object.object.flags, lit->object.object.flags, 0x05};
    plain->object.object.flags = flags[2];

    RzClumpModelEachAtomic(clump, HideNonCasterAtomic, nullptr);
    EXPECT_EQ(hidden->object.object.flags, 4);
    EXPECT_EQ(plain->object.object.flags, 0);
    EXPECT_NE(hidden->render, HiddenByVisibilityTrack);
    EXPECT_NE(lit->render, litRender);
    RzClumpModelEachAtomic(clump, RestoreCasterAtomic, nullptr);

    EXPECT_EQ(hidden->render, HiddenByVisibilityTrack);
    EXPECT_EQ(lit->render, litRender);
    EXPECT_EQ(hidden->object.object.flags, flags[0]);
    EXPECT_EQ(lit->object.object.flags, flags[1]);
    EXPECT_EQ(plain->object.object.flags, flags[2]);
}

TEST_F(ShadowTest, EveryShadowHoldsOneReferenceOfTheBlobUntilItGoes) {
    RzNamedTextureSetLoader(LoadBlob);
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    {
        CharacterShadow first(clump, 10.0f);
        EXPECT_EQ(first.GetKind(), 1);
        EXPECT_FLOAT_EQ(first.GetSize(), 10.0f);
        RzNamedTexture *blob = ShadowSharedTexture();
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->refCount, 1);
        {
            CharacterShadow second(clump, 10.0f);
            EXPECT_EQ(blob->refCount, 2);
            // A level start keeps the texture with the shadows that hold it.
            ShadowSystemLevelStart();
            EXPECT_EQ(ShadowSharedTexture(), blob);
        }
        EXPECT_EQ(blob->refCount, 1);
        EXPECT_EQ(blobLoads, 1);
    }
    // The last shadow gone, the next one loads the blob again.
    EXPECT_EQ(ShadowSharedTexture(), nullptr);
    CharacterShadow again(clump, 10.0f);
    EXPECT_EQ(blobLoads, 2);
}

TEST_F(ShadowTest, ManagerSetsTheLevelSettingsAndItsEndSwitchesShadowsOff) {
    const float darkness = 0.7f;
    const float scaled = 0.3f;
    PacketBuilder b;
    b.Class("shadowManager").Entry(0, &darkness, 4).Int(1, 9).Entry(2, &scaled, 4).Int(3, 4).Int(4, 0).Int(5, 1)
        .Int(6, 0x00102030).End();
    const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
    {
        shadowManager manager(packet);
        manager.ApplyCommands(packet);
        EXPECT_EQ(Shadows().ShadowsEnabled, 1);
        EXPECT_FLOAT_EQ(Shadows().ShadowDarkness, 0.7f);
        const ShadowSettings *s = &Shadows().settings;
        EXPECT_EQ(s->spareFlag, 9);
        EXPECT_FLOAT_EQ(s->tenfoldSetting, 3.0f);
        EXPECT_EQ(s->blurPasses, 4);
        EXPECT_EQ(s->filter, 0);
        EXPECT_EQ(s->shade[0], 255 - 0x10);
        EXPECT_EQ(s->shade[1], 255 - 0x20);
        EXPECT_EQ(s->shade[2], 255 - 0x30);
    }
    EXPECT_EQ(Shadows().ShadowsEnabled, 0);
    EXPECT_FLOAT_EQ(Shadows().ShadowDarkness, 0.5f);
}

// The hero's cover as a registered query answers it.
ShadowHeroCover fakeCover = {0, 0, 0.0f, 1.0f, 0, 0};
bool FakeHeroCover(ShadowHeroCover *out) {
    *out = fakeCover;
    return true;
}

// The hero leaning on a wall that faces +z from behind it (its cover heading
// 0, looking into the wall along +z): on its left side the threshold drops
// to −0.45 while the light falls along +x, across the wall's face from the
// hero's open side, and it leans out; the right side flips the direction.
// Out of cover, not leaning out, for an enemy's shadow or with no hero to
// ask it stays −0.2.
TEST(ShadowCover, TheHerosCoverLowersTheThresholdAtItsWall) {
    const float alongX[3] = {0.8f, -0.6f, 0.0f};
    const float againstX[3] = {-0.8f, -0.6f, 0.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    const struct {
        std::int32_t inCover, side, leansOut, kind;
        const float *light;
        float threshold;
    } rows[] = {
        {1, 1, 1, 0, alongX, -0.45f},   // poking out on the left
        {1, 2, 1, 0, alongX, -0.2f},    // the right side looks the other way
        {1, 2, 1, 0, againstX, -0.45f},
        {1, 1, 1, 0, againstX, -0.2f},
        {1, 1, 1, 0, down, -0.2f},      // light from above: no face toward it
        {1, 1, 0, 0, alongX, -0.2f},    // behind the wall
        {0, 1, 1, 0, alongX, -0.2f},    // out of cover
        {1, 1, 1, 1, alongX, -0.2f},    // an enemy's shadow
    };
    ShadowSetHeroCoverQuery(FakeHeroCover);
    for (const auto &r : rows) {
        fakeCover = {r.inCover, r.side, 0.0f, 1.0f, r.leansOut, 0};
        EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(r.kind, r.light), r.threshold)
            << r.inCover << " " << r.side << " " << r.leansOut << " " << r.kind << " " << r.light[0];
    }
    // A wall turned a quarter (heading 90 degrees, facing −x): the light
    // must come along −z for the left side.
    fakeCover = {1, 1, 1.0f, 0.0f, 1, 0};
    const float alongMinusZ[3] = {0.0f, -0.6f, -0.8f};
    EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(0, alongMinusZ), -0.45f);
    EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(0, alongX), -0.2f);
    ShadowSetHeroCoverQuery(nullptr);
    EXPECT_FLOAT_EQ(ShadowFacingThresholdFor(0, alongMinusZ), -0.2f);
}

// Straight down, the hero's box reaches from 10 below its feet to its top
// (20 above them without a top matrix); risen over a crouch cover the top
// comes down by 8. An enemy's box, or the hero's without a hero to ask,
// keeps its top.
TEST_F(ShadowTest, TheHeroRisenOverCoverLowersTheTopOfItsBox) {
    ShadowSystemStartup();
    RzClumpModel *clump = Character(0.0f, 0.0f, 50.0f);
    Light(RZ_LIGHT_DIRECTIONAL, 1.0f, {0.0f, -1.0f, 0.0f});
    float colour[4];
    float brightness = 0.0f;
    ASSERT_TRUE(ChooseShadowLight(clump, colour, &brightness));
    RzCameraSetFarDistance(camera, 1000.0f);
    const struct {
        bool asked;
        std::int32_t risen, kind;
        float bottom, top;
    } rows[] = {
        {true, 1, 0, -10.0f, 12.0f},   // risen: the top down by 8
        {true, 0, 0, -10.0f, 20.0f},   // crouched behind it, or standing
        {true, 1, 1, -2.0f, 20.0f},    // an enemy's shadow
        {false, 1, 0, -10.0f, 20.0f},  // no hero to ask
    };
    for (const auto &r : rows) {
        fakeCover = {1, 1, 0.0f, 1.0f, 0, r.risen};
        ShadowSetHeroCoverQuery(r.asked ? FakeHeroCover : nullptr);
        float lo[3];
        float hi[3];
        ASSERT_TRUE(ComputeShadowBox(camera, clump, r.kind, nullptr, 10.0f, lo, hi));
        EXPECT_NEAR(lo[1], r.bottom, 1e-4f) << r.asked << " " << r.risen << " " << r.kind;
        EXPECT_NEAR(hi[1], r.top, 1e-4f) << r.asked << " " << r.risen << " " << r.kind;
    }
    ShadowSetHeroCoverQuery(nullptr);
    ShadowSystemShutdown();
}

} // namespace
