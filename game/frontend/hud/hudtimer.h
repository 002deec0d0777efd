// "HudTimer": a HudText that shows a countdown "mm:ss.hh", started and
// stopped by game events; in its last minute it blinks twice a second.
#ifndef HUDTIMER_H
#define HUDTIMER_H

#include "hudtext.h"

enum HudTimerCommand : std::uint32_t {
    HUD_TIMER_START_EVENT = 1,
    HUD_TIMER_STOP_EVENT = 2,
    HUD_TIMER_OTHER_EVENT = 3,  // its id is kept, nothing reads it
    HUD_TIMER_LENGTH = 4,       // float: the countdown's length in seconds (not below 0)
};

class HudTimer : public HudText {
public:
    explicit HudTimer(const CCommandPacket &packet);
    ~HudTimer() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool IsRunning() const { return running_ != 0; }
    float Remaining() const { return remaining_; }
    // The countdown's length, as HUD_TIMER_LENGTH sets it.
    void SetConfiguredTime(float seconds) { configured_ = seconds; }
    void SetRemaining(float seconds) { remaining_ = seconds; }

private:
    void Stop();

    std::uint32_t startId_ = 0;
    std::uint32_t stopId_ = 0;
    std::uint32_t otherId_ = 0;
    float remaining_ = 0.0f;
    float configured_ = 0.0f;
    std::int32_t running_ = 0;
};

CCommandHandler *HudTimerCreate(const CCommandPacket &packet);

#endif
