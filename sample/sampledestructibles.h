// The sample level's breakable and moving objects, water and spline path.
#ifndef SAMPLEDESTRUCTIBLES_H
#define SAMPLEDESTRUCTIBLES_H

#include <cstdint>

#include "fxchunk.h"
#include "levelwriter.h"

namespace sample {

// The breakable's stages: boxes of this edge standing on the scene's floor,
// as big beside the hero as a packing case is beside a man.
inline constexpr float kBreakableEdge = 4.0f;

// The user data of the scene's mirror cube's frame (the cube of edge 2 about
// it): the cube as its collision proxy, of the pop-up target's surface. The
// target shows that cube, so bullets meet it where it is drawn.
rzfix::SubChunk MirrorCubeProxy();

// Adds, after the demo scene (whose crate and mirror clumps it reuses), a
// breakable of three coloured stages with collision proxies, a pop-up
// target that a shot sends down and that stands up again within a few
// seconds, a water surface with edge waves, a path of three knots, an
// animated door opened by an event tester and a mounted minigun; entity
// ids firstId to firstId + 11.
void AddDestructibles(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
