// The hero's whole body bent in the running demo level.
// - On the wide-turning minigun behind the wall: the scripted pad mans it and
//   swings it a quarter round. The gun turns faster than the body follows,
//   so for a while the gun points well aside of the body, and the body then
//   slides across, to the side its handles swung to (away from where the
//   barrel now points), and sinks; the drawn skeleton's hips say by how
//   much, and the hero's pixels move aside on the screen (hero_gun_ahead.png,
//   hero_gun_turned.png).
// - Killed on flat ground and on the 45-degree ramp that is walkable
//   (stairs): the fallen body lies level on the one and tilted 30 degrees up
//   the other, in the drawn skeleton and in the slant of its pixels seen
//   from the side (hero_dead_flat.png, hero_dead_slope.png).
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "animcontroller.h"
#include "commandhandler.h"
#include "cweapon.h"
#include "demoview.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroskeleton.h"
#include "padrun.h"
#include "rzphanim.h"
#include "samplelocomotion.h"
#include "sampleweapons.h"
#include "stationaryweapon.h"
#include "systemcommands.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const float kDegree = 0.017453292f;
const std::int32_t kWideGunId = 5800;

// A bone's place in the skeleton the renderer draws; false without one.
bool DrawnBone(hero &h, int record, RzAffineMatrix *out) {
    AnimController *anim = h.Animation();
    RzpHAnimSkeleton *skeleton = anim ? anim->activeSkeleton : nullptr;
    const RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    const std::int32_t node = h.skeletonControl.bones[record].nodeIndex;
    if (!matrices || node < 0 || node >= skeleton->nodeCount) {
        return false;
    }
    *out = matrices[node];
    return true;
}

// The hero's pixels of a shot: those that change when its model is hidden.
struct Figure {
    int count = 0;
    float x = 0.0f, y = 0.0f;  // centre
    float slant = 0.0f;        // least-squares dy/dx of the pixels, screen y down
};

Figure FigureOf(const fwtest::Shot &shown, const fwtest::Shot &hidden) {
    Figure f;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            if (shown.At(x, y) != hidden.At(x, y)) {
                ++f.count;
                sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y;
            }
        }
    }
    if (f.count > 0) {
        f.x = static_cast<float>(sx / f.count);
        f.y = static_cast<float>(sy / f.count);
        const double vx = sxx / f.count - (sx / f.count) * (sx / f.count);
        const double cxy = sxy / f.count - (sx / f.count) * (sy / f.count);
        f.slant = vx > 0.0 ? static_cast<float>(cxy / vx) : 0.0f;
    }
    return f;
}

// The shot as drawn and without the hero, the first kept as png; the model
// is shown again afterwards. No game tick runs between the two.
Figure ShootFigure(fwtest::DemoView &view, const char *png) {
    const fwtest::Shot shown = view.Shoot(png);
    SetClumpVisible(TheHero->Model(), false);
    const fwtest::Shot hidden = view.Shoot();
    SetClumpVisible(TheHero->Model(), true);
    if (shown.Empty() || hidden.Empty()) {
        return Figure{};
    }
    return FigureOf(shown, hidden);
}

float RasterX(const Vector3 &p) {
    const RzV3d at = {p.x, p.y, p.z};
    RzV3d raster = {0.0f, 0.0f, 0.0f};
    return ProjectToRaster(&raster, &at) ? raster.x : -1.0f;
}

// One tick of the manned gun: the gun's turn and the body's, and the hips
// in the body's axes (across is the shift's direction for a positive turn).
struct GunTick {
    std::int32_t state;
    float gunYaw;    // degrees from the gun's rest
    float turn;      // gunHeading − heading, radians
    float across;    // hips from the model's place along (−cos h, 0, sin h)
    float height;    // hips above the model's place
};

GunTick ReadGunTick(hero &h, const CStationaryWeapon &gun) {
    GunTick t = {h.state, gun.Turret().yaw, WrapAngle(h.gunHeading - h.heading), 0.0f, 0.0f};
    RzAffineMatrix hips;
    if (DrawnBone(h, HERO_SK_HIPS, &hips)) {
        const Vector3 d = ToVector3(hips.pos) - h.Position();
        t.across = d.Dot({-std::cos(h.heading), 0.0f, std::sin(h.heading)});
        t.height = d.y;
    }
    return t;
}

TEST(HeroBodyPosesGameTest, TheBodySlidesAsideOnAGunTurnedAQuarter) {
    // Still until the hero stands at the gun, use, a second on the gun, then
    // three ticks of the look stick pushed 0.939 over: past the dead zone
    // (0.3) and squared, times the stick sensitivity (0.4) and a half, that
    // turns the gun 30 degrees a tick (40 a unit), onto its limit.
    ASSERT_TRUE(fwtest::UseScriptedPad("herogun_run", "# the manned gun's pad\n30\n1 b=2\n60\n3 rz=939\n120\n"));
    bool started = false, placed = false, manned = false;
    std::vector<GunTick> ticks;
    GunTick ahead = {}, turned = {};
    Figure aheadFigure, turnedFigure;
    float aheadFeetX = 0.0f, turnedFeetX = 0.0f, aheadAcrossX = 0.0f, turnedAcrossX = 0.0f;
    {
        fwtest::DemoView view;
        started = view.Start(kWidth, kHeight, "herogun_data", fwtest::WithoutEnemies());
        auto *gun = started ? static_cast<CStationaryWeapon *>(FindEntityByInstanceId(kWideGunId)) : nullptr;
        if (started && TheHero && gun) {
            hero &h = *TheHero;
            const Vector3 g = {sample::kGunPad[0], sample::kGunPad[1], sample::kGunPad[2]};
            // Behind the gun, facing along its barrel (+z).
            h.SetPosition(g + Vector3{0.0f, 0.0f, -6.0f});
            placed = true;
            // From behind and above the gun, looking at where the hero
            // stands.
            view.Look(g + Vector3{0.0f, 16.0f, -40.0f}, g + Vector3{0.0f, 6.0f, -8.0f});
            float most = 0.0f;
            int still = 0;
            for (int i = 0; i < 200; ++i) {
                view.Run(1);
                const GunTick t = ReadGunTick(h, *gun);
                ticks.push_back(t);
                if (t.state != HERO_STATE_STATIONARY_WEAPON) {
                    continue;
                }
                manned = true;
                // The body settled on the gun before the turn.
                still = std::fabs(t.gunYaw) < 0.5f ? still + 1 : 0;
                if (still == 40) {
                    ahead = t;
                    aheadFigure = ShootFigure(view, "hero_gun_ahead.png");
                    aheadFeetX = RasterX(h.Position());
                    aheadAcrossX = RasterX(h.Position() + Vector3{-std::cos(h.heading), 0.0f, std::sin(h.heading)});
                }
                // The largest turn of the gun against the body once the gun
                // reached a quarter round.
                if (std::fabs(t.gunYaw) > 89.0f && std::fabs(t.turn) > most) {
                    most = std::fabs(t.turn);
                    turned = t;
                    turnedFigure = ShootFigure(view, "hero_gun_turned.png");
                    turnedFeetX = RasterX(h.Position());
                    turnedAcrossX =
                        RasterX(h.Position() + Vector3{-std::cos(h.heading), 0.0f, std::sin(h.heading)});
                }
            }
        }
    }
    fwtest::EndScriptedPad();
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        std::printf("tick %zu state %d gun %.1f turn %.1f hips across %.2f up %.2f\n", i,
                    static_cast<int>(ticks[i].state), ticks[i].gunYaw, ticks[i].turn / kDegree, ticks[i].across,
                    ticks[i].height);
    }

    ASSERT_TRUE(started);
    ASSERT_TRUE(placed) << "no hero or no wide-turning gun " << kWideGunId;
    ASSERT_TRUE(manned);
    ASSERT_EQ(ahead.state, HERO_STATE_STATIONARY_WEAPON) << "no tick with the gun straight ahead";
    ASSERT_EQ(turned.state, HERO_STATE_STATIONARY_WEAPON) << "the gun never reached a quarter round";
    // With the gun ahead the hips stay over the feet; turned, they slide
    // 8 sin(turn) across and sink 3 |sin(turn)|.
    const float s = std::sin(turned.turn);
    EXPECT_GT(std::fabs(s), 0.7f) << "the body followed the gun too closely: turn " << turned.turn / kDegree;
    EXPECT_NEAR(turned.across - ahead.across, 8.0f * s, 0.5f);
    EXPECT_NEAR(turned.height - ahead.height, -3.0f * std::fabs(s), 0.5f);
    // On the screen the figure's centre moves the same way, measured from
    // the feet (which stay where the body stands).
    ASSERT_GT(aheadFigure.count, 100);
    ASSERT_GT(turnedFigure.count, 100);
    const float sideAhead = aheadFigure.x - aheadFeetX;
    const float sideTurned = turnedFigure.x - turnedFeetX;
    const float acrossPixels = (turnedAcrossX - turnedFeetX) * (s > 0.0f ? 1.0f : -1.0f);
    std::printf("figure ahead %.1f (across %.1f), turned %.1f, a unit across %.1f pixels\n", sideAhead,
                aheadAcrossX - aheadFeetX, sideTurned, acrossPixels);
    EXPECT_GT((sideTurned - sideAhead) * (acrossPixels > 0.0f ? 1.0f : -1.0f), 2.0f * std::fabs(acrossPixels))
        << "the figure did not move toward the side of the shift";
}

// The hero of the level `view` runs put at `place` and, after a few quiet
// ticks, killed where it stands; the fallen body's root tilt (degrees from
// upright) and its figure seen from its side.
struct Fallen {
    bool ok = false;
    float tilt = -1.0f;
    Figure figure;
};

Fallen DieAt(fwtest::DemoView &view, const Vector3 &place, const char *png) {
    Fallen f;
    if (!TheHero) {
        return f;
    }
    hero &h = *TheHero;
    view.Run(5);
    h.SetPosition(place);
    view.Run(20);
    std::uint32_t kill = 0;
    SendGameEvent(GameEventIdFromName(&kill, "iMsgKillHero"), nullptr);
    // From the hero's left (+x), level with the body lying along z.
    const Vector3 at = h.Position();
    view.Look(at + Vector3{30.0f, 4.0f, -4.0f}, at + Vector3{0.0f, 2.0f, -4.0f});
    // Past the fall and the level flow's fade in from black.
    view.Run(130);
    RzAffineMatrix root;
    if (h.state != HERO_STATE_DYING || !DrawnBone(h, HERO_SK_ROOT, &root)) {
        return f;
    }
    const Vector3 up = ToVector3(root.up).Normalized();
    f.tilt = std::acos(std::fmax(-1.0f, std::fmin(up.y, 1.0f))) / kDegree;
    f.figure = ShootFigure(view, png);
    f.ok = true;
    std::printf("%s: at %.1f %.1f %.1f, ground normal %.2f %.2f %.2f, tilt %.1f, figure %d slant %.2f\n", png,
                h.Position().x, h.Position().y, h.Position().z, h.groundSample.normal.x, h.groundSample.normal.y,
                h.groundSample.normal.z, f.tilt, f.figure.count, f.figure.slant);
    return f;
}

TEST(HeroBodyPosesGameTest, TheFallenBodyLiesTiltedOnTheSlope) {
    const float *start = sample::kHeroStart;
    // The middle of the walkable 45-degree ramp (x 35..45, rising from 80 to
    // 100 along the course), 10 above the ground there.
    const Vector3 ramp = {40.0f, sample::kCourseGround + 10.0f, sample::kCourseZ + 90.0f};
    // One game start: the level is loaded again for the second death.
    fwtest::DemoView view;
    const bool started = view.Start(kWidth, kHeight, "herodead_data", fwtest::WithoutEnemies());
    const Fallen flat = started ? DieAt(view, {start[0], start[1], start[2]}, "hero_dead_flat.png") : Fallen{};
    const bool reloaded = started && view.Reload();
    const Fallen slope = reloaded ? DieAt(view, ramp, "hero_dead_slope.png") : Fallen{};
    view.Stop();
    ASSERT_TRUE(started);
    ASSERT_TRUE(reloaded);
    ASSERT_TRUE(flat.ok);
    ASSERT_TRUE(slope.ok);
    EXPECT_LT(flat.tilt, 2.0f);
    EXPECT_NEAR(slope.tilt, 30.0f, 2.0f);
    // Seen from the side the flat body lies across the screen, the other
    // rises toward its feet up the slope.
    ASSERT_GT(flat.figure.count, 100);
    ASSERT_GT(slope.figure.count, 100);
    EXPECT_LT(std::fabs(flat.figure.slant), 0.1f);
    EXPECT_GT(std::fabs(slope.figure.slant), 0.2f);
}

} // namespace
