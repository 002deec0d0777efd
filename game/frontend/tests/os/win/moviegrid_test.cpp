// The movie player on a real device under Wine, through the codec stand-in:
// a 640 × 480 movie in the team's format drawn over a 640 × 480 back buffer.
// Wine's texture caps allow no non-power-of-two textures, so the movie takes
// 3 × 2 tiles (256, 256, 128 wide); with the caps seam granting them, one
// texture. The read-back colour follows the frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "binkmovie.h"
#include "d3d9fixture.h"
#include "movieplatform.h"
#include "movieplayer.h"

namespace {

unsigned long testNow = 0;
unsigned long TestClock() { return testNow; }

std::vector<MovieTile> madeTextures;
MoviePlatform recording;

RzNamedTexture *NewTextureRecorded(const MovieTextureFormats &formats, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t *format) {
    madeTextures.push_back(MovieTile{0, 0, width, height});
    return MovieWindowsPlatform()->newTexture(formats, width, height, format);
}

HRESULT NonPowerOfTwoCaps(IDirect3DDevice9 *device, D3DCAPS9 *caps) {
    const HRESULT result = device->GetDeviceCaps(caps);
    caps->TextureCaps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    return result;
}

// Frame 1 a dark orange, frame 2 a blue.
const std::uint32_t kFrameColours[] = {0, 0x804020, 0x2060C0};

class MovieGridTest : public rzd3d9test::DriverTest {
protected:
    void SetUp() override {
        options.width = 640;
        options.height = 480;
        DriverTest::SetUp();
        camera = NewCamera(640, 480, false);
        ASSERT_NE(camera, nullptr);
        testNow = 1000;
        previousClock = BinkSetTestClock(TestClock);
        recording = *MovieWindowsPlatform();
        recording.newTexture = NewTextureRecorded;
        MovieSetPlatform(&recording);
        madeTextures.clear();
        const std::vector<std::uint8_t> bytes =
            BinkMovieEncode(640, 480, 2, [](unsigned int frame, unsigned int, unsigned int) { return kFrameColours[frame]; });
        std::FILE *file = std::fopen("grid.bik", "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    void TearDown() override {
        player.Close();
        MovieSetDeviceCapsFunc(nullptr);
        MovieInstallWindowsPlatform();
        BinkSetTestClock(previousClock);
        DeleteCamera(camera);
        DriverTest::TearDown();
    }
    // One frame: clear to black, update the player inside the camera.
    bool Frame() {
        const RzRGBA black = rzd3d9test::Rgba(0, 0, 0, 255);
        RzCameraClearBuffers(camera, &black, RZ_CAMERA_CLEAR_IMAGE);
        if (!RzCameraStartRender(camera)) {
            return false;
        }
        const bool going = player.Update(1.0f);
        RzCameraFinishRender(camera);
        return going;
    }
    // The back buffer shows the colour in each of the six tile areas.
    void ExpectColour(std::uint32_t colour, const char *image) {
        const std::vector<RzUInt32> pixels = rzd3d9test::ReadBackBuffer(image);
        ASSERT_EQ(pixels.size(), 640u * 480u);
        const int points[][2] = {{100, 100}, {380, 100}, {600, 100}, {100, 400}, {380, 400}, {600, 470}};
        for (const auto &p : points) {
            EXPECT_EQ(pixels[p[1] * 640 + p[0]] & 0xFFFFFFu, colour) << "at " << p[0] << ", " << p[1];
        }
    }
    RzCamera *camera = nullptr;
    MoviePlayer player;
    BinkTestClockFunc previousClock = nullptr;
};

TEST_F(MovieGridTest, WineTakesTheGridAndTheColourFollowsTheFrame) {
    player.Open("d:\\grid.xmv", RzD3D9State.device, 0);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(madeTextures.size(), 6u);
    const std::uint32_t widths[] = {256, 256, 128, 256, 256, 128};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(madeTextures[i].width, widths[i]) << i;
        EXPECT_EQ(madeTextures[i].height, 256u) << i;
    }
    ExpectColour(kFrameColours[1], "movie_grid_frame1");
    testNow += BINK_MOVIE_FRAME_MS;
    EXPECT_FALSE(Frame());  // the last frame, drawn as the movie ends
    ExpectColour(kFrameColours[2], "movie_grid_frame2");
    // Losing the window: textures dropped and the movie paused; back again,
    // the next decode remakes the textures and copies the whole frame (the
    // ended movie shows its last frame once more).
    MovieDropTextures();
    MoviePause();
    MovieResume();
    testNow += BINK_MOVIE_FRAME_MS;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(madeTextures.size(), 12u);
    ExpectColour(kFrameColours[2], "movie_grid_rebuilt");
}

TEST_F(MovieGridTest, CapsAllowingAnySizeTakeOneTexture) {
    MovieSetDeviceCapsFunc(NonPowerOfTwoCaps);
    player.Open("d:\\grid.xmv", RzD3D9State.device, 0);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(madeTextures.size(), 1u);
    EXPECT_EQ(madeTextures[0].width, 640u);
    EXPECT_EQ(madeTextures[0].height, 480u);
    ExpectColour(kFrameColours[1], "movie_single_frame1");
}

TEST_F(MovieGridTest, PauseAndTextureDropWithoutAMovieAreHarmless) {
    MoviePause();
    MovieDropTextures();
    MovieResume();
    player.Open("d:\\missing.xmv", RzD3D9State.device, 0);
    EXPECT_FALSE(Frame());
    MoviePause();
    EXPECT_EQ(player.Close(), 0);
}

} // namespace
