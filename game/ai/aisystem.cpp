// The enemy AI's place in the program's life: the script-task slots are made
// once at game start; at every level's end their stacks' canaries are checked
// and the slots handed back. The enemies hear the noises and grenades that
// systems below them report, for the whole program, and the enemy bodies are
// balanced once in each of the hero's ticks.
#include "aiherostep.h"
#include "enemy.h"
#include "enemyalerts.h"
#include "scripttask.h"
#include "gamesystem.h"

namespace {

const EnemyAlerts aiEnemyAlerts = {AlertEnemiesToNoise, WarnEnemiesOfGrenade, AlertEnemiesToHeroGunfire};
const struct AiEnemyAlertsRegistration {
    AiEnemyAlertsRegistration() { SetEnemyAlerts(&aiEnemyAlerts); }
} aiEnemyAlertsRegistration;

const struct AiHeroTickStepRegistration {
    AiHeroTickStepRegistration() {
        SetAiHeroTickStep([] { BalanceActiveEnemies(0); });
    }
} aiHeroTickStepRegistration;

const GameSystemRegistration registration(
    "ai", {
              {GAME_HOOK_START, 50, "TaskSystemInit", [](void *) { TaskSystemInit(); return true; }},
              {GAME_HOOK_LEVEL_UNLOAD_LATE, 9, "TaskStackCheckCanaries",
               [](void *) { TaskStackCheckCanaries(); return true; }},
              {GAME_HOOK_LEVEL_UNLOAD_LATE, 10, "TaskResetFreeList", [](void *) { TaskResetFreeList(); return true; }},
          });

} // namespace
