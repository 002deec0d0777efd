/*
 * Drives a placed animated model through four states, numbered 0 to 3. Command packets fill
 * per-state tables of speed, sound, wait and event settings, while the animations and their loop
 * flags live in the controller's slots under the same numbers. A state event leaves a request in
 * pendingState_; the next tick judges it, enters the state, then advances the animation and looks
 * after the sound. Tables without an entry for state 0, such as stateEvents_, are indexed with the
 * state number minus one.
 */
#include "animated.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "gamesound.h"
#include "systemcommands.h"
#include "vector3.h"

namespace {

CCommandHandler *CreateAnimated(const CCommandPacket &packet) { return new (std::nothrow) Animated(packet, 1); }

const CEntityClassRegistration registration("Animated", CreateAnimated);

} // namespace

// The controller must be set up before Reset, which asks it whether slot 0 has an animation. No
// slot is loaded yet, so Reset merely selects state 0; animations arrive later through
// ApplyCommands.
Animated::Animated(const CCommandPacket &packet, int soundCategory) : soundCategory_(soundCategory) {
    clump_ = CreateClumpFromAttachedResources(packet, this);
    if (clump_) {
        LightBoxAttachClump(clump_, &light_);
    }
    controller_.Init(4, clump_);
    Reset();
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

Animated::~Animated() {
    UnsubscribeGameEvent(this, &runTick_);
    UnsubscribeGameEvent(this, &showEvent_);
    UnsubscribeGameEvent(this, &hideEvent_);
    for (std::uint32_t &id : stateEvents_) {
        UnsubscribeGameEvent(this, &id);
    }
    StopSound(soundHandle_);
    controller_.Destroy();
    DestroyClump(clump_);
}

bool Animated::SlotHasAnimation(int s) const {
    return controller_.slots && s >= 0 && s < controller_.slotCount && controller_.slots[s].animation;
}

void Animated::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    for (CCommandPacketReader r(packet, "Animated"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t i = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (command) {
        case ANIMATED_VISIBLE:
            if (e.GetInt32(&i)) {
                if (i) {
                    Show();
                } else {
                    Hide();
                }
            }
            break;
        case ANIMATED_SHOW_EVENT: ResubscribeGameEventByName(this, &showEvent_, text); break;
        case ANIMATED_HIDE_EVENT: ResubscribeGameEventByName(this, &hideEvent_, text); break;
        case ANIMATED_RESET:
            if (e.GetInt32(&i) && i) {
                Reset();
            }
            break;
        case ANIMATED_IDLE_ANIMATION:
            if (text && *text) {
                controller_.LoadSlot(0, text, 1, 1);
                controller_.SetTimeFraction(0.0f);
            }
            break;
        case ANIMATED_IDLE_LOOP:
            if (e.GetInt32(&i) && controller_.slots) {
                controller_.slots[0].loop = i != 0;
            }
            break;
        case ANIMATED_IDLE_SPEED:
            if (e.GetFloat(&f)) {
                speeds_[0] = f;
            }
            break;
        case ANIMATED_IDLE_WAIT_FOR_END:
            if (e.GetInt32(&i)) {
                waitForEnd_[0] = i != 0;
            }
            break;
        case ANIMATED_IDLE_SOUND:
            if (text && *text) {
                soundIds_[0] = SoundGetId(text);
            }
            break;
        case ANIMATED_IDLE_SOUND_LOOP:
            if (e.GetInt32(&i)) {
                soundLoops_[0] = i != 0;
            }
            break;
        default:
            if (command >= ANIMATED_STATE_BLOCK && command <= ANIMATED_LAST_COMMAND) {
                // Command 27 gives state 27 / 10 = 2 and entry 27 % 10 = 7, the re-enter flag. The
                // range 10 to 39 keeps the state within 1 to 3.
                ApplyStateCommand(static_cast<int>(command / ANIMATED_STATE_BLOCK), command % ANIMATED_STATE_BLOCK, e);
            }
            break;
        }
    }
}

void Animated::ApplyStateCommand(int s, std::uint32_t entry, const CCommandEntry &e) {
    std::int32_t i = 0;
    float f = 0.0f;
    const char *text = e.GetString();
    switch (entry) {
    case ANIMATED_STATE_EVENT: ResubscribeGameEventByName(this, &stateEvents_[s - 1], text); break;
    case ANIMATED_STATE_ANIMATION:
        if (text && *text) {
            controller_.LoadSlot(s, text, 1, 1);
        }
        break;
    case ANIMATED_STATE_LOOP:
        if (e.GetInt32(&i) && controller_.slots && s < controller_.slotCount) {
            controller_.slots[s].loop = i != 0;
        }
        break;
    case ANIMATED_STATE_SPEED:
        if (e.GetFloat(&f)) {
            speeds_[s] = f;
        }
        break;
    case ANIMATED_STATE_WAIT_FOR_END:
        if (e.GetInt32(&i)) {
            waitForEnd_[s] = i != 0;
        }
        break;
    case ANIMATED_STATE_SOUND:
        if (text && *text) {
            soundIds_[s] = SoundGetId(text);
        }
        break;
    case ANIMATED_STATE_SOUND_LOOP:
        if (e.GetInt32(&i)) {
            soundLoops_[s] = i != 0;
        }
        break;
    case ANIMATED_STATE_REENTER:
        if (e.GetInt32(&i)) {
            reenter_[s - 1] = i != 0;
        }
        break;
    // The id is worked out without a subscription, because this object sends the entered and
    // finished events and does not listen for them.
    case ANIMATED_STATE_ENTERED_EVENT: GameEventIdFromName(&enteredEvents_[s - 1], text); break;
    case ANIMATED_STATE_FINISHED_EVENT: GameEventIdFromName(&finishedEvents_[s - 1], text); break;
    default: break;
    }
}

void Animated::OnGameEvent(const std::uint32_t *eventId, void *) {
    // Unset event members hold 0, so an event with id 0 would otherwise match one of them below.
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (!visible_) {
        if (id == showEvent_) {
            Show();
        }
        // The tick is dropped here too, so the animation and a waiting request stand still while
        // hidden and go on after Show.
        return;
    }
    if (id == runTick_) {
        Tick();
    } else if (id == hideEvent_) {
        Hide();
    } else {
        for (int s = 1; s <= 3; ++s) {
            if (id == stateEvents_[s - 1]) {
                // A later request overwrites this one: events for states 1 and 3 between two ticks
                // lead to state 3. When two states share an event, the lower number wins.
                pendingState_ = s;
                break;
            }
        }
    }
}

void Animated::Show() {
    visible_ = 1;
    SetClumpRenderCallback(clump_, nullptr);
}

void Animated::Hide() {
    visible_ = 0;
    DisableClumpRender(clump_);
}

// Unlike SelectState(0), this starts no idle sound, and it cuts a playing sound off at once
// instead of letting it run out.
void Animated::Reset() {
    currentState_ = 0;
    if (SlotHasAnimation(0)) {
        controller_.PlaySlot(0);
        controller_.SetTimeFraction(0.0f);
    }
    if (soundHandle_ != -1) {
        StopSound(soundHandle_);
        soundHandle_ = -1;
    }
}

void Animated::SendPositionEvent(const std::uint32_t *eventId) {
    if (*eventId == 0) {
        return;
    }
    // Without a model (level data always gives one) the origin stands in.
    RzV3d *p = clump_ ? GetObjectWorldPosition(clump_) : nullptr;
    Vector3 position = p ? ToVector3(*p) : Vector3{0.0f, 0.0f, 0.0f};
    SendGameEventAt(eventId, &position, ToRzV3d(position));
}

// The tables are indexed unchecked, so s must be 0 to 3. currentState_ changes before the entered
// event goes out, so a listener that asks finds the new state in place.
void Animated::SelectState(int s) {
    RzV3d *where = clump_ ? GetObjectWorldPosition(clump_) : nullptr;
    const Vector3 position = where ? ToVector3(*where) : Vector3{0.0f, 0.0f, 0.0f};
    currentState_ = s;
    if (soundHandle_ != -1) {
        // With looping off the old sound ends by itself, so its handle can be given up.
        SetSoundLooping(soundHandle_, 0);
        soundHandle_ = -1;
    }
    if (SlotHasAnimation(s)) {
        controller_.PlaySlot(s);
        controller_.SetTimeFraction(0.0f);
    }
    if (s >= 1) {
        SendPositionEvent(&enteredEvents_[s - 1]);
    }
    if (soundIds_[s] != -1) {
        const RzV3d at = ToRzV3d(position);
        soundHandle_ = PlaySoundByIdInCategory(soundIds_[s], &at, soundCategory_, 1.0f, soundLoops_[s]);
    }
}

void Animated::Tick() {
    const int s = currentState_;
    const int p = pendingState_;
    // A request for the state already active counts only with its re-enter flag: in state 2, p = 2
    // passes when reenter_[1] is set.
    if (p != 0 && !(p == s && !reenter_[p - 1])) {
        // A state without an animation has no end to wait for, so it is left at once even with its
        // wait flag set.
        if (!SlotHasAnimation(s) || !waitForEnd_[s] || controller_.IsEndingChecked()) {
            SelectState(p);
            pendingState_ = 0;
        }
    }
    const int now = currentState_;
    if (SlotHasAnimation(now)) {
        // Taken before Advance, so that the finished event goes out on the tick that reaches the
        // end and is not repeated while the animation stays there.
        const bool wasEnding = controller_.IsEndingChecked();
        controller_.Advance(FrameTime * speeds_[now], nullptr, nullptr);
        controller_.TouchRoot();
        if (!wasEnding && controller_.IsEndingChecked() && now >= 1) {
            SendPositionEvent(&finishedEvents_[now - 1]);
        }
    }
    // A one-shot sound is let go on the first tick and plays out where it started. A looping one
    // follows the clump until a non-looping animation ends.
    if (soundHandle_ != -1) {
        if (!soundLoops_[now]) {
            soundHandle_ = -1;
        } else if (controller_.IsEndingChecked() && SlotHasAnimation(now) && !controller_.slots[now].loop) {
            StopSound(soundHandle_);
            soundHandle_ = -1;
        } else if (clump_) {
            SetSoundPosition(soundHandle_, GetObjectWorldPosition(clump_));
        }
    }
}
