// The render-state block and fog that world renderers set around their world
// pass.
#ifndef WORLDRENDERSTATES_H
#define WORLDRENDERSTATES_H

#include <cstdint>

#include "fwblendmode.h"

struct RzBspWorld;
struct RzCamera;

struct WorldRenderStates {
    std::int32_t cullMode;
    std::int32_t sourceBlend;
    std::int32_t destinationBlend;
    std::int32_t vertexAlpha;
    std::int32_t depthWrite;
    std::int32_t depthTest;
};

// Saves the states WorldRenderStatesBegin sets (source and destination
// blend, vertex alpha, depth write, depth test, cull mode, fog enable).
void WorldRenderStatesSave(std::int32_t saved[7]);
// Sets the block's six states.
void WorldRenderStatesApply(const WorldRenderStates &block);
// Saves the source and destination blend, vertex alpha, depth write, depth
// test, cull mode and fog enable states into saved, sets the block, and fog:
// off for type 0 or a type the device refuses; otherwise on with the type,
// colour and density, and the camera's fog distance = fogDistance.
// Returns whether fog is on.
bool WorldRenderStatesBegin(const WorldRenderStates &block, std::int32_t fogType, std::uint32_t fogColour,
                            float *fogDensity, RzCamera *camera, float fogDistance, std::int32_t saved[7]);
// Fog off for type 0 or a type the device refuses; otherwise on with the
// type, colour and density. Returns whether fog is on.
bool WorldRenderSetFog(std::int32_t fogType, std::uint32_t fogColour, float *fogDensity);
// Puts the seven saved states back.
void WorldRenderStatesEnd(const std::int32_t saved[7]);

// The world flags a renderer's commands switch (pre-lit, lit). Only a flag
// the world was loaded with can be switched, because the sector meshes are
// rebuilt from what the file gave.
struct WorldFlagSwitch {
    std::uint32_t loaded = 0;
    std::uint32_t wanted = 0;
    std::uint32_t applied = 0;

    // All three from the world's flags; zero without a world.
    void Attach(const RzBspWorld *world);
    // Wants the bit on or off when the world was loaded with it, and
    // applies the change at once.
    void Set(RzBspWorld *world, std::uint32_t bit, bool on);
    // Rebuilds the world's sector meshes when the wanted flags differ from
    // the applied ones.
    void Apply(RzBspWorld *world);
};

#endif
