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

class PickupDynamic : public CCommandHandler, public CGameEventListener {
public:
    // A copy of the packet's model on a disabled pickup; inactive; the
    // collection radius is the model's bounding radius, at least 10;
    // subscribes "RunTick".
    explicit PickupDynamic(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and the spawn event and deletes the pickup with
    // its model.
    ~PickupDynamic() override;
    // "PickupDynamic": 0 spawn event, 1 extra radius, 2 lifetime (timer
    // reset), 3 kind, 4 amount of kind 1, 5 amount of kind 2, 6 weapon type
    // of kinds 3 and 4, 7 count, 8 the game event of kind 5, 9 display text.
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
