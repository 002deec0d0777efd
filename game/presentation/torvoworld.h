// "TorvoWorld": the level's world-render behaviour. On its render message
// (data: the scene camera) it renders the scene into the screen copy through
// a camera that follows the scene camera, in a fixed order of passes (sky,
// world sectors and atomics, shadows, overlay, transparency list, particles,
// lens flares, screen effect), draws the copy to the main camera as one
// full-screen quad, then broadcasts its output message with the same camera.
// It keeps the transparency list (translist.h), which the world messages
// (worldmessages.h) fill.
#ifndef TORVOWORLD_H
#define TORVOWORLD_H

#include <array>
#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "translist.h"
#include "worldrenderstates.h"

struct RzBspSector;
struct RzBspWorld;
struct RzCamera;

// The current near plane (0.5 at start; command 28 and the hero write it,
// every render reads it) and the default one (command 28 writes it, the hero
// reads it).
extern float CurrentNearPlane;
extern float DefaultNearPlane;
// The far plane squared (command 29, "Set Far Plane"); enemy code reads it.
extern float FarPlaneSquared;

class TorvoWorld : public CEventHandler, public CGameEventListener, public CCommandHandler {
public:
    // Takes the level resource's world, makes the screen copy, links "Set Near
    // Plane", "Set Far Plane" and "iMsgAfterLevelLoad", subscribes the world
    // messages and "ClearBackgroundBlack", and lists the transparent atomics
    // of the level resource's clumps.
    TorvoWorld();
    ~TorvoWorld() override;

    // "TorvoWorld" commands 0-33.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // One frame from the scene camera (see the class comment). Null does
    // nothing.
    void Render(RzCamera *scene);
    // Sorts and draws the transparency list through the camera.
    void RenderTransparent(RzCamera *camera);
    // The default world pass: bullet holes, then the enabled visible sectors,
    // then their atomics.
    void WorldRenderSectors(RzCamera *camera, RzBspWorld *world);
    // Draws the atomics of one sector that are to be drawn this frame; those
    // in the transparency list are only marked visible for its pass.
    static void SectorRenderAtomics(RzBspSector *sector);
    // Rebuilds the sector meshes when the wanted world flags differ from the
    // applied ones.
    void ApplyWorldFlags();

    TransList &Transparency() { return transList_; }
    RzBspWorld *World() const { return world_; }
    RzBspWorld *PreviousWorld() const { return previousWorld_; }
    bool ScreenEffectOnly() const { return screenEffectOnly_ != 0; }
    bool ClearBlack() const { return clearBlack_ != 0; }
    std::int32_t CullMode() const { return cullMode_; }
    std::int32_t FogType() const { return fogType_; }
    std::uint32_t FogColour() const { return fogColour_; }
    float FogDistance() const { return fogDistance_; }
    float NearPlane() const { return nearPlane_; }
    float FarPlane() const { return farPlane_; }
    // The clear colour as bytes r, g, b, a (background, or opaque black
    // while the clear-black flag is set).
    void ClearColour(std::uint8_t out[4]) const;

private:
    // The twelve world-message ids this behaviour subscribes to.
    static std::array<const std::uint32_t *, 12> EventIds();
    // Near and far from the members, in the order the engine accepts.
    void SetClipPlanes(RzCamera *camera) const;
    // The screen copy to the main camera as one full-screen quad.
    void DrawScreenCopy();

    void (TorvoWorld::*worldPass_)(RzCamera *camera, RzBspWorld *world);
    std::int32_t cullMode_ = 1;
    std::int32_t sourceBlend_ = 1;
    std::int32_t destinationBlend_ = 1;
    std::int32_t vertexAlpha_ = 0;
    std::int32_t depthWrite_ = 1;
    std::int32_t depthTest_ = 1;
    std::uint32_t loadedFlags_ = 0;
    std::uint32_t wantedFlags_ = 0;
    std::uint32_t appliedFlags_ = 0;
    std::int32_t fogType_ = 2;
    std::uint32_t fogColour_ = 0;
    std::uint32_t defaultFogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistance_ = 0.0f;
    std::uint8_t defaultBackground_[4] = {0, 0, 0, 0};
    std::uint8_t background_[4] = {0, 0, 0, 0};
    std::int32_t clearColourBuffer_ = 1;
    std::int32_t clearDepthBuffer_ = 1;
    float nearPlane_ = 50.0f;
    float farPlane_ = 5000.0f;
    RzBspWorld *world_ = nullptr;
    RzBspWorld *previousWorld_ = nullptr;
    CMessageRef render_;
    CMessageRef output_;
    CMessageRef setNearPlane_;
    CMessageRef setFarPlane_;
    CMessageRef afterLevelLoad_;
    std::int32_t screenEffectOnly_ = 0;
    TransList transList_;
    std::uint32_t clearBlackId_ = 0;
    std::int32_t clearBlack_ = 0;
};

#endif
