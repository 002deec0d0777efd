// Glass, ropes and pickups drawn on a real device under Wine, stepped by the
// physics manager's ticks (64 x 64 scene, camera at the origin looking along
// +z with x to the left, 6.4 pixels per unit at z = 5: the point (x, y, 5)
// is at column 32 − 6.4 x, row 32 − 6.4 y). The images are kept beside the
// test program as debris_*.bmp.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baimage.h"
#include "baimras.h"
#include "basync.h"
#include "batextur.h"
#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxpickup.h"
#include "fysxquadnode.h"
#include "fysxropebody.h"
#include "fysxsimplex.h"
#include "gameevents.h"
#include "glasspanebody.h"
#include "im3d.h"
#include "listnode.h"
#include "renderextensions.h"
#include "rzpusrdat.h"
#include "shothit.h"
#include "simplexclumpfixture.h"
#include "worldscene.h"

namespace {

using namespace worldscene;

const RzUInt32 kClear = 0x0000FFu;
const RzUInt32 kGreen = 0x00FF00u;

// The column and row of (x, y) in the plane z = 5.
int Column(float x) { return static_cast<int>(32.0f - 6.4f * x); }
int Row(float y) { return static_cast<int>(32.0f - 6.4f * y); }

class DebrisRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        Im3dStartup();
        FrameTime = 1.0f / 60.0f;
        Fysx().quadRoot.SetBounds(-100.0f, -100.0f, 100.0f, 100.0f);
        // The sample level's tuning: gravity 9.8, ropes and simplex bodies
        // rest only after long quiet spells.
        fwtest::PacketBuilder b;
        b.Class("FysxManager").Entry(0, &kGravity, 4).Entry(5, &kRopeDamping, 4).Entry(6, &kRestThreshold, 4)
            .Int(7, 120).Entry(3, &kRestThreshold, 4).Int(4, 20);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        manager = CEntityFactory::Create("FysxManager", CCommandPacket(bytes.data(), bytes.size()));
        ASSERT_NE(manager, nullptr);
        GameEventIdFromName(&runTickId, "RunTick");
    }
    void TearDown() override {
        delete manager;
        Im3dReset();
        DeleteCamera(camera);
        ProcessDeferredListOps();
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        SceneTest::TearDown();
    }
    // A 1 × 1 texture of the colour, handed to the body that draws with it.
    static RzNamedTexture *SolidTexture(RzUInt8 red, RzUInt8 green, RzUInt8 blue) {
        RzPixelImage *image = RzPixelImageNewWithPixels(1, 1, 32);
        RzDeviceRaster *raster = RzDeviceRasterNew(1, 1, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
        if (!image || !raster) return nullptr;
        const RzUInt8 rgba[4] = {red, green, blue, 255};
        for (int i = 0; i < 4; ++i) image->pixels[i] = rgba[i];
        RzDeviceRasterFromImage(raster, image);
        RzPixelImageDelete(image);
        RzNamedTexture *named = RzNamedTextureNew(raster);
        named->filterAddressing = 0x1101;  // nearest, wrap
        return named;
    }
    void Tick(int count) {
        for (int i = 0; i < count; ++i) SendGameEvent(&runTickId, nullptr);
    }
    // One frame: what the manager records on "render" (glass and ropes),
    // the sorted batches and ribbons, and `extra`; the batcher is emptied
    // after it as the world render does.
    std::vector<RzUInt32> Draw(const char *name, const std::function<void()> &extra = nullptr) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() {
            Fysx().glassList.RenderVisible(camera);
            Fysx().ropeList.RenderVisible(camera);
            for (int i = 0; i < Im3dSortedBatchCount(); ++i) {
                Im3dRenderSortedBatch(camera, const_cast<Im3dBatch *>(Im3dSortedBatch(i)));
            }
            Im3dRenderAll(camera, nullptr, nullptr);
            if (extra) extra();
        }));
        Im3dReset();
        return Pixels(name);
    }

    static constexpr float kGravity = 9.8f;
    static constexpr float kRopeDamping = 0.02f;
    static constexpr float kRestThreshold = 1e-7f;
    RzCamera *camera = nullptr;
    CCommandHandler *manager = nullptr;
    std::uint32_t runTickId = 0;
};

constexpr float DebrisRenderTest::kGravity;
constexpr float DebrisRenderTest::kRopeDamping;
constexpr float DebrisRenderTest::kRestThreshold;

int CountDifferent(const std::vector<RzUInt32> &a, const std::vector<RzUInt32> &b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
    return n;
}

// A green 6 × 6 pane of 3 × 3 cells at z = 5 draws its whole quad; a bullet
// asked through its middle breaks it, and a few ticks
// later the falling shards have left holes and moved.
TEST_F(DebrisRenderTest, IntactPaneDrawsItsQuadAndBreaksIntoShards) {
    RzNamedTexture *green = SolidTexture(0, 255, 0);
    ASSERT_NE(green, nullptr);
    GlassPaneBody pane;
    pane.SetSize(6.0f, 6.0f);
    pane.SetGrid(3, 3);
    pane.SetRegularity(0.5f);
    pane.SetColour(0xFFFFFFFFu);
    pane.SetPaneTexture(green);
    const RzAffineMatrix m = {{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 5}, 0};
    pane.PlaceAt(&m);
    ASSERT_TRUE(pane.Build());
    pane.SetState(2);

    const std::vector<RzUInt32> whole = Draw("debris_pane_whole");
    ASSERT_EQ(whole.size(), 64u * 64u);
    for (float x : {-2.5f, 0.0f, 2.5f})
        for (float y : {-2.5f, 0.0f, 2.5f}) EXPECT_EQ(At(whole, Column(x), Row(y)) & 0xFFFFFFu, kGreen) << x << " " << y;
    for (float x : {-4.0f, 4.0f}) EXPECT_EQ(At(whole, Column(x), Row(0.0f)) & 0xFFFFFFu, kClear) << x;

    BulletMessage ray = {};
    ray.start = {0.2f, 0.3f, 0.0f};
    ray.end = {0.2f, 0.3f, 10.0f};
    ray.direction = ray.end - ray.start;
    ray.length = 10.0f;
    ray.kind = BULLET_KIND_RAY;
    ray.live = 1;
    ray.weaponType = 1;
    AskShot(SHOT_QUESTION_BULLET, ray, ShotHit());
    ASSERT_TRUE(pane.Shards().broken);
    Tick(20);
    const std::vector<RzUInt32> broken = Draw("debris_pane_broken");
    ASSERT_EQ(broken.size(), 64u * 64u);
    EXPECT_GT(CountDifferent(whole, broken), 40);
    // The pane's outline still holds glass away from the hit.
    EXPECT_EQ(At(broken, Column(-2.8f), Row(-2.8f)) & 0xFFFFFFu, kGreen);
}

// A rope of 8 segments, 4 long, falls open from a coil at (0, 2, 5); after
// 600 ticks it hangs straight down as a green ribbon (the last point only
// steers the ribbon: it ends at the last segment's top).
TEST_F(DebrisRenderTest, RopeHangsAsARibbonAfterItFallsOpen) {
    RzNamedTexture *green = SolidTexture(0, 255, 0);
    ASSERT_NE(green, nullptr);
    FysxRopeBody rope;
    rope.SetTexture(green);
    rope.SetColour(0xFFFFFFFFu);
    rope.SetWidth(1.0f);
    rope.SetLength(4.0f);
    rope.SetSegmentCount(9);
    rope.SetSegmentCount(9);  // segments of length / 8 from the count held
    rope.SetAnchor({0.0f, 2.0f, 5.0f});
    rope.SetState(2);
    rope.ResetCoiled();
    const std::vector<RzUInt32> coiled = Draw("debris_rope_coiled");
    ASSERT_EQ(coiled.size(), 64u * 64u);
    EXPECT_EQ(At(coiled, Column(0.0f), Row(0.0f)) & 0xFFFFFFu, kClear);

    Tick(600);
    EXPECT_NEAR(rope.Particle(8).x, 0.0f, 0.1f);
    EXPECT_NEAR(rope.Particle(8).y, -2.0f, 0.4f);  // a little stretched by its weight
    const std::vector<RzUInt32> hanging = Draw("debris_rope_hanging");
    ASSERT_EQ(hanging.size(), 64u * 64u);
    for (float y : {1.5f, 0.0f, -1.0f}) EXPECT_EQ(At(hanging, Column(0.0f), Row(y)) & 0xFFFFFFu, kGreen) << y;
    for (float x : {-2.0f, 2.0f}) EXPECT_EQ(At(hanging, Column(x), Row(0.0f)) & 0xFFFFFFu, kClear) << x;
    EXPECT_EQ(At(hanging, Column(0.0f), Row(3.0f)) & 0xFFFFFFu, kClear);
}

// A pickup whose model is a green 1 × 1 quad with simplex data, placed at
// (0, 3, 5): drawn there at first, 0.25 s later it has fallen about 3.3
// units (the vertical offset of 15 steps under gravity 98).
TEST_F(DebrisRenderTest, FallingPickupShowsBelowWhereItStarted) {
    RzClumpModel *model = physicstest::ModelWithSimplexText();
    ASSERT_NE(model, nullptr);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    ASSERT_NE(material, nullptr);
    RzPolyGeometry *quad = QuadGeometry({-0.5f, -0.5f, 0.5f, 0.5f, 0.0f}, 0x08, material, RzRGBA{0, 255, 0, 255});
    RzSurfaceMaterialRelease(material);
    ASSERT_NE(quad, nullptr);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    RzDrawableAtomicAttachFrame(atomic, RzClumpModelFrame(model));
    RzDrawableAtomicUseGeometry(atomic, quad, 0);
    RzPolyGeometryRelease(quad);
    RzClumpModelAddAtomic(model, atomic);

    FysxPickup *pickup = new FysxPickup(model);
    ASSERT_NE(pickup->Body(), nullptr);
    const RzAffineMatrix start = {{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 3, 5}, 0};
    pickup->PlaceAt(&start);
    pickup->Body()->SetState(2);
    pickup->SetState(2);
    auto drawModel = [&]() { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); };

    Tick(1);
    RzFrameSyncDirty();
    const std::vector<RzUInt32> high = Draw("debris_pickup_start", drawModel);
    ASSERT_EQ(high.size(), 64u * 64u);
    EXPECT_EQ(At(high, Column(0.0f), Row(3.0f)) & 0xFFFFFFu, kGreen);
    EXPECT_EQ(At(high, Column(0.0f), Row(-0.3f)) & 0xFFFFFFu, kClear);

    Tick(14);
    RzFrameSyncDirty();
    const float y = pickup->Position().y;
    EXPECT_NEAR(y, -0.3f, 0.3f);
    const std::vector<RzUInt32> low = Draw("debris_pickup_fallen", drawModel);
    ASSERT_EQ(low.size(), 64u * 64u);
    EXPECT_EQ(At(low, Column(0.0f), Row(y)) & 0xFFFFFFu, kGreen);
    EXPECT_EQ(At(low, Column(0.0f), Row(3.0f)) & 0xFFFFFFu, kClear);
    delete pickup;  // with its model
}

}  // namespace
