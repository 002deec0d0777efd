/*
 * Listens for the "RunTick" event from construction to destruction, adds up frame time on each one
 * and sends the configured event once the sum passes the interval. Commands set the event and the
 * interval.
 */
#include "reminder.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"

namespace {

const CEntityClassRegistration reminderRegistration("Reminder", ReminderCreate);

// The interval counts minutes of sixty frames a second.
constexpr float kTicksPerInterval = 60.0f;

} // namespace

CCommandHandler *ReminderCreate(const CCommandPacket &packet) { return new (std::nothrow) Reminder(packet); }

Reminder::Reminder(const CCommandPacket &) { SubscribeGameEventByName(this, &runTickId_, "RunTick"); }

Reminder::~Reminder() { UnsubscribeGameEvent(this, &runTickId_); }

void Reminder::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "Reminder"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        switch (e.GetCommand()) {
        case REMINDER_EVENT:
            if (const char *name = e.GetString()) {
                // A command without text keeps the event id set before.
                GameEventIdFromName(&eventId_, name);
            }
            break;
        case REMINDER_INTERVAL: e.GetFloat(&interval_); break;
        default: break;
        }
    }
}

void Reminder::OnGameEvent(const std::uint32_t *eventId, void *) {
    // With no positive interval, time is not added up either.
    if (*eventId != runTickId_ || interval_ <= 0.0f) {
        return;
    }
    elapsed_ += FrameTime;
    // An interval of 2 gives a limit of 120, which the sum must exceed; the excess is dropped at
    // the reset.
    if (elapsed_ > interval_ * kTicksPerInterval) {
        SendGameEvent(&eventId_, nullptr);
        elapsed_ = 0.0f;
    }
}
