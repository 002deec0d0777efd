// The enemy AI's place in the program's life: the script-task slots are made
// once at game start; at every level's end their stacks' canaries are checked
// and the slots handed back.
#include "scripttask.h"
#include "gamesystem.h"

namespace {

const GameSystemRegistration registration(
    "ai", {
              {GAME_HOOK_START, 50, "TaskSystemInit", [](void *) { TaskSystemInit(); return true; }},
              {GAME_HOOK_LEVEL_UNLOAD_LATE, 9, "TaskStackCheckCanaries",
               [](void *) { TaskStackCheckCanaries(); return true; }},
              {GAME_HOOK_LEVEL_UNLOAD_LATE, 10, "TaskResetFreeList", [](void *) { TaskResetFreeList(); return true; }},
          });

} // namespace
