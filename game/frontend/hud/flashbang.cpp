/*
 * A bang event starts two effects that then run side by side on the tick event: a picture that
 * fades by its alpha, and a ring that ducks the master gain and raises it again. Bang measures
 * distance and facing and arms both; FlashTick, RingTick and RingStartTick carry them on, in that
 * order. Ticks are subscribed to only from a bang until both effects are over. While a ring plays,
 * savedGain_ holds the master gain to put back, so a ring has to end through StopRing.
 */
#include "flashbang.h"

#include <new>

#include "colllasthit.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamesound.h"
#include "grenade.h"
#include "heroservices.h"
#include "screenefx.h"

namespace {

const CEntityClassRegistration flashbangRegistration("CFlashbang", CFlashbangCreate);

// Distances are compared squared, which spares a root: 250 units is 62500 and 20 units is 400.
constexpr float kRangeSquared = CFlashbang::kRange * CFlashbang::kRange;
constexpr float kNearRangeSquared = CFlashbang::kNearRange * CFlashbang::kNearRange;
// Sounds already playing come back by this much a tick after the duck.
constexpr float kFadeBackStep = 0.05f;
// The ring never fades below this volume.
constexpr float kLowestRingVolume = 0.01f;
// Master gains at or below this are silence: the ring waits for sound.
constexpr float kSilentGain = 0.01f;
constexpr int kRingCategory = 3;
constexpr int kWhiteoutPriority = 1;

float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }

RzV3d HeroPlace() {
    Vector3 p = {0.0f, 0.0f, 0.0f};
    GetHeroPosition(&p);
    return ToRzV3d(p);
}

} // namespace

CCommandHandler *CFlashbangCreate(const CCommandPacket &packet) { return new (std::nothrow) CFlashbang(packet); }

CFlashbang::CFlashbang(const CCommandPacket &packet) : HudIcon(packet) {
    // The ids are looked up first because the subscription on the next line uses one of them.
    LookUpGrenadeMessageIds();
    SubscribeGameEvent(this, &grenadeEvents.flashbangBoom);
    // Ticks are wanted from a bang until its ring is over, not before.
    UnsubscribeGameEvent(this, HudRunTickEventId());
    SubscribeGameEventByName(this, &endOfLevelId_, "iMsgEndOfLevel");
}

CFlashbang::~CFlashbang() {
    UnsubscribeGameEvent(this, &grenadeEvents.flashbangBoom);
    UnsubscribeGameEvent(this, HudRunTickEventId());
    UnsubscribeGameEvent(this, &endOfLevelId_);
    if (ringHandle_ != -1) {
        StopRing();
    }
}

void CFlashbang::ApplyCommands(const CCommandPacket &packet) {
    HudIcon::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "CFlashbang"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case FLASHBANG_RING_SOUND: {
            const char *name = entry.GetString();
            // With sound off, or a name that is empty or begins with '#', ringSoundId_ keeps its
            // earlier value, -1 at the start.
            if (SoundIsEnabled() && name && name[0] && name[0] != '#') {
                ringSoundId_ = SoundGetId(name);
                if (ringSoundId_ == -1) {
                    LogPrintf(LOG_WARNING, "CFlashbang: no ring sound \"%s\"", name);
                }
            }
            break;
        }
        case FLASHBANG_RING_DURATION: entry.GetFloat(&ringDuration_); break;
        default: break;
        }
    }
}

void CFlashbang::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == grenadeEvents.flashbangBoom) {
        // The event carries the bang's point first (then the rays around it).
        if (!data) {
            LogPrintf(LOG_WARNING, "CFlashbang: a bang without its position is ignored");
            return;
        }
        // A bang that does not blind stops here, though it may already have armed the ring.
        if (Bang(static_cast<const float *>(data))) {
            Hud::OnGameEvent(eventId, data);
        }
        return;
    }
    if (id == *HudRunTickEventId()) {
        FlashTick();
        // Repeated each tick until the call returns true, which ends the fade back.
        if (fadingBack_ && SoundIsEnabled() && SoundFadeAllBack(kFadeBackStep)) {
            fadingBack_ = 0;
        }
        // The playing ring is advanced before a new one may start, so a new ring takes its first
        // step on the next tick.
        RingTick();
        // While a due ring cannot start, the base class does not see the tick either.
        if (!RingStartTick()) {
            return;
        }
    } else if (id == endOfLevelId_) {
        visible_ = 0;
        ScreenEfxStopWhiteout();
        UnsubscribeGameEvent(this, HudRunTickEventId());
        if (SoundIsEnabled() && ringHandle_ != -1) {
            StopRing();
        }
    }
    Hud::OnGameEvent(eventId, data);
}

bool CFlashbang::Bang(const float *position) {
    const Vector3 bang = {position[0], position[1], position[2]};
    Vector3 d = bang - ToVector3(HeroPlace());
    squaredDistance_ = d.Dot(d);
    if (squaredDistance_ > kRangeSquared) {
        return false;
    }
    float facing = 1.0f;
    // At 20 units or less the facing counts as full, which also avoids normalizing a vector that
    // may have no length.
    if (squaredDistance_ > kNearRangeSquared) {
        d.Normalize();
        facing = d.Dot(*HeroGetHeadFacing());
    }
    // Armed before the facing and wall tests, because a bang behind the hero or behind a wall
    // still rings.
    ringDelay_ = kRingDelay;
    ringAttemptsLeft_ = kRingAttempts;
    SubscribeGameEvent(this, HudRunTickEventId());
    if (facing < kMinimumFacing) {
        return false;
    }
    strength_ = facing;
    Vector3 head;
    // Without a target point for the head the wall test is skipped and the flash goes on.
    if (HeroGetTargetPoint(1, &head) && CollLineBlocked(&head, &bang, 0) == 1) {
        return false;
    }
    // Facing 1 gives a flash of 4 s with fadeStart_ 0.8; facing 0.2 gives 2.4 s with 0.96, so a
    // glancing flash is shorter and starts to fade sooner.
    flashDuration_ = flashTimeLeft_ = (facing + 1.0f) * 2.0f;
    fadeStart_ = 1.0f - 0.2f * facing;
    ScreenEfxStartWhiteout(flashDuration_, kWhiteoutPriority);
    visible_ = 1;
    return true;
}

void CFlashbang::FlashTick() {
    if (!visible_) {
        return;
    }
    // The picture stays at full strength until the time left drops below this value, then fades in
    // a straight line. With facing 1 it is 0.8 * 4 = 3.2 s: full for the first 0.8 s, and at 1.6 s
    // left f is 0.5 and the alpha 127.
    const float held = fadeStart_ * flashDuration_;
    const float f = held > 0.0f ? flashTimeLeft_ / held : 0.0f;
    const float level = f < 1.0f ? strength_ * f * 255.0f : strength_ * 255.0f;
    alpha_ = level > 0.0f ? static_cast<std::uint8_t>(Min(level, 255.0f)) : 0;
    flashTimeLeft_ -= FrameTime;
    if (alpha_ == 0 || flashTimeLeft_ <= 0.0f) {
        alpha_ = 0;
        visible_ = 0;
        LeaveTicksWhenIdle();
    }
}

float CFlashbang::RingVolumeFor(float gain) const {
    // Falls with the square of the distance: at 125 units 15625 / 62500 is 0.25, leaving three
    // quarters of the gain; at the edge of the range nothing is left.
    return Min(1.0f, gain * (1.0f - Min(1.0f, squaredDistance_ / kRangeSquared)));
}

void CFlashbang::RingTick() {
    if (!SoundIsEnabled() || ringHandle_ == -1) {
        return;
    }
    const float g = SoundGetMasterGain();
    // RingTick stores in currentGain_ each gain it sets, so a difference here means that other
    // code has set it.
    if (g != currentGain_) {
        // The master gain was changed elsewhere during the ring.
        if (g <= kSilentGain) {
            // Ends the ring on this tick; the zero in savedGain_ also skips the block below and
            // makes StopRing leave the master gain at silence.
            ringTimeLeft_ = 0.0f;
            savedGain_ = 0.0f;
            ringVolume_ = 0.0f;
        } else {
            savedGain_ = g;
            const float remaining = ringDuration_ - ringTimeLeft_;
            gainStep_ = currentGain_ < g && remaining > 0.0f ? (g - currentGain_) / remaining : 0.0f;
            ringVolume_ = RingVolumeFor(g);
        }
    }
    if (savedGain_ != 0.0f) {
        ringTimeLeft_ -= FrameTime;
        const RzV3d hero = HeroPlace();
        SetSoundPosition(ringHandle_, &hero);
        currentGain_ += gainStep_;
        SoundSetMasterGain(currentGain_);
        // Fades in a straight line with the time left: volume 0.8 over a 4 s ring is 0.2 with 1 s
        // to go.
        const float volume = ringDuration_ > 0.0f ? ringVolume_ / ringDuration_ * ringTimeLeft_ : 0.0f;
        SoundSetVolume(ringHandle_, Max(kLowestRingVolume, volume));
    }
    if (ringTimeLeft_ <= 0.0f) {
        StopRing();
        LeaveTicksWhenIdle();
    }
}

void CFlashbang::LeaveTicksWhenIdle() {
    // A ring shorter than the flash must not freeze the flash half faded:
    // ticks end only when both are over.
    if (!visible_ && ringHandle_ == -1 && ringAttemptsLeft_ == 0) {
        UnsubscribeGameEvent(this, HudRunTickEventId());
    }
}

bool CFlashbang::RingStartTick() {
    if (!SoundIsEnabled() || ringAttemptsLeft_ <= 0) {
        return true;
    }
    if (ringDelay_ <= 0.0f) {
        // A second bang can come while the first still rings. The old ring must end first, as that
        // puts the full gain back; otherwise the ducked gain would be saved as the one to restore.
        if (ringHandle_ != -1) {
            StopRing();
        }
        ringDelay_ = 0.0f;
        const float g = SoundGetMasterGain();
        if (g < kSilentGain) {
            return false;  // tried again next tick, no attempt used
        }
        const RzV3d hero = HeroPlace();
        // A failed start leaves ringDelay_ at zero, so the next tick tries again at once, up to
        // six failures.
        ringHandle_ = PlaySoundByIdInCategory(ringSoundId_, &hero, kRingCategory, ringVolume_, 1);
        if (ringHandle_ == -1) {
            // The last failed start gives up the ring: without a flash
            // showing nothing is left to tick for.
            if (--ringAttemptsLeft_ == 0) {
                LeaveTicksWhenIdle();
            }
            return false;
        }
        ringAttemptsLeft_ = 0;
        ringTimeLeft_ = ringDuration_;
        ringVolume_ = RingVolumeFor(g);
        SoundFadeAllTo(kDuckGain, 1.0f);
        currentGain_ = duckGain_;
        fadingBack_ = 1;
        // The setter returns the gain it replaces, which is kept for StopRing.
        savedGain_ = SoundSetMasterGain(duckGain_);
        // With no duration the ring ends on the next tick and the gain is
        // put back there: no step.
        gainStep_ = ringDuration_ > 0.0f ? (savedGain_ - duckGain_) / ringDuration_ * FrameTime : 0.0f;
    }
    ringDelay_ -= FrameTime;
    return true;
}

void CFlashbang::StopRing() {
    StopSound(ringHandle_);
    SoundSetMasterGain(savedGain_);
    ringHandle_ = -1;
    ringTimeLeft_ = 0.0f;
}
