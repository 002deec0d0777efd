// What a walker can touch. The example behaviours that answer a touch list
// themselves here, with their atomic and the message that touches them,
// for as long as they live; a walker (the game's hero) hands over a sphere
// about itself and the handler that answers, and each listed thing whose
// atomic the sphere reaches is delivered its own touch message with that
// handler as data. A touch goes to the one thing reached, never to every
// handler of the message, so only what was reached answers.
#ifndef FWTOUCH_H
#define FWTOUCH_H

class CEventHandler;
class CMessageRef;
struct RzDrawableAtomic;
struct RzV3d;

// One listed thing; its owner keeps it (no allocation) and fills the first
// three fields before adding it.
struct TouchEntry {
    CEventHandler *handler;    // told of the touch
    const CMessageRef *touch;  // the message it answers a touch on
    RzDrawableAtomic *atomic;  // where it is (its world bounding sphere)
    TouchEntry *next;
};

// Lists the entry; an entry without atomic, handler or touch message is not
// listed (nothing could reach it). Adding a listed entry again does nothing.
void TouchListAdd(TouchEntry *entry);
// Takes the entry off the list; one not listed is left alone.
void TouchListRemove(TouchEntry *entry);
// Touches every listed thing whose atomic's world bounding sphere meets the
// sphere (centre, radius), delivering its touch message with toucher as the
// data (a disabled handler, one going away, takes none). Returns how many
// were delivered. Nothing for a null centre or toucher.
int TouchAt(const RzV3d *centre, float radius, CEventHandler *toucher);

#endif
