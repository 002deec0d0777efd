// "helicopter": the gunship of a level. An animated breakable object (its
// flight animations, hits and model slots are AnimBustable's) with a
// gun that shoots the hero over a stretch of its flight animation once
// level events have switched it on, a wind event for an
// entity that leans away from it, dust kicked up under its gun, its slot's
// looping engine sound held at the gun, and a position report.
#ifndef HELICOPTER_H
#define HELICOPTER_H

#include <cstdint>

#include "animbustable.h"

struct RzFrame;

// The "helicopter" section.
enum HelicopterCommand : std::uint32_t {
    HELICOPTER_FIRE_WINDOW_START = 0,  // animation frames at 30 a second
    HELICOPTER_FIRE_WINDOW_END = 1,    // animation frames
    HELICOPTER_UNUSED_FRAMES = 2,      // read and kept; nothing uses it
    HELICOPTER_FIRE_RATE = 3,          // shots a second
    HELICOPTER_AIM_CONE = 4,           // radians either side of the gun's axis
    HELICOPTER_SPREAD = 5,             // tenths of the random offset about the hero
    HELICOPTER_AIM_LOW = 6,            // non-zero: aim at the hero's feet, not 10 above
    HELICOPTER_FIRING = 7,             // integer: the gun on (1) or off
    HELICOPTER_START_FIRE_EVENT = 8,   // event name
    HELICOPTER_STOP_FIRE_EVENT = 9,    // event name
    HELICOPTER_REPORT_EVENT = 10,      // event name, sent each tick with the report frame's position
    HELICOPTER_REPORT_FRAME = 11,      // frame name in the shown model
};

// The muzzles the gun fires from, alternately.
enum HelicopterMuzzle : int { HELICOPTER_MUZZLE_FIRE = 0, HELICOPTER_MUZZLE_FIRE1 = 1 };

// What the last shot of a helicopter did (tests and the game's trace).
struct HelicopterShot {
    int muzzle = -1;     // HelicopterMuzzle, −1 before the first shot
    bool sound = false;  // the gun sound was asked for
    bool tracer = false;
};

class helicopter : public AnimBustable {
public:
    // AnimBustable with its slot sounds in category 5, then the
    // "helicopter" section of the packet.
    explicit helicopter(const CCommandPacket &packet);
    ~helicopter() override;

    // AnimBustable's section, then the helicopter's.
    void ApplyCommands(const CCommandPacket &packet) override;
    // AnimBustable's handling first; the start and stop events switch the
    // gun; the tick runs the report, sound, wind, dust and gun steps.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool IsFiring() const { return firing_ == 1; }
    float GetShotTimer() const { return shotTimer_; }
    // Shots this helicopter fired, and what the last one did.
    int GetShotsFired() const { return shotsFired_; }
    const HelicopterShot &GetLastShot() const { return lastShot_; }

private:
    void ApplyHelicopterCommand(const CCommandEntry &e);
    void Tick();
    // The named frame of the shown model, looked up once into *slot.
    RzFrame *FindOnce(RzFrame **slot, bool *looked, const char *name);
    void BlowWind();
    void RaiseDust(const Vector3 &gun);
    void RunGun(float t);
    // One shot from the muzzle at animation time t (the debug log says so).
    void Shoot(RzFrame *muzzle, int which, float t);

    float fireWindowStart_ = 0.0f;
    float fireWindowEnd_ = 0.0f;
    float unusedFrames_ = 0.0f;
    RzFrame *fireFrame_ = nullptr;
    RzFrame *secondFireFrame_ = nullptr;
    RzFrame *reportFrame_ = nullptr;
    std::uint32_t reportEvent_ = 0;
    std::uint32_t startFireEvent_ = 0;
    std::uint32_t stopFireEvent_ = 0;
    float aimCone_ = 0.0f;
    float spread_ = 0.0f;
    float fireRate_ = 0.0f;
    float shotTimer_ = 0.0f;
    std::int32_t aimLow_ = 0;
    std::int32_t firing_ = 0;
    int gunSound_ = -1;
    bool fireLooked_ = false;
    bool secondFireLooked_ = false;
    bool missingFireLogged_ = false;
    int shotsFired_ = 0;
    HelicopterShot lastShot_;
};

#endif
