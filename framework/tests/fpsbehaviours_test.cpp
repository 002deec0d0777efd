// The example behaviours answering their messages as level data wires them:
// the touch, query and answer messages are sent and answered here.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "fpsexamplepickup.h"
#include "fpspathnode.h"
#include "fwtestfixture.h"
#include "message.h"
#include "plcore/babinary.h"

namespace {

// Links to the named messages and keeps what reaches it; optionally writes
// an answer through a query's data.
class Handler : public CEventHandler {
public:
    // The references get their full number at once, so none moves while the loop links them. With
    // no names the handler hears no broadcast and sees only what is delivered to it directly.
    explicit Handler(std::vector<const char *> names, const char *dataType = nullptr) : refs(names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            refs[i].Register(names[i], dataType);
            Link(refs[i], dataType, 0x8000);
        }
    }
    ~Handler() override {
        *deleted = true;
        // Each reference is unlinked while its name is still registered, then given up.
        for (CMessageRef &r : refs) {
            Unlink(r);
            r.Unregister();
        }
    }
    void OnMessage(const CMessage *message) override {
        seen.push_back({message->entry ? message->entry->name : "", message->data});
        // With an answer set, the message's data must point to a writable pointer, so only
        // handlers of query messages may set it.
        if (answer) {
            *static_cast<void **>(message->data) = answer;
        }
    }
    struct Seen {
        std::string name;
        void *data;
    };
    std::vector<CMessageRef> refs;
    std::vector<Seen> seen;
    void *answer = nullptr;
    bool own = false;
    // Points at the handler's own flag by default, so the destructor can write without a check. A
    // test that wants to see the deletion points it at a variable that outlives the handler.
    bool *deleted = &own;
};

// Holds the name only for the length of the broadcast. The result tells whether a handler was
// linked, which the trigger tests use to see that a trigger has gone.
bool Send(const char *name, void *data) {
    CMessageRef ref;
    ref.Register(name, nullptr);
    const bool linked = BroadcastMessage(ref, data);
    ref.Unregister();
    return linked;
}

std::vector<std::uint8_t> FloatBytes(float f) {
    std::vector<std::uint8_t> b(4);
    RzStoreLEReal(b.data(), f);
    return b;
}

// The packet is a temporary that ends with the call, so an entity must copy what it needs from it.
// The caller owns the result.
CCommandHandler *Create(const char *className, const fwtest::PacketBuilder &builder) {
    const std::vector<std::uint8_t> &bytes = builder.Bytes();
    return CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
}

class FpsBehavioursTest : public fwtest::FrameworkTest {
protected:
    // Stands in for the end of a tick, when the handlers that asked for deletion are deleted.
    static void EndTick() { DeleteHandlersOfMessage(MsgDeleteEntity); }
};

TEST_F(FpsBehavioursTest, PathNodeWaitsInTicksAndAnswersWithItself) {
    // Waits the ticks cannot hold (a plain conversion of them is undefined)
    // are clamped and logged.
    const struct {
        // Sixty ticks make a second and the fraction is dropped: 0.5 × 60 = 30, while 0.999 × 60 =
        // 59.94 gives 59.
        float seconds;
        std::int32_t ticks;
        bool logged;
    } cases[] = {
        {0.5f, 30, false},
        {0.999f, 59, false},
        {0.0f, 0, false},
        {1.0e24f, INT32_MAX, true},
        {-1.0e24f, INT32_MIN, true},
        {std::numeric_limits<float>::quiet_NaN(), 0, true},
    };
    for (const auto &c : cases) {
        fwtest::LogCapture log;
        const std::vector<std::uint8_t> f = FloatBytes(c.seconds);
        // Text 0 names the query the node answers, text 1 the next node's message, and entry 2 is
        // the wait in seconds.
        CCommandHandler *entity = Create("FPSPathNode", fwtest::PacketBuilder()
                                                           .Class("FPSPathNode")
                                                           .Text(0, "WhereNext")
                                                           .Text(1, "Node2")
                                                           .Entry(2, f.data(), f.size())
                                                           .End());
        ASSERT_NE(entity, nullptr);
        FPSPathNode *node = static_cast<FPSPathNode *>(entity);
        EXPECT_EQ(node->WaitTicks(), c.ticks) << c.seconds;
        EXPECT_EQ(log.Containing("FPSPathNode: wait").size(), c.logged ? 1u : 0u) << c.seconds;
        EXPECT_TRUE(node->NextNodeMessage().IsRegistered());

        Handler asker({});  // answers are delivered to it, not broadcast
        Send("WhereNext", &asker);
        Send("WhereNext", nullptr);  // nobody to answer
        ASSERT_EQ(asker.seen.size(), 1u);
        EXPECT_EQ(asker.seen[0].name, "ptr_FPSPathNode");
        EXPECT_EQ(asker.seen[0].data, node);
        // Must go before the next round, or two nodes would answer the same query and the asker
        // would see two messages.
        delete entity;
    }
}

TEST_F(FpsBehavioursTest, PickupAnswersTheToucherAndStays) {
    // Without any commands the pickup still listens to ACTN_PLAYERTOUCH.
    CCommandHandler *pickup = Create("FPSExamplePickup", fwtest::PacketBuilder().End());
    ASSERT_NE(pickup, nullptr);
    Handler toucher({});
    Send("ACTN_PLAYERTOUCH", &toucher);
    Send("ACTN_PLAYERTOUCH", &toucher);
    ASSERT_EQ(toucher.seen.size(), 2u);
    EXPECT_EQ(toucher.seen[0].name, "FPS_Example_Pickup");
    // Message data is an untyped pointer, so the expected value is converted to the handler base
    // first; a base can lie at another address than the whole object.
    EXPECT_EQ(toucher.seen[0].data, static_cast<CEventHandler *>(static_cast<FPSExamplePickup *>(pickup)));
    delete pickup;
}

TEST_F(FpsBehavioursTest, TeleporterSendsTheToucherToTheAnsweringDestination) {
    CCommandHandler *teleporter =
        Create("FPSTeleporter", fwtest::PacketBuilder().Class("FPSTeleporter").Text(0, "Touch").Text(1, "Where").End());
    ASSERT_NE(teleporter, nullptr);
    Handler toucher({});
    Send("Touch", &toucher);  // no destination linked: nothing
    EXPECT_TRUE(toucher.seen.empty());

    // The query's result stays null, so no teleport may be sent.
    Handler silent({"Where"}, "RzFrame**");  // linked, answers nothing
    Send("Touch", &toucher);
    EXPECT_TRUE(toucher.seen.empty());

    // Only the address matters: it stands for the destination's frame and is compared, not read.
    int place = 0;
    Handler destination({"Where"}, "RzFrame**");
    destination.answer = &place;
    // The silent handler is still linked, so the answer must come through although one handler
    // gives none.
    Send("Touch", &toucher);
    ASSERT_EQ(toucher.seen.size(), 1u);
    EXPECT_EQ(toucher.seen[0].name, "ACTN_TELEPORT");
    EXPECT_EQ(toucher.seen[0].data, &place);
    delete teleporter;
}

TEST_F(FpsBehavioursTest, TriggerOnceFiresOnceAndTakesTheKillHandlersAtTheTicksEnd) {
    CCommandHandler *trigger = Create("FPSTriggerOnce", fwtest::PacketBuilder()
                                                            .Class("FPSTriggerOnce")
                                                            .Text(0, "Touch")
                                                            .Text(1, "Open")
                                                            .Text(2, "Kill")
                                                            .End());
    ASSERT_NE(trigger, nullptr);
    // Both are on the heap because the tick's end deletes the victim; the door survives and is
    // deleted by the test.
    Handler *door = new Handler({"Open"});
    Handler *victim = new Handler({"Kill"});
    bool victimGone = false;
    victim->deleted = &victimGone;
    bool doorGone = false;
    door->deleted = &doorGone;

    Send("Touch", nullptr);
    Send("Touch", nullptr);  // the same tick: nothing more
    EXPECT_EQ(door->seen.size(), 1u);
    EXPECT_FALSE(victimGone);
    EndTick();
    EXPECT_TRUE(victimGone);
    EXPECT_FALSE(doorGone);
    // False means that nothing is linked to the message any more.
    EXPECT_FALSE(Send("Touch", nullptr));  // the trigger is gone too
    delete door;
}

TEST_F(FpsBehavioursTest, SecretTriggerGoesAtTheTicksEnd) {
    // The pointer is not kept, since the trigger is deleted at the tick's end and not by the test.
    ASSERT_NE(Create("FPSTriggerSecret", fwtest::PacketBuilder().End()), nullptr);
    EXPECT_TRUE(Send("ACTN_PLAYERTOUCH", nullptr));
    EndTick();
    EXPECT_FALSE(Send("ACTN_PLAYERTOUCH", nullptr));
}

} // namespace
