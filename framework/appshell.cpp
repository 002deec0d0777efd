/*
 * Defines the shared shell state, all zero or null at start; InputBindings has static storage and
 * so is zeroed too.
 */
#include "appshell.h"

std::int32_t FramesSinceLevelLoad = 0;
std::int32_t AppCloseRequested = 0;
std::int32_t LanguageIndex = 0;
void *MainWindow = nullptr;
std::int32_t InputBindings[65];
