// Resetting and loading the options block. The options file itself
// ("Saves\quellg.cfg") is not read yet: every load goes as it goes when the
// file is missing, with the defaults (and the kept hard flag) in force.
#include "gameoptions.h"
#include "optionsfile.h"

int GameOptionsLoad() {
    // The difficulty chosen for the running game survives a reset.
    const std::int32_t hard = GameOptions.hardDifficulty;
    GameOptions = GameOptionsDefaults;
    GameOptions.hardDifficulty = hard;
    return 1;
}

float GameOptionsMusicVolume() { return GameOptions.musicVolume; }
