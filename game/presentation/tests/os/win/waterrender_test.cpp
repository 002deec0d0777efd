// The water surface on a real device under Wine: a 10 × 10 unit surface
// 2 units below the camera (64 x 64 scene, camera at the origin looking
// along +z), drawn through its sorted batch before and after a bullet from
// above splashes its middle. The images are kept beside the test program as
// water_before.bmp and water_after.bmp.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "gameevents.h"
#include "im3d.h"
#include "listnode.h"
#include "water.h"
#include "worldscene.h"
#include "../../../../../framework/tests/fwtestfixture.h"

namespace {

using namespace worldscene;

class WaterRenderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        Im3dStartup();
        WaterGrid::ResetWaveClock();
    }
    void TearDown() override {
        surface.reset();
        Im3dReset();
        DeleteCamera(camera);
        ProcessDeferredListOps();
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        SceneTest::TearDown();
    }
    // x −5..5, z 3..13 at y −2; ten cells a side; opaque; no edge waves.
    water *Make() {
        fwtest::PacketBuilder b;
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5.0f, -2.0f, 3.0f, 0};
        b.Class("CSystemCommands").Entry(1, m, sizeof m);
        b.Class("water").Int(0, 1).Int(1, 1);
        b.Float(8, 10.0f);
        b.Float(9, 10.0f);
        b.Float(2, 0.98f);
        b.Float(3, 0.5f);
        b.Float(4, 3.0f);
        b.Float(10, 1.0f);
        b.Int(7, 255);
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        surface.reset(CEntityFactory::Create("water", CCommandPacket(bytes.data(), bytes.size())));
        return static_cast<water *>(surface.get());
    }
    // One tick of the surface, then its batch drawn alone.
    std::vector<RzUInt32> TickAndDraw(water *w, const char *name) {
        Im3dReset();
        FrameTime = 1.0f / 60;
        ++FrameCounter;
        w->Simulate();
        w->Render();
        EXPECT_EQ(Im3dSortedBatchCount(), 1);
        EXPECT_TRUE(Frame(camera, clearColour, [&]() {
            Im3dRenderAll(camera, nullptr, nullptr);
            if (Im3dSortedBatchCount() == 1) {
                Im3dRenderSortedBatch(camera, const_cast<Im3dBatch *>(Im3dSortedBatch(0)));
            }
        }));
        return Pixels(name);
    }
    static int CountDifferent(const std::vector<RzUInt32> &a, const std::vector<RzUInt32> &b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
        }
        return n;
    }
    static int CountClear(const std::vector<RzUInt32> &a) {
        int n = 0;
        for (RzUInt32 p : a) {
            n += (p & 0xFFFFFFu) == 0x0000FFu ? 1 : 0;
        }
        return n;
    }

    RzCamera *camera = nullptr;
    std::unique_ptr<CCommandHandler> surface;
};

TEST_F(WaterRenderTest, ASplashChangesTheWatersColours) {
    water *w = Make();
    const std::vector<RzUInt32> before = TickAndDraw(w, "water_before");
    const std::vector<RzUInt32> still = TickAndDraw(w, "water_still");
    ASSERT_EQ(before.size(), 64u * 64u);
    EXPECT_LT(CountClear(before), 64 * 64 - 200) << "the surface covers the lower part of the view";
    EXPECT_EQ(CountDifferent(before, still), 0) << "water at rest stays as it is";

    // A bullet straight down onto the middle of the surface.
    BulletMessage shot = {};
    shot.kind = BULLET_KIND_RAY;
    shot.start = {0.0f, 5.0f, 8.0f};
    shot.end = {0.0f, -5.0f, 8.0f};
    shot.live = 1;
    std::uint32_t collision = 0;
    SendGameEvent(GameEventIdFromName(&collision, "BulletCollision"), &shot);
    TickAndDraw(w, nullptr);
    const std::vector<RzUInt32> after = TickAndDraw(w, "water_after");
    EXPECT_GT(CountDifferent(before, after), 40) << "the rings of the splash light the surface differently";
}

} // namespace
