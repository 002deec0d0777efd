// The game systems' steps at the framework's hooks, recorded over one engine
// start, one level (loaded, started, ticked, rendered, unloaded) and one
// engine stop on the fake driver: every step runs, once, in the order the
// game has always run them; and the pause lock the front end hands the hero
// for the time the game runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enginestart.h"
#include "frameloop.h"
#include "fwclock.h"
#include "gameevents.h"
#include "gamesystem.h"
#include "hero.h"
#include "pausemenu.h"
#include "rztestsupport.h"

namespace {

std::vector<std::string> *record = nullptr;

void Trace(GameHook, const char *, const char *step) { record->push_back(step); }

std::uint32_t clockMs = 0;
std::uint32_t TestClock() { return clockMs += 17; }

class GameHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        rztest::ResetAllocator();
        rztest::InstallFakeDriver();
        params.width = 640;
        params.height = 480;
        params.depth = 32;
        params.flags = 1;
        params.zBufferDepth = 16;
        params.window = &window;
        params.keepInstalledDriver = true;
        record = &steps;
        GameHookTrace = Trace;
        TickClock = TestClock;
    }
    void TearDown() override {
        // The registry's pool goes with the allocator that made it (a hero
        // made after the engine stopped subscribes), not with the next
        // test's.
        DestroyGameEventNodePool();
        GameHookTrace = nullptr;
        record = nullptr;
        TickClock = GetTimeMs;
    }
    // The steps recorded by f, and no others.
    template <class F> std::vector<std::string> Steps(F f) {
        steps.clear();
        f();
        return steps;
    }
    EngineStartParams params = {};
    int window = 0;
    std::vector<std::string> steps;
};

TEST_F(GameHooksTest, StartLevelTickRenderAndStopRunTheStepsInTheirOrder) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(Steps([&] { ASSERT_TRUE(StartEngine(params)); }),
              (Names{"LightBoxReset", "RenderExtensionsAttach", "Im3dStartup", "ParticleSystemStartup",
                     "FadeAllocatePool", "HeroSetPauseMenuLock", "ShadowSystemStartup", "TaskSystemInit", "MaterialRefListOpen",
                     "SoundStart"}));
    EXPECT_EQ(Steps(OnLevelStarted),
              (Names{"ScreenEfxReset", "SoundPrepareLevelStreams", "VisBoxLevelStart", "DebugTextOverlayCreate",
                     "LightBoxLevelStart", "ShadowSystemLevelStart", "ControllerLostPauseDemote",
                     "InstanceLevelObjects"}));
    EXPECT_EQ(Steps(RunFrame), (Names{"RzaUpdate", "RzaCommit", "LightBoxRestoreLights"}));
    SlowMotionTimer = 0.001f;
    EXPECT_EQ(Steps(TickFrame), (Names{"ScreenEfxFlash", "RzaUpdate", "RzaCommit"}));
    EXPECT_LE(SlowMotionTimer, 0.0f);
    EXPECT_EQ(Steps(OnLevelUnload),
              (Names{"SoundStopAllVoices", "SoundForgetLevelStreams", "ParticleGroupsFreeAll", "ParticleSystemLevelReset", "FadeReleaseAll",
                     "VisBoxRegistryClear", "Im3dLevelReset", "WorldRenderLevelReset", "SkydomeListClear", "CameraStateLevelReset",
                     "ShadowSettingsReset", "SoundDeleteLevelSingletons", "BulletHoleRingReset",
                     "ExplosionStateReset", "CollisionLevelReset", "SurfaceLevelReset", "TaskStackCheckCanaries",
                     "TaskResetFreeList", "LightBoxClearExclusions", "ScreenEfxReleaseTexture", "PauseMenuAllow"}));
    EXPECT_EQ(Steps(StopEngine),
              (Names{"SoundShutdown", "ParticleSystemShutdown", "HeroSetPauseMenuLock", "ShadowSystemShutdown",
                     "MaterialRefListClose", "UvMaterialListClear"}));
}

// While the game runs, a dying hero holds the front end's pause menu shut;
// once it stopped, the hero no longer reaches the front end.
TEST_F(GameHooksTest, TheDyingHeroHoldsThePauseMenuShutWhileTheGameRuns) {
    ASSERT_TRUE(StartEngine(params));
    {
        hero h;
        h.state = h.prevState = HERO_STATE_IDLE;
        h.frameTime = 1.0f / 60.0f;
        h.frameSteps = 1.0f;
        h.Update();
        EXPECT_TRUE(IsPauseMenuAllowed());
        h.Die();
        h.Update();
        EXPECT_FALSE(IsPauseMenuAllowed());
        PauseMenuAllow();
    }
    StopEngine();
    hero h;
    h.Die();
    h.frameTime = 1.0f / 60.0f;
    h.Update();
    EXPECT_TRUE(IsPauseMenuAllowed());
}

} // namespace
