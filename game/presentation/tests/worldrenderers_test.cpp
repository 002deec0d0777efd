// The second-world renderers and the sky-dome lists: clip planes from the
// main world's size, fog distances, behaviours without a world, the
// priority order of the lists and the follow movement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "plcore/bamatrix.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "hero.h"
#include "lcworld.h"
#include "message.h"
#include "resourcelist.h"
#include "skydome.h"
#include "skydomelist.h"
#include "transrender.h"

namespace {

std::uint32_t RendererFloatBits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

class WorldRenderersTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        camera = CreateCamera(64, 64, 24);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        for (CCommandHandler *h : handlers) {
            delete h;
        }
        ProcessDeferredListOps();
        FreeAllResources();
        for (RzBspWorld *w : worlds) {
            RzBspWorldDelete(w);
        }
        MainWorld = CurrentWorld = nullptr;
        DestroyCamera(camera);
        fwtest::FrameworkTest::TearDown();
    }
    RzBspWorld *AddWorld(const char *id, const RzV3d &upper) {
        const RzBoundBox box = {upper, {0.0f, 0.0f, 0.0f}};
        RzBspWorld *world = RzBspWorldNew(&box);
        worlds.push_back(world);
        AddResource(id, id, "rzID_WORLD", world, 0);
        return world;
    }
    template <typename T>
    T *Make(const char *className, const char *worldId, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &commands,
            const char *renderMessage = nullptr) {
        fwtest::PacketBuilder b;
        if (worldId) {
            b.Class("CSystemCommands").Text(0, worldId);
        }
        b.Class(className);
        if (renderMessage) {
            b.Text(0, renderMessage);
        }
        for (const auto &c : commands) {
            b.Int(c.first, static_cast<std::int32_t>(c.second));
        }
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        T *made = static_cast<T *>(CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size())));
        handlers.push_back(made);
        return made;
    }
    RzCamera *camera = nullptr;
    std::vector<RzBspWorld *> worlds;
    std::vector<CCommandHandler *> handlers;
};

// A main world whose box diagonal is 2000 with the default factors 0.005
// and 1.0 gives near 10 and far 2000.
TEST_F(WorldRenderersTest, LcWorldClipPlanesFromTheMainWorldsSize) {
    MainWorld = AddWorld("main", {4000.0f / 3.0f, 4000.0f / 3.0f, 2000.0f / 3.0f});
    AddWorld("second", {10.0f, 10.0f, 10.0f});
    LcWorld *lc = Make<LcWorld>("LcWorld", "second", {}, "LCRENDER");
    ASSERT_NE(lc, nullptr);
    ASSERT_NE(lc->World(), nullptr);
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    lc->ClipDistances(&nearDistance, &farDistance);
    EXPECT_NEAR(nearDistance, 10.0f, 1e-3f);
    EXPECT_NEAR(farDistance, 2000.0f, 0.1f);
    CMessageRef render;
    render.Register("LCRENDER", "RzCamera*");
    BroadcastMessage(render, camera);
    render.Unregister();
    EXPECT_NEAR(camera->nearPlane, 10.0f, 1e-3f);
    EXPECT_NEAR(camera->farPlane, 2000.0f, 0.1f);
}

TEST_F(WorldRenderersTest, LcWorldTakesAndGivesBackTheMainWorld) {
    RzBspWorld *first = AddWorld("main", {10.0f, 10.0f, 10.0f});
    MainWorld = CurrentWorld = first;
    AddWorld("second", {10.0f, 10.0f, 10.0f});
    LcWorld *lc = Make<LcWorld>("LcWorld", "second", {{5, 1}, {5, 1}});  // twice
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(MainWorld, lc->World());
    EXPECT_EQ(lc->PreviousWorld(), first);  // never itself
    delete lc;
    handlers.clear();
    EXPECT_EQ(MainWorld, first);
    EXPECT_EQ(CurrentWorld, first);
}

// Without a world the behaviours ask to be deleted and draw nothing until
// they go.
TEST_F(WorldRenderersTest, WithoutAWorldNothingIsDrawn) {
    LcWorld *lc = Make<LcWorld>("LcWorld", nullptr, {});
    transRender *tr = Make<transRender>("transRender", nullptr, {});
    ASSERT_NE(lc, nullptr);
    ASSERT_NE(tr, nullptr);
    EXPECT_FALSE(lc->IsEnabled());
    EXPECT_FALSE(tr->IsEnabled());
    const float nearBefore = camera->nearPlane;
    lc->Render(camera);
    tr->Render(camera);
    EXPECT_FLOAT_EQ(camera->nearPlane, nearBefore);
    handlers.clear();
    DeleteHandlersOfMessage(MsgDeleteEntity);
}

TEST_F(WorldRenderersTest, TransRenderFogDistanceIsNotScaled) {
    AddWorld("second", {10.0f, 10.0f, 10.0f});
    transRender *tr = Make<transRender>("transRender", "second", {{17, RendererFloatBits(500.0f)}, {5, 3}, {6, 4}});
    ASSERT_NE(tr, nullptr);
    EXPECT_FLOAT_EQ(tr->FogDistance(), 500.0f);
    EXPECT_EQ(tr->States().cullMode, 1);        // 3 leaves it
    EXPECT_EQ(tr->States().sourceBlend, 5);     // 4 gives 5
    EXPECT_EQ(tr->World()->sectorOrder, 2);     // back to front
}

// LcWorld and transRender number the render-state and world-flag commands
// differently (transRender has no main-world command before them). A world
// loaded pre-lit and unlit: pre-lit can be switched off, lit cannot be
// switched on.
TEST_F(WorldRenderersTest, SharedCommandsReadByEachRenderersNumbers) {
    struct Numbers {
        std::uint32_t vertexAlpha, depthWrite, depthTest, prelit, lit;
    };
    const Numbers lcNumbers = {9, 10, 11, 13, 14};
    const Numbers transNumbers = {8, 9, 10, 12, 13};
    const auto commands = [](const Numbers &n) {
        return std::vector<std::pair<std::uint32_t, std::uint32_t>>{
            {n.vertexAlpha, 1}, {n.depthWrite, 0}, {n.depthTest, 0}, {n.prelit, 0}, {n.lit, 1}};
    };
    AddWorld("second", {10.0f, 10.0f, 10.0f})->flags = 0x08;
    LcWorld *lc = Make<LcWorld>("LcWorld", "second", commands(lcNumbers));
    AddWorld("third", {10.0f, 10.0f, 10.0f})->flags = 0x08;
    transRender *tr = Make<transRender>("transRender", "third", commands(transNumbers));
    ASSERT_NE(lc, nullptr);
    ASSERT_NE(tr, nullptr);
    const WorldRenderStates *states[] = {&lc->States(), &tr->States()};
    for (const WorldRenderStates *s : states) {
        EXPECT_EQ(s->vertexAlpha, 1);
        EXPECT_EQ(s->depthWrite, 0);
        EXPECT_EQ(s->depthTest, 0);
    }
    EXPECT_EQ(lc->WantedWorldFlags(), 0u);
    EXPECT_EQ(lc->World()->flags, 0u);  // the meshes were rebuilt without it
    EXPECT_EQ(tr->WantedWorldFlags(), 0u);
    EXPECT_EQ(tr->World()->flags, 0u);
}

TEST_F(WorldRenderersTest, SkyDomesDrawInPriorityOrder) {
    // Priorities 1 and 5, then 3 between them and 5 after the present 5.
    Skydome *a = Make<Skydome>("Skydome", nullptr, {{16, 1}});
    Skydome *b = Make<Skydome>("Skydome", nullptr, {{16, 5}});
    Skydome *c = Make<Skydome>("Skydome", nullptr, {{16, 3}});
    Skydome *d = Make<Skydome>("Skydome", nullptr, {{16, 5}});
    std::vector<Skydome *> order;
    for (Skydome *n = Skydomes().First(0); n; n = Skydomes().Next(n, 0)) {
        order.push_back(n);
    }
    EXPECT_EQ(order, (std::vector<Skydome *>{a, c, b, d}));
    EXPECT_EQ(Skydomes().Count(0), 4);
    // Moving one to list 1, and an index outside 0..1 that takes it out.
    Make<Skydome>("Skydome", nullptr, {});  // in no list until 15 or 16
    EXPECT_EQ(Skydomes().Count(0), 4);
    fwtest::PacketBuilder p;
    p.Class("Skydome").Int(15, 7);
    const std::vector<std::uint8_t> bytes = p.End().Bytes();
    c->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    EXPECT_EQ(Skydomes().Count(0), 3);
    EXPECT_EQ(Skydomes().Count(1), 0);
    delete b;
    handlers.erase(handlers.begin() + 1);
    EXPECT_EQ(Skydomes().Count(0), 2);
    EXPECT_EQ(Skydomes().First(0), a);
    EXPECT_EQ(Skydomes().Next(a, 0), d);
}

// Following the hero moves the dome by the hero's horizontal step, also when
// the dome is scaled (the step is taken in the parent's axes).
TEST_F(WorldRenderersTest, SkyFollowsTheHeroHorizontally) {
    RzClumpModel *source = RzClumpModelNew();
    RzClumpModelSetFrame(source, RzFrameNew());
    AddResource("sky", "sky", "rzID_CLUMP", source, 0);
    hero h;
    fwtest::PacketBuilder b;
    b.Class("CSystemCommands").Text(0, "sky").Class("Skydome").Int(14, 1);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    Skydome *dome = static_cast<Skydome *>(CEntityFactory::Create("Skydome", CCommandPacket(bytes.data(), bytes.size())));
    handlers.push_back(dome);
    ASSERT_NE(dome, nullptr);
    ASSERT_NE(dome->Clump(), nullptr);
    RzAffineMatrix *m = RzFrameModellingMatrix(RzClumpModelFrame(dome->Clump()));
    const RzV3d scale = {10.0f, 10.0f, 10.0f};
    RzAffineMatrixScaleBy(m, &scale, RZ_COMBINE_REPLACE);
    h.SetPosition({3.0f, 50.0f, -2.0f});
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    SendGameEvent(&runTick, nullptr);
    EXPECT_FLOAT_EQ(m->pos.x, 3.0f);
    EXPECT_FLOAT_EQ(m->pos.y, 0.0f);  // the hero's height is ignored
    EXPECT_FLOAT_EQ(m->pos.z, -2.0f);
    SendGameEvent(&runTick, nullptr);  // no step, no move
    EXPECT_FLOAT_EQ(m->pos.x, 3.0f);
}

} // namespace
