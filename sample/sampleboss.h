// The boss's part of the sample data: its model "archer_model" (the enemy
// figure), its animation catalogue "archer" (a clip for every row of the
// enemy table, found by code), its wounded cover "archerWoundedCover", the
// boss itself on a floor of its own beside the hero's course with the
// sender of its activation and its fighting strategy, and one enemy for each of the waves it calls
// ("BossWave2" to "BossWave4").
#ifndef SAMPLEBOSS_H
#define SAMPLEBOSS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "levelwriter.h"

namespace sample {

// Where the boss stands (feet), and its floor's corners (x from, x to,
// z from, z to), in level coordinates.
extern const float kBossPlace[3];
extern const float kBossFloor[4];
// The boss's activation event and its strategy, which fights back once
// the boss is hit or shot at.
constexpr const char *kBossStartEvent = "_bossStart";
constexpr const char *kBossStrategy = "_bossFight";

// The clips of the "archer" catalogue: one per row name of the enemy table
// (posed rows posed, gaits swinging the legs, the others at rest). Empty
// when a clip could not be made.
std::vector<std::pair<std::string, Bytes>> BossClips();

// Adds the boss's resources and entities, ids from firstId on. False when a
// piece failed.
bool AddBoss(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
