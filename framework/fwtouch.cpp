/*
 * Keeps a linked list of touchable things and sends a message to those whose sphere meets a given
 * one. Entries are linked through their own next field, so an owner must remove its entry before
 * the memory goes away.
 */
#include "fwtouch.h"

#include "baclump.h"
#include "message.h"
#include "plcore/bavector.h"

namespace {

// The listed things, newest first.
struct TouchList {
    TouchEntry *first = nullptr;
} touchables;

} // namespace

void TouchListAdd(TouchEntry *entry) {
    if (!entry || !entry->handler || !entry->touch || !entry->atomic) {
        return;
    }
    // Linking an entry twice would turn the list into a loop and the walk would not end.
    for (TouchEntry *e = touchables.first; e; e = e->next) {
        if (e == entry) {
            return;
        }
    }
    entry->next = touchables.first;
    touchables.first = entry;
}

void TouchListRemove(TouchEntry *entry) {
    // Walks the links themselves, so removing the first entry needs no special case.
    for (TouchEntry **link = &touchables.first; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            entry->next = nullptr;
            return;
        }
    }
}

int TouchAt(const RzV3d *centre, float radius, CEventHandler *toucher) {
    if (!centre || !toucher) {
        return 0;
    }
    int touched = 0;
    for (TouchEntry *e = touchables.first; e;) {
        // A touched thing may take itself off the list (a later delete):
        // the walk goes on from the one after it.
        TouchEntry *next = e->next;
        const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(e->atomic);
        if (sphere && e->handler->IsEnabled()) {
            RzV3d d;
            RzV3dSub(&d, &sphere->centre, centre);
            const float reach = sphere->radius + radius;
            // Compares squares to avoid a root; spheres that just meet count, as radii 2 and 1 at
            // distance 3.
            if (RzV3dDot(&d, &d) <= reach * reach) {
                DeliverMessage(CMessage{e->touch->GetEntry(), toucher}, e->handler);
                ++touched;
            }
        }
        e = next;
    }
    return touched;
}
