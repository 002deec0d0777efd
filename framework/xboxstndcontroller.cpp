/*
 * Connects the shared pad outputs to game events and messages. Commands write the dead zone and
 * the analog thresholds into those outputs, the run and paused ticks update the pad, and messages
 * fill a sender's record or change the vibration. The settings live in the shared outputs, not in
 * the controller, which itself keeps the event ids and message links.
 */
#include "xboxstndcontroller.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "padinput.h"

namespace {

CCommandHandler *CreateController(const CCommandPacket &) { return new (std::nothrow) CXboxStndController(); }

const CEntityClassRegistration registration("CXboxStndController", CreateController);

// In the order of the message enum, because the same index registers a name and later picks the
// entry that OnMessage compares. The static_assert catches a wrong count but not a wrong order.
const char *const kMessageNames[] = {
    "iMsgPadRawData",    "iMsgVibrationPause", "iMsgVibrationDisable", "iMsgVibrationEnable",
    "iMsgVibrationOff",  "iMsgVibrationOn",    "iMsgVibrationUnpause",
};

} // namespace

CXboxStndController::CXboxStndController() {
    static_assert(sizeof kMessageNames / sizeof kMessageNames[0] == MSG_COUNT, "one name per message");
    AcquirePadInputOwner();
    // The ids are filled in before the subscriptions, which are given their addresses.
    GameEventIdFromName(&runTick_, "RunTick");
    GameEventIdFromName(&pausedTick_, "PausedTick");
    SubscribeGameEvent(this, &runTick_);
    SubscribeGameEvent(this, &pausedTick_);
    SubscribeGameEventByName(this, &clearPad_, "ClearControllerPad");
    for (int i = 0; i < MSG_COUNT; ++i) {
        messages_[i].Register(kMessageNames[i], nullptr);
        Link(messages_[i], nullptr, 0x8000);
    }
    // Defaults that a later dead zone command can replace. As the outputs are shared, constructing
    // another controller puts both values back to these.
    PadOutputs &pad = GetPadOutputs();
    pad.vibrationEnabled = true;
    pad.deadZone = 0.3f;
}

CXboxStndController::~CXboxStndController() {
    for (CMessageRef &ref : messages_) {
        Unlink(ref);
        ref.Unregister();
    }
    UnsubscribeGameEvent(this, &runTick_);
    UnsubscribeGameEvent(this, &pausedTick_);
    UnsubscribeGameEvent(this, &clearPad_);
}

void CXboxStndController::ApplyCommands(const CCommandPacket &packet) {
    PadOutputs &pad = GetPadOutputs();
    for (CCommandPacketReader r(packet, "CXboxStndController"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        float value = 0.0f;
        if (command == XBOX_CONTROLLER_DEAD_ZONE && e.GetFloat(&value)) {
            pad.deadZone = value;
        } else if (command >= XBOX_CONTROLLER_FIRST_THRESHOLD && command <= XBOX_CONTROLLER_LAST_THRESHOLD &&
                   e.GetFloat(&value)) {
            // The distance from the first threshold command is the analog index: that command
            // itself sets entry 0, the next one entry 1.
            pad.analog[command - XBOX_CONTROLLER_FIRST_THRESHOLD].threshold = value;
        }
    }
}

void CXboxStndController::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (!eventId) {
        return;
    }
    if (*eventId == clearPad_) {
        ClearPadOutputs();
    } else if (*eventId == runTick_) {
        // Both ticks update the pad; the argument alone tells the call which of the two it was.
        UpdatePad(false);
    } else if (*eventId == pausedTick_) {
        UpdatePad(true);
    }
}

void CXboxStndController::OnMessage(const CMessage *message) {
    // The entry that matches decides how the untyped data is cast, so a sender must pass a
    // PadRecord with the raw data message and a PadVibration with the on message.
    if (message->entry == messages_[MSG_PAD_RAW_DATA].GetEntry()) {
        FillPadRecord(static_cast<PadRecord *>(message->data));
    } else if (message->entry == messages_[MSG_ON].GetEntry()) {
        StoreVibration(static_cast<const PadVibration *>(message->data));
    } else if (message->entry == messages_[MSG_ENABLE].GetEntry()) {
        GetPadOutputs().vibrationEnabled = true;
    } else if (message->entry == messages_[MSG_DISABLE].GetEntry()) {
        GetPadOutputs().vibrationEnabled = false;
    }
}
