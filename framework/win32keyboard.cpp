/*
 * Samples two keys on the running tick and hands the result out later, when the linked message
 * arrives. Commands choose the keys by table index and link the message. Senders that ask between
 * two ticks get the same stored number, because the message only copies it and never reads the
 * keys itself. The keys are read through a probe that can be replaced.
 */
#include "win32keyboard.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"

namespace {

CCommandHandler *CreateWin32Keyboard(const CCommandPacket &) { return new (std::nothrow) CWin32Keyboard(); }

const CEntityClassRegistration registration("CWin32Keyboard", CreateWin32Keyboard);

const Win32KeyProbe *installedProbe = nullptr;

const Win32KeyProbe &Probe() { return installedProbe ? *installedProbe : *SystemKeyProbe(); }

struct KeyRun {
    std::uint8_t first;
    std::uint8_t last;
};

// Inclusive ranges, ascending and without overlap, so an index counts through them in order: 0 to
// 3 give 0x01 to 0x04, and 4 gives 0x08. The lengths add up to 119; changing one shifts the later
// indexes and so the keys that level data selects.
const KeyRun kKeyRuns[] = {
    {0x01, 0x04}, {0x08, 0x09}, {0x0C, 0x0D}, {0x10, 0x14}, {0x1B, 0x1B}, {0x20, 0x29},
    {0x2B, 0x39}, {0x41, 0x5D}, {0x60, 0x87}, {0x90, 0x91}, {0xF6, 0xFE},
};

struct KeyTable {
    std::uint8_t keys[kWin32VirtualKeyCount];
};

KeyTable BuildKeyTable() {
    KeyTable t = {};
    int n = 0;
    for (const KeyRun &run : kKeyRuns) {
        for (int key = run.first; key <= run.last && n < kWin32VirtualKeyCount; ++key) {
            t.keys[n++] = static_cast<std::uint8_t>(key);
        }
    }
    return t;
}

const KeyTable kKeyTable = BuildKeyTable();

} // namespace

std::int32_t Win32VirtualKey(std::int32_t index) {
    return index >= 0 && index < kWin32VirtualKeyCount ? kKeyTable.keys[index] : 0;
}

// Only the pointer is kept, so the probe must stay alive until another one or null is installed.
void SetWin32KeyProbe(const Win32KeyProbe *probe) { installedProbe = probe; }

CWin32Keyboard::CWin32Keyboard() {
    GameEventIdFromName(&runTick_, "RunTick");
    GameEventIdFromName(&pausedTick_, "PausedTick");
    SubscribeGameEvent(this, &runTick_);
    SubscribeGameEvent(this, &pausedTick_);
}

CWin32Keyboard::~CWin32Keyboard() {
    Unlink(message_);
    message_.Unregister();
    UnsubscribeGameEvent(this, &runTick_);
    UnsubscribeGameEvent(this, &pausedTick_);
}

void CWin32Keyboard::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CWin32Keyboard"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t index = 0;
        switch (e.GetCommand()) {
        case WIN32_KEYBOARD_POSITIVE_KEY:
        case WIN32_KEYBOARD_NEGATIVE_KEY:
            // Indexes come from level data; one outside the table is ignored.
            if (e.GetInt32(&index) && index >= 0 && index < kWin32VirtualKeyCount) {
                (e.GetCommand() == WIN32_KEYBOARD_POSITIVE_KEY ? positiveKey_ : negativeKey_) = Win32VirtualKey(index);
            }
            break;
        case WIN32_KEYBOARD_VALUE_MESSAGE: RelinkByName(message_, e.GetString(), "return RzReal"); break;
        default: break;
        }
    }
}

void CWin32Keyboard::OnGameEvent(const std::uint32_t *eventId, void *) {
    // The paused tick arrives here too and is dropped, so the value of the last running tick
    // stays.
    if (!eventId || *eventId != runTick_) {
        return;
    }
    const Win32KeyProbe &probe = Probe();
    const bool focused = probe.mainWindowFocused();
    // Equal keys make a two-state switch that rests at −1, not 0. Both keys start at 0, so this
    // branch also runs until a command sets them apart.
    if (positiveKey_ == negativeKey_) {
        value_ = focused && probe.keyDown(positiveKey_) ? 1.0f : -1.0f;
    } else if (!focused) {
        value_ = 0.0f;
    } else {
        // Both keys held cancel out: 1 − 1 = 0.
        value_ = (probe.keyDown(positiveKey_) ? 1.0f : 0.0f) - (probe.keyDown(negativeKey_) ? 1.0f : 0.0f);
    }
}

void CWin32Keyboard::OnMessage(const CMessage *message) {
    if (message->entry == message_.GetEntry() && message->data) {
        *static_cast<float *>(message->data) = value_;
    }
}
