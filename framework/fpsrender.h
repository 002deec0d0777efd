// "FPSRender": a world renderer of its own for a second world. The camera
// comes on its render message; the renderer sets its render states and fog,
// clears when asked, may draw atomics farthest first and may cull sectors by
// the world's visibility data, then hands the camera on through its output
// message.
#ifndef FPSRENDER_H
#define FPSRENDER_H

#include <cstdint>

#include "bacamera.h"
#include "barendst.h"
#include "baworld.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "worldrenderstates.h"

struct RzBspSector;
struct RzBspWorld;
struct RzCamera;
struct RzDrawableAtomic;

// The commands of the "FPSRender" section. Flags and switches take an int32,
// fog density and distance and the clip factors a float.
enum FpsRenderCommand : std::uint32_t {
    FPS_RENDER_MAIN_WORLD = 0,           // non-zero: the main and current world
    FPS_RENDER_EXAMPLE_WORLD = 1,        // non-zero: the example render world and the current world
    FPS_RENDER_MESSAGE = 2,              // name of the render message (data: the camera)
    FPS_RENDER_OUTPUT_MESSAGE = 3,       // name of the message passing the camera on
    FPS_RENDER_PRIORITY = 4,             // link priority on the render message (low 16 bits)
    FPS_RENDER_DRAW_SECTORS = 5,         // world geometry pass on or off
    FPS_RENDER_DRAW_ATOMICS = 6,         // atomic pass on or off
    FPS_RENDER_CULL_MODE = 7,            // 0 none, 1 back, 2 front
    FPS_RENDER_SOURCE_BLEND = 8,         // blend-mode index
    FPS_RENDER_DESTINATION_BLEND = 9,    // blend-mode index
    FPS_RENDER_VERTEX_ALPHA = 10,
    FPS_RENDER_DEPTH_WRITE = 11,
    FPS_RENDER_DEPTH_TEST = 12,
    FPS_RENDER_BACK_TO_FRONT = 13,       // 1: sectors back to front, else front to back
    FPS_RENDER_SORT_ATOMICS = 14,        // 1: atomics farthest first, 0: in list order
    FPS_RENDER_PRELIT = 16,              // the world's prelit flag, when it was loaded with it
    FPS_RENDER_LIGHT = 17,               // the world's light flag, when it was loaded with it
    FPS_RENDER_LIGHTMAP_STYLE = 18,      // light-map render style (low 3 bits)
    FPS_RENDER_FOG_TYPE = 19,            // RzFogKind 0 to 3
    FPS_RENDER_FOG_COLOUR = 20,          // 0xAARRGGBB
    FPS_RENDER_FOG_DENSITY = 21,
    FPS_RENDER_FOG_DISTANCE = 22,
    FPS_RENDER_CLEAR_COLOUR = 23,        // 0xAARRGGBB
    FPS_RENDER_CLEAR_IMAGE = 24,         // clear flags, each on or off
    FPS_RENDER_CLEAR_DEPTH = 25,
    FPS_RENDER_CLEAR_STENCIL = 26,
    FPS_RENDER_NEAR_FACTOR = 27,         // percent of the main world's size
    FPS_RENDER_FAR_FACTOR = 28,          // percent of the main world's size
};

class FPSRender : public CEventHandler, public CCommandHandler {
public:
    // The attached world, or a default world of its own (deleted with the
    // renderer; an attached world stays a resource).
    explicit FPSRender(const CCommandPacket &packet);
    ~FPSRender() override;
    // The "FPSRender" section (FpsRenderCommand); 15 and unknown commands
    // are passed over.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

    // Draws the world through the camera (nothing for null).
    void Render(RzCamera *camera);
    void DrawWorld(RzCamera *camera);
    void DrawWorldPvs(RzCamera *camera);
    // Sector atomic routines: in list order, or farthest first.
    static void DrawSectorAtomics(RzBspSector *sector);
    static void DrawSectorAtomicsSorted(RzBspSector *sector);

    RzBspWorld *World() const { return world_; }
    bool OwnsWorld() const { return ownsWorld_; }
    bool UsesPvs() const { return worldPass_ == &FPSRender::DrawWorldPvs; }
    bool DrawsSorted() const { return sectorAtomics_ == &FPSRender::DrawSectorAtomicsSorted; }
    float NearFactor() const { return nearFactor_; }
    float FarFactor() const { return farFactor_; }
    const RzRGBA &ClearColour() const { return clearColour_; }
    std::uint32_t ClearFlags() const { return clearFlags_; }
    std::int32_t CullMode() const { return cullMode_; }
    std::int32_t FogType() const { return fogType_; }
    std::uint32_t WantedWorldFlags() const { return worldFlags_.wanted; }

private:
    void (FPSRender::*worldPass_)(RzCamera *camera);
    void (*sectorAtomics_)(RzBspSector *sector) = &FPSRender::DrawSectorAtomics;
    void DrawPasses(RzCamera *camera, bool pvs);

    std::int32_t cullMode_ = RZ_CULL_NONE;
    std::int32_t sourceBlend_ = RZ_BLEND_ZERO;
    std::int32_t destinationBlend_ = RZ_BLEND_ZERO;
    std::int32_t vertexAlpha_ = 0;
    std::int32_t depthWrite_ = 1;
    std::int32_t depthTest_ = 1;
    WorldFlagSwitch worldFlags_;
    std::int32_t fogType_ = RZ_FOG_LINEAR;
    std::uint32_t fogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistance_ = 0.0f;
    RzRGBA clearColour_ = {0, 0, 0, 0};
    std::uint32_t clearFlags_ = 0;
    float nearFactor_ = 0.005f;
    float farFactor_ = 1.0f;
    RzBspWorld *world_ = nullptr;
    bool ownsWorld_ = false;
    CMessageRef render_;
    CMessageRef output_;
    std::int32_t drawSectors_ = 1;
    std::int32_t drawAtomics_ = 1;
    std::int32_t renderOrder_ = RZ_SECTOR_ORDER_FRONT_TO_BACK;
};

#endif
