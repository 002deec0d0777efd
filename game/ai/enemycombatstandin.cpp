// The stand-ins of enemycombat.h for enemy parts that come later.
#include "enemycombat.h"

int EnemyFireBurst(Cenemy1 *enemy, float aimBlend, float accuracyScale, int) {
    return enemy->ShootAtTarget(aimBlend, accuracyScale);
}
