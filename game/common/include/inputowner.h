// Who holds the pad, for the systems that must take it for a while (a
// triggered sound that plays a scene shuts the player's input groups until
// its track ends). The player registers its record; the other systems reach
// it only through the calls below, never through the player's headers.
#ifndef INPUTOWNER_H
#define INPUTOWNER_H

#include <cstdint>

#include "vector3.h"

struct InputOwner {
    // Writes where the holder stands and answers true; answers false, out
    // untouched, while nobody holds the pad.
    bool (*position)(Vector3 *out);
    // Shuts the holder's input groups set in groups (0 opens them all).
    void (*setDisabledInputGroups)(std::int32_t groups);
    // Reads the pad once, so that presses made until now are used up.
    void (*readPad)();
};

// Registers the record, kept by pointer until another one (or null, which
// takes it back) is registered.
void SetInputOwner(const InputOwner *owner);
// The registered record, or null.
const InputOwner *GetInputOwner();

// Calls into the registered record; without one the position answers false
// and the others do nothing.
bool InputOwnerPosition(Vector3 *out);
void InputOwnerSetDisabledGroups(std::int32_t groups);
void InputOwnerReadPad();

#endif
