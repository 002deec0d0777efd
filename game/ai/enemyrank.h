// Enemy ranks 0 to 7: shared records of how an enemy turns, weighs, aims,
// fires, which weapon it carries and how it is dressed, filled by the level
// object "enemyRanking" and read through the accessors below.
#ifndef ENEMYRANK_H
#define ENEMYRANK_H

#include <cstdint>

#include "commandhandler.h"

constexpr int kEnemyRankCount = 8;
constexpr int kEnemyOutfitBytes = 13;
// The weapon types of an enemy with nothing in hand: none (a rank that
// carries no weapon, a weapon put away), and lost (dropped; it is not
// re-armed).
constexpr std::int32_t kEnemyNoWeapon = 18;
constexpr std::int32_t kEnemyLostWeapon = 19;

// Outfit bytes: body outfit, face, hat variant (-1: none), then the shown (0)
// or hidden (-1) flags of attachments 3 to 12.
enum EnemyOutfitByte {
    ENEMY_OUTFIT_BODY = 0,
    ENEMY_OUTFIT_FACE = 1,
    ENEMY_OUTFIT_HAT = 2,
    ENEMY_OUTFIT_FIRST_ATTACHMENT = 3,
};
constexpr std::int8_t kEnemyOutfitBodyMax = 10;
constexpr std::int8_t kEnemyOutfitFaceMax = 8;

struct EnemyRank {
    float turnSpeed;
    float mass;
    std::int32_t tough;
    float accuracy;
    std::int32_t fast;
    float burstTime;
    std::int32_t weaponType;
    std::int8_t outfit[kEnemyOutfitBytes];
};

// The eight records; zero at program start, never reset between levels.
extern EnemyRank EnemyRanks[kEnemyRankCount];

// A rank outside 0..7 reads as rank 0.
int EnemyRankClamp(std::int32_t rank);
const std::int8_t *EnemyRankOutfit(std::int32_t rank);
float EnemyRankTurnSpeed(std::int32_t rank);
float EnemyRankMass(std::int32_t rank);
float EnemyRankAccuracy(std::int32_t rank);
float EnemyRankBurstTime(std::int32_t rank);
// 3 for a tough rank, else 2.
float EnemyRankToughness(std::int32_t rank);
std::int32_t EnemyRankWeaponType(std::int32_t rank);
bool EnemyRankIsFast(std::int32_t rank);
// True unless the rank carries the rocket launcher (weapon type 2).
bool EnemyRankWeaponIsNotRocket(std::int32_t rank);

// "enemyRanking": commands 5 to 164 fill field (c - 5) mod 20 of rank
// (c - 5) div 20; others are ignored.
class enemyRanking : public CCommandHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
};

#endif
