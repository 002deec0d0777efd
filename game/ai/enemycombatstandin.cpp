// The stand-ins of enemycombat.h for enemy parts that come later.
#include "enemycombat.h"

void EnemySay(Cenemy1 *, int) {}

int EnemyFireBurst(Cenemy1 *enemy, float aimBlend, float accuracyScale, int) {
    return enemy->ShootAtTarget(aimBlend, accuracyScale);
}
