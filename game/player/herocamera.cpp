// The hero's follow camera: the orbit about a point above the hero, the
// side offset over the shoulder, the pull-in at walls, the near clip and
// the aim ray; in cover, the second camera set when the option asks for it.
#include <cmath>

#include "collisionstate.h"
#include "colllasthit.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herolocal.h"
#include "heroposes.h"
#include "heroservices.h"
#include "heroweapons.h"
#include "probecamera.h"
#include "probecontext.h"
#include "herotargeting.h"
#include "worldrenderstate.h"

using herolocal::kDegree;

namespace {

const float kAimReach = 1000.0f;
// Triangles the aim ray passes through: NoShoot and ShotPassThru.
const std::uint32_t kAimRayMask = 0x801;
// The record carries the axes, but the camera derives them from the eye
// and the look-at point, which gives the same roll-free axes and lets a
// caller re-aim the record by its look-at point alone.
const std::uint8_t kCameraAxesDerived = 0;

struct CameraAxes {
    Vector3 right;
    Vector3 up;
    Vector3 at;
};

CameraAxes AxesOf(float pitch, float yaw) {
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    return {{cy, 0.0f, -sy}, {sy * sp, cp, cy * sp}, {sy * cp, -sp, cy * cp}};
}

Vector3 Unit(const Vector3 &v) {
    Vector3 u = v;
    u.Normalize();
    return u;
}

// The framing option's clearance A, taper B and closing share C.
void Framing(const float *framing, float *a, float *b, float *c) {
    int option = GameOptions.cameraFraming;
    if (option < 0 || option > 2) {
        option = 0;
    }
    // The table holds A, B and C of each option in turn; commands 1-9.
    *a = framing[option * 3];
    *b = framing[option * 3 + 1];
    *c = framing[option * 3 + 2];
}

} // namespace

void hero::SetLookOffset(float pitch, float yaw) {
    const CameraAxes axes = AxesOf(pitch, yaw);
    camera.lookOffset = (axes.up * std::cos(lookOffsetAngle) - axes.right * std::sin(lookOffsetAngle)) *
                 (10.0f * lookOffsetLength);
    camera.lookOffsetSmoothed = camera.lookOffset;
}

void hero::FollowCamera(const Vector3 &target, float pitch, float yaw, float height, float distance,
                        bool sideCheck) {
    PlaceCamera(target, pitch, yaw, height, distance, sideCheck, false);
}

void hero::CoverCamera(const Vector3 &target, float pitch, float yaw, float height, float distance) {
    PlaceCamera(target, pitch, yaw, height, distance, true, true);
}

void hero::CoverCameraSet(float *distance, float *height, float *pitchOffset) const {
    const bool second = GameOptions.coverCamera != 0;
    *distance = second ? coverCameraDistance : camera.distance;
    *height = second ? coverCameraHeight : cameraHeight;
    *pitchOffset = second ? coverCameraPitchOffset : cameraPitchOffset;
}

void hero::CoverFraming() {
    float distance, height, pitchOffset;
    CoverCameraSet(&distance, &height, &pitchOffset);
    CoverCamera(Position(), camera.pitch + pitchOffset, camera.yaw, height, distance);
}

void hero::PlaceCamera(const Vector3 &target, float pitch, float yaw, float height, float distance, bool sideCheck,
                       bool cover) {
    const float m = frameSteps;
    const float keep = std::pow(0.9f, m);
    float a, b, c;
    Framing(camera.framing, &a, &b, &c);
    // The clearance radius must stay positive: the fit divides by it.
    a = std::fmax(a, 1e-3f);
    const float unitDistance = camera.distance > 1e-3f ? camera.distance : 1e-3f;

    camera.distanceSmoothed = distance + keep * (camera.distanceSmoothed - distance);
    const float wanted = camera.distanceSmoothed / unitDistance;
    const CameraAxes axes = AxesOf(pitch, yaw);

    if (cover) {
        // The cover code sets camera.lookOffset; the offset in use first swings
        // toward it by half the angle between them (at most a right
        // angle) per 1/60 s.
        const float ll = camera.lookOffset.Length(), sl = camera.lookOffsetSmoothed.Length();
        if (ll > 0.0f && sl > 0.0f) {
            const float cosine = std::fabs(camera.lookOffset.Dot(camera.lookOffsetSmoothed) / (ll * sl));
            const float turn = std::acos(std::fmin(1.0f, cosine)) * std::pow(0.5f, m);
            const Vector3 axis = Unit(camera.lookOffsetSmoothed.Cross(camera.lookOffset));
            if (turn > 0.0f && axis.LengthSquared() > 0.0f) {
                // Rodrigues: the axis is at right angles to the offset.
                const Vector3 v = camera.lookOffsetSmoothed;
                camera.lookOffsetSmoothed = v * std::cos(turn) + axis.Cross(v) * std::sin(turn);
            }
        }
    } else {
        camera.lookOffset = (axes.up * std::cos(lookOffsetAngle) - axes.right * std::sin(lookOffsetAngle)) *
                     (10.0f * lookOffsetLength);
    }
    camera.lookOffsetSmoothed = camera.lookOffset - (camera.lookOffset - camera.lookOffsetSmoothed) * keep;
    const Vector3 base = {target.x, target.y + height, target.z};
    Vector3 look = base + camera.lookOffsetSmoothed;

    if (sideCheck) {
        const float length = camera.lookOffsetSmoothed.Length();
        const float clearance = (cover ? 20.0f : 2.5f) * a;
        const float reach = length + clearance;
        if (length > 0.0f) {
            const Vector3 dir = camera.lookOffsetSmoothed * (1.0f / length);
            const Vector3 end = base + dir * reach;
            const float f = CollSceneryLineHit(&base, &end, 0).fraction;
            if (f >= 0.0f && f < 1.0f) {
                look = base + dir * (f * reach - clearance);
            }
        }
    }

    // The fit shape runs from the look-at point back toward the camera.
    RzAffineMatrix fitFrame{};
    fitFrame.right = ToRzV3d(axes.right * -1.0f);
    fitFrame.up = ToRzV3d(axes.at * -1.0f);
    fitFrame.at = ToRzV3d(axes.up * -1.0f);
    fitFrame.pos = ToRzV3d(look);
    float vertical = wanted;
    float scale = wanted;
    ProbeCameraFit(&fitFrame, 10.0f * a, 10.0f * unitDistance, b, wanted, &vertical, &scale);
    if (vertical < camera.distanceRatio) {
        camera.distanceRatio = vertical;
    }
    const float k = scale > camera.distanceRatio ? 0.1f : c;
    camera.distanceRatio = scale + std::pow(1.0f - k, m) * (camera.distanceRatio - scale);
    if (!std::isfinite(camera.distanceRatio)) {
        camera.distanceRatio = wanted;
    }

    const Vector3 eye = look - axes.at * (camera.distanceRatio * 10.0f * unitDistance);
    cameraRecord.position = eye;
    cameraRecord.target = look;
    cameraRecord.right = axes.right;
    cameraRecord.up = axes.up;
    cameraRecord.at = axes.at;
    cameraRecord.viewAngle = weapons.kickAngle + camera.baseViewAngle;
    cameraRecord.flags = kCameraAxesDerived;

    // The near clip starts from the level's setting each update, then comes
    // in to what lies in front of the lens.
    WorldRenderState &render = WorldRender();
    render.CurrentNearPlane = render.DefaultNearPlane;
    RzAffineMatrix lens{};
    lens.right = ToRzV3d(axes.right);
    lens.up = ToRzV3d(axes.up);
    lens.at = ToRzV3d(axes.at);
    lens.pos = ToRzV3d(eye);
    render.CurrentNearPlane = ProbeNearClip(&lens, cameraRecord.viewAngle);

    UpdateAim(target, pitch, yaw);
}

void hero::StandardCamera(const Vector3 &target) {
    const float c = std::cos(camera.pitch);
    FollowCamera(target, camera.pitch + cameraPitchOffset, camera.yaw, cameraHeight + 10.0f * (1.0f - c),
                 camera.distance * c * c + 0.1f, true);
}

void hero::DiveCamera() {
    const float c = std::cos(camera.pitch);
    FollowCamera(Position(), camera.pitch + cameraPitchOffset, camera.yaw + diveLookYaw, cameraHeight,
                 camera.distance * c * c + 0.1f, true);
}

float hero::SendTargetingRay(const Vector3 &start, Vector3 *end) {
    HeroTargetingRecord record = {start, *end, 0, 0};
    SendGameEvent(HeroTargetingId(), &record);
    *end = record.end;
    enemyInSights = record.hit;
    enemyInSightsOnBody = record.targeted;
    return (record.end - start).Length();
}

void hero::UpdateAim(const Vector3 &target, float pitch, float yaw) {
    const CameraAxes axes = AxesOf(pitch, yaw);
    const float tilt = camera.tilt[1];
    Vector3 a = axes.at;
    a.RotateAroundAxis(tilt, axes.right);
    a.RotateAroundAxis(camera.tilt[0], axes.at);
    a = Unit(a);
    const Vector3 eye = cameraRecord.position;
    const float toLook = (cameraRecord.target - eye).Length();
    const float tiltCos = std::cos(tilt);
    const Vector3 start = eye + a * ((tiltCos != 0.0f ? toLook / tiltCos : toLook) + 1.0f);
    const Vector3 far = start + a * kAimReach;
    const float f = CollSceneryLineHit(&start, &far, kAimRayMask).fraction;
    float reach = kAimReach;
    if (f < 0.0f) {
        reach = 0.0f;
    } else if (f < kFysxNoHit) {
        reach = std::fmin(kAimReach, kAimReach * f);
    }
    Vector3 end = start + a * reach;
    float distance = SendTargetingRay(start, &end);

    // Seen from the target point, a new aim point follows a swing of the
    // ray gradually: at most 0.2 of the angle plus 0.8 degrees per 1/60 s
    // once the swing is faster than a degree per 1/60 s.
    const Vector3 previous = start + a * camera.aimDistance;
    const Vector3 wOld = Unit(previous - target);
    const Vector3 wNew = Unit(end - target);
    const float psi = HeroAngleBetween(wNew, wOld);
    const float free = kDegree * frameSteps;
    if (psi > free) {
        Vector3 axis = wNew.Cross(wOld);
        if (axis.LengthSquared() > 1e-12f) {
            axis.Normalize();
            Vector3 w = wNew;
            w.RotateAroundAxis(-0.8f * (psi - free), axis);  // toward the old direction
            // The aim ray's point in that direction from the target: the
            // triangle target, start, new point by the law of sines. When
            // the three lie on one line there is no such point: the aim
            // point stays where the ray put it.
            const Vector3 toTarget = target - start;
            const float side = toTarget.Length();
            if (side > 0.0f) {
                const float atStart = HeroAngleBetween(Unit(toTarget), a);
                const float atTarget = HeroAngleBetween(Unit(start - target), w);
                const float atEnd = kPi - atStart - atTarget;
                const float s = std::sin(atEnd);
                if (std::fabs(s) > 1e-6f) {
                    const float t = side * std::sin(atTarget) / s;
                    if (std::isfinite(t) && t >= 0.0f) {
                        end = start + a * t;
                        distance = t;
                    }
                }
            }
        }
    }
    camera.aimDistance = distance;
    camera.lookPoint = end;
    camera.aimTarget = HeroSwayAimPoint(*this, end, start);
}
