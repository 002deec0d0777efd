// The generated hero in pillar cover before a level's pillar, which answers
// the pillar search: a tall square pillar for standing, a low one for
// crouching. Entering, the move round
// the pillar, peeking and blind fire standing, the pop-up and blind fire
// crouching, leaving, and a hero left in the states without a pillar.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animcontroller.h"
#include "collisionstate.h"
#include "coverprobes.h"
#include "commandpacket.h"
#include "cweapon.h"
#include "cylindricalcover.h"
#include "eventhandler.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "frameloop.h"
#include "levelwriter.h"
#include "message.h"
#include "messageref.h"
#include "pillarcover.h"
#include "probecache.h"
#include "probetestworld.h"
#include "weapondef.h"
#include "covertestfixture.h"

namespace {

const std::int32_t kPillarHeroId = 4061;
const std::uint16_t kPillarCoverKey = covertest::kCoverKey;
const std::uint16_t kPillarFireKey = covertest::kFireKey;
const float kPillarTick = covertest::kTick;
using PillarEventCounter = covertest::EventCounter;

// A level's pillar, read from its packet as the level stream does: its
// placement at the centre of the axis, its radius and half height.
class AnsweringPillar {
public:
    explicit AnsweringPillar(const CoverPillar &shape, float radius = -1.0f) {
        const float centre[3] = {shape.centre.x, shape.centre.y, shape.centre.z};
        const sample::Bytes bytes = sample::PacketWriter()
                                        .Class("CylindricalCover")
                                        .Id(4062)
                                        .Class("CSystemCommands")
                                        .Raw(1, sample::Placement(centre))
                                        .Class("CylindricalCover")
                                        .Float(CYLINDRICAL_COVER_RADIUS, radius < 0.0f ? shape.radius : radius)
                                        .Float(CYLINDRICAL_COVER_HALF_HEIGHT, shape.halfHeight)
                                        .Finish();
        const CCommandPacket packet(bytes.data(), bytes.size());
        entity.reset(new CylindricalCover(packet));
        entity->ApplyCommands(packet);
    }
    std::unique_ptr<CylindricalCover> entity;
    const CoverPillar &record() const { return entity->Shape(); }
};

class PillarStatesTest : public covertest::CoverFixture {
protected:
    PillarStatesTest() : CoverFixture(kPillarHeroId) {}
};

using covertest::kLowPillar;
using covertest::kTallPillar;
using covertest::PillarScene;

TEST_F(PillarStatesTest, TheSearchTakesOnlyAnAnsweringPillarInItsCone) {
    hero &h = Start(PillarScene(20));
    const Vector3 at = h.Position();
    EXPECT_FALSE(PillarSearch(h, at, 0.0f, 8.0f, 0.3926991f)) << "no pillar answers";
    {
        // A pillar given no radius says so and answers nothing.
        fwtest::LogCapture log;
        AnsweringPillar flat(kTallPillar, 0.0f);
        EXPECT_FALSE(PillarSearch(h, at, 0.0f, 8.0f, 0.3926991f));
        EXPECT_EQ(log.Containing("CylindricalCover").size(), 1u);
    }
    AnsweringPillar pillar(kTallPillar);
    // Found by the level's deletion like every entity.
    EXPECT_EQ(pillar.entity->GetLinkPriority(MsgFindEventHandler), 0x8000);
    const struct {
        float yaw;
        float range;
        bool found;
    } rows[] = {{0.0f, 8.0f, true}, {1.0f, 8.0f, false}, {0.0f, 5.0f, false}};
    for (const auto &r : rows) {
        h.cover.pillar = nullptr;
        EXPECT_EQ(PillarSearch(h, at, r.yaw, r.range, 0.3926991f), r.found) << r.yaw << " " << r.range;
        EXPECT_EQ(h.cover.pillar, r.found ? &pillar.record() : nullptr);
    }
    const Vector3 feet = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(PillarFitsStand(&kTallPillar, feet));
    EXPECT_FALSE(PillarFitsCrouch(&kTallPillar, feet)) << "its centre stands 10 up";
    EXPECT_FALSE(PillarFitsStand(&kLowPillar, feet));
    EXPECT_TRUE(PillarFitsCrouch(&kLowPillar, feet));
    EXPECT_FALSE(PillarFitsStand(nullptr, feet));
    // A pillar deleted under the hero leaves his hands.
    h.cover.pillar = &pillar.record();
    pillar.entity.reset();
    EXPECT_EQ(h.cover.pillar, nullptr);
}

// Holding cover toward the tall pillar stands the hero behind it facing its
// axis; he peeks to the left and fires blind, and letting go says
// "CoverDeactivated" once.
TEST_F(PillarStatesTest, StandingPillarCoverPeeksFiresAndLeaves) {
    hero &h = Start(PillarScene(20));
    AnsweringPillar pillar(kTallPillar);
    PillarEventCounter off("CoverDeactivated");
    const Vector3 before = h.Position();
    Step(h, kPillarCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_PILLAR_STAND);
    EXPECT_EQ(h.cover.pillar, &pillar.record());
    // The pillar straight ahead of the camera, the feet at their height
    // (his body then keeps him off the pillar's face).
    EXPECT_NEAR(h.Position().x, 0.0f, 1e-3f);
    EXPECT_LE(h.Position().z, before.z + 1e-3f);
    EXPECT_EQ(h.Position().y, before.y);
    EXPECT_EQ(h.cover.heading, h.camera.yaw);
    ASSERT_TRUE(StepUntilRow(h, 89));
    EXPECT_EQ(h.state, HERO_STATE_PILLAR_STAND);
    // Both sides of a narrow pillar are open: peek to side 1 once settled.
    h.cover.side = 1;
    for (int i = 0; i < 30; ++i) {
        Step(h, kPillarCoverKey);
    }
    Step(h, kPillarCoverKey, -1.0f);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 94);
    // Back to the idle, then blind fire at side 1.
    ASSERT_TRUE(StepUntilRow(h, 89));
    h.cover.side = 1;
    Step(h, kPillarCoverKey | kPillarFireKey);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 98);
    EXPECT_EQ(h.state, HERO_STATE_PILLAR_STAND);
    EXPECT_EQ(off.count, 0);
    Step(h, 0);
    EXPECT_NE(h.state, HERO_STATE_PILLAR_STAND);
    EXPECT_EQ(off.count, 1);
    Step(h, 0);
    EXPECT_EQ(off.count, 1);
}

// Toward the low pillar the hero crouches: the entry row, "CoverActivated",
// blind fire round its open side, the pop-up with the stick forward, and
// leaving.
TEST_F(PillarStatesTest, CrouchingPillarCoverFiresPopsUpAndLeaves) {
    hero &h = Start(PillarScene(11));
    AnsweringPillar pillar(kLowPillar);
    PillarEventCounter on("CoverActivated");
    PillarEventCounter off("CoverDeactivated");
    Step(h, kPillarCoverKey);
    ASSERT_EQ(h.state, HERO_STATE_PILLAR_CROUCH);
    EXPECT_EQ(h.cover.stickReleased, 0);
    ASSERT_TRUE(StepUntilRow(h, 150));
    EXPECT_EQ(on.count, 1);
    Step(h, kPillarCoverKey);
    EXPECT_EQ(h.cover.stickReleased, 1);
    // Its left side is open: the trigger fires blind round it.
    PillarEventCounter blind("CrouchCoverBlindFireActivated");
    Step(h, kPillarCoverKey | kPillarFireKey);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 159);
    ASSERT_TRUE(StepUntilRow(h, 160, kPillarCoverKey | kPillarFireKey));
    EXPECT_EQ(blind.count, 1);
    ASSERT_TRUE(StepUntilRow(h, 150));
    Step(h, kPillarCoverKey, 0.0f, 1.0f);
    EXPECT_EQ(HeroIncomingAnim(h.animController), 171) << "the pop-up";
    EXPECT_EQ(h.state, HERO_STATE_PILLAR_CROUCH) << "too low to stand behind";
    Step(h, 0);
    EXPECT_NE(h.state, HERO_STATE_PILLAR_CROUCH);
    EXPECT_EQ(off.count, 1);
}

// The move round the pillar turns the hero to face its axis and eases him
// half way onto its circle while the row moves him; without a pillar (the
// states entered some other way) he only moves.
TEST_F(PillarStatesTest, TheOrbitFacesTheAxisAndNeedsAPillar) {
    hero &h = Start(PillarScene(20));
    int moving = -1;
    for (int id = 88; id <= 204 && moving < 0; ++id) {
        const HeroAnimDef *row = HeroAnimRow(id);
        if (row && row->motionClass != 0) {
            moving = id;
        }
    }
    ASSERT_GE(moving, 0) << "a cover row that moves the hero";
    const Vector3 start = {6.0f, 0.0f, 8.0f};
    struct Case {
        const CoverPillar *pillar;
        float x;        // where he ends
        float heading;  // and faces
    } cases[] = {{&kTallPillar, 4.0f, -0.5f * 3.14159265f}, {nullptr, 6.0f, 0.25f}};
    for (const Case &c : cases) {
        h.PlaceInCover(start);
        h.cover.pillar = c.pillar;
        h.cover.heading = 0.25f;
        h.knockVelocity = {0.0f, 0.0f, 0.0f};
        h.totalAccel = {0.0f, 0.0f, 0.0f};
        h.frameTime = kPillarTick;
        HeroPlayAnimAtFraction(h.animController, moving, 0.0f);
        h.animController->Advance(1.0f, nullptr, nullptr);
        PillarOrbitMove(h, StandCoverParams);
        EXPECT_NEAR(h.Position().x, c.x, 1e-3f);
        EXPECT_NEAR(h.Position().z, 8.0f, 1e-3f);
        EXPECT_NEAR(h.cover.heading, c.heading, 1e-5f);
        EXPECT_TRUE(std::isfinite(h.Position().y));
    }
    // A hero set in the crouch state by hand, with no pillar, runs it.
    h.cover.pillar = nullptr;
    h.state = h.prevState = HERO_STATE_PILLAR_CROUCH;
    for (int i = 0; i < 10; ++i) {
        Step(h, kPillarCoverKey);
    }
    EXPECT_EQ(h.state, HERO_STATE_PILLAR_CROUCH);
}

// The orbit keeps the hero inside the box of the world the collision
// queries use, the collision world's or, without one, the main world's; a
// level with neither leaves him where the move takes him.
TEST_F(PillarStatesTest, TheOrbitKeepsToTheWorldsBox) {
    hero &h = Start(PillarScene(20));
    RzBspWorld *scene = Collision().CollisionWorld;
    ASSERT_NE(scene, nullptr);
    const float edge = scene->box.maximum.x;
    RzBspWorld *const savedMain = MainWorld;
    const struct {
        const char *what;
        RzBspWorld *collision, *main;
        bool clamped;
    } rows[] = {
        {"the collision world's box", scene, nullptr, true},
        {"the main world's box without a collision world", nullptr, scene, true},
        {"no world: no box", nullptr, nullptr, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Collision().CollisionWorld = r.collision;
        MainWorld = r.main;
        h.cover.pillar = nullptr;
        h.PlaceInCover({edge + 30.0f, 0.0f, 8.0f});
        h.knockVelocity = {0.0f, 0.0f, 0.0f};
        h.totalAccel = {0.0f, 0.0f, 0.0f};
        h.frameTime = kPillarTick;
        PillarOrbitMove(h, StandCoverParams);
        EXPECT_NEAR(h.Position().x, r.clamped ? edge : edge + 30.0f, 1e-3f);
    }
    Collision().CollisionWorld = scene;
    MainWorld = savedMain;
}

} // namespace
