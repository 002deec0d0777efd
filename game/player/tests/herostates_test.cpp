// The hero's states on a floor: the dying hero holds the pause menu shut
// through the lock the front end registers.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gameoptions.h"
#include "hero.h"
#include "heroservices.h"
#include "probetestworld.h"

namespace {

const float kTick = 1.0f / 60.0f;

int pauseLocks = 0;
void CountPauseLock() { ++pauseLocks; }

class HeroStatesTest : public probetest::ProbeWorldTest {
protected:
    void SetUp() override {
        probetest::ProbeWorldTest::SetUp();
        std::vector<probetest::SceneTriangle> scene;
        probetest::AddFloor(&scene, 400.0f, 0.0f);
        UseScene(scene);
        pauseLocks = 0;
    }
    void TearDown() override {
        HeroSetPauseMenuLock(nullptr);
        probetest::ProbeWorldTest::TearDown();
    }
    // One update of the hero.
    static void Step(hero &h) {
        h.frameTime = kTick;
        h.frameSteps = 1.0f;
        h.Update();
    }
};

// Every update of a dying hero asks the front end to keep the pause menu
// shut; before the death nothing is asked, and without a registered lock
// the death asks nothing.
TEST_F(HeroStatesTest, TheDyingHeroKeepsThePauseMenuShut) {
    hero h;
    h.SetPosition({0, 0, 0});
    h.state = h.prevState = HERO_STATE_IDLE;
    HeroSetPauseMenuLock(CountPauseLock);
    Step(h);
    EXPECT_EQ(pauseLocks, 0);
    h.Die();
    for (int i = 0; i < 5; ++i) {
        Step(h);
    }
    EXPECT_EQ(pauseLocks, 5);
    HeroSetPauseMenuLock(nullptr);
    Step(h);
    EXPECT_EQ(pauseLocks, 5);
}

} // namespace
