// What the cover-state tests share: a counter of one game event, the probe
// tests' scene reader lent as the collision world, and a fixture that puts
// the generated hero, a loaded rifle in hand, on a small scene and steps it
// with the buttons and the move stick a test gives.
#ifndef COVERTESTFIXTURE_H
#define COVERTESTFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "animcontroller.h"
#include "collisionstate.h"
#include "cweapon.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "heardevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "pillarcover.h"
#include "probecache.h"
#include "probetestworld.h"
#include "weapondef.h"
#include "../../../presentation/tests/figuretestfixture.h"
#include "../../tests/herotestlevel.h"
#include "../../tests/herotestpad.h"

namespace covertest {

const float kTick = 1.0f / 60.0f;
// The pad codes the fixture gives the hero's actions.
const std::uint16_t kCoverKey = 0x0400;
const std::uint16_t kFireKey = 0x0800;
const std::uint16_t kUseKey = 0x0008;
const std::uint16_t kGrenadeKey = 0x0004;

// On a floor, a cover face 3 ahead of the origin (+z) from x0 to x1, of
// the height given: 20 a wall, 11 a low block; with corner, a side face
// going away from its right end.
inline std::vector<probetest::SceneTriangle> CoverFace(float x0, float x1, float height, bool corner = false) {
    std::vector<probetest::SceneTriangle> scene;
    probetest::AddFloor(&scene, 100, 0);
    probetest::AddSceneQuad(&scene, {x0, 0, 3}, {x0, height, 3}, {x1, height, 3}, {x1, 0, 3});
    if (corner) {
        probetest::AddSceneQuad(&scene, {x1, 0, 3}, {x1, height, 3}, {x1, height, 20}, {x1, 0, 20});
    }
    return scene;
}

// A square pillar 4 wide round (0, 8), of the height given, on a floor.
inline std::vector<probetest::SceneTriangle> PillarScene(float height) {
    std::vector<probetest::SceneTriangle> scene;
    probetest::AddFloor(&scene, 100, 0);
    probetest::AddSceneQuad(&scene, {-2, 0, 6}, {-2, height, 6}, {2, height, 6}, {2, 0, 6});
    probetest::AddSceneQuad(&scene, {2, 0, 6}, {2, height, 6}, {2, height, 10}, {2, 0, 10});
    probetest::AddSceneQuad(&scene, {-2, 0, 10}, {-2, height, 10}, {-2, height, 6}, {-2, 0, 6});
    probetest::AddSceneQuad(&scene, {2, 0, 10}, {2, height, 10}, {-2, height, 10}, {-2, 0, 10});
    probetest::AddSceneQuad(&scene, {-2, height, 6}, {-2, height, 10}, {2, height, 10}, {2, height, 6});
    return scene;
}

// The records of that pillar, tall (20) and low (11).
const CoverPillar kTallPillar = {{0.0f, 10.0f, 8.0f}, 2.0f, 10.0f};
const CoverPillar kLowPillar = {{0.0f, 5.0f, 8.0f}, 2.0f, 6.0f};

using fwtest::EventCounter;

// Lends the probe tests' scene reader: the world it reads becomes the
// collision world.
class SceneReader : public probetest::ProbeWorldTest {
public:
    void TestBody() override {}
    void Read(const std::vector<probetest::SceneTriangle> &scene) { UseScene(scene); }
    void Delete() {
        RzBspWorldDelete(world);
        world = nullptr;
    }
};

class CoverFixture : public figuretest::FigureTest {
protected:
    // The sample hero the fixture reads (its level id).
    explicit CoverFixture(std::int32_t heroId) : heroId_(heroId) {}

    void Attach() override {
        figuretest::FigureTest::Attach();
        ASSERT_TRUE(RzpCollisAttach());
    }
    void SetUp() override {
        figuretest::FigureTest::SetUp();
        WeaponTableReset();
        pad_.reset(new herotest::FakePad());
        for (int i = 0; i < kActions; ++i) {
            saved_[i] = GameOptions.buttonCodes[kActionList[i]];
            GameOptions.buttonCodes[kActionList[i]] = kActionCodes[i];
        }
    }
    void TearDown() override {
        delete h_;
        h_ = nullptr;
        pad_.reset();
        Collision() = CollisionState();
        scene_.Delete();
        for (int i = 0; i < kActions; ++i) {
            GameOptions.buttonCodes[kActionList[i]] = saved_[i];
        }
        WeaponTableReset();
        figuretest::FigureTest::TearDown();
    }
    // The scene as the collision world and the generated hero at the
    // origin facing it, a rifle with a clip's rounds and clips in hand.
    hero &Start(const std::vector<probetest::SceneTriangle> &scene, std::int32_t rounds = 10) {
        scene_.Read(scene);
        ProbeCachesReset();
        const float start[3] = {0.0f, 0.0f, 0.0f};
        h_ = herotest::ReadSampleHero(heroId_, start);
        EXPECT_NE(h_, nullptr);
        CWeapon *rifle = new CWeapon(3, 0.25f);
        rifle->SetRounds(rounds);
        h_->weapons.slot = 3;
        h_->weapons.slots[3] = {rifle, 30, 1};
        h_->weapons.held = rifle;
        h_->state = h_->prevState = HERO_STATE_IDLE;
        return *h_;
    }
    // One update with these buttons, the move stick and the look stick's x.
    void Step(hero &h, std::uint16_t buttons, float stickX = 0.0f, float stickY = 0.0f, float lookX = 0.0f) {
        pad_->buttons = buttons;
        h.ReadPad(0, 0);
        h.controls.pad.leftStick[0] = stickX;
        h.controls.pad.leftStick[1] = stickY;
        h.controls.pad.aim[0] = lookX;
        h.frameTime = kTick;
        h.frameSteps = 1.0f;
        h.Update();
    }
    // Holds cover until the state is reached (at most two seconds).
    bool StepUntil(hero &h, std::int32_t state, std::uint16_t buttons = kCoverKey) {
        for (int i = 0; i < 120 && h.state != state; ++i) {
            Step(h, buttons);
        }
        return h.state == state;
    }
    // Steps with the buttons until the row plays with no cross-fade left
    // (two seconds at most).
    bool StepUntilRow(hero &h, int row, std::uint16_t buttons = kCoverKey) {
        for (int i = 0; i < 120 && (HeroIncomingAnim(h.animController) != row ||
                                    HeroAnimFadeRemaining(h.animController) > 0.0f);
             ++i) {
            Step(h, buttons);
        }
        return HeroCurrentAnim(h.animController) == row && HeroIncomingAnim(h.animController) == row;
    }
    // Plays the row and lets its fade end.
    static void PlayNow(hero &h, int row, float fraction = 0.0f) {
        AnimController *anim = h.animController;
        HeroPlayAnimAtFraction(anim, row, fraction);
        anim->Advance(1.0f, nullptr, nullptr);
        anim->SetTimeFraction(fraction);
    }

    hero *h_ = nullptr;

private:
    static constexpr int kActions = 4;
    static constexpr HeroAction kActionList[kActions] = {HERO_ACTION_COVER, HERO_ACTION_FIRE, HERO_ACTION_USE,
                                                          HERO_ACTION_GRENADE};
    static constexpr std::uint16_t kActionCodes[kActions] = {kCoverKey, kFireKey, kUseKey, kGrenadeKey};

    std::int32_t heroId_;
    SceneReader scene_;
    std::unique_ptr<herotest::FakePad> pad_;
    std::uint16_t saved_[kActions] = {};
};

} // namespace covertest

#endif
