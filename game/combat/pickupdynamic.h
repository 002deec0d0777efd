// "PickupDynamic": a pickup that comes into play when its game event
// arrives, falls and tumbles under physics, and is collected by walking up
// to it. The entity owns its FysxPickup alone.
#ifndef PICKUPDYNAMIC_H
#define PICKUPDYNAMIC_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"
#include "pickupoffer.h"

class FysxPickup;
struct RzClumpModel;

enum PickupDynamicCommand : std::uint32_t {
    PICKUP_DYNAMIC_SPAWN_EVENT = 0,   // game-event name
    PICKUP_DYNAMIC_EXTRA_RADIUS = 1,  // float, added to the collection radius
    PICKUP_DYNAMIC_LIFETIME = 2,      // float, seconds; the timer starts again
    // The contents (PickupContentsCommand) from here on.
    PICKUP_DYNAMIC_KIND = 3,
    PICKUP_DYNAMIC_HEALTH_AMOUNT = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_HEALTH_AMOUNT,
    PICKUP_DYNAMIC_CHARGE_AMOUNT = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_CHARGE_AMOUNT,
    PICKUP_DYNAMIC_WEAPON_TYPE = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_WEAPON_TYPE,
    PICKUP_DYNAMIC_COUNT = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_COUNT,
    PICKUP_DYNAMIC_EVENT = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_EVENT,
    PICKUP_DYNAMIC_DISPLAY_TEXT = PICKUP_DYNAMIC_KIND + PICKUP_CONTENTS_DISPLAY_TEXT,
};

class PickupDynamic : public CCommandHandler, public CGameEventListener {
public:
    // A copy of the packet's model on a disabled pickup; inactive; the
    // collection radius is the model's bounding radius, at least 10;
    // subscribes "RunTick".
    explicit PickupDynamic(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and the spawn event and deletes the pickup with
    // its model.
    ~PickupDynamic() override;
    // The "PickupDynamic" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    // The spawn event places the pickup at the event's point (a Vector3), or
    // at (−50, 100, −180) without data, and lets it fall. "RunTick" runs the
    // lifetime and the collection test.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    FysxPickup *Pickup() const { return pickup_; }
    bool Inactive() const { return inactive_; }
    const char *DisplayText() const { return contents_.displayText; }
    std::int32_t Kind() const { return contents_.kind; }
    std::int32_t Amount() const { return contents_.amount; }

private:
    void Tick();

    FysxPickup *pickup_;
    RzClumpModel *clump_;  // only while no pickup holds it
    std::uint32_t spawnEventId_;
    std::uint32_t runTickId_;
    bool inactive_;
    float lifetime_;
    float timer_;
    float radius_;
    float extraRadius_;
    PickupContents contents_;
};

#endif
