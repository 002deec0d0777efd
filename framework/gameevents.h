// The game-event registry: 2048 buckets of subscriptions, bucket id & 0x7FF.
// An unsubscribed node keeps its place with an empty listener until the next
// ProcessDeferredListOps deletes it, so no node goes away while a send walks
// the bucket.
#ifndef GAMEEVENTS_H
#define GAMEEVENTS_H

#include <cstdint>

#include "gameeventlistener.h"
#include "listnode.h"

// One subscription.
class GameEventNode : public ListNode {
public:
    void Release() override;

    std::uint32_t eventId = 0;
    CGameEventListener *listener = nullptr;
};

// Iterator over the listeners of one id.
struct GameEventIterator {
    ListNode *node;
    ListNode *bucket;
    std::uint32_t eventId;
};

// The id of a name: the CRC-32 of the name (its first 255 characters)
// upper-cased and trimmed of blanks; 0 for null, empty, "NULL" and "<NONE>"
// in any case. Writes *out and returns out.
std::uint32_t *GameEventIdFromName(std::uint32_t *out, const char *name);
// Subscribes once (a second subscription is a no-op success); false for id 0
// or when no node can be had.
bool SubscribeGameEvent(CGameEventListener *listener, const std::uint32_t *eventId);
// *out := id of the name, subscribed; returns out.
std::uint32_t *SubscribeGameEventByName(CGameEventListener *listener, std::uint32_t *out, const char *name);
// Every subscription of this listener to the id gets the null listener and is
// queued for deletion; id 0 does nothing.
void UnsubscribeGameEvent(CGameEventListener *listener, const std::uint32_t *eventId);
// Unsubscribes *stored (when not 0), subscribes newId and stores it.
void ResubscribeGameEvent(CGameEventListener *listener, std::uint32_t *stored, std::uint32_t newId);
void ResubscribeGameEventByName(CGameEventListener *listener, std::uint32_t *stored, const char *name);
// Calls every listener subscribed to the id, the newest subscription first;
// listeners subscribed during the send are not called by it, listeners
// unsubscribed during it are not called afterwards. Nonzero when the id is
// not 0.
int SendGameEvent(const std::uint32_t *eventId, void *data);
// SendGameEvent from a sender that says where the event happened: each
// listener hears it through CGameEventListener::OnGameEventAt with the
// place beside the data. Same order, result and rules as SendGameEvent.
int SendGameEventAt(const std::uint32_t *eventId, void *data, const RzV3d &place);
// SendGameEvent with the id of the name.
int SendGameEventByName(const char *name, void *data);
CGameEventListener *FindFirstGameEventListener(const std::uint32_t *eventId, GameEventIterator *it);
CGameEventListener *FindNextGameEventListener(GameEventIterator *it);
// Queues every node for deletion and flushes: every subscription is gone.
// True when some node was found.
bool ClearGameEventRegistry();
// Pool of registry nodes (created on first use), and its destruction at
// framework stop (after the registry was cleared).
GameEventNode *AllocGameEventNode();
void FreeGameEventNode(GameEventNode *node);
void DestroyGameEventNodePool();
// The listener that stands in for unsubscribed nodes.
CGameEventListener *NullGameEventListener();

#endif
