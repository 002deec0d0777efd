// "LightGlow": a halo of at most three textured sprites facing the camera
// at a point of the world, brightest when the view points right at it.
#ifndef LIGHTGLOW_H
#define LIGHTGLOW_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "flareelement.h"
#include "gameeventlistener.h"
#include "plcore/bamatrix.h"

#define LIGHT_GLOW_ELEMENTS 3

// The commands of the "LightGlow" section; element k takes
// k × LIGHT_GLOW_ELEMENT_COMMANDS + the element commands.
enum LightGlowCommand : std::uint32_t {
    LIGHT_GLOW_POSITION_EVENT = 0,     // name
    LIGHT_GLOW_ENABLE_EVENT = 1,       // name
    LIGHT_GLOW_DISABLE_EVENT = 2,      // name
    LIGHT_GLOW_TICK = 3,               // int: follow "RunTick" when non-zero
    LIGHT_GLOW_ELEMENT_TEXTURE = 4,    // name
    LIGHT_GLOW_ELEMENT_SIZE = 5,       // float (a second float is ignored)
    LIGHT_GLOW_ELEMENT_COLOUR = 6,     // int, 0xRRGGBB
    LIGHT_GLOW_ELEMENT_ROTATE = 7,     // int
    LIGHT_GLOW_ELEMENT_MAX_ALPHA = 8,  // int
    LIGHT_GLOW_ELEMENT_COMMANDS = 5,
};

class LightGlow : public CGameEventListener, public CCommandHandler, public CEventHandler {
public:
    // Subscribes "RunTick" and the two screen-effect events.
    explicit LightGlow(const CCommandPacket &packet);
    ~LightGlow() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The facing of the main camera towards the glow this tick.
    void Update();

    // Facing factor for a camera world matrix and a glow position: −1 when
    // the glow is behind the camera, else clamp((f − 0.87) × 7.692308, 0, 1)
    // with f the cosine between the view axis and the glow.
    static float Facing(const RzAffineMatrix &camera, const float position[3]);

    float LastFacing() const { return facing_; }
    bool IsDrawing() const { return drawing_ != 0; }
    const float *Position() const { return position_; }

private:
    void Subscribe(bool on);

    std::uint32_t runTickId_ = 0;
    std::uint32_t efxOffId_ = 0;
    std::uint32_t efxOnId_ = 0;
    FlareElement elements_[LIGHT_GLOW_ELEMENTS] = {};
    RzAffineMatrix matrix_;
    float position_[3] = {0, 0, 0};
    std::uint32_t enableId_ = 0;
    std::uint32_t disableId_ = 0;
    std::uint32_t positionId_ = 0;
    std::uint8_t drawing_ = 1;
    bool ticking_ = false;
    float facing_ = -1.0f;
};

#endif
