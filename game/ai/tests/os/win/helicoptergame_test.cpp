// The gunship of the running demo level: switched on by its level event, it
// fires at the hero standing at the course's start, only within its
// window of each 4 s hover loop (0.5 s to 3.5 s), twice a second, along the
// line to the hero; its gun raises dust from the ground below. The shots
// are read from the game's debug log.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demoview.h"
#include "fwlog.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "heroservices.h"
#include "samplehelicopter.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// Five seconds of game time: a whole loop and a part of the next.
const int kTicks = 300;

struct Shot {
    float time;
    Vector3 along;
};

struct Trace {
    std::vector<Shot> shots;
};

// The log's lines start with their level ("debug: ").
void Collect(LogLevel, const char *line, void *data) {
    const char *at = std::strstr(line, "helicopter: shot");
    Shot shot;
    char muzzle[8] = {};
    if (at && std::sscanf(at, "helicopter: shot %*d from \"%7[^\"]\" at %f s along (%f, %f, %f)", muzzle, &shot.time,
                    &shot.along.x, &shot.along.y, &shot.along.z) == 5) {
        static_cast<Trace *>(data)->shots.push_back(shot);
    }
}

class DustCounter : public CGameEventListener {
public:
    DustCounter() { SubscribeGameEventByName(this, &id_, "dustSmoke"); }
    ~DustCounter() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    int count = 0;

private:
    std::uint32_t id_ = 0;
};

TEST(HelicopterGameTest, TheGunshipFiresAtTheHeroWithinItsWindow) {
    Trace trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(Collect, &trace);
    DustCounter dust;
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "helicopter_data");
    view.DrawTicks(false);  // it reads the shots and the dust, no picture
    if (started) {
        view.Run(30);
    }
    const std::size_t beforeOn = trace.shots.size();
    std::uint32_t on = 0;
    SendGameEvent(GameEventIdFromName(&on, "HelicopterGunOn"), nullptr);
    Vector3 hero = {0.0f, 0.0f, 0.0f};
    if (started) {
        GetHeroPosition(&hero);
        view.Run(kTicks);
    }
    LogSetCapture(previous, nullptr);
    LogSetMinimumLevel(level);
    ASSERT_TRUE(started);
    EXPECT_EQ(beforeOn, 0u) << "the gun is off until its event";
    EXPECT_GT(dust.count, 0) << "the ground lies within reach below the gun";
    // Two a second for the 3 s of each window: at least 8 in 5 s.
    EXPECT_GE(trace.shots.size(), 8u);
    const Vector3 gun = {sample::kHelicopterPosition[0], sample::kHelicopterPosition[1],
                         sample::kHelicopterPosition[2]};
    Vector3 toHero = hero + Vector3{0.0f, 10.0f, 0.0f} - gun;
    toHero.Normalize();
    for (const Shot &s : trace.shots) {
        EXPECT_GT(s.time, 0.5f);
        EXPECT_LT(s.time, 3.5f);
        EXPECT_GT(s.along.Dot(toHero), 0.98f) << "aimed at the hero";
    }
}

} // namespace
