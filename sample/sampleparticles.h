// Particle effects of the demo level: the global particle texture, an
// emitter, a dust storm with its off-box, rain with lightning, two linked
// visibility boxes round a room with a managed emitter, a lens flare and a
// light glow.
#ifndef SAMPLEPARTICLES_H
#define SAMPLEPARTICLES_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// The centre of the first visibility box, in the room left of the scene
// (the level's world gives the room a sector of its own); the second box
// stands 10 units behind it.
inline constexpr float kRoomCentre[3] = {-30.0f, 0.0f, 14.0f};

// Entities with ids firstId … firstId + 11.
void AddParticleEffects(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
