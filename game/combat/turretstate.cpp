/*
 * Keeps the aim, barrel spin, warm-up and heat of a mounted gun as plain numbers in degrees and
 * seconds. DeriveLimits has to run after the offsets are set and before aiming, because ApplyAim
 * checks against the limits it works out. PullTrigger decides whether a shot may go and sets the
 * state that TickSpin, TickWarmUp and TickHeat then act on. The overheated state overrides the
 * others until TickHeat lifts it. The field droopVelocity serves twice: as the barrel's speed in
 * Droop and as the warm-up time of guns other than the minigun.
 */
#include "turretstate.h"

#include <cmath>

namespace {

const float kDegreesToRadians = 0.017453292f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

// Brings an angle into the range above −180 up to and including 180, so 190 becomes −170 and −180
// becomes 180. NaN and infinity give 0, which keeps them out of the aim.
float WrapDegrees(float degrees) {
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    } else if (d <= -180.0f) {
        d += 360.0f;
    }
    return d;
}

// The yaw offsets are subtracted, so a negative yawOffsetA raises the maximum: centre 90 and
// offset −45 give 135.
void TurretState::DeriveLimits() {
    maximumPitch = basePitch + pitchOffsetA;
    minimumPitch = basePitch + pitchOffsetB;
    maximumYaw = yawCentre - yawOffsetA;
    minimumYaw = yawCentre - yawOffsetB;
}

void TurretState::Report(float *yawChange, float *worldYaw, float *pitchOut) const {
    *yawChange = yaw - previousYaw;
    *worldYaw = (baseYaw + yaw) * kDegreesToRadians;
    *pitchOut = pitch * kDegreesToRadians;
}

// Returns false only when the yaw is refused; the pitch is clamped and stored even then. Yaw jumps
// to its new value at once, while previousYaw follows by at most maximumYawStep behind it.
bool TurretState::ApplyAim(float y, float p, float *yawChange, float *worldYaw, float *pitchOut) {
    float maxYaw = maximumYaw;
    float minYaw = minimumYaw;
    if (y > 180.0f) {
        y -= 360.0f;
        maxYaw -= 360.0f;
    } else if (y < -180.0f) {
        y += 360.0f;
        minYaw += 360.0f;
    }
    bool taken = true;
    if (!HasYawLimits() || (y >= minYaw && y <= maxYaw)) {
        // Within 2° past a limit the yaw snaps to it, and further out it stays put: with a maximum
        // of 45, asking for 46.5 gives 45 and asking for 50 changes nothing.
        yaw = y;
    } else if (std::fabs(y - maxYaw) <= 2.0f) {
        yaw = maxYaw;
    } else if (std::fabs(y - minYaw) <= 2.0f) {
        yaw = minYaw;
    } else {
        taken = false;
    }
    float change = yaw - previousYaw;
    if (change > maximumYawStep) {
        change = maximumYawStep;
        // Left one step behind the yaw, so the next report still has movement to show: a jump from
        // 0 to 170 with a step of 10 leaves 160 here.
        previousYaw = yaw - maximumYawStep;
    } else if (change < -maximumYawStep) {
        change = -maximumYawStep;
        previousYaw = yaw + maximumYawStep;
    } else {
        previousYaw = yaw;
    }
    *yawChange = change;
    *worldYaw = (baseYaw + yaw) * kDegreesToRadians;
    if (p > maximumPitch) {
        p = maximumPitch;
    }
    if (p < minimumPitch) {
        p = minimumPitch;
    }
    pitch = p;
    *pitchOut = pitch * kDegreesToRadians;
    dirty = true;
    return taken;
}

bool TurretState::ApplyAimInput(float dx, float dy, float *yawChange, float *worldYaw, float *pitchOut) {
    // Without input the aim is only reported, and neither previousYaw nor dirty changes. Otherwise
    // one unit of input turns the gun by 40°.
    if (dx == 0.0f && dy == 0.0f) {
        Report(yawChange, worldYaw, pitchOut);
        return true;
    }
    return ApplyAim(yaw + 40.0f * dx, pitch + 40.0f * dy, yawChange, worldYaw, pitchOut);
}

bool TurretState::SetAimAngles(float worldYawRadians, float pitchRadians, float *yawChange, float *worldYaw,
                               float *pitchOut) {
    // The limits are relative to the mount, so its own yaw is taken off before wrapping.
    const float y = WrapDegrees(worldYawRadians / kDegreesToRadians - baseYaw);
    const float p = pitchRadians / kDegreesToRadians;
    if (y == yaw && p == pitch) {
        Report(yawChange, worldYaw, pitchOut);
        return true;
    }
    return ApplyAim(y, p, yawChange, worldYaw, pitchOut);
}

// One step of a damped spring towards the minimum pitch. From 15 towards −10 with a limit of 2 and
// a damping of 0.9, the pull is 0.08 × −25 = −2 and the barrel moves by −1.8 to 13.2.
void TurretState::Droop() {
    if (pitch == minimumPitch) {
        return;
    }
    droopVelocity += 0.08f * (minimumPitch - pitch);
    droopVelocity = Clamp(droopVelocity, -droopSpeedLimit, droopSpeedLimit);
    droopVelocity *= droopDamping;
    pitch += droopVelocity;
    // Without this snap the exact comparison at the top might not be met, and the turret would be
    // marked dirty tick after tick.
    if (std::fabs(pitch - minimumPitch) <= 0.02f) {
        pitch = minimumPitch;
        droopVelocity = 0.0f;
    }
    if (pitch < -89.0f) {
        pitch = -89.0f;
    }
    dirty = true;
}

bool TurretState::PullTrigger() {
    if (weaponType == TURRET_TYPE_MINIGUN) {
        // TickSpin leaves a spin of 0 alone, so the first pull has to give it a start.
        if (spin < 0.01f) {
            spin = 0.01f;
        }
        if (0.7f * maximumSpin > spin) {
            if (state != STATIONARY_OVERHEATED) {
                state = STATIONARY_SPINNING_UP;
            }
            return false;
        }
    } else if (droopVelocity < warmUpNeeded) {
        return false;
    }
    if (state == STATIONARY_OVERHEATED) {
        return false;
    }
    state = STATIONARY_FIRING;
    return true;
}

bool TurretState::TickSpin(bool triggerPressed, float frameTime) {
    if (spin > 0.0f) {
        // The spin rate is per sixtieth of a second; a frame of 1/30 s counts as two steps.
        const float step = frameTime * 60.0f * spinRate;
        if (state != STATIONARY_OVERHEATED && triggerPressed) {
            spin += step;
        } else {
            if (state != STATIONARY_OVERHEATED) {
                state = STATIONARY_SPINNING_DOWN;
            }
            spin -= step;
        }
        spin = Clamp(spin, 0.0f, maximumSpin);
        barrelAngle = std::fmod(barrelAngle + spin, 360.0f);
        dirty = true;
    }
    if (spin <= 0.0f) {
        if (state != STATIONARY_OVERHEATED) {
            state = STATIONARY_IDLE;
        }
        return true;
    }
    return false;
}

void TurretState::TickWarmUp(bool triggerHeld, float frameTime) {
    if (!triggerHeld && state != STATIONARY_OVERHEATED) {
        state = STATIONARY_IDLE;
    }
    if (droopVelocity < warmUpNeeded) {
        droopVelocity += frameTime;
    }
}

// Returns true only on the call that ends an overheat. The lock lifts at 60 % of the limit and not
// just below it, so the gun cannot flicker between locked and firing.
bool TurretState::TickHeat(float frameTime) {
    if (state == STATIONARY_FIRING) {
        heat += frameTime;
        if (heat >= heatLimit) {
            state = STATIONARY_OVERHEATED;
        }
        return false;
    }
    heat -= frameTime;
    if (heat < 0.0f) {
        heat = 0.0f;
    }
    if (heat <= 0.6f * heatLimit && state == STATIONARY_OVERHEATED) {
        if (weaponType == TURRET_TYPE_MINIGUN) {
            // The minigun has to spin up from rest again after cooling.
            spin = 0.0f;
        }
        state = STATIONARY_IDLE;
        return true;
    }
    return false;
}

float TurretState::HeatFraction() const { return heatLimit > 0.0f ? heat / heatLimit : 0.0f; }
