// "FPSRender": its commands, its own world, the clip distances from the
// world's size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworobj.h"
#include "baworld.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "fpsrender.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "resourcelist.h"
#include "systemcommands.h"

namespace {

// Checks that a renderer built from a command packet reads its settings, owns or borrows its
// world, derives the clip distances from that world's size and draws sorted objects from far to
// near. Settings travel as integer commands, so floats are passed by their bit pattern. The
// fixture holds one renderer at a time and the list of added worlds, and takes them down in that
// order, because the renderer may still refer to a world.
std::uint32_t Bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

class FpsRenderTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void TearDown() override {
        delete renderer;
        FreeAllResources();
        for (RzBspWorld *w : worlds) {
            RzBspWorldDelete(w);
        }
        // These globals outlive the fixture and would otherwise point at deleted worlds in the
        // next test.
        MainWorld = CurrentWorld = nullptr;
        fwtest::FrameworkTest::TearDown();
    }
    // A renderer with the commands {index, value} (attached world: by id).
    FPSRender *Make(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &commands, const char *worldId = nullptr) {
        fwtest::PacketBuilder builder;
        // The world is named in a separate block of the same packet, placed before the renderer's
        // own commands.
        if (worldId) {
            builder.Class("CSystemCommands").Text(0, worldId);
        }
        builder.Class("FPSRender");
        for (const auto &c : commands) {
            builder.Int(c.first, static_cast<std::int32_t>(c.second));
        }
        const std::vector<std::uint8_t> bytes = builder.End().Bytes();
        // Pointers returned by an earlier Make are dead from here on, so tests must take the new
        // result.
        delete renderer;
        renderer = static_cast<FPSRender *>(
            CEntityFactory::Create("FPSRender", CCommandPacket(bytes.data(), bytes.size())));
        return renderer;
    }
    // The list keeps the world for deletion in TearDown. The box is given with its upper corner
    // first.
    RzBspWorld *AddWorld(const char *id, const RzBoundBox &box) {
        RzBspWorld *world = RzBspWorldNew(&box);
        worlds.push_back(world);
        AddResource(id, id, "rzID_WORLD", world, 0);
        return world;
    }
    FPSRender *renderer = nullptr;
    std::vector<RzBspWorld *> worlds;
};

TEST_F(FpsRenderTest, Commands) {
    FPSRender *r = Make({{27, Bits(200.0f)}});
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->NearFactor(), 0.99f);  // above far 1.0: far × 0.99

    // The values are percentages: 0.1 gives 0.001. The default near factor, 10 / 2000 = 0.005 in
    // the clip distance test, then lies above far and becomes 0.001 × 0.99 = 0.00099.
    r = Make({{28, Bits(0.1f)}});
    EXPECT_FLOAT_EQ(r->FarFactor(), 0.001f);
    EXPECT_FLOAT_EQ(r->NearFactor(), 0.00099f);

    // The colour is packed as alpha, red, green, blue: 0x80 is alpha 128 and 0xFF is red 255.
    // Command 26 comes twice and the later 0 wins, leaving the flags at 3.
    r = Make({{23, 0x80FF0000u}, {24, 1}, {25, 1}, {26, 1}, {26, 0}});
    EXPECT_EQ(r->ClearColour().red, 255);
    EXPECT_EQ(r->ClearColour().green, 0);
    EXPECT_EQ(r->ClearColour().blue, 0);
    EXPECT_EQ(r->ClearColour().alpha, 128);
    EXPECT_EQ(r->ClearFlags(), 3u);

    r = Make({{7, 3}, {19, 4}, {16, 1}});  // out of range; a world without 0x08
    EXPECT_EQ(r->CullMode(), 1);
    EXPECT_EQ(r->FogType(), 1);
    EXPECT_EQ(r->WantedWorldFlags() & 0x08u, 0u);

    r = Make({{7, 1}, {19, 0}, {14, 1}});
    EXPECT_EQ(r->CullMode(), 2);
    EXPECT_EQ(r->FogType(), 0);
    EXPECT_TRUE(r->DrawsSorted());
}

TEST_F(FpsRenderTest, OwnWorldGoesWithTheRendererAndAResourceWorldStays) {
    FPSRender *r = Make({{0, 1}});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->OwnsWorld());
    EXPECT_EQ(MainWorld, r->World());
    EXPECT_FALSE(r->UsesPvs());  // no PVS plug-in attached: no data read
    delete renderer;
    // Cleared because the next Make and TearDown both delete this pointer.
    renderer = nullptr;
    EXPECT_EQ(MainWorld, nullptr);  // deleted with it (the fixture checks for leaks)

    RzBspWorld *world = AddWorld("w", {{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}});
    r = Make({}, "w");
    EXPECT_EQ(r->World(), world);
    EXPECT_FALSE(r->OwnsWorld());
}

TEST_F(FpsRenderTest, ClipDistancesFollowTheWorldsSizeWithoutAMainWorld) {
    // √(1200² + 1600²) = √4000000 = 2000.
    AddWorld("w", {{1200.0f, 1600.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});  // diagonal 2000
    FPSRender *r = Make({}, "w");
    ASSERT_NE(r, nullptr);
    // With no main world, the size can only come from the renderer's own world.
    MainWorld = nullptr;
    RzCamera *camera = CreateCamera(0, 0, 0);
    ASSERT_NE(camera, nullptr);
    // Sets the planes to the diagonal times the factors: 2000 × 0.005 = 10 and 2000 × 1.0 = 2000.
    r->Render(camera);
    // The engine's magnitude is its fast square root: within 1e-4.
    EXPECT_NEAR(camera->nearPlane, 10.0f, 10.0f * 1e-4f);
    EXPECT_NEAR(camera->farPlane, 2000.0f, 2000.0f * 1e-4f);
    r->Render(nullptr);  // nothing
    DestroyCamera(camera);
}

std::vector<float> drawnAt;
// Takes the place of the atomic's drawing and notes its world z, so the draw order can be read
// without a picture.
RzDrawableAtomic *RecordDraw(RzDrawableAtomic *atomic) {
    drawnAt.push_back(RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic))->pos.z);
    return atomic;
}

TEST_F(FpsRenderTest, SortedPassDrawsTheFarthestFirst) {
    RzBspWorld *world = AddWorld("w", {{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}});
    FPSRender *r = Make({{14, 1}}, "w");
    ASSERT_NE(r, nullptr);
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(0.5f);
    ASSERT_NE(geometry, nullptr);
    std::vector<RzDrawableAtomic *> atomics;
    // Inserted in an order that is neither the expected one nor its reverse, so the result must
    // come from sorting.
    for (float z : {2.0f, 3.0f, 1.0f}) {  // squared distances 4, 9, 1 from the camera
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzFrame *frame = RzFrameNew();
        ASSERT_TRUE(atomic && frame);
        RzFrameModellingMatrix(frame)->pos = {0.0f, 0.0f, z};
        // The matrix was written in place, so the frame has to be told before its world matrix is
        // read.
        RzFrameMarkDirty(frame);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzDrawableAtomicSetRenderCallback(atomic, RecordDraw);
        RzBspWorldInsertAtomic(world, atomic);
        atomics.push_back(atomic);
    }
    RzCamera *camera = CreateCamera(64, 64, 24);
    ASSERT_NE(camera, nullptr);
    drawnAt.clear();
    r->Render(camera);
    EXPECT_EQ(drawnAt, (std::vector<float>{3.0f, 2.0f, 1.0f}));
    DestroyCamera(camera);
    for (RzDrawableAtomic *atomic : atomics) {
        // The frame is fetched while the atomic still exists and deleted last. The atomic leaves
        // the world before it is deleted, so the world keeps no dead entry for TearDown.
        RzFrame *frame = RzDrawableAtomicFrame(atomic);
        RzBspWorldWithdrawAtomic(world, atomic);
        RzDrawableAtomicDelete(atomic);
        RzFrameDelete(frame);
    }
    RzPolyGeometryRelease(geometry);
}

} // namespace
