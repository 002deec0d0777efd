#include "gameoptions.h"

GameOptionsBlock GameOptions = {0.4f, {}, 0, 0};
