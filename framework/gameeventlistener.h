// The receiver of game events: events are 32-bit ids (the CRC-32 of the
// upper-cased, trimmed name) that listeners subscribe to in a hashed
// registry (gameevents.h).
#ifndef GAMEEVENTLISTENER_H
#define GAMEEVENTLISTENER_H

#include <cstdint>

class CGameEventListener {
public:
    // eventId points at the sender's id variable.
    virtual void OnGameEvent(const std::uint32_t *eventId, void *data) = 0;

protected:
    ~CGameEventListener() = default;
};

#endif
