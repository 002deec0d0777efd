/*
 * Runs an animated panel as a timed state machine. Game events store the weapon type, grenade type
 * and meter value or start the panel; each run tick lets Tick advance the state, the five element
 * layouts and the panel's moving position animated_. Render changes none of this and only draws
 * from it. The tick is also passed to the base class with a temporarily changed position and
 * scale, which is how carried widgets follow the panel.
 */
#include "hudweapondisplay.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "baraster.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gamesound.h"
#include "hudicon.h"

namespace {

const CEntityClassRegistration weaponDisplayRegistration("HudWeaponDisplay", HudWeaponDisplayCreate);

// Start (a), expanded (b) and folded (c) layouts of the five elements, and
// the flicker of the second part while the panel powers up (f).
constexpr HudLayoutRecord kL1a = {0.0f, 19.0f, 1.0f, 1.0f, 255};
constexpr HudLayoutRecord kL1b = {0.0f, 83.0f, 1.0f, 1.0f, 255};
constexpr HudLayoutRecord kL1c = {0.0f, 39.0f, 1.0f, 1.0f, 255};
constexpr HudLayoutRecord kL2a = {0.0f, 20.0f, 1.938f, 0.0f, 174};
constexpr HudLayoutRecord kL2b = {0.0f, 20.0f, 1.938f, 1.6f, 174};
constexpr HudLayoutRecord kL2c = {0.0f, 20.0f, 1.938f, 0.5f, 174};
// Only the position and width last: Tick overwrites the height factor with a random one right
// after copying this record.
constexpr HudLayoutRecord kL2f = {0.0f, 50.5f, 1.938f, 1.6f, 174};
constexpr HudLayoutRecord kL3a = {47.0f, 22.0f, 1.73f, 0.0f, 255};
constexpr HudLayoutRecord kL3b = {47.0f, 22.0f, 1.73f, 1.4f, 255};
constexpr HudLayoutRecord kL3c = {47.0f, 22.0f, 1.73f, 0.34f, 255};
constexpr HudLayoutRecord kL4b = {58.0f, 24.0f, 1.0f, 1.0f, 217};
// The negative y lifts the picture above kClipLine, so folding hides it by clipping and not by
// shrinking.
constexpr HudLayoutRecord kL4c = {58.0f, -34.0f, 1.0f, 1.0f, 217};
constexpr HudLayoutRecord kL5b = {15.0f, 20.0f, 1.15f, 1.15f, 217};
constexpr HudLayoutRecord kL5c = {15.0f, -38.0f, 1.15f, 1.15f, 217};

// Both tables are in the order of elements_, so one index picks the same element in each.
const HudLayoutRecord *const kExpanded[5] = {&kL1b, &kL2b, &kL3b, &kL4b, &kL5b};
const HudLayoutRecord *const kFolded[5] = {&kL1c, &kL2c, &kL3c, &kL4c, &kL5c};

// One row per HudWeaponState, indexed by its value: seconds to stay, the state that follows, and
// whether carried widgets keep their size.
struct StateRow {
    float duration;
    std::int32_t next;
    std::uint8_t shown;  // the widgets the panel carries are shown
};
// After the start event the rows lead 6, 7, 8, 9, 3, 1, which takes about 2.95 seconds, then 4 and
// 2. A weapon change leads from 2 through 5 back to 1. Rows must stay in the order of the enum.
constexpr StateRow kStates[11] = {
    {5.0f, 9, 0}, {4.0f, 4, 1}, {5.0f, 5, 1}, {1.0f, 1, 0}, {0.2f, 2, 1}, {0.2f, 1, 1},
    {1.0f, 7, 0}, {0.2f, 8, 0}, {0.5f, 9, 0}, {0.25f, 3, 0}, {0.25f, 6, 0},
};

// Where the pictures are cut off at the top.
constexpr float kClipLine = 20.0f;

// Alpha is taken from the first record and not blended; the paired layouts here have equal alphas,
// so nothing jumps. Halfway from kL1a to kL1b, y is 19 + 64 * 0.5 = 51.
HudLayoutRecord Lerp(const HudLayoutRecord &from, const HudLayoutRecord &to, float t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
            from.widthFactor + (to.widthFactor - from.widthFactor) * t,
            from.heightFactor + (to.heightFactor - from.heightFactor) * t, from.alpha};
}

// Clamps before narrowing, since a plain cast would wrap 300 to 44.
std::uint8_t AlphaByte(std::int32_t alpha) {
    return static_cast<std::uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
}

float TextureHeight(const RzNamedTexture *texture) {
    return texture && texture->raster ? static_cast<float>(texture->raster->height) : 0.0f;
}

} // namespace

CCommandHandler *HudWeaponDisplayCreate(const CCommandPacket &packet) {
    return new (std::nothrow) HudWeaponDisplay(packet);
}

HudWeaponDisplay::HudWeaponDisplay(const CCommandPacket &packet) : Hud(packet) {
    SubscribeGameEventByName(this, &startEventId_, "iMsgStartHud");
    elements_[0] = kL1a;
    elements_[1] = kL2a;
    elements_[2] = kL3a;
    // A height factor of zero keeps an element from being drawn; both pictures stay hidden this
    // way until powering up ends.
    elements_[3].heightFactor = 0.0f;
    elements_[4].heightFactor = 0.0f;
}

HudWeaponDisplay::~HudWeaponDisplay() {
    for (std::uint32_t *id : {&typeEventId_, &grenadeEventId_, &meterEventId_, &startEventId_}) {
        UnsubscribeGameEvent(this, id);
    }
    for (RzNamedTexture *&t : parts_) {
        HudLoadTexture(&t, nullptr, nullptr);
    }
    for (RzNamedTexture *&t : pictures_) {
        HudLoadTexture(&t, nullptr, nullptr);
    }
}

void HudWeaponDisplay::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudWeaponDisplay"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        const char *name = entry.GetString();
        if (command < HUD_WEAPON_SLIDE_IN_X) {
            HudLoadTexture(&parts_[command], name, "HudWeaponDisplay");
        } else if (command == HUD_WEAPON_SLIDE_IN_X) {
            entry.GetFloat(&slideInX_);
            // Sends a running panel back to waiting: Tick does not step this state, so only the
            // start event moves it on.
            state_ = HUD_WEAPON_BEFORE_START;
            timer_ = 0.0f;
        } else if (command == HUD_WEAPON_METER_EVENT) {
            ResubscribeGameEventByName(this, &meterEventId_, name);
        } else if (command == HUD_WEAPON_TYPE_EVENT) {
            ResubscribeGameEventByName(this, &typeEventId_, name);
        } else if (command >= HUD_WEAPON_PICTURE_0 && command < HUD_WEAPON_GRENADE_EVENT) {
            // Commands 7 to 17 fill slots 0 to 10, while 19 to 22 below fill slots 12 to 15.
            HudLoadTexture(&pictures_[command - HUD_WEAPON_PICTURE_0], name, "HudWeaponDisplay");
        } else if (command == HUD_WEAPON_GRENADE_EVENT) {
            ResubscribeGameEventByName(this, &grenadeEventId_, name);
        } else if (command >= HUD_WEAPON_GRENADE_PICTURE_0 && command < HUD_WEAPON_GRENADE_PICTURE_0 + 4) {
            HudLoadTexture(&pictures_[12 + command - HUD_WEAPON_GRENADE_PICTURE_0], name, "HudWeaponDisplay");
        }
    }
    // Comes after the loop because the packet may have changed both slideInX_ and the base
    // position.
    animated_ = {slideInX_, position_.y, position_.depth, position_.sentScale};
}

void HudWeaponDisplay::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == *HudRunTickEventId()) {
        // Has to run first: the lines below use the state, animated_ and first element that it
        // updates.
        Tick();
        // The carried widgets follow the panel's moving line and shrink away
        // while it is not shown.
        const float y = position_.y;
        const float scale = scale_;
        position_.y = animated_.y + elements_[0].y;
        if (!kStates[state_].shown) {
            scale_ = 0.01f;
        }
        Hud::OnGameEvent(eventId, data);
        // The changed values were meant for the base call alone; Tick and Render need the widget's
        // own position and scale back.
        position_.y = y;
        scale_ = scale;
        return;
    }
    if (data && (id == typeEventId_ || id == grenadeEventId_)) {
        // The sender must pass a 32-bit integer for these two events, and a float for the meter
        // event below.
        const std::int32_t value = *static_cast<const std::int32_t *>(data);
        // A negative type would index before the pictures.
        if (value >= 0) {
            if (id == typeEventId_) {
                // Too large a value becomes the last type: 20 is stored as 12, and a grenade value
                // of 9 as 4.
                weaponType_ = value < kWeaponTypes ? value : kWeaponTypes - 1;
            } else {
                grenadeType_ = value < kGrenadeTypes ? value : kGrenadeTypes - 1;
            }
            // Called even if the value is the same as before, so a repeated event also opens the
            // panel or keeps it open.
            TypeChanged();
        }
    } else if (data && id == meterEventId_) {
        const float value = *static_cast<const float *>(data);
        // Limits the meter to 0 to 1; a value that is not a number fails both comparisons and
        // becomes 0.
        meter_ = value > 1.0f ? 1.0f : value > 0.0f ? value : 0.0f;
    } else if (id == startEventId_) {
        // Restarts the whole sequence from whatever state the panel is in.
        state_ = HUD_WEAPON_WAIT_AFTER_START;
        timer_ = 0.0f;
        visible_ = 1;
        animated_.x = slideInX_;
    }
    Hud::OnGameEvent(eventId, data);
}

// Reacts in three states only. In the others the new type is just stored, and Render picks its
// picture from there.
void HudWeaponDisplay::TypeChanged() {
    if (state_ == HUD_WEAPON_FOLDED) {
        state_ = HUD_WEAPON_EXPANDING;
        timer_ = 0.0f;
        PlaySoundByName("WeapHudDown", nullptr, 1.0f, 0);
        progress_ = 0.0f;
        const float d = kStates[HUD_WEAPON_EXPANDING].duration;
        // Chosen so that progress_ covers 1 in d seconds from rest: with d = 0.2 this is 50, and
        // 0.5 * 50 * 0.2 * 0.2 = 1.
        acceleration_ = 2.0f / (d * d);
    } else if (state_ == HUD_WEAPON_EXPANDED) {
        // Already open, so only the four seconds until folding begin again.
        timer_ = 0.0f;
    } else if (state_ == HUD_WEAPON_FOLDING) {
        const float d = kStates[HUD_WEAPON_FOLDING].duration;
        state_ = HUD_WEAPON_EXPANDING;
        // Mirrors the time spent: 0.05 seconds into a fold of 0.2 the timer becomes 0.15, leaving
        // 0.05 seconds for opening.
        timer_ = (1.0f - timer_ / d) * d;
        acceleration_ = 2.0f * (1.0f - progress_) / (d * d);
    }
}

// Time beyond the duration is dropped, not carried into the next state, and one call moves on by
// one state at most.
bool HudWeaponDisplay::Step() {
    timer_ += FrameTime;
    if (timer_ > kStates[state_].duration) {
        state_ = kStates[state_].next;
        timer_ = 0.0f;
        return true;
    }
    return false;
}

// progress_ runs from 0 to 1 in both directions; the flag only swaps the two ends.
void HudWeaponDisplay::Interpolate(bool toFolded) {
    for (int i = 0; i < 5; ++i) {
        elements_[i] = toFolded ? Lerp(*kExpanded[i], *kFolded[i], progress_)
                                : Lerp(*kFolded[i], *kExpanded[i], progress_);
    }
}

void HudWeaponDisplay::Tick() {
    // The clip's pulse: faster as it empties, a hard blink below 0.3.
    if (meter_ > 0.5f) {
        blinkPhase_ = 0.0f;
        blink_ = 0;
    } else {
        // At a meter of 0.5 the phase gains 3.2 a second, a cycle of about 0.63 seconds; at 0 it
        // gains 11.2, about 0.18 seconds.
        blinkPhase_ += (0.7f - meter_) * FrameTime * 16.0f;
        if (blinkPhase_ > 2.0f) {
            blinkPhase_ = 0.0f;
        }
        blink_ = blinkPhase_ < 1.0f ? 1 : 0;
    }
    // Left out in these two states, as the slide sets animated_.y itself.
    if (state_ != HUD_WEAPON_WAIT_AFTER_START && state_ != HUD_WEAPON_SLIDE_IN) {
        if (animated_.y != position_.y) {
            // A damped spring towards position_.y: a gap of 10 from rest gives a speed of 40 units
            // a second, and the factor 0.8 takes away part of the speed on each tick.
            springVelocity_ = ((position_.y - animated_.y) * 5.0f + springVelocity_) * 0.8f;
            animated_.y += springVelocity_ * FrameTime;
        } else {
            springVelocity_ = 0.0f;
        }
    }
    // Step may change state_, so the switch below works on the state the tick began in and can
    // finish it.
    const std::int32_t state = state_;
    // These two wait for an event, not for time, so their durations in kStates never run out. The
    // pulse and the spring above still work.
    if (state == HUD_WEAPON_FOLDED || state == HUD_WEAPON_BEFORE_START) {
        return;
    }
    // Step zeroes the timer on entry and adds to it afterwards, so this holds on the first tick of
    // the slide only. The layouts are reset because a restart can find the panel open.
    if (state == HUD_WEAPON_SLIDE_IN && timer_ == 0.0f) {
        elements_[0] = kL1a;
        elements_[1] = kL2a;
        elements_[2] = kL3a;
        elements_[3].heightFactor = 0.0f;
        elements_[4].heightFactor = 0.0f;
        PlaySoundByName("Weaponhud", nullptr, 1.0f, 0);
    }
    const bool advanced = Step();
    switch (state) {
    case HUD_WEAPON_EXPANDED:
        if (advanced) {
            PlaySoundByName("WeapHudUp", nullptr, 1.0f, 0);
            // Prepares the fold that begins with the next tick, with the same formula as in
            // TypeChanged.
            progress_ = 0.0f;
            const float d = kStates[HUD_WEAPON_FOLDING].duration;
            acceleration_ = 2.0f / (d * d);
        }
        break;
    case HUD_WEAPON_POWERING_UP:
        if (advanced) {
            elements_[2] = kL3b;
            elements_[3] = kL4b;
            elements_[4] = kL5b;
            elements_[1] = kL2b;
        } else {
            progress_ = timer_ / kStates[HUD_WEAPON_POWERING_UP].duration;
            elements_[1] = kL2f;
            // A new random height on each tick, with a limit that grows with progress: halfway
            // through, a random 0.5 gives 1.6 * 0.5 * 0.5 * 0.3 = 0.12.
            elements_[1].heightFactor = 1.6f * progress_ * RandomFloat() * 0.3f;
        }
        break;
    case HUD_WEAPON_FOLDING:
    case HUD_WEAPON_EXPANDING:
        if (advanced) {
            // Pushes the panel 5 units past its resting line in the direction of the move; the
            // spring then draws it back on later ticks.
            animated_.y += state == HUD_WEAPON_FOLDING ? -5.0f : 5.0f;
            // Summing by ticks seldom ends at exactly 1, so the last tick sets it and the layout
            // lands on its end record.
            progress_ = 1.0f;
        } else {
            progress_ += acceleration_ * timer_ * FrameTime;
        }
        Interpolate(state == HUD_WEAPON_FOLDING);
        break;
    case HUD_WEAPON_SLIDE_IN:
        progress_ = advanced ? 1.0f : timer_ / kStates[HUD_WEAPON_SLIDE_IN].duration;
        // From 900 to a position of 500, half the duration puts x at 700; the last tick lands on
        // position_.x.
        animated_ = {slideInX_ + (position_.x - slideInX_) * progress_, position_.y, position_.depth,
                     position_.sentScale};
        break;
    case HUD_WEAPON_FIRST_PART_GROWS:
        progress_ = advanced ? 1.0f : timer_ / kStates[HUD_WEAPON_FIRST_PART_GROWS].duration;
        elements_[0] = Lerp(kL1a, kL1b, progress_);
        break;
    default: break;
    }
}

// Draws a picture with whatever rises above kClipLine cut away, by moving its top down to the line
// and starting the texture at tv.
void HudWeaponDisplay::DrawClipped(RzCamera *camera, RzNamedTexture *picture, const HudLayoutRecord &element,
                                   std::uint8_t alpha) {
    // A zero height factor would also make the division for tv below a division by zero.
    if (!picture || !picture->raster || element.heightFactor == 0.0f) {
        return;
    }
    const float height = TextureHeight(picture);
    float y = element.y;
    // Short pictures sit lower in the panel.
    if (height < 64.0f) {
        y += 16.0f * element.heightFactor;
    }
    float tv = 0.0f;
    if (y < kClipLine) {
        // Folded at y = -34, a picture 64 high gives 54 / 64 = 0.84, so only its lowest 16 percent
        // is used. One 32 high starts at -18, gives 38 / 32, and is not drawn at all.
        tv = (kClipLine - y) / (height * element.heightFactor);
        y = kClipLine;
        if (!(tv < 1.0f)) {
            return;
        }
    }
    const HudPosition at = {animated_.x + element.x, animated_.y + y, animated_.depth, animated_.sentScale};
    renderer_.DrawQuad(camera, picture, at, placement_, 0.0f, tv, 1.0f, 1.0f - tv, element.widthFactor * scale_,
                       element.heightFactor * scale_, red_, green_, blue_, alpha, false, sourceBlend_,
                       destinationBlend_, false);
}

void HudWeaponDisplay::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    std::uint8_t meterRed = red_, meterGreen = green_, meterBlue = blue_;
    // Below 15 percent the meter drops the widget's colour for a fixed dark red.
    if (meter_ < 0.15f) {
        meterRed = 128;
        meterGreen = 0;
        meterBlue = 0;
    }
    std::uint8_t meterAlpha = 131;
    if (blinkPhase_ > 0.0f) {
        if (meter_ >= 0.3f) {
            // Rises and falls with the phase: 0.5 gives 193, 1.0 gives 255, and 2.0 is back at
            // 131, so the result fits a byte.
            meterAlpha = static_cast<std::uint8_t>(
                static_cast<int>((1.0f - std::fabs(1.0f - blinkPhase_)) * 124.0f + 131.0f));
        } else if (blinkPhase_ < 1.0f) {
            // Below 0.3 there is no fade: full alpha for the first half of the cycle, 131 for the
            // second.
            meterAlpha = 255;
        }
    }
    // Places one element relative to the moving panel. A zero height factor skips it, which is how
    // unopened elements stay out of sight.
    auto part = [&](RzNamedTexture *texture, const HudLayoutRecord &e, float raise, float tu, float tv, float du,
                    float dv, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, std::int32_t source,
                    std::int32_t destination) {
        if (!texture || e.heightFactor == 0.0f) {
            return;
        }
        const HudPosition at = {animated_.x + e.x, animated_.y + e.y - raise, animated_.depth, animated_.sentScale};
        renderer_.DrawQuad(camera, texture, at, placement_, tu, tv, du, dv, e.widthFactor * scale_,
                           e.heightFactor * scale_, r, g, b, a, false, source, destination, false);
    };
    // Grenade type 4 is a valid stored value but has no picture, so it yields null and DrawClipped
    // skips it.
    RzNamedTexture *grenade = grenadeType_ < 4 ? pictures_[12 + grenadeType_] : nullptr;
    float raise = 0.0f;
    if (state_ == HUD_WEAPON_POWERING_UP && grenade) {
        raise = TextureHeight(grenade) * elements_[4].heightFactor * 0.5f;
    }
    part(parts_[2], elements_[1], raise, 0.0f, 0.0f, 1.0f, 1.0f, meterRed, meterGreen, meterBlue, meterAlpha, 5, 6);
    part(parts_[3], elements_[2], 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, red_, green_, blue_, 128, sourceBlend_,
         destinationBlend_);
    part(parts_[1], elements_[0], 0.0f, 0.0015f, 0.0f, 0.9985f, 0.985f, 118, 118, 118, alpha_, sourceBlend_,
         destinationBlend_);
    // Only the two pictures take their alpha from the layout record; the parts above are given
    // theirs directly.
    DrawClipped(camera, grenade, elements_[4], AlphaByte(elements_[4].alpha));
    DrawClipped(camera, weaponType_ < kWeaponTypes ? pictures_[weaponType_] : nullptr, elements_[3],
                AlphaByte(elements_[3].alpha));
    // Drawn at animated_ itself with no layout element, so this part shows in every state while
    // the widget is visible.
    if (parts_[0]) {
        renderer_.DrawQuad(camera, parts_[0], animated_, placement_, 0.0015f, 0.015f, 0.9985f, 0.985f, scale_, scale_,
                           118, 118, 118, alpha_, false, sourceBlend_, destinationBlend_, false);
    }
}
