// The receiver of framework messages. Every handler is linked to
// "iMsgFindEventHandler" from construction to destruction, so all handlers can
// be found and deleted; the message system must be started first.
#ifndef EVENTHANDLER_H
#define EVENTHANDLER_H

#include "message.h"

class CEventHandler {
public:
    CEventHandler();
    CEventHandler(const CEventHandler &) = delete;
    CEventHandler &operator=(const CEventHandler &) = delete;
    // Leaves "iMsgFindEventHandler" and "iMsgDeleteEntity" entirely; a derived
    // class unlinks itself from its other messages in its own destructor.
    virtual ~CEventHandler();

    virtual void OnMessage(const CMessage *message) = 0;

    // LinkWithPriority when the reference is registered.
    void Link(CMessageRef &ref, const char *dataType, std::uint16_t priority);
    // Links this handler to the message (a second link only counts). True for
    // an unregistered reference; false when the data type conflicts with the
    // message's or no link record can be had.
    bool LinkWithPriority(CMessageRef &ref, const char *dataType, std::uint16_t priority);
    // Drops one link count; the link goes at 0 (after the dispatch when the
    // message is dispatching).
    void Unlink(CMessageRef &ref);
    // Unlink, then register the reference under the new name and link at
    // 0x8000.
    void RelinkByName(CMessageRef &ref, const char *name, const char *dataType);
    // Disables the handler now and links it to "iMsgDeleteEntity": it is
    // deleted at the end of the tick. A second call changes nothing.
    void DeleteLater();
    // The priority of this handler's link, −1 for an unregistered reference,
    // −2 when not linked.
    int GetLinkPriority(const CMessageRef &ref) const;

    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

private:
    CMessageLink *FindLink(const CMessageEntry *entry) const;
    // Removes the link whatever its count.
    void UnlinkAll(CMessageRef &ref);
    void DropLink(CMessageRef &ref, CMessageLink *link, std::int32_t counts);

    std::int32_t enabled_ = 1;
};

#endif
