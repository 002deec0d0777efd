// The hero fires in the running demo level, driven by the scripted pad: the
// level's crosshair widget shows the rifle's crosshair ("MSG_CROSSHAIRDATA"), the look
// stick sweeps the aim across the enemies ahead (the crosshair lights up on a
// body and the enemy aimed at logs stimulus 21), the view tips down to the
// floor and the held trigger empties the rifle's clip,
// which reloads from the reserve ("setAmmoRounds", "setAmmoClips"), while
// the weapon panel's meter shows the clip's share, light while it holds
// more than half and red once nearly empty; the
// dormant enemies hear the shots (stimulus 10). The screen shows the rifle
// in the hero's hand and a bullet hole in the floor, each against the same
// view without it; the read-back images are kept as herofire_weapon.png and
// herofire_hole.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bullethole.h"
#include "commandhandler.h"
#include "cweapon.h"
#include "demoview.h"
#include "enemylog.h"
#include "fwlog.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "padrun.h"
#include "panelread.h"
#include "gameutilities.h"
#include "hero.h"
#include "hud.h"
#include "hudcrosshair.h"
#include "hudweapondisplay.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"
#include "samplehud.h"
#include "sampleweapons.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// What the weapon panel hears of the clip: the loaded share
// ("setAmmoRounds") and the reserve ("setAmmoClips").
class AmmoEvents final : public CGameEventListener {
public:
    AmmoEvents() {
        SubscribeGameEventByName(this, &meterId_, "setAmmoRounds");
        SubscribeGameEventByName(this, &reserveId_, "setAmmoClips");
    }
    ~AmmoEvents() {
        UnsubscribeGameEvent(this, &meterId_);
        UnsubscribeGameEvent(this, &reserveId_);
    }
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        if (!data) {
            return;
        }
        if (*eventId == meterId_) {
            meter = *static_cast<const float *>(data);
            ++meterEvents;
        } else if (*eventId == reserveId_) {
            reserve = *static_cast<const std::int32_t *>(data);
            reserves.push_back(reserve);
        }
    }

    float meter = -1.0f;
    int meterEvents = 0;
    std::int32_t reserve = -1;
    std::vector<std::int32_t> reserves;

private:
    std::uint32_t meterId_ = 0;
    std::uint32_t reserveId_ = 0;
};

// Pixels that differ between two shots within the square of half-size r
// about (x, y), clipped to the screen.
int DifferingAround(const fwtest::Shot &a, const fwtest::Shot &b, int x, int y, int r) {
    if (a.Empty() || b.Empty() || a.width != b.width || a.height != b.height) {
        return 0;
    }
    const int x0 = x - r < 0 ? 0 : x - r, y0 = y - r < 0 ? 0 : y - r;
    const int x1 = x + r > a.width ? a.width : x + r, y1 = y + r > a.height ? a.height : y + r;
    int n = 0;
    for (int j = y0; j < y1; ++j) {
        for (int i = x0; i < x1; ++i) {
            n += a.At(i, j) != b.At(i, j) ? 1 : 0;
        }
    }
    return n;
}

TEST(HeroFireTest, TheLookStickFindsAnEnemyAndHeldFireEmptiesTheClipAndReloads) {
    // Still; the look stick (axis rz) sweeps about 20 degrees to one side,
    // 40 back and 20 again, across the enemies standing ahead and to the
    // left; the view tips down (axis s0 pushed away) to the floor; then the
    // trigger (button 7, the right trigger: fire) is held.
    ASSERT_TRUE(fwtest::UseScriptedPad("herofire_run",
                                       "# the firing test's pad\n20\n45 rz=600\n90 rz=-600\n45 rz=600\n"
                                       "30 s0=-800\n10\n300 b=7\n"));
    const int kSweepEnd = 20 + 45 + 90 + 45;
    const int kLastTick = kSweepEnd + 30 + 10 + 300;

    fwtest::StimulusLog trace;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc old = LogSetCapture(fwtest::CollectStimulusLines, &trace);
    bool started = false, hadHud = false;
    int plainTicks = 0, onTargetTicks = 0;
    bool sawEmptyClip = false;
    std::vector<std::int32_t> reserves;
    float lowestMeter = 2.0f;
    std::int32_t reserveBefore = -1, reserveAfter = -1, roundsAfter = -1;
    int reloadedAt = -1;
    int holesBefore = 0, holesAfter = 0;
    fwtest::MeterLook held, nearlyEmpty;
    float endYaw = 0.0f, endPitch = 0.0f;
    int endState = -1;
    int weaponPixels = 0, holePixels = 0;
    bool weaponSeen = false, gripOnHand = false, holeFound = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "herofire_data");
        const HudCrossHair *crosshair =
            started ? static_cast<const HudCrossHair *>(FindEntityByInstanceId(sample::kGameHudCrosshairId)) : nullptr;
        const HudWeaponDisplay *panel =
            started ? static_cast<const HudWeaponDisplay *>(FindEntityByInstanceId(sample::kGameHudPanelId)) : nullptr;
        AmmoEvents display;
        if (started && TheHero && crosshair && panel) {
            hadHud = true;
            hero &h = *TheHero;
            reserveBefore = h.weapons.slots[sample::kRifleType].reserve;
            for (const BulletHole *r = BulletHoleRecords(); r != BulletHoleRecords() + BULLET_HOLE_COUNT; ++r) {
                holesBefore += r->active ? 1 : 0;
            }
            for (int tick = 0; tick < kLastTick; ++tick) {
                demo.Run(1);
                // What the crosshair widget was told to draw this frame.
                const HeroCrosshairData &shown = crosshair->Data();
                if (shown.kind == 1) {
                    plainTicks += shown.highlight == HERO_CROSSHAIR_PLAIN ? 1 : 0;
                    onTargetTicks += shown.highlight == HERO_CROSSHAIR_ON_TARGET ? 1 : 0;
                }
                if (tick > kSweepEnd && display.meterEvents > 0) {
                    lowestMeter = std::fmin(lowestMeter, display.meter);
                    // The panel's meter once the burst has begun, and once
                    // the clip is nearly out.
                    if (!held.taken && display.meter > 0.5f && display.meter < 1.0f) {
                        held = fwtest::ReadMeter(demo, *panel, display.meter, "herofire_meter_held.png");
                    } else if (!nearlyEmpty.taken && reloadedAt < 0 && display.meter < 0.15f) {
                        nearlyEmpty = fwtest::ReadMeter(demo, *panel, display.meter, "herofire_meter_low.png");
                    }
                }
                // Reloaded: the clip ran dry and is full again from the
                // reserve; a few more ticks let the last shots land.
                if (reloadedAt < 0 && lowestMeter == 0.0f && display.meter == 1.0f &&
                    display.reserve == reserveBefore - sample::kRifleClipSize) {
                    reloadedAt = tick;
                }
                if (reloadedAt >= 0 && tick >= reloadedAt + 20) {
                    break;
                }
            }
            reserveAfter = h.weapons.slots[sample::kRifleType].reserve;
            endYaw = h.camera.yaw;
            endPitch = h.camera.pitch;
            endState = h.state;
            roundsAfter = h.weapons.held ? h.weapons.held->GetRounds() : -1;
            sawEmptyClip = lowestMeter == 0.0f;
            reserves = display.reserves;

            // The rifle in the hand, seen by the game's camera: its grip on
            // the gun bone, and the screen about it changes when it is hidden.
            CWeapon *w = h.weapons.held;
            if (w && w->GetModel() && h.Animation()) {
                RzFrame *bone = h.Animation()->FindBoneFrame(h.boneIds[HERO_BONE_GUN_RIGHT]);
                const RzV3d grip = RzFrameWorldMatrix(RzClumpModelFrame(w->GetModel()))->pos;
                if (bone) {
                    const RzV3d hand = RzFrameWorldMatrix(bone)->pos;
                    gripOnHand = std::fabs(grip.x - hand.x) < 1e-3f && std::fabs(grip.y - hand.y) < 1e-3f &&
                                 std::fabs(grip.z - hand.z) < 1e-3f;
                }
                // From behind and above the gun hand, looking along the rifle.
                const Vector3 g = {grip.x, grip.y, grip.z};
                demo.Look(g + Vector3{6.0f, 5.0f, -6.0f}, g + Vector3{0.0f, 0.0f, 1.5f});
                demo.Run(1);
                RzV3d at = {};
                const RzV3d mid = {grip.x, grip.y, grip.z + 1.5f};
                weaponSeen = ProjectToRaster(&at, &mid) && at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight;
                const fwtest::Shot with = demo.Shoot("herofire_weapon.png");
                w->SetVisible(false);
                const fwtest::Shot without = demo.Shoot();
                w->SetVisible(true);
                weaponPixels = DifferingAround(with, without, kWidth / 2, kHeight / 2, 40);
            }

            // A hole the shots left, from close above it.
            BulletHole *hole = nullptr;
            for (BulletHole *r = BulletHoleRecords(); r != BulletHoleRecords() + BULLET_HOLE_COUNT; ++r) {
                if (r->active) {
                    ++holesAfter;
                    hole = r;
                }
            }
            if (hole && hole->holeModel) {
                holeFound = true;
                // Straight in front of the hole, along its normal (the at axis
                // of its model), a little off it so the view has an up.
                const Vector3 p = hole->position;
                const RzV3d n = RzFrameWorldMatrix(RzClumpModelFrame(hole->holeModel))->at;
                const Vector3 aside = std::fabs(n.y) > 0.7f ? Vector3{0.0f, 0.0f, -2.0f} : Vector3{0.0f, 2.0f, 0.0f};
                demo.Look(p + Vector3{n.x, n.y, n.z} * 4.0f + aside, p);
                demo.Run(1);
                const fwtest::Shot with = demo.Shoot("herofire_hole.png");
                hole->active = 0;
                const fwtest::Shot without = demo.Shoot();
                hole->active = 1;
                holePixels = DifferingAround(with, without, kWidth / 2, kHeight / 2, 40);
            }
        }
        LogSetCapture(old, nullptr);
        LogSetMinimumLevel(level);
    }
    fwtest::EndScriptedPad();

    ASSERT_TRUE(started);
    ASSERT_TRUE(hadHud);
    // The crosshair widget showed the rifle's crosshair, highlighted while
    // the sweep held the aim ray on an enemy's body, and that enemy knew.
    EXPECT_GT(plainTicks, 0);
    EXPECT_GT(onTargetTicks, 0);
    EXPECT_GT(fwtest::StimulusLines(trace, ": stimulus 21"), 0);
    // The clip ran dry and one clip came out of the reserve.
    EXPECT_GE(reloadedAt, 0);
    EXPECT_TRUE(sawEmptyClip) << "the panel heard an empty clip";
    EXPECT_NE(std::find(reserves.begin(), reserves.end(), reserveBefore - sample::kRifleClipSize), reserves.end())
        << "the panel heard the reserve one clip down";
    EXPECT_EQ(reserveAfter, reserveBefore - sample::kRifleClipSize);
    EXPECT_GT(roundsAfter, 0);
    // The panel's meter showed the clip's share as it emptied: light over
    // the ground while more than half was left, red when nearly out.
    ASSERT_TRUE(held.taken && nearlyEmpty.taken);
    EXPECT_FLOAT_EQ(held.shown, held.share) << "the meter is not the clip's share";
    EXPECT_FLOAT_EQ(nearlyEmpty.shown, nearlyEmpty.share) << "the meter is not the clip's share";
    EXPECT_GT(held.light, 15) << "the meter is not seen while the clip is full";
    EXPECT_GT(nearlyEmpty.red, 15) << "the meter does not turn red as the clip runs out";
    EXPECT_EQ(held.red, 0);
    // The shots were heard.
    EXPECT_GT(fwtest::StimulusLines(trace, ": stimulus 10"), 0);
    // The rifle in the hand, and a hole in the floor.
    EXPECT_TRUE(gripOnHand);
    EXPECT_TRUE(weaponSeen);
    EXPECT_GT(weaponPixels, 10);
    EXPECT_TRUE(holeFound);
    EXPECT_GT(holesAfter, holesBefore);
    EXPECT_GT(holePixels, 4);
    if (HasFailure()) {
        std::printf("the hero at the end: yaw %f pitch %f rounds %d state %d; its trace:\n", endYaw, endPitch,
                    static_cast<int>(roundsAfter), endState);
        for (const std::string &line : trace.lines) {
            std::printf("  %s\n", line.c_str());
        }
    }
}

} // namespace
