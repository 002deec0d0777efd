// The world render on a real device: the screen copy is cleared with the
// background colour of command 23 and drawn onto the main camera as one
// full-screen quad; "ClearBackgroundBlack" blackens the clear until
// "iMsgAfterLevelLoad". The read-back image is kept as worldrender_test.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <vector>

#include "baworld.h"
#include "renderextensions.h"
#include "commandpacket.h"
#include "d3d9fixture.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "message.h"
#include "pipe/p2/baim3d.h"
#include "screencopy.h"
#include "torvoworld.h"
#include "worldrender_fixture.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// The RGB of the four corners (a few pixels in), each 0xRRGGBB.
std::vector<std::uint32_t> Corners(const char *png) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = rzd3d9test::ReadBackBuffer(png, &width, &height);
    std::vector<std::uint32_t> corners;
    if (pixels.empty()) {
        return corners;
    }
    for (const int y : {2, height - 3}) {
        for (const int x : {2, width - 3}) {
            corners.push_back(pixels[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return corners;
}

RzBspSector *DisableSector(RzBspSector *sector, void *) {
    if (SectorData *data = GetSectorData(sector)) {
        data->enabled = 0;
    }
    return sector;
}

// The pixel at the centre, 0xRRGGBB.
std::uint32_t Centre() {
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = rzd3d9test::ReadBackBuffer(nullptr, &width, &height);
    return pixels.empty() ? 0xDEADu : pixels[static_cast<std::size_t>(height / 2 * width + width / 2)];
}

TEST(WorldRenderTest, BackgroundColourAndClearBlack) {
    HWND window = rzd3d9test::CreateTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    EngineStartParams params = {};
    params.width = kWidth;
    params.height = kHeight;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = &window;
    ASSERT_TRUE(StartEngine(params));
    ASSERT_NE(MainCamera, nullptr);
    // The level resource whose world the world render draws.
    RzBspWorld *quadWorld = AddRedQuadLevel();
    ASSERT_NE(quadWorld, nullptr);

    fwtest::PacketBuilder b;
    b.Class("TorvoWorld").Text(0, "render").Int(23, static_cast<std::int32_t>(0xFF0000FFu));
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    TorvoWorld *world =
        static_cast<TorvoWorld *>(CEntityFactory::Create("TorvoWorld", CCommandPacket(bytes.data(), bytes.size())));
    ASSERT_NE(world, nullptr);
    ASSERT_NE(GetScreenCopyCamera(), nullptr);
    CMessageRef render;
    render.Register("render", "RzCamera*");
    CMessageRef after;
    after.Register("iMsgAfterLevelLoad", nullptr);
    std::uint32_t black = 0;
    GameEventIdFromName(&black, "ClearBackgroundBlack");

    const std::uint32_t blue = 0x0000FF;
    const std::uint32_t red = 0xFF0000;
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_test.png"), std::vector<std::uint32_t>(4, blue));
    EXPECT_EQ(Centre(), red);
    SendGameEvent(&black, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_black.png"), std::vector<std::uint32_t>(4, 0u));
    EXPECT_EQ(Centre(), red);
    BroadcastMessage(after, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_after.png"), std::vector<std::uint32_t>(4, blue));
    // A sector switched off (enabled word 0) is not drawn.
    RzBspWorldEachSector(quadWorld, DisableSector, nullptr);
    BroadcastMessage(render, MainCamera);
    EXPECT_EQ(Corners("worldrender_sectoroff.png"), std::vector<std::uint32_t>(4, blue));
    EXPECT_EQ(Centre(), blue);

    after.Unregister();
    render.Unregister();
    delete world;
    FreeLevelResources();
    StopEngine();
    DestroyWindow(window);
    // The driver's immediate-3D nodes stay installed past the engine's stop:
    // the built-in ones back, for the fake-driver engines of later tests.
    RzImmediate3dSetNodeSource(nullptr);
}

} // namespace
