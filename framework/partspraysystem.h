// The particles of a spray effect: chunks of at most 100 particles, each a
// particle tank of its own, with per-particle motion and texture-frame
// states kept by the container beside the tanks. Particles stay in the slot
// they were born in; a dead one is drawn at size 0 until the slot is reused.
#ifndef PARTSPRAYSYSTEM_H
#define PARTSPRAYSYSTEM_H

#include <cstdint>

#include "bacamera.h"
#include "plcore/bavector.h"
#include "rztypes.h"

struct RzDrawableAtomic;
struct RzNamedTexture;

#define PART_SPRAY_CHUNK_SIZE 100

// Start or end values of a phase (64 bytes with 32-bit pointers).
struct PartSprayPropertyGroup {
    std::uint32_t bits;  // the PART_SPRAY_* properties the group sets
    std::uint32_t channels[8];  // R base, R spread, G base, G spread, B ..., A ... (0-255)
    float speed;
    float speedSpread;
    float gravity;
    float drag;  // stored as 1 − the given value
    float size;
    float sizeSpread;
    RzRGBA packed;
};

// The properties a group sets, as bits.
enum : std::uint32_t {
    PART_SPRAY_SPEED = 1,
    PART_SPRAY_GRAVITY = 2,
    PART_SPRAY_DRAG = 4,
    PART_SPRAY_COLOUR = 8,
    PART_SPRAY_SIZE = 16,
    PART_SPRAY_FRAMES = 32,
    PART_SPRAY_ALL = 63,
};

// A particle's motion (56 bytes with 32-bit sizes). What the tank draws
// (position, colour, size, texture corners) stays in the tank's own arrays.
struct PartSprayParticleState {
    RzV3d velocity;  // world units per update
    std::uint32_t bits;  // the end group's
    float speedChange;
    float gravity;
    float gravityChange;
    float drag;
    float dragChange;
    std::uint16_t channel[4];  // R, G, B, A in 8.8 fixed point
    std::int16_t change[4];
    float sizeChange;
};

// A particle's texture-frame animation (20 bytes).
struct PartSprayFrameState {
    std::uint8_t forward;  // 1 forward, 0 backward
    float current;
    float step;
    float end;
    float start;
};

// The per-chunk arrays the container keeps, indexed by chunk index.
struct PartSprayChunkStates {
    PartSprayParticleState *particles;
    PartSprayFrameState *frames;
};

struct PartSprayChunk {
    RzDrawableAtomic *tank;
    std::uint8_t *alive;
    std::uint32_t *ages;
    PartSprayChunk *next;
    PartSprayChunk *previous;
    std::int32_t capacity;
    std::int32_t live;
    std::int32_t index;
    std::int32_t lockCount;
    // The tank's arrays while locked.
    std::uint8_t *position;
    std::uint8_t *colour;
    std::uint8_t *size;
    std::uint8_t *corners;
    std::int32_t positionStride, colourStride, sizeStride, cornersStride;
};

// The spray's configuration (the packet's commands) and its emitter.
struct PartSprayProps {
    std::uint8_t enabled = 1;
    std::uint8_t phaseFlag = 0;
    std::uint32_t phaseAge = 1;  // frames
    std::uint32_t lifeBase = 0;
    std::uint32_t lifeRange = 0;
    std::uint32_t emitBase = 0, emitExtra = 0, childBase = 0, childExtra = 0;
    std::uint32_t scaledEmitBase = 0, scaledEmitExtra = 0, scaledChildBase = 0, scaledChildExtra = 0;
    float rateScale = 1.0f;
    std::uint32_t childAgeRange = 0;
    RzV3d position = {0, 0, 0}, up = {0, 1, 0}, right = {1, 0, 0}, at = {0, 0, 1};
    float jitter[3] = {0, 0, 0};
    // Spread of the emission direction from up towards right, then towards
    // at (radians, full width).
    float coneRight = 0, coneAt = 0;
    float childConeMin = 0, childConeMax = 0;
    PartSprayPropertyGroup groups[4];
    std::uint32_t startMin[2] = {0, 0}, startMax[2] = {0, 0};  // groups 0 and 2
    std::uint32_t endMin[2] = {0, 0}, endMax[2] = {0, 0};      // groups 1 and 3
    float frameSpeed[2] = {0, 0}, frameSpeedSpread[2] = {0, 0};
    std::uint32_t frameCount = 1;
    std::uint32_t columns = 1;
    float invColumns = 1.0f;
    float invRows = 1.0f;
    RzNamedTexture *texture = nullptr;  // not owned

    PartSprayProps();
    std::uint32_t MaxLife() const { return lifeBase + lifeRange; }
    // The scaled counts from the rate scale (truncated).
    void Rescale();
    // Frame grid index 0-6; false (nothing changed) for another.
    bool SetFrameGrid(std::uint32_t index);
    // Corners u0, v0, u1, v1 of frame n (clamped to the last frame).
    void GetFrameRect(std::uint32_t n, float out[4]) const;
};

class PartSpraySystem {
public:
    PartSpraySystem() = default;
    PartSpraySystem(const PartSpraySystem &) = delete;
    PartSpraySystem &operator=(const PartSpraySystem &) = delete;
    ~PartSpraySystem();

    // Capacity in particles: chunk k holds particles 100·k to 100·k + 99.
    // False (nothing changed) when memory or a tank ran out.
    bool Resize(std::int32_t capacity);
    // One burst at the emitter.
    void Emit();
    // One step of every live particle.
    void Update();
    // Draws the in-use chunk tanks in the render mode (inside a camera's
    // render).
    void Render();
    // The texture of every chunk tank (null: none).
    void SetTexture(RzNamedTexture *texture);
    // Render mode 0-2; false (unchanged) for another.
    bool SetRenderMode(std::int32_t mode);
    // Blend indices 0-10 (engine blend functions 1-11); false for another.
    bool SetBlend(bool destination, std::int32_t index);

    PartSprayProps props;

    std::int32_t Capacity() const { return capacity_; }
    std::int32_t RenderMode() const { return renderMode_; }
    std::int32_t SourceBlend() const { return sourceBlend_; }
    std::int32_t DestinationBlend() const { return destinationBlend_; }
    PartSprayChunk *InUse() const { return inUse_; }
    PartSprayChunk *Empty() const { return empty_; }
    std::int32_t ChunkCount() const { return chunkCount_; }
    PartSprayChunk *Chunk(std::int32_t index) const { return index < chunkCount_ ? chunks_[index] : nullptr; }
    const PartSprayChunkStates &States(std::int32_t index) const { return states_[index]; }

private:
    PartSprayChunk *NewChunk(std::int32_t index, std::int32_t capacity);
    void DeleteChunk(PartSprayChunk *chunk);
    void ListRemove(PartSprayChunk *chunk);
    void PushFront(PartSprayChunk **list, PartSprayChunk *chunk);
    // How many particles a burst or a parent's children make: base plus a
    // random 0 to extra (drawn only with an extra); 0 while disabled.
    std::uint32_t BurstSize(std::uint32_t base, std::uint32_t extra) const;
    // A chunk with a free slot, moved to the in-use list; null when full.
    PartSprayChunk *AcquireChunk();
    void Lock(PartSprayChunk *chunk);
    void Unlock(PartSprayChunk *chunk);
    // Lays a new particle (or, with a parent, a child living `frames` more
    // frames) into the first free slot of a chunk; false when no slot is free.
    bool Spawn(PartSprayChunk **locked, const PartSprayChunk *parent, std::int32_t parentSlot, float frames);
    // A new particle at the emitter; the frames until its next boundary.
    float EmitParticle(PartSprayChunk *chunk, std::int32_t slot);
    void PhaseChange(PartSprayChunk *chunk, std::int32_t slot);
    void Kill(PartSprayChunk *chunk, std::int32_t slot);
    void Integrate(PartSprayChunk *chunk, std::int32_t slot);
    void ApplyStart(PartSprayChunk *chunk, std::int32_t slot, const PartSprayPropertyGroup &group, bool replace,
                    bool keepDirection);
    void ApplyDelta(PartSprayChunk *chunk, std::int32_t slot, const PartSprayPropertyGroup &group, float frames);
    void PickFrame(PartSprayChunk *chunk, std::int32_t slot, std::int32_t phase);
    void SetupFrameAnimation(PartSprayChunk *chunk, std::int32_t slot, std::int32_t phase, float frames);
    void AdvanceFrame(PartSprayChunk *chunk, std::int32_t slot);
    void SetCorners(PartSprayChunk *chunk, std::int32_t slot, std::uint32_t frame);
    void SetupChunkTank(PartSprayChunk *chunk);

    PartSprayChunk *inUse_ = nullptr;
    PartSprayChunk *empty_ = nullptr;
    PartSprayChunk **chunks_ = nullptr;      // by index
    PartSprayChunkStates *states_ = nullptr;  // by index
    std::int32_t chunkCount_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t renderMode_ = 0;
    std::int32_t sourceBlend_ = 5;
    std::int32_t destinationBlend_ = 6;
    // The cone of the parent whose children are being spawned.
    bool coneSet_ = false;
    RzV3d coneAxis_ = {0, 0, 0}, coneSide_ = {0, 0, 0}, coneOther_ = {0, 0, 0};
    float coneLength_ = 0;
};

// RandWrapper() / 32767: a fresh value from 0 to 1 at every call.
float RandUnit();

#endif
