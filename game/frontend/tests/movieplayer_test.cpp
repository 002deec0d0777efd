// The movie player over the codec stand-in, with the device's side faked in
// memory: the file a movie name opens, a movie that cannot be opened ending
// at once without reaching the codec with a null handle, the tile layouts,
// frames copied into cleared tiles in the surface type of the texture's real
// format, the end of a movie (also one without frames), looping, the volume
// and dropped textures.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "batextur.h"
#include "binkmovie.h"
#include "movieplayer.h"

namespace {

// What the fake device side and the recording codec wrappers saw.
struct FakeDevice {
    bool backBuffer = true;
    bool nonPowerOfTwo = false;
    std::uint32_t textureFormat = 22;  // X8R8G8B8
    std::map<RzNamedTexture *, std::vector<std::uint32_t>> pixels;  // texture → width × height words
    std::map<RzNamedTexture *, MovieTile> sizes;
    std::vector<RzNamedTexture *> made;  // in the order made
    std::vector<unsigned int> copyFlags;
    int nullHandleCalls = 0;
};
FakeDevice fake;

bool BackBufferSize(IDirect3DDevice9 *, std::uint32_t *width, std::uint32_t *height) {
    *width = 640;
    *height = 480;
    return fake.backBuffer;
}

bool ChooseFormats(IDirect3DDevice9 *, MovieTextureFormats *formats) {
    *formats = MovieTextureFormats{21, 1, 4, 22, 0, 4, fake.nonPowerOfTwo ? 1 : 0, 0};
    return true;
}

RzNamedTexture *NewTexture(const MovieTextureFormats &, std::uint32_t width, std::uint32_t height,
                           std::uint32_t *format) {
    RzNamedTexture *texture = new RzNamedTexture();
    fake.pixels[texture].assign(static_cast<std::size_t>(width) * height, 0xCDCDCDCDu);  // left-over memory
    fake.sizes[texture] = MovieTile{0, 0, width, height};
    fake.made.push_back(texture);
    *format = fake.textureFormat;
    return texture;
}

void *LockTexture(RzNamedTexture *texture, std::int32_t *pitch) {
    *pitch = static_cast<std::int32_t>(fake.sizes[texture].width * 4);
    return fake.pixels[texture].data();
}

void UnlockTexture(RzNamedTexture *) {}

void ReleaseTexture(RzNamedTexture *texture) {
    fake.pixels.erase(texture);
    fake.sizes.erase(texture);
    delete texture;
}

int BINKW32_CALL CopyRecorded(HBINK bink, void *destination, int pitch, unsigned int destinationHeight,
                              unsigned int destinationX, unsigned int destinationY, unsigned int sourceX,
                              unsigned int sourceY, unsigned int sourceWidth, unsigned int sourceHeight,
                              unsigned int flags) {
    fake.copyFlags.push_back(flags);
    return BinkCopyToBufferRect(bink, destination, pitch, destinationHeight, destinationX, destinationY, sourceX,
                                sourceY, sourceWidth, sourceHeight, flags);
}

int BINKW32_CALL PauseRecorded(HBINK bink, int pause) {
    fake.nullHandleCalls += bink == nullptr;
    return BinkPause(bink, pause);
}

void BINKW32_CALL CloseRecorded(HBINK bink) {
    fake.nullHandleCalls += bink == nullptr;
    BinkClose(bink);
}

const MoviePlatform kFakePlatform = {
    BinkOpenDirectSound, BinkSetSoundSystem, BinkOpen,   BinkSetVolume, BinkGoto,    BinkWait,
    BinkDoFrame,         CopyRecorded,       BinkNextFrame, PauseRecorded, CloseRecorded, BackBufferSize,
    ChooseFormats,       NewTexture,         LockTexture, UnlockTexture, ReleaseTexture,
};

unsigned long testNow = 0;
unsigned long TestClock() { return testNow; }

// Frame f's pixel (x, y): red x / 4, green y / 4, blue f.
std::uint32_t Ramp(unsigned int frame, unsigned int x, unsigned int y) {
    return (x / 4) << 16 | (y / 4) << 8 | frame;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeDevice();
        testNow = 5000;
        previousClock = BinkSetTestClock(TestClock);
        MovieSetPlatform(&kFakePlatform);
    }
    void TearDown() override {
        player.Close();
        EXPECT_TRUE(fake.pixels.empty()) << "textures left";
        MovieSetPlatform(nullptr);
        BinkSetTestClock(previousClock);
    }
    // Writes the movie as "<name>.bik" and opens it as the intro list names
    // it ("d:\<name>.xmv").
    void OpenMovie(const char *name, unsigned int width, unsigned int height, unsigned int frames,
                   std::int32_t loop = 0) {
        const std::vector<std::uint8_t> bytes = BinkMovieEncode(width, height, frames, Ramp);
        std::FILE *file = std::fopen((std::string(name) + ".bik").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        player.Open((std::string("d:\\") + name + ".xmv").c_str(), Device(), loop);
    }
    static IDirect3DDevice9 *Device() {
        static int device = 0;  // only kept and handed to the fake
        return reinterpret_cast<IDirect3DDevice9 *>(&device);
    }
    // Every texture made holds frame f of a width × height movie at its
    // place in the layout, with the alpha bits set, and black past the
    // movie.
    void ExpectFrame(unsigned int frame, unsigned int width, unsigned int height, std::uint32_t alpha = 0) {
        const std::uint32_t count = MovieTileLayout(width, height, fake.nonPowerOfTwo, nullptr, 0);
        std::vector<MovieTile> layout(count);
        MovieTileLayout(width, height, fake.nonPowerOfTwo, layout.data(), count);
        ASSERT_EQ(fake.made.size(), count);
        for (std::uint32_t t = 0; t < count; ++t) {
            const MovieTile &tile = layout[t];
            const std::vector<std::uint32_t> &pixels = fake.pixels[fake.made[t]];
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(tile.width) * tile.height) << "tile " << t;
            for (std::uint32_t y = 0; y < tile.height; ++y) {
                for (std::uint32_t x = 0; x < tile.width; ++x) {
                    const bool inside = tile.x + x < width && tile.y + y < height;
                    const std::uint32_t expected = inside ? (Ramp(frame, tile.x + x, tile.y + y) | alpha) : 0u;
                    ASSERT_EQ(pixels[y * tile.width + x], expected) << "tile " << t << " at " << x << ", " << y;
                }
            }
        }
    }
    MoviePlayer player;
    BinkTestClockFunc previousClock = nullptr;
};

TEST(MoviePlayerNameTest, NamesLoseTheirDriveAndOpenTheCodecFile) {
    struct Case {
        const char *name;
        const char *file;
    };
    const Case cases[] = {
        {"d:\\movies\\pbq.xmv", "movies\\pbq.bik"},  // 0: the intro list's form
        {"d:\\movies\\xmvs\\a.xmv", "movies\\biks\\a.xmv"},  // 1: only the first "xmv"
        {"d:\\movies\\a.bik", "movies\\a.bik"},      // 2: no "xmv": unchanged
        {"d:", "d:"},                                // 3: shorter than a drive: used whole
        {nullptr, ""},                               // 4
        {"d:\\", ""},                                // 5: the drive alone
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        MoviePlayer player;
        player.Open(cases[i].name, nullptr, 0);
        EXPECT_EQ(MovieFileName(), cases[i].file) << "row " << i;
        player.Close();
    }
}

TEST(MoviePlayerLayoutTest, TilesFollowTheMovieSizeAndTheDevice) {
    struct Case {
        std::uint32_t width, height;
        bool nonPowerOfTwo;
        std::vector<MovieTile> tiles;
    };
    const Case cases[] = {
        // 0: the grid: 256, 256, 128 wide; the last row 256 high for 224 rows
        {640, 480, false, {{0, 0, 256, 256}, {256, 0, 256, 256}, {512, 0, 128, 256},
                           {0, 256, 256, 256}, {256, 256, 256, 256}, {512, 256, 128, 256}}},
        {640, 480, true, {{0, 0, 640, 480}}},   // 1: any size allowed
        {512, 256, false, {{0, 0, 512, 256}}},  // 2: powers of two
        {300, 40, false, {{0, 0, 256, 64}, {256, 0, 64, 64}}},  // 3: remainders in both
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        std::vector<MovieTile> tiles(8);
        const std::uint32_t n = MovieTileLayout(c.width, c.height, c.nonPowerOfTwo, tiles.data(), 8);
        ASSERT_EQ(n, c.tiles.size()) << "row " << i;
        for (std::uint32_t t = 0; t < n; ++t) {
            EXPECT_EQ(std::memcmp(&tiles[t], &c.tiles[t], sizeof(MovieTile)), 0) << "row " << i << " tile " << t;
        }
    }
    const std::uint32_t powers[][2] = {{0, 0}, {2, 2}, {3, 4}, {200, 256}, {512, 512}, {513, 1024}, {5000, 1024}};
    for (const auto &p : powers) {
        EXPECT_EQ(NextPowerOfTwo(p[0]), p[1]) << p[0];
    }
    EXPECT_EQ(MovieSurfaceTypeOf(22), 3u);  // X8R8G8B8
    EXPECT_EQ(MovieSurfaceTypeOf(21), 5u);  // A8R8G8B8
    EXPECT_EQ(MovieSurfaceTypeOf(23), 10u);  // R5G6B5
}

TEST_F(MoviePlayerTest, AMovieTheCodecCannotOpenEndsAtOnce) {
    EXPECT_EQ(player.playing, 0);
    EXPECT_FALSE(player.Update(1.0f));  // nothing prepared
    MoviePause();  // no movie: nothing reaches the codec
    MovieResume();
    MovieDropTextures();
    EXPECT_EQ(player.Open("d:\\movies\\none.xmv", Device(), 0), 0);
    EXPECT_EQ(player.playing, 1);
    EXPECT_FALSE(player.Update(1.0f));
    EXPECT_FALSE(player.Update(1.0f));
    MoviePause();
    EXPECT_EQ(player.Close(), 0);
    EXPECT_EQ(player.playing, 0);
    EXPECT_EQ(fake.nullHandleCalls, 0);
    EXPECT_FALSE(player.Update(1.0f));  // the device is forgotten
    MovieSetPlatform(nullptr);
    OpenMovie("m59_noplatform", 4, 4, 1);
    EXPECT_FALSE(player.Update(1.0f));  // no platform: no movie opens
}

TEST_F(MoviePlayerTest, TheGridHoldsEachFrameInClearedTiles) {
    OpenMovie("m59_grid", 640, 480, 2);
    ASSERT_TRUE(player.Update(0.5f));
    ExpectFrame(1, 640, 480);
    ASSERT_EQ(fake.copyFlags.size(), 6u);
    for (unsigned int flags : fake.copyFlags) {
        EXPECT_EQ(flags, BINK_SURFACE_32 | BINK_COPY_ALL);
    }
    EXPECT_EQ(reinterpret_cast<const BinkMovie *>(MovieCodecHandle())->volume, 16384);  // music volume 0.5
    // No frame due: nothing copied, the movie goes on.
    ASSERT_TRUE(player.Update(0.5f));
    EXPECT_EQ(fake.copyFlags.size(), 6u);
    testNow += BINK_MOVIE_FRAME_MS;
    EXPECT_FALSE(player.Update(0.5f));  // the last frame of a movie that does not loop
    EXPECT_EQ(player.playing, 0);
    ExpectFrame(2, 640, 480);
    EXPECT_EQ(fake.copyFlags.back(), static_cast<unsigned int>(BINK_SURFACE_32));  // only the first copy copies all
}

TEST_F(MoviePlayerTest, SingleTextureInTheFormatItReallyGot) {
    fake.nonPowerOfTwo = true;
    fake.textureFormat = 21;  // asked for X8R8G8B8, got A8R8G8B8
    OpenMovie("m59_single", 40, 30, 3, 1);
    for (int step = 0; step < 4; ++step) {  // frames 1, 2, 3, 1: a looping movie goes on
        ASSERT_TRUE(player.Update(1.0f)) << step;
        testNow += BINK_MOVIE_FRAME_MS;
    }
    EXPECT_EQ(player.playing, 1);
    ExpectFrame(1, 40, 30, 0xFF000000u);
    EXPECT_EQ(fake.copyFlags.back(), static_cast<unsigned int>(BINK_SURFACE_32A));
    // Dropped textures are made again and copied whole.
    MovieDropTextures();
    EXPECT_TRUE(fake.pixels.empty());
    fake.made.clear();
    ASSERT_TRUE(player.Update(1.0f));
    ExpectFrame(2, 40, 30, 0xFF000000u);
    EXPECT_EQ(fake.copyFlags.back(), BINK_SURFACE_32A | BINK_COPY_ALL);
    // A restart goes back to frame 1; a pause holds the frame.
    MovieRestart();
    testNow += BINK_MOVIE_FRAME_MS;
    MoviePause();
    EXPECT_EQ(reinterpret_cast<const BinkMovie *>(MovieCodecHandle())->volume, 0);
    ASSERT_TRUE(player.Update(1.0f));
    EXPECT_EQ(MovieCodecHandle()->FrameNum, 1u);
    MovieResume();
    EXPECT_TRUE(WindowReactivated());
    EXPECT_FALSE(WindowReactivated());  // once
    ASSERT_TRUE(player.Update(1.0f));
    ExpectFrame(1, 40, 30, 0xFF000000u);
}

TEST_F(MoviePlayerTest, AMovieWithoutFramesEndsAtItsFirstDecode) {
    OpenMovie("m59_empty", 64, 64, 0);
    EXPECT_FALSE(player.Update(1.0f));
    EXPECT_EQ(player.playing, 0);
    ASSERT_EQ(fake.made.size(), 1u);
    for (std::uint32_t pixel : fake.pixels[fake.made[0]]) {
        ASSERT_EQ(pixel, 0u);  // nothing to copy: the texture is only cleared
    }
}

TEST_F(MoviePlayerTest, NoBackBufferNoMovie) {
    fake.backBuffer = false;
    OpenMovie("m59_noback", 4, 4, 1);
    EXPECT_FALSE(player.Update(1.0f));
    EXPECT_EQ(MovieCodecHandle(), nullptr);
}

} // namespace
