// The title menu's "start" choice, stood in for until the title menu exists.
// The frame loop's level-start hook makes the per-level front-end objects
// (DebugTextOverlayCreate) and a level's unload removes them
// (DebugTextOverlayDestroy): on the title level the stand-in subscribes to
// the running mode's tick, adds up the tick's FrameTime and, at 3 seconds,
// requests the game level and unsubscribes, so it asks once per showing of
// the title level. Paused or frozen time does not count.
#include "titlemenustandin.h"

#include <cstdint>

#include "frameloop.h"
#include "frontendstandin.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "levelmanager.h"

namespace {

class TitleStartStandIn final : public CGameEventListener {
public:
    void Arm() {
        shownSeconds_ = 0.0f;
        SubscribeGameEventByName(this, &runTickId_, "RunTick");
    }
    void Disarm() { UnsubscribeGameEvent(this, &runTickId_); }
    void OnGameEvent(const std::uint32_t *, void *) override {
        shownSeconds_ += FrameTime;
        if (shownSeconds_ < kTitleMenuStandInSeconds) {
            return;
        }
        Disarm();
        if (CLevelManager *levels = FindLevelManager()) {
            levels->RequestLevel(LEVEL_GAME);
        }
    }

private:
    std::uint32_t runTickId_ = 0;
    float shownSeconds_ = 0.0f;
};

TitleStartStandIn titleStart;
bool held = false;

} // namespace

void TitleMenuStandInHold(bool hold) { held = hold; }

void DebugTextOverlayCreate() {
    // Only a level the level manager loaded as the title level arms it; the
    // manager is not made here when nobody made one.
    const CLevelManager *levels = FindLevelManager();
    if (!held && levels && levels->CurrentLevel() == LEVEL_SHELL) {
        titleStart.Arm();
    } else {
        titleStart.Disarm();
    }
}

void DebugTextOverlayDestroy() { titleStart.Disarm(); }
