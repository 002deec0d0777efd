// The sound entities of level data: "StreamingAudioHandler" (one streamed
// track on one of the sound layer's stream players, driven by its own
// control event; playlist tracks belong to the music controller),
// "TriggeredSound" (a sound or a track started and stopped by events),
// "SoundMicrophone" (a camera as the listener, and the listener's factors),
// "CSoundPropertyHelper" (the distance ranges of the six sound categories)
// and "SoundStream" (inert).
#ifndef SOUNDBEHAVIOURS_H
#define SOUNDBEHAVIOURS_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "musiccontroller.h"
#include "rzagraph.h"
#include "rzasourcenode.h"

struct RzaObject;
struct RzClumpModel;

// The stream-player calls a track makes, the pool it takes players from and
// the clock its destructor waits with: the audio library's and the sound
// layer's, replaced by tests.
struct TrackPlayerOps {
    void (*setSource)(RzaObject *player, const RzaSourceDesc *source);
    void (*setPosition)(RzaObject *player, const RzaStreamPositionRequest *request);
    void (*setMode)(RzaObject *player, std::uint32_t mode);
    void (*requestState)(RzaObject *player, std::uint32_t state);
    void (*setGain)(RzaObject *player, const RzaGainSelector *selector);
    void (*getPosition)(RzaObject *player, RzaStreamPosition *position);
    std::uint32_t (*getState)(RzaObject *player);
    std::uint32_t (*getPhase)(RzaObject *player);
    RzaObject *(*acquire)();
    void (*release)(RzaObject *player);
    void (*update)();
    void (*commit)();
    void (*process)();
    std::uint32_t (*clockMs)();
    // Gives the processor away for about a millisecond between the rounds of
    // a wait for the player.
    void (*pause)();
};
extern TrackPlayerOps TrackPlayer;
// The real calls (to put back after a test).
extern const TrackPlayerOps kTrackPlayerDefault;

// Requests and reports of a stream player as a track uses them.
enum : std::uint32_t {
    TRACK_REQUEST_STOP = 1,
    TRACK_REQUEST_PLAY = 2,
    TRACK_REQUEST_HOLD = 3,
    TRACK_PLAYER_BUILDING = 2,
    TRACK_PLAYER_STOPPED = 3,
    TRACK_PLAYER_PLAYING = 6,
    TRACK_PLAYER_STOPPING = 8,
    TRACK_PLAYER_IDLE = 9,
    TRACK_PHASE_IDLE = 0,
    TRACK_PHASE_ENDED = 3,
    TRACK_PHASE_PRIMED = 5,
    TRACK_PHASE_PLAYING = 6,
};

// A track's states, and the values of its control event (any other value
// is a MusicFadeValue).
enum TrackState : std::int32_t {
    TRACK_STOPPING = 0,
    TRACK_PLAYING = -1,
    TRACK_PAUSED = -2,
    TRACK_STOPPED = -3,
    TRACK_STARTING = -4,
};
enum TrackControl : std::int32_t {
    TRACK_CONTROL_STOP = 0,
    TRACK_CONTROL_PLAY = -1,
    TRACK_CONTROL_RESUME = -2,
    TRACK_CONTROL_PAUSE = -3,
};

enum StreamingAudioCommand : std::uint32_t {
    STREAM_TRACK_NAME = 0,
    STREAM_FILE_PATH = 1,
    STREAM_PLAYLIST = 2,
    STREAM_FOLLOWS_EFFECT_GAIN = 3,
    STREAM_LOOP = 4,
    STREAM_ANNOUNCE_EVENT = 5,
    STREAM_QUERY_EVENT = 6,
};

// The data of a track's query event: another track of the group sets
// busy when it is busy.
struct TrackQuery {
    std::int32_t busy;
    const class StreamingAudioHandler *asker;
};

class StreamingAudioHandler : public CCommandHandler, public CGameEventListener, public CEventHandler {
public:
    StreamingAudioHandler();
    ~StreamingAudioHandler() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    // Sends the track's control event with the value.
    void SendControl(std::int32_t value);
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void OnMessage(const CMessage *message) override;

    // Linear gain to the stored (inverse-curved) fade target.
    void SetCurveGain(float linear);
    void SetGain(float value);

    std::int32_t State() const { return state_; }
    const std::uint32_t *ControlId() const { return &controlId_; }
    const char *Path() const { return path_; }
    bool InPlaylist() const { return playlist_ != 0; }
    bool HasPlayer() const { return player_ != nullptr; }
    float OutputGain() const { return selector_.gain; }
    float TargetGain() const { return fadeTarget_; }
    float FadeDuration() const { return fadeDuration_; }

    StreamingAudioHandler *nextTrack = nullptr;
    StreamingAudioHandler *previousTrack = nullptr;

private:
    void Control(std::int32_t value);
    void Start();
    void Tick();
    void SetRunning(bool on);
    void GiveUp();
    void Stopped();
    bool Busy() const;

    char *path_ = nullptr;
    char *name_ = nullptr;
    std::uint32_t controlId_ = 0;
    std::int32_t state_ = TRACK_STOPPED;
    RzaGainSelector selector_ = {-1, -1, -1, 1.0f};
    float fadeStart_ = 1.0f;
    float fadeTarget_ = 1.0f;
    float fadeElapsed_ = 0.0f;
    float fadeDuration_ = 0.0f;
    std::int32_t playlist_ = 0;
    std::int32_t followsEffectGain_ = 0;
    std::int32_t loop_ = 0;
    RzaSourceDesc source_ = {};
    RzaObject *player_ = nullptr;
    std::int32_t resume_ = 0;
    RzaStreamPosition position_ = {};
    std::int32_t startWait_ = 0;
    std::uint32_t queryId_ = 0;
    std::uint32_t announceId_ = 0;
    std::uint32_t runTickId_ = 0, pausedTickId_ = 0, sfxGainId_ = 0, streamStoppedId_ = 0;
    CMessageRef pausedRef_;
    CMessageRef runningRef_;
};

enum TriggeredSoundCommand : std::uint32_t {
    TRIGGERED_START_EVENT = 0,
    TRIGGERED_STOP_EVENT = 1,
    TRIGGERED_MINIMUM = 2,
    TRIGGERED_MAXIMUM = 3,
    TRIGGERED_SOUND_NAME = 4,
    TRIGGERED_LOOP = 5,
    TRIGGERED_TIMED = 6,
    TRIGGERED_DURATION = 7,
    TRIGGERED_TRACK_EVENT = 8,
    TRIGGERED_DUCK_GAIN = 9,
    TRIGGERED_DISTANCE_VOLUME = 10,
    TRIGGERED_CINEMA_BARS = 11,
    TRIGGERED_SKIPPABLE = 12,
    TRIGGERED_INPUT_WHILE = 13,
    TRIGGERED_INPUT_AFTER = 14,
};

// A triggered sound reaches whoever holds the pad (its position, its input
// groups, a pad read) through the pad slots of the hero's face, which the
// player registers (heroface.h).
class TriggeredSound : public CCommandHandler, public CGameEventListener {
public:
    explicit TriggeredSound(const CCommandPacket &packet);
    ~TriggeredSound() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The distance fade's gain field for a squared distance and master gain.
    std::int32_t DistanceGainField(float distanceSquared, float masterGain) const;
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }

private:
    void Start(const void *data);
    void Stop();
    void Tick();
    void TrackStopped();
    void SetTick(bool on);
    void SendTrack(std::int32_t value);

    RzClumpModel *model_ = nullptr;
    std::uint32_t startId_ = 0, stopId_ = 0, trackId_ = 0;
    float duckGain_ = 1.0f;
    std::int32_t lastDistanceValue_ = 0;
    std::int32_t soundId_ = -1;
    std::int32_t loop_ = 0, timed_ = 0;
    float elapsed_ = 0.0f, duration_ = 0.0f;
    float position_[3] = {};
    std::int32_t hasPosition_ = 0;
    std::int32_t distanceVolume_ = 0, cinemaBars_ = 0, skippable_ = 0, heroDead_ = 0;
    std::int32_t ticks_ = 0;
    std::int32_t inputWhile_ = 0xFFFF, inputAfter_ = 0;
    float minimum_ = 1e-5f * 10.0f, maximum_ = 10000.0f * 10.0f;
    std::int32_t handle_ = -1;
    std::uint32_t heroDeadId_ = 0, runTickId_ = 0, streamStoppedId_ = 0;
};

enum SoundMicrophoneCommand : std::uint32_t {
    MICROPHONE_CAMERA_MESSAGE = 0,
    MICROPHONE_PRIORITY = 1,
    MICROPHONE_DEVICE_VOLUME = 2,
    MICROPHONE_DOPPLER = 3,
    MICROPHONE_DISTANCE = 4,
    MICROPHONE_ROLLOFF = 5,
};

class SoundMicrophone : public CCommandHandler, public CEventHandler {
public:
    SoundMicrophone();
    ~SoundMicrophone() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

private:
    CMessageRef camera_;
    std::uint16_t priority_ = 0xFFFF;
    float deviceVolume_ = 0.5f;
    float doppler_ = 1.0f;
    float distance_ = 0.1f;
    float rolloff_ = 60.0f;
    std::int32_t unused6_ = 0, unused7_ = 0;
    float unused8_ = -10000.0f;
    CMessageRef pausedRef_;
    CMessageRef runningRef_;
};

#endif
