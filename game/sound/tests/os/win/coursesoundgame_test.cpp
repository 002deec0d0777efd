// The course's sound in the running demo level under Wine: the listener
// follows the main camera, the level's distances reach the sound
// categories, and the hero holding the action key at the lever up the
// course starts the desert wind, an IMA ADPCM wave of the level's bank,
// which reaches the captured mix at the wave's own pitch. While it blows its
// countdown runs and a pale strip stands at the left edge; the pulled lever
// leaves the world and comes back, armed, within the Reminder's interval.
// The position readout draws when the options ask for it. A shot that
// strikes the stone of a platform and the hero's first footstep on the
// course's dirt are heard in the mix as their own waves, at their time. The
// screens are kept as coursesound_*.png beside the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actiontrigger.h"
#include "baframe.h"
#include "bacamera.h"
#include "demoview.h"
#include "entity.h"
#include "heardevents.h"
#include "gameoptions.h"
#include "gamesound.h"
#include "hero.h"
#include "hud.h"
#include "os/win/soundcapture.h"
#include "os/win/xdotool.h"
#include "padinput.h"
#include "rzalistener.h"
#include "samplecoursesound.h"
#include "samplewindhud.h"
#include "hudtimer.h"
#include "demoaim.h"
#include "samplelocomotion.h"
#include "samplesurfacesounds.h"
#include "soundrangetable.h"
#include "surfacelist.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::int32_t kSoundIds = 5460;
const std::int32_t kWindHudIds = 5470;

// The game stepped for about `ms` of real time; the capture's size before.
std::size_t StepFor(fwtest::DemoView &view, DWORD ms) {
    const std::size_t start = rztest::ReadSoundCapture().size();
    const DWORD began = GetTickCount();
    while (GetTickCount() - began < ms) {
        view.IdleStep();
        Sleep(15);
    }
    return start;
}

// The pitch of what the capture holds from sample `start` on, in rises
// through zero per second of 48 kHz stereo (the mix folded to mono, with a
// small dead band so that noise around zero is not counted): 0 when it is
// silent. A decoded triangle tone gives its own frequency, a wrongly decoded
// one the many crossings of noise.
double RisesPerSecond(std::size_t start) {
    const std::vector<float> mix = rztest::ReadSoundCapture();
    std::size_t first = 0, last = 0, rises = 0;
    bool low = false;
    for (std::size_t i = start / 2 * 2; i + 1 < mix.size(); i += 2) {
        const float v = 0.5f * (mix[i] + mix[i + 1]);
        if (v < -0.005f) {
            low = true;
        } else if (v > 0.005f && low) {
            low = false;
            rises += 1;
            first = first == 0 ? i : first;
            last = i;
        }
    }
    return rises > 1 ? static_cast<double>(rises - 1) / (static_cast<double>(last - first) / 2.0 / 48000.0) : 0.0;
}

// A surface sound reaches the capture about a second after it is played.
const double kLatestHeardSeconds = 2.5;

// How a surface sound played while the capture stood at `from` is heard:
// its own samples looked for in the mix up to kLatestHeardSeconds later,
// within 6 envelope windows (60 ms) of where its loudness matched. The game
// steps on until the capture holds all of that: Wine's mixer writes it on
// its own thread, which falls behind the game's clock on a busy machine.
rztest::HeardReference HeardSurfaceSound(fwtest::DemoView &view, std::size_t from, const char *name) {
    const auto samples = sample::SurfaceSoundSamples(name);
    const std::size_t wanted =
        from + 2 * (static_cast<std::size_t>(kLatestHeardSeconds * 48000.0) + samples.size());
    const DWORD began = GetTickCount();
    while (rztest::CapturedSampleCount() < wanted && GetTickCount() - began < 10000) {
        view.IdleStep();
        Sleep(15);
    }
    return rztest::FindReferenceSince(from, samples, 48000.0, kLatestHeardSeconds, 6);
}

void ExpectHeard(const rztest::HeardReference &heard, std::size_t from, const char *what, const char *name) {
    const float loudest = rztest::LoudestCapturedSince(from);
    std::printf("%s, \"%s\", %.2f s after it played: its loudness followed %.3f, its waveform %.3f, loudest %.3f\n",
                what, name, heard.seconds, heard.envelope, heard.waveform, loudest);
    EXPECT_GT(loudest, 0.02f) << what << " is not in the mix";
    EXPECT_GT(heard.envelope, 0.7f) << "what the mix holds after " << what << " does not rise and fall as " << name;
    EXPECT_GT(heard.waveform, 0.5f) << "what the mix holds after " << what << " is not the sound of " << name;
}

TEST(CourseSoundGameTest, TheListenerFollowsTheCameraTheLeverStartsTheWindAndAShotAndAStepAreHeard) {
    if (!std::getenv("RZ_SOUND_CAPTURE")) {
        GTEST_SKIP() << "no capture file (run through scripts/wine-run.sh)";
    }
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(kWidth, kHeight, "coursesound_data", fwtest::WithoutEnemies()));
    ASSERT_TRUE(SoundIsEnabled()) << "the game did not open a DirectSound device";
    ASSERT_NE(SoundGetId(sample::kWindSoundName), -1) << "the level's bank lacks the wind";
    HWND window = static_cast<HWND>(MainWindow);
    SetForegroundWindow(window);
    SetFocus(window);

    // Every category has the level's distances.
    SoundRangeTable *ranges = SoundRangeTable::Instance();
    ASSERT_NE(ranges, nullptr);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(ranges->Get(k)->Minimum(), sample::kSoundNearUnits, 1e-3f) << k;
        EXPECT_NEAR(ranges->Get(k)->Maximum(), sample::kSoundFarUnits, 1e-2f) << k;
    }

    // The hero by the lever: the listener stands where the camera's frame
    // does, far from the world's origin.
    CActionTrigger *lever =
        dynamic_cast<CActionTrigger *>(FindEntityByInstanceId(kSoundIds + sample::SAMPLE_SOUND_LEVER));
    ASSERT_NE(lever, nullptr);
    EXPECT_TRUE(lever->IsActive());
    EXPECT_TRUE(lever->IsArmed());
    float at[3];
    sample::WindLeverPlace(at);
    ASSERT_NE(TheHero, nullptr);
    TheHero->SetPosition({at[0], sample::kCourseGround, at[2] - 15.0f});
    ASSERT_GE(view.IdleUntil([&] { return lever->IsInRange(); }, 60), 0) << "the hero is not in the lever's range";
    view.Run(5);
    const RzaListener *listener = RzaListenerData(SoundGetListener());
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(MainCamera, nullptr);
    const RzAffineMatrix *eye = RzFrameWorldMatrix(RzCameraFrame(MainCamera));
    EXPECT_NEAR(listener->position[0], eye->pos.x, 0.01f);
    EXPECT_NEAR(listener->position[1], eye->pos.y, 0.01f);
    EXPECT_NEAR(listener->position[2], eye->pos.z, 0.01f);
    EXPECT_LT(std::fabs(listener->position[2] - at[2]), 200.0f) << "the listener is not near the hero";

    // The position readout draws once the options ask for it.
    const auto gpsInk = [](const fwtest::Shot &shot) {
        return shot.Count(0, 0, shot.width, shot.height, [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFF80u; });
    };
    HudForgetLastFrame();
    const int gpsOff = gpsInk(view.Shoot());
    GameOptions.showGps = 1;
    HudForgetLastFrame();
    const int gpsOn = gpsInk(view.Shoot("coursesound_gps.png"));
    GameOptions.showGps = 0;
    EXPECT_EQ(gpsOff, 0);
    EXPECT_GT(gpsOn, 50) << "the GPS readout is not drawn";

    // Before the lever, the course is quiet; holding the action key for a
    // second pulls it, and the wind blows.
    const float quiet = rztest::LoudestCapturedSince(StepFor(view, 600));
    fwtest::EventCounter pulls(sample::kWindLeverEvent);
    ASSERT_TRUE(rztest::Xdotool("keydown e"));
    const int held = view.IdleUntil([&] { return pulls.count > 0; }, 300);
    rztest::Xdotool("keyup e");
    ASSERT_GE(held, 0) << "holding the action key did not pull the lever";
    EXPECT_FALSE(lever->IsActive()) << "the pulled lever stays in the world";
    HudTimer *timer = dynamic_cast<HudTimer *>(FindEntityByInstanceId(kWindHudIds + sample::SAMPLE_WIND_TIMER));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_TRUE(timer->IsVisible());
    HudForgetLastFrame();
    const fwtest::Shot shot = view.Shoot("coursesound_lever.png");
    ASSERT_FALSE(shot.Empty());
    // The strip: 80 of 640 units wide, below the health bar.
    const int stripWidth = shot.width / 8, top = shot.height / 4;
    EXPECT_GT(shot.Count(0, top, stripWidth, shot.height, [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xC0E0FFu; }),
              stripWidth * (shot.height - top) * 9 / 10)
        << "the wind's strip is not at the left edge";
    EXPECT_EQ(pulls.count, 1);
    const std::size_t blowing = StepFor(view, 1000);
    const float wind = rztest::LoudestCapturedSince(blowing);
    // The wind's triangle repeats every 320 frames of 48 kHz.
    const double pitch = RisesPerSecond(blowing);
    std::printf("loudest: quiet %.4f, wind %.4f; the wind's pitch %.1f Hz\n", quiet, wind, pitch);
    EXPECT_NEAR(pitch, 48000.0 / 320.0, 10.0) << "what plays is not the wind's tone";
    EXPECT_GT(wind, 0.02f) << "the wind is not in the mix";
    EXPECT_GT(wind, 3.0f * quiet) << "the wind is not louder than the course without it";

    // The wind calms and the lever comes back within the Reminder's
    // interval of game time.
    ASSERT_GE(view.IdleUntil([&] { return !timer->IsVisible(); }, 400), 0) << "the wind's HUD stays";
    const int back = view.IdleUntil([&] { return lever->IsActive(); },
                                    static_cast<int>(sample::kWindLeverBackMinutes * 60.0f * 60.0f) + 60);
    EXPECT_GE(back, 0) << "the lever did not come back";
    EXPECT_TRUE(lever->IsArmed());

    // The hero before the stone face of the high platform; a shot from
    // beside him strikes it, and the stone's impact is heard from the tick
    // its hole is made.
    TheHero->SetPosition({sample::kHighPlatform[0], sample::kCourseGround, sample::kHighPlatform[2] - 30.0f});
    StepFor(view, 500);
    fwtest::EventCounter holes("wallParts");
    const float chest = sample::kCourseGround + 5.0f;
    ASSERT_NE(TheHero->weapons.held, nullptr);
    ASSERT_EQ(fwtest::FireHeroWeaponAt({sample::kHighPlatform[0] + 2.0f, chest, sample::kHighPlatform[2] - 28.0f},
                                       {sample::kHighPlatform[0], chest, sample::kHighPlatform[2]}),
              1);
    ASSERT_GE(view.IdleUntil([&] { return holes.count > 0; }, 60), 0) << "the shot struck no stone";
    const std::size_t struck = rztest::CapturedSampleCount();
    ExpectHeard(HeardSurfaceSound(view, struck, sample::kStoneImpactSound), struck, "the shot's impact",
                sample::kStoneImpactSound);

    // Walking on the dirt from a stand: the first footstep is the right
    // foot's alone, sent by the walk's own clip once the fade into it is
    // over (not on the stand's clock during it), and it is heard from the
    // tick it played.
    ASSERT_EQ(TheHero->groundSurface & 0xFFFFu, static_cast<unsigned>(SurfaceList::TypeFromName("dirt")));
    fwtest::EventCounter rightSteps("r_step");
    fwtest::EventCounter leftSteps("l_step");
    const std::int32_t before = TheHero->footstepHandles[0];
    ASSERT_TRUE(rztest::Xdotool("keydown w"));
    const DWORD began = GetTickCount();
    while (rightSteps.count + leftSteps.count == 0 && GetTickCount() - began < 3000) {
        view.IdleStep();
        Sleep(15);
    }
    const std::size_t stepFrom = rztest::CapturedSampleCount();
    const int firstRight = rightSteps.count, firstLeft = leftSteps.count;
    const AnimController *anim = TheHero->Animation();
    const bool fading = anim && anim->blendRemaining > 0.0f;
    rztest::Xdotool("keyup w");
    const rztest::HeardReference heardStep = HeardSurfaceSound(view, stepFrom, sample::kDirtStepSounds[1]);
    ASSERT_EQ(firstRight, 1) << "the walk did not start on the right foot";
    EXPECT_EQ(firstLeft, 0) << "the left foot stepped in the same tick";
    EXPECT_FALSE(fading) << "the first footstep came while the walk faded in";
    ASSERT_TRUE(TheHero->footstepHandles[0] != -1 && TheHero->footstepHandles[0] != before)
        << "the right foot's step played no sound";
    const char *step = sample::kDirtStepSounds[1];
    ExpectHeard(heardStep, stepFrom, "the right foot's first step", step);
    view.Stop();
}

} // namespace
