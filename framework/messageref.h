// Framework messages: named channels between event handlers. A module holds a
// CMessageRef per message it uses; handlers link to a message with a 16-bit
// priority; a CMessage {entry, data} is broadcast to the linked handlers in
// priority order (message.h). Names compare without case.
#ifndef MESSAGEREF_H
#define MESSAGEREF_H

#include <cstdint>

class CEventHandler;

// One link of a handler to a message, or the head of a message's link list.
struct CMessageLink {
    CMessageLink *next;
    CMessageLink *previous;
    CEventHandler *handler;  // null: removed during a dispatch, freed after it
    std::int32_t count;      // how many times the handler linked itself here
    std::uint16_t priority;
};

// One distinct message name.
struct CMessageEntry {
    CMessageLink sentinel;   // head: next = first link, priority 0xFFFF
    char *name;
    char *dataType;          // null when no registration gave one
    std::int32_t nameHash;
    std::int32_t dataTypeHash;
    CMessageEntry *next;
    CMessageEntry *previous;
    std::int32_t registrations;
    std::int32_t purgePending;
    // Depth of the broadcasts and deliveries of this message now running;
    // removed links are purged when the outermost one ends.
    std::int32_t dispatching;
};

class CMessageRef {
public:
    CMessageRef() = default;

    // Binds the reference to the named message, creating its entry on first
    // use. A null or empty name, "NULL" or "<none>" (any case) leaves the
    // reference unregistered; so does an entry that cannot be allocated. The
    // first registration that gives a data type sets the message's.
    void Register(const char *name, const char *dataType);
    // Drops one registration made through this reference; the entry goes when
    // it has neither registrations nor links.
    void Unregister();
    void Reregister(const char *name, const char *dataType);

    bool IsRegistered() const { return entry_ != nullptr; }
    CMessageEntry *GetEntry() const { return entry_; }

private:
    friend class CEventHandler;

    CMessageEntry *entry_ = nullptr;
    std::int32_t links_ = 0;
    std::int32_t registrations_ = 0;
};

// Creates the link and entry pools (block sizes, 0 for the defaults 20 and
// 10) and registers the base messages. False when a pool cannot be made;
// nothing is left then.
bool StartMessageSystem(int linkBlock, int entryBlock);
// Unregisters the base messages and destroys the pools.
void StopMessageSystem();

// The base messages: every live handler is linked to the first; handlers that
// asked to die to the second; the third is registered for level data only.
extern CMessageRef MsgFindEventHandler;
extern CMessageRef MsgDeleteEntity;
extern CMessageRef MsgOnDeleteEntity;

// Frees the links of a message whose handler is null (first link of the list).
void PurgeRemovedLinks(CMessageLink *first);
// Purges a registered message's removed links when some are pending.
void PurgePendingUnlinks(const CMessageRef &ref);

// Engine-pool allocation of links (null when none can be had) and release.
CMessageLink *AllocMessageLink();
void FreeMessageLink(CMessageLink *link);

#endif
