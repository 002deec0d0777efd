// "GlassPane": a flat pane of breakable glass generated from a few numbers
// of its packet and rebuilt whole by every packet. Game events switch it on
// and off; while on and subscribed, "HeroBashing" breaks it near the hero.
#ifndef GLASSPANE_H
#define GLASSPANE_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"
#include "glasspanebody.h"

struct RzClumpModel;

// The "GlassPane" section.
enum GlassPaneCommand : std::uint32_t {
    GLASS_PANE_ACTIVE = 0,
    GLASS_PANE_ACTIVATION_EVENT = 1,
    GLASS_PANE_DEACTIVATION_EVENT = 2,
    GLASS_PANE_WIDTH = 3,   // × 10
    GLASS_PANE_HEIGHT = 4,  // × 10
    GLASS_PANE_COLUMNS = 5,
    GLASS_PANE_ROWS = 6,
    GLASS_PANE_REGULARITY = 7,
    GLASS_PANE_COLOUR = 8,  // 0xAARRGGBB
    GLASS_PANE_TEXTURE = 9,
    GLASS_PANE_SHARD_TEXTURE = 10,
    GLASS_PANE_BREAK_SOUNDS = 11,  // comma-separated sound names
    GLASS_PANE_HERO_BASHING = 12,  // non-zero: breaks on "HeroBashing"
};

class GlassPane : public CCommandHandler, public CGameEventListener {
public:
    // The clump from the packet carries the placement: it is taken out of
    // its world and never drawn.
    explicit GlassPane(const CCommandPacket &packet);
    // Unsubscribes the two events and "HeroBashing", then destroys the body
    // and the clump.
    ~GlassPane() override;
    // "CSystemCommands" 1: the clump frame and the body take the matrix.
    // Then the "GlassPane" section, after which the pane is built whole.
    void ApplyCommands(const CCommandPacket &packet) override;
    // Inactive: only the activation event (to state 2). Active: the
    // deactivation event (to 0) and "HeroBashing" {P, Q, r}: the intact
    // shards within 1.25 r of P break, pushed along P − Q.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    GlassPaneBody &Body() { return body_; }
    RzClumpModel *Clump() const { return clump_; }

private:
    RzClumpModel *clump_;
    GlassPaneBody body_;
    std::uint32_t activationEventId_;
    std::uint32_t deactivationEventId_;
    bool bashSubscribed_;
};

// The data of "HeroBashing": where the hero bashes, from where, how wide.
struct HeroBashData {
    Vector3 point;
    Vector3 from;
    float radius;
};

#endif
