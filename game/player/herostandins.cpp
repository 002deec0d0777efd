#include "herostandins.h"

#include <cmath>

#include "hero.h"

namespace {

const float kCameraBack = 30.0f;
const float kCameraUp = 15.0f;

} // namespace

int HeroInvulnerable() { return 0; }

int HeroChooseCover(hero *, int calling) {
    return calling == HERO_STATE_IDLE || calling == HERO_STATE_NORMAL || calling == HERO_STATE_CROUCHING
               ? HERO_STATE_CROUCHING
               : calling;
}

void HeroPostAnimationUpdate(hero *) {}

void HeroPauseMenuDisallow() {}

int HeroSoundsRequested = 0;

void HeroPlaySound(hero *, int) { ++HeroSoundsRequested; }

void HeroPlaceCamera(hero *h, const Vector3 &position, const Vector3 &head) {
    SimpleCameraSetup &camera = h->cameraRecord;
    const Vector3 forward = {std::sin(h->heading), 0.0f, std::cos(h->heading)};
    camera.position = position + Vector3{0.0f, kCameraUp, 0.0f} - Vector3::Scaled(forward, kCameraBack);
    camera.target = head;
    if (!(camera.viewAngle > 0.0f)) {
        camera.viewAngle = 0.7853982f;
    }
}

void HeroTakeHit(hero *, const Vector3 *, const void *, const Vector3 *, int, void *) {}

void HeroAttachWeaponToHand(hero *) {}
