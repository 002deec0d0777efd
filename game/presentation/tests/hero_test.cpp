// The placeholder hero and the helpers that came with the hero's code.
#include <gtest/gtest.h>

#include <cmath>

#include "fwtestfixture.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "physhelpers.h"
#include "plcore/bamatrix.h"
#include "simplecamera.h"

namespace {

class HeroTest : public fwtest::FrameworkTest {};

TEST_F(HeroTest, PublishesItselfAndRefusesPickups) {
    Vector3 p = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(HeroGetTargetPoint(0, &p), 0);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    {
        hero h;
        EXPECT_EQ(TheHero, &h);
        h.SetPosition({10.0f, 0.0f, 20.0f});
        GetHeroPosition(&p);
        EXPECT_FLOAT_EQ(p.x, 10.0f);
        EXPECT_FLOAT_EQ(p.z, 20.0f);
        ASSERT_EQ(HeroGetTargetPoint(1, &p), 1);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_EQ(HeroGetTargetPoint(4, &p), 0);
        EXPECT_EQ(HeroMovementEnabled(), 1);
        EXPECT_FLOAT_EQ(HeroHeading(), 0.0f);
        EXPECT_FALSE(h.AddHealth(0.5f));
        EXPECT_FALSE(h.AddItemCharge(0.5f));
        EXPECT_FALSE(h.AddWeaponOrAmmo(3, 1));
        h.health = 1.0f;  // hurt: a health pickup is taken
        EXPECT_TRUE(h.AddHealth(0.5f));
        Vector3 v = {1.0f, 1.0f, 1.0f};
        GetHeroVelocity(&v);
        EXPECT_FLOAT_EQ(v.LengthSquared(), 0.0f);
    }
    EXPECT_EQ(TheHero, nullptr);
    ProcessDeferredListOps();
}

// Every tick the hero sends its camera set-up to the main camera behaviour.
TEST_F(HeroTest, SendsItsCameraSetUpEveryTick) {
    simplecamera *camera = new simplecamera();
    hero h;
    h.SetPosition({5.0f, 0.0f, 5.0f});
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SendGameEvent(&runTick, nullptr);
    EXPECT_FLOAT_EQ(camera->Position().x, h.CameraSetup().position.x);
    EXPECT_FLOAT_EQ(camera->Target().y, h.CameraSetup().target.y);
    delete camera;
    ProcessDeferredListOps();
}

TEST(HeroHelpers, WrapAngle) {
    const float pi = 3.14159265f;
    struct Case {
        float in, out;
    } cases[] = {{0.0f, 0.0f}, {pi, pi}, {-pi, -pi}, {1.5f * pi, -0.5f * pi}, {-1.5f * pi, 0.5f * pi},
                 {7.0f * pi + 0.25f, -pi + 0.25f}};
    for (const Case &c : cases) {
        EXPECT_NEAR(WrapAngle(c.in), c.out, 2e-3f) << c.in;
        EXPECT_LE(std::fabs(WrapAngle(c.in)), pi + 1e-5f);
    }
    // Huge angles wrap in one step, into the range.
    for (float big : {1.0e6f, -3.0e9f, 1.0e30f}) {
        EXPECT_LE(std::fabs(WrapAngle(big)), pi + 1e-3f) << big;
    }
}

TEST(HeroHelpers, MatrixRelativeToAndWorldToLocal) {
    // A: turned 90° about y (right = -z, at = +x), at (10, 0, 0).
    RzAffineMatrix a = {};
    a.right = {0.0f, 0.0f, -1.0f};
    a.up = {0.0f, 1.0f, 0.0f};
    a.at = {1.0f, 0.0f, 0.0f};
    a.pos = {10.0f, 0.0f, 0.0f};
    RzAffineMatrix b = {};
    b.right = {1.0f, 0.0f, 0.0f};
    b.up = {0.0f, 1.0f, 0.0f};
    b.at = {0.0f, 0.0f, 1.0f};
    b.pos = {10.0f, 0.0f, 5.0f};
    RzAffineMatrix out = {};
    MatrixRelativeTo(&a, &out, &b);
    EXPECT_FLOAT_EQ(out.right.z, 1.0f);   // world x is A's at
    EXPECT_FLOAT_EQ(out.at.x, -1.0f);     // world z is −A's right
    EXPECT_FLOAT_EQ(out.pos.x, -5.0f);
    const Vector3 p = {12.0f, 3.0f, 0.0f};
    Vector3 local = {};
    MatrixToLocal(&a, &p, &local);
    EXPECT_FLOAT_EQ(local.x, 0.0f);
    EXPECT_FLOAT_EQ(local.y, 3.0f);
    EXPECT_FLOAT_EQ(local.z, 2.0f);
}

} // namespace
