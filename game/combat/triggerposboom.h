#ifndef TRIGGERPOSBOOM_H
#define TRIGGERPOSBOOM_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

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
