// The world render: its commands and colour events, the main world it takes
// and gives back, and one frame through the transparency list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "torvolevelresource.h"
#include "message.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "screencopy.h"
#include "torvoworld.h"
#include "translist.h"
#include "worldmessages.h"

namespace {

std::uint32_t WorldFloatBits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

class TorvoWorldTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        MainCamera = CreateCamera(64, 48, 24);
        ASSERT_NE(MainCamera, nullptr);
    }
    void TearDown() override {
        delete world;
        ProcessDeferredListOps();
        FreeAllResources();
        for (RzBspWorld *w : worlds) {
            RzBspWorldDelete(w);
        }
        MainWorld = CurrentWorld = nullptr;
        DestroyCamera(MainCamera);
        MainCamera = nullptr;
        fwtest::FrameworkTest::TearDown();
    }
    TorvoWorld *Make(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &commands, const char *render = nullptr) {
        fwtest::PacketBuilder b;
        b.Class("TorvoWorld");
        if (render) {
            b.Text(0, render);
        }
        for (const auto &c : commands) {
            b.Int(c.first, static_cast<std::int32_t>(c.second));
        }
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        delete world;
        world = static_cast<TorvoWorld *>(CEntityFactory::Create("TorvoWorld", CCommandPacket(bytes.data(), bytes.size())));
        return world;
    }
    // A level resource whose world the world render takes.
    RzBspWorld *AddLevel() {
        TorvoLevelResource *level = static_cast<TorvoLevelResource *>(MemAlloc(sizeof(TorvoLevelResource)));
        std::memset(level, 0, sizeof *level);
        const RzBoundBox box = {{100.0f, 100.0f, 100.0f}, {-100.0f, -100.0f, -100.0f}};
        level->world = RzBspWorldNew(&box);
        AddResource("level", "level", "TORVO_LEVEL", level, 0);
        return level->world;
    }
    TorvoWorld *world = nullptr;
    std::vector<RzBspWorld *> worlds;
};

TEST_F(TorvoWorldTest, CommandsAndColourEvents) {
    TorvoWorld *w = Make({{6, 1}, {6, 3}, {28, 12345}, {29, WorldFloatBits(300.0f)}, {21, WorldFloatBits(50.0f)}, {22, 0xFF102030u},
                          {23, 0x80405060u}, {19, 7}});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CullMode(), 2);  // 3 leaves it
    EXPECT_FLOAT_EQ(WorldRender().CurrentNearPlane, 0.5f);
    EXPECT_FLOAT_EQ(WorldRender().DefaultNearPlane, 0.5f);
    EXPECT_FLOAT_EQ(w->FarPlane(), 3000.0f);
    EXPECT_FLOAT_EQ(WorldRender().FarPlaneSquared, 3000.0f * 3000.0f);
    EXPECT_FLOAT_EQ(w->FogDistance(), 500.0f);
    EXPECT_EQ(w->FogType(), 2);  // 7 is not a fog type

    std::uint32_t fog = 0xAABBCCDDu;
    SendGameEvent(&WorldMessages().setFogColor, &fog);
    EXPECT_EQ(w->FogColour(), 0xAABBCCDDu);
    SendGameEvent(&WorldMessages().setFogColor, nullptr);
    EXPECT_EQ(w->FogColour(), 0xFF102030u);

    std::uint8_t colour[4] = {1, 2, 3, 4};
    SendGameEvent(&WorldMessages().setBackgroundColor, colour);
    std::uint8_t got[4] = {};
    SendGameEvent(&WorldMessages().getBackgroundColor, got);
    EXPECT_EQ(std::memcmp(got, colour, 4), 0);
    SendGameEvent(&WorldMessages().setBackgroundColor, nullptr);
    SendGameEvent(&WorldMessages().getBackgroundColor, got);
    const std::uint8_t levelBackground[4] = {0x40, 0x50, 0x60, 0x80};
    EXPECT_EQ(std::memcmp(got, levelBackground, 4), 0);
}

TEST_F(TorvoWorldTest, FarPlaneMessageReturnsThePreviousValue) {
    Make({{29, WorldFloatBits(100.0f)}});
    CMessageRef far;
    far.Register("Set Far Plane", "RzReal*");
    float value = 250.0f;
    BroadcastMessage(far, &value);
    far.Unregister();
    EXPECT_FLOAT_EQ(value, 1000.0f);
    EXPECT_FLOAT_EQ(world->FarPlane(), 250.0f);
}

// "ClearBackgroundBlack" makes the clears opaque black until the next level
// has loaded, or until the world is drawn again (the level's opening ends
// its static that way).
TEST_F(TorvoWorldTest, ClearBlackUntilAfterLevelLoadOrDrawingBack) {
    Make({{23, 0xFF0000FFu}});
    std::uint8_t c[4];
    world->ClearColour(c);
    EXPECT_EQ(c[2], 0xFF);
    std::uint32_t black = 0, off = 0, on = 0;
    GameEventIdFromName(&black, "ClearBackgroundBlack");
    GameEventIdFromName(&off, "iMsgScreenEfxRenderOff");
    GameEventIdFromName(&on, "iMsgScreenEfxRenderOn");
    const auto clearedBlack = [&] {
        world->ClearColour(c);
        return (c[0] | c[1] | c[2]) == 0 && c[3] == 255;
    };
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        SendGameEvent(&off, nullptr);
        SendGameEvent(&black, nullptr);
        EXPECT_TRUE(clearedBlack());
        if (way == 0) {
            CMessageRef after;
            after.Register("iMsgAfterLevelLoad", nullptr);
            BroadcastMessage(after, nullptr);
            after.Unregister();
        } else {
            SendGameEvent(&on, nullptr);
        }
        EXPECT_FALSE(clearedBlack());
        EXPECT_EQ(c[2], 0xFF);
    }
}

// Command 5 sent twice keeps the first previous world (never itself); the
// destructor gives the main world back to it.
TEST_F(TorvoWorldTest, TakesTheMainWorldOnceAndGivesItBack) {
    const RzBoundBox box = {{10.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f}};
    RzBspWorld *first = RzBspWorldNew(&box);
    worlds.push_back(first);
    MainWorld = CurrentWorld = first;
    RzBspWorld *levelWorld = AddLevel();
    Make({{5, 1}, {5, 1}});
    EXPECT_EQ(world->World(), levelWorld);
    EXPECT_EQ(MainWorld, levelWorld);
    EXPECT_EQ(world->PreviousWorld(), first);
    delete world;
    world = nullptr;
    EXPECT_EQ(MainWorld, first);
    EXPECT_EQ(CurrentWorld, first);
}

// Without a main world before command 5 there is nothing to give back: the
// destructor moves nothing into a null world.
TEST_F(TorvoWorldTest, NoPreviousWorldMovesNothing) {
    AddLevel();
    Make({{5, 1}});
    EXPECT_EQ(world->PreviousWorld(), nullptr);
    delete world;
    world = nullptr;
    MainWorld = CurrentWorld = nullptr;
}

struct Drawn {
    RzV3d position;
    int count;
};
RzV3d *DrawnPosition(void *o) { return &static_cast<Drawn *>(o)->position; }
void DrawnRender(RzCamera *, void *o) { static_cast<Drawn *>(o)->count += 1; }

// One frame on the render message: the screen copy is made, a one-shot node
// sent by event is drawn once, and the output message follows.
TEST_F(TorvoWorldTest, FrameDrawsTheTransparencyListAndPassesTheCameraOn) {
    AddLevel();
    Make({}, "render");
    ASSERT_NE(GetScreenCopyCamera(), nullptr);
    EXPECT_EQ(GetScreenRaster(0), GetScreenCopyCamera()->frameBuffer);
    EXPECT_EQ(GetScreenRaster(1), nullptr);
    fwtest::PacketBuilder b;
    b.Class("TorvoWorld").Text(1, "afterworld");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    world->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));

    Drawn d = {{0.0f, 0.0f, 10.0f}, 0};
    TransNode node = {TRANS_NODE_ONE_SHOT, &d, DrawnRender, DrawnPosition, nullptr};
    SendGameEvent(&WorldMessages().addTransparentNodeToTransList, &node);
    EXPECT_EQ(world->Transparency().Count(), 1);
    struct Output : CEventHandler {
        CMessageRef ref;
        void *seen = nullptr;
        void OnMessage(const CMessage *m) override { seen = m->data; }
    } output;
    output.ref.Register("afterworld", "RzCamera*");
    output.LinkWithPriority(output.ref, "RzCamera*", 0x8000);
    CMessageRef render;
    render.Register("render", "RzCamera*");
    BroadcastMessage(render, MainCamera);
    BroadcastMessage(render, MainCamera);
    render.Unregister();
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(output.seen, MainCamera);
    output.Unlink(output.ref);
    output.ref.Unregister();
}

int atomicDraws = 0;
RzDrawableAtomic *CountDraw(RzDrawableAtomic *atomic) {
    atomicDraws += 1;
    return atomic;
}

// Atomic entries: a double add is one entry with the "in list" bit; the
// entry draws only when the sector walk left it visible (bit 1), which the
// draw clears; removal clears both bits, and removing an atomic that is not
// listed leaves its bits alone.
TEST_F(TorvoWorldTest, AtomicEntriesFollowTheirRenderData) {
    atomicDraws = 0;
    Make({});
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomic *other = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(other, nullptr);
    atomic->render = CountDraw;
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    ASSERT_NE(data, nullptr);
    data->flags = ATOMIC_LEFT_FOR_TRANS;
    SendGameEvent(&WorldMessages().addAtomicToTransList, atomic);
    SendGameEvent(&WorldMessages().addAtomicToTransList, atomic);
    EXPECT_EQ(world->Transparency().Count(), 1);
    EXPECT_EQ(data->flags, ATOMIC_IN_TRANS_LIST);
    TransAtomicRender(nullptr, atomic);  // not left visible this frame
    EXPECT_EQ(atomicDraws, 0);
    data->flags |= ATOMIC_LEFT_FOR_TRANS;
    TransAtomicRender(nullptr, atomic);
    EXPECT_EQ(atomicDraws, 1);
    EXPECT_EQ(data->flags, ATOMIC_IN_TRANS_LIST);

    AtomicRenderData *otherData = GetAtomicRenderData(other);
    otherData->flags = ATOMIC_IN_TRANS_LIST | ATOMIC_LEFT_FOR_TRANS;
    SendGameEvent(&WorldMessages().removeAtomicFromTransList, other);
    EXPECT_EQ(otherData->flags, ATOMIC_IN_TRANS_LIST | ATOMIC_LEFT_FOR_TRANS);
    SendGameEvent(&WorldMessages().removeAtomicFromTransList, atomic);
    EXPECT_EQ(data->flags, 0u);
    EXPECT_EQ(world->Transparency().Entry(0).object, nullptr);
    RzDrawableAtomicDelete(atomic);
    RzDrawableAtomicDelete(other);
}

} // namespace
