// The music: one playlist of streamed tracks ("StreamingAudioHandler"s with
// the playlist flag), driven by the music game events ("iMsgMusicResume",
// "iMsgMusicFade", "iMsgMusicNext", ...), and the gain curve the music
// follows. The controller is made on first use and deleted at every level
// unload.
#ifndef MUSICCONTROLLER_H
#define MUSICCONTROLLER_H

#include <cstdint>

#include "gameeventlistener.h"

class StreamingAudioHandler;

// A packed fade: bits 10-15 the target gain × 63, bits 0-9 the time in
// hundredths of a second. Gain field 0 is a fade-out.
using MusicFadeValue = std::uint32_t;
enum : std::uint32_t {
    MUSIC_FADE_TIME_BITS = 10,
    MUSIC_FADE_TIME_MASK = 1023,
    MUSIC_FADE_GAIN_MASK = 63,
};
// The longest fade, seconds.
constexpr float kMusicLongestFade = 10.23f;

// Gain in 0..1 (× 63, at most 63) and seconds (hundredths, at most 1023).
MusicFadeValue MusicFadePack(float gain, float seconds);
// Its parts: gain field / 63 and time field in seconds.
float MusicFadeGain(MusicFadeValue value);
float MusicFadeSeconds(MusicFadeValue value);

// The controller gain's output gain: a line to 0.9 at 0.7, then a steep one
// capped at 1.0 (its upper branch rises ten times faster than the inverse
// curve's, so 0.8 already gives 1.0; kept as the game has it).
float MusicCurve(float gain);
// Linear gain to stored gain (0 below 0.01).
float MusicInverseCurve(float linear);

class MusicController final : public CGameEventListener {
public:
    MusicController();
    ~MusicController();
    MusicController(const MusicController &) = delete;
    MusicController &operator=(const MusicController &) = delete;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    float CurvedGain() const { return MusicCurve(gain_); }
    // Stores the inverse curve of the linear gain.
    void SetGain(float linear) { gain_ = MusicInverseCurve(linear); }
    float Gain() const { return gain_; }

    void AddTrack(StreamingAudioHandler *track);
    void RemoveTrack(StreamingAudioHandler *track);
    StreamingAudioHandler *First() const { return first_; }
    StreamingAudioHandler *Current() const { return current_; }
    StreamingAudioHandler *Next() const { return next_; }
    bool Stopping() const { return stopping_ != 0; }

private:
    void Step(bool forward, bool fade, bool slow, const void *data);
    void Send(const char *name, void *data = nullptr);
    void WaitForStop();

    float gain_ = 1.0f;
    StreamingAudioHandler *first_ = nullptr;
    StreamingAudioHandler *last_ = nullptr;
    StreamingAudioHandler *current_ = nullptr;
    StreamingAudioHandler *next_ = nullptr;
    std::int32_t stopping_ = 0;
    std::uint32_t ids_[13] = {};
    std::uint32_t streamStoppedId_ = 0;
};

// The controller, made on first use (null only when memory ran out).
MusicController *GetMusicController();
// Deletes it (level unload).
void DeleteMusicController();

#endif
