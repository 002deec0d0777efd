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

// The "ShrapnelBomb" section.
enum ShrapnelBombCommand : std::uint32_t {
    SHRAPNEL_BOMB_TRIGGER_EVENT = 1,
    SHRAPNEL_BOMB_TEXTURE = 2,
    SHRAPNEL_BOMB_COLOUR = 3,  // 0xAARRGGBB
    SHRAPNEL_BOMB_FRAGMENT_EVENT = 4,  // sent every tick with where the fragments are
    SHRAPNEL_BOMB_TRIANGLES = 5,
    SHRAPNEL_BOMB_TETRAHEDRA = 6,
    SHRAPNEL_BOMB_FRAGMENT_SIZE = 7,
    SHRAPNEL_BOMB_SIZE_VARIATION = 8,
    SHRAPNEL_BOMB_SPEED_SCALE = 9,
    SHRAPNEL_BOMB_SPREAD = 10,
    SHRAPNEL_BOMB_RESET = 11,
};

class ShrapnelBomb : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Subscribes to "RunTick".
    explicit ShrapnelBomb(const CCommandPacket &packet);
    // Unsubscribes "RunTick" and the trigger; the body releases its texture.
    ~ShrapnelBomb() override;
    // The "ShrapnelBomb" section, then "CSystemCommands": a matrix (1)
    // resets the shrapnel.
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
