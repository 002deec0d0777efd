// The particle system: one static pool of 4000 camera-facing particles that
// every effect shares. A user takes a node with ParticleAlloc, fills it and
// hands it over with ParticleSubmit; from then on the normal render pass
// calls the node's update for every rendered frame and again for each
// physics step the last running tick took, frees the node when the update
// answers 0, and copies the survivors into particle tanks (two buffers per tank, flipped by
// the additive pass). Particles live in one of two global layers (normal and
// additive, one shared texture) or in a reference-counted ParticleGroup with
// its own texture, blend pair and limit.
#ifndef PARTICLESYSTEM_H
#define PARTICLESYSTEM_H

#include <cstdint>

#include "listnode.h"
#include "plcore/bamatrix.h"

class CCommandHandler;
struct RzCamera;
struct RzDrawableAtomic;
struct RzNamedTexture;
struct ParticleCurveEntry;
struct ParticleNode;
class ParticleGroup;

enum ParticleLayer : std::int32_t { PARTICLE_LAYER_NORMAL = 0, PARTICLE_LAYER_ADDITIVE = 1 };

// Number of nodes in the pool.
#define PARTICLE_POOL_SIZE 4000
// Tank data flags: position, colour, size, rotation, constant texture
// corners, one record per particle; and the same with the constant matrix
// that lays the quads in a plane (axis-facing groups).
#define PARTICLE_TANK_FLAGS 0x20080027u
#define PARTICLE_TANK_FLAGS_AXIS 0x20088027u

// The update callback: nonzero keeps the particle, zero kills it.
typedef std::uint8_t (*ParticleUpdateFunc)(ParticleNode *node);

// State of a particle of BasicEmitter, Explode or CShockwave
// (ParticleDefaultUpdate). owner comes first in every layout so that an
// owner can detach its particles (ParticleDetachOwner).
struct ParticleEmitterState {
    const CCommandHandler *owner;
    std::int32_t life;       // updates left
    float velocity[3];       // world units per update
    const ParticleCurveEntry *cursor;  // next baked curve entry
    float spin;              // radians per second
};

// State of a dust-storm particle (DustParticleUpdate).
struct ParticleDustState {
    const CCommandHandler *owner;  // the CDustStorm
    float age;          // seconds
    float life;         // seconds
    float velocity[3];  // world units per second
    float spin;         // radians per second
};

// The state words of a node: they belong to whoever filled it and to its
// callback. Every layout starts with the owner pointer.
union ParticleState {
    const CCommandHandler *owner;
    ParticleEmitterState emitter;
    ParticleDustState dust;
    std::uint32_t words[12];
};

// One live particle.
struct ParticleNode {
    float position[3];
    ParticleNode *next;
    float width;
    float height;
    std::uint8_t colour[4];  // R, G, B, A
    float rotation;          // radians about the view axis
    ParticleUpdateFunc update;
    std::int32_t layer;      // ParticleLayer
    ParticleGroup *group;    // null: the global list of the layer
    ParticleState state;
};

// A singly linked list of nodes with its tail and count. While the list is
// being filled, nodes submitted to it wait in the pending chain and are
// appended after the fill.
struct ParticleList {
    ParticleNode *head;
    ParticleNode *tail;
    std::int32_t count;
    std::int32_t filling;
    ParticleNode *pendingHead;
    ParticleNode *pendingTail;
};

// A render group: two tanks with their own texture and blend pair, found by
// (texture, source, destination) in the ring of its layer and shared by
// reference count.
class ParticleGroup : public ListNode {
public:
    RzDrawableAtomic *tanks[2] = {nullptr, nullptr};
    ParticleList list = {};
    std::int32_t limit = 0;
    std::int32_t references = 0;
    RzNamedTexture *texture = nullptr;
    std::int32_t sourceBlend = 5;
    std::int32_t destinationBlend = 6;
    std::int32_t axisFacing = 0;
    float axis[3] = {0, 1, 0};
    float scale[3] = {1, 1, 1};
    float extraAxis[3] = {0, 0, 1};
    float extraAngle = 0;  // degrees
    std::int32_t layer = 0;

    // Removes and returns the oldest node of the group's list (null when
    // empty); the caller owns it.
    ParticleNode *TakeOldest();
    // True at once when the tanks already carry the texture; false while the
    // group is shared; else sets it on both tanks and as the key.
    bool SetTexture(RzNamedTexture *newTexture);
    // True at once when the pair equals the key; false while shared; else
    // sets it on both tanks and as the key.
    bool SetBlend(std::int32_t source, std::int32_t destination);
    // Moves the group to the ring of the other layer; nothing when unchanged.
    void SetLayer(std::int32_t newLayer);
    // Kind 0 faces about (0, 1, 0), 1 about (1, 0, 0), 2 about (0, 0, 1),
    // with the x and y scale; any other kind changes nothing.
    void SetFacingAxis(std::int32_t kind, float scaleX, float scaleY);
    void SetExtraRotation(float x, float y, float z, float degrees);
    // Writes the constant matrix of both tanks from the main camera's look
    // vector; nothing without a main camera frame.
    void Orient();
    // The constant matrix for a look vector (at): what Orient writes.
    void BuildOrientation(const float at[3], RzAffineMatrix *out) const;
};

// Game-start hook: the four global tanks and the free list. False when a
// tank cannot be made (the pool still works; nothing is drawn).
bool ParticleSystemStartup();
// Game-stop hook: the global tanks go.
void ParticleSystemShutdown();
// Level-unload hook (after ParticleGroupsFreeAll): every node free, every
// list empty.
void ParticleSystemLevelReset();
// Level-unload hook: every group of both rings destroyed whatever its count.
void ParticleGroupsFreeAll();

// A node for a group (or the global layers, null), or null when the pool is
// full and nothing can be taken over. A full group takes its own oldest
// node; a full pool takes the oldest node of the group or of the larger
// global layer (additive on a tie). The caller sets at least update and
// layer, then calls ParticleSubmit.
ParticleNode *ParticleAlloc(ParticleGroup *group);
// Appends the node to its group's list or to its layer's global list.
void ParticleSubmit(ParticleNode *node);
// A group of this key (texture, source, destination) in the layer's ring,
// its count raised, or a new one (limit clamped to 1..4000, tanks of the
// flags, count 1). Null when it cannot be built.
ParticleGroup *ParticleGroupAcquire(std::int32_t maximum, std::uint32_t dataFlags, RzNamedTexture *texture,
                                    std::int32_t source, std::int32_t destination, std::int32_t layer);
// Drops one reference; at 0 the group leaves its ring, its nodes go back to
// the pool and it is destroyed. Null does nothing.
void ParticleGroupRelease(ParticleGroup *group);
// Every live node whose state names owner (anywhere in the pool) gets an
// update that kills it at its next call: for owners that die or free what
// their particles read while the particles still live.
void ParticleDetachOwner(const CCommandHandler *owner);

// Updates every list (1 + stepCount calls per node) and fills the tanks of
// the current buffer.
void ParticleUpdateAll(std::int32_t stepCount);
// The world render's normal pass: updates everything with the physics step
// count of the last running tick, then draws the global tanks and the
// normal groups. The camera is not used (the world render has begun it).
void ParticleRenderNormal(RzCamera *camera);
// The world render's additive pass: draws the additive groups into the
// camera, then flips the buffer index.
void ParticleRenderAdditive(RzCamera *camera);

// Read-only views for the render and for tests.
const ParticleList &ParticleLayerList(std::int32_t layer);
ParticleGroup *ParticleGroupRing(std::int32_t layer);
std::int32_t ParticleFreeCount();
std::int32_t ParticleBufferIndex();
RzDrawableAtomic *ParticleGlobalTank(std::int32_t layer, std::int32_t buffer);

#endif
