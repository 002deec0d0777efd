// The hero in the running demo level driven by the scripted pad through the
// input layer, bound by its GUID in settings.cfg as a player's controller
// would be: the level loads with the hero in its start (state 0); the pad
// answers and is claimed in the level's first tick, where the hero's trace
// (its one debug line a tick) shows it idle (state 2); the stick pushed
// forwards walks it on the floor; the look stick turns the camera and the
// body, and the picture with them (hero_pad_before.png, hero_pad_after.png);
// walking off the 30-high platform ends in the hard landing; and a view of
// its start is kept as hero_pad.png for a person to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demoview.h"
#include "fwlog.h"
#include "padrun.h"
#include "fwsettings.h"
#include "hero.h"
#include "padinput.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"
#include "samplelocomotion.h"
#include "worldrenderstate.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The hero's trace lines, each with whether the pad was claimed when the
// hero wrote it.
struct Trace {
    std::vector<std::string> lines;
    std::vector<bool> claimed;
};

void CaptureHeroLines(LogLevel, const char *line, void *data) {
    Trace *trace = static_cast<Trace *>(data);
    if (std::string(line).find("hero: frame") != std::string::npos) {
        trace->lines.emplace_back(line);
        trace->claimed.push_back(GetPadOutputs().claimed);
    }
}

// The state a trace line names, −1 when it names none.
int StateOf(const std::string &line) {
    const std::size_t at = line.find(" state ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 7);
}

// The position a trace line names (x, y, z).
Vector3 PositionOf(const std::string &line) {
    Vector3 p = {0.0f, 0.0f, 0.0f};
    const std::size_t at = line.find(" position ");
    if (at != std::string::npos) {
        std::sscanf(line.c_str() + at + 10, "%f %f %f", &p.x, &p.y, &p.z);
    }
    return p;
}

int Differing(const fwtest::Shot &a, const fwtest::Shot &b) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return n;
}

TEST(HeroPadTest, TheScriptedPadWalksTurnsAndDropsTheHero) {
    // Still for a few ticks, forwards for two seconds, still, the look stick
    // right for a second, still; then forwards again off the platform.
    ASSERT_TRUE(fwtest::UseScriptedPad("heropad_run",
                                       "# the hero test's pad\n10\n120 y=-1000\n60\n60 rz=700\n30\n300 y=-1000\n"));

    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc old = LogSetCapture(CaptureHeroLines, &trace);
    float stickSeen = 0.0f;
    std::int32_t loadedState = -1;
    std::int32_t walkState = -1;
    Vector3 start = {};
    Vector3 walked = {};
    float yawBefore = 0.0f, yawAfter = 0.0f, headingBefore = 0.0f, headingAfter = 0.0f;
    std::size_t platformLine = 0;
    fwtest::Shot before, after, view;
    {
        fwtest::DemoView view0;
        fwtest::DemoView &demo = view0;
        // The course's fighting enemies would fire at the walking hero and
        // disturb the turn this check measures; it is of the pad alone, so
        // its level has none.
        const bool started = demo.Start(kWidth, kHeight, "heropad_data", fwtest::WithoutEnemies());
        demo.DrawTicks(false);  // its pictures are the ones Shoot draws
        if (started && TheHero) {
            start = TheHero->Position();
            loadedState = TheHero->state;
            for (int i = 0; i < 130; ++i) {
                demo.Run(1);
                stickSeen = std::fmax(stickSeen, TheHero->controls.pad.leftStick[1]);
                if (i == 100) {
                    walkState = TheHero->state;  // still pushing forwards
                }
            }
            walked = TheHero->Position();
            demo.Run(60);
            before = demo.Shoot("hero_pad_before.png");
            yawBefore = TheHero->camera.yaw;
            headingBefore = TheHero->heading;
            demo.Run(60);
            yawAfter = TheHero->camera.yaw;
            headingAfter = TheHero->heading;
            after = demo.Shoot("hero_pad_after.png");
            demo.Run(30);
            // Onto the 30-high platform, facing its near edge 10 ahead.
            RzAffineMatrix m;
            RzAffineMatrixSetIdentity(&m);
            m.pos = {sample::kLowPlatform[0], sample::kLowPlatform[1], sample::kLowPlatform[2]};
            TheHero->PlaceAtStart(&m);
            platformLine = trace.lines.size();
            demo.Run(300);
            // From in front of the start (the hero faces +z), at its waist.
            demo.Look(start + Vector3{0.0f, 10.0f, 18.0f}, start + Vector3{0.0f, 8.0f, 0.0f});
            demo.Run(2);
            view = demo.Shoot("hero_pad.png");
        }
        LogSetCapture(old, nullptr);
        LogSetMinimumLevel(level);
        ASSERT_TRUE(started);
        ASSERT_NE(TheHero, nullptr);
        PadRawRecord *raw = GetPadRawRecord(0);
        ASSERT_NE(raw, nullptr);
        ASSERT_NE(raw->controller, nullptr);
        EXPECT_STREQ(raw->controller->getName(), "quellgate scripted pad");
    }
    fwtest::EndScriptedPad();

    EXPECT_EQ(loadedState, HERO_STATE_START);
    ASSERT_GE(trace.lines.size(), 130u);
    for (std::size_t i = 0; i < trace.lines.size(); ++i) {
        EXPECT_TRUE(trace.claimed[i]) << trace.lines[i];
    }
    EXPECT_EQ(StateOf(trace.lines[0]), HERO_STATE_IDLE) << trace.lines[0];
    // Forwards: walking or running, z growing, the feet on the floor.
    EXPECT_NEAR(stickSeen, 1.0f, 1e-3f);
    EXPECT_EQ(walkState, HERO_STATE_NORMAL);
    float lastZ = start.z;
    for (std::size_t i = 20; i < 130; ++i) {
        const Vector3 p = PositionOf(trace.lines[i]);
        EXPECT_GE(p.z, lastZ - 1e-3f) << trace.lines[i];
        EXPECT_NEAR(p.y, start.y, 0.05f) << trace.lines[i];
        lastZ = p.z;
    }
    EXPECT_GT(walked.z, start.z + 20.0f);
    EXPECT_NEAR(walked.x, start.x, 0.5f);
    // Looking right: the camera and the body turn the same way, and the
    // picture turns with them.
    EXPECT_GT(std::fabs(yawAfter - yawBefore), 0.3f);
    EXPECT_GT((yawAfter - yawBefore) * (headingAfter - headingBefore), 0.0f);
    ASSERT_EQ(before.width, kWidth);
    ASSERT_EQ(after.width, kWidth);
    // (Along that view the generated level shows the sky and the hero, whose
    // figure turns: a small part of the picture, but a changed one.)
    EXPECT_GT(Differing(before, after), 100);
    // Off the platform's edge: a fall of 30 ends in the hard landing.
    std::vector<int> states;
    for (std::size_t i = platformLine; i < trace.lines.size(); ++i) {
        const int s = StateOf(trace.lines[i]);
        if (states.empty() || states.back() != s) {
            states.push_back(s);
        }
    }
    bool fell = false, landed = false;
    for (int s : states) {
        fell = fell || s == HERO_STATE_FALLING;
        landed = landed || (fell && s == HERO_STATE_LANDED);
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(landed);
    EXPECT_EQ(view.width, kWidth);
}

} // namespace

// The stick pulled back walks the hero backwards from its start towards the
// wall behind it: at the start the follow camera rests at its normal framing
// (about 59 from the point it looks at), and as the hero nears the wall the
// camera is pulled in, staying in front of it.
TEST(HeroPadTest, BackingIntoTheWallPullsTheCameraIn) {
    ASSERT_TRUE(fwtest::UseScriptedPad("heroback_run", "# backing up\n20\n400 y=1000\n"));

    float rest = 0.0f, closest = 1e9f;
    Vector3 start = {}, end = {}, eye = {};
    bool started = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "heroback_data", fwtest::WithoutEnemies());
        demo.DrawTicks(false);
        if (started && TheHero) {
            start = TheHero->Position();
            demo.Run(15);
            const SimpleCameraSetup &camera = TheHero->CameraSetup();
            rest = (camera.target - camera.position).Length();
            for (int i = 0; i < 400; ++i) {
                demo.Run(1);
                closest = std::fmin(closest, (camera.target - camera.position).Length());
            }
            end = TheHero->Position();
            eye = camera.position;
            demo.Shoot("hero_back.png");
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);

    EXPECT_GT(rest, 50.0f) << "the camera rests at its normal framing at the start";
    EXPECT_LT(end.z, start.z - 40.0f) << "backed towards the wall";
    EXPECT_GT(end.z, sample::kCourseWallZ);
    EXPECT_LT(closest, 0.6f * rest) << "the wall pulled the camera in";
    EXPECT_GT(eye.z, sample::kCourseWallZ) << "the eye stays in front of the wall";
}

// The dive button pressed while the stick pushes forwards dives the hero
// ahead: it leaves the ground in the dive, rolls or lands, and ends further
// along +z on its feet again.
TEST(HeroPadTest, TheDiveButtonDivesTheHeroAhead) {
    ASSERT_TRUE(fwtest::UseScriptedPad("herodive_run", "# a dive\n10\n40 y=-1000\n5 y=-1000 b=0\n200\n"));

    bool dived = false;
    Vector3 start = {}, end = {};
    std::int32_t endState = -1;
    bool started = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "herodive_data", fwtest::WithoutEnemies());
        demo.DrawTicks(false);
        if (started && TheHero) {
            start = TheHero->Position();
            for (int i = 0; i < 255; ++i) {
                demo.Run(1);
                dived = dived || TheHero->state == HERO_STATE_DIVING;
            }
            end = TheHero->Position();
            endState = TheHero->state;
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);

    EXPECT_TRUE(dived);
    EXPECT_GT(end.z, start.z + 20.0f);
    EXPECT_NEAR(end.y, start.y, 0.05f) << "on the ground again";
    EXPECT_TRUE(endState == HERO_STATE_IDLE || endState == HERO_STATE_NORMAL) << endState;
}

// The follow camera's eye brought a fifth of a unit in front of the
// course's pole, which the camera passes through: the hero faces −z beyond
// the pole, its camera looks past the pole at it. The hero's near clip
// comes in to the pole and the frame is drawn with it, so the pole fills
// the middle of the picture (hero_near.png); the same frame drawn with the
// level's own near plane (0.5) cuts the pole away and shows what lies
// behind it (hero_near_cut.png).
TEST(HeroPadTest, ThePoleJustAheadOfTheCameraIsNotCutAway) {
    fwtest::Shot drawn, cut;
    float nearClip = 0.0f;
    Vector3 eye = {}, wanted = {};
    bool started = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "heronear_data", fwtest::WithoutEnemies());
        demo.DrawTicks(false);
        if (started && TheHero) {
            // Facing −z in the open first, to learn where the camera rests.
            RzAffineMatrix m;
            RzAffineMatrixSetIdentity(&m);
            m.right = {-1.0f, 0.0f, 0.0f};
            m.at = {0.0f, 0.0f, -1.0f};
            m.pos = {60.0f, sample::kCourseGround, sample::kCameraPole[2] + 80.0f};
            TheHero->PlaceAtStart(&m);
            demo.Run(30);
            const SimpleCameraSetup &camera = TheHero->CameraSetup();
            const Vector3 offset = camera.position - TheHero->Position();
            const Vector3 at = camera.at;
            // The eye on the pole's middle line, 0.2 along the view before
            // its face on the +z side.
            const float faceZ = sample::kCameraPole[2] + 0.5f;
            wanted = {sample::kCameraPole[0], camera.position.y, faceZ - 0.2f * at.z};
            const Vector3 feet = wanted - offset;
            m.pos = {feet.x, sample::kCourseGround, feet.z};
            TheHero->PlaceAtStart(&m);
            demo.Run(30);
            eye = camera.position;
            nearClip = WorldRender().CurrentNearPlane;
            drawn = demo.Shoot("hero_near.png");
            WorldRender().CurrentNearPlane = 0.5f;
            cut = demo.Shoot("hero_near_cut.png");
        }
    }
    ASSERT_TRUE(started);
    // In front of the face, nearer than the level's near plane, before the
    // pole's middle.
    const float faceZ = sample::kCameraPole[2] + 0.5f;
    EXPECT_GT(eye.z, faceZ);
    EXPECT_LT(eye.z, faceZ + 0.45f);
    EXPECT_NEAR(eye.x, wanted.x, 0.3f);
    EXPECT_LT(nearClip, eye.z - faceZ + 1e-3f);
    ASSERT_EQ(drawn.width, kWidth);
    ASSERT_EQ(cut.width, kWidth);
    // The middle of the picture: the pole's face with the hero's clip, what
    // lies beyond it with the level's.
    int differing = 0;
    for (int y = kHeight / 2 - 20; y < kHeight / 2 + 20; ++y) {
        for (int x = kWidth / 2 - 20; x < kWidth / 2 + 20; ++x) {
            differing += drawn.At(x, y) != cut.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 1200) << "of 1600";
}
