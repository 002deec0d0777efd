/*
 * Plays streamed tracks and event-triggered sounds, and keeps the listener at the camera. Each
 * behaviour is set up by command packets and then runs on game events and messages. A streamed
 * track is a state machine: control values arrive through an event named after the track, ticks
 * advance it from starting to playing to stopping, and a stop report carrying its control id
 * closes the run. A triggered sound either plays an effect itself or drives such a track through
 * that event, ducking the music meanwhile. Stream player calls go through the replaceable
 * TrackPlayer table.
 */
#include "soundbehaviours.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>

#include "baframe.h"
#include "bacamera.h"
#include "baclump.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwclock.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamesound.h"
#include "inertentity.h"
#include "heroface.h"
#include "message.h"
#include "padinput.h"
#include "rzaplayer.h"
#include "rzaruntime.h"
#include "soundrangetable.h"
#include "systemcommands.h"

namespace {

// Counted in ticks, and only while a player is held; waiting for a free player has no limit.
constexpr std::int32_t kStartWaitTicks = 200;
// This and the next limit bound the waits in the StreamingAudioHandler destructor: rounds while
// the player is not yet stopping, milliseconds once it is.
constexpr std::int32_t kStopWaitRounds = 200;
constexpr std::uint32_t kStopWaitMs = 8000;
constexpr std::size_t kPathMax = 1023;
// Gains at or below this count as silence: a fade that gets here stops the track, and a playlist
// track set this low is paused.
constexpr float kSilent = 0.01f;

// ---- the real player calls ----

void RealSetSource(RzaObject *p, const RzaSourceDesc *s) { RzaPlayerSetSource(p, s); }
// These wrappers give the library calls the plain signatures that the TrackPlayerOps table needs.
void RealSetPosition(RzaObject *p, const RzaStreamPositionRequest *r) { RzaPlayerSetPosition(p, r); }
void RealSetMode(RzaObject *p, std::uint32_t m) { RzaPlayerSetMode(p, m); }
void RealRequestState(RzaObject *p, std::uint32_t s) { RzaPlayerRequestState(p, s); }
void RealSetGain(RzaObject *p, const RzaGainSelector *s) { RzaPlayerSetGain(p, s); }
void RealGetPosition(RzaObject *p, RzaStreamPosition *out) { RzaPlayerGetPosition(p, out); }
std::uint32_t RealGetState(RzaObject *p) { return RzaPlayerGetState(p); }
std::uint32_t RealGetPhase(RzaObject *p) { return RzaPlayerGetPhase(p); }
void RealUpdate() { RzaUpdate(); }
void RealCommit() { RzaCommit(); }
void RealProcess() { RzaProcess(); }
void RealPause() { RzaSleep(1); }

// Copies at most maximum characters and always terminates the copy. The text must not be null; the
// result is null when memory runs out, and the owner frees it with MemFree.
char *CopyText(const char *text, std::size_t maximum) {
    std::size_t length = std::strlen(text);
    if (length > maximum) {
        length = maximum;
    }
    char *copy = static_cast<char *>(MemAlloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

CCommandHandler *CreateStreamingAudioHandler(const CCommandPacket &) {
    return new (std::nothrow) StreamingAudioHandler();
}
// The packet is passed on because the constructor builds the model from it.
CCommandHandler *CreateTriggeredSound(const CCommandPacket &packet) {
    return new (std::nothrow) TriggeredSound(packet);
}
CCommandHandler *CreateSoundMicrophone(const CCommandPacket &) { return new (std::nothrow) SoundMicrophone(); }

// "CSoundPropertyHelper": the six categories' distances, value × 10, in
// command pairs (minimum, maximum).
class CSoundPropertyHelper : public CCommandHandler, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override {
        for (CCommandPacketReader r(packet, "CSoundPropertyHelper"); !r.AtEnd(); r.Next()) {
            // The table is made by the first command that sets a range.
            SoundRangeTable *table = SoundRangeTable::Instance();
            if (!table) {
                LogPrintf(LOG_ERROR, "CSoundPropertyHelper: no sound range table\n");
                return;
            }
            const std::uint32_t command = r.GetEntry().GetCommand();
            float value = 0.0f;
            // Command 3, for example, is category 1 and odd, so a value of 4.0 sets that
            // category's maximum to 40. A command without a range, or a value that is not a float,
            // is skipped.
            SoundRange *range = table->Get(static_cast<int>(command / 2));
            if (!range || !r.GetEntry().GetFloat(&value)) {
                continue;
            }
            if (command % 2 == 0) {
                range->SetMinimum(value * 10.0f);
            } else {
                range->SetMaximum(value * 10.0f);
            }
        }
    }
    void OnMessage(const CMessage *) override {}
};

CCommandHandler *CreateSoundPropertyHelper(const CCommandPacket &) {
    return new (std::nothrow) CSoundPropertyHelper();
}

// These objects register the creators during static initialisation, so that the entity classes can
// be made by name.
const CEntityClassRegistration streamingRegistration("StreamingAudioHandler", CreateStreamingAudioHandler);
const CEntityClassRegistration triggeredRegistration("TriggeredSound", CreateTriggeredSound);
const CEntityClassRegistration microphoneRegistration("SoundMicrophone", CreateSoundMicrophone);
const CEntityClassRegistration propertyRegistration("CSoundPropertyHelper", CreateSoundPropertyHelper);
// The list ends with null because only the pointer is passed on, without a count.
const char *const kInertNames[] = {"SoundStream", nullptr};
const CInertEntityRegistrations inertRegistrations(kInertNames);

} // namespace

// The entries are positional and must keep the member order of TrackPlayerOps.
const TrackPlayerOps kTrackPlayerDefault = {
    RealSetSource, RealSetPosition, RealSetMode, RealRequestState, RealSetGain, RealGetPosition, RealGetState,
    RealGetPhase,  SoundAcquireStreamPlayer, SoundReleaseStreamPlayer, RealUpdate, RealCommit, RealProcess,
    GetTimeMs,     RealPause,
};
// The streaming handler makes its player calls through this copy, so replacing entries here
// changes them without touching the handler.
TrackPlayerOps TrackPlayer = kTrackPlayerDefault;

// ---- StreamingAudioHandler ----

StreamingAudioHandler::StreamingAudioHandler() {
    // The ids are only looked up here. Ticks are subscribed and the two mode messages linked in
    // SetRunning, when a track is started.
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
    GameEventIdFromName(&sfxGainId_, "iMsgStreamSetSFXGain");
    GameEventIdFromName(&streamStoppedId_, "iMsgStreamStopped");
    pausedRef_.Register("iMsgSetPausedMode", nullptr);
    runningRef_.Register("iMsgSetRunningMode", nullptr);
}

// Leaves the events and the playlist first, so no new control arrives, then waits for the player
// to stop before handing it back. This can block for several seconds if the player is slow to
// stop.
StreamingAudioHandler::~StreamingAudioHandler() {
    UnsubscribeGameEvent(this, &queryId_);
    UnsubscribeGameEvent(this, &sfxGainId_);
    MemFree(name_);
    name_ = nullptr;
    UnsubscribeGameEvent(this, &controlId_);
    // The only track of a playlist has no links, so the flag has to be tested as well.
    if (playlist_ || nextTrack || previousTrack) {
        if (MusicController *music = GetMusicController()) {
            music->RemoveTrack(this);
        }
    }
    if (player_) {
        // A player that is already stopped or idle needs no waiting and goes straight to release.
        std::uint32_t state = TrackPlayer.getState(player_);
        if (state != TRACK_PLAYER_STOPPED && state != TRACK_PLAYER_IDLE) {
            // A player that never stops is given up: rounds outside its
            // stopping state are counted, and time inside it is measured on
            // the clock seam, so the wait always ends.
            const std::uint32_t start = TrackPlayer.clockMs();
            std::int32_t rounds = 0;
            // Each round of these waits pauses: the player and file threads
            // get the processor instead of a spinning loop.
            while (state == TRACK_PLAYER_BUILDING && ++rounds <= kStopWaitRounds) {
                TrackPlayer.pause();
                TrackPlayer.process();
                state = TrackPlayer.getState(player_);
            }
            // Asked for even when the building wait ran out; the loop below then gives the player
            // its second chance.
            TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
            rounds = 0;
            while (state != TRACK_PLAYER_STOPPED) {
                TrackPlayer.update();
                state = TrackPlayer.getState(player_);
                if (state == TRACK_PLAYER_STOPPED) {
                    break;
                }
                // Outside the stopping state the 200th round ends the wait; inside it, more than
                // 8000 ms since the start does. The time spent on building counts towards those
                // milliseconds.
                if (state != TRACK_PLAYER_STOPPING ? ++rounds >= kStopWaitRounds
                                                   : TrackPlayer.clockMs() - start > kStopWaitMs) {
                    LogPrintf(LOG_WARNING, "StreamingAudioHandler: the stream player did not stop (state %u)\n",
                              static_cast<unsigned>(state));
                    break;
                }
                // The request is repeated each round, so a player that was not ready for the first
                // one still gets it.
                TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
                TrackPlayer.commit();
                TrackPlayer.pause();
            }
        }
        TrackPlayer.setSource(player_, nullptr);
        TrackPlayer.release(player_);
        player_ = nullptr;
    }
    // Freed only after the player has lost its source, because the source description points at
    // this text.
    MemFree(path_);
    path_ = nullptr;
    SetRunning(false);
}

void StreamingAudioHandler::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "StreamingAudioHandler"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        std::int32_t value = 0;
        entry.GetInt32(&value);
        switch (entry.GetCommand()) {
        // The track's name is also the name of its control event. The old subscription and id go
        // first, so the track no longer answers to its former name; without a name it has no
        // control event.
        case STREAM_TRACK_NAME: {
            const char *name = entry.GetString();
            UnsubscribeGameEvent(this, &controlId_);
            controlId_ = 0;
            MemFree(name_);
            name_ = name ? CopyText(name, kPathMax) : nullptr;
            if (name_) {
                SubscribeGameEventByName(this, &controlId_, name_);
            }
            break;
        }
        case STREAM_FILE_PATH: {
            const char *text = entry.GetString();
            if (!text) {
                break;
            }
            // Paths are stored without the drive, without one leading backslash and in upper case:
            // "d:\music\a.wav" becomes "MUSIC\A.WAV".
            if ((text[0] == 'D' || text[0] == 'd') && text[1] == ':') {
                text += 2;
            }
            if (*text == '\\') {
                ++text;
            }
            MemFree(path_);
            path_ = CopyText(text, kPathMax);
            for (char *c = path_; c && *c; ++c) {
                *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            }
            SoundNoteLevelStream(path_);
            break;
        }
        case STREAM_PLAYLIST:
            if (value) {
                playlist_ = 1;
                // A playlist track takes its gain from the music controller, so it must not listen
                // to the effect gain too.
                followsEffectGain_ = 0;
                UnsubscribeGameEvent(this, &sfxGainId_);
                if (MusicController *music = GetMusicController()) {
                    music->AddTrack(this);
                }
            } else {
                playlist_ = 0;
                if (nextTrack || previousTrack) {
                    if (MusicController *music = GetMusicController()) {
                        music->RemoveTrack(this);
                    }
                }
            }
            break;
        case STREAM_FOLLOWS_EFFECT_GAIN:
            // The playlist flag wins: a request to follow the effect gain is turned down while it
            // is set.
            if (playlist_ || !value) {
                followsEffectGain_ = 0;
                UnsubscribeGameEvent(this, &sfxGainId_);
            } else {
                followsEffectGain_ = 1;
                SubscribeGameEvent(this, &sfxGainId_);
            }
            break;
        case STREAM_LOOP: loop_ = value ? 1 : 0; break;
        // Only the id is needed, because the track sends this event and does not receive it.
        case STREAM_ANNOUNCE_EVENT: GameEventIdFromName(&announceId_, entry.GetString()); break;
        case STREAM_QUERY_EVENT: ResubscribeGameEventByName(this, &queryId_, entry.GetString()); break;
        default: break;
        }
    }
}

// Goes out through the track's own event instead of calling Control, so it comes back through
// OnGameEvent like a command from outside.
void StreamingAudioHandler::SendControl(std::int32_t value) { SendGameEvent(&controlId_, &value); }

// Changes the fade target only; a caller that wants the gain at once must set fadeStart_ and the
// selector as well.
void StreamingAudioHandler::SetCurveGain(float linear) { fadeTarget_ = MusicInverseCurve(linear); }

// Both ticks are taken so that fades and stops also advance in paused mode. The mode messages are
// linked only for this time, so a stopped track ignores them.
void StreamingAudioHandler::SetRunning(bool on) {
    if (on) {
        SubscribeGameEvent(this, &runTickId_);
        SubscribeGameEvent(this, &pausedTickId_);
        Link(runningRef_, nullptr, 0x8000);
        Link(pausedRef_, nullptr, 0x8000);
    } else {
        UnsubscribeGameEvent(this, &runTickId_);
        UnsubscribeGameEvent(this, &pausedTickId_);
        Unlink(runningRef_);
        Unlink(pausedRef_);
    }
}

// Lists each state used here except stopped. A track that still waits for a player does not count
// as busy.
bool StreamingAudioHandler::Busy() const {
    return player_ && (state_ == TRACK_STARTING || state_ == TRACK_PAUSED || state_ == TRACK_PLAYING ||
                       state_ == TRACK_STOPPING);
}

// Tries to get a player and set it playing. When another stream is busy or no player is free it
// returns with player_ still null, and the state stays at starting, so Tick calls it again.
void StreamingAudioHandler::Start() {
    if (queryId_) {
        // Handlers that share this query event set the busy flag if they hold a player; the asker
        // is named so that it does not block itself.
        TrackQuery query = {0, this};
        SendGameEvent(&queryId_, &query);
        if (query.busy) {
            return;
        }
    }
    if (!player_) {
        player_ = TrackPlayer.acquire();
        if (!player_) {
            return;
        }
        // The description is filled once per player; the path is set on each start, since it may
        // have changed.
        source_ = {};
        source_.kind = RZA_SOURCE_FILE;
        source_.packetsPerRead = 8;
        source_.bufferCount = 4;
        source_.splice = playlist_ || loop_;
    }
    source_.source = path_ ? path_ : "";
    TrackPlayer.setSource(player_, &source_);
    // A playlist track stopped earlier goes on from where it stopped.
    if (!resume_) {
        position_ = {};
        position_.kind = RZA_SEGMENT_BY_INDEX;
        position_.units = RZA_POSITION_FRAMES;
    }
    const RzaStreamPositionRequest request = {&position_, 1};
    TrackPlayer.setPosition(player_, &request);
    // A playlist track uses mode 1 whatever its own loop flag says.
    TrackPlayer.setMode(player_, playlist_ ? 1u : static_cast<std::uint32_t>(loop_));
    // Playlist tracks are left out because Control has already taken their gain from the music
    // controller.
    if (!playlist_) {
        if (followsEffectGain_) {
            SetCurveGain(SoundGetMasterGain());
            selector_.gain = fadeStart_ = fadeTarget_;
        } else {
            selector_.gain = fadeStart_ = fadeTarget_ = 1.0f;
        }
    }
    TrackPlayer.requestState(player_, TRACK_REQUEST_PLAY);
    TrackPlayer.setGain(player_, &selector_);
}

void StreamingAudioHandler::Stopped() {
    state_ = TRACK_STOPPED;
    SetRunning(false);
    if (player_) {
        TrackPlayer.release(player_);
        player_ = nullptr;
    }
    // Sent last, so that a listener which reacts by starting a track finds this one stopped and
    // its player returned. The data is the control id, by which listeners tell streams apart.
    SendGameEvent(&streamStoppedId_, &controlId_);
}

void StreamingAudioHandler::GiveUp() {
    LogPrintf(LOG_WARNING, "StreamingAudioHandler: the stream %s did not start\n", path_ ? path_ : "");
    // Cleared so that the next start gets the full wait again.
    startWait_ = 0;
    // As the normal stop: a player released while it still builds must not
    // go on to play (or loop) the track from the pool.
    if (player_) {
        TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
        TrackPlayer.setSource(player_, nullptr);
    }
    Stopped();
}

// Carries out a control value: one of four commands, or any other value as a packed fade. Most
// commands only ask the player and change the state; Tick completes the change.
void StreamingAudioHandler::Control(std::int32_t value) {
    switch (value) {
    case TRACK_CONTROL_PLAY:
        if (state_ == TRACK_STOPPED) {
            state_ = TRACK_STARTING;
            if (playlist_) {
                // Taken before Start so that the player receives this gain with its first setGain.
                // Start and target are equal, so no fade is running.
                const MusicController *music = GetMusicController();
                selector_.gain = fadeStart_ = fadeTarget_ = music ? music->CurvedGain() : 1.0f;
            }
            SetRunning(true);
            Start();
        } else if (player_ && state_ != TRACK_PLAYING) {
            // Resuming acts only on a paused track, so this has no effect on one that is starting
            // or stopping.
            SendControl(TRACK_CONTROL_RESUME);
        }
        break;
    case TRACK_CONTROL_RESUME:
        if (state_ == TRACK_PAUSED) {
            // Pausing zeroes only the selector, so fadeStart_ still holds the gain to return to. A
            // playlist track whose gain is silent stays paused.
            selector_.gain = fadeStart_;
            if (player_ && (selector_.gain > kSilent || !playlist_)) {
                state_ = TRACK_PLAYING;
                TrackPlayer.requestState(player_, TRACK_REQUEST_PLAY);
            }
        }
        break;
    case TRACK_CONTROL_PAUSE:
        if (player_ && (state_ == TRACK_PLAYING || state_ == TRACK_STARTING)) {
            state_ = TRACK_PAUSED;
            selector_.gain = 0.0f;
            TrackPlayer.setGain(player_, &selector_);
            TrackPlayer.requestState(player_, TRACK_REQUEST_HOLD);
        }
        break;
    case TRACK_CONTROL_STOP:
        if (player_ && state_ != TRACK_STOPPING && state_ != TRACK_STOPPED) {
            fadeStart_ = fadeTarget_ = 0.0f;
            // The position is read before the stop is requested, and resume_ makes the next Start
            // use it instead of the beginning.
            if (playlist_) {
                resume_ = 1;
                position_.kind = RZA_SEGMENT_BY_INDEX;
                position_.units = RZA_POSITION_FRAMES;
                TrackPlayer.getPosition(player_, &position_);
            }
            TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
            state_ = TRACK_STOPPING;
        } else {
            // With no player to wait for, the stop is reported at once. A track still waiting for
            // a player goes to stopping, and Tick then finishes it without a second report.
            if (state_ != TRACK_STOPPED) {
                state_ = TRACK_STOPPING;
            }
            SendGameEvent(&streamStoppedId_, &controlId_);
        }
        break;
    default: {
        // The value 31844 has gain field 31 and time field 100: 31/63 is about 0.492, stored as
        // about 0.383, reached in 1 s. With a time of 0 the new gain becomes the start and target
        // at once.
        const MusicFadeValue fade = static_cast<MusicFadeValue>(value);
        fadeElapsed_ = 0.0f;
        SetCurveGain(MusicFadeGain(fade));
        fadeDuration_ = MusicFadeSeconds(fade);
        if (fadeDuration_ <= 0.0f) {
            selector_.gain = fadeStart_ = fadeTarget_;
        }
        break;
    }
    }
}

// Advances the track by one tick. A state change made here is acted on in a later tick, so a track
// that ends passes through stopping before its stop is reported.
void StreamingAudioHandler::Tick() {
    switch (state_) {
    case TRACK_STARTING:
        // Without a player the start is tried again each tick, and the return keeps that time out
        // of startWait_.
        if (!player_) {
            Start();
            if (!player_) {
                return;
            }
        }
        if (TrackPlayer.getState(player_) == TRACK_PLAYER_PLAYING) {
            SendGameEvent(&announceId_, this);
            startWait_ = 0;
            // With the music at zero gain the track is held ready instead of running silently;
            // SetGain resumes it when the gain rises.
            if (playlist_ && selector_.gain <= 0.0f) {
                state_ = TRACK_PAUSED;
                TrackPlayer.requestState(player_, TRACK_REQUEST_HOLD);
            } else {
                state_ = TRACK_PLAYING;
            }
        } else if (++startWait_ > kStartWaitTicks) {
            // Reached on the 201st tick in which the player is still not playing.
            GiveUp();
        }
        break;
    case TRACK_PLAYING:
        if (!player_) {
            break;
        }
        if (TrackPlayer.getPhase(player_) == TRACK_PHASE_ENDED) {
            state_ = TRACK_STOPPING;
            break;
        }
        // With no fade both times are equal and the gain simply rests on the target. Otherwise it
        // moves in a line: from 1.0 to 0 over 1 s, it is 0.75 after 0.25 s. The time is held at
        // the duration, so the next tick lands exactly on the target.
        if (fadeElapsed_ >= fadeDuration_) {
            selector_.gain = fadeStart_ = fadeTarget_;
        } else {
            selector_.gain = fadeStart_ + fadeElapsed_ / fadeDuration_ * (fadeTarget_ - fadeStart_);
            fadeElapsed_ += FrameTime;
            if (fadeElapsed_ > fadeDuration_) {
                fadeElapsed_ = fadeDuration_;
            }
        }
        // This is how a fade-out ends in a stop. A track that follows the effect gain plays on in
        // silence, since that gain may be raised again.
        if (selector_.gain <= kSilent && !followsEffectGain_) {
            selector_.gain = fadeStart_ = fadeTarget_ = 0.0f;
            state_ = TRACK_STOPPING;
            TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
        }
        TrackPlayer.setGain(player_, &selector_);
        break;
    case TRACK_STOPPING:
        if (!player_) {
            // Its stop was reported when it was asked for.
            state_ = TRACK_STOPPED;
            SetRunning(false);
            break;
        }
        {
            const std::uint32_t phase = TrackPlayer.getPhase(player_);
            // The player has run out or gone idle, so its source is taken away before Stopped
            // releases it.
            if (phase == TRACK_PHASE_ENDED || phase == TRACK_PHASE_IDLE) {
                TrackPlayer.requestState(player_, TRACK_REQUEST_STOP);
                TrackPlayer.setSource(player_, nullptr);
                Stopped();
            }
        }
        break;
    default: break;
    }
}

// Takes a stored gain, not a linear one. Without a player it does nothing, because a later start
// fetches the gain afresh.
void StreamingAudioHandler::SetGain(float value) {
    if (!player_) {
        return;
    }
    if (fadeStart_ == fadeTarget_) {
        selector_.gain = fadeStart_ = fadeTarget_ = value;
        TrackPlayer.setGain(player_, &selector_);
        // Silencing the music pauses a playlist track and raising the gain resumes it, so it keeps
        // its place instead of ending.
        if (playlist_) {
            const std::uint32_t phase = TrackPlayer.getPhase(player_);
            if (phase == TRACK_PHASE_PRIMED && value > kSilent) {
                SendControl(TRACK_CONTROL_RESUME);
            } else if (phase == TRACK_PHASE_PLAYING && value <= kSilent) {
                SendControl(TRACK_CONTROL_PAUSE);
            }
        }
    } else if (fadeStart_ >= fadeTarget_) {
        if (value < fadeTarget_) {
            fadeTarget_ = value;
        } else if (value < fadeStart_) {
            fadeStart_ = value;
        }
    } else {
        // A rising fade from 0.2 to 0.8 given 0.5 ends there instead; given 0.1 it collapses to
        // 0.1 at both ends. A value of 0 is ignored.
        if (value > fadeStart_) {
            fadeTarget_ = value;
        } else if (value != 0.0f) {
            fadeStart_ = fadeTarget_ = value;
        }
    }
}

void StreamingAudioHandler::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Ids that were not set are 0, so an event with id 0 would match them.
    if (id == 0) {
        return;
    }
    if (id == controlId_) {
        if (data) {
            Control(*static_cast<const std::int32_t *>(data));
        }
    } else if (id == runTickId_ || id == pausedTickId_) {
        Tick();
    } else if (id == queryId_) {
        TrackQuery *query = static_cast<TrackQuery *>(data);
        if (query && query->asker != this && Busy()) {
            query->busy = 1;
        }
    } else if (id == sfxGainId_) {
        if (data) {
            // The target moves first, so SetGain sees a fade: with the start at 1.0 and a new
            // target of 0.5, it lowers the start to 0.5, and the next tick applies it when no
            // timed fade is running.
            SetCurveGain(*static_cast<const float *>(data));
            SetGain(fadeTarget_);
        }
    }
}

void StreamingAudioHandler::OnMessage(const CMessage *message) {
    if (!message) {
        return;
    }
    if (pausedRef_.IsRegistered() && message->entry == pausedRef_.GetEntry()) {
        // A starting track is paused too, or it would begin to play during the pause.
        if (state_ == TRACK_PLAYING || state_ == TRACK_STARTING) {
            SendControl(TRACK_CONTROL_PAUSE);
        }
    } else if (runningRef_.IsRegistered() && message->entry == runningRef_.GetEntry()) {
        if (state_ == TRACK_PAUSED) {
            SendControl(TRACK_CONTROL_RESUME);
        }
    }
}

// ---- TriggeredSound ----

TriggeredSound::TriggeredSound(const CCommandPacket &packet) {
    // The model may be null; ApplyCommands then skips the system commands and no position is taken
    // from it.
    model_ = CreateClumpInWorldFromPacket(packet, this);
    SubscribeGameEventByName(this, &heroDeadId_, "HeroIsDead");
    // Looked up only; SetTick and Start subscribe to these two while they are needed.
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&streamStoppedId_, "iMsgStreamStopped");
}

TriggeredSound::~TriggeredSound() {
    for (std::uint32_t *id : {&startId_, &stopId_, &heroDeadId_, &runTickId_, &streamStoppedId_}) {
        UnsubscribeGameEvent(this, id);
    }
    // Only a loop is cut off, because nothing else would end it; a timed sound that does not loop
    // is left to play out.
    if (handle_ != -1 && loop_) {
        StopSound(handle_);
    }
    handle_ = -1;
    DestroyClumpAndClear(&model_);
}

void TriggeredSound::SetTick(bool on) {
    if (on) {
        SubscribeGameEvent(this, &runTickId_);
    } else {
        UnsubscribeGameEvent(this, &runTickId_);
    }
}

// The event is the control event of a streamed track, so the value is read by
// StreamingAudioHandler::Control.
void TriggeredSound::SendTrack(std::int32_t value) { SendGameEvent(&trackId_, &value); }

void TriggeredSound::ApplyCommands(const CCommandPacket &packet) {
    if (model_) {
        ApplySystemCommandsToClump(model_, packet);
        // The system commands have been applied by now, so the frame already holds the new matrix.
        // The packet is read again only to learn whether it contained one.
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            RzFrame *frame = RzClumpModelFrame(model_);
            if (r.GetEntry().GetCommand() == SYSTEM_MATRIX && frame) {
                const RzAffineMatrix *m = RzFrameModellingMatrix(frame);
                position_[0] = m->pos.x;
                position_[1] = m->pos.y;
                position_[2] = m->pos.z;
                hasPosition_ = 1;
            }
        }
    }
    for (CCommandPacketReader r(packet, "TriggeredSound"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        std::int32_t value = 0;
        float real = 0.0f;
        const bool hasInt = entry.GetInt32(&value);
        const bool hasFloat = entry.GetFloat(&real);
        switch (entry.GetCommand()) {
        case TRIGGERED_START_EVENT: ResubscribeGameEventByName(this, &startId_, entry.GetString()); break;
        case TRIGGERED_STOP_EVENT: ResubscribeGameEventByName(this, &stopId_, entry.GetString()); break;
        case TRIGGERED_MINIMUM:
            if (hasFloat) {
                // The value is scaled by 10 and checked against the maximum held at that moment.
                // With a maximum of 100, a value of 12 gives 120 and is pulled back to 99, so the
                // order of the two commands matters.
                minimum_ = real * 10.0f;
                if (minimum_ > maximum_) {
                    minimum_ = maximum_ - 1.0f;
                }
            }
            break;
        case TRIGGERED_MAXIMUM:
            if (hasFloat) {
                maximum_ = real * 10.0f;
                if (maximum_ < minimum_) {
                    // The range stays open by one unit: with a minimum of 50, a value of 4 gives
                    // 40 and becomes 51.
                    maximum_ = minimum_ + 1.0f;
                }
            }
            break;
        case TRIGGERED_SOUND_NAME: {
            const char *name = entry.GetString();
            // An empty or absent name keeps the sound chosen before.
            if (name && *name) {
                soundId_ = SoundGetId(name);
            }
            break;
        }
        case TRIGGERED_LOOP: loop_ = value ? 1 : 0; break;
        case TRIGGERED_TIMED:
            timed_ = value ? 1 : 0;
            if (!timed_) {
                SetTick(false);
            }
            break;
        case TRIGGERED_DURATION:
            if (hasFloat) {
                duration_ = real;
            }
            break;
        case TRIGGERED_TRACK_EVENT: GameEventIdFromName(&trackId_, entry.GetString()); break;
        case TRIGGERED_DUCK_GAIN:
            if (hasFloat) {
                // A gain of 0 would pack as a fade-out and stop the music instead of lowering it.
                duckGain_ = real < 0.1f ? 0.1f : real;
            }
            break;
        case TRIGGERED_DISTANCE_VOLUME:
            distanceVolume_ = value ? 1 : 0;
            if (!distanceVolume_ && trackId_) {
                SetTick(false);
            }
            break;
        case TRIGGERED_CINEMA_BARS: cinemaBars_ = value ? 1 : 0; break;
        case TRIGGERED_SKIPPABLE: skippable_ = value ? 1 : 0; break;
        case TRIGGERED_INPUT_WHILE:
            if (hasInt) {
                inputWhile_ = value;
            }
            break;
        case TRIGGERED_INPUT_AFTER:
            if (hasInt) {
                inputAfter_ = value;
            }
            break;
        default: break;
        }
    }
}

// Takes the squared distance and returns a fade gain field from 1 to 63. The gain falls in a line
// over the squared distance: with a range of 10 to 50, gain 1 and distance 20, it is 1 - 300/2400
// = 0.875, which gives 55.
std::int32_t TriggeredSound::DistanceGainField(float d2, float g) const {
    const float min2 = minimum_ * minimum_, max2 = maximum_ * maximum_;
    float gain = 0.01f;
    if (d2 <= min2) {
        gain = g;
    } else if (d2 <= max2) {
        gain = g - g * (d2 - min2) / (max2 - min2);
    }
    // Within the six bits of the fade's gain field.
    const float scaled = gain * 63.0f;
    std::int32_t n = scaled >= 63.0f ? 63 : SaturatedFloatCast<std::int32_t>(scaled);
    // Field 0 would mean a fade-out and end the track, so a distant listener still gets 1.
    return n < 1 ? 1 : n;
}

// With a track event set, starts that stream and prepares music, input and cinema bars for it;
// otherwise plays the sound effect. The data, if there is any, is read as three floats of a
// position, and only by the effect.
void TriggeredSound::Start(const void *data) {
    if (trackId_) {
        ticks_ = 0;
        const MusicController *music = GetMusicController();
        const float curved = music ? music->CurvedGain() : 0.0f;
        // Lowers the music for the length of the track: a curved gain of 0.9 with a duck gain of
        // 0.5 packs 0.45 as field 28. Music that is already silent is left alone, since field 0
        // would stop it.
        if (duckGain_ != 1.0f && curved > 0.0f) {
            MusicFadeValue fade = MusicFadePack(curved * duckGain_, 1.0f);
            SendGameEventByName("iMsgMusicFade", &fade);
        }
        // Subscribed before the track is told to play, so that its stop report cannot be missed.
        SubscribeGameEvent(this, &streamStoppedId_);
        if (distanceVolume_ || skippable_) {
            SetTick(true);
        }
        InputOwnerSetDisabledGroups(inputWhile_);
        if (cinemaBars_) {
            std::int32_t mode = 2;
            SendGameEventByName("iMsgCinemaBarsExtend", &mode);
        }
        if (distanceVolume_) {
            // DistanceGainField returns at least 1, so 0 makes the first tick send a value.
            lastDistanceValue_ = 0;
        }
        SendTrack(TRACK_CONTROL_PLAY);
        return;
    }
    // A held handle means that a looping or timed sound counts as still running, so a second start
    // is ignored.
    if (soundId_ == -1 || handle_ != -1) {
        return;
    }
    RzV3d where = {0.0f, 0.0f, 0.0f};
    Vector3 owner = {0.0f, 0.0f, 0.0f};
    // The entity's own matrix comes first, then the position sent with the event, then that of the
    // input owner; failing these, the origin is used.
    if (hasPosition_) {
        where = {position_[0], position_[1], position_[2]};
    } else if (data) {
        const float *p = static_cast<const float *>(data);
        where = {p[0], p[1], p[2]};
    } else if (InputOwnerPosition(&owner)) {
        where = {owner.x, owner.y, owner.z};
    }
    const int handle = PlaySoundByIdRanged(soundId_, &where, minimum_, maximum_, 1.0f, loop_);
    // A plain one-shot is not remembered, so it can be started again while it still sounds and
    // Stop does not reach it.
    handle_ = loop_ || timed_ ? handle : -1;
    if (timed_) {
        elapsed_ = 0.0f;
        SetTick(true);
    }
}

// For a track only the request is sent; the music, the input and the cinema bars are restored in
// TrackStopped when the stop is reported.
void TriggeredSound::Stop() {
    if (handle_ != -1) {
        StopSound(handle_);
        handle_ = -1;
        if (timed_) {
            SetTick(false);
        }
    } else if (trackId_) {
        SendTrack(TRACK_CONTROL_STOP);
    }
}

void TriggeredSound::TrackStopped() {
    const MusicController *music = GetMusicController();
    const float curved = music ? music->CurvedGain() : 0.0f;
    // Undoes the ducking with a one-second fade back to the controller's current gain, which may
    // have changed since Start. After the hero's death the music is not brought back.
    if (duckGain_ != 1.0f && !heroDead_ && curved > 0.0f) {
        MusicFadeValue fade = MusicFadePack(curved, 1.0f);
        SendGameEventByName("iMsgMusicFade", &fade);
    }
    if (cinemaBars_) {
        SendGameEventByName("iMsgCinemaBarsRetract", nullptr);
    }
    InputOwnerSetDisabledGroups(inputAfter_);
    InputOwnerReadPad();
    UnsubscribeGameEvent(this, &streamStoppedId_);
    if (distanceVolume_ || skippable_) {
        SetTick(false);
    }
}

void TriggeredSound::Tick() {
    if (timed_ && handle_ != -1) {
        elapsed_ += FrameTime;
        if (elapsed_ > duration_) {
            // Only the handle is forgotten and the sound is not stopped; from now on a new start
            // is accepted.
            handle_ = -1;
            if (elapsed_ > 1.2f * duration_) {
                SetTick(false);
            }
        }
        return;
    }
    if (!trackId_) {
        return;
    }
    if (distanceVolume_) {
        Vector3 owner = {0.0f, 0.0f, 0.0f};
        InputOwnerPosition(&owner);
        const float hero[3] = {owner.x, owner.y, owner.z};
        float d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            d2 += (position_[i] - hero[i]) * (position_[i] - hero[i]);
        }
        const std::int32_t n = DistanceGainField(d2, SoundGetMasterGain());
        if (n != lastDistanceValue_) {
            lastDistanceValue_ = n;
            // The time field is 0, so the track takes the gain without a fade: 55 is sent as 55 <<
            // 10 = 56320. Sending only on a change spares the track an event each tick.
            SendTrack(static_cast<std::int32_t>(static_cast<std::uint32_t>(n) << MUSIC_FADE_TIME_BITS));
        }
    }
    // The count runs from Start, so presses in the first 50 ticks do not skip the track.
    if (skippable_ && ++ticks_ > 50 && (GetPadButtonsPressed() & 0x81) != 0) {
        InputOwnerReadPad();
        SendTrack(TRACK_CONTROL_STOP);
    }
}

void TriggeredSound::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == startId_) {
        Start(data);
    } else if (id == stopId_) {
        Stop();
    } else if (id == streamStoppedId_) {
        // The event reports each stream that stops, so the id is compared with that of this
        // entity's track.
        if (data && *static_cast<const std::uint32_t *>(data) == trackId_) {
            TrackStopped();
        }
    } else if (id == heroDeadId_) {
        // Set before the stop is sent, because TrackStopped reads it to decide whether the music
        // returns.
        heroDead_ = 1;
        if (trackId_) {
            SendTrack(TRACK_CONTROL_STOP);
        }
    } else if (id == runTickId_) {
        Tick();
    }
}

// ---- SoundMicrophone ----

namespace {
// The one microphone that works; a second one made while it lives goes at
// the end of the tick without touching the listener.
SoundMicrophone *LiveMicrophone = nullptr;
} // namespace

SoundMicrophone::SoundMicrophone() {
    if (LiveMicrophone) {
        // The deletion is deferred because the object is still being constructed. Its message
        // references stay unregistered, so OnMessage ignores whatever reaches it.
        DeleteLater();
        return;
    }
    LiveMicrophone = this;
    pausedRef_.Register("iMsgSetPausedMode", nullptr);
    runningRef_.Register("iMsgSetRunningMode", nullptr);
    Link(pausedRef_, nullptr, 0x8000);
    Link(runningRef_, nullptr, 0x8000);
}

SoundMicrophone::~SoundMicrophone() {
    // A surplus microphone must not clear the pointer to the one in use.
    if (LiveMicrophone == this) {
        LiveMicrophone = nullptr;
    }
    Unlink(camera_);
    Unlink(pausedRef_);
    Unlink(runningRef_);
}

void SoundMicrophone::ApplyCommands(const CCommandPacket &packet) {
    // Keeps a surplus microphone from changing the device settings before it is deleted.
    if (LiveMicrophone != this) {
        return;
    }
    for (CCommandPacketReader r(packet, "SoundMicrophone"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        std::int32_t value = 0;
        float real = 0.0f;
        const bool hasInt = entry.GetInt32(&value);
        const bool hasFloat = entry.GetFloat(&real);
        switch (entry.GetCommand()) {
        case MICROPHONE_CAMERA_MESSAGE:
            // The link belongs to the old message entry, so it is undone before the reference
            // moves to the new name.
            Unlink(camera_);
            camera_.Reregister(entry.GetString(), "RzCamera*");
            Link(camera_, "RzCamera*", priority_);
            break;
        case MICROPHONE_PRIORITY:
            if (hasInt) {
                priority_ = static_cast<std::uint16_t>(value);
                // The priority is handed over when linking, so a new one takes effect only through
                // a new link.
                Unlink(camera_);
                Link(camera_, "RzCamera*", priority_);
            }
            break;
        case MICROPHONE_DEVICE_VOLUME:
            if (hasFloat) {
                // Only the upper end is limited here; a negative value is passed on as it is.
                deviceVolume_ = real > 1.0f ? 1.0f : real;
                SoundSetDeviceVolume(deviceVolume_);
            }
            break;
        case MICROPHONE_DOPPLER:
            if (hasFloat) {
                doppler_ = real;
                SoundSetDopplerFactor(doppler_);
            }
            break;
        case MICROPHONE_DISTANCE:
            if (hasFloat) {
                distance_ = real;
                SoundSetDistanceFactor(distance_);
            }
            break;
        case MICROPHONE_ROLLOFF:
            if (hasFloat) {
                // The factor is kept at 1.0 or more: 0.5 is raised to 1.0, while 2.0 passes
                // unchanged.
                rolloff_ = real < 1.0f ? 1.0f : real;
                SoundSetRolloffFactor(rolloff_);
            }
            break;
        case 6: unused6_ = value; break;
        case 7: unused7_ = value; break;
        case 8:
            if (hasFloat) {
                unused8_ = real;
            }
            break;
        default: break;
        }
    }
}

// Each camera message moves the listener to the world position and orientation of the camera's
// frame; a camera without a frame leaves it where it was. The two mode messages pause and resume
// the sounds as a whole.
void SoundMicrophone::OnMessage(const CMessage *message) {
    if (!message) {
        return;
    }
    if (camera_.IsRegistered() && message->entry == camera_.GetEntry()) {
        RzCamera *camera = static_cast<RzCamera *>(message->data);
        RzFrame *frame = camera ? RzCameraFrame(camera) : nullptr;
        if (frame) {
            const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
            SoundSetListener(&m->pos, m);
        }
    } else if (pausedRef_.IsRegistered() && message->entry == pausedRef_.GetEntry()) {
        SoundPauseAll();
    } else if (runningRef_.IsRegistered() && message->entry == runningRef_.GetEntry()) {
        SoundResumePaused();
    }
}
