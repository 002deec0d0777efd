// A see-through object waiting to be drawn far-to-near after the world,
// which is also the data of the game event "AddTransparentNodeToTransList". An entry whose
// object is null is empty.
#ifndef TRANSNODE_H
#define TRANSNODE_H

#include <cstdint>

struct RzCamera;
struct RzV3d;

// Flag bits of TransNode::flags.
enum : std::uint32_t {
    TRANS_NODE_ONE_SHOT = 0x01,  // drawn once, then removed (removal callback first)
};

struct TransNode {
    std::uint32_t flags;
    void *object;                                // what the callbacks receive
    void (*render)(RzCamera *camera, void *object);  // may be null
    RzV3d *(*position)(void *object);            // world position; null or a null answer sorts last
    void (*removal)(void *object);               // may be null
};

#endif
