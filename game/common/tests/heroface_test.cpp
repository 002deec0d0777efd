// The hero's face record: the calls reach the record only while its hero
// exists (the player's answers read the hero without checking it), and
// answer "no hero" otherwise.
#include <gtest/gtest.h>

#include "bulletmessage.h"
#include "heroface.h"

namespace {

struct FakeHero : BulletShooter {
    int calls = 0;
    Vector3 lastPush = {0.0f, 0.0f, 0.0f};
};
FakeHero fake;
bool present = false;

const BulletShooter *Self() { return present ? &fake : nullptr; }
float ViewAngle() { ++fake.calls; return 0.75f; }
int Moving() { ++fake.calls; return 1; }
void Dive(float *dive, float *noDive) { ++fake.calls; *dive = 2.0f; *noDive = 3.0f; }
void Melee(Vector3 *push, int) { ++fake.calls; fake.lastPush = *push; }
void Away() { ++fake.calls; }
bool Health(float fraction) { ++fake.calls; return fraction > 0.5f; }
int Point(int index, Vector3 *point) { ++fake.calls; *point = {static_cast<float>(index), 1.0f, 0.0f}; return 1; }
void Velocity(Vector3 *out) { ++fake.calls; *out = {0.0f, 0.0f, 4.0f}; }
float Heading() { ++fake.calls; return 1.5f; }

const HeroFace kQuery = {{Self, ViewAngle, Moving, nullptr, nullptr, Dive, Point, Velocity, Heading, nullptr, nullptr,
                          nullptr},
                         {Melee, Away, nullptr, Health, nullptr, nullptr, nullptr, nullptr}};

class HeroQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.calls = 0;
        fake.lastPush = {0.0f, 0.0f, 0.0f};
        present = false;
        SetHeroFace(&kQuery);
    }
    void TearDown() override { SetHeroFace(nullptr); }
};

TEST_F(HeroQueryTest, WithoutAHeroNothingReachesTheRecord) {
    for (bool registered : {false, true}) {
        SetHeroFace(registered ? &kQuery : nullptr);
        float angle = -1.0f, dive = -1.0f, noDive = -1.0f;
        Vector3 push = {1.0f, 0.0f, 0.0f};
        EXPECT_FALSE(HeroQueryExists());
        EXPECT_FALSE(HeroQueryCameraViewAngle(&angle));
        EXPECT_FALSE(HeroQueryCanMove());
        EXPECT_FALSE(HeroQueryDiveTimes(&dive, &noDive));
        EXPECT_FALSE(HeroQueryAddHealth(1.0f));
        EXPECT_FALSE(HeroQueryIsShooter(&fake));
        HeroQueryTakeMeleeHit(&push, 1);
        HeroQueryTakeAwayControls();
        HeroQueryVibrate(100, 1.0f);
        EXPECT_EQ(angle, -1.0f);
        EXPECT_EQ(dive, -1.0f);
        EXPECT_EQ(noDive, -1.0f);
        EXPECT_EQ(fake.calls, 0);
    }
}

TEST_F(HeroQueryTest, WithAHeroCallsAreForwardedAndMissingAnswersSayNo) {
    present = true;
    float angle = 0.0f, dive = 0.0f, noDive = 0.0f;
    Vector3 push = {0.0f, 0.0f, 2.0f};
    EXPECT_TRUE(HeroQueryExists());
    EXPECT_TRUE(HeroQueryCameraViewAngle(&angle));
    EXPECT_EQ(angle, 0.75f);
    EXPECT_TRUE(HeroQueryCanMove());
    EXPECT_TRUE(HeroQueryDiveTimes(&dive, &noDive));
    EXPECT_EQ(dive, 2.0f);
    EXPECT_EQ(noDive, 3.0f);
    HeroQueryTakeMeleeHit(&push, 1);
    EXPECT_EQ(fake.lastPush.z, 2.0f);
    EXPECT_TRUE(HeroQueryAddHealth(1.0f));
    EXPECT_FALSE(HeroQueryAddHealth(0.25f));
    // Answers the record leaves out are "no" and requests it leaves out do
    // nothing.
    EXPECT_FALSE(HeroQueryInScope());
    EXPECT_FALSE(HeroQueryBlindFiring());
    EXPECT_FALSE(HeroQueryAddItemCharge(1.0f));
    HeroQueryVibrate(100, 1.0f);
    // The shooter test compares with the hero object, never a null shooter.
    EXPECT_TRUE(HeroQueryIsShooter(&fake));
    struct Other : BulletShooter {} other;
    EXPECT_FALSE(HeroQueryIsShooter(&other));
    EXPECT_FALSE(HeroQueryIsShooter(nullptr));
}

// The state reads: without a hero the answers a missing hero gives (its
// movement counts as enabled); with one they are the record's, and an aim
// point outside 0..3 never reaches it.
TEST_F(HeroQueryTest, StateReadsForwardOnlyWhileTheHeroExists) {
    Vector3 point = {9.0f, 9.0f, 9.0f};
    Vector3 velocity = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(HeroGetTargetPoint(0, &point), 0);
    EXPECT_EQ(point.x, 9.0f);
    GetHeroVelocity(&velocity);
    EXPECT_EQ(velocity.z, 0.0f);
    EXPECT_EQ(HeroHeading(), 0.0f);
    EXPECT_EQ(HeroMovementEnabled(), 1);
    EXPECT_EQ(IsHeroAiming(), 0);
    EXPECT_EQ(fake.calls, 0);

    present = true;
    for (int bad : {-1, 4}) {
        EXPECT_EQ(HeroGetTargetPoint(bad, &point), 0);
    }
    EXPECT_EQ(HeroGetTargetPoint(2, nullptr), 0);
    EXPECT_EQ(fake.calls, 0);
    EXPECT_EQ(HeroGetTargetPoint(3, &point), 1);
    EXPECT_EQ(point.x, 3.0f);
    GetHeroVelocity(&velocity);
    EXPECT_EQ(velocity.z, 4.0f);
    EXPECT_EQ(HeroHeading(), 1.5f);
    // Reads the record leaves out answer as for no hero.
    EXPECT_EQ(HeroIsHidden(), 0);
    EXPECT_EQ(HeroInCoverAnimation(), 0);
}

// The published position outlives the hero: followers keep the last one.
TEST_F(HeroQueryTest, PublishedPositionStaysWhenTheHeroGoes) {
    present = true;
    SetPublishedHeroPosition({1.0f, 2.0f, 3.0f});
    present = false;
    Vector3 out = {0.0f, 0.0f, 0.0f};
    GetHeroPosition(&out);
    EXPECT_EQ(out.y, 2.0f);
    GetHeroPosition(nullptr);
}

} // namespace
