// The pause layer's switches. They live for the whole program: a level
// change keeps whether pausing is allowed and a pending controller-lost
// request.
#include "pausemenu.h"

#include "frameloop.h"

namespace {

struct PauseLayerState {
    std::int32_t allowed = 1;
    std::int32_t menuOpen = 1;
    std::int32_t controllerLost = CONTROLLER_LOST_NONE;
};

PauseLayerState pauseLayer;

} // namespace

PauseFrameCounters PauseCounters = {0, 0};

void PauseMenuAllow() { pauseLayer.allowed = 1; }
void PauseMenuDisallow() { pauseLayer.allowed = 0; }
bool IsPauseMenuAllowed() { return pauseLayer.allowed != 0; }

void MenuOpenFlagSet() { pauseLayer.menuOpen = 1; }
void MenuOpenFlagClear() { pauseLayer.menuOpen = 0; }
std::int32_t MenuOpenFlag() { return pauseLayer.menuOpen; }

void ControllerLostPauseRequest(std::int32_t request) { pauseLayer.controllerLost = request; }
// Any value but CONTROLLER_LOST_NONE counts as pending, as the request is stored unchecked.
bool IsControllerLostPause() { return pauseLayer.controllerLost != CONTROLLER_LOST_NONE; }

// Only a stay-paused request changes; a resume request or none is left alone, so calling it twice
// does no harm.
void ControllerLostPauseDemote() {
    if (pauseLayer.controllerLost == CONTROLLER_LOST_STAY_PAUSED) {
        pauseLayer.controllerLost = CONTROLLER_LOST_RESUME;
    }
}

void ControllerLostPauseClear() { pauseLayer.controllerLost = CONTROLLER_LOST_NONE; }

void ControllerLostPauseEnd() {
    // Copied first, because the stored request is cleared before the mode changes but still
    // decides which mode follows.
    const std::int32_t request = pauseLayer.controllerLost;
    if (request == CONTROLLER_LOST_NONE) {
        return;
    }
    // The counters restart only when a request was pending. With request 2 the game then goes to
    // paused mode, with any other nonzero value to running mode.
    PauseCounters = {0, 0};
    pauseLayer.controllerLost = CONTROLLER_LOST_NONE;
    if (request == CONTROLLER_LOST_STAY_PAUSED) {
        SetPausedMode();
    } else {
        SetRunningMode();
    }
}
