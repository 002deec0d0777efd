// The record a "TORVO_LEVEL" resource loads into: plain data, filled by the
// level resource's loader and read by the world renderer.
#ifndef TORVOLEVELRESOURCE_H
#define TORVOLEVELRESOURCE_H

#include <cstdint>

struct NavGrid;
struct RzBspWorld;
struct RzClumpModel;
struct RzTextureDictionary;

// The data of a "TORVO_LEVEL" resource.
struct TorvoLevelResource {
    RzTextureDictionary *textures;  // the level texture dictionary, or null
    RzBspWorld *world;              // the level world (the collision world when no other came)
    RzBspWorld *collisionWorld;
    NavGrid *navGrid;
    RzClumpModel **clumps;          // MemAlloc array, grown as needed
    std::int32_t clumpCount;
    std::int32_t clumpCapacity;
};

#endif
