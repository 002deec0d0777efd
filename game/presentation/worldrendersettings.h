// What the world renderers (TorvoWorld, transRender, LcWorld) set alike from
// their command sections: the render-state block, the fog type, the world's
// pre-lit and lit flags (with the sector meshes rebuilt for a change), the
// light-map style, and taking over the main world. Each renderer numbers
// these commands its own way and keeps its other commands to itself.
#ifndef WORLDRENDERSETTINGS_H
#define WORLDRENDERSETTINGS_H

#include <cstdint>

#include "worldrenderstates.h"

class CCommandEntry;
struct RzBspWorld;
struct RzCamera;

// A renderer's number for each shared command; kNoWorldRenderCommand where
// it has no such command.
const std::uint32_t kNoWorldRenderCommand = 0xFFFFFFFFu;
struct WorldRenderCommandNumbers {
    std::uint32_t takeMainWorld;     // int: non-zero takes over MainWorld
    std::uint32_t cullMode;          // int, 0 to 2
    std::uint32_t sourceBlend;       // int, blend index
    std::uint32_t destinationBlend;  // int, blend index
    std::uint32_t vertexAlpha;       // int
    std::uint32_t depthWrite;        // int
    std::uint32_t depthTest;         // int
    std::uint32_t prelit;            // int: the world's pre-lit flag
    std::uint32_t lit;               // int: the world's lighting flag
    std::uint32_t lightMapStyle;     // int
    std::uint32_t fogType;           // int, 0 to 3
};

// Sets the camera's near and far distances in the order that keeps the
// pair valid (the engine refuses near >= far), then reclassifies the world
// matrix of the camera's frame for the render that follows.
void WorldRenderSetCameraClip(RzCamera *camera, float nearDistance, float farDistance);

class WorldRenderSettings {
public:
    // numbers must outlive the settings (a renderer's static table).
    WorldRenderSettings(const WorldRenderCommandNumbers &numbers, std::int32_t fogType)
        : numbers_(numbers), fogType_(fogType) {}

    // The world the commands act on; its flags as loaded are the only ones
    // the pre-lit and lit commands may switch. Null: no world.
    void Attach(RzBspWorld *world);
    // One of the shared commands: applied when its value reads and is in
    // range; true. False (nothing done) for any other command.
    bool ApplyCommand(const CCommandEntry &entry);
    // Gives MainWorld back to the world it had before this one took it:
    // only when this world still holds it and the previous one exists and is
    // another.
    void GiveMainWorldBack();

    RzBspWorld *World() const { return world_; }
    RzBspWorld *PreviousWorld() const { return previousWorld_; }
    const WorldRenderStates &States() const { return states_; }
    std::int32_t FogType() const { return fogType_; }
    std::uint32_t WantedWorldFlags() const { return worldFlags_.wanted; }

private:
    void TakeMainWorld();

    const WorldRenderCommandNumbers &numbers_;
    WorldRenderStates states_ = {1, 1, 1, 0, 1, 1};
    std::int32_t fogType_;
    WorldFlagSwitch worldFlags_;
    RzBspWorld *world_ = nullptr;
    RzBspWorld *previousWorld_ = nullptr;
};

#endif
