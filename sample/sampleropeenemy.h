// An enemy that comes down a rope at the back of the boss's floor: the rope
// hangs from the air 70 above the ground, reaching to 10 above it; the
// enemy waits unseen until the hero walks onto that part of the floor, then
// takes hold near the rope's top, slides to the bottom (firing once it has
// seen the hero), drops to the ground and stands on guard.
#ifndef SAMPLEROPEENEMY_H
#define SAMPLEROPEENEMY_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// The rope's top, in level coordinates, its length, and the rope's
// behaviour name (the enemy's first behaviour).
extern const float kRopeEnemyAnchor[3];
constexpr float kRopeEnemyRopeLength = 60.0f;
constexpr const char *kRopeEnemyBehaviour = "_ropeSlide";
// The event that wakes the enemy, sent as the hero enters the box about
// the trigger centre (half sizes in x, y, z).
constexpr const char *kRopeEnemyDropEvent = "_ropeDrop";
extern const float kRopeEnemyTriggerCentre[3];
extern const float kRopeEnemyTriggerHalf[3];
// Entity ids from firstId: the rope, the enemy, the trigger box.
enum RopeEnemyEntity : std::int32_t { ROPE_ENEMY_ROPE = 0, ROPE_ENEMY_ENEMY = 1, ROPE_ENEMY_TRIGGER = 2 };

// The rope, its enemy and the trigger box, entities from firstId on.
void AddRopeEnemy(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
