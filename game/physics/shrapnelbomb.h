// "ShrapnelBomb": a shrapnel burst that a game event sets off at the point
// and along the direction the event carries, and that can report where its
// fragments are with a game event every tick.
#ifndef SHRAPNELBOMB_H
#define SHRAPNELBOMB_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "fysxshrapnel.h"
#include "gameeventlistener.h"

class ShrapnelBomb : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Subscribes to "RunTick".
    explicit ShrapnelBomb(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and the trigger; the body releases its texture.
    ~ShrapnelBomb() override;
    // "ShrapnelBomb": 1 trigger event, 2 texture, 3 colour 0xAARRGGBB, 4
    // fragment event, 5 triangles, 6 tetrahedra, 7 size, 8 size variation,
    // 9 speed scale, 10 spread, 11 reset. Then "CSystemCommands": a matrix
    // (1) resets the shrapnel.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // "RunTick": the fragment events, when an id is set. The trigger with
    // data {position, direction}: a burst there at speed 1; without data
    // nothing.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    FysxShrapnel &Body() { return body_; }

private:
    std::uint32_t runTickId_;
    std::uint32_t triggerId_;
    std::uint32_t fragmentEventId_;
    FysxShrapnel body_;
};

#endif
