/*
 * Turns music events into control values for one current track and decides which track follows it.
 * Tracks hang in a doubly linked list. A change of track records the wanted one in next_ and stops
 * or fades the current one; once that track reports its stop, next_ becomes current and a resume
 * event is sent, which comes back to the same event handler. Fades travel as packed integers, and
 * gains pass through a curve and its inverse between their linear and stored forms.
 */
#include "musiccontroller.h"

#include <new>

#include "gameevents.h"
#include "soundbehaviours.h"

namespace {

MusicController *TheMusicController = nullptr;

// The values index both kMusicEventNames and ids_, so the order here and in the name table must
// match, and ids_ needs a slot for each event.
enum MusicEvent {
    MUSIC_RESUME,
    MUSIC_STOP,
    MUSIC_PAUSE,
    MUSIC_FADE,
    MUSIC_NEXT,
    MUSIC_PREV,
    MUSIC_FADE_NEXT_FAST,
    MUSIC_FADE_NEXT_SLOW,
    MUSIC_FADE_PREV_FAST,
    MUSIC_FADE_PREV_SLOW,
    MUSIC_SET_GAIN,
    MUSIC_HERO_DEAD,
    MUSIC_END_OF_LEVEL,
    MUSIC_EVENT_COUNT,
};

const char *const kMusicEventNames[MUSIC_EVENT_COUNT] = {
    "iMsgMusicResume",       "iMsgMusicStop",         "iMsgMusicPause",        "iMsgMusicFade",
    "iMsgMusicNext",         "iMsgMusicPrev",         "iMsgMusicFadeNextFast", "iMsgMusicFadeNextSlow",
    "iMsgMusicFadePrevFast", "iMsgMusicFadePrevSlow", "iMsgMusicSetGain",      "HeroIsDead",
    "iMsgEndOfLevel",
};

// Used unpacked as whole fade values: the gain field above the time bits stays 0, which makes them
// fade-outs of 5 s and 1 s.
constexpr std::uint32_t kSlowFade = 500;  // hundredths of a second
constexpr std::uint32_t kFastFade = 100;

} // namespace

MusicFadeValue MusicFadePack(float gain, float seconds) {
    // Both fields are clamped into their bits instead of spilling over.
    float g = gain * 63.0f;
    // Truncates, so 0.5 gives 31.5 and then 31. A gain under 1/63 becomes field 0, which receivers
    // take as a fade-out.
    std::uint32_t gainField = g >= 63.0f ? 63u : g > 0.0f ? static_cast<std::uint32_t>(g) : 0u;
    // The small addition keeps a product that rounds to just under a whole number, such as
    // 28.9999, from losing a hundredth when it is truncated.
    const float t = seconds * 100.0f + 1e-3f;
    std::uint32_t timeField = t >= 1023.0f ? 1023u : t > 0.0f ? static_cast<std::uint32_t>(t) : 0u;
    // A gain of 0.5 over one second packs to 31 << 10 | 100 = 31844.
    return gainField << MUSIC_FADE_TIME_BITS | timeField;
}

float MusicFadeGain(MusicFadeValue value) {
    return static_cast<float>(value >> MUSIC_FADE_TIME_BITS & MUSIC_FADE_GAIN_MASK) / 63.0f;
}

float MusicFadeSeconds(MusicFadeValue value) {
    // 1023 units stand for 10.23 s, so a field of 500 gives 5 s.
    return static_cast<float>(value & MUSIC_FADE_TIME_MASK) / 1023.0f * kMusicLongestFade;
}

float MusicCurve(float g) {
    if (g < 0.7f) {
        const float out = g / 0.7f * 0.9f;
        return out < 0.0f ? 0.0f : out;
    }
    const float out = (g - 0.7f) / (1.0f - 0.7f) + 0.9f;
    return out > 1.0f ? 1.0f : out;
}

// Undoes the lower line of MusicCurve: 0.45 gives 0.35. The last tenth of the linear range spreads
// over 0.7 to 1.0, so 0.95 gives 0.85.
float MusicInverseCurve(float b) {
    if (b < 0.01f) {
        return 0.0f;
    }
    if (b < 0.9f) {
        const float out = b / 0.9f * 0.7f;
        return out < 0.0f ? 0.0f : out;
    }
    const float out = (b - 0.9f) / (1.0f - 0.9f) * (1.0f - 0.7f) + 0.7f;
    return out > 1.0f ? 1.0f : out;
}

// A failed allocation leaves the pointer null, so the next call tries again.
MusicController *GetMusicController() {
    if (!TheMusicController) {
        TheMusicController = new (std::nothrow) MusicController();
    }
    return TheMusicController;
}

void DeleteMusicController() {
    delete TheMusicController;
    TheMusicController = nullptr;
}

MusicController::MusicController() {
    for (int i = 0; i < MUSIC_EVENT_COUNT; ++i) {
        SubscribeGameEventByName(this, &ids_[i], kMusicEventNames[i]);
    }
    // Only the id is looked up here; WaitForStop subscribes to it when a stop is expected.
    GameEventIdFromName(&streamStoppedId_, "iMsgStreamStopped");
}

MusicController::~MusicController() {
    for (std::uint32_t &id : ids_) {
        UnsubscribeGameEvent(this, &id);
    }
    UnsubscribeGameEvent(this, &streamStoppedId_);
    // The tracks outlive the controller: they forget it.
    for (StreamingAudioHandler *track = first_; track;) {
        // The successor is read before the links are cleared, or the walk would end at the first
        // track.
        StreamingAudioHandler *next = track->nextTrack;
        track->nextTrack = track->previousTrack = nullptr;
        track = next;
    }
    // Covers a controller deleted other than through DeleteMusicController, which would leave a
    // dangling pointer.
    if (TheMusicController == this) {
        TheMusicController = nullptr;
    }
}

void MusicController::AddTrack(StreamingAudioHandler *track) {
    // A listed track is either the first or has a predecessor, so this test refuses duplicates
    // without walking the list.
    if (!track || track == first_ || track->previousTrack) {
        return;
    }
    track->nextTrack = nullptr;
    track->previousTrack = last_;
    if (last_) {
        last_->nextTrack = track;
    } else {
        // The first track added to an empty list also becomes the current one.
        first_ = current_ = track;
    }
    last_ = track;
}

void MusicController::RemoveTrack(StreamingAudioHandler *track) {
    // The same membership test as in AddTrack: a track outside the list is left alone.
    if (!track || (track != first_ && !track->previousTrack)) {
        return;
    }
    if (track->previousTrack) {
        track->previousTrack->nextTrack = track->nextTrack;
    } else {
        first_ = track->nextTrack;
    }
    if (track->nextTrack) {
        track->nextTrack->previousTrack = track->previousTrack;
    } else {
        last_ = track->previousTrack;
    }
    track->nextTrack = track->previousTrack = nullptr;
    // No neighbour takes over; with no current track, Step does nothing.
    if (current_ == track) {
        current_ = nullptr;
    }
    if (next_ == track) {
        next_ = nullptr;
    }
    if (!first_) {
        current_ = nullptr;
    }
}

void MusicController::Send(const char *name, void *data) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), data);
}

// Step and the stop event call this before they ask for the stop, because a track without a player
// reports at once.
void MusicController::WaitForStop() { SubscribeGameEvent(this, &streamStoppedId_); }

void MusicController::Step(bool forward, bool fade, bool slow, const void *data) {
    if (!current_) {
        return;
    }
    // Counts on from a track already chosen, so two quick "next" events with A current in A, B, C
    // select C. Both directions wrap round at the ends.
    StreamingAudioHandler *from = next_ ? next_ : current_;
    StreamingAudioHandler *to = forward ? (from->nextTrack ? from->nextTrack : first_)
                                        : (from->previousTrack ? from->previousTrack : last_);
    if (to == current_) {
        return;
    }
    next_ = to;
    // A track that is neither playing nor paused needs no stop: the choice waits in next_ for a
    // resume event or for a stop already under way.
    const std::int32_t state = current_->State();
    if (state != TRACK_PLAYING && state != TRACK_PAUSED) {
        return;
    }
    WaitForStop();
    // An integer sent with the event overrides the caller's choice: nonzero fades, zero stops at
    // once.
    const bool fading = data ? *static_cast<const std::int32_t *>(data) != 0 : fade;
    if (fading) {
        MusicFadeValue value = slow ? kSlowFade : kFastFade;
        Send("iMsgMusicFade", &value);
    } else {
        Send("iMsgMusicStop");
    }
}

void MusicController::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == streamStoppedId_) {
        // The data holds the control id of the stream that stopped; reports from other streams
        // leave the wait in place.
        if (current_ && data && *static_cast<const std::uint32_t *>(data) == *current_->ControlId()) {
            UnsubscribeGameEvent(this, &streamStoppedId_);
            if (next_ && !stopping_) {
                current_ = next_;
                next_ = nullptr;
                Send("iMsgMusicResume");
            } else {
                Send("iMsgMusicStopped");
            }
        }
        return;
    }
    int event = 0;
    while (event < MUSIC_EVENT_COUNT && ids_[event] != id) {
        ++event;
    }
    switch (event) {
    case MUSIC_RESUME:
        if (next_) {
            current_ = next_;
            next_ = nullptr;
        }
        if (current_) {
            current_->SendControl(TRACK_CONTROL_PLAY);
        }
        break;
    case MUSIC_STOP:
        // A track that is already stopped would not report again, so the answer is sent here at
        // once.
        if (current_ && current_->State() != TRACK_STOPPED) {
            WaitForStop();
            current_->SendControl(TRACK_CONTROL_STOP);
        } else {
            Send("iMsgMusicStopped");
        }
        break;
    case MUSIC_PAUSE:
        if (current_ && current_->State() == TRACK_PLAYING) {
            WaitForStop();
            current_->SendControl(TRACK_CONTROL_PAUSE);
        }
        break;
    case MUSIC_FADE: {
        if (!data) {
            break;
        }
        const MusicFadeValue value = *static_cast<const MusicFadeValue *>(data);
        const bool fadeOut = (value >> MUSIC_FADE_TIME_BITS & MUSIC_FADE_GAIN_MASK) == 0;
        if (current_ && current_->State() != TRACK_STOPPING && current_->State() != TRACK_STOPPED) {
            if (fadeOut) {
                // A held track does not advance its fade in Tick, so it is stopped outright
                // instead.
                if (current_->State() == TRACK_PAUSED) {
                    current_->SendControl(TRACK_CONTROL_STOP);
                }
                WaitForStop();
            }
            current_->SendControl(static_cast<std::int32_t>(value));
        } else if (fadeOut) {
            Send("iMsgMusicStopped");
        }
        break;
    }
    case MUSIC_NEXT: Step(true, false, false, data); break;
    case MUSIC_PREV: Step(false, false, false, data); break;
    case MUSIC_FADE_NEXT_FAST: Step(true, true, false, data); break;
    case MUSIC_FADE_NEXT_SLOW: Step(true, true, true, data); break;
    case MUSIC_FADE_PREV_FAST: Step(false, true, false, data); break;
    case MUSIC_FADE_PREV_SLOW: Step(false, true, true, data); break;
    case MUSIC_SET_GAIN:
        if (data) {
            // The event carries a linear gain; the track receives the stored form from the inverse
            // curve.
            SetGain(*static_cast<const float *>(data));
            if (current_) {
                current_->SetGain(gain_);
            }
        }
        break;
    case MUSIC_HERO_DEAD:
    case MUSIC_END_OF_LEVEL:
        next_ = nullptr;
        // Nothing in this class resets the flag, so from here on a stop report ends in
        // "iMsgMusicStopped" and not in the next track.
        stopping_ = 1;
        break;
    default: break;
    }
}
