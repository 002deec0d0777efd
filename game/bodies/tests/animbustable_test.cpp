// Animated breakables: slots chosen by events, waiting for the end of a
// pass, re-sent slot clumps, damage and bullets against the shown slot.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fysxstate.h"
#include "animbustable.h"
#include "animcontroller.h"
#include "animtestsupport.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "gameevents.h"
#include "proxyclump.h"
#include "proxytestsupport.h"
#include "resourcelist.h"
#include "rztanim.h"
#include "switchable.h"

namespace {

// Copies the point out of each event, so it may only listen for events whose data is a Vector3; a
// null would be read through.
class EventLog : public CGameEventListener {
public:
    explicit EventLog(const char *name) { SubscribeGameEventByName(this, &id, name); }
    ~EventLog() { UnsubscribeGameEvent(this, &id); }
    void OnGameEvent(const std::uint32_t *, void *data) override { points.push_back(*static_cast<Vector3 *>(data)); }
    std::uint32_t id = 0;
    std::vector<Vector3> points;
};

class Switch : public CSwitchable {
public:
    void SwitchOff() override { ++offs; }
    int offs = 0;
};

// The fixture owns the handlers, the source clumps and the world. Clumps are registered as
// resources by name, so that packets can attach them by that name.
class AnimBustableTest : public animtest::AnimTest {
protected:
    void SetUp() override {
        animtest::AnimTest::SetUp();
        const RzBoundBox box = {{100, 100, 100}, {-100, -100, -100}};
        MainWorld = CurrentWorld = RzBspWorldNew(&box);
        // The physics quad tree as no level has sized it (a level an earlier
        // test read may have): the bodies link to its root, making no nodes.
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
    }
    void TearDown() override {
        // The handlers go first, as their shown clumps stand in MainWorld; the source clumps and
        // the arm follow, and the world is deleted after them.
        objects.clear();
        for (RzClumpModel *c : sources) {
            RzClumpModelDelete(c);
        }
        arm.Destroy();
        RzBspWorldDelete(MainWorld);
        MainWorld = CurrentWorld = nullptr;
        animtest::AnimTest::TearDown();
    }
    // An attached clump resource of that name, with a proxy when asked.
    void AddClump(const char *name, bool withProxy) {
        RzClumpModel *c = RzClumpModelNew();
        RzClumpModelSetFrame(c, RzFrameNew());
        if (withProxy) {
            ASSERT_TRUE(proxytest::TagWithProxy(c));
        }
        // Noted here so that TearDown deletes it; registering it as a resource doesn't hand it
        // over.
        sources.push_back(c);
        AddResource(name, name, "rzID_CLUMP", c, 0);
    }
    // The packet attaches the named clumps; slot 0 is the first.
    static fwtest::PacketBuilder Attach(std::initializer_list<const char *> names) {
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands");
        // The order of the names matters: the first becomes slot 0, the others are picked by name
        // in the slot blocks.
        for (const char *n : names) {
            b.Text(0, n);
        }
        return b;
    }
    AnimBustable *Make(fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        objects.emplace_back(CEntityFactory::Create("AnimBustable", CCommandPacket(bytes.data(), bytes.size())));
        return static_cast<AnimBustable *>(objects.back().get());
    }
    // Command of entry e of slot k's block.
    static std::uint32_t SlotCommand(int k, int e) { return static_cast<std::uint32_t>(26 + 13 * (k - 1) + e); }
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }
    static void Tick() {
        FrameTime = 1.0f / 60;
        Send("RunTick");
    }
    static bool InWorld(RzClumpModel *c) { return c && RzClumpModelOwningWorld(c) == MainWorld; }

    std::vector<std::unique_ptr<CCommandHandler>> objects;
    std::vector<RzClumpModel *> sources;
    animtest::ArmModel arm;
};

TEST_F(AnimBustableTest, SelectEventsSwapTheShownClumpAndItsProxies) {
    AddClump("closed", true);
    AddClump("open", true);
    EventLog opened("Opened");
    fwtest::PacketBuilder b = Attach({"closed", "open"});
    // Slot blocks are 13 commands apart from 26 on: SlotCommand(1, 0) = 26, (1, 9) = 26 + 9 = 35,
    // (2, 0) = 26 + 13 = 39. Entry 0 names the select event, 1 the clump and 9 the event sent on
    // selection. Slots count from 1 here, as numbers below 26 are other commands.
    b.Class("AnimBustable").Text(SlotCommand(1, 0), "Open").Text(SlotCommand(1, 1), "open");
    b.Text(SlotCommand(1, 9), "Opened").Text(SlotCommand(2, 0), "Jam").Int(0, 1);
    AnimBustable *o = Make(b);
    RzClumpModel *closed = o->GetSlotClump(0);
    RzClumpModel *open = o->GetSlotClump(1);
    ASSERT_TRUE(closed && open);
    EXPECT_TRUE(InWorld(closed));
    EXPECT_FALSE(InWorld(open));
    // State 2 is the live one that rays can meet, 0 the one taken out of collision.
    EXPECT_EQ(o->GetSlotProxies(0)->state, 2);
    EXPECT_EQ(o->GetSoundHandle(), -1) << "no sound is held";

    Send("Open");
    // The event only notes the slot; clump, proxies and the "Opened" event change together on the
    // tick.
    EXPECT_EQ(o->GetPendingSlot(), 1);
    Tick();
    EXPECT_EQ(o->GetShownSlot(), 1);
    EXPECT_FALSE(InWorld(closed));
    EXPECT_TRUE(InWorld(open));
    EXPECT_EQ(o->GetSlotProxies(0)->state, 0);
    EXPECT_EQ(o->GetSlotProxies(1)->state, 2);
    EXPECT_EQ(opened.points.size(), 1u);

    // Selecting it again stays pending: slot 1 is not re-selectable.
    Send("Open");
    Tick();
    Tick();
    EXPECT_EQ(o->GetPendingSlot(), 1);
    EXPECT_EQ(opened.points.size(), 1u);
    // A slot without a clump is selected, but the open clump stays shown.
    Send("Jam");
    // Selected and shown slot part here: slot 2 was given an event but no clump name, so the
    // selection moves on while slot 1 stays on show.
    Tick();
    EXPECT_EQ(o->GetSelectedSlot(), 2);
    EXPECT_EQ(o->GetShownSlot(), 1);
    EXPECT_TRUE(InWorld(open));
    // A reset brings slot 0 back; the pending request then goes through.
    o->Reset();
    // Checked without a tick: Reset itself puts slot 0 back into the world.
    EXPECT_TRUE(InWorld(closed));
    Send("Open");
    Tick();
    EXPECT_EQ(o->GetShownSlot(), 1);
}

TEST_F(AnimBustableTest, AReSentSlotClumpReplacesTheShownOneInPlace) {
    AddClump("a", true);
    AddClump("b", true);
    AddClump("c", true);
    fwtest::PacketBuilder b = Attach({"a", "b", "c"});
    b.Class("AnimBustable").Text(SlotCommand(1, 0), "Go").Text(SlotCommand(1, 1), "b").Int(0, 1);
    AnimBustable *o = Make(b);
    Send("Go");
    Tick();
    ASSERT_EQ(o->GetShownSlot(), 1);
    fwtest::PacketBuilder again = Attach({"a", "b", "c"});
    again.Class("AnimBustable").Text(SlotCommand(1, 1), "c");
    const std::vector<std::uint8_t> &bytes = again.End().Bytes();
    // No tick follows: ApplyCommands itself must take the old clump out and show the new one, with
    // its proxies live.
    o->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    RzClumpModel *now = o->GetSlotClump(1);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(InWorld(now)) << "the new clump is shown where the old one was";
    EXPECT_EQ(o->GetShownSlot(), 1);
    ASSERT_NE(o->GetSlotProxies(1), nullptr);
    EXPECT_EQ(o->GetSlotProxies(1)->state, 2);
    EXPECT_EQ(o->GetSlotProxies(1)->clump, now) << "fresh proxies on the new clump";
    // A name that matches nothing leaves the slot empty and slot 0 shown.
    fwtest::PacketBuilder none = Attach({"a"});
    none.Class("AnimBustable").Text(SlotCommand(1, 1), "missing");
    const std::vector<std::uint8_t> &noneBytes = none.End().Bytes();
    o->ApplyCommands(CCommandPacket(noneBytes.data(), noneBytes.size()));
    // Again with no tick: emptying the shown slot falls back to slot 0 at once, so that a clump
    // stays on show.
    EXPECT_EQ(o->GetSlotClump(1), nullptr);
    EXPECT_EQ(o->GetShownSlot(), 0);
    EXPECT_TRUE(InWorld(o->GetSlotClump(0)));
}

TEST_F(AnimBustableTest, AClumpWithoutProxiesNeverGoesLive) {
    AddClump("plain", false);
    fwtest::PacketBuilder b = Attach({"plain"});
    b.Class("AnimBustable").Int(18, 1).Int(0, 1);
    // The maximum and the two values after it are non-zero, as for the box in the next test that
    // rays do hit; only the proxies are lacking.
    b.Float(20, 10.0f);
    b.Float(21, 100.0f);
    b.Float(22, 100.0f);
    AnimBustable *o = Make(b);
    // A clump without proxies still gets a ProxyClump, so callers must look at proxyCount, not
    // just for null.
    ASSERT_NE(o->GetSlotProxies(0), nullptr);
    EXPECT_EQ(o->GetSlotProxies(0)->proxyCount, 0);
    EXPECT_NE(o->GetSlotProxies(0)->state, 2);
    BulletMessage ray = {};
    ray.start = {0.25f, 0.25f, -1.0f};
    ray.end = {0.25f, 0.25f, 1.0f};
    ray.live = 1;
    EXPECT_FALSE(o->AnswerBulletRay(ray, ShotHit()).Hit());
}

TEST_F(AnimBustableTest, DamageDestroysAtTheMaximumAndRaysNeedAMaximum) {
    AddClump("box", true);
    // Two hits of 6 make 12, held to the maximum 10, so the second destroys the object. With
    // useHitPoint the event carries the damage point's x, 0.25; without it the object's own x, 7.
    // A maximum of 0 lets no ray hit.
    struct Case {
        float maximum;
        int useHitPoint;
        int hits;             // rays that hit out of two
        float destroyedAtX;   // x of the destroyed event's point
    } cases[] = {{0.0f, 1, 0, 0.0f}, {10.0f, 1, 2, 0.25f}, {10.0f, 0, 2, 7.0f}};
    for (const Case &c : cases) {
        EventLog destroyed("Destroyed");
        Switch lamp;
        fwtest::PacketBuilder b = Attach({"box"});
        b.Class("AnimBustable").Int(18, 1).Int(19, 1).Int(24, c.useHitPoint).Text(25, "Destroyed").Text(4, "Store");
        b.Float(20, c.maximum);
        b.Float(21, 100.0f);
        b.Float(22, 100.0f);
        b.Int(0, 1);
        AnimBustable *o = Make(b);
        // The pointer travels as void *, so it must be a CSwitchable * before it is sent, whatever
        // class stands behind it.
        Send("Store", static_cast<CSwitchable *>(&lamp));
        // Zeroed, then given a unit diagonal: no turn, only a shift to x = 7. The ray at x = 7.25
        // thus meets the proxy at its own 0.25.
        RzAffineMatrix at = {};
        at.right.x = at.up.y = at.at.z = 1.0f;
        at.pos = {7.0f, 0.0f, 0.0f};
        o->PlaceAt(&at);
        int hits = 0;
        for (int i = 0; i < 2; ++i) {
            BulletMessage ray = {};
            ray.start = {7.25f, 0.25f, -1.0f};
            ray.end = {7.25f, 0.25f, 1.0f};
            ray.live = 1;
            if (o->AnswerBulletRay(ray, ShotHit()).target == o) {
                ++hits;
                o->ApplyDamage({0.25f, 0.25f, 0.0f}, 6.0f);
            }
        }
        EXPECT_EQ(hits, c.hits) << c.maximum;
        if (c.hits) {
            EXPECT_EQ(o->GetDamage(), c.maximum);
            ASSERT_EQ(destroyed.points.size(), 1u);
            EXPECT_EQ(destroyed.points[0].x, c.destroyedAtX);
            EXPECT_EQ(o->GetSlotProxies(0)->state, 0) << "destroyed: no collision any more";
            // 6 of 10 is below two thirds (6.67), so only the second hit switches the lamp off,
            // and only once.
            EXPECT_EQ(lamp.offs, 1);
        } else {
            EXPECT_TRUE(destroyed.points.empty());
        }
        // The object was handed a pointer to lamp, a local of this round, so it must go before
        // lamp does.
        objects.clear();
    }
}

TEST_F(AnimBustableTest, WaitForEndDefersASwitchToTheEndOfAPass) {
    ASSERT_TRUE(arm.Build());
    AddResource("arm", "arm", "rzID_CLUMP", arm.clump, 0);
    RztAnimClip *clip = animtest::MakeClip(0.0f, 1.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(animtest::LoadResource("swing", "rzID_HANIMANIMATION", animtest::ClipChunk(clip)), nullptr);
    RztAnimClipDelete(clip);
    EventLog stopped("Stopped");
    fwtest::PacketBuilder b = Attach({"arm"});
    b.Class("AnimBustable").Text(SlotCommand(1, 0), "Swing").Text(SlotCommand(1, 2), "swing");
    b.Int(SlotCommand(1, 3), 1).Int(SlotCommand(1, 5), 1);
    b.Float(SlotCommand(1, 4), 1.0f);
    // Slot 2 has neither clump nor clip; reaching it shows only in the selected slot and the
    // "Stopped" event.
    b.Text(SlotCommand(2, 0), "Stop").Text(SlotCommand(2, 9), "Stopped").Int(0, 1);
    AnimBustable *o = Make(b);
    ASSERT_NE(o->GetSlotController(1), nullptr);
    Send("Swing");
    Tick();
    ASSERT_EQ(o->GetSelectedSlot(), 1);
    Tick();
    Send("Stop");
    int ticks = 0;
    // The limit of 200 ticks, 3.3 s, ends the loop if the switch never comes.
    while (o->GetSelectedSlot() == 1 && ticks < 200) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(stopped.points.size(), 1u);
    // About 0.9 s of the 1 s pass was left: the switch waits for its end.
    EXPECT_GE(ticks, 45);
    // At 1/60 s a tick, 45 to 62 ticks are 0.75 to 1.03 s; a switch that didn't wait would take a
    // single tick.
    EXPECT_LE(ticks, 62);
}

TEST_F(AnimBustableTest, RunningOutOfMemoryLeavesNothingBehind) {
    AddClump("closed", true);
    AddClump("open", true);
    fwtest::PacketBuilder b = Attach({"closed", "open"});
    b.Class("AnimBustable").Text(SlotCommand(1, 0), "Open").Text(SlotCommand(1, 1), "open");
    // Slot 2 names the clump that slot 0 already uses, and slot 1 a clip that was never added, so
    // the sweep takes those paths too.
    b.Text(SlotCommand(2, 1), "closed").Text(SlotCommand(1, 2), "none").Int(15, 1).Int(0, 1);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    const int runs = fwtest::OutOfMemorySweep([&] {
        // Owned inside the lambda, so each run deletes what it built before it returns to the
        // sweep.
        std::unique_ptr<CCommandHandler> h(
            CEntityFactory::Create("AnimBustable", CCommandPacket(bytes.data(), bytes.size())));
        auto *o = static_cast<AnimBustable *>(h.get());
        // Tells the sweep whether this run got everything. After a failed allocation the handler
        // may be null or lack clumps or proxies, hence the tests in this order.
        const bool whole = o && o->GetSlotClump(0) && o->GetSlotClump(1) && o->GetSlotClump(2) &&
                           o->GetSlotProxies(1) && o->GetSlotProxies(1)->proxyCount == 1;
        if (o) {
            Send("Open");
            Tick();
        }
        return whole;
    });
    EXPECT_GT(runs, 5);
}

} // namespace
