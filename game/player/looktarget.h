// "LookTarget": a place the player has to keep the aim on. Once armed (by
// its command or its activation event) it counts the time the hero's aiming
// ray passes within its radius and sends its completion event when that time
// reaches the dwell time; one ray that misses starts the count again.
#ifndef LOOKTARGET_H
#define LOOKTARGET_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

class CCommandPacket;
struct RzClumpModel;

// Commands of the "LookTarget" section.
enum LookTargetCommand : std::uint32_t {
    LOOK_TARGET_ARMED = 0,       // int: non-zero arms it and restarts the count
    LOOK_TARGET_ACTIVATION = 1,  // string: the event that arms it
    LOOK_TARGET_RADIUS = 2,      // float × 10
    LOOK_TARGET_DWELL = 3,       // float, seconds
    LOOK_TARGET_COMPLETION = 4,  // string: the event sent once the aim stayed
};

class LookTarget : public CCommandHandler, public CGameEventListener {
public:
    // The marker model from the packet, put into the world; listens to the
    // hero's aiming ray.
    explicit LookTarget(const CCommandPacket &packet);
    ~LookTarget() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // Unarmed: only the activation event counts. Armed: each aiming ray
    // (its end moved to the nearest point on a hit) adds the frame time or
    // restarts the count; a radius of 0 is never hit.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool Armed() const { return armed_ != 0; }
    float Timer() const { return timer_; }
    float Radius() const { return radius_; }
    float Dwell() const { return dwell_; }
    RzClumpModel *Marker() const { return marker_; }

private:
    RzClumpModel *marker_ = nullptr;
    std::int32_t armed_ = 0;
    float radius_ = 0.0f;
    float dwell_ = 0.0f;
    float timer_ = 0.0f;
    std::uint32_t activationId_ = 0;
    std::uint32_t completionId_ = 0;
    std::uint32_t targetingId_ = 0;
};

#endif
