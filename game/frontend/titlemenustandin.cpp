// The title menu's "start" choice, stood in for until the title menu exists.
// Armed at every level start and disarmed when a level begins to unload: on
// the title level the stand-in subscribes to the running mode's tick, adds
// up the tick's FrameTime and, at 3 seconds, requests the game level and
// unsubscribes, so it asks once per showing of the title level. Paused or
// frozen time does not count.
#include "titlemenustandin.h"

#include <cstdint>

#include "frameloop.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gamesystem.h"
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

// Only a level the level manager loaded as the title level arms it; the
// manager is not made here when nobody made one.
bool ArmOnTitleLevel(void *) {
    const CLevelManager *levels = FindLevelManager();
    if (!held && levels && levels->CurrentLevel() == LEVEL_SHELL) {
        titleStart.Arm();
    } else {
        titleStart.Disarm();
    }
    return true;
}

const GameSystemRegistration registration(
    "titlemenu", {
                     {GAME_HOOK_LEVEL_UNLOADING, 15, "TitleMenuStandInDisarm",
                      [](void *) {
                          titleStart.Disarm();
                          return true;
                      }},
                     {GAME_HOOK_LEVEL_START, 15, "TitleMenuStandInArm", ArmOnTitleLevel},
                 });

} // namespace

void TitleMenuStandInHold(bool hold) { held = hold; }
