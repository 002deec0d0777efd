// The full-screen movie player: a movie of the movies folder opened and
// stepped through the video codec (binkw32.dll); each decoded frame lands in
// engine textures (a single one where the device allows, else square tiles
// of 256 pixels) that are drawn over the back buffer, with the game's sound suspended while it plays.
//
// The codec's calls and the device's side (back-buffer size, texture
// formats, textures and their locks) come from the platform record the
// program installs (MovieSetPlatform: the Windows movie library does it at
// start-up); without one no movie opens.
#ifndef MOVIEPLAYER_H
#define MOVIEPLAYER_H

#include <cstdint>
#include <string>

#include "binkw32.h"

struct IDirect3DDevice9;
struct RzNamedTexture;

class MoviePlayer {
public:
    MoviePlayer();
    // Prepares the movie: the device is kept, the sound layer suspended and
    // the codec's sound system chosen. The name loses its first three
    // characters (a drive such as "d:\"; a shorter name is used whole) and
    // its first "xmv" becomes "bik", so "d:\movies\pbq.xmv" opens
    // "movies\pbq.bik". The file opens at the first update. Returns 0.
    int Open(const char *name, IDirect3DDevice9 *device, std::int32_t loop);
    // One step, inside the caller's camera rendering: true while the movie
    // goes on; false without a device or platform, when the back buffer
    // cannot be read or the codec cannot open the file, or after the last
    // frame of a movie that does not loop (a movie without frames ends at
    // its first decode).
    bool Update(float musicVolume);
    // Ends the movie, releases the textures and the codec's handle (if one
    // opened), forgets the device and resumes the sound layer when sound is
    // on. Returns 0.
    int Close();

    std::int32_t playing;  // 1 from Open until the movie ends or is closed
};

// For the window procedure: pause (volume 0) and resume the open movie
// (nothing without one); drop the textures (the next update remakes them and
// copies the whole frame); ask for a restart from frame 1.
void MoviePause();
void MovieResume();
void MovieDropTextures();
void MovieRestart();
// True once after MovieResume: the program has just regained the
// foreground.
bool WindowReactivated();
// The file the prepared movie opens (empty before the first Open).
const std::string &MovieFileName();
// The open movie's codec handle (null when none is open), for tests.
HBINK MovieCodecHandle();

// The texture formats of the device: the opaque one the tiles use and the
// alpha one, each as a Direct3D format number, its index in the codec's
// surface-type table and its bytes per pixel.
struct MovieTextureFormats {
    std::uint32_t alphaFormat, alphaIndex, alphaBytes;
    std::uint32_t opaqueFormat, opaqueIndex, opaqueBytes;
    std::int32_t nonPowerOfTwo;  // textures of any size allowed (conditionally)
    std::int32_t capsFlag;       // kept only
};

// One texture of the tile set: its place in the movie and its own size.
struct MovieTile {
    std::uint32_t x, y;
    std::uint32_t width, height;
};

struct MoviePlatform {
    // The codec's calls.
    BinkSoundOpenFunc openDirectSound;
    int(BINKW32_CALL *setSoundSystem)(BinkSoundOpenFunc open, unsigned long param);
    HBINK(BINKW32_CALL *open)(const char *name, unsigned int flags);
    void(BINKW32_CALL *setVolume)(HBINK bink, unsigned int track, int volume);
    void(BINKW32_CALL *gotoFrame)(HBINK bink, unsigned int frame, int flags);
    int(BINKW32_CALL *wait)(HBINK bink);
    int(BINKW32_CALL *doFrame)(HBINK bink);
    int(BINKW32_CALL *copyToBufferRect)(HBINK bink, void *destination, int destinationPitch,
                                       unsigned int destinationHeight, unsigned int destinationX,
                                       unsigned int destinationY, unsigned int sourceX, unsigned int sourceY,
                                       unsigned int sourceWidth, unsigned int sourceHeight, unsigned int flags);
    void(BINKW32_CALL *nextFrame)(HBINK bink);
    int(BINKW32_CALL *pause)(HBINK bink, int pause);
    void(BINKW32_CALL *close)(HBINK bink);
    // The device's side. The back buffer's size: false when it cannot be
    // read.
    bool (*backBufferSize)(IDirect3DDevice9 *device, std::uint32_t *width, std::uint32_t *height);
    // The first usable opaque and alpha formats: false when either is
    // missing.
    bool (*chooseFormats)(IDirect3DDevice9 *device, MovieTextureFormats *formats);
    // A texture of the size in the opaque format, and the Direct3D format
    // it really got; null when it cannot be made.
    RzNamedTexture *(*newTexture)(const MovieTextureFormats &formats, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t *format);
    // The texture's pixels and row pitch in bytes; null when it cannot be
    // locked. Every successful lock is unlocked.
    void *(*lockTexture)(RzNamedTexture *texture, std::int32_t *pitch);
    void (*unlockTexture)(RzNamedTexture *texture);
    void (*releaseTexture)(RzNamedTexture *texture);
};

// Installs the platform (null: none, no movie opens). Close the movie
// first.
void MovieSetPlatform(const MoviePlatform *platform);

// v for v up to 2, then the next of 4, 8, ..., 512 at or above v; 1024
// above 512.
std::uint32_t NextPowerOfTwo(std::uint32_t v);
// The textures of a width × height movie in row-major order: one of the
// movie's size when both sides are powers of two or nonPowerOfTwo is set,
// else a grid of 256 × 256 tiles whose last column and row are as wide and
// high as NextPowerOfTwo of the remainder. Returns the count; writes at
// most `capacity` tiles.
std::uint32_t MovieTileLayout(std::uint32_t width, std::uint32_t height, bool nonPowerOfTwo, MovieTile *tiles,
                              std::uint32_t capacity);
// The codec's surface type for a Direct3D texture format number (0 when
// the codec has none).
std::uint32_t MovieSurfaceTypeOf(std::uint32_t d3dFormat);

#endif
