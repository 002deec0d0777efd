// "LcWorld": clears the camera its render message carries and draws its
// attached world with clip planes proportional to the size of MainWorld,
// then the frame overlay; then passes the camera on through its output
// message. Command 5 makes its world the main and current world.
#ifndef LCWORLD_H
#define LCWORLD_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "worldrenderchain.h"
#include "worldrendersettings.h"

struct RzBspWorld;
struct RzCamera;

// The commands of the "LcWorld" section.
enum LcWorldCommand : std::uint32_t {
    LC_WORLD_RENDER_MESSAGE = WORLD_RENDER_MESSAGE,    // name
    LC_WORLD_OUTPUT_MESSAGE = WORLD_RENDER_OUTPUT,     // name
    LC_WORLD_RENDER_PRIORITY = WORLD_RENDER_PRIORITY,  // int
    LC_WORLD_TAKE_MAIN_WORLD = 5,                      // int: non-zero takes over MainWorld
    LC_WORLD_CULL_MODE = 6,                            // int, 0 to 2
    LC_WORLD_SOURCE_BLEND = 7,                         // int, blend index
    LC_WORLD_DESTINATION_BLEND = 8,                    // int, blend index
    LC_WORLD_VERTEX_ALPHA = 9,                         // int
    LC_WORLD_DEPTH_WRITE = 10,                         // int
    LC_WORLD_DEPTH_TEST = 11,                          // int
    LC_WORLD_PRELIT = 13,                              // int: the world's pre-lit flag
    LC_WORLD_LIT = 14,                                 // int: the world's lighting flag
    LC_WORLD_LIGHTMAP_STYLE = 15,                      // int
    LC_WORLD_FOG_TYPE = 18,                            // int, 0 to 3
    LC_WORLD_FOG_DENSITY = 19,                         // float
    LC_WORLD_FOG_DISTANCE_FACTOR = 20,                 // float, per cent of the clip range
    LC_WORLD_FOG_COLOUR = 21,                          // int, 0xAARRGGBB
    LC_WORLD_CLEAR_COLOUR = 22,                        // int, 0xAARRGGBB
    LC_WORLD_CLEAR_COLOUR_BUFFER = 23,                 // int
    LC_WORLD_CLEAR_DEPTH_BUFFER = 24,                  // int
    LC_WORLD_NEAR_FACTOR = 25,                         // float, per cent of the main world's size
    LC_WORLD_FAR_FACTOR = 26,                          // float, per cent of the main world's size
};

class LcWorld : public CEventHandler, public CCommandHandler {
public:
    // Takes the attached "rzID_WORLD"; without one it is deleted once the
    // tick is over.
    explicit LcWorld(const CCommandPacket &packet);
    // Gives the main world back to the previous one when it holds it.
    ~LcWorld() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // Clears and draws into the camera. Nothing for a null camera, without a
    // world, or once the behaviour asked to be deleted.
    void Render(RzCamera *camera);
    void RenderWorld(RzCamera *camera);
    // The clip distances for the camera: the length of MainWorld's box
    // diagonal (of this world's without a main world) times the factors.
    void ClipDistances(float *nearDistance, float *farDistance) const;

    RzBspWorld *World() const { return settings_.World(); }
    const WorldRenderStates &States() const { return settings_.States(); }
    std::uint32_t WantedWorldFlags() const { return settings_.WantedWorldFlags(); }
    RzBspWorld *PreviousWorld() const { return settings_.PreviousWorld(); }
    float NearFactor() const { return nearFactor_; }
    float FarFactor() const { return farFactor_; }

private:
    void (LcWorld::*worldPass_)(RzCamera *camera);
    WorldRenderSettings settings_;
    std::uint32_t fogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistanceFactor_ = 0.0f;
    std::uint8_t clearColour_[4] = {0, 0, 0, 0};
    std::int32_t clearColourBuffer_ = 1;
    std::int32_t clearDepthBuffer_ = 1;
    float nearFactor_ = 0.005f;
    float farFactor_ = 1.0f;
    WorldRenderChain chain_;
};

#endif
