/*
 * Sends messages to linked handlers and deletes a message's handlers in bulk. Both ways of sending
 * raise the entry's dispatching count around OnMessage and finish in EndDispatch, so links removed
 * meanwhile stay allocated until no send of that message is running. Deletion reads the same count
 * to choose between deleting now and DeleteLater.
 */
#include "message.h"

#include "eventhandler.h"

namespace {

void EndDispatch(CMessageEntry *e) {
    e->dispatching -= 1;
    // When a nested send ends, 2 becomes 1 and nothing is freed, as the outer loop still stands on
    // a link.
    if (e->dispatching == 0 && e->purgePending) {
        PurgeRemovedLinks(e->sentinel.next);
        e->purgePending = 0;
    }
}

} // namespace

bool BroadcastMessage(const CMessage &message) {
    CMessageEntry *e = message.entry;
    if (!e || !e->sentinel.next) {
        return false;
    }
    e->dispatching += 1;
    for (CMessageLink *link = e->sentinel.next; link; link = link->next) {
        CEventHandler *handler = link->handler;
        // A link removed during this dispatch has a null handler, but still leads on to the next.
        if (handler && handler->IsEnabled()) {
            handler->OnMessage(&message);
        }
    }
    EndDispatch(e);
    return true;
}

bool BroadcastMessage(const CMessageRef &ref, void *data) {
    if (!ref.IsRegistered()) {
        return false;
    }
    const CMessage message = {ref.GetEntry(), data};
    return BroadcastMessage(message);
}

void DeliverMessage(const CMessage &message, CEventHandler *handler) {
    CMessageEntry *e = message.entry;
    if (!handler || !e || !handler->IsEnabled()) {
        return;
    }
    e->dispatching += 1;
    handler->OnMessage(&message);
    EndDispatch(e);
}

void DeleteHandlersOfMessage(const CMessageRef &ref) {
    CMessageEntry *e = ref.GetEntry();
    if (!e) {
        return;
    }
    if (e->dispatching > 0) {
        DeleteLaterHandlersOfMessage(ref);
        return;
    }
    // Takes the head afresh each time: a saved next link could be gone after the destructor.
    while (e->sentinel.next) {
        CMessageLink *first = e->sentinel.next;
        CEventHandler *handler = first->handler;
        delete handler;
        if (e->sentinel.next == first) {
            // The destructor left this link behind (the handler did not link
            // through the base destructor's messages): drop it so the loop
            // ends and never deletes the handler twice.
            first->handler = nullptr;
            PurgeRemovedLinks(first);
        }
    }
}

void DeleteLaterHandlersOfMessage(const CMessageRef &ref) {
    CMessageEntry *e = ref.GetEntry();
    if (!e) {
        return;
    }
    for (CMessageLink *link = e->sentinel.next; link; link = link->next) {
        if (link->handler) {
            link->handler->DeleteLater();
        }
    }
}
