// Stand-in for the title menu's "start" choice until the title menu exists:
// once the title level (LEVEL_SHELL) has run about 3 seconds of game time,
// the game level is requested, as a player choosing "start" would.
#ifndef TITLEMENUSTANDIN_H
#define TITLEMENUSTANDIN_H

// Seconds of game time the title level is shown before the game level is
// requested.
constexpr float kTitleMenuStandInSeconds = 3.0f;

// Test seam: while held, the title level stays (the stand-in is not armed at
// the next title-level start). Off at program start.
void TitleMenuStandInHold(bool hold);

#endif
