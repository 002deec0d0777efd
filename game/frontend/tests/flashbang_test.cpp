// The flash grenade's widget and the sniper-scope overlay on the fake
// engine's tick, with the sound layer behind a seam: the range and facing
// rules, the held and faded flash, the ring's duck of the master gain and
// its return however the ring ends; the scope's one-frame red flash, its
// index and what its draw puts back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "baclump.h"
#include "bacamera.h"
#include "badevice.h"
#include "barendst.h"
#include "baworld.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gamesound.h"
#include "grenade.h"
#include "heroservices.h"
#include "hud.h"
#include "flashbang.h"
#include "message.h"
#include "resourcelist.h"
#include "screenefx.h"
#include "sniperscope.h"
#include "soundseam.h"

namespace {

std::vector<std::vector<RzIm2DVertex>> scopePrimitives;
// The far plane of the camera rendering when each was drawn.
std::vector<RzReal> scopeFarPlanes;

RzBool RecordScopePrimitive(RzInt32, const void *vertices, RzInt32 count) {
    const RzIm2DVertex *v = static_cast<const RzIm2DVertex *>(vertices);
    scopePrimitives.emplace_back(v, v + count);
    const RzCamera *camera = RzEngineInstance->curCamera;
    scopeFarPlanes.push_back(camera ? camera->farPlane : 0.0f);
    return 1;
}
RzBool IgnoreState(RzInt32, void *) { return 1; }
RzBool ZeroState(RzInt32, void *out) {
    *static_cast<RzInt32 *>(out) = 0;
    return 1;
}

// A sound device with one wave, "ring"; plays of any other id fail.
class RingSound : public SoundSeam {
public:
    void *Device() override { return this; }
    int Id(const char *name) override { return std::string(name) == "ring" ? 1 : -1; }
    int Play(int soundId, const RzV3d *, float, float, float, int looping) override {
        ++plays;
        if (soundId != 1) {
            return -1;
        }
        lastLooping = looping;
        playing = 9;
        return playing;
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int handle) override {
        if (handle == playing) {
            playing = -1;
        }
    }
    int plays = 0;
    int playing = -1;
    int lastLooping = 0;
};

class FlashbangTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        scopePrimitives.clear();
        scopeFarPlanes.clear();
        savedDevice_ = RzEngineInstance->device;
        RzEngineInstance->device.im2DPrimitive = RecordScopePrimitive;
        RzEngineInstance->device.setRenderState = IgnoreState;
        RzEngineInstance->device.getRenderState = ZeroState;
        camera_ = CreateCamera(640, 480, 24);
        ASSERT_NE(camera_, nullptr);
        MainCamera = camera_;
        SoundSeamInstall(&sound_);
        SoundSetMasterGain(1.0f);
        PublishHeroPosition({0.0f, 0.0f, 0.0f});
        FrameTime = 0.05f;
    }
    void TearDown() override {
        ProcessDeferredListOps();
        ScreenEfxReleaseTexture();
        ScreenEfxReset();
        SoundSeamInstall(nullptr);
        SoundSetMasterGain(1.0f);
        // The ring's category made the sound layer's distance table.
        SoundDeleteLevelSingletons();
        MainCamera = nullptr;
        DestroyCamera(camera_);
        RzEngineInstance->device = savedDevice_;
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkStartedTest::TearDown();
    }

    template <class T>
    static std::unique_ptr<T> Make(const char *className, const std::function<void(fwtest::PacketBuilder &)> &own,
                   int visible = 0) {
        fwtest::PacketBuilder b;
        b.Class("Hud").Int(HUD_VISIBLE, visible);
        b.Class(className);
        own(b);
        const auto bytes = b.End().Bytes();
        return std::unique_ptr<T>(
            static_cast<T *>(CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()))));
    }
    // Hidden until it blinds.
    static std::unique_ptr<CFlashbang> Flashbang(float ringSeconds = 3.0f) {
        return Make<CFlashbang>("CFlashbang", [ringSeconds](fwtest::PacketBuilder &b) {
            b.Text(FLASHBANG_RING_SOUND, "ring").Float(FLASHBANG_RING_DURATION, ringSeconds);
        });
    }
    // A bang at the point, as a flash grenade sends it (the point first,
    // then the rays).
    static void Bang(const Vector3 &point) {
        FlashbangRays rays;
        for (Vector3 &p : rays.points) {
            p = point;
        }
        LookUpGrenadeMessageIds();
        SendGameEvent(&grenadeEvents.flashbangBoom, &rays);
    }
    static void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            SendGameEvent(HudRunTickEventId(), nullptr);
        }
    }
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }

    RzDeviceBlock savedDevice_;
    RzCamera *camera_ = nullptr;
    RingSound sound_;
};

// Without a hero the head faces +z: a bang 100 units away at this facing.
Vector3 AtFacing(float facing) {
    const float side = std::sqrt(1.0f - facing * facing);
    return {side * 100.0f, 0.0f, facing * 100.0f};
}

TEST_F(FlashbangTest, RangeAndFacingDecideTheFlashAndTheRing) {
    struct Case {
        const char *what;
        Vector3 point;
        bool flash;
        bool ring;
        float duration;
        float fadeStart;
    };
    const Case cases[] = {
        {"250 units ahead is in range", {0.0f, 0.0f, 250.0f}, true, true, 4.0f, 0.8f},
        {"250.01 units ahead does nothing", {0.0f, 0.0f, 250.01f}, false, false, 0.0f, 0.0f},
        {"facing 0.2 blinds", AtFacing(0.2f), true, true, 2.4f, 0.96f},
        {"facing 0.19 rings only", AtFacing(0.19f), false, true, 0.0f, 0.0f},
        {"behind within 20 units blinds fully", {0.0f, 0.0f, -19.0f}, true, true, 4.0f, 0.8f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto flash = Flashbang();
        ASSERT_NE(flash, nullptr);
        Bang(c.point);
        EXPECT_EQ(flash->IsVisible(), c.flash);
        EXPECT_EQ(flash->RingAttemptsLeft(), c.ring ? CFlashbang::kRingAttempts : 0);
        if (c.flash) {
            EXPECT_NEAR(flash->FlashDuration(), c.duration, 1e-5f);
            EXPECT_NEAR(flash->FadeStart(), c.fadeStart, 1e-5f);
        }
        flash.reset();
        ProcessDeferredListOps();
    }
}

// The 3 s ring ends before the 4 s flash: the flash still fades out.
TEST_F(FlashbangTest, ANearBangHoldsFullAlphaThenFadesOutAtFourSeconds) {
    auto flash = Flashbang(3.0f);
    ASSERT_NE(flash, nullptr);
    Bang({3.0f, 0.0f, -5.0f});
    ASSERT_TRUE(flash->IsVisible());
    Tick(16);  // 0.8 s: still held
    EXPECT_EQ(flash->Alpha(), 255);
    // A tick draws with the time left at its start: the 40th with 2.05 s
    // of the 3.2 s fade left.
    Tick(24);
    EXPECT_NEAR(flash->Alpha(), 255.0f * 2.05f / 3.2f, 1.0f);
    Tick(39);  // the 79th: 0.1 s left
    EXPECT_TRUE(flash->IsVisible());
    EXPECT_NEAR(flash->Alpha(), 255.0f * 0.1f / 3.2f, 1.0f);
    Tick(2);
    EXPECT_FALSE(flash->IsVisible());
    EXPECT_EQ(flash->Alpha(), 0);
}

TEST_F(FlashbangTest, AWeakFlashNeverPassesItsStrength) {
    auto flash = Flashbang();
    ASSERT_NE(flash, nullptr);
    Bang(AtFacing(0.2f));
    ASSERT_TRUE(flash->IsVisible());
    int most = 0;
    for (int i = 0; i < 60 && flash->IsVisible(); ++i) {
        Tick();
        most = flash->Alpha() > most ? flash->Alpha() : most;
    }
    EXPECT_EQ(most, 51);
    EXPECT_FALSE(flash->IsVisible()) << "2.4 s";
}

TEST_F(FlashbangTest, TheRingDucksTheMasterGainAndRaisesItBackOverItsDuration) {
    auto flash = Flashbang(3.0f);
    ASSERT_NE(flash, nullptr);
    SoundSetMasterGain(0.0f);
    Bang({0.0f, 0.0f, 10.0f});
    Tick(20);
    EXPECT_EQ(sound_.plays, 0) << "no ring while the master gain is silent";
    EXPECT_EQ(flash->RingAttemptsLeft(), CFlashbang::kRingAttempts) << "waiting uses no attempt";

    SoundSetMasterGain(1.0f);
    Tick();
    ASSERT_EQ(flash->RingHandle(), 9);
    EXPECT_EQ(sound_.lastLooping, 1);
    EXPECT_FLOAT_EQ(SoundGetMasterGain(), CFlashbang::kDuckGain);
    EXPECT_FLOAT_EQ(flash->GainStep(), 0.8f / 3.0f * 0.05f);
    Tick(30);
    EXPECT_NEAR(SoundGetMasterGain(), 0.2f + 0.4f, 1e-4f) << "half way back after 1.5 s";
    Tick(31);
    EXPECT_EQ(flash->RingHandle(), -1);
    EXPECT_EQ(sound_.playing, -1);
    EXPECT_EQ(SoundGetMasterGain(), 1.0f) << "exactly the gain before the ring";
}

TEST_F(FlashbangTest, ARingThatCannotStartIsTriedSixTimes) {
    auto flash = Make<CFlashbang>("CFlashbang", [](fwtest::PacketBuilder &b) {
        b.Float(FLASHBANG_RING_DURATION, 3.0f);
    });
    ASSERT_NE(flash, nullptr);
    // Behind the hero: no flash, only the ring wants ticks.
    Bang({0.0f, 0.0f, -100.0f});
    Tick(20);
    EXPECT_EQ(sound_.plays, 6);
    EXPECT_EQ(flash->RingAttemptsLeft(), 0);
    EXPECT_EQ(SoundGetMasterGain(), 1.0f);
    // With nothing left to do it leaves the tick list.
    ProcessDeferredListOps();
    GameEventIterator it;
    for (CGameEventListener *l = FindFirstGameEventListener(HudRunTickEventId(), &it); l;
         l = FindNextGameEventListener(&it)) {
        EXPECT_NE(l, static_cast<CGameEventListener *>(flash.get())) << "still on the tick list";
    }
}

// However a ring ends early, the master gain comes back and the ring stops.
TEST_F(FlashbangTest, EndOfLevelOrDeletionMidRingRestoresTheMasterGain) {
    for (bool byDeletion : {false, true}) {
        SCOPED_TRACE(byDeletion ? "deleted (the level reloads)" : "end of level");
        auto flash = Flashbang(3.0f);
        ASSERT_NE(flash, nullptr);
        Bang({0.0f, 0.0f, 10.0f});
        Tick(10);
        ASSERT_NE(flash->RingHandle(), -1);
        ASSERT_LT(SoundGetMasterGain(), 0.5f);
        if (!byDeletion) {
            Send("iMsgEndOfLevel");
            EXPECT_FALSE(flash->IsVisible());
            EXPECT_EQ(flash->RingHandle(), -1);
        }
        flash.reset();
        ProcessDeferredListOps();
        EXPECT_EQ(SoundGetMasterGain(), 1.0f);
        EXPECT_EQ(sound_.playing, -1);
    }
}

TEST_F(FlashbangTest, ABangWithoutItsPositionIsIgnored) {
    auto flash = Flashbang();
    ASSERT_NE(flash, nullptr);
    LookUpGrenadeMessageIds();
    SendGameEvent(&grenadeEvents.flashbangBoom, nullptr);
    EXPECT_EQ(flash->RingAttemptsLeft(), 0);
}

class SniperScopeTest : public FlashbangTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        FlashbangTest::SetUp();
        clump_ = RzClumpModelNew();
        ASSERT_NE(clump_, nullptr);
        entry_ = AddResource("scope2", "scope2-id", "rzID_CLUMP", clump_, 0);
        ASSERT_NE(entry_, nullptr);
    }
    std::unique_ptr<CSniperScope> Scope() {
        return Make<CSniperScope>("CSniperScope", [](fwtest::PacketBuilder &b) {
            b.Text(SNIPER_SCOPE_MODEL_0 + 2, "scope2").Text(SNIPER_SCOPE_MODEL_0 + 3, "#");
        }, 1);
    }
    RzClumpModel *clump_ = nullptr;
    CResourceEntry *entry_ = nullptr;
};

TEST_F(SniperScopeTest, TheRedFlashOfAHitShowsForOneFrameOnly) {
    auto scope = Scope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->Model(2), clump_);
    EXPECT_EQ(scope->Model(3), nullptr);
    std::int32_t index = 2;
    Send("iMsgSetScopeIndex", &index);
    const RzV2d window = camera_->viewWindow;
    const RzInt32 projection = camera_->projection;
    // A world whose far plane lies nearer than the scope's model: the model
    // is drawn seeing past it all the same, and the plane comes back.
    ASSERT_TRUE(RzCameraSetFarDistance(camera_, 50.0f));

    Send("SniperScopePainEfx");
    scope->Draw(camera_);
    ASSERT_EQ(scopePrimitives.size(), 1u);
    ASSERT_EQ(scopeFarPlanes.size(), 1u);
    EXPECT_GT(scopeFarPlanes[0], 100.0f) << "the model 100 units away lies past the far plane";
    EXPECT_FLOAT_EQ(camera_->farPlane, 50.0f);
    ASSERT_EQ(scopePrimitives[0].size(), 4u);
    EXPECT_EQ(scopePrimitives[0][0].colour, 0x80FF0000u);
    EXPECT_FLOAT_EQ(scopePrimitives[0][3].x, 640.0f);
    EXPECT_FLOAT_EQ(scopePrimitives[0][3].y, 480.0f);
    scope->Draw(camera_);
    EXPECT_EQ(scopePrimitives.size(), 1u) << "the next frame has no red";
    EXPECT_FLOAT_EQ(camera_->viewWindow.x, window.x);
    EXPECT_FLOAT_EQ(camera_->viewWindow.y, window.y);
    EXPECT_EQ(camera_->projection, projection);
}

TEST_F(SniperScopeTest, OnlyIndicesOfTheFourModelsAreTaken) {
    auto scope = Scope();
    ASSERT_NE(scope, nullptr);
    struct Case {
        const std::int32_t *index;
        std::int32_t expected;
    };
    const std::int32_t values[] = {3, 4, -1, 0};
    const Case cases[] = {{&values[0], 3}, {&values[1], 3}, {&values[2], 3}, {nullptr, 3}, {&values[3], 0}};
    for (const Case &c : cases) {
        Send("iMsgSetScopeIndex", const_cast<std::int32_t *>(c.index));
        EXPECT_EQ(scope->ScopeIndex(), c.expected);
    }
    // An empty slot draws nothing, the pain flash included.
    Send("SniperScopePainEfx");
    scope->Draw(camera_);
    EXPECT_TRUE(scopePrimitives.empty());
}

} // namespace
