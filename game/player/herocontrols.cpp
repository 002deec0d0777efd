#include "herocontrols.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gameevents.h"
#include "gameoptions.h"
#include "message.h"

namespace {

std::uint16_t Masks(std::initializer_list<HeroAction> actions) {
    std::uint16_t mask = 0;
    for (HeroAction a : actions) {
        mask = static_cast<std::uint16_t>(mask | HeroActionMask(a));
    }
    return mask;
}

// The look input: the mouse when it moved this tick (x turned round), else
// the look stick, per axis.
float LookX(const PadRecord &pad) { return pad.mouse[0] != 0.0f ? -pad.mouse[0] : pad.aim[0]; }
float LookY(const PadRecord &pad) { return pad.mouse[1] != 0.0f ? pad.mouse[1] : pad.aim[1]; }

float ScopedScale(const float *lookScale, const HeroLookInput &input, HeroLookScale kind1, HeroLookScale other) {
    if (!input.scopeOn) {
        return 1.0f;
    }
    return lookScale[input.weaponType == 1 ? kind1 : other];
}

void SendVibration(const CMessageRef &vibrationOn, std::uint32_t motor, std::int32_t strength) {
    PadVibration record = {};
    record.flags = motor;
    record.motor[motor == 1 ? 0 : 1] = static_cast<float>(strength & 0xFF);
    BroadcastMessage(vibrationOn, &record);
}

} // namespace

std::uint16_t HeroActionMask(HeroAction action) {
    return action >= 0 && action < HERO_ACTION_COUNT ? GameOptions.buttonCodes[action] : 0;
}

void HeroControlState::SetDisabledInputGroups(std::int32_t groups) {
    if (inputGroupsLocked || groups == disabledGroups) {
        return;
    }
    disabledGroups = groups;
    enabledButtons = 0xFFFF;
    if (groups & HERO_GROUP_MOVE) {
        enabledButtons = static_cast<std::uint16_t>(~Masks({HERO_ACTION_DIVE, HERO_ACTION_COVER}));
        moveStickEnabled = 0;
    } else {
        moveStickEnabled = 1;
    }
    // Toggles, not clears: a button two switched-off groups both name is
    // toggled twice and stays enabled.
    if (groups & HERO_GROUP_WEAPONS) {
        enabledButtons ^= Masks({HERO_ACTION_NEXT_WEAPON, HERO_ACTION_PREVIOUS_WEAPON, HERO_ACTION_RELOAD,
                                 HERO_ACTION_FIRE, HERO_ACTION_SNIPER});
    }
    if (groups & HERO_GROUP_GRENADES) {
        enabledButtons ^= Masks({HERO_ACTION_NEXT_GRENADE, HERO_ACTION_PREVIOUS_GRENADE, HERO_ACTION_GRENADE});
    }
    if (groups & HERO_GROUP_BASH) {
        enabledButtons ^= HeroActionMask(HERO_ACTION_BASH);
    }
    lookStickEnabled = (groups & HERO_GROUP_LOOK) ? 0 : 1;
    if (groups == HERO_GROUP_ALL) {
        enabledButtons = 0;
    }
    if (groups & HERO_GROUP_MOVE) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "iMsgTurningOffPad");
        SendGameEvent(&id, nullptr);
    }
}

std::uint8_t HeroControlState::ReadPad(const CMessageRef &padRawData, std::int32_t word0, std::int32_t word1) {
    // The whole record is cleared, so a tick without a pad leaves no stick
    // values of an earlier answer behind.
    pad = PadRecord{};
    pad.owner[0] = word0;
    pad.owner[1] = word1;
    BroadcastMessage(padRawData, &pad);
    if (!moveStickEnabled) {
        pad.leftStick[0] = pad.leftStick[1] = 0.0f;
        pad.leftSignedSquare[0] = pad.leftSignedSquare[1] = 0.0f;
    }
    if (!lookStickEnabled) {
        pad.rightStick[0] = pad.rightStick[1] = 0.0f;
        pad.aim[0] = pad.aim[1] = 0.0f;
        pad.mouse[0] = pad.mouse[1] = 0.0f;
    }
    const std::uint16_t held = static_cast<std::uint16_t>(pad.buttons & enabledButtons);
    padPressed = static_cast<std::uint16_t>(held & ~padHeld);
    padHeld = padHeldCopy = held;
    return pad.answered;
}

float HeroControlState::ButtonPressure(std::uint16_t mask) const {
    const std::int32_t count = pad.analogCount < 0 ? 0 : (pad.analogCount > 16 ? 16 : pad.analogCount);
    for (std::int32_t i = 0; i < count; ++i) {
        if (pad.analog[i].mask & mask) {
            return pad.analog[i].value;
        }
    }
    return 0.0f;
}

float HeroControlState::LookPitch(const HeroLookInput &input) const {
    float y = LookY(pad);
    if (input.enemyInSights) {
        y *= 0.5f;
    }
    y *= ScopedScale(lookScale, input, HERO_LOOK_SCALE_PITCH_KIND1, HERO_LOOK_SCALE_PITCH);
    const float delta = input.frameSteps * 0.02f * y;
    return GameOptions.lookInvertVertical ? aimNudgePitch + delta : aimNudgePitch - delta;
}

float HeroControlState::LookYaw(const HeroLookInput &input) const {
    float x = LookX(pad);
    if (input.enemyInSights) {
        x *= 0.5f;
    }
    x *= ScopedScale(lookScale, input, HERO_LOOK_SCALE_YAW_KIND1, HERO_LOOK_SCALE_YAW);
    const float delta = input.frameSteps * 0.03f * x;
    return GameOptions.lookInvertHorizontal ? aimNudgeYaw - delta : aimNudgeYaw + delta;
}

float HeroControlState::LookYawAccelerated(const HeroLookInput &input) {
    const float x = LookX(pad);
    const bool rising = x != 0.0f && std::fabs(x) >= lastLookX;
    // The ramp moves a unit a second. The turn of this tick is paced by the
    // ramp at the tick's middle plus 1/120 s: a tick of 1/60 s reads it at
    // its end, and a longer tick turns as far as the 1/60 s ticks of the
    // same time would (reading it at the end would turn further the longer
    // the tick).
    const float ahead = 0.5f * input.frameTime + 1.0f / 120.0f;
    const float paced = rising ? std::fmin(turnRamp + ahead, 1.0f) : std::fmax(turnRamp - ahead, 0.0f);
    turnRamp = rising ? std::fmin(turnRamp + input.frameTime, 1.0f) : std::fmax(turnRamp - input.frameTime, 0.0f);
    lastLookX = std::fabs(x);
    float speed = (1.0f - paced) * 0.03f + paced * 0.042f;
    if (input.enemyInSights) {
        speed *= 0.5f;
    }
    speed *= ScopedScale(lookScale, input, HERO_LOOK_SCALE_YAW_KIND1, HERO_LOOK_SCALE_YAW);
    const float delta = speed * input.frameSteps * x;
    return GameOptions.lookInvertHorizontal ? aimNudgeYaw - delta : aimNudgeYaw + delta;
}

void HeroControlState::RequestVibrationMotor1(const CMessageRef &vibrationOn, std::int32_t, std::int32_t,
                                              std::int32_t strength, float) {
    SendVibration(vibrationOn, 1, strength);
}

void HeroControlState::RequestVibration(const CMessageRef &vibrationOn, std::int32_t, std::int32_t,
                                        std::int32_t strength, float) {
    SendVibration(vibrationOn, 2, strength);
}
