// Stand-in for the enemy's hit reactions and death action until they exist:
// the hit is only remembered.
#include "enemy.h"

void Cenemy1::HitReaction(std::int32_t hitAnimation) { lastHitAnimation = hitAnimation; }
