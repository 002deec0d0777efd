// A framework message as sent, and the sending operations.
#ifndef MESSAGE_H
#define MESSAGE_H

#include "messageref.h"

struct CMessage {
    CMessageEntry *entry;  // handlers compare it with their references' entries
    void *data;
};

// Calls every enabled handler linked to the message, highest priority first
// (newest first among equals). Handlers may unlink themselves or others and
// may broadcast again, this message included. False when nothing is linked
// or the message is null.
bool BroadcastMessage(const CMessage &message);
// Broadcasts through a reference; false when it is unregistered.
bool BroadcastMessage(const CMessageRef &ref, void *data);
// Sends the message to one handler; nothing for a null handler, a null
// message or a disabled handler.
void DeliverMessage(const CMessage &message, CEventHandler *handler);
// Deletes every handler linked to the message (each destructor leaves the
// list). Refused while that message is dispatching: the handlers are then
// asked to die at the end of the tick instead (DeleteLater).
void DeleteHandlersOfMessage(const CMessageRef &ref);
// DeleteLater on every handler linked to the message, once each.
void DeleteLaterHandlersOfMessage(const CMessageRef &ref);

#endif
