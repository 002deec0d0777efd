// The enemies' part of the sample data: the shared body model "V001_Run"
// (a figure of boxes skinned to the 31 enemy joints, the weapon bone "MP47"
// with a gun stand-in, the face "iraqfacea" on the head, the frames "mask"
// and "ROTATE_body", proxies on the body), the animation catalogue
// "thugenemy" (a clip under each row's name, the gaits swinging the legs),
// the message catalogue "thugenemymsg" (foot steps of the gaits), the ranks,
// a strategy, two idle behaviours, 15 "Cenemy1" in front of the hero's start
// waiting for "_wave1", and the "_wave1" sender.
#ifndef SAMPLEENEMIES_H
#define SAMPLEENEMIES_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

constexpr int kSampleEnemyCount = 15;
// How far the enemies hear their comrades' shouts, in tens of units (their
// "Cenemy1" command 17).
constexpr float kSampleEnemyHearing = 10.0f;
// Where enemy k stands (feet), facing the hero's start (−z).
void SampleEnemyPosition(int k, float (&out)[3]);

// The body model's chunk; empty when the engine refused a piece.
Bytes EnemyClumpChunk();
// A clip of the enemy skeleton: at rest, or a gait. Empty on failure.
Bytes EnemyClipChunk(bool gait);
// True for the table rows whose clip is a gait.
bool EnemyRowIsGait(int id);

// Adds all of the above to the level, entities from firstId on. False when a
// piece failed.
bool AddEnemies(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
