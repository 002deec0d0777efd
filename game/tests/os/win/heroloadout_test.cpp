// The hero's arms in the running demo level: the level's "InitialLoad" puts
// the rifle in the hand with one clip in it and the rest in reserve (the
// hero's trace line of its loadout says so), "startpos" dresses it in the
// grey skin, the mounted guns and the look target stand beside the start,
// and the scripted pad walks the hero forwards onto the ammunition, which it
// takes: the reserve grows by the pickup's clips and the pickup is gone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batextur.h"
#include "cweapon.h"
#include "demoview.h"
#include "commandhandler.h"
#include "fwlog.h"
#include "padrun.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "hero.h"
#include "pickupstatic.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"
#include "sampleweapons.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
// The entities of the hero's arms in the generated level.
const std::int32_t kFirstId = 3950;
const std::int32_t kAmmoPickupId = kFirstId + 3;

void CaptureLoadout(LogLevel, const char *line, void *data) {
    if (std::string(line).find("hero: loadout") != std::string::npos) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(line);
    }
}

class TextRecorder : public CGameEventListener {
public:
    explicit TextRecorder(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~TextRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        texts.emplace_back(data ? static_cast<const char *>(data) : "");
    }
    std::vector<std::string> texts;

private:
    std::uint32_t id_ = 0;
};

TEST(HeroLoadoutTest, TheLevelArmsTheHeroAndAWalkTakesTheAmmunition) {
    // Still for a few ticks, then forwards for two seconds.
    ASSERT_TRUE(fwtest::UseScriptedPad("heroloadout_run", "# the loadout test's pad\n10\n120 y=-1000\n60\n"));

    std::vector<std::string> trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc old = LogSetCapture(CaptureLoadout, &trace);
    bool started = false;
    std::int32_t slot = -1, rounds = -1, reserve = -1, scopedRounds = -1, scopedReserve = -1;
    std::int32_t grenades[2] = {-1, -1};
    std::int32_t reserveAfter = -1;
    bool skinned = false, gunsAndTarget = false, takenBefore = true, takenAfter = false;
    Vector3 start = {}, walked = {};
    std::vector<std::string> notices;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "heroloadout_data", fwtest::WithoutEnemies());
        demo.DrawTicks(false);  // it reads the hero and the pickup, no picture
        if (started && TheHero) {
            TextRecorder display("setPickupDisplay");
            hero &h = *TheHero;
            start = h.Position();
            slot = h.weapons.slot;
            rounds = h.weapons.held ? h.weapons.held->GetRounds() : -1;
            reserve = h.weapons.slots[sample::kRifleType].reserve;
            scopedRounds = h.weapons.slots[sample::kScopedType].weapon->GetRounds();
            scopedReserve = h.weapons.slots[sample::kScopedType].reserve;
            grenades[0] = h.weapons.grenadeCount[0];
            grenades[1] = h.weapons.grenadeCount[1];
            skinned = h.bodyTexture && std::string(h.bodyTexture->name) == "body_grey";
            gunsAndTarget = FindEntityByInstanceId(kFirstId + 6) && FindEntityByInstanceId(kFirstId + 7) &&
                            FindEntityByInstanceId(kFirstId + 8);
            PickupStatic *ammo = static_cast<PickupStatic *>(FindEntityByInstanceId(kAmmoPickupId));
            takenBefore = !ammo || ammo->Hidden();
            demo.Run(200);
            walked = TheHero->Position();
            reserveAfter = TheHero->weapons.slots[sample::kRifleType].reserve;
            ammo = static_cast<PickupStatic *>(FindEntityByInstanceId(kAmmoPickupId));
            takenAfter = ammo && ammo->Hidden();
            notices = display.texts;
        }
        LogSetCapture(old, nullptr);
        LogSetMinimumLevel(level);
    }
    fwtest::EndScriptedPad();

    ASSERT_TRUE(started);
    // The loadout: the rifle in hand, a full clip and two in reserve; the
    // scoped rifle with one clip in it and one in reserve; the grenades.
    ASSERT_EQ(trace.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "hero: loadout slot %d rounds %d reserve %d grenades %d %d 0 0",
                  static_cast<int>(sample::kRifleType), static_cast<int>(sample::kRifleClipSize),
                  static_cast<int>(sample::kRifleClipSize * (sample::kRifleLoadClips - 1)),
                  static_cast<int>(sample::kLoadGrenades[0]), static_cast<int>(sample::kLoadGrenades[1]));
    EXPECT_NE(trace[0].find(expected), std::string::npos) << trace[0];
    EXPECT_EQ(slot, sample::kRifleType);
    EXPECT_EQ(rounds, sample::kRifleClipSize);
    EXPECT_EQ(reserve, sample::kRifleClipSize * (sample::kRifleLoadClips - 1));
    EXPECT_EQ(scopedRounds, sample::kScopedClipSize);
    EXPECT_EQ(scopedReserve, sample::kScopedClipSize * (sample::kScopedLoadClips - 1));
    EXPECT_EQ(grenades[0], sample::kLoadGrenades[0]);
    EXPECT_EQ(grenades[1], sample::kLoadGrenades[1]);
    EXPECT_TRUE(skinned);
    EXPECT_TRUE(gunsAndTarget);
    // Forwards past the ammunition: taken once, its clips in the reserve.
    EXPECT_GT(walked.z, start.z + sample::kAmmoPickupOffset[2] - 12.5f) << walked.z;  // within its reach
    EXPECT_FALSE(takenBefore);
    EXPECT_TRUE(takenAfter);
    EXPECT_EQ(reserveAfter, reserve + sample::kRifleClipSize * sample::kAmmoPickupClips);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "ACQUIRED 60 ROUND(S) FOR M4");
}

} // namespace
