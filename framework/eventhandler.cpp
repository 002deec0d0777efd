/*
 * Keeps the links between handlers and messages: a message entry has a doubly linked list, sorted
 * by priority, in which a handler has one counted link. Link and LinkWithPriority raise the count
 * or insert a link; Unlink and UnlinkAll go through DropLink, which removes it at count 0. The
 * count is kept twice, in the link for one handler and in the CMessageRef for the links made
 * through it. Register a reference before linking and unlink before unregistering, because both
 * find the list through the reference's entry.
 */
#include "eventhandler.h"

#include "hashname.h"
#include "plcore/rzstring.h"

CEventHandler::CEventHandler() { Link(MsgFindEventHandler, nullptr, 0x8000); }

CEventHandler::~CEventHandler() {
    UnlinkAll(MsgFindEventHandler);
    UnlinkAll(MsgDeleteEntity);
}

CMessageLink *CEventHandler::FindLink(const CMessageEntry *entry) const {
    for (CMessageLink *link = entry->sentinel.next; link; link = link->next) {
        if (link->handler == this) {
            return link;
        }
    }
    return nullptr;
}

void CEventHandler::Link(CMessageRef &ref, const char *dataType, std::uint16_t priority) {
    if (ref.IsRegistered()) {
        LinkWithPriority(ref, dataType, priority);
    }
}

bool CEventHandler::LinkWithPriority(CMessageRef &ref, const char *dataType, std::uint16_t priority) {
    CMessageEntry *e = ref.entry_;
    if (!e) {
        return true;
    }
    CMessageLink *existing = FindLink(e);
    if (existing) {
        // The priority and data type asked for are ignored here: an existing link keeps its place,
        // so changing a priority means unlinking first.
        ref.links_ += 1;
        existing->count += 1;
        return true;
    }
    if (dataType && e->dataType &&
        (HashNameNoCase(dataType) != e->dataTypeHash || RzStringCompareNoCase(dataType, e->dataType) != 0)) {
        return false;
    }
    CMessageLink *link = AllocMessageLink();
    if (!link) {
        return false;
    }
    ref.links_ += 1;
    link->handler = this;
    link->count = 1;
    link->priority = priority;
    // Descending priority, newest first among equals: stop at the first pair
    // (p, n) with p.priority >= priority >= n.priority; else append.
    CMessageLink *p = &e->sentinel;
    // With links of 0xFFFF, 0x8000 and 0x4000, a new 0x8000 goes straight after 0xFFFF, ahead of
    // the older 0x8000.
    while (p->next && !(p->priority >= priority && priority >= p->next->priority)) {
        p = p->next;
    }
    link->previous = p;
    link->next = p->next;
    if (p->next) {
        p->next->previous = link;
    }
    p->next = link;
    return true;
}

void CEventHandler::DropLink(CMessageRef &ref, CMessageLink *link, std::int32_t counts) {
    CMessageEntry *e = ref.entry_;
    ref.links_ -= counts;
    if (ref.links_ < 0) {
        ref.links_ = 0;
    }
    link->count -= counts;
    if (link->count > 0) {
        return;
    }
    // A dispatch may be standing on this link, so it stays in the list with a null handler, which
    // FindLink no longer matches, and purgePending marks the entry for a later purge.
    if (e->dispatching > 0) {
        link->handler = nullptr;
        e->purgePending = 1;
        return;
    }
    link->previous->next = link->next;
    if (link->next) {
        link->next->previous = link->previous;
    }
    FreeMessageLink(link);
}

void CEventHandler::Unlink(CMessageRef &ref) {
    if (!ref.entry_ || ref.links_ <= 0) {
        return;
    }
    CMessageLink *link = FindLink(ref.entry_);
    if (link) {
        DropLink(ref, link, 1);
    }
}

void CEventHandler::UnlinkAll(CMessageRef &ref) {
    if (!ref.entry_) {
        return;
    }
    CMessageLink *link = FindLink(ref.entry_);
    if (link) {
        DropLink(ref, link, link->count);
    }
}

void CEventHandler::RelinkByName(CMessageRef &ref, const char *name, const char *dataType) {
    Unlink(ref);
    ref.Unregister();
    ref.Register(name, dataType);
    Link(ref, dataType, 0x8000);
}

void CEventHandler::DeleteLater() {
    enabled_ = 0;
    // −2 means registered but not linked, so a second call does not raise the count.
    if (GetLinkPriority(MsgDeleteEntity) == -2) {
        LinkWithPriority(MsgDeleteEntity, nullptr, 0x8000);
    }
}

int CEventHandler::GetLinkPriority(const CMessageRef &ref) const {
    if (!ref.entry_) {
        return -1;
    }
    const CMessageLink *link = FindLink(ref.entry_);
    return link ? link->priority : -2;
}
