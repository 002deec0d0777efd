#include "herostandins.h"

#include <cmath>

#include "hero.h"

namespace {

const float kCameraBack = 30.0f;
const float kCameraUp = 15.0f;

} // namespace

int HeroInvulnerable() { return 0; }

int HeroChooseNextState(hero *, int calling) {
    return calling == 8 || calling == 15 || calling == HERO_STATE_BOMB || calling == HERO_STATE_BUTTON
               ? calling
               : HERO_STATE_IDLE;
}

void HeroPostAnimationUpdate(hero *) {}

void HeroPauseMenuDisallow() {}

float HeroGroundFollowCorrection(hero *, float) { return 0.0f; }

void HeroPlaceCamera(hero *h, const Vector3 &position, const Vector3 &head) {
    SimpleCameraSetup &camera = h->cameraRecord;
    const Vector3 forward = {std::sin(h->heading), 0.0f, std::cos(h->heading)};
    camera.position = position + Vector3{0.0f, kCameraUp, 0.0f} - Vector3::Scaled(forward, kCameraBack);
    camera.target = head;
    if (!(camera.viewAngle > 0.0f)) {
        camera.viewAngle = 0.7853982f;
    }
}

int HeroIsBlindFiring(const hero *) { return 0; }

void HeroAttachWeaponToHand(hero *) {}
