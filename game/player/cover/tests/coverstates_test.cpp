// The generated hero (every row of its table has a clip) in the cover
// states on generated walls and blocks: the entry into wall cover, the
// settle time before a peek, the left blind fire, a half-played row
// reversed, leaving cover, and crouch cover with its pop-up and reload.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animcontroller.h"
#include "coveravailability.h"
#include "collisionstate.h"
#include "covermove.h"
#include "heroservices.h"
#include "cweapon.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "heroanimdef.h"
#include "hudmessages.h"
#include "probecache.h"
#include "probetestworld.h"
#include "samplecovercourse.h"
#include "weapondef.h"
#include "covertestfixture.h"
#include "../../tests/herotestlevel.h"

namespace {

using probetest::AddSceneQuad;
using probetest::SceneTriangle;

const float kHalfPi = 1.5707964f;
const std::int32_t kCoverPromptsId = 5000;
const std::int32_t kCoverHeroId = 4058;
using covertest::kCoverKey;
using covertest::kFireKey;
using covertest::kGrenadeKey;
using covertest::kUseKey;
using CoverEventCounter = covertest::EventCounter;

using covertest::CoverFace;

class CoverStatesTest : public covertest::CoverFixture {
protected:
    CoverStatesTest() : CoverFixture(kCoverHeroId) {}
    // The hero in wall cover at the generated yard wall's open right end,
    // facing along the wall, playing `row`.
    hero &AtTheYardWallsRightEnd(std::int32_t row);
};

// Holding cover before a wall: the entry row plays out, "CoverActivated"
// goes once, and the hero stands in wall cover at the cover point.
TEST_F(CoverStatesTest, EntryEndsInWallCover) {
    hero &h = Start(CoverFace(-20, 20, 20));
    CoverEventCounter on("CoverActivated");
    Step(h, kCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_START_STAND_COVER);
    ASSERT_TRUE(StepUntil(h, HERO_STATE_WALL_COVER));
    EXPECT_EQ(on.count, 1);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 89);
    EXPECT_NEAR(h.Position().z, h.cover.point.z, 1e-3f);
    EXPECT_FLOAT_EQ(h.cover.settleTime, 0.3f);
}

// Letting go of the button in wall cover sends "CoverDeactivated" once.
TEST_F(CoverStatesTest, LeavingWallCoverSaysSo) {
    hero &h = Start(CoverFace(-20, 20, 20));
    CoverEventCounter off("CoverDeactivated");
    Step(h, kCoverKey);
    ASSERT_TRUE(StepUntil(h, HERO_STATE_WALL_COVER));
    Step(h, kCoverKey);
    EXPECT_EQ(off.count, 0);
    Step(h, 0);
    EXPECT_EQ(h.state, HERO_STATE_IDLE);
    EXPECT_EQ(off.count, 1);
    Step(h, 0);
    EXPECT_EQ(off.count, 1);
}

// The three families' "CoverDeactivated" rows share one name and so one
// event; given an event each here, leaving each cover state sends its own
// family's row, and leaving a corner turn sends none.
TEST_F(CoverStatesTest, LeavingCoverSendsTheRowOfItsFamily) {
    hero &h = Start(CoverFace(-20, 20, 20));
    const int rows[3] = {10, 22, 34};  // wall, pillar, crouch
    const char *const names[3] = {"WallCoverLeftForTest", "PillarCoverLeftForTest", "CrouchCoverLeftForTest"};
    std::uint32_t saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = HeroMessageIds[rows[i]];
        GameEventIdFromName(&HeroMessageIds[rows[i]], names[i]);
    }
    struct Case {
        std::int32_t left;
        int family;  // index into rows, −1 for none
    } cases[] = {
        {HERO_STATE_WALL_COVER, 0},   {HERO_STATE_PILLAR_STAND, 1}, {HERO_STATE_CROUCH_COVER, 2},
        {HERO_STATE_CROUCH_POP_OUT, 2}, {HERO_STATE_PILLAR_CROUCH, 2}, {HERO_STATE_WALL_CORNER, -1},
        {HERO_STATE_CROUCH_CORNER, -1}, {HERO_STATE_START_STAND_COVER, -1},
    };
    for (const Case &c : cases) {
        CoverEventCounter wall(names[0]), pillar(names[1]), crouch(names[2]);
        h.prevState = c.left;
        h.state = HERO_STATE_IDLE;
        h.SendCoverExit();
        const int counts[3] = {wall.count, pillar.count, crouch.count};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(counts[i], i == c.family ? 1 : 0) << "left state " << c.left << ", family " << i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        HeroMessageIds[rows[i]] = saved[i];
    }
}

// At side 1 with only the left end open, the trigger in the centre idle
// starts the left blind fire, during which shots spare the limbs.
TEST_F(CoverStatesTest, FireAtAnOpenLeftEndBlindFires) {
    hero &h = Start(CoverFace(-4, 20, 20));
    h.state = h.prevState = HERO_STATE_WALL_COVER;
    h.cover.heading = 0.0f;
    h.cover.side = 1;
    PlayNow(h, 89);
    Step(h, kCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_WALL_COVER);
    ASSERT_EQ(HeroCurrentAnim(h.animController), 89);
    EXPECT_EQ(HeroIsBlindFiring(&h), 0);
    Step(h, kCoverKey | kFireKey);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 98);
    PlayNow(h, 98, 0.2f);
    EXPECT_EQ(HeroIsBlindFiring(&h), 1);
    EXPECT_EQ(HeroIsBlindFiring(nullptr), 0);
}

// At an open end, the stick toward it peeks only once 0.3 s have passed
// since the idle began.
TEST_F(CoverStatesTest, NoPeekWhileSettling) {
    hero &h = Start(CoverFace(-4, 20, 20));
    h.SetPosition({-0.5f, 0.0f, 0.0f});
    h.state = h.prevState = HERO_STATE_WALL_COVER;
    h.cover.heading = 0.0f;
    h.cover.side = 1;
    h.cover.settleTime = 0.3f;
    PlayNow(h, 116);
    int frames = 0;
    while (HeroIncomingAnim(h.animController) == 116 && frames < 60) {
        Step(h, kCoverKey, -1.0f);
        ++frames;
    }
    EXPECT_EQ(HeroIncomingAnim(h.animController), 121);
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 20);
}

// A half-played move to the end turned back starts its reverse at the
// mirrored fraction.
TEST_F(CoverStatesTest, AReverseStartsAtOneLessTheFraction) {
    hero &h = Start(CoverFace(-20, 20, 20));
    h.state = h.prevState = HERO_STATE_WALL_COVER;
    h.cover.heading = 0.0f;
    h.cover.side = 1;
    PlayNow(h, 120, 0.3f);
    Step(h, kCoverKey, 1.0f);
    ASSERT_EQ(HeroIncomingAnim(h.animController), 119);
    EXPECT_NEAR(HeroIncomingAnimTime(h.animController), 0.7f, 0.03f);
}

// Before a low block: the crouch entry, crouch cover, the pop-up with the
// stick forward once it was let go, and back down; leaving says so.
TEST_F(CoverStatesTest, CrouchCoverPopsUpAndLeaves) {
    hero &h = Start(CoverFace(-20, 20, 11));
    CoverEventCounter on("CoverActivated");
    CoverEventCounter off("CoverDeactivated");
    Step(h, kCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_START_CROUCH_COVER);
    ASSERT_TRUE(StepUntil(h, HERO_STATE_CROUCH_COVER));
    EXPECT_GE(on.count, 1);
    Step(h, kCoverKey);
    EXPECT_EQ(h.cover.stickReleased, 1);
    Step(h, kCoverKey, 0.0f, 1.0f);
    EXPECT_EQ(h.state, HERO_STATE_CROUCH_POP_OUT);
    Step(h, kCoverKey, 0.0f, 1.0f);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 171);
    Step(h, kCoverKey);
    EXPECT_EQ(h.state, HERO_STATE_CROUCH_COVER);
    Step(h, 0);
    EXPECT_EQ(off.count, 1);
}

// In the pop-out an empty clip with clips left reloads instead of rising.
TEST_F(CoverStatesTest, PopOutWithAnEmptyClipReloads) {
    hero &h = Start(CoverFace(-20, 20, 11), 0);
    h.state = h.prevState = HERO_STATE_CROUCH_POP_OUT;
    h.cover.heading = 0.0f;
    h.cover.side = 1;
    PlayNow(h, 150);
    for (int i = 0; i < 3 && HeroIncomingAnim(h.animController) == 150; ++i) {
        Step(h, kCoverKey, 0.0f, 1.0f);
    }
    EXPECT_EQ(HeroIncomingAnim(h.animController), 151);
}

// Sliding along a wall 20 long with the stick held stops at each end,
// the margin away from it, still in wall cover.
TEST_F(CoverStatesTest, SlidingStopsAtBothEnds) {
    hero &h = Start(CoverFace(-10, 10, 20));
    Step(h, kCoverKey);
    ASSERT_TRUE(StepUntil(h, HERO_STATE_WALL_COVER));
    const struct {
        float stick;
        float lo, hi;
    } runs[] = {{-1.0f, -7.0f, -5.0f}, {1.0f, 5.0f, 7.0f}};
    for (const auto &r : runs) {
        for (int i = 0; i < 240; ++i) {
            Step(h, kCoverKey, r.stick);
        }
        EXPECT_EQ(h.state, HERO_STATE_WALL_COVER) << r.stick;
        EXPECT_GE(h.Position().x, r.lo) << r.stick;
        EXPECT_LE(h.Position().x, r.hi) << r.stick;
    }
}

// Round the corner of a block from a peek toward it: the use button starts
// the turn (wall or crouch), the stick walks him to the place round the
// corner, where he is back in cover facing the block's side.
TEST_F(CoverStatesTest, CornersTurnThroughCornerStart) {
    struct Row {
        float height;
        std::int32_t cover, corner;
        int peek;
    } rows[] = {
        {20.0f, HERO_STATE_WALL_COVER, HERO_STATE_WALL_CORNER, 106},
        {11.0f, HERO_STATE_CROUCH_COVER, HERO_STATE_CROUCH_CORNER, 183},
    };
    for (const Row &r : rows) {
        hero &h = Start(CoverFace(-20, 0, r.height, true));
        h.SetPosition({-3.0f, 0.0f, 0.0f});
        h.state = h.prevState = r.cover;
        h.cover.heading = 0.0f;
        h.cover.side = 2;
        PlayNow(h, r.peek, 0.5f);
        Step(h, kCoverKey, 1.0f);
        EXPECT_EQ(h.state, r.cover) << "no turn without the use button";
        Step(h, kCoverKey | kUseKey, 1.0f);
        ASSERT_EQ(h.state, r.corner) << r.height;
        EXPECT_NEAR(h.cover.cornerRightHeading, -1.5707964f, 0.1f);
        for (int i = 0; i < 180 && h.state == r.corner; ++i) {
            Step(h, kCoverKey, 1.0f);
        }
        EXPECT_EQ(h.state, r.cover) << r.height;
        EXPECT_NEAR(h.cover.heading, h.cover.cornerRightHeading, 0.1f) << r.height;
        EXPECT_GT(h.Position().x, 0.0f) << r.height;
        delete h_;
        h_ = nullptr;
    }
}

// With both ends open, the stick toward side 1 peeks straight from the
// centre idle only when the look points that way (he stood at side 1).
TEST_F(CoverStatesTest, BothEndsOpenPeeksTheWayHeLooks) {
    struct Row {
        std::int32_t side;
        int next;
    } rows[] = {{1, 94}, {2, 89}};
    for (const Row &r : rows) {
        hero &h = Start(CoverFace(-3.8f, 3.8f, 20));
        h.state = h.prevState = HERO_STATE_WALL_COVER;
        h.cover.heading = 0.0f;
        h.cover.side = r.side;
        PlayNow(h, 89);
        Step(h, kCoverKey);
        ASSERT_EQ(HeroIncomingAnim(h.animController), 89) << r.side;
        Step(h, kCoverKey, -1.0f);
        EXPECT_EQ(HeroIncomingAnim(h.animController), r.next) << r.side;
        delete h_;
        h_ = nullptr;
    }
}

// A press of the grenade button in cover plays the cover's own throw: the
// grenade leaves the hand once, and the hero is back in the idle he threw
// from, in the same cover state, with the throw over.
TEST_F(CoverStatesTest, ACoverThrowReleasesOnceAndReturns) {
    struct Row {
        float height, left;
        std::int32_t state;
        int idle, throwRow;
    } rows[] = {
        {20.0f, -4.0f, HERO_STATE_WALL_COVER, 89, 101},     // wall, centre, left end open
        {20.0f, -4.0f, HERO_STATE_WALL_COVER, 116, 128},    // wall, at the open left end
        {11.0f, -20.0f, HERO_STATE_CROUCH_COVER, 150, 166}, // crouch, over the top
        {11.0f, -4.0f, HERO_STATE_CROUCH_COVER, 150, 167},  // crouch, round the open end
        {11.0f, -20.0f, HERO_STATE_CROUCH_POP_OUT, 172, 175},
    };
    for (const Row &r : rows) {
        hero &h = Start(CoverFace(r.left, 20, r.height));
        h.state = h.prevState = r.state;
        h.cover.heading = 0.0f;
        h.cover.side = 1;
        h.weapons.grenadeType = 0;
        h.weapons.grenadeCount[0] = 2;
        PlayNow(h, r.idle);
        // The pop-out lasts while the stick points ahead.
        const float ahead = r.state == HERO_STATE_CROUCH_POP_OUT ? 1.0f : 0.0f;
        Step(h, kCoverKey, 0.0f, ahead);
        Step(h, kCoverKey | kGrenadeKey, 0.0f, ahead);
        ASSERT_EQ(HeroIncomingAnim(h.animController), r.throwRow) << r.throwRow;
        // The throw's row takes over once its fade ends, then plays out.
        int frames = 0;
        for (; frames < 240 && HeroCurrentAnim(h.animController) != r.throwRow; ++frames) {
            Step(h, kCoverKey, 0.0f, ahead);
        }
        for (; frames < 240 && HeroCurrentAnim(h.animController) != r.idle; ++frames) {
            Step(h, kCoverKey, 0.0f, ahead);
        }
        EXPECT_LT(frames, 240) << r.throwRow;
        EXPECT_EQ(h.state, r.state) << r.throwRow;
        EXPECT_EQ(h.weapons.grenadeCount[0], 1) << "one grenade let go, row " << r.throwRow;
        for (int i = 0; i < 3; ++i) {
            Step(h, kCoverKey, 0.0f, ahead);
        }
        EXPECT_EQ(h.weapons.throwState, 0) << r.throwRow;
        delete h_;
        h_ = nullptr;
    }
}

// The generated cover yard, its ground at height 0.
std::vector<SceneTriangle> CoverYard() {
    std::vector<SceneTriangle> scene;
    sample::BuildCoverCourse(0.0f, [&scene](const RzV3d(&p)[4], const char *, std::int32_t flags, bool) {
        AddSceneQuad(&scene, {p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z},
                     {p[3].x, p[3].y, p[3].z}, static_cast<std::uint32_t>(flags));
    });
    return scene;
}

hero &CoverStatesTest::AtTheYardWallsRightEnd(std::int32_t row) {
    hero &h = Start(CoverYard());
    h.SetPosition({-147.0f, 0.0f, 48.5f});
    h.state = h.prevState = HERO_STATE_WALL_COVER;
    h.heading = h.camera.yaw = h.cover.heading = -kHalfPi;
    h.cover.side = 2;
    PlayNow(h, row);
    return h;
}

// In the generated yard, holding cover turned toward each part (facing −x)
// takes wall cover at the wall, crouch cover at the block, and none at the
// ledge too low to hide behind or at the wall that refuses cover.
TEST_F(CoverStatesTest, TheYardOffersCoverAtTheWallAndTheBlockOnly) {
    struct Row {
        const char *part;
        float x, z;
        std::int32_t state;
    } rows[] = {
        {"wall", -144.0f, 32.0f, HERO_STATE_START_STAND_COVER},
        {"block", -138.0f, -30.0f, HERO_STATE_START_CROUCH_COVER},
        {"ledge", -138.0f, -90.0f, HERO_STATE_CROUCHING},
        {"refusing wall", -144.0f, -145.0f, HERO_STATE_CROUCHING},
    };
    for (const Row &r : rows) {
        hero &h = Start(CoverYard());
        h.SetPosition({r.x, 0.0f, r.z});
        h.heading = h.camera.yaw = -kHalfPi;
        Step(h, kCoverKey);
        EXPECT_EQ(h.state, r.state) << r.part;
        delete h_;
        h_ = nullptr;
    }
}

// Along the yard's wall, 3 short of each end: round the square end (to his
// right, +z) the corner search finds the wall's side, facing −z; the end
// that turns only 60 degrees (to his left) is no corner.
TEST_F(CoverStatesTest, TheYardWallHasOneSquareCorner) {
    Start(CoverYard());
    struct Row {
        float z;
        const CoverProbeParams *side;
        bool corner;
    } rows[] = {{49.0f, &StandCoverRightParams, true}, {15.0f, &StandCoverLeftParams, false}};
    for (const Row &r : rows) {
        Vector3 point = {0, 0, 0};
        float heading = 0.0f;
        const bool found =
            CornerSearch({-147.0f, 0.0f, r.z}, -kHalfPi, *r.side, 7.0f, -kHalfPi, 3.0f, &point, &heading);
        EXPECT_EQ(found, r.corner) << r.z;
        if (found) {
            EXPECT_NEAR(std::fabs(heading), 2.0f * kHalfPi, 0.1f);
            EXPECT_GT(point.z, 52.0f);
        }
    }
}

// The game level's cover prompts answer the hero: at the open right end of
// the yard's wall, in wall cover, the end idle offers the peek, and the
// widget shows that prompt on the next tick, and only that one.
TEST_F(CoverStatesTest, TheOpenEndOfTheYardWallShowsThePeekPrompt) {
    sample::LevelWriter level;
    sample::AddCoverPrompts(level, kCoverPromptsId);
    std::vector<std::uint8_t> bytes = level.Get();
    std::unique_ptr<HudActionMessage> prompts(
        static_cast<HudActionMessage *>(herotest::ReadLevelBytes(bytes, kCoverPromptsId)));
    ASSERT_NE(prompts, nullptr);
    ASSERT_EQ(prompts->PromptCount(), 8);
    ASSERT_STREQ(prompts->PromptText(1), "*Q Peek right");
    hero &h = AtTheYardWallsRightEnd(133);
    Step(h, kCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_WALL_COVER);
    std::uint32_t tick = 0;
    SendGameEvent(GameEventIdFromName(&tick, "RunTick"), nullptr);
    EXPECT_TRUE(prompts->IsVisible());
    for (int i = 0; i < prompts->PromptCount(); ++i) {
        EXPECT_EQ(prompts->IsActive(i), i == 1) << prompts->PromptText(i);
    }
}

// Peeking round the yard wall's open right end, the look stick turns the
// camera: to the right as far as a third of a half turn from the wall's
// heading, to the left only a sixteenth (the end he stands at is open), and
// the aim ray, and so the point the gun is turned to, follows the camera.
TEST_F(CoverStatesTest, TheLookStickTurnsTheAimFromThePeek) {
    const struct {
        float look;
        float offset;  // where the camera's yaw ends, from the wall's heading
    } rows[] = {{1.0f, 1.0471976f}, {-1.0f, -0.19634954f}};
    for (const auto &r : rows) {
        hero &h = AtTheYardWallsRightEnd(139);
        for (int i = 0; i < 60; ++i) {
            Step(h, kCoverKey, 1.0f, 0.0f, r.look);
        }
        ASSERT_EQ(h.state, HERO_STATE_WALL_COVER) << r.look;
        ASSERT_EQ(HeroCurrentAnim(h.animController), 139) << r.look;
        EXPECT_NEAR(h.camera.yaw, -kHalfPi + r.offset, 1e-4f) << r.look;
        const Vector3 ray = h.camera.lookPoint - h.CameraSetup().position;
        EXPECT_NEAR(std::atan2(ray.x, ray.z), h.camera.yaw, 1e-3f) << r.look;
        delete h_;
        h_ = nullptr;
    }
}

} // namespace
