// Base of the framework's light effects: one engine light of a chosen kind,
// radius and scope placed by the packet, in the main world unless its kind
// is 0, and a copy of the attached clump.
#ifndef FXBASELIGHT_H
#define FXBASELIGHT_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

struct RzClumpModel;
struct RzLightSource;

// The commands of the "CFXBaseLight" section (1 is passed over).
enum FxBaseLightCommand : std::uint32_t {
    FX_LIGHT_KIND = 0,     // int32 kind index 0-5: none, directional, ambient, point, spot, soft spot
    FX_LIGHT_RADIUS = 2,   // float
    FX_LIGHT_SCOPE = 3,    // int32 0 atomics and world, 1 atomics, 2 world
    FX_LIGHT_EVENT = 4,    // name of a game event listened to (it does nothing)
    FX_LIGHT_FALLOFF = 5,  // int32: 1 dims the light with distance in the light boxes
};

class CFXBaseLight : public CCommandHandler, public CGameEventListener {
public:
    explicit CFXBaseLight(const CCommandPacket &packet);
    ~CFXBaseLight() override;
    // System commands to the clump copy and the light's frame, then the
    // "CFXBaseLight" section (FxBaseLightCommand).
    void ApplyCommands(const CCommandPacket &packet) override;
    // Reacts to nothing.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Kind 0 takes the light out of its world; another kind makes a new light
    // with the old one's frame, radius, colour, flags and world. A light that
    // cannot be made changes nothing.
    void SetKind(std::int32_t kind);
    // Puts the light into the main world unless its kind is 0 or it is in one.
    void EnsureInWorld();

    // The light effect that is this game-event listener, or null when the
    // listener is anything else (no RTTI: live light effects are listed).
    static CFXBaseLight *FromListener(CGameEventListener *listener);

    RzLightSource *Light() const { return light_; }
    std::int32_t Kind() const { return kind_; }
    std::int32_t Falloff() const { return falloff_; }

private:
    void CreateLight();

    RzClumpModel *clump_;
    RzLightSource *light_ = nullptr;
    std::int32_t kind_ = 0;
    std::uint32_t eventId_ = 0;
    std::int32_t falloff_ = 0;
};

#endif
