// The hero's controls: once per tick the hero reads the framework's virtual
// pad ("iMsgPadRawData"), masks out what disabled input groups cover and
// tells held buttons from those that went down this tick. Which pad button does which
// of the 13 actions comes from the options block (GameOptions.buttonCodes,
// set by the level's "UserPreference"). The look stick, or the mouse when it
// moved, gives this tick's pitch and yaw changes; rumble requests go to the
// pad as "iMsgVibrationOn".
//
// The state lives in HeroControlState, which the hero embeds; the functions
// take it and whatever else of the hero they need as arguments.
#ifndef HEROCONTROLS_H
#define HEROCONTROLS_H

#include <cstdint>

#include "padinput.h"

class CMessageRef;

// The 13 actions, in the order of their codes in GameOptions.buttonCodes
// ("UserPreference" commands 16 to 28).
enum HeroAction : std::int32_t {
    HERO_ACTION_COVER = 0,             // held: cover and crouch (group 1)
    HERO_ACTION_PREVIOUS_WEAPON_ALT,   // pressed: previous weapon (no group)
    HERO_ACTION_FIRE,                  // held (group 2)
    HERO_ACTION_RELOAD,                // pressed (group 2)
    HERO_ACTION_DIVE,                  // pressed, pressure watched (group 1)
    HERO_ACTION_BASH,                  // pressed, not with dive (group 8)
    HERO_ACTION_GRENADE,               // held and pressed (group 4)
    HERO_ACTION_USE,                   // pressed: mounted gun, bomb, button, corner (no group)
    HERO_ACTION_NEXT_WEAPON,           // pressed (group 2)
    HERO_ACTION_PREVIOUS_WEAPON,       // pressed (group 2)
    HERO_ACTION_NEXT_GRENADE,          // pressed (group 4)
    HERO_ACTION_PREVIOUS_GRENADE,      // pressed (group 4)
    HERO_ACTION_SNIPER,                // pressed (group 2)
    HERO_ACTION_COUNT,
};

// Bits of the disabled input groups.
enum HeroInputGroup : std::int32_t {
    HERO_GROUP_MOVE = 0x01,      // the move stick, cover and dive
    HERO_GROUP_WEAPONS = 0x02,   // fire, reload, weapon cycling, sniper scope
    HERO_GROUP_GRENADES = 0x04,  // grenade and grenade cycling
    HERO_GROUP_BASH = 0x08,      // the gun-butt blow
    HERO_GROUP_LOOK = 0x10,      // the look stick and the mouse
    HERO_GROUP_ALL = 0xFFFF,
};

// The pad bit that asks for the objectives display (not an action code).
enum : std::uint16_t { HERO_PAD_OBJECTIVES = 0x0040 };

// Look-stick scales while the sniper scope is on (level commands 38-41).
enum HeroLookScale : std::int32_t {
    HERO_LOOK_SCALE_PITCH = 0,       // weapon kinds other than 1
    HERO_LOOK_SCALE_YAW = 1,
    HERO_LOOK_SCALE_PITCH_KIND1 = 2,
    HERO_LOOK_SCALE_YAW_KIND1 = 3,
};

// What the look functions need of the rest of the hero this tick.
struct HeroLookInput {
    float frameTime;     // tick length in seconds
    float frameSteps;    // frameTime × 60
    bool enemyInSights;  // the aim ray meets an enemy: half speed
    bool scopeOn;
    std::int32_t weaponType;  // the held weapon's type (picks the scoped scales)
};

// The pad button of an action: its code in GameOptions.
std::uint16_t HeroActionMask(HeroAction action);

// The hero's input state and the operations on it; the hero embeds one and
// its operations of the same names pass their message references in.
struct HeroControlState {
    std::uint16_t enabledButtons = 0xFFFF;
    std::int32_t disabledGroups = 0;
    std::int32_t moveStickEnabled = 1;
    std::int32_t lookStickEnabled = 1;
    std::int32_t inputGroupsLocked = 0;  // non-zero: the groups stay as they are
    std::uint16_t padHeld = 0;           // enabled buttons held this tick
    std::uint16_t padPressed = 0;        // of those, the ones not held the tick before
    std::uint16_t padHeldCopy = 0;
    float aimNudgePitch = 0.0f;  // this tick's recoil steps of the view
    float aimNudgeYaw = 0.0f;
    float turnRamp = 0.0f;   // 0 to 1: how far the accelerated turn has sped up
    float lastLookX = 0.0f;  // |x| of the look input last tick
    float lookScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    PadRecord pad = {};  // the last answer of the pad

    // Switches the input groups of the bits off (the others on). Nothing
    // while the groups are locked or when they already are as asked. A
    // button named by actions of two groups that are both off stays enabled
    // (each group toggles its buttons). Switching group 1 off sends
    // "iMsgTurningOffPad".
    void SetDisabledInputGroups(std::int32_t groups);

    // Asks the pad through padRawData (the hero's reference to
    // "iMsgPadRawData") with the two words in the record, clears the sticks
    // of disabled groups and derives the held and pressed buttons. Returns
    // 1 when a pad filled the record; 0 leaves the record and the held
    // buttons all clear.
    std::uint8_t ReadPad(const CMessageRef &padRawData, std::int32_t word0, std::int32_t word1);

    // The pressure of the first analogue button that shares a bit with mask,
    // else 0.
    float ButtonPressure(std::uint16_t mask) const;

    // This tick's pitch change in radians (recoil step included).
    float LookPitch(const HeroLookInput &input) const;
    // This tick's yaw change at the steady rate.
    float LookYaw(const HeroLookInput &input) const;
    // This tick's yaw change at a rate that ramps up over a second while the
    // stick is held at least as far as the tick before.
    float LookYawAccelerated(const HeroLookInput &input);

    // Rumble: "iMsgVibrationOn" through the reference with the strength (the
    // low byte of the argument) for the first or the second motor. The pad
    // keeps only the strength; the two caller words and the duration are
    // accepted and not carried.
    static void RequestVibrationMotor1(const CMessageRef &vibrationOn, std::int32_t a, std::int32_t b,
                                       std::int32_t strength, float duration);
    static void RequestVibration(const CMessageRef &vibrationOn, std::int32_t a, std::int32_t b,
                                 std::int32_t strength, float duration);
};

#endif
