// Animated level objects without animations: state requests, entered
// events, showing and hiding, and a request for the state it is in.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animated.h"
#include "baworld.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"

namespace {

// Keeps its id because the destructor needs the same one to unsubscribe; the tests read count to
// see how often an event was sent.
class Counter : public CGameEventListener {
public:
    explicit Counter(const char *name) { SubscribeGameEventByName(this, &id, name); }
    ~Counter() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    std::uint32_t id = 0;
    int count = 0;
};

class AnimatedTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void TearDown() override {
        // Deletes the handlers while the framework still stands; left to the fixture's destructor,
        // they would go after the base TearDown.
        objects.clear();
        fwtest::FrameworkTest::TearDown();
    }
    Animated *Make(fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        objects.emplace_back(CEntityFactory::Create("Animated", CCommandPacket(bytes.data(), bytes.size())));
        return static_cast<Animated *>(objects.back().get());
    }
    static void Send(const char *name) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        SendGameEvent(&id, nullptr);
    }
    static void Tick() {
        FrameTime = 1.0f / 60;
        Send("RunTick");
    }
    std::vector<std::unique_ptr<CCommandHandler>> objects;
};

TEST_F(AnimatedTest, StateRequestsEnterOnTheNextTickWhileShown) {
    Counter opened("DoorOpened"), closed("DoorClosed");
    fwtest::PacketBuilder b;
    // State k uses the commands from 10 × k on: 10 and 20 name the request events, 18 and 28 the
    // events sent on entry.
    b.Class("Animated").Text(1, "ShowDoor").Text(2, "HideDoor").Text(10, "OpenDoor").Text(18, "DoorOpened");
    b.Text(20, "CloseDoor").Text(28, "DoorClosed").Int(0, 1);
    Animated *door = Make(b);
    ASSERT_TRUE(door->IsVisible());
    Send("OpenDoor");
    // A request is only noted; the tick enters the state, puts the pending one back to 0 and sends
    // the event.
    EXPECT_EQ(door->GetPendingState(), 1);
    EXPECT_EQ(opened.count, 0);
    Tick();
    EXPECT_EQ(door->GetState(), 1);
    EXPECT_EQ(door->GetPendingState(), 0);
    EXPECT_EQ(opened.count, 1);
    // Hidden: requests are ignored; hiding keeps the state.
    Send("HideDoor");
    Send("CloseDoor");
    Tick();
    EXPECT_EQ(door->GetState(), 1);
    EXPECT_EQ(closed.count, 0);
    Send("ShowDoor");
    Send("CloseDoor");
    Tick();
    EXPECT_EQ(door->GetState(), 2);
    EXPECT_EQ(closed.count, 1);
}

TEST_F(AnimatedTest, ARequestForTheCurrentStateWaitsUnlessItMayBeEnteredAgain) {
    for (const int reenter : {0, 1}) {
        Counter entered("Entered");
        fwtest::PacketBuilder b;
        b.Class("Animated").Text(10, "Go").Text(18, "Entered").Int(17, reenter).Int(0, 1);
        Animated *o = Make(b);
        Send("Go");
        Tick();
        ASSERT_EQ(entered.count, 1);
        Send("Go");
        Tick();
        // A second tick shows that the request is held back, not just late.
        Tick();
        EXPECT_EQ(entered.count, reenter ? 2 : 1);
        EXPECT_EQ(o->GetPendingState(), reenter ? 0 : 1) << "stays pending";
        // With reenter 0 the held request for state 1 outlives the reset and is entered on the
        // tick; with 1 nothing is pending, so state 0 remains.
        o->Reset();
        Tick();
        EXPECT_EQ(o->GetState(), reenter ? 0 : 1) << "after a reset a pending request goes through";
        // The old object must go, or it would answer "Go" in the next round too.
        objects.clear();
    }
}

TEST_F(AnimatedTest, AnObjectWithoutModelOrAnimationsIsHarmless) {
    fwtest::PacketBuilder b;
    b.Class("Animated").Text(4, "").Text(11, "missing").Text(8, "").Int(5, 1).Int(12, 1).Int(0, 0).Int(3, 1);
    Animated *o = Make(b);
    EXPECT_EQ(o->GetClump(), nullptr);
    EXPECT_FALSE(o->IsVisible());
    // No result to check: the test passes if the tick returns.
    Tick();
}

} // namespace
