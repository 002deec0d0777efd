// The controls of a mounted gun, apart from its model and sounds: aiming
// limits in yaw and pitch, the drooping barrel of an unmanned gun, the
// minigun's spinning barrels, the other turret's warm-up, and overheating.
// Angles are degrees inside, radians where the hero reads them.
#ifndef TURRETSTATE_H
#define TURRETSTATE_H

enum StationaryWeaponState {
    STATIONARY_IDLE = 0,
    STATIONARY_SPINNING_UP = 1,
    STATIONARY_FIRING = 2,
    STATIONARY_SPINNING_DOWN = 3,
    STATIONARY_OVERHEATED = 4,
};

// The weapon types of mounted guns: the minigun spins up, the other turret
// warms up.
enum : int {
    TURRET_TYPE_MINIGUN = 12,
    TURRET_TYPE_CANNON = 13,
};

class TurretState {
public:
    // Level data (degrees; seconds; per 1/60 s).
    int weaponType = 0;
    float basePitch = 0.0f;
    float yawCentre = 0.0f;
    float pitchOffsetA = 0.0f;
    float pitchOffsetB = 0.0f;
    float yawOffsetA = 0.0f;
    float yawOffsetB = 0.0f;
    float heatLimit = 0.0f;
    float maximumSpin = 0.0f;
    float spinRate = 0.0f;
    float droopSpeedLimit = 0.0f;
    float droopDamping = 0.0f;

    // Derived by DeriveLimits after every packet.
    float maximumPitch = 0.0f;
    float minimumPitch = 0.0f;
    float maximumYaw = 0.0f;
    float minimumYaw = 0.0f;

    // Live state.
    float baseYaw = 0.0f;  // world heading of yaw 0, degrees
    float yaw = 0.0f;
    float pitch = 0.0f;
    float previousYaw = 0.0f;
    float maximumYawStep = 10.0f;
    float heat = 0.0f;
    int state = STATIONARY_IDLE;
    int previousState = STATIONARY_IDLE;
    float droopVelocity = 0.0f;  // the warm-up clock for the cannon
    float warmUpNeeded = 0.85f;
    float barrelAngle = 0.0f;
    float spin = 0.0f;
    bool dirty = false;

    // Maximum and minimum pitch = base pitch + offset A / B; maximum and
    // minimum yaw = yaw centre − offset A / B.
    void DeriveLimits();
    // Offsets −180 and 180: the mount turns freely.
    bool HasYawLimits() const { return !(yawOffsetA == -180.0f && yawOffsetB == 180.0f); }

    // Aims at yaw and pitch (degrees, yaw relative to the base yaw). A yaw
    // within the limits is taken; within 2° outside it snaps to the limit;
    // farther outside it stays and the answer is false. The reported yaw
    // change trails the yaw by at most the maximum step; the reported yaw is
    // the world heading and the pitch is kept within its limits, both in
    // radians.
    bool ApplyAim(float yawDegrees, float pitchDegrees, float *yawChange, float *worldYaw, float *pitchOut);
    // Stick input: both 0 only reports; otherwise aims 40° per unit further.
    bool ApplyAimInput(float dx, float dy, float *yawChange, float *worldYaw, float *pitchOut);
    // A world heading and pitch in radians; the same angles only report.
    bool SetAimAngles(float worldYawRadians, float pitchRadians, float *yawChange, float *worldYaw, float *pitchOut);
    // Reports without aiming.
    void Report(float *yawChange, float *worldYaw, float *pitchOut) const;

    // An unmanned gun's barrel sinks to the minimum pitch, springy and
    // damped, and stops within 0.02° of it; never below −89°.
    void Droop();

    // The trigger: true when a shot may be fired now. The minigun starts
    // its barrels and waits for 70 % of the maximum spin; the cannon waits
    // for its warm-up; an overheated gun never fires.
    bool PullTrigger();
    // The minigun's barrels per tick: spin up while the trigger is pressed
    // (unless overheated), else down; the barrel angle turns by the spin.
    // True while the barrels stand still (spin 0): their sounds end.
    bool TickSpin(bool triggerPressed, float frameTime);
    // The cannon per tick: idle once the trigger is let go; the warm-up
    // clock runs.
    void TickWarmUp(bool triggerHeld, float frameTime);
    // Heat per tick: firing heats, anything else cools; at the limit the
    // gun locks, at 60 % of it unlocks. True when it unlocked this tick.
    bool TickHeat(float frameTime);
    // The fraction of the heat limit reached (0 without a limit).
    float HeatFraction() const;
};

// An angle in degrees wrapped into (−180, 180].
float WrapDegrees(float degrees);

#endif
