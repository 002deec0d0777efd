// Game events and the deferred list operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fwtestfixture.h"
#include "gameevents.h"
#include "listnode.h"
#include "plcore/bavector.h"

namespace {

// Exercises game event delivery and the list operations that wait for a flush. Listeners append
// their tag and the id to this shared log, so a test can read back who was called and in which
// order; the log outlives a test, so the tests that compare it clear it first. The event tests
// subscribe, send and compare, and the list test has its nodes write their releases to a vector of
// its own.
std::vector<std::string> calls;

class Listener : public CGameEventListener {
public:
    explicit Listener(const char *tag) : tag(tag) {}
    // The call is logged before the hook runs, so it counts even when the hook unsubscribes this
    // listener.
    void OnGameEvent(const std::uint32_t *id, void *) override {
        calls.push_back(tag + ":" + std::to_string(*id));
        if (onEvent) {
            onEvent(id);
        }
    }
    std::string tag;
    std::function<void(const std::uint32_t *)> onEvent;
};

using GameEventTest = fwtest::FrameworkTest;

TEST_F(GameEventTest, NewestSubscriptionFirstAndFullIdsCompared) {
    calls.clear();
    Listener a("a"), b("b"), c("c");
    const std::uint32_t id = 5;
    // 2053 has the same low eleven bits as 5, so comparing those bits alone would call c for id 5.
    const std::uint32_t sameBucket = 5 + 0x800;
    const std::uint32_t zero = 0;
    EXPECT_TRUE(SubscribeGameEvent(&a, &id));
    EXPECT_TRUE(SubscribeGameEvent(&b, &id));
    EXPECT_TRUE(SubscribeGameEvent(&a, &id));  // no duplicate
    EXPECT_TRUE(SubscribeGameEvent(&c, &sameBucket));
    EXPECT_FALSE(SubscribeGameEvent(&c, &zero));
    // The result is 1 although two listeners are called, so it is not a count of calls.
    EXPECT_EQ(SendGameEvent(&id, nullptr), 1);
    EXPECT_EQ(SendGameEvent(&zero, nullptr), 0);
    EXPECT_EQ(calls, std::vector<std::string>({"b:5", "a:5"}));

    GameEventIterator it;
    EXPECT_EQ(FindFirstGameEventListener(&id, &it), &b);
    EXPECT_EQ(FindNextGameEventListener(&it), &a);
    EXPECT_EQ(FindNextGameEventListener(&it), nullptr);
    EXPECT_TRUE(ClearGameEventRegistry());
    EXPECT_FALSE(ClearGameEventRegistry());
}

TEST_F(GameEventTest, ResubscribingInsideItsOwnCallbackCallsOnceNextTime) {
    calls.clear();
    Listener a("a");
    std::uint32_t stored = 0;
    SubscribeGameEventByName(&a, &stored, "Boom");
    ASSERT_NE(stored, 0u);
    // Runs while the send is still at this listener. Each pair drops the live subscription and
    // adds a fresh one, so one live subscription remains at the end.
    a.onEvent = [&](const std::uint32_t *) {
        UnsubscribeGameEvent(&a, &stored);
        SubscribeGameEvent(&a, &stored);
        UnsubscribeGameEvent(&a, &stored);  // the new node: queued once
        SubscribeGameEvent(&a, &stored);
    };
    SendGameEvent(&stored, nullptr);
    // With the hook gone, the second send leaves the subscriptions as they are; one call from each
    // send makes the 2 expected below.
    a.onEvent = nullptr;
    ProcessDeferredListOps();
    SendGameEvent(&stored, nullptr);
    EXPECT_EQ(calls.size(), 2u);

    // Unsubscribed but not yet flushed: the iterator yields the null listener
    // and a send calls nobody.
    calls.clear();
    UnsubscribeGameEvent(&a, &stored);
    GameEventIterator it;
    EXPECT_EQ(FindFirstGameEventListener(&stored, &it), NullGameEventListener());
    SendGameEvent(&stored, nullptr);
    EXPECT_TRUE(calls.empty());
    // Resubscribe by name moves to the new id.
    std::uint32_t other = stored;
    // `other` goes in holding the old id and comes out with the new one, while `stored` keeps the
    // old id for the comparison.
    ResubscribeGameEventByName(&a, &other, "Bang");
    EXPECT_NE(other, stored);
    SendGameEvent(&other, nullptr);
    EXPECT_EQ(calls.size(), 1u);
}

// Reads the place of the events that say one.
class PlaceReader : public Listener {
public:
    PlaceReader() : Listener("p") {}
    // Forwards to OnGameEvent so that the shared log gets this call too.
    void OnGameEventAt(const std::uint32_t *id, void *data, const RzV3d &at) override {
        places.push_back(at);
        lastData = data;
        Listener::OnGameEvent(id, data);
    }
    std::vector<RzV3d> places;
    void *lastData = nullptr;
};

// An event sent with its place reaches a listener that reads places with
// the place and the data, and every other listener as any event, with the
// same data; sent without one, no place reaches anybody.
TEST_F(GameEventTest, APlaceSaidReachesThoseWhoReadItAndTheOthersHearTheEvent) {
    calls.clear();
    Listener plain("a");
    PlaceReader reader;
    const std::uint32_t id = 9;
    SubscribeGameEvent(&plain, &id);
    SubscribeGameEvent(&reader, &id);
    std::int32_t record = 4;
    const RzV3d at = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(SendGameEventAt(&id, &record, at), 1);
    EXPECT_EQ(calls, std::vector<std::string>({"p:9", "a:9"}));
    ASSERT_EQ(reader.places.size(), 1u);
    EXPECT_EQ(reader.places[0].z, 3.0f);
    EXPECT_EQ(reader.lastData, &record);
    SendGameEvent(&id, &record);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(reader.places.size(), 1u);
    const std::uint32_t zero = 0;
    EXPECT_EQ(SendGameEventAt(&zero, &record, at), 0);
    ClearGameEventRegistry();
}

TEST_F(GameEventTest, SubscribeFailsCleanlyWhenMemoryRunsOut) {
    Listener listeners[70] = {
#define L Listener("x")
        L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,
        L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,
#undef L
    };
    fwtest::OutOfMemorySweep([&] {
        bool ok = true;
        const std::uint32_t id = 77;
        for (Listener &l : listeners) {
            // The call stands left of &&, so the remaining listeners still subscribe after one has
            // failed.
            ok = SubscribeGameEvent(&l, &id) && ok;
        }
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        return ok;
    });
}

// A node that records its release.
class Node : public ListNode {
public:
    explicit Node(std::vector<int> *log, int tag) : log_(log), tag_(tag) {}
    // The node deletes itself, so it must come from new, and its pointer is dead once the flush
    // has released it.
    void Release() override {
        log_->push_back(tag_);
        delete this;
    }

private:
    std::vector<int> *log_;
    int tag_;
};

// Walks from the sentinel round to itself and turns nodes into indices. The entries of `nodes` are
// compared by address and not read through, since some are already released when this runs after a
// flush.
std::vector<int> Ring(const ListNode &list, const std::vector<Node *> &nodes) {
    std::vector<int> order;
    for (const ListNode *n = list.Next(); n != &list; n = n->Next()) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i] == n) {
                order.push_back(static_cast<int>(i));
            }
        }
    }
    return order;
}

TEST(ListNodeTest, DeferredOperationsRunAtTheFlushOnceEach) {
    std::vector<int> released;
    ListNode list;
    std::vector<Node *> nodes;
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(new Node(&released, i));
        list.InsertBefore(nodes[i]);
    }
    // Node 4 is already in the ring, so this moves it from the back to the front.
    list.InsertAfter(nodes[4]);
    EXPECT_EQ(Ring(list, nodes), std::vector<int>({4, 0, 1, 2, 3}));

    nodes[0]->QueueDelete();
    nodes[0]->QueueDelete();  // queued twice: released once
    nodes[1]->QueueUnlink();
    nodes[1]->QueueUnlink();
    nodes[2]->QueueUnlink();
    nodes[2]->QueueDelete();  // unlinked, then released
    nodes[3]->QueueDelete();
    nodes[3]->QueueUnlink();  // already to be deleted
    EXPECT_EQ(Ring(list, nodes), std::vector<int>({4, 0, 1, 2, 3}));
    ProcessDeferredListOps();
    EXPECT_EQ(Ring(list, nodes), std::vector<int>({4}));
    EXPECT_TRUE(nodes[1]->IsAlone());
    EXPECT_FALSE(nodes[1]->IsQueued());
    // Release order is not queue order: node 0 was queued first and goes last.
    EXPECT_EQ(released, std::vector<int>({2, 3, 0}));
    ProcessDeferredListOps();
    EXPECT_EQ(released.size(), 3u);
    // The flush released 0, 2 and 3; nodes 1 and 4 still belong to the test, and deleting 4 also
    // takes it out of the ring.
    delete nodes[1];
    delete nodes[4];
    EXPECT_TRUE(list.IsAlone());
}

} // namespace
