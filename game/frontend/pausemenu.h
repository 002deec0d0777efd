// The pause layer as the rest of the game sees it: whether pausing is
// allowed, the menu-open word, and the pause a lost controller asks for.
#ifndef PAUSEMENU_H
#define PAUSEMENU_H

#include <cstdint>

// Pausing allowed (1 at start): level unload, the end of a level's start
// sequence and the save screen allow it; start and end sequences, the dying
// hero and the save screen disallow it.
void PauseMenuAllow();
void PauseMenuDisallow();
bool IsPauseMenuAllowed();
// The menu-open word (1 at start); written by the menus, read by nothing.
void MenuOpenFlagSet();
void MenuOpenFlagClear();
std::int32_t MenuOpenFlag();

// The controller-lost pause request: 0 none, 1 pending (running mode when it
// ends), 2 pending (paused mode when it ends). Nothing in the game raises
// one; ControllerLostPauseRequest is the seam that does.
enum ControllerLostRequest : std::int32_t {
    CONTROLLER_LOST_NONE = 0,
    CONTROLLER_LOST_RESUME = 1,
    CONTROLLER_LOST_STAY_PAUSED = 2,
};
void ControllerLostPauseRequest(std::int32_t request);
bool IsControllerLostPause();
// A pending controller-lost pause is demoted (2 becomes 1; level start).
void ControllerLostPauseDemote();
// No controller-lost pause is pending (the pad's reset).
void ControllerLostPauseClear();
// A pending controller-lost pause ends: the pause layer's frame counters
// restart and the game goes to paused mode (request 2) or running mode
// (request 1); nothing without a request.
void ControllerLostPauseEnd();

// The frame counters of the pause button (running and paused frames since
// the last pause action, each up to 6), kept by menuManager.
struct PauseFrameCounters {
    std::uint32_t running;
    std::uint32_t paused;
};
extern PauseFrameCounters PauseCounters;

#endif
