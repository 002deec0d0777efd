// The hero's test view (see herotestview.h): the hero services' point shift
// and a step at the end of each tick that sends the view's camera.
#include "herotestview.h"

#include "gameevents.h"
#include "gamesystem.h"
#include "hero.h"
#include "heroservices.h"
#include "simplecamera.h"
#include "visbox.h"
#include "worldrenderstate.h"

namespace {

struct TestViewState {
    bool set = false;
    HeroTestView view = {};
};

TestViewState testView;

// Where the hero's own points move: by what puts its chest at the eye.
Vector3 ChestToEye() {
    if (!TheHero) {
        return {0.0f, 0.0f, 0.0f};
    }
    return testView.view.eye - TheHero->TargetPoint(0);
}

bool SendTestView(void *) {
    if (!testView.set) {
        return true;
    }
    SimpleCameraSetup camera = {};
    if (TheHero) {
        camera = TheHero->CameraSetup();
        HeroPublishTestPosition(TheHero->Position() + ChestToEye());
    } else {
        camera.viewAngle = 0.7853982f;
        HeroPublishTestPosition(testView.view.eye);
    }
    camera.position = testView.view.eye;
    camera.target = testView.view.target;
    // The view looks from the eye at the target: its axes follow from the
    // two, not from the hero's camera, and so does the near plane, which
    // the hero's camera set for its own lens.
    camera.flags = 0;
    WorldRender().CurrentNearPlane = WorldRender().DefaultNearPlane;
    SendGameEvent(&Cameras().setupEventId, &camera);
    const RzV3d eye = ToRzV3d(testView.view.eye);
    VisBoxUpdateViewer(&eye);
    return true;
}

const GameSystemRegistration registration("heroview", {
                                                          {GAME_HOOK_TICK_END, 5, "HeroTestView", SendTestView},
                                                      });

} // namespace

void HeroSetTestView(const HeroTestView *view) {
    testView.set = view != nullptr;
    HeroSetPointShift(view ? ChestToEye : nullptr);
    if (view) {
        testView.view = *view;
        SendTestView(nullptr);
    }
}
