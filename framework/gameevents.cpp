/*
 * Keeps event subscriptions as nodes on circular lists and calls the matching listeners when an
 * event is sent. The low 11 bits of an id pick the bucket, and every walk compares the full id
 * because different ids can share one. Unsubscribing swaps in the null listener and queues the
 * node, so its links stay usable until ProcessDeferredListOps runs; Release then gives the node
 * back to the pool that the first allocation made.
 */
#include "gameevents.h"

#include <cctype>
#include <cstring>
#include <new>

#include "crc32table.h"
#include "plcore/bamemory.h"

namespace {

// A power of two, so that BucketOf can mask with 2047: id 0x1803 lands in bucket 3.
const std::uint32_t kBuckets = 2048;
const std::size_t kNameLimit = 255;

// Holds no state, so one object can stand in for any number of unsubscribed nodes and a send needs
// no test for them. OnGameEventAt ends here too, through the base class.
class NullListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *) override {}
};

NullListener nullListener;
ListNode buckets[kBuckets];
RzEntryPool nodePoolRecord;
RzEntryPool *nodePool = nullptr;

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Case-blind match of [begin, end) with an upper-case word.
bool EqualsUpper(const char *begin, const char *end, const char *word) {
    const std::size_t length = std::strlen(word);
    // Tested first, so the loop stays inside both texts and a longer name such as "NULLS" does not
    // match.
    if (static_cast<std::size_t>(end - begin) != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(begin[i])) != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    return true;
}

ListNode &BucketOf(std::uint32_t id) { return buckets[id & (kBuckets - 1)]; }

} // namespace

// Nodes are built by placement new in pool memory, so they must go back through the pool and not
// through operator delete.
void GameEventNode::Release() {
    FreeGameEventNode(this);
}

CGameEventListener *NullGameEventListener() { return &nullListener; }

std::uint32_t *GameEventIdFromName(std::uint32_t *out, const char *name) {
    *out = 0;
    if (!name) {
        return out;
    }
    // The name as it fits 255 characters, then trimmed; hashed where it lies.
    const char *begin = name;
    const char *end = name;
    // The cut comes before the trimming, so leading blanks use up the limit: after 10 of them at
    // most 245 characters are hashed.
    while (*end && static_cast<std::size_t>(end - name) < kNameLimit) {
        ++end;
    }
    while (begin < end && IsBlank(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    // Stops at begin, so a name of blanks alone becomes an empty range and gets id 0.
    while (end > begin && IsBlank(static_cast<unsigned char>(end[-1]))) {
        --end;
    }
    if (begin == end || EqualsUpper(begin, end, "NULL") || EqualsUpper(begin, end, "<NONE>")) {
        return out;
    }
    const CCrc32Table &table = CCrc32Table::Instance();
    std::uint32_t h = 0;
    for (const char *p = begin; p < end; ++p) {
        h = table.Step(h, static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(*p))));
    }
    *out = h;
    return out;
}

GameEventNode *AllocGameEventNode() {
    // A failed creation leaves nodePool null, and the next call tries again.
    if (!nodePool) {
        nodePool = RzEntryPoolNewInPlace(sizeof(GameEventNode), 32, alignof(GameEventNode), 1, &nodePoolRecord,
                                         0x30000);
        if (!nodePool) {
            return nullptr;
        }
    }
    void *memory = RzEntryPoolAlloc(nodePool, 0x30000);
    return memory ? new (memory) GameEventNode() : nullptr;
}

void FreeGameEventNode(GameEventNode *node) {
    if (!node) {
        return;
    }
    node->~GameEventNode();
    if (nodePool) {
        RzEntryPoolFree(nodePool, node);
    }
}

void DestroyGameEventNodePool() {
    // Must come before the pool goes: subscribed nodes live in its memory and the buckets still
    // link to them.
    ClearGameEventRegistry();
    RzEntryPoolDelete(nodePool);
    nodePool = nullptr;
}

bool SubscribeGameEvent(CGameEventListener *listener, const std::uint32_t *eventId) {
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return false;
    }
    ListNode &bucket = BucketOf(id);
    for (ListNode *n = bucket.Next(); n != &bucket; n = n->Next()) {
        const GameEventNode *node = static_cast<const GameEventNode *>(n);
        // A node unsubscribed but not yet deleted holds the null listener and does not match, so
        // subscribing again before the flush takes a new node.
        if (node->eventId == id && node->listener == listener) {
            return true;
        }
    }
    GameEventNode *node = AllocGameEventNode();
    if (!node) {
        return false;
    }
    node->eventId = id;
    node->listener = listener;
    bucket.InsertAfter(node);
    return true;
}

std::uint32_t *SubscribeGameEventByName(CGameEventListener *listener, std::uint32_t *out, const char *name) {
    GameEventIdFromName(out, name);
    SubscribeGameEvent(listener, out);
    return out;
}

void UnsubscribeGameEvent(CGameEventListener *listener, const std::uint32_t *eventId) {
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    ListNode &bucket = BucketOf(id);
    for (ListNode *n = bucket.Next(); n != &bucket; n = n->Next()) {
        GameEventNode *node = static_cast<GameEventNode *>(n);
        if (node->eventId == id && node->listener == listener) {
            // The node stays linked until the flush, so a send before then reaches the null
            // listener and not one that may be gone.
            node->listener = &nullListener;
            node->QueueDelete();
        }
    }
}

void ResubscribeGameEvent(CGameEventListener *listener, std::uint32_t *stored, std::uint32_t newId) {
    if (*stored != 0) {
        // Has to run before *stored is overwritten, since the old id is what finds the old
        // subscription. A newId of 0 leaves the listener unsubscribed.
        UnsubscribeGameEvent(listener, stored);
    }
    *stored = newId;
    SubscribeGameEvent(listener, stored);
}

void ResubscribeGameEventByName(CGameEventListener *listener, std::uint32_t *stored, const char *name) {
    if (*stored != 0) {
        UnsubscribeGameEvent(listener, stored);
    }
    SubscribeGameEventByName(listener, stored, name);
}

namespace {

// Calls hear(listener) for every listener subscribed to the id, the newest
// subscription first. The next node is taken before each call, so a
// subscription made during the send (put in front) is not reached, and an
// unsubscribed node stays in place with the null listener until the
// deferred deletes run.
template <class Hear>
int SendToListeners(const std::uint32_t *eventId, Hear hear) {
    // Copied because a listener may change the sender's variable during the send, for instance by
    // resubscribing through it; the walk keeps to the first id.
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return 0;
    }
    ListNode &bucket = BucketOf(id);
    for (ListNode *n = bucket.Next(); n != &bucket;) {
        ListNode *next = n->Next();
        GameEventNode *node = static_cast<GameEventNode *>(n);
        if (node->eventId == id) {
            hear(node->listener);
        }
        n = next;
    }
    // Says only that the id was valid, also when no listener matched.
    return 1;
}

} // namespace

int SendGameEvent(const std::uint32_t *eventId, void *data) {
    return SendToListeners(eventId, [&](CGameEventListener *listener) { listener->OnGameEvent(eventId, data); });
}

int SendGameEventAt(const std::uint32_t *eventId, void *data, const RzV3d &place) {
    return SendToListeners(eventId,
                           [&](CGameEventListener *listener) { listener->OnGameEventAt(eventId, data, place); });
}

CGameEventListener *FindFirstGameEventListener(const std::uint32_t *eventId, GameEventIterator *it) {
    it->bucket = &BucketOf(*eventId);
    it->eventId = *eventId;
    // Starting at the bucket head makes the first search begin with the newest node.
    it->node = it->bucket;
    return FindNextGameEventListener(it);
}

CGameEventListener *FindNextGameEventListener(GameEventIterator *it) {
    for (ListNode *n = it->node->Next(); n != it->bucket; n = n->Next()) {
        GameEventNode *node = static_cast<GameEventNode *>(n);
        // An unsubscribed node keeps its id until the flush and yields the null listener here, so
        // only nullptr marks the end.
        if (node->eventId == it->eventId) {
            it->node = n;
            return node->listener;
        }
    }
    // Back at the head, so another call after the end starts over.
    it->node = it->bucket;
    return nullptr;
}

bool ClearGameEventRegistry() {
    bool found = false;
    for (ListNode &bucket : buckets) {
        for (ListNode *n = bucket.Next(); n != &bucket; n = n->Next()) {
            n->QueueDelete();
            // Nodes already unsubscribed but not yet flushed count as found too.
            found = true;
        }
    }
    ProcessDeferredListOps();
    return found;
}

int SendGameEventByName(const char *name, void *data) {
    std::uint32_t id = 0;
    // Listeners get a pointer to this local id, which is valid only during the call.
    return SendGameEvent(GameEventIdFromName(&id, name), data);
}
