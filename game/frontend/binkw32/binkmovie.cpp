/*
 * Reads and writes a simple uncompressed movie: a header of four little-endian words, the 32-bit
 * pixels of each frame, then optionally a sound track. BinkMovieRead checks the header against the
 * stated size, allocates through the caller's memory functions and hands the rest to ReadSound;
 * any failure frees what was built and gives null. BinkMovieEncode produces the same layout. The
 * clock behind BinkMovieNow is shared by the whole program and can be replaced for tests.
 */
#include "binkmovie.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

void *SystemAllocate(std::size_t bytes) { return std::malloc(bytes); }
void SystemRelease(void *block) { std::free(block); }
// Static, because a movie keeps the address of its memory functions until it is freed.
const BinkMovieMemory kSystemMemory = {SystemAllocate, SystemRelease};

// Builds the value byte by byte, so neither the machine's byte order nor the alignment of at
// matters: 34 12 00 00 gives 0x1234.
std::uint32_t Word(const std::uint8_t *at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void PutWord(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

struct ByteSource {
    const std::uint8_t *bytes;
    std::size_t size;
    std::size_t at;
};

// Gives what is left when asked for more; callers see the short count and treat it as failure. at
// never passes size, so the subtraction cannot wrap.
std::size_t ReadBytes(void *source, void *buffer, std::size_t bytes) {
    ByteSource *from = static_cast<ByteSource *>(source);
    const std::size_t left = from->size - from->at;
    const std::size_t n = bytes < left ? bytes : left;
    std::memcpy(buffer, from->bytes + from->at, n);
    from->at += n;
    return n;
}

BinkTestClockFunc installedClock = nullptr;

// Reads the sound track of bytes bytes into the movie: its header must say
// exactly that many samples follow.
bool ReadSound(BinkMovieReadFunc read, void *source, std::uint64_t bytes, BinkMovie *movie) {
    std::uint8_t header[BINK_MOVIE_SOUND_HEADER_BYTES];
    if (read(source, header, sizeof header) != sizeof header) {
        return false;
    }
    const std::uint32_t rate = Word(header + 4);
    const std::uint32_t channels = Word(header + 8);
    const std::uint32_t frames = Word(header + 12);
    // The caller has made sure that bytes covers the header, so the subtraction cannot wrap. 100
    // frames of 2 channels need exactly 400 bytes after it; one more or less is refused. The
    // product is taken in 64 bits.
    if (Word(header) != BINK_MOVIE_SOUND_TAG || rate < BINK_MOVIE_MIN_RATE || rate > BINK_MOVIE_MAX_RATE ||
        channels < 1 || channels > 2 ||
        bytes - BINK_MOVIE_SOUND_HEADER_BYTES != static_cast<std::uint64_t>(frames) * channels * 2) {
        return false;
    }
    const std::uint64_t sampleBytes = bytes - BINK_MOVIE_SOUND_HEADER_BYTES;
    // A track without samples is refused, as is one too large for this machine's size_t.
    if (sampleBytes == 0 || sampleBytes != static_cast<std::size_t>(sampleBytes)) {
        return false;
    }
    std::uint8_t *raw = static_cast<std::uint8_t *>(movie->memory->allocate(static_cast<std::size_t>(sampleBytes)));
    if (!raw) {
        return false;
    }
    // Stored before the read, so that if it fails the caller's BinkMovieFree releases the block.
    movie->sound = reinterpret_cast<std::int16_t *>(raw);
    if (read(source, raw, static_cast<std::size_t>(sampleBytes)) != static_cast<std::size_t>(sampleBytes)) {
        return false;
    }
    // Little-endian in the file, native in memory.
    for (std::size_t i = 0; i < sampleBytes / 2; ++i) {
        // raw and sound are the same block. Converting in place works because both bytes of a
        // sample are read before that sample is written.
        movie->sound[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8));
    }
    movie->soundRate = rate;
    movie->soundChannels = channels;
    movie->soundFrames = frames;
    return true;
}

} // namespace

unsigned long BinkMovieNow() {
    if (installedClock) {
        return installedClock();
    }
    // A steady clock does not jump when the system time is set. Where unsigned long has 32 bits
    // the count wraps after about 49.7 days.
    return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Answers the former clock so that a test can put it back; null returns to the system's clock.
BinkTestClockFunc BinkMovieSetClock(BinkTestClockFunc clock) {
    const BinkTestClockFunc previous = installedClock;
    installedClock = clock;
    return previous;
}

// size is the full length the source claims to hold. The movie belongs to the caller, who must
// release it with BinkMovieFree, and memory must stay valid until then.
BinkMovie *BinkMovieRead(BinkMovieReadFunc read, void *source, std::uint64_t size, const BinkMovieMemory *memory) {
    if (!memory) {
        memory = &kSystemMemory;
    }
    std::uint8_t header[BINK_MOVIE_HEADER_BYTES];
    if (size < BINK_MOVIE_HEADER_BYTES || read(source, header, sizeof header) != sizeof header) {
        return nullptr;
    }
    const std::uint32_t width = Word(header);
    const std::uint32_t height = Word(header + 4);
    const std::uint32_t frames = Word(header + 8);
    const std::uint32_t current = Word(header + 12);
    if (width == 0 || height == 0 || width > BINK_MOVIE_MAX_SIDE || height > BINK_MOVIE_MAX_SIDE) {
        return nullptr;
    }
    // Frame numbers start at 1. A movie without frames must still say 1.
    if (current < 1 || current > (frames > 0 ? frames : 1)) {
        return nullptr;
    }
    // Every count is checked against the bytes there are before anything is
    // allocated: a side is at most 4096, so a frame fits 64 bits many times.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(width) * height * 4;
    const std::uint64_t body = size - BINK_MOVIE_HEADER_BYTES;
    // Dividing avoids multiplying by an unchecked count. With 2 by 2 pixels a frame has 16 bytes,
    // so a body of 40 holds two frames and a header claiming three is refused.
    if (body / frameBytes < frames) {
        return nullptr;
    }
    const std::uint64_t pixelBytes = frameBytes * frames;
    // What follows the frames is nothing or a whole sound track.
    const std::uint64_t trailer = body - pixelBytes;
    // Where size_t has 32 bits, a larger pixel block is refused here instead of being cut short by
    // the casts below.
    if (pixelBytes != static_cast<std::size_t>(pixelBytes) ||
        (trailer != 0 && trailer < BINK_MOVIE_SOUND_HEADER_BYTES)) {
        return nullptr;
    }
    BinkMovie *movie = static_cast<BinkMovie *>(memory->allocate(sizeof(BinkMovie)));
    if (!movie) {
        return nullptr;
    }
    *movie = BinkMovie();
    // Set before anything else can fail, because BinkMovieFree releases through it.
    movie->memory = memory;
    if (pixelBytes > 0) {
        movie->pixels = static_cast<std::uint8_t *>(memory->allocate(static_cast<std::size_t>(pixelBytes)));
        if (!movie->pixels ||
            read(source, movie->pixels, static_cast<std::size_t>(pixelBytes)) != static_cast<std::size_t>(pixelBytes)) {
            BinkMovieFree(movie);
            return nullptr;
        }
    }
    if (trailer != 0 && !ReadSound(read, source, trailer, movie)) {
        BinkMovieFree(movie);
        return nullptr;
    }
    movie->head.Width = width;
    movie->head.Height = height;
    movie->head.Frames = frames;
    movie->head.FrameNum = current;
    // Taken from BinkMovieNow, so a test clock has to be installed before the movie is read.
    movie->nextDue = BinkMovieNow();
    return movie;
}

BinkMovie *BinkMovieReadBytes(const std::uint8_t *bytes, std::size_t size, const BinkMovieMemory *memory) {
    // Null bytes count as size 0, which BinkMovieRead refuses before it reads anything.
    ByteSource source = {bytes, bytes ? size : 0, 0};
    return BinkMovieRead(ReadBytes, &source, source.size, memory);
}

void BinkMovieFree(BinkMovie *movie) {
    if (!movie) {
        return;
    }
    // The movie block itself goes last, since it holds the pointers to the others.
    const BinkMovieMemory *memory = movie->memory;
    if (movie->pixels) {
        memory->release(movie->pixels);
    }
    if (movie->sound) {
        memory->release(movie->sound);
    }
    memory->release(movie);
}

// Asks colourAt for each pixel, row by row, with frames counted from 1 and x and y from 0. The
// arguments are not checked against the reader's limits, so a side of 0, for one, yields bytes
// that BinkMovieRead refuses.
std::vector<std::uint8_t> BinkMovieEncode(
    unsigned int width, unsigned int height, unsigned int frames,
    const std::function<std::uint32_t(unsigned int frame, unsigned int x, unsigned int y)> &colourAt,
    const BinkMovieSound *sound) {
    std::vector<std::uint8_t> out;
    out.reserve(BINK_MOVIE_HEADER_BYTES + static_cast<std::size_t>(width) * height * 4 * frames);
    PutWord(out, width);
    PutWord(out, height);
    PutWord(out, frames);
    PutWord(out, 1);
    for (unsigned int frame = 1; frame <= frames; ++frame) {
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                // The top byte is written as 0: colour 0xFF123456 becomes the bytes 56 34 12 00.
                PutWord(out, colourAt(frame, x, y) & 0x00FFFFFFu);
            }
        }
    }
    if (sound && !sound->samples.empty() && sound->channels > 0) {
        PutWord(out, BINK_MOVIE_SOUND_TAG);
        PutWord(out, sound->rate);
        PutWord(out, sound->channels);
        PutWord(out, static_cast<std::uint32_t>(sound->samples.size() / sound->channels));
        // Drops an incomplete last sound frame so that the data matches the count just written: 5
        // samples in 2 channels give 2 frames and 4 samples.
        for (std::size_t i = 0; i < sound->samples.size() / sound->channels * sound->channels; ++i) {
            const std::uint16_t v = static_cast<std::uint16_t>(sound->samples[i]);
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return out;
}
