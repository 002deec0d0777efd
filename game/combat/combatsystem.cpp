// Combat's place in the program's life: once a level's entities are gone,
// the bullet-hole ring and the explosion light (which those entities
// normally took along) are cleared, and both start over for the next level.
// The weapon table and the cached event ids stay for the whole run.
#include "bullethole.h"
#include "explode.h"
#include "gamesystem.h"

namespace {

bool ResetHoles(void *) {
    BulletHoleRingReset();
    return true;
}

bool ResetExplosions(void *) {
    ExplosionStateReset();
    return true;
}

const GameSystemRegistration registration(
    "combat", {
                  {GAME_HOOK_LEVEL_UNLOAD, 70, "BulletHoleRingReset", ResetHoles},
                  {GAME_HOOK_LEVEL_UNLOAD, 71, "ExplosionStateReset", ResetExplosions},
              });

} // namespace
