// "Reminder": sends a named game event again and again, each time the frame
// time added up passes the interval (in minutes at the nominal sixty frames
// a second).
#ifndef REMINDER_H
#define REMINDER_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

enum ReminderCommand : std::uint32_t {
    REMINDER_EVENT = 0,     // text: the game event to send
    REMINDER_INTERVAL = 1,  // float: 0 sends nothing
};

class Reminder : public CCommandHandler, public CGameEventListener {
public:
    explicit Reminder(const CCommandPacket &packet);
    ~Reminder() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

private:
    float elapsed_ = 0.0f;
    float interval_ = 0.0f;
    std::uint32_t eventId_ = 0;
    std::uint32_t runTickId_ = 0;
};

CCommandHandler *ReminderCreate(const CCommandPacket &packet);

#endif
