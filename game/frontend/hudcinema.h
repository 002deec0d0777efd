// "CHudCinema": the letterbox bars of cut-scenes. A start event grows them
// to their maximum height, a retract event shrinks them away, a disable
// event removes them at once. Depending on the mode the start event carries
// (0 level start, 1 keep the HUD off, 2 a cut-scene inside play) they hide
// the HUD and hold the hero still while they run, and give both back with
// the title card and objective list when they go.
#ifndef HUDCINEMA_H
#define HUDCINEMA_H

#include "badevice.h"
#include "hud.h"

enum HudCinemaCommand : std::uint32_t {
    HUD_CINEMA_START_EVENT = 0,
    HUD_CINEMA_RETRACT_EVENT = 1,
    HUD_CINEMA_DISABLE_EVENT = 2,
    HUD_CINEMA_MAXIMUM_HEIGHT = 3,  // float, virtual units
    HUD_CINEMA_SPEED = 4,           // float, virtual units a tick
};

class CHudCinema : public Hud {
public:
    explicit CHudCinema(const CCommandPacket &packet);
    ~CHudCinema() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool IsActive() const { return active_ != 0; }
    float CurrentHeight() const { return current_; }
    // The bars' vertices: top bar 0-3, bottom bar 4-7.
    const RzIm2DVertex *Vertices() const { return bars_; }

private:
    void Start(const void *data);
    void Stop();
    void Tick();
    void BuildBars(float height, std::uint32_t colour);

    RzIm2DVertex bars_[8] = {};
    std::uint32_t startId_ = 0;
    std::uint32_t retractId_ = 0;
    std::uint32_t disableId_ = 0;
    float maximum_ = 0.0f;
    float current_ = 0.0f;
    float speed_ = 0.0f;
    float target_ = 0.0f;
    std::int32_t active_ = 0;
    std::int32_t retracting_ = 0;
    std::int32_t mode_ = -1;
    std::uint8_t barAlpha_ = 0;
};

CCommandHandler *CHudCinemaCreate(const CCommandPacket &packet);

#endif
