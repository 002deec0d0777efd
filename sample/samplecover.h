// The cover markers on the hero's course and the waiting behaviours beside
// the enemies: group "G1" (a wall cover, a low-wall cover, a window cover),
// group "G2", an "alertidle" guard and a "timedMetaAI"; the fighting
// behaviours and the strategy "_enemyFight" that names them.
#ifndef SAMPLECOVER_H
#define SAMPLECOVER_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// The invisible marker model and the entities, from firstId on. False when
// the model could not be written.
bool AddCovers(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
