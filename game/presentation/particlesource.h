// What an emitter and a dust storm share: the particle group each draws
// into (with the settings it is acquired by), the box the visibility boxes
// switch them by, and their placed matrix.
#ifndef PARTICLESOURCE_H
#define PARTICLESOURCE_H

#include <cstdint>

#include "particlesystem.h"
#include "plcore/bamatrix.h"

class CCommandPacket;
struct RzNamedTexture;

// A source's own group and the settings it is acquired with. Without a
// group (none asked for, or none left) particles go to the shared layers.
struct ParticleGroupSlot {
    ParticleGroupSlot() = default;
    ParticleGroupSlot(const ParticleGroupSlot &) = delete;
    ParticleGroupSlot &operator=(const ParticleGroupSlot &) = delete;
    // Releases the texture and the group.
    ~ParticleGroupSlot();

    // A group with the settings; an axis-facing one also gets its axis
    // and fixed size.
    void Acquire();
    void Release();
    // The group layer, also of the group held.
    void SetLayer(std::int32_t newLayer);
    // Nonzero: a group of this size from now on; a group held is acquired
    // again with it.
    void SetMaximum(std::int32_t newMaximum);
    // Loads the named texture (an empty name changes nothing); a group
    // held that is shared and cannot take it is exchanged for one that can.
    void SetTexture(const char *name);
    // Source (false) or destination (true) blend from a data index.
    void SetBlend(bool destination, std::int32_t index);
    // Command "own group": releases the group held; nonzero with a maximum
    // set acquires a new one.
    void Enable(std::int32_t on);

    ParticleGroup *group = nullptr;
    RzNamedTexture *texture = nullptr;
    std::int32_t maximum = 0;
    std::int32_t sourceBlend = 5;
    std::int32_t destinationBlend = 6;
    std::int32_t layer = 0;
    std::uint32_t tankFlags = PARTICLE_TANK_FLAGS;
    // Axis-facing groups (tank flags PARTICLE_TANK_FLAGS_AXIS).
    std::int32_t axisKind = 0;
    float fixedWidth = 0;
    float fixedHeight = 0;
};

// The box a visibility box switches a managed source by: (centre ± 1) ×
// extents, per axis.
struct ParticleSourceBox {
    void Update(const RzV3d &centre);
    // True when the box overlaps [minimum, maximum] (faces inclusive).
    bool Overlaps(const float minimum[3], const float maximum[3]) const;

    float extents[3] = {1.0f, 1.0f, 1.0f};
    float maximum[3] = {1.0f, 1.0f, 1.0f};
    float minimum[3] = {-1.0f, -1.0f, -1.0f};
};

#endif
