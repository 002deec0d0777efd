/*
 * Keeps a source's particle group in step with its settings, and tests its box for overlap.
 * Setters record the new value first, then try to change the held group in place; if it refuses
 * because others share it, the slot releases it and acquires one that fits.
 */
#include "particlesource.h"

#include "batextur.h"
#include "commandpacketreader.h"
#include "particlelifecurve.h"

ParticleGroupSlot::~ParticleGroupSlot() {
    if (texture) {
        RzNamedTextureRelease(texture);
        texture = nullptr;
    }
    Release();
}

void ParticleGroupSlot::Acquire() {
    group = ParticleGroupAcquire(maximum, tankFlags, texture, sourceBlend, destinationBlend, layer);
    if (group && tankFlags == PARTICLE_TANK_FLAGS_AXIS) {
        group->SetFacingAxis(axisKind, fixedWidth, fixedHeight);
    }
}

void ParticleGroupSlot::Release() {
    ParticleGroupRelease(group);
    group = nullptr;
}

void ParticleGroupSlot::SetLayer(std::int32_t newLayer) {
    layer = newLayer;
    if (group) {
        group->SetLayer(newLayer);
    }
}

void ParticleGroupSlot::SetMaximum(std::int32_t newMaximum) {
    maximum = newMaximum;
    // Zero is only recorded: a held group stays until Enable is called, which then acquires none.
    if (group && newMaximum) {
        Release();
        Acquire();
    }
}

void ParticleGroupSlot::SetTexture(const char *name) {
    if (!name || !*name) {
        return;
    }
    if (texture) {
        RzNamedTextureRelease(texture);
    }
    // The slot owns one reference to its texture and must release the old one before this
    // overwrites the pointer.
    texture = RzNamedTextureLoad(name, nullptr);
    if (group && !group->SetTexture(texture)) {
        Release();
        Acquire();
    }
}

void ParticleGroupSlot::SetBlend(bool destination, std::int32_t index) {
    (destination ? destinationBlend : sourceBlend) = ParticleBlendFromIndex(index);
    if (group && !group->SetBlend(sourceBlend, destinationBlend)) {
        Release();
        Acquire();
    }
}

void ParticleGroupSlot::Enable(std::int32_t on) {
    Release();
    if (on && maximum) {
        Acquire();
    }
}

void ParticleSourceBox::Update(const RzV3d &centre) {
    const float c[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i) {
        // The centre counts in units of the extents: centre 2 with extent 3 spans 3 to 9.
        maximum[i] = (c[i] + 1.0f) * extents[i];
        minimum[i] = (c[i] - 1.0f) * extents[i];
    }
}

bool ParticleSourceBox::Overlaps(const float otherMinimum[3], const float otherMaximum[3]) const {
    for (int i = 0; i < 3; ++i) {
        if (maximum[i] < otherMinimum[i] || minimum[i] > otherMaximum[i]) {
            return false;
        }
    }
    return true;
}

