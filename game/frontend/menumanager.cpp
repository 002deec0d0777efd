/*
 * Turns releases of the pause button into pauses, driven by the "RunTick" and "PausedTick" events
 * that each manager subscribes to in its constructor. Either tick asks the pad for its buttons
 * through ReadReleases, which compares them with the word kept from the last ask. Act then starts
 * the pause, or the save screen's ask state in its place. PauseCounters holds back releases that
 * come too soon after the last action, and Act clears it.
 */
#include "menumanager.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menusound.h"
#include "message.h"
#include "padinput.h"
#include "pausemenu.h"

namespace {

const CEntityClassRegistration menuManagerRegistration("menuManager", MenuManagerCreate);

// A release of the pause button acts only after more than this many frames
// since the last pause action or early release.
constexpr std::uint32_t kPauseSettleFrames = 5;

// Shared by all managers and kept when one is deleted, so the button history carries over to the
// next manager.
struct MenuManagerState {
    std::int32_t instances = 0;
    std::uint16_t previousButtons = 0;
};

MenuManagerState managers;

// The front-end levels, where the manager pauses on every running frame
// (the engine logo level 2 is handled as a game level).
bool PausesAtOnce(std::int32_t level) {
    return level == LEVEL_LOGO || level == LEVEL_LOGOS || level == LEVEL_ENGINE_LOGO_END || level == LEVEL_SHELL;
}

} // namespace

CCommandHandler *MenuManagerCreate(const CCommandPacket &) { return new (std::nothrow) menuManager(); }

std::int32_t MenuManagerCount() { return managers.instances; }

menuManager::menuManager() {
    SubscribeGameEventByName(this, &pausedTickId_, "PausedTick");
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    padRef_.Register("iMsgPadRawData", nullptr);
    // An extra manager leaves PauseCounters alone, so the first one's settling count goes on
    // undisturbed.
    if (++managers.instances > 1) {
        DeleteLater();
    } else {
        PauseCounters = {0, 0};
    }
}

menuManager::~menuManager() {
    UnsubscribeGameEvent(this, &pausedTickId_);
    UnsubscribeGameEvent(this, &runTickId_);
    padRef_.Unregister();
    --managers.instances;
}

void menuManager::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "menuManager"); !reader.AtEnd(); reader.Next()) {
    }
}

std::uint16_t menuManager::ReadReleases() {
    PadRecord record = {};
    if (padRef_.IsRegistered()) {
        BroadcastMessage(padRef_, &record);
    }
    // A bit set last time and clear now is a release: 0x0041 followed by 0x0001 gives 0x0040.
    // Without a registered pad the record stays zero, so buttons held before count as released
    // once.
    const std::uint16_t releases = managers.previousButtons & static_cast<std::uint16_t>(~record.buttons);
    managers.previousButtons = record.buttons;
    return releases;
}

void menuManager::Act() {
    PauseCounters = {0, 0};
    if (MemCardAskOnPause) {
        MemCardOpen();
        return;
    }
    SetPausedMode();
    MenuPlaySound("MenuSelect");
    CMessageRef vibrationOff;
    vibrationOff.Register("iMsgVibrationOff", nullptr);
    BroadcastIfRegistered(vibrationOff, nullptr);
    vibrationOff.Unregister();
}

void menuManager::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (!IsEnabled()) {
        return;  // an extra manager waiting for its deletion
    }
    if (*eventId == runTickId_) {
        // Read before the checks below, so a release made while pausing is not allowed is used up
        // and cannot pause the game later.
        const std::uint16_t releases = ReadReleases();
        if (!IsPauseMenuAllowed()) {
            return;
        }
        CLevelManager *levels = GetLevelManager();
        if (levels && PausesAtOnce(levels->CurrentLevel())) {
            Act();
            return;
        }
        if (!(releases & PAD_PAUSE)) {
            // The count stops at 6, the first value that lets a release act.
            if (PauseCounters.running <= kPauseSettleFrames) {
                ++PauseCounters.running;
            }
            return;
        }
        // An early release starts the wait again: one at count 3 means six more frames without a
        // release before the next can act.
        if (PauseCounters.running <= kPauseSettleFrames) {
            PauseCounters = {0, 0};
            return;
        }
        Act();
    } else if (*eventId == pausedTickId_) {
        if (!IsControllerLostPause()) {
            return;
        }
        const std::uint16_t releases = ReadReleases();
        if (!(releases & PAD_PAUSE)) {
            if (PauseCounters.paused <= kPauseSettleFrames) {
                ++PauseCounters.paused;
            }
            return;
        }
        if (PauseCounters.paused > kPauseSettleFrames) {
            ControllerLostPauseEnd();
        } else {
            PauseCounters = {0, 0};
        }
    }
}
