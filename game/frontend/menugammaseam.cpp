// The menu's brightness reaches the device through the engine start's gamma
// ramp. The engine start lives in a library the game's systems do not link,
// so this one file, which only the program (and the tests of the whole
// program) link, points the menu's seam at it when the game starts and lets
// go of it when the game stops.
#include "enginestart.h"
#include "gamesystem.h"
#include "hudmenu.h"

namespace {

const GameSystemRegistration registration(
    "menugamma", {
                     {GAME_HOOK_START, 5, "MenuGammaSeamSet",
                      [](void *) {
                          MenuSetGammaRamp = SetGammaRamp;
                          return true;
                      }},
                     {GAME_HOOK_STOP, 5, "MenuGammaSeamClear",
                      [](void *) {
                          MenuSetGammaRamp = nullptr;
                          return true;
                      }},
                 });

} // namespace
