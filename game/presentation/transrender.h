// "transRender": draws its attached world back to front, with no clear, with
// its own render states and fog, into the camera its render message
// carries; then passes the camera on through its output message.
#ifndef TRANSRENDER_H
#define TRANSRENDER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "worldrenderchain.h"
#include "worldrendersettings.h"

struct RzBspWorld;
struct RzCamera;

// The commands of the "transRender" section.
enum TransRenderCommand : std::uint32_t {
    TRANS_RENDER_RENDER_MESSAGE = WORLD_RENDER_MESSAGE,    // name
    TRANS_RENDER_OUTPUT_MESSAGE = WORLD_RENDER_OUTPUT,     // name
    TRANS_RENDER_RENDER_PRIORITY = WORLD_RENDER_PRIORITY,  // int
    TRANS_RENDER_CULL_MODE = 5,                            // int, 0 to 2
    TRANS_RENDER_SOURCE_BLEND = 6,                         // int, blend index
    TRANS_RENDER_DESTINATION_BLEND = 7,                    // int, blend index
    TRANS_RENDER_VERTEX_ALPHA = 8,                         // int
    TRANS_RENDER_DEPTH_WRITE = 9,                          // int
    TRANS_RENDER_DEPTH_TEST = 10,                          // int
    TRANS_RENDER_PRELIT = 12,                              // int: the world's pre-lit flag
    TRANS_RENDER_LIT = 13,                                 // int: the world's lighting flag
    TRANS_RENDER_FOG_TYPE = 14,                            // int, 0 to 3
    TRANS_RENDER_FOG_COLOUR = 15,                          // int, 0xAARRGGBB
    TRANS_RENDER_FOG_DENSITY = 16,                         // float
    TRANS_RENDER_FOG_DISTANCE = 17,                        // float, used as it stands
};

class transRender : public CEventHandler, public CCommandHandler {
public:
    // Takes the attached "rzID_WORLD" (sets its order to back to front);
    // without one it is deleted once the tick is over.
    explicit transRender(const CCommandPacket &packet);
    ~transRender() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // Draws the world into the camera. Nothing for a null camera, without a
    // world, or once the behaviour asked to be deleted.
    void Render(RzCamera *camera);
    void RenderWorld(RzCamera *camera);

    RzBspWorld *World() const { return settings_.World(); }
    const WorldRenderStates &States() const { return settings_.States(); }
    std::uint32_t WantedWorldFlags() const { return settings_.WantedWorldFlags(); }
    std::int32_t FogType() const { return settings_.FogType(); }
    float FogDistance() const { return fogDistance_; }

private:
    void (transRender::*worldPass_)(RzCamera *camera);
    WorldRenderSettings settings_;
    std::uint32_t fogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistance_ = 0.0f;
    WorldRenderChain chain_;
};

#endif
