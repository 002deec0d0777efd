// The cover markers on the hero's course and the waiting behaviours beside
// the enemies: group "G1" (a wall cover, a low-wall cover, a window cover),
// group "G2", an "alertidle" guard and a "timedMetaAI"; the fighting
// behaviours and the strategy "_enemyFight" that names them. Also the cover
// yard's fight: an enemy beyond the yard's wall and the cover it takes.
#ifndef SAMPLECOVER_H
#define SAMPLECOVER_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// The invisible marker model and the entities, from firstId on. False when
// the model could not be written.
bool AddCovers(LevelWriter &level, std::int32_t firstId);

// The cover yard's enemy: it stands beyond the wall, south of the place kept
// for its cover (kCoverEnemyPlace), facing +x toward the hero's way to the
// wall; it fights with "_enemyFight", its cover group "G3" holding the one
// cover at that place, facing the wall. It wakes on "_coverYardFight", which
// the level sends at once; its cover group and event are its own, so that
// the course's enemies and their covers are not touched.
extern const float kCoverYardEnemyStart[3];
// The marker, the enemy and the event's sender, ids from firstId on (3);
// after AddCovers, whose marker model the cover uses.
void AddCoverYardFight(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
