// The enemies' part of the sample data: the shared body model "V001_Run"
// (a figure of boxes skinned to the 31 enemy joints, the weapon bone "MP47"
// with a box for a gun, the face "iraqfacea" and a cap "hat" on the head, the
// frames "mask" and "ROTATE_body", proxies on the body), the outfits, faces
// and hats the ranks wear, the animation catalogue
// "thugenemy" (a clip under each row's name, the gaits swinging the legs),
// the hits, deaths, stuns, prone, dives, vaults, reloads and the rope posed,
// the message catalogue "thugenemymsg" (foot steps of the gaits), the ranks,
// the death boxes,
// a strategy, two idle behaviours, 18 "Cenemy1" in front of the hero's start
// waiting for "_wave1", and the "_wave1" sender.
#ifndef SAMPLEENEMIES_H
#define SAMPLEENEMIES_H

#include <cstdint>
#include <vector>

#include "levelwriter.h"

namespace sample {

constexpr int kSampleEnemyCount = 18;
// The two enemies that fight once they see the hero: the first runs to the
// best cover of group "G1" and fires from it, the second keeps its distance
// and fires.
constexpr int kSampleCoverFighter = 9;
constexpr int kSampleEngager = 3;
// The enemy that starts on a patrol between the two covers at the back.
constexpr int kSamplePatroller = 13;
// How far the enemies hear their comrades' shouts, in tens of units (their
// "Cenemy1" command 17).
constexpr float kSampleEnemyHearing = 10.0f;
// The enemy that carries grenades (two of type 14, one flashbang).
constexpr int kSampleGrenadier = 13;
// The ranks' mass: a rifle bullet (600 units a second) pushes an enemy by
// 0.3 of a unit a frame.
constexpr float kSampleEnemyMass = 2000.0f;
// Where enemy k stands (feet), facing the hero's start (−z).
void SampleEnemyPosition(int k, float (&out)[3]);
// Enemy k's rank: 0 to 3 in turn, the ranks that fight alike and dress
// apart (rank r wears outfit r, face r and hat variant r − 1).
inline int SampleEnemyRank(int k) { return k % 4; }

// The looks the level carries: outfits 0 to 3, those the enemies' ranks
// wear (each the body in its own cloth, as its detailed and distant clump;
// a body is some 16 KB, so the outfits of ranks no enemy has stay out),
// faces 0 to 7 and hats 0 to 6 (each with the simplex data it falls by when
// knocked off).
constexpr int kSampleOutfitCount = 4;
constexpr int kSampleFaceCount = 8;
constexpr int kSampleHatCount = 7;
// The body of an outfit; the distant one (drawn into the shadow) without
// the small blocks on the joints. Empty on failure.
Bytes EnemyOutfitClumpChunk(int outfit, bool distant = false);
Bytes EnemyFaceClumpChunk(int face);
Bytes EnemyHatClumpChunk(int variant);
// Adds the outfit, face and hat clumps under the names the enemies look
// them up by. False when a piece failed.
bool AddEnemyLooks(LevelWriter &level);

// The body model's chunk; empty when the engine refused a piece.
Bytes EnemyClumpChunk();
// A clip of the enemy skeleton: at rest, or a gait. Empty on failure.
Bytes EnemyClipChunk(bool gait);
// True for the table rows whose clip is a gait.
bool EnemyRowIsGait(int id);

// The box the final pose of a death clip fills: eight corners in the body's
// frame (corner k takes the high x, y, z for bits 1, 2, 4 of k), the bones
// grown by the margin (not below the ground). The level carries them as the
// "enemyDeathBoxes" entity: float command 24 × row + 3 × corner + axis.
struct SampleDeathBox {
    int row;
    float corners[8][3];
};
constexpr float kDeathBoxMargin = 1.0f;
// The clip of a posed row (hits, deaths, stuns, prone, dives, vaults,
// reloads, the rope); empty for the others.
Bytes EnemyPosedClipChunk(int row);
std::vector<SampleDeathBox> EnemyDeathBoxes();

// Adds all of the above to the level, entities from firstId on. False when a
// piece failed.
bool AddEnemies(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
