// Physics and collision in the program's life: at a level's end the
// last-hit record forgets the level's sectors, frames and targets, and the
// impact sound throttle, counted in the level's frames, starts again. The
// bodies go with the entities that own them; the tuning stays as last set.
#include "collisionstate.h"
#include "gamesystem.h"
#include "surfacelist.h"

namespace {

const GameSystemRegistration registration(
    "physics",
    {
        {GAME_HOOK_LEVEL_UNLOAD, 80, "CollisionLevelReset", [](void *) { CollisionLevelReset(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 81, "SurfaceLevelReset", [](void *) { SurfaceLevelReset(); return true; }},
    });

} // namespace
