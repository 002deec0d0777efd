// "CLogic_OR": either input goes out again as the output with its data.
#include <gtest/gtest.h>

#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "fwtestfixture.h"
#include "message.h"

namespace {

// Counts what reaches it on one message, with the data.
class OrListener : public CEventHandler {
public:
    explicit OrListener(const char *name) {
        ref.Register(name, nullptr);
        Link(ref, nullptr, 0x8000);
    }
    // The link is taken off through the reference that made it, so Unregister has to come second.
    ~OrListener() override {
        Unlink(ref);
        ref.Unregister();
    }
    void OnMessage(const CMessage *message) override { seen.push_back(message->data); }
    CMessageRef ref;
    std::vector<void *> seen;
};

class LogicOrTest : public fwtest::FrameworkTest {
protected:
    // A null out leaves text 2 out of the packet altogether rather than sending an empty name. The
    // caller deletes the returned handler.
    CCommandHandler *Gate(const char *a, const char *b, const char *out) {
        fwtest::PacketBuilder builder;
        builder.Class("CLogic_OR").Text(0, a).Text(1, b);
        if (out) {
            builder.Text(2, out);
        }
        const std::vector<std::uint8_t> bytes = builder.End().Bytes();
        return CEntityFactory::Create("CLogic_OR", CCommandPacket(bytes.data(), bytes.size()));
    }
    // The result tells whether the broadcast found a handler linked to the name, so false after a
    // delete shows that the gate's link is gone.
    static bool Send(const char *name, void *data) {
        CMessageRef ref;
        ref.Register(name, nullptr);
        const bool linked = BroadcastMessage(ref, data);
        ref.Unregister();
        return linked;
    }
};

TEST_F(LogicOrTest, EitherInputIsForwardedWithItsData) {
    CCommandHandler *gate = Gate("A", "B", "Out");
    ASSERT_NE(gate, nullptr);
    OrListener out("Out");
    int a = 0;
    int b = 0;
    Send("a", &a);  // names compare without case
    Send("B", &b);
    Send("Other", &a);
    EXPECT_EQ(out.seen, (std::vector<void *>{&a, &b}));
    delete gate;
    EXPECT_FALSE(Send("A", &a));  // the gate left its inputs
}

// Both inputs are one message here, so the gate must not answer once per input: one broadcast
// gives one output, not two.
TEST_F(LogicOrTest, InputsNamedAlikeGiveOneOutputPerBroadcast) {
    CCommandHandler *gate = Gate("Same", "Same", "Out");
    OrListener out("Out");
    Send("Same", nullptr);
    EXPECT_EQ(out.seen.size(), 1u);
    delete gate;
}

TEST_F(LogicOrTest, WithoutAnOutputNothingIsForwarded) {
    CCommandHandler *gate = Gate("A", "A", nullptr);
    OrListener a("A");
    Send("A", nullptr);
    EXPECT_EQ(a.seen.size(), 1u);  // the broadcast alone
    delete gate;
}

// The gate's output comes back to its own input. It must not forward that one again, or the
// broadcasts would nest without end; the listener therefore sees 2, not more.
TEST_F(LogicOrTest, AnOutputNamedLikeAnInputIsForwardedOnce) {
    CCommandHandler *gate = Gate("Loop", "B", "Loop");
    OrListener loop("Loop");
    Send("Loop", nullptr);
    EXPECT_EQ(loop.seen.size(), 2u);  // the broadcast and the gate's one output
    delete gate;
}

} // namespace
