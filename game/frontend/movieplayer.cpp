/*
 * Plays one full-screen movie at a time through the calls of an installed platform record. Opening
 * only stores the request; the first update opens the codec handle, sets the volume, picks the
 * texture formats and makes the tiles. Later updates decode a frame when one is due, copy it into
 * the tiles, draw them scaled to the back buffer and step the codec on. Nearly all state sits in
 * one module record that the player and the free functions share, so requests such as a restart or
 * dropped textures are just flags that the next update acts on. Close has to come before the next
 * Open.
 */
#include "movieplayer.h"

#include <cstring>
#include <vector>

#include "badevice.h"
#include "bacamera.h"
#include "barendst.h"
#include "batextur.h"
#include "fwlog.h"
#include "gamesound.h"
#include "pipe/p2/baim3d.h"

namespace {

constexpr std::uint32_t kTileSize = 256;
// The screen size that movie pixels are measured against: a 1280 × 960 back buffer gives a scale
// of 2 on both axes.
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;

// The texture format candidates in the order they are tried: Direct3D
// format number, index in the surface-type table, bytes per pixel, alpha.
struct FormatCandidate {
    std::uint32_t format, index, bytes;
    bool alpha;
};
const FormatCandidate kCandidates[] = {
    {22, 0, 4, false},  // X8R8G8B8
    {20, 8, 3, false},  // R8G8B8
    {23, 3, 2, false},  // R5G6B5
    {24, 2, 2, false},  // X1R5G5B5
    {21, 1, 4, true},   // A8R8G8B8
    {26, 5, 2, true},   // A4R4G4B4
    {25, 4, 2, true},   // A1R5G5B5
};
// The codec's surface type of each format index.
const std::uint32_t kSurfaceTypes[] = {3, 5, 9, 10, 8, 7, 4, 6, 1, 2};
static_assert(sizeof kSurfaceTypes / sizeof kSurfaceTypes[0] == 10, "one surface type per format index");

struct TileTexture {
    MovieTile tile;
    RzNamedTexture *texture;
    std::uint32_t surfaceType;  // of the format the texture really got
};

// Module state: one movie at a time; only the playing flag lives in the
// player.
struct MovieState {
    HBINK handle = nullptr;
    IDirect3DDevice9 *device = nullptr;
    std::string fileName;
    std::int32_t loop = 0;
    bool restartRequested = false;
    // Set by MovieResume even without an open movie, and cleared by the first WindowReactivated
    // that reads it.
    bool reactivated = false;
    // Update tries a failed open again on each call; this flag keeps the log to one line per Open.
    bool openFailureLogged = false;
    bool formatsBuilt = false;
    MovieTextureFormats formats = {};
    // True only once the whole set is made. While it is false and formats exist, Update tries to
    // build the set again.
    bool tilesBuilt = false;
    std::vector<TileTexture> tiles;
    // Makes the next copy clear the textures and take the whole frame, as new textures hold
    // nothing of the movie yet.
    bool tilesDirty = true;
    std::uint32_t backWidth = 0;
    std::uint32_t backHeight = 0;
};
MovieState movie;
// Apart from the rest: installed from other units' static initialisers, so
// it must be set before any dynamic initialisation runs.
const MoviePlatform *platform = nullptr;

// Scales 1.0 to 32768 and cuts off the fraction, so 0.5 gives 16384.
int VolumeOf(float musicVolume) { return static_cast<int>(musicVolume * 32768.0f); }

// Textures go back through the platform record, so it must stay installed until the movie is
// closed.
void ReleaseTiles() {
    if (platform) {
        for (TileTexture &t : movie.tiles) {
            platform->releaseTexture(t.texture);
        }
    }
    movie.tiles.clear();
    movie.tilesBuilt = false;
}

// The textures of the open movie. Without formats there are none; if one
// texture fails, the ones already made go back and the set stays empty.
void BuildTiles() {
    ReleaseTiles();
    if (!movie.formatsBuilt || !movie.handle) {
        return;
    }
    // The first call has no array and capacity 0, so it only counts; the second fills an array of
    // just that size.
    const std::uint32_t count =
        MovieTileLayout(movie.handle->Width, movie.handle->Height, movie.formats.nonPowerOfTwo != 0, nullptr, 0);
    std::vector<MovieTile> layout(count);
    MovieTileLayout(movie.handle->Width, movie.handle->Height, movie.formats.nonPowerOfTwo != 0, layout.data(), count);
    for (const MovieTile &tile : layout) {
        std::uint32_t format = 0;
        RzNamedTexture *texture = platform->newTexture(movie.formats, tile.width, tile.height, &format);
        if (!texture) {
            LogPrintf(LOG_WARNING, "MoviePlayer: no %ux%u texture for \"%s\": the movie draws nothing", tile.width,
                      tile.height, movie.fileName.c_str());
            ReleaseTiles();
            return;
        }
        // The surface type follows the format the texture got, not the one asked for, because the
        // codec writes pixels in that layout.
        movie.tiles.push_back({tile, texture, MovieSurfaceTypeOf(format)});
    }
    movie.tilesBuilt = true;
    movie.tilesDirty = true;
}

// The decoded frame into every texture. A dirty set is cleared first: the
// codec writes only what lies inside the movie, and the tiles draw
// additively, so what is left over must be black.
void CopyFrameToTiles(bool dirty) {
    for (TileTexture &t : movie.tiles) {
        std::int32_t pitch = 0;
        void *bits = platform->lockTexture(t.texture, &pitch);
        if (!bits) {
            return;
        }
        // The pitch covers the full row of the texture, so this also blackens the padding to the
        // right of and below the movie.
        if (dirty) {
            std::memset(bits, 0, static_cast<std::size_t>(pitch) * t.tile.height);
        }
        // The source is the tile's place in the movie and the destination is the texture's top
        // left corner. With the copy-all flag the codec writes every pixel instead of just those
        // that changed.
        platform->copyToBufferRect(movie.handle, bits, pitch, movie.handle->Height, 0, 0, t.tile.x, t.tile.y,
                                         t.tile.width, t.tile.height,
                                         t.surfaceType | (dirty ? BINK_COPY_ALL : 0u));
        platform->unlockTexture(t.texture);
    }
}

// Adds the texture to what is on screen (one plus one), so black leaves the picture as it was.
// Afterwards the alpha test function and the two blend factors get fixed values, not the ones
// found on entry; culling, fog, depth and the other states stay as set here.
void DrawQuad(RzNamedTexture *texture, float x, float y, float width, float height) {
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture->raster);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    RzRenderStateSetInt(RZ_RS_ALPHA_TEST_FUNCTION, RZ_COMPARE_ALWAYS);
    if (RzEngineInstance && RzEngineInstance->device.im2DIndexedPrimitive) {
        const float z = RzEngineInstance->device.zBufferNear;
        const RzCamera *camera = RzEngineInstance->curCamera;
        // Reciprocal of the near plane, for example 2 for a near plane at 0.5. Without a camera,
        // or with a near plane of 0, it is 1, which avoids the division by zero.
        const float rhw = camera && camera->nearPlane != 0.0f ? 1.0f / camera->nearPlane : 1.0f;
        const std::uint32_t white = 0xFFFFFFFFu;
        const RzIm2DVertex v[4] = {
            {x, y, z, rhw, white, 0.0f, 0.0f},
            {x, y + height, z, rhw, white, 0.0f, 1.0f},
            {x + width, y + height, z, rhw, white, 1.0f, 1.0f},
            {x + width, y, z, rhw, white, 1.0f, 0.0f},
        };
        const RzUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
        RzEngineInstance->device.im2DIndexedPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, v, 4, indices, 6);
    }
    RzRenderStateSetInt(RZ_RS_ALPHA_TEST_FUNCTION, RZ_COMPARE_GREATER);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
}

// Each quad has the size of its texture, padding included, so a tile may reach past the movie's
// edge; the padding is black and adds nothing there.
void DrawTiles(float x, float y, float sx, float sy) {
    for (const TileTexture &t : movie.tiles) {
        DrawQuad(t.texture, x + static_cast<float>(t.tile.x) * sx, y + static_cast<float>(t.tile.y) * sy,
                 static_cast<float>(t.tile.width) * sx, static_cast<float>(t.tile.height) * sy);
    }
}

bool ReadBackBuffer() {
    return platform->backBufferSize(movie.device, &movie.backWidth, &movie.backHeight);
}

// The first open: the handle, the volume, the formats and the tiles. False
// when the back buffer or the file cannot be had.
bool OpenMovie(float musicVolume) {
    // Comes before the codec's open, so a failed read leaves no handle behind.
    if (!ReadBackBuffer()) {
        return false;
    }
    movie.handle = platform->open(movie.fileName.c_str(), 0);
    if (!movie.handle) {
        if (!movie.openFailureLogged) {
            LogPrintf(LOG_WARNING, "MoviePlayer: the codec cannot open \"%s\"", movie.fileName.c_str());
            movie.openFailureLogged = true;
        }
        return false;
    }
    platform->setVolume(movie.handle, 0, VolumeOf(musicVolume));
    // A missing format does not fail the open: the movie still decodes and comes to its end, but
    // draws nothing.
    movie.formatsBuilt = platform->chooseFormats(movie.device, &movie.formats);
    if (!movie.formatsBuilt) {
        LogPrintf(LOG_WARNING, "MoviePlayer: no texture format for \"%s\": the movie draws nothing",
                  movie.fileName.c_str());
    }
    BuildTiles();
    return true;
}

} // namespace

// For example 200 gives 256 and 600 gives 1024. A side of 2048 also gives 1024, so MovieTileLayout
// does not count it as a power of two and uses the grid unless nonPowerOfTwo is set.
std::uint32_t NextPowerOfTwo(std::uint32_t v) {
    if (v <= 2) {
        return v;
    }
    for (std::uint32_t p = 4; p <= 512; p <<= 1) {
        if (v <= p) {
            return p;
        }
    }
    return 1024;
}

std::uint32_t MovieTileLayout(std::uint32_t width, std::uint32_t height, bool nonPowerOfTwo, MovieTile *tiles,
                              std::uint32_t capacity) {
    if ((NextPowerOfTwo(width) == width && NextPowerOfTwo(height) == height) || nonPowerOfTwo) {
        if (capacity >= 1) {
            tiles[0] = {0, 0, width, height};
        }
        return 1;
    }
    // Rounds up, so a 640 × 480 movie takes 895 / 256 = 3 columns and 735 / 256 = 2 rows, six
    // tiles in all.
    const std::uint32_t columns = (width + kTileSize - 1) / kTileSize;
    const std::uint32_t rows = (height + kTileSize - 1) / kTileSize;
    std::uint32_t n = 0;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t y = row * kTileSize;
        // In a movie 480 high the second row has 224 lines left and becomes 256 high; with a width
        // of 640 the third column has 128 left and stays 128.
        const std::uint32_t h = height - y >= kTileSize ? kTileSize : NextPowerOfTwo(height - y);
        for (std::uint32_t column = 0; column < columns; ++column, ++n) {
            const std::uint32_t x = column * kTileSize;
            const std::uint32_t w = width - x >= kTileSize ? kTileSize : NextPowerOfTwo(width - x);
            // Counting goes on past the capacity, so the result is the full count even when
            // nothing is written.
            if (n < capacity) {
                tiles[n] = {x, y, w, h};
            }
        }
    }
    return n;
}

// For example format 23 has index 3, and the entry at index 3 of the surface-type table is 10.
std::uint32_t MovieSurfaceTypeOf(std::uint32_t d3dFormat) {
    for (const FormatCandidate &c : kCandidates) {
        if (c.format == d3dFormat) {
            return kSurfaceTypes[c.index];
        }
    }
    return 0;
}

MoviePlayer::MoviePlayer() : playing(0) { movie.tilesDirty = true; }

// Leaves a codec handle that is already open alone, and Update would go on playing it; so call
// Close before opening another movie.
int MoviePlayer::Open(const char *name, IDirect3DDevice9 *device, std::int32_t loop) {
    movie.device = device;
    movie.openFailureLogged = false;
    SoundSuspend();
    if (platform) {
        // The codec must know its sound system before it opens a file, and the file opens later,
        // in Update.
        platform->setSoundSystem(platform->openDirectSound, 0);
    }
    // A name of fewer than three characters has no drive to lose.
    const std::string given = name ? name : "";
    movie.fileName = given.size() >= 3 ? given.substr(3) : given;
    // Finds the first lower-case "xmv" anywhere in the path, so a folder name that contains it
    // would change in place of the extension.
    const std::string::size_type xmv = movie.fileName.find("xmv");
    if (xmv != std::string::npos) {
        movie.fileName.replace(xmv, 3, "bik");
    }
    playing = 1;
    movie.loop = loop;
    return 0;
}

bool MoviePlayer::Update(float musicVolume) {
    if (!movie.device || !platform) {
        return false;
    }
    if (!movie.handle && !OpenMovie(musicVolume)) {
        return false;
    }
    const MoviePlatform &p = *platform;
    // Acted on only once a handle exists, so a restart asked for earlier waits for the movie to
    // open.
    if (movie.restartRequested) {
        p.gotoFrame(movie.handle, 1, 0);
        movie.restartRequested = false;
    }
    // Set on every update so that a changed music volume is heard at once; this also brings the
    // sound back after MoviePause has set it to 0.
    p.setVolume(movie.handle, 0, VolumeOf(musicVolume));
    if (!ReadBackBuffer()) {
        return false;
    }
    bool decoded = false;
    // Zero means that the next frame is due. Otherwise nothing is decoded and the tiles, which
    // still hold the last frame, are drawn again.
    if (p.wait(movie.handle) == 0) {
        p.doFrame(movie.handle);
        decoded = true;
    }
    // Remakes the textures after MovieDropTextures or after an earlier build that failed.
    if (!movie.tilesBuilt && movie.formatsBuilt) {
        BuildTiles();
    }
    if (decoded && movie.tilesBuilt) {
        CopyFrameToTiles(movie.tilesDirty);
        movie.tilesDirty = false;
    }
    const float sx = static_cast<float>(movie.backWidth) / kVirtualWidth;
    const float sy = static_cast<float>(movie.backHeight) / kVirtualHeight;
    // Centres the movie vertically: 352 lines on a 960-line back buffer leave (480 - 352) * 2 *
    // 0.5 = 128 pixels above. Horizontally it starts at the left edge.
    DrawTiles(0.0f, (kVirtualHeight - static_cast<float>(movie.handle->Height)) * sy * 0.5f, sx, sy);
    if (!decoded) {
        return true;
    }
    // At or past the last frame: a movie without frames ends here too.
    if (movie.loop == 0 && movie.handle->FrameNum >= movie.handle->Frames) {
        playing = 0;
        return false;
    }
    // Follows a decoded frame only; stepping on without one would skip a frame.
    p.nextFrame(movie.handle);
    return true;
}

int MoviePlayer::Close() {
    ReleaseTiles();
    // The next movie may come with another device, so OpenMovie has to choose the formats again.
    movie.formatsBuilt = false;
    // A movie that never opened has no handle to give back.
    if (movie.handle) {
        platform->close(movie.handle);
        movie.handle = nullptr;
    }
    movie.device = nullptr;
    movie.tilesDirty = true;
    playing = 0;
    if (SoundIsEnabled()) {
        SoundResume();
    }
    return 0;
}

void MoviePause() {
    if (movie.handle) {
        platform->pause(movie.handle, 1);
        platform->setVolume(movie.handle, 0, 0);
    }
}

// Does not touch the volume; the next Update sets it.
void MovieResume() {
    movie.reactivated = true;
    if (movie.handle) {
        platform->pause(movie.handle, 0);
    }
}

void MovieDropTextures() {
    ReleaseTiles();
    movie.tilesDirty = true;
}

void MovieRestart() { movie.restartRequested = true; }

bool WindowReactivated() {
    const bool was = movie.reactivated;
    movie.reactivated = false;
    return was;
}

const std::string &MovieFileName() { return movie.fileName; }

HBINK MovieCodecHandle() { return movie.handle; }

// Keeps the pointer and makes no copy, so the record must outlive its use here.
void MovieSetPlatform(const MoviePlatform *installed) { platform = installed; }
