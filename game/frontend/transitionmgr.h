// "CTransitionMgr": the level's sequencer of its three framed moments. The
// level start (after the level loaded), the level end (an objective ended
// the level) and the death of the hero each take the pad away, may duck the
// music and play a voice-over stream, run one screen transition, move the
// cinema bars and dolly cameras through game events, and then finish: the
// start gives the pad and HUD back, the end goes to the shell level, the
// death loads the level again.
#ifndef TRANSITIONMGR_H
#define TRANSITIONMGR_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"

enum TransitionPhaseId : std::int32_t {
    TRANSITION_LEVEL_START = 0,
    TRANSITION_LEVEL_END = 1,
    TRANSITION_DEATH = 2,
    TRANSITION_IDLE = 3,
};

// The states of a phase's parts (stream, transition, music, bars, end).
enum TransitionStepState : std::int32_t {
    TRANSITION_STEP_NOT_STARTED = 0,
    TRANSITION_STEP_RUNNING = 1,
    TRANSITION_STEP_MUSIC_FADING = 2,
    TRANSITION_STEP_DONE = 3,
};

// The commands of the "CTransitionMgr" section: the first nine set the level
// start, the next nine (+ 9) the level end, five (+ 18) the death.
enum TransitionCommand : std::uint32_t {
    TRANSITION_KIND = 0,           // integer 0-5
    TRANSITION_DELAY = 1,          // float seconds
    TRANSITION_STREAM_EVENT = 2,   // name
    TRANSITION_STREAM_DELAY = 3,   // float, at most 10.23
    TRANSITION_VOLUME_SCALE = 4,   // float, at least 0.1
    TRANSITION_INPUT_OFF = 5,      // integer
    TRANSITION_BLOCK_PAUSE = 6,    // integer
    TRANSITION_SKIPPABLE = 7,      // integer
    TRANSITION_TRANSMISSION = 8,   // integer
    TRANSITION_PHASE_STRIDE = 9,
    TRANSITION_SHUTTER_1 = 23,     // floats
    TRANSITION_SHUTTER_2 = 24,
    TRANSITION_SHUTTER_3 = 25,
    TRANSITION_STATIC_JITTER = 26,
    TRANSITION_STATIC_INTERVAL = 27,
    TRANSITION_STATIC_DURATION = 28,
    TRANSITION_FADE_DELAY = 29,
    TRANSITION_FADE_TIME = 30,
};

// The packed music fade of "iMsgMusicFade": the gain × 63 (at most 63) above
// the time in hundredths of a second (at most 1023).
std::uint32_t TransitionMusicFade(float gain, float seconds);

// Seams: the pad's newly pressed buttons, and whether sound is on. Replaced
// by tests.
extern std::uint16_t (*TransitionPadPressed)();
extern bool (*TransitionSoundEnabled)();
// Test switch for the running-game checks that drive the hero from their
// first ticks: while set, a level start hands the pad, the pause menu and
// the HUD back at once (no effect, no music, no briefing, no objectives).
extern bool TransitionSkipLevelStart;

class CTransitionMgr : public CEventHandler, public CCommandHandler, public CGameEventListener {
public:
    CTransitionMgr();
    ~CTransitionMgr() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The end callback of every effect it starts: data is a phase's
    // transition state, which becomes done.
    static void TransitionDone(void *data);

    std::int32_t Phase() const { return phase_; }
    std::int32_t TransitionState(std::int32_t phase) const { return transitionState_[phase]; }
    // The end callback's data for the phase (for tests).
    std::int32_t *TransitionStateAddress(std::int32_t phase) { return &transitionState_[phase]; }
    float StreamDelay(std::int32_t phase) const { return streamDelay_[phase]; }
    float VolumeScale(std::int32_t phase) const { return volumeScale_[phase]; }

private:
    void StartLevel();
    void EndLevel();
    void Die();
    void Tick();
    void StartScreenTransition(std::int32_t kind);
    void FinishPhase();
    void TakePad(std::int32_t groups);
    void Duck(std::int32_t phase, float curved);
    void RestoreMasterGain();
    void SendStream(std::int32_t phase, std::int32_t value);
    void SendCinemaExtend();
    bool SkipAsked() const;

    std::int32_t phase_ = TRANSITION_IDLE;
    float elapsed_[3] = {};
    std::int32_t streamState_[3] = {};
    std::int32_t transitionState_[3] = {};
    std::int32_t musicState_[3] = {};
    std::int32_t barsState_[3] = {};
    std::int32_t endState_[3] = {};
    std::int32_t inputGroupsOff_[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::int32_t blockPause_[3] = {1, 1, 1};
    std::int32_t skippable_[3] = {};
    std::int32_t transmission_[3] = {};
    std::uint32_t streamEvent_[3] = {};
    float streamDelay_[3] = {};
    float volumeScale_[3] = {1.0f, 1.0f, 1.0f};
    std::int32_t kind_[3] = {};
    float transitionDelay_[3] = {};
    float savedMasterGain_ = 1.0f;
    float shutter_[3] = {};
    float staticParameters_[3][3] = {};
    float fadeDelay_ = 0.0f;
    float fadeTime_ = 0.0f;
    std::int32_t skipCounter_ = 0;
    float deathTimer_ = 0.0f;
    std::uint32_t runTickId_ = 0, pausedTickId_ = 0, streamStoppedId_ = 0, musicStoppedId_ = 0, endOfLevelId_ = 0,
                  heroDeadId_ = 0;
    CMessageRef afterLoadRef_;
};

CCommandHandler *CTransitionMgrCreate(const CCommandPacket &packet);

#endif
