#ifndef TRIGGERPOSBOOM_H
#define TRIGGERPOSBOOM_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

enum TriggerPosBoomCommand : std::uint32_t {
    TRIGGER_POS_BOOM_TRIGGER_EVENT = 0,  // game-event name; empty: ignored
    TRIGGER_POS_BOOM_BOOM_EVENT = 1,     // game-event name; empty: ignored
    TRIGGER_POS_BOOM_DISTANCE = 2,       // float, stored × 10
};

// TriggerPosBoom: turns its trigger event into the boom event with a point
// the set distance in front of the render camera.
class TriggerPosBoom final : public CCommandHandler, public CGameEventListener {
public:
    TriggerPosBoom() = default;
    ~TriggerPosBoom() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::uint32_t triggerId = 0;
    std::uint32_t boomId = 0;
    float distance = 0.0f;
};

#endif
