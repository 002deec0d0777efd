/*
 * Runs a level's start, end and death as one state machine with a single active phase, whose
 * number indexes the per-phase arrays of settings and step states. ApplyCommands fills the
 * settings; the after-load message, the end-of-level event or the hero's death then opens a phase
 * and subscribes the running tick. Tick starts the stream, the screen transition and the music
 * fade when their time comes, while end callbacks and "stopped" events mark them done. Once
 * stream, transition and music are all done, FinishPhase hands control back or requests a level,
 * and the phase returns to idle.
 */
#include "transitionmgr.h"

#include <initializer_list>
#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamesound.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "memcard.h"
#include "message.h"
#include "musiccontroller.h"
#include "padinput.h"
#include "pausemenu.h"
#include "screenefx.h"

namespace {

const CEntityClassRegistration registration("CTransitionMgr", CTransitionMgrCreate);

// The one live sequencer: an effect's end callback writes only into it.
CTransitionMgr *LiveTransitionMgr = nullptr;

constexpr std::int32_t kDeathInputGroups = 0xFFEF;  // everything but the look stick
// Counted in ticks, not seconds. The test is "greater than", so the 51st tick of a phase is the
// first that can be skipped.
constexpr std::int32_t kSkipTicks = 50;
constexpr std::uint16_t kSkipButtons = 0x01 | 0x40;
// Counted from the end of the death's screen transition, not from the death itself.
constexpr float kDeathLongest = 4.0f;
constexpr int kEffectPriority = 2;

// Looks the id up by name on every call, so a one-off event needs no member. Callers pass
// addresses of locals as data, which a listener must not keep.
void Send(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), data);
}

void SendFade(float gain, float seconds) {
    std::uint32_t value = TransitionMusicFade(gain, seconds);
    Send("iMsgMusicFade", &value);
}

// With no music controller the gain reads 0, which the phases take as "no music to fade" and mark
// that part done at once.
float CurvedGain() {
    const MusicController *music = GetMusicController();
    return music ? music->CurvedGain() : 0.0f;
}

void SetWeaponDisplay(std::int32_t on) { HeroShowWeaponOnHud(on); }

bool SoundOn() { return SoundIsEnabled(); }

} // namespace

std::uint16_t (*TransitionPadPressed)() = GetPadButtonsPressed;
bool (*TransitionSoundEnabled)() = SoundOn;
bool TransitionSkipLevelStart = false;

std::uint32_t TransitionMusicFade(float gain, float seconds) { return MusicFadePack(gain, seconds); }

// Returns null when memory runs out instead of throwing. The packet is not read here; its settings
// arrive through ApplyCommands.
CCommandHandler *CTransitionMgrCreate(const CCommandPacket &) { return new (std::nothrow) CTransitionMgr(); }

// Subscribes just the two events that can open a phase. The other ids are merely resolved, so that
// a phase can subscribe them when it needs them and OnGameEvent can compare against them.
CTransitionMgr::CTransitionMgr() {
    afterLoadRef_.Register("iMsgAfterLevelLoad", nullptr);
    Link(afterLoadRef_, nullptr, 0x8000);
    SubscribeGameEventByName(this, &heroDeadId_, "HeroIsDead");
    SubscribeGameEventByName(this, &endOfLevelId_, "iMsgEndOfLevel");
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
    GameEventIdFromName(&streamStoppedId_, "iMsgStreamStopped");
    GameEventIdFromName(&musicStoppedId_, "iMsgMusicStopped");
    // The newest instance takes over the effect callbacks from an older one.
    LiveTransitionMgr = this;
}

CTransitionMgr::~CTransitionMgr() {
    // A newer instance may already have registered itself, and it must keep receiving callbacks.
    // When this was the live one, an effect that ends later finds null and TransitionDone returns
    // without writing.
    if (LiveTransitionMgr == this) {
        LiveTransitionMgr = nullptr;
    }
    for (std::uint32_t *id :
         {&runTickId_, &pausedTickId_, &streamStoppedId_, &musicStoppedId_, &endOfLevelId_, &heroDeadId_}) {
        UnsubscribeGameEvent(this, id);
    }
    Unlink(afterLoadRef_);
}

// Commands below 23 split into a phase (command / 9) and a field (command % 9): command 12 is
// phase 1, field 3, the stream delay of the level end. The limit of 23 leaves the death its first
// five fields, 18 to 22. A value of the wrong type leaves the setting as it was.
void CTransitionMgr::ApplyCommands(const CCommandPacket &packet) {
    const bool sound = TransitionSoundEnabled();
    for (CCommandPacketReader r(packet, "CTransitionMgr"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        std::int32_t integer = 0;
        float real = 0.0f;
        const bool hasInt = entry.GetInt32(&integer);
        const bool hasFloat = entry.GetFloat(&real);
        if (command < 23) {
            const std::int32_t phase = static_cast<std::int32_t>(command / TRANSITION_PHASE_STRIDE);
            const std::uint32_t field = command % TRANSITION_PHASE_STRIDE;
            switch (field) {
            case TRANSITION_KIND:
                if (hasInt) {
                    kind_[phase] = integer;
                }
                break;
            case TRANSITION_DELAY:
                if (hasFloat) {
                    transitionDelay_[phase] = real;
                }
                break;
            case TRANSITION_STREAM_EVENT:
                // With sound off the id stays 0, and the phases then run as if no stream had been
                // named.
                if (sound) {
                    GameEventIdFromName(&streamEvent_[phase], entry.GetString());
                }
                break;
            case TRANSITION_STREAM_DELAY:
                if (sound && hasFloat) {
                    // This delay is also the length of the music fade that ducks for the stream,
                    // so it may not exceed the longest fade that can be sent.
                    streamDelay_[phase] = real > kMusicLongestFade ? kMusicLongestFade : real;
                }
                break;
            case TRANSITION_VOLUME_SCALE:
                if (sound && hasFloat) {
                    // The floor keeps ducking from silencing the sound: a scale of 0 becomes 0.1.
                    volumeScale_[phase] = real < 0.1f ? 0.1f : real;
                }
                break;
            // The death phase's pad, pause and flags are fixed.
            case TRANSITION_INPUT_OFF:
                if (hasInt && phase < TRANSITION_DEATH) {
                    // The setting is on or off, not a mask: 1 and 5 alike take all sixteen group
                    // bits, and 0 takes none.
                    inputGroupsOff_[phase] = integer ? 0xFFFF : 0;
                }
                break;
            case TRANSITION_BLOCK_PAUSE:
                if (hasInt && phase < TRANSITION_DEATH) {
                    blockPause_[phase] = integer ? 1 : 0;
                }
                break;
            case TRANSITION_SKIPPABLE:
                if (hasInt && phase < TRANSITION_DEATH) {
                    skippable_[phase] = integer ? 1 : 0;
                }
                break;
            case TRANSITION_TRANSMISSION:
                if (hasInt && phase < TRANSITION_DEATH) {
                    transmission_[phase] = integer ? 1 : 0;
                }
                break;
            default: break;
            }
            continue;
        }
        if (!hasFloat) {
            continue;
        }
        switch (command) {
        case TRANSITION_SHUTTER_1:
        case TRANSITION_SHUTTER_2:
        case TRANSITION_SHUTTER_3: shutter_[command - TRANSITION_SHUTTER_1] = real; break;
        case TRANSITION_STATIC_JITTER:
        case TRANSITION_STATIC_INTERVAL:
        case TRANSITION_STATIC_DURATION:
            // Kinds 2, 3 and 4 read a row each, but the level sets one value for all of them.
            // Command 27, for example, writes column 1 of all three rows.
            for (auto &kind : staticParameters_) {
                kind[command - TRANSITION_STATIC_JITTER] = real;
            }
            break;
        case TRANSITION_FADE_DELAY: fadeDelay_ = real; break;
        case TRANSITION_FADE_TIME: fadeTime_ = real; break;
        default: break;
        }
    }
}

void CTransitionMgr::OnMessage(const CMessage *message) {
    if (message && afterLoadRef_.IsRegistered() && message->entry == afterLoadRef_.GetEntry()) {
        StartLevel();
    }
}

// Compares the address with the live instance's own states and does not write through it, so a
// callback meant for another instance changes nothing.
void CTransitionMgr::TransitionDone(void *data) {
    CTransitionMgr *live = LiveTransitionMgr;
    if (!live) {
        return;
    }
    for (std::int32_t &state : live->transitionState_) {
        if (&state == data) {
            state = TRANSITION_STEP_DONE;
        }
    }
    // A switch-off leaves only the screen effects drawn over black; at the
    // level start the picture has to come back for play.
    const std::int32_t start = TRANSITION_LEVEL_START;
    if (data == &live->transitionState_[start] && live->phase_ == start &&
        (live->kind_[start] == 2 || live->kind_[start] == 3)) {
        Send("iMsgScreenEfxRenderOn");
    }
}

void CTransitionMgr::TakePad(std::int32_t groups) { HeroHoldPad(groups); }

// Lowers the music over the stream's delay, so it is down when the stream begins, and all other
// sound within a second. The master gain has to be saved before it is scaled, since
// RestoreMasterGain returns to that value: 0.8 with a scale of 0.5 plays at 0.4 and goes back to
// 0.8. A music gain of 0 sends no fade.
void CTransitionMgr::Duck(std::int32_t phase, float curved) {
    if (curved > 0.0f) {
        SendFade(curved * volumeScale_[phase], streamDelay_[phase]);
    }
    savedMasterGain_ = SoundGetMasterGain();
    SoundSetMasterGain(savedMasterGain_ * volumeScale_[phase]);
    SoundFadeAllTo(savedMasterGain_ * volumeScale_[phase], 1.0f);
}

// Brings back the master gain only; ducked music is raised separately, by FinishPhase at the level
// start.
void CTransitionMgr::RestoreMasterGain() {
    SoundSetMasterGain(savedMasterGain_);
    SoundFadeAllTo(savedMasterGain_, 1.0f);
}

// The event itself is chosen by the level. Tick sends -1 to start the stream, and 0 is sent to
// stop it.
void CTransitionMgr::SendStream(std::int32_t phase, std::int32_t value) {
    SendGameEvent(&streamEvent_[phase], &value);
}

void CTransitionMgr::SendCinemaExtend() {
    std::int32_t phase = phase_;
    Send("iMsgCinemaBarsExtend", &phase);
}

// Tests newly pressed buttons at this moment, so a press during the first 50 ticks is not
// remembered.
bool CTransitionMgr::SkipAsked() const {
    return skipCounter_ > kSkipTicks && (TransitionPadPressed() & kSkipButtons) != 0;
}

void CTransitionMgr::StartLevel() {
    const std::int32_t p = TRANSITION_LEVEL_START;
    if (TransitionSkipLevelStart) {
        phase_ = TRANSITION_IDLE;
        HeroReleasePad(false);
        PauseMenuAllow();
        Send("iMsgStartHud");
        SetWeaponDisplay(1);
        return;
    }
    phase_ = p;
    skipCounter_ = 0;
    deathTimer_ = 0.0f;
    elapsed_[p] = 0.0f;
    streamState_[p] = transitionState_[p] = musicState_[p] = barsState_[p] = TRANSITION_STEP_NOT_STARTED;
    // Counting the end step as done lets Tick finish this phase directly, without the pause that
    // closes a level end.
    endState_[p] = TRANSITION_STEP_DONE;
    SubscribeGameEvent(this, &runTickId_);
    TakePad(inputGroupsOff_[p]);
    if (blockPause_[p]) {
        PauseMenuDisallow();
    }
    if (TransitionSoundEnabled()) {
        Send("iMsgMusicResume");
        // The start does not wait for music, which plays on into the level.
        musicState_[p] = TRANSITION_STEP_DONE;
        // With a stream, the stream and bars states stay "not started": Tick starts the stream
        // after its delay and extends the bars once the transition is done.
        if (streamEvent_[p]) {
            Duck(p, CurvedGain());
            if (transmission_[p]) {
                Send("iMsgReceiveTransmission");
            }
            Send("iMsgStartDollyCam");
        } else {
            // Without a stream just the screen transition is left to wait for.
            streamState_[p] = barsState_[p] = TRANSITION_STEP_DONE;
            Send("iMsgShowTitle");
        }
    } else {
        musicState_[p] = streamState_[p] = barsState_[p] = TRANSITION_STEP_DONE;
    }
    if (transitionDelay_[p] == 0.0f) {
        StartScreenTransition(kind_[p]);
    } else {
        // The picture stays black until the delay has passed; Tick turns the effects' rendering on
        // again before it starts the transition.
        Send("ClearBackgroundBlack");
        Send("iMsgScreenEfxRenderOff");
    }
}

void CTransitionMgr::EndLevel() {
    // A death under way reloads the level, so an objective that ends now must not redirect it to
    // the shell.
    if (phase_ == TRANSITION_DEATH) {
        return;
    }
    const std::int32_t p = TRANSITION_LEVEL_END;
    // Nothing subscribes this again after the constructor, so one instance ends its level at most
    // once.
    UnsubscribeGameEvent(this, &endOfLevelId_);
    phase_ = p;
    const bool sound = TransitionSoundEnabled();
    if (sound) {
        streamState_[p] = TRANSITION_STEP_NOT_STARTED;
    }
    // The end step left as "not started" is what makes Tick pause the game before this phase
    // finishes.
    transitionState_[p] = musicState_[p] = barsState_[p] = endState_[p] = TRANSITION_STEP_NOT_STARTED;
    SubscribeGameEvent(this, &runTickId_);
    TakePad(inputGroupsOff_[p]);
    skipCounter_ = 0;
    deathTimer_ = 0.0f;
    if (blockPause_[p]) {
        PauseMenuDisallow();
    }
    HeroLeaveScope();
    if (sound) {
        const float g = CurvedGain();
        if (streamEvent_[p]) {
            SendCinemaExtend();
            barsState_[p] = TRANSITION_STEP_RUNNING;
            if (transmission_[p]) {
                Send("iMsgReceiveTransmission");
            }
            // Running here means "still to be faded out": Tick fades the music once the stream is
            // done and the transition has started.
            musicState_[p] = g > 0.0f ? TRANSITION_STEP_RUNNING : TRANSITION_STEP_DONE;
            Duck(p, g);
            Send("iMsgStartEndDollyCam");
        } else {
            musicState_[p] = g > 0.0f ? TRANSITION_STEP_RUNNING : TRANSITION_STEP_DONE;
            streamState_[p] = TRANSITION_STEP_DONE;
            Send("iMsgDisableHud");
            SetWeaponDisplay(0);
            SendCinemaExtend();
            barsState_[p] = TRANSITION_STEP_RUNNING;
        }
    } else {
        musicState_[p] = streamState_[p] = barsState_[p] = TRANSITION_STEP_DONE;
    }
    // Without a transition there is nothing to time, so the phase does not sit through the
    // transition delay.
    if (kind_[p] == 0) {
        transitionState_[p] = TRANSITION_STEP_DONE;
    }
}

// Death may interrupt either other phase, so that phase's stream, cinema bars and dolly camera are
// stopped before phase_ changes; afterwards their phase number would be lost.
void CTransitionMgr::Die() {
    const bool sound = TransitionSoundEnabled();
    if (phase_ == TRANSITION_LEVEL_START || phase_ == TRANSITION_LEVEL_END) {
        if (sound) {
            SendStream(phase_, 0);
        }
        Send("iMsgCinemaBarsDisable");
        Send(phase_ == TRANSITION_LEVEL_START ? "iMsgStopDollyCam" : "iMsgStopEndDollyCam");
    } else {
        // An interrupted start or end already has the running tick; from idle it must be
        // subscribed here.
        SubscribeGameEvent(this, &runTickId_);
    }
    const std::int32_t p = TRANSITION_DEATH;
    phase_ = p;
    if (sound) {
        streamState_[p] = musicState_[p] = TRANSITION_STEP_NOT_STARTED;
    }
    transitionState_[p] = TRANSITION_STEP_NOT_STARTED;
    // The death uses no cinema bars and no pause before its end, so both steps begin as done.
    barsState_[p] = endState_[p] = TRANSITION_STEP_DONE;
    TakePad(kDeathInputGroups);
    skipCounter_ = 0;
    deathTimer_ = 0.0f;
    PauseMenuDisallow();
    Send("iMsgDisableHud");
    SetWeaponDisplay(0);
    if (sound) {
        const float g = CurvedGain();
        if (streamEvent_[p]) {
            // Only the music is lowered here; unlike Duck, this leaves the master gain as it is.
            if (g > 0.0f) {
                SendFade(g * volumeScale_[p], streamDelay_[p]);
                musicState_[p] = TRANSITION_STEP_RUNNING;
            } else {
                musicState_[p] = TRANSITION_STEP_DONE;
            }
        } else {
            musicState_[p] = g > 0.0f ? TRANSITION_STEP_RUNNING : TRANSITION_STEP_DONE;
            streamState_[p] = TRANSITION_STEP_DONE;
        }
    } else {
        musicState_[p] = streamState_[p] = TRANSITION_STEP_DONE;
    }
    if (kind_[p] == 0) {
        transitionState_[p] = TRANSITION_STEP_DONE;
    }
}

void CTransitionMgr::StartScreenTransition(std::int32_t kind) {
    // The address goes to the effect as callback data, and TransitionDone recognises the phase by
    // it. The state becomes running before the effect is started, so a callback during the start
    // call would not be overwritten.
    std::int32_t *state = &transitionState_[phase_];
    if (kind == 0) {
        *state = TRANSITION_STEP_DONE;
        return;
    }
    *state = TRANSITION_STEP_RUNNING;
    int started = 0;
    // Kinds 2, 3 and 4 use rows 0, 1 and 2. For other kinds the pointer is null and their cases do
    // not touch it.
    const float *s = kind >= 2 && kind <= 4 ? staticParameters_[kind - 2] : nullptr;
    switch (kind) {
    case 1:
        started = ScreenEfxStartShutter(shutter_[0], shutter_[1], shutter_[2], TransitionDone, state, kEffectPriority);
        break;
    case 2:
        started = ScreenEfxStartTvStatic(s[0], s[1], s[2], TransitionDone, state, TV_STATIC_SWITCH_OFF,
                                         kEffectPriority);
        break;
    case 3:
        started = ScreenEfxStartTvStatic(s[0], s[1], s[2], TransitionDone, state,
                                         TV_STATIC_STATIC | TV_STATIC_SWITCH_OFF, kEffectPriority);
        break;
    case 4:
        started = ScreenEfxStartStaticToBlack(s[0], s[1], s[2], fadeDelay_, fadeTime_, TransitionDone, state,
                                              kEffectPriority);
        break;
    case 5:
        // Takes nothing from the level data: black whose fourth component goes from 255 to 0 over
        // a fixed 2 seconds.
        started = ScreenEfxStartColourFade({0, 0, 0, 255}, {0, 0, 0, 0}, 2.0f, TransitionDone, state,
                                           kEffectPriority);
        break;
    default: LogPrintf(LOG_WARNING, "CTransitionMgr: transition kind %d is unknown\n", static_cast<int>(kind)); break;
    }
    // A transition that cannot run counts as done: the phase goes on
    // instead of holding the pad for ever.
    if (!started) {
        // An unknown kind was already logged in the switch, so only a refused known one is
        // reported here.
        if (kind >= 1 && kind <= 5) {
            LogPrintf(LOG_WARNING, "CTransitionMgr: transition kind %d was refused\n", static_cast<int>(kind));
        }
        *state = TRANSITION_STEP_DONE;
    }
}

void CTransitionMgr::FinishPhase() {
    const std::int32_t p = phase_;
    // EndLevel and Die do not clear the elapsed time themselves, so it is left at zero for the
    // phase's next run.
    elapsed_[p] = 0.0f;
    if (p == TRANSITION_LEVEL_START) {
        HeroReleasePad(true);
        PauseMenuAllow();
        if (TransitionSoundEnabled()) {
            const float g = CurvedGain();
            // Raises the music from its ducked level to the full curved gain within a second.
            if (g > 0.0f) {
                SendFade(g, 1.0f);
            }
        }
        // If a stream was played with the bars out, Tick has already sent the retract event, and
        // the HUD is not started from here.
        if (!streamEvent_[p] || barsState_[p] == TRANSITION_STEP_NOT_STARTED) {
            Send("iMsgStartHud");
            SetWeaponDisplay(1);
            std::int32_t objectives[2] = {1, -1};
            Send("iMsgEnabledObjectives", objectives);
        }
        Send("iMsgStopDollyCam");
    } else if (p == TRANSITION_LEVEL_END) {
        if (CLevelManager *levels = GetLevelManager()) {
            levels->RequestLevel(LEVEL_SHELL);
        }
    } else if (p == TRANSITION_DEATH) {
        // The input lock is lifted before the current level is requested again.
        HeroSetInputGroupLock(0);
        if (CLevelManager *levels = GetLevelManager()) {
            levels->RequestLevel(levels->CurrentLevel());
        }
    }
    // Idle also makes a running tick that still arrives unsubscribe itself.
    phase_ = TRANSITION_IDLE;
}

// The completion test comes first, so a step that ends further down is noticed on the next tick.
// The rest follows in order: death limit, skip, bars, stream, transition, music.
void CTransitionMgr::Tick() {
    if (phase_ < TRANSITION_LEVEL_START || phase_ > TRANSITION_DEATH) {
        UnsubscribeGameEvent(this, &runTickId_);
        return;
    }
    const std::int32_t p = phase_;
    const bool sound = TransitionSoundEnabled();
    if (streamState_[p] == TRANSITION_STEP_DONE && transitionState_[p] == TRANSITION_STEP_DONE &&
        musicState_[p] == TRANSITION_STEP_DONE) {
        if (barsState_[p] == TRANSITION_STEP_RUNNING) {
            Send("iMsgCinemaBarsRetract");
            barsState_[p] = TRANSITION_STEP_DONE;
        }
        // Only the level end gets here with this step open. The paused tick is subscribed before
        // the mode changes, because it carries the phase to its end from OnGameEvent once the game
        // is paused.
        if (endState_[p] == TRANSITION_STEP_NOT_STARTED) {
            SubscribeGameEvent(this, &pausedTickId_);
            if (sound) {
                SoundStopAllSounds();
            }
            SetPausedMode();
            MenuInputLockFrames = 4;
            endState_[p] = TRANSITION_STEP_DONE;
            return;
        }
        if (endState_[p] == TRANSITION_STEP_DONE) {
            FinishPhase();
            UnsubscribeGameEvent(this, &runTickId_);
        }
        return;
    }
    // Keeps a stream or a music fade that never reports its end from holding the death for ever:
    // at 4 seconds all parts count as done, and the next tick finishes the phase.
    if (p == TRANSITION_DEATH && transitionState_[p] == TRANSITION_STEP_DONE) {
        deathTimer_ += FrameTime;
        if (deathTimer_ >= kDeathLongest) {
            streamState_[p] = transitionState_[p] = musicState_[p] = TRANSITION_STEP_DONE;
        }
    }
    ++skipCounter_;
    const bool skip = SkipAsked();
    if (sound && skippable_[p] && skip) {
        // A running stream is asked to stop, and its "stopped" event then completes the step and
        // restores the gain. One that has not begun will send no such event, so both are done
        // here.
        if (streamState_[p] == TRANSITION_STEP_RUNNING) {
            SubscribeGameEvent(this, &streamStoppedId_);
            SendStream(p, 0);
        } else if (streamState_[p] == TRANSITION_STEP_NOT_STARTED) {
            streamState_[p] = TRANSITION_STEP_DONE;
            RestoreMasterGain();
        }
    }
    // Only a level start with a stream leaves the bars for this point; the other phases settle
    // them when they begin.
    if (barsState_[p] == TRANSITION_STEP_NOT_STARTED && transitionState_[p] == TRANSITION_STEP_DONE) {
        SendCinemaExtend();
        barsState_[p] = TRANSITION_STEP_RUNNING;
    }
    // A lost controller pauses the game only after the opening transition has finished.
    if (p == TRANSITION_LEVEL_START && transitionState_[p] == TRANSITION_STEP_DONE && IsControllerLostPause()) {
        SetPausedMode();
    }
    elapsed_[p] += FrameTime;
    if (sound && streamState_[p] == TRANSITION_STEP_NOT_STARTED && elapsed_[p] >= streamDelay_[p]) {
        // Subscribing and marking the stream as running come before the start event, so a
        // "stopped" event sent straight back is neither missed nor overwritten.
        SubscribeGameEvent(this, &streamStoppedId_);
        streamState_[p] = TRANSITION_STEP_RUNNING;
        SendStream(p, -1);
    }
    if (transitionState_[p] == TRANSITION_STEP_NOT_STARTED) {
        // A skip ends the wait, not the effect: the elapsed time jumps to the delay, so the
        // transition starts in this tick and runs its full length. This works with sound off too.
        if (skippable_[p] && skip) {
            elapsed_[p] = transitionDelay_[p];
        }
        if (elapsed_[p] >= transitionDelay_[p]) {
            if (p == TRANSITION_LEVEL_START) {
                Send("iMsgScreenEfxRenderOn");
            }
            StartScreenTransition(kind_[p]);
        }
    }
    // The separate fading state keeps the fade from being sent again each tick while the music's
    // "stopped" event is awaited.
    if (sound && p != TRANSITION_LEVEL_START && musicState_[p] == TRANSITION_STEP_RUNNING &&
        streamState_[p] == TRANSITION_STEP_DONE && transitionState_[p] != TRANSITION_STEP_NOT_STARTED) {
        if (CurvedGain() > 0.0f) {
            musicState_[p] = TRANSITION_STEP_MUSIC_FADING;
            SubscribeGameEvent(this, &musicStoppedId_);
            SendFade(0.0f, 1.0f);
        } else {
            musicState_[p] = TRANSITION_STEP_DONE;
        }
    }
}

void CTransitionMgr::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Zero is the value of an id that was never resolved, so it must not be compared with the
    // members below.
    if (id == 0) {
        return;
    }
    if (id == runTickId_) {
        Tick();
    } else if (id == pausedTickId_) {
        // FinishPhase sets the phase to idle, so later paused ticks fail this test and the shell
        // level is requested once.
        if (phase_ == TRANSITION_LEVEL_END && endState_[phase_] == TRANSITION_STEP_DONE) {
            FinishPhase();
            UnsubscribeGameEvent(this, &runTickId_);
        }
    } else if (id == streamStoppedId_) {
        // The data names the stream that stopped; another stream's end is ignored. The phase check
        // must come before the array access, because idle is 3 and the arrays have three elements.
        if (TransitionSoundEnabled() && phase_ <= TRANSITION_DEATH && data &&
            *static_cast<const std::uint32_t *>(data) == streamEvent_[phase_]) {
            UnsubscribeGameEvent(this, &streamStoppedId_);
            streamState_[phase_] = TRANSITION_STEP_DONE;
            RestoreMasterGain();
        }
    } else if (id == musicStoppedId_) {
        if (TransitionSoundEnabled()) {
            UnsubscribeGameEvent(this, &musicStoppedId_);
            // The music may stop after the phase has already finished, for example by the death's
            // time limit, and idle must not index the array.
            if (phase_ <= TRANSITION_DEATH) {
                musicState_[phase_] = TRANSITION_STEP_DONE;
            }
        }
    } else if (id == endOfLevelId_) {
        EndLevel();
    } else if (id == heroDeadId_) {
        Die();
    }
}
