// The pause layer as the rest of the game sees it: the pause lock, and the
// pause a lost controller asks for.
#ifndef PAUSEMENU_H
#define PAUSEMENU_H

// Pausing is allowed again (level unload).
void PauseMenuAllow();
// A controller-lost pause pending at level start is demoted.
void ControllerLostPauseDemote();
// No controller-lost pause is pending (the pad's reset).
void ControllerLostPauseClear();
// A pending controller-lost pause ends: paused or running mode as it asked
// (the pad claimed a port again).
void ControllerLostPauseEnd();

#endif
