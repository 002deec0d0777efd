#include "herostandins.h"

#include <cmath>

#include "hero.h"

namespace {

const float kCameraBack = 30.0f;
const float kCameraUp = 15.0f;

} // namespace

int HeroReadPad(hero *, int, int) { return 0; }

int ProbeGroundInCylinder(const Vector3 &, float, float, float, float *) { return 0; }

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

void HeroTakeHit(hero *, const Vector3 *, const void *, const Vector3 *, int, void *) {}

void HeroAttachWeaponToHand(hero *) {}
