// The enemies' one table of body animations: each row's posture, loop flag,
// movement factors and whether playing it re-arms the enemy, with lookups by
// id that ignore ids outside the table.
#ifndef ENEMYANIMTABLE_H
#define ENEMYANIMTABLE_H

#include <cstdint>

// The posture an animation belongs to.
enum EnemyAnimState : std::int32_t {
    AnimStateFree = 0,
    AnimStateStand = 1,
    AnimStateCrouch = 2,
    AnimStateCrouchCover = 3,
    AnimStateStandCover = 4,
    AnimStateDuck = 5,
    AnimStateAttention = 6,
    AnimStateFlatCoverLeft = 7,
    AnimStateFlatCoverRight = 8,
    AnimStateRope = 9,
    AnimStateCeasefire = 10,
    AnimStateDialog = 11,
    AnimStateProne = 12,
};

// One animation of the table.
struct EnemyAnimDef {
    std::int32_t id;     // also the animation's controller slot
    const char *name;    // found in the catalogue by its three digits
    std::int32_t loop;
    EnemyAnimState state;
    float moveScale;
    std::int32_t halfRate;  // non-zero: the movement is halved
    std::int32_t rearm;     // playing it re-arms the enemy
};

constexpr std::int32_t kEnemyAnimCount = 220;

// The rows in table order (id 147 stands after 153), then a terminator with
// id kEnemyAnimCount and no name.
extern const EnemyAnimDef EnemyAnimTable[kEnemyAnimCount + 1];

// The row of the id, or null for an id outside 0..219.
const EnemyAnimDef *EnemyAnimRow(std::int32_t id);
// The posture of the animation (free for an id outside the table).
EnemyAnimState EnemyAnimationKind(std::int32_t id);
// 0.5 for an animation with its half-rate flag, else 1 (also outside the
// table).
float EnemyAnimMoveFactor(std::int32_t id);
// The animation's move scale (1 outside the table).
float EnemyAnimMoveScale(std::int32_t id);

#endif
