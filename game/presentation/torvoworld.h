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
#include "worldrenderchain.h"
#include "worldrendersettings.h"
#include "worldrenderstate.h"

struct RzBspSector;
struct RzBspWorld;
struct RzCamera;

// Level unload: every value of WorldRender() back to its start.
void WorldRenderLevelReset();

// The commands of the "TorvoWorld" section.
enum TorvoWorldCommand : std::uint32_t {
    TORVO_WORLD_RENDER_MESSAGE = WORLD_RENDER_MESSAGE,    // name
    TORVO_WORLD_OUTPUT_MESSAGE = WORLD_RENDER_OUTPUT,     // name
    TORVO_WORLD_RENDER_PRIORITY = WORLD_RENDER_PRIORITY,  // int
    TORVO_WORLD_TAKE_MAIN_WORLD = 5,                      // int: non-zero takes over MainWorld
    TORVO_WORLD_CULL_MODE = 6,                            // int, 0 to 2
    TORVO_WORLD_SOURCE_BLEND = 7,                         // int, blend index
    TORVO_WORLD_DESTINATION_BLEND = 8,                    // int, blend index
    TORVO_WORLD_VERTEX_ALPHA = 9,                         // int
    TORVO_WORLD_DEPTH_WRITE = 10,                         // int
    TORVO_WORLD_DEPTH_TEST = 11,                          // int
    TORVO_WORLD_PRELIT = 13,                              // int: the world's pre-lit flag
    TORVO_WORLD_LIT = 14,                                 // int: the world's lighting flag
    TORVO_WORLD_LIGHTMAP_STYLE = 15,                      // int
    TORVO_WORLD_FOG_TYPE = 19,                            // int, 0 to 3
    TORVO_WORLD_FOG_DENSITY = 20,                         // float
    TORVO_WORLD_FOG_DISTANCE = 21,                        // float, distance
    TORVO_WORLD_FOG_COLOUR = 22,                          // int, 0xAARRGGBB
    TORVO_WORLD_BACKGROUND_COLOUR = 23,                   // int, 0xAARRGGBB
    TORVO_WORLD_CLEAR_COLOUR_BUFFER = 24,                 // int
    TORVO_WORLD_CLEAR_DEPTH_BUFFER = 25,                  // int
    TORVO_WORLD_RESET_NEAR_PLANE = 28,                    // its value is not read
    TORVO_WORLD_FAR_PLANE = 29,                           // float, distance
    TORVO_WORLD_SHADOW_BRIGHTNESS_1 = 30,                 // float: the brightness of shadow level 1
    TORVO_WORLD_SHADOW_BRIGHTNESS_2 = 31,                 // float
    TORVO_WORLD_SHADOW_BRIGHTNESS_3 = 32,                 // float
    TORVO_WORLD_SHADOW_BRIGHTNESS_4 = 33,                 // float
};

class TorvoWorld : public CEventHandler, public CGameEventListener, public CCommandHandler {
public:
    // Takes the level resource's world, makes the screen copy, links "Set Near
    // Plane", "Set Far Plane" and "iMsgAfterLevelLoad", subscribes the world
    // messages and "ClearBackgroundBlack", and lists the transparent atomics
    // of the level resource's clumps.
    TorvoWorld();
    ~TorvoWorld() override;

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

    TransList &Transparency() { return transList_; }
    RzBspWorld *World() const { return settings_.World(); }
    RzBspWorld *PreviousWorld() const { return settings_.PreviousWorld(); }
    bool ScreenEffectOnly() const { return screenEffectOnly_ != 0; }
    bool ClearBlack() const { return clearBlack_ != 0; }
    std::int32_t CullMode() const { return settings_.States().cullMode; }
    std::int32_t FogType() const { return settings_.FogType(); }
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
    // The screen copy to the main camera as one full-screen quad.
    void DrawScreenCopy();

    void (TorvoWorld::*worldPass_)(RzCamera *camera, RzBspWorld *world);
    WorldRenderSettings settings_;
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
    WorldRenderChain chain_;
    CMessageRef setNearPlane_;
    CMessageRef setFarPlane_;
    CMessageRef afterLevelLoad_;
    std::int32_t screenEffectOnly_ = 0;
    TransList transList_;
    std::uint32_t clearBlackId_ = 0;
    std::int32_t clearBlack_ = 0;
};

#endif
