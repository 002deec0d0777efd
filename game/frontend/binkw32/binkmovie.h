// The team's movie format, read and played by the project's own binkw32 DLL.
//
// A movie file: a header of four 32-bit little-endian words (width, height,
// frame count, first current frame counting from 1), then every frame in
// order, each height rows of width pixels, a pixel four bytes: blue, green,
// red, spare (a little-endian 0x00RRGGBB). After the last frame either
// nothing, or the sound track: four words (the tag "SND ", sample rate in
// Hz, channels 1 or 2, sample frames) and then the samples, 16-bit signed
// little-endian, channels interleaved; nothing follows them. Frames fall due
// one every BINK_MOVIE_FRAME_MS on the DLL's clock; the sound plays
// from the open on, through DirectSound.
#ifndef BINKMOVIE_H
#define BINKMOVIE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "binkw32.h"

#define BINK_MOVIE_HEADER_BYTES 16u
#define BINK_MOVIE_MAX_SIDE 4096u
#define BINK_MOVIE_FRAME_MS 33ul
#define BINK_MOVIE_SOUND_TAG 0x20444E53u  // "SND "
#define BINK_MOVIE_SOUND_HEADER_BYTES 16u
#define BINK_MOVIE_MIN_RATE 1000u
#define BINK_MOVIE_MAX_RATE 192000u

// Where a movie's blocks come from; a failed allocate answers null.
struct BinkMovieMemory {
    void *(*allocate)(std::size_t bytes);
    void (*release)(void *block);
};

// An open movie: the codec's record first (its address is the handle).
struct BinkMovie {
    BINK head;
    const BinkMovieMemory *memory;  // what the movie and its pixels came from
    std::uint8_t *pixels;           // every frame, as in the file (null without frames)
    unsigned int decodedFrame;      // the frame BinkDoFrame made ready, 0 none
    unsigned long nextDue;          // clock time the current frame falls due
    int paused;
    unsigned int volumeTrack;       // the last BinkSetVolume
    int volume;
    // The sound track (no samples: none): rate, channels, sample frames.
    std::uint32_t soundRate, soundChannels, soundFrames;
    std::int16_t *sound;
    void *soundOutput;  // where the codec plays it (the DLL's own), or null
};

// A movie's sound track for the writer: rate, channels and the samples,
// channels interleaved.
struct BinkMovieSound {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::vector<std::int16_t> samples;
};

// Reads up to bytes into buffer; answers the bytes read.
typedef std::size_t (*BinkMovieReadFunc)(void *source, void *buffer, std::size_t bytes);

// Reads a movie of size bytes from source. Null when the header is out of
// range (a side of 0 or above BINK_MOVIE_MAX_SIDE, a first frame outside 1
// to the frame count, or 1 for a movie without frames), when size is not
// exactly the header and the frames (and a sound track), when the sound
// track's tag, rate (BINK_MOVIE_MIN_RATE to BINK_MOVIE_MAX_RATE) or channels
// are wrong, on a short read or when memory runs out.
// memory null: the run-time library's. Free the movie with BinkMovieFree.
BinkMovie *BinkMovieRead(BinkMovieReadFunc read, void *source, std::uint64_t size, const BinkMovieMemory *memory);
BinkMovie *BinkMovieReadBytes(const std::uint8_t *bytes, std::size_t size, const BinkMovieMemory *memory);
// Frees a movie read by BinkMovieRead (null: nothing).
void BinkMovieFree(BinkMovie *movie);

// A movie file's bytes: width × height pixels per frame, each the colour
// (0x00RRGGBB) colourAt gives for (frame from 1, x, y). The first current
// frame is 1.
// With a sound whose samples are not empty, its track follows the frames.
std::vector<std::uint8_t> BinkMovieEncode(
    unsigned int width, unsigned int height, unsigned int frames,
    const std::function<std::uint32_t(unsigned int frame, unsigned int x, unsigned int y)> &colourAt,
    const BinkMovieSound *sound = nullptr);

// The DLL's clock in milliseconds: the installed one, or the steady
// clock when none is (null). BinkMovieSetClock returns the one it replaced.
unsigned long BinkMovieNow();
BinkTestClockFunc BinkMovieSetClock(BinkTestClockFunc clock);

#endif
