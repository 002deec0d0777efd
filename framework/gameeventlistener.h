// The receiver of game events: events are 32-bit ids (the CRC-32 of the
// upper-cased, trimmed name) that listeners subscribe to in a hashed
// registry (gameevents.h).
#ifndef GAMEEVENTLISTENER_H
#define GAMEEVENTLISTENER_H

#include <cstdint>

struct RzV3d;

class CGameEventListener {
public:
    // eventId points at the sender's id variable.
    virtual void OnGameEvent(const std::uint32_t *eventId, void *data) = 0;
    // An event whose sender also says where it happened (SendGameEventAt):
    // the place comes beside the data, which is as the sender gave it. A
    // listener that reads places overrides this; the others hear the event
    // through OnGameEvent. A data pointer alone never says that it points
    // at a place: senders pass anything there.
    virtual void OnGameEventAt(const std::uint32_t *eventId, void *data, const RzV3d &) { OnGameEvent(eventId, data); }

protected:
    ~CGameEventListener() = default;
};

#endif
