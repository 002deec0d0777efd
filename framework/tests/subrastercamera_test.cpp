// "CSubRasterCamera": the rectangle from fractions of the main raster, the
// rebuild on "iMsgResizeCameraRasters", following the input camera.
#include <gtest/gtest.h>

#include <vector>

#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "message.h"
#include "plcore/babinary.h"
#include "subrastercamera.h"

namespace {

// Put into the driver's sub-raster slot, it answers 0, a failure, to each carve.
RzBool RefuseSubRaster(void *, void *, RzInt32) { return 0; }

// The four little-endian bytes of a float, as a command entry's payload.
std::vector<std::uint8_t> FloatBytes(float f) {
    std::vector<std::uint8_t> b(4);
    RzStoreLEReal(b.data(), f);
    return b;
}

// Keeps the cameras its message carries.
class Listener : public CEventHandler {
public:
    // The reference has to be registered before Link can use it; the destructor undoes the two in
    // reverse order.
    explicit Listener(const char *name) {
        ref.Register(name, "RzCamera*");
        Link(ref, "RzCamera*", 0x8000);
    }
    ~Listener() override {
        Unlink(ref);
        ref.Unregister();
    }
    // Stores the bare pointer without owning it, so the list is only good for comparing while the
    // entity still has that camera.
    void OnMessage(const CMessage *message) override { seen.push_back(static_cast<RzCamera *>(message->data)); }
    CMessageRef ref;
    std::vector<RzCamera *> seen;
};

class SubRasterCameraTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        rztest::Driver().slotOverride[RZ_STD_RASTER_CREATE] = fwtest::CreateRasterLikeDevice;
        // The entity reads this global; the expected rectangles are fractions of its 800 × 600
        // raster.
        MainCamera = CreateCamera(800, 600, 24);
        ASSERT_NE(MainCamera, nullptr);
        resize.Register("iMsgResizeCameraRasters", nullptr);
    }
    void TearDown() override {
        // The entity goes before the main camera, because its raster is carved from the main
        // camera's. A test that already deleted it leaves null here, which delete accepts.
        delete entity;
        resize.Unregister();
        DestroyCamera(MainCamera);
        MainCamera = nullptr;
        fwtest::FrameworkTest::TearDown();
    }
    // A camera with the fractions given (NaN: command left out).
    CSubRasterCamera *Make(const float fractions[4]) {
        fwtest::PacketBuilder builder;
        builder.Class("CSubRasterCamera").Text(0, "Follow").Text(2, "Out");
        for (std::uint32_t i = 0; i < 4; ++i) {
            // NaN is the one value that differs from itself, so this skips the fractions marked as
            // left out.
            if (fractions[i] == fractions[i]) {
                const std::vector<std::uint8_t> f = FloatBytes(fractions[i]);
                // Commands 3 to 6 carry x0, x1, y0 and y1, in the order of the array.
                builder.Entry(3 + i, f.data(), f.size());
            }
        }
        const std::vector<std::uint8_t> bytes = builder.End().Bytes();
        // Kept in the fixture so that TearDown deletes the entity even when a test stops early.
        entity = CEntityFactory::Create("CSubRasterCamera", CCommandPacket(bytes.data(), bytes.size()));
        return static_cast<CSubRasterCamera *>(entity);
    }
    static void ExpectRect(const RzCamera *camera, RzInt32 x, RzInt32 y, RzInt32 w, RzInt32 h) {
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->frameBuffer->offsetX, x);
        EXPECT_EQ(camera->frameBuffer->offsetY, y);
        EXPECT_EQ(camera->frameBuffer->width, w);
        EXPECT_EQ(camera->frameBuffer->height, h);
        // The depth raster has to match the carved rectangle, not the main raster.
        EXPECT_EQ(camera->zBuffer->width, w);
    }
    CCommandHandler *entity = nullptr;
    CMessageRef resize;
};

const float kNone = __builtin_nanf("");

TEST_F(SubRasterCameraTest, RectangleFromTheFractions) {
    // Fractions left out count as 0.25 for x0 and y0 and 0.75 for x1 and y1. Row 0: x runs from
    // 0.25 × 800 = 200 to 600, y from 150 to 450. Row 3: y runs from 0.75 × 600 = 450 to 600, a
    // height of 150. Row 4: 80 to 80.4 leaves no whole pixel, so no camera.
    const struct {
        float fractions[4];  // x0, x1, y0, y1
        RzInt32 rect[4];     // x, y, width, height; width 0: no camera
    } cases[] = {
        {{0.25f, kNone, kNone, kNone}, {200, 150, 400, 300}},  // 0: the defaults
        {{0.75f, 0.25f, kNone, kNone}, {200, 150, 400, 300}},  // 1: edges in reverse
        {{0.5f, 0.5f, kNone, kNone}, {0, 0, 0, 0}},            // 2: x0 = x1
        {{0.0f, 0.5f, 1.0f, 0.75f}, {0, 450, 400, 150}},       // 3: a corner
        {{0.1f, 0.1005f, 0.0f, 1.0f}, {80, 0, 0, 0}},          // 4: under a pixel wide
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        CSubRasterCamera *camera = Make(cases[i].fractions);
        ASSERT_NE(camera, nullptr);
        if (cases[i].rect[2] == 0) {
            EXPECT_EQ(camera->Camera(), nullptr);
        } else {
            ExpectRect(camera->Camera(), cases[i].rect[0], cases[i].rect[1], cases[i].rect[2], cases[i].rect[3]);
        }
        delete entity;
        // Cleared so that TearDown does not delete the same entity again.
        entity = nullptr;
    }
}

TEST_F(SubRasterCameraTest, ResizeRebuildsAndNoMainCameraDropsTheCamera) {
    // The temporary vector lives until the end of the full expression, so the pointer stays valid
    // throughout Make.
    CSubRasterCamera *camera = Make(std::vector<float>{kNone, kNone, kNone, kNone}.data());
    EXPECT_EQ(camera->Camera(), nullptr);  // no fraction given: no rectangle yet
    BroadcastMessage(resize, nullptr);
    ExpectRect(camera->Camera(), 200, 150, 400, 300);

    // Minimised: no main camera; the camera goes until the next resize.
    DestroyCamera(MainCamera);
    // Cleared before the broadcast, since the handler reads this global and would otherwise find a
    // destroyed camera.
    MainCamera = nullptr;
    BroadcastMessage(resize, nullptr);
    EXPECT_EQ(camera->Camera(), nullptr);

    MainCamera = CreateCamera(640, 480, 24);
    BroadcastMessage(resize, nullptr);
    // The same default fractions on the new raster: 0.25 × 640 = 160 and 0.25 × 480 = 120, half as
    // wide and half as high.
    ExpectRect(camera->Camera(), 160, 120, 320, 240);
    EXPECT_EQ(camera->Camera()->frameBuffer->parent, MainCamera->frameBuffer);

    // A carve the device refuses leaves no camera.
    rztest::Driver().slotOverride[RZ_STD_RASTER_SUB_RASTER] = RefuseSubRaster;
    // The main camera is still there, so only the refused carve can take the camera away.
    BroadcastMessage(resize, nullptr);
    EXPECT_EQ(camera->Camera(), nullptr);
    rztest::TakeError();
}

TEST_F(SubRasterCameraTest, FollowsTheInputCameraAndSendsItself) {
    CSubRasterCamera *camera = Make(std::vector<float>{0.0f, 0.5f, 0.0f, 0.5f}.data());
    ASSERT_NE(camera->Camera(), nullptr);
    Listener out("Out");
    CMessageRef follow;
    follow.Register("Follow", "RzCamera*");
    RzFrameModellingMatrix(RzCameraFrame(MainCamera))->pos = {1.0f, 2.0f, 3.0f};
    BroadcastMessage(follow, MainCamera);
    EXPECT_EQ(RzFrameModellingMatrix(RzCameraFrame(camera->Camera()))->pos.y, 2.0f);
    // The main camera's view-window width over the 400 × 300 raster (below
    // 400 high: doubled).
    EXPECT_NEAR(camera->Camera()->viewWindow.y, MainCamera->viewWindow.x * 300.0f / 400.0f * 2.0f, 1e-5f);
    BroadcastMessage(follow, nullptr);  // no camera to follow: still sent
    // One entry for each "Follow" message, both the same pointer: following moves the camera but
    // does not rebuild it.
    EXPECT_EQ(out.seen, (std::vector<RzCamera *>{camera->Camera(), camera->Camera()}));
    follow.Unregister();
}

} // namespace
