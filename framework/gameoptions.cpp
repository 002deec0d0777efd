/*
 * Defines the built-in option values and the two writable blocks that start as their copies.
 */
#include "gameoptions.h"

const GameOptionsBlock GameOptionsBuiltIn = {
    0, 0, 0, 0, 1.0f, 1.0f, 0, 0.5f, 0, 1, 0.4f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0,
};
GameOptionsBlock GameOptions = GameOptionsBuiltIn;
GameOptionsBlock GameOptionsDefaults = GameOptionsBuiltIn;
