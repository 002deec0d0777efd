// Simplex bodies: a falling point comes to rest on the ground, the text of
// the art gives at most four points, and a stuck triangle sounds the stick
// sound where it sticks and falls when its object goes.
#include <gtest/gtest.h>

#include <vector>

#include "fakecollisionworld.h"
#include "fysxcollider.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxqueries.h"
#include "fysxquadnode.h"
#include "fysxsimplex.h"
#include "fwmath.h"
#include "soundrangetable.h"
#include "heardsounds.h"
#include "weapondef.h"

namespace {

using physicstest::FakeCollisionWorld;

class SimplexTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildRecipSqrtTable();
        world.AddFloor(0.0f, 100.0f);
        // A body on the ground still falls one gravity step (0.0272²) per step.
        Fysx().simplexRestThreshold = 0.001f;
        Fysx().simplexRestSteps = 5;
        Fysx().FysxLastStep = 0;
    }
    void TearDown() override {
        Fysx().simplexList.DeleteAll();
        Fysx().staticList.DeleteAll();
        Fysx().simplexRestThreshold = 0.0f;
        Fysx().simplexRestSteps = 0;
        EXPECT_EQ(FysxLiveHandleCount(), 0);
    }
    FakeCollisionWorld world;
};

TEST_F(SimplexTest, ADroppedPointRestsAtItsQueryOffset) {
    const Vector3 rest = {0, 0, 0};
    FysxSimplex *body = CreateSimplex(nullptr, &rest, 1, 2.0f);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->queryOffset, 2.0f);
    *body->Current(0) = *body->Previous(0) = {5, 10, 5};
    body->SetState(2);
    for (int step = 0; step < 600 && body->state == 2; ++step) {
        body->Step();
    }
    EXPECT_EQ(body->state, 1);
    EXPECT_NEAR(body->Current(0)->y, 2.0f, 0.1f);
    EXPECT_GE(body->Current(0)->y, 1.9f);
}

TEST_F(SimplexTest, TextsGiveAtMostFourPoints) {
    struct Case {
        const char *text;
        int points;
    } cases[] = {
        {"0 7\r\n1 0 0 0 1 0 0 0 1 1 1 1 9 9 9 8 8 8 7 7 7", 4},
        {"0 7 1 0 0 0 1 0 0 0 1 1 1 1", 4},  // only four given: enough
        {"2 3 1 0 0 0 1 0 0 0 1", 3},
        {"0 0 1 2 3", 0},
        {"0 2 1 2 3", 0},  // a point missing
        {"zero", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        Vector3 points[4];
        EXPECT_EQ(ParseSimplexText(c.text, points), c.points) << c.text;
    }
    Vector3 points[4];
    ASSERT_EQ(ParseSimplexText(cases[0].text, points), 4);
    EXPECT_FLOAT_EQ(points[3].x, 1.0f);
    FysxSimplex *tetra = CreateSimplex(nullptr, points, 4, 1.0f);
    ASSERT_NE(tetra, nullptr);
    EXPECT_EQ(tetra->ParticleCount(), 4);
}

// The object a triangle sticks to.
class Target : public FysxCollider {
public:
    Target() : FysxCollider(&Fysx().staticList) {
        state = 2;
        bounds = {{0, 5, 0}, 20};
        matrix.right = {1, 0, 0};
        matrix.up = {0, 1, 0};
        matrix.at = {0, 0, 1};
        matrix.pos = {0, 0, 0};
    }
    void Step() override {}
    void PlaceAt(const RzAffineMatrix *) override {}
    RzAffineMatrix *GetMatrix() override { return &matrix; }
    // A horizontal plate at y = 5 (any line crossing it downwards).
    bool TestLine(FysxLineQuery *query) override {
        const Vector3 &s = *query->start, &e = *query->end;
        if (!(s.y >= 5.0f && e.y < 5.0f)) {
            return false;
        }
        const float t = (s.y - 5.0f) / (s.y - e.y);
        if (t > query->fraction) {
            return false;
        }
        query->fraction = t;
        query->hitPoint = s + (e - s) * t;
        query->hitNormal = {0, 1, 0};
        query->hitObject = this;
        return true;
    }
    RzAffineMatrix matrix{};
};

TEST_F(SimplexTest, AStuckTriangleSoundsWhereItSticksAndFallsOnceItsObjectIsGone) {
    HeardSounds sound;
    SoundRangeTable::Instance()->Get(1)->SetMaximum(60.0f);
    SoundRangeTable::Instance()->Get(1)->SetMinimum(6.0f);
    WeaponSetStickSound(7);
    Fysx().quadRoot.SetBounds(-100, -100, 100, 100);
    Target *target = new Target();
    Fysx().quadRoot.Link(target);
    const Vector3 rest[3] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    FysxSimplex *body = CreateSimplex(nullptr, rest, 3, 1.0f);
    ASSERT_NE(body, nullptr);
    body->flags |= SIMPLEX_STICKY;
    Fysx().simplexRestSteps = 1000;
    for (int i = 0; i < 3; ++i) {
        *body->Current(i) = *body->Previous(i) = rest[i] + Vector3{0, 5.2f, 0};
    }
    body->SetState(2);
    for (int step = 0; step < 60 && !(body->flags & SIMPLEX_STUCK); ++step) {
        body->Step();
    }
    ASSERT_TRUE(body->flags & SIMPLEX_STUCK);
    EXPECT_EQ(FysxObject::FromHandle(body->stuckTo), target);
    // The weapons' stick sound, once, at the first point, at its category's
    // distances.
    WeaponSetStickSound(-1);
    ASSERT_EQ(sound.plays.size(), 1u);
    EXPECT_EQ(sound.plays[0].id, 7);
    EXPECT_NEAR(sound.plays[0].at.x, body->Current(0)->x, 0.05f);
    EXPECT_NEAR(sound.plays[0].at.y, body->Current(0)->y, 0.05f);
    EXPECT_NEAR(sound.plays[0].at.z, body->Current(0)->z, 0.05f);
    EXPECT_FLOAT_EQ(sound.plays[0].minimum, 6.0f);
    EXPECT_FLOAT_EQ(sound.plays[0].maximum, 60.0f);
    // Riding on the object: it moves up, the body follows.
    target->matrix.pos.y = 3.0f;
    body->Step();
    const float riding = body->Current(0)->y;
    EXPECT_GT(riding, 7.0f);
    delete target;
    body->Step();  // the object is gone: the body stays put this step
    EXPECT_FALSE(body->flags & SIMPLEX_STUCK);
    EXPECT_FLOAT_EQ(body->Current(0)->y, riding);
    body->Step();  // and falls from the next
    EXPECT_LT(body->Current(0)->y, riding);
    Fysx().quadRoot.Clear();
}

} // namespace
