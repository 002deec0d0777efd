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

class GlassPane : public CCommandHandler, public CGameEventListener {
public:
    // The clump from the packet carries the placement: it is taken out of
    // its world and never drawn.
    explicit GlassPane(const CCommandPacket &packet);
    // Unsubscribes the two events and "HeroBashing", then destroys the body
    // and the clump.
    ~GlassPane() override;
    // "CSystemCommands" 1: the clump frame and the body take the matrix.
    // "GlassPane": 0 state, 1 activation event, 2 deactivation event, 3
    // width, 4 height (× 10), 5 columns, 6 rows, 7 regularity, 8 colour, 9
    // pane texture, 10 shard texture, 11 break sounds, 12 reacts to
    // "HeroBashing". Then the pane is built whole.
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
