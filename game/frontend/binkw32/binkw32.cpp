#define BINKW32_BUILD
#include "binkw32.h"

#include <cstdio>
#include <cstring>

#include "binkmovie.h"

// The stand-in plays movies of the team's format (binkmovie.h); the sound
// calls do nothing, and every call on a null handle does nothing and
// reports nothing to do.

namespace {

BinkMovie *MovieOf(HBINK bink) { return reinterpret_cast<BinkMovie *>(bink); }

std::size_t ReadFile(void *source, void *buffer, std::size_t bytes) {
    return std::fread(buffer, 1, bytes, static_cast<std::FILE *>(source));
}

// Clock times wrap: a time is reached when the difference is not negative.
bool Reached(unsigned long now, unsigned long due) { return static_cast<long>(now - due) >= 0; }

} // namespace

void *BINKW32_CALL BinkOpenDirectSound(unsigned long) { return nullptr; }

int BINKW32_CALL BinkSetSoundSystem(BinkSoundOpenFunc, unsigned long) { return 1; }

HBINK BINKW32_CALL BinkOpen(const char *name, unsigned int) {
    if (!name) {
        return nullptr;
    }
    std::FILE *file = std::fopen(name, "rb");
    if (!file) {
        return nullptr;
    }
    BinkMovie *movie = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            movie = BinkMovieRead(ReadFile, file, static_cast<std::uint64_t>(size), nullptr);
        }
    }
    std::fclose(file);
    return movie ? &movie->head : nullptr;
}

void BINKW32_CALL BinkSetVolume(HBINK bink, unsigned int track, int volume) {
    if (BinkMovie *movie = MovieOf(bink)) {
        movie->volumeTrack = track;
        movie->volume = volume;
    }
}

void BINKW32_CALL BinkGoto(HBINK bink, unsigned int frame, int) {
    if (BinkMovie *movie = MovieOf(bink)) {
        const unsigned int last = movie->head.Frames > 0 ? movie->head.Frames : 1;
        movie->head.FrameNum = frame < 1 ? 1 : frame > last ? last : frame;
        movie->nextDue = BinkMovieNow();
    }
}

int BINKW32_CALL BinkWait(HBINK bink) {
    const BinkMovie *movie = MovieOf(bink);
    if (!movie || movie->paused) {
        return 1;
    }
    return Reached(BinkMovieNow(), movie->nextDue) ? 0 : 1;
}

int BINKW32_CALL BinkDoFrame(HBINK bink) {
    BinkMovie *movie = MovieOf(bink);
    if (!movie) {
        return 0;
    }
    movie->nextDue = BinkMovieNow() + BINK_MOVIE_FRAME_MS;
    if (movie->head.Frames == 0) {
        return 0;
    }
    movie->decodedFrame = movie->head.FrameNum;
    return 1;
}

int BINKW32_CALL BinkCopyToBufferRect(HBINK bink, void *destination, int destinationPitch,
                                      unsigned int destinationHeight, unsigned int destinationX,
                                      unsigned int destinationY, unsigned int sourceX, unsigned int sourceY,
                                      unsigned int sourceWidth, unsigned int sourceHeight, unsigned int flags) {
    const BinkMovie *movie = MovieOf(bink);
    const unsigned int type = flags & BINK_SURFACE_MASK;
    if (!movie || !destination || destinationPitch <= 0 || movie->decodedFrame == 0 ||
        (type != BINK_SURFACE_32 && type != BINK_SURFACE_32A)) {
        return 0;
    }
    const unsigned int width = movie->head.Width;
    const unsigned int height = movie->head.Height;
    const unsigned int pitchPixels = static_cast<unsigned int>(destinationPitch) / 4;
    if (sourceX >= width || sourceY >= height || destinationX >= pitchPixels || destinationY >= destinationHeight) {
        return 0;
    }
    // Each side keeps what lies inside the movie and inside the destination.
    unsigned int columns = sourceWidth;
    columns = columns < width - sourceX ? columns : width - sourceX;
    columns = columns < pitchPixels - destinationX ? columns : pitchPixels - destinationX;
    unsigned int rows = sourceHeight;
    rows = rows < height - sourceY ? rows : height - sourceY;
    rows = rows < destinationHeight - destinationY ? rows : destinationHeight - destinationY;
    if (columns == 0 || rows == 0) {
        return 0;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    const std::uint8_t *frame = movie->pixels + frameBytes * (movie->decodedFrame - 1);
    std::uint8_t *out = static_cast<std::uint8_t *>(destination);
    for (unsigned int row = 0; row < rows; ++row) {
        const std::uint8_t *from = frame + ((static_cast<std::size_t>(sourceY) + row) * width + sourceX) * 4;
        std::uint8_t *to = out + (static_cast<std::size_t>(destinationY) + row) * destinationPitch +
                           static_cast<std::size_t>(destinationX) * 4;
        std::memcpy(to, from, static_cast<std::size_t>(columns) * 4);
        if (type == BINK_SURFACE_32A) {
            for (unsigned int column = 0; column < columns; ++column) {
                to[column * 4 + 3] = 0xFF;
            }
        }
    }
    return 1;
}

void BINKW32_CALL BinkNextFrame(HBINK bink) {
    if (BinkMovie *movie = MovieOf(bink)) {
        movie->head.FrameNum = movie->head.FrameNum >= movie->head.Frames ? 1 : movie->head.FrameNum + 1;
    }
}

int BINKW32_CALL BinkPause(HBINK bink, int pause) {
    BinkMovie *movie = MovieOf(bink);
    if (!movie) {
        return 0;
    }
    movie->paused = pause != 0;
    return movie->paused;
}

void BINKW32_CALL BinkClose(HBINK bink) { BinkMovieFree(MovieOf(bink)); }

BinkStandInClockFunc BINKW32_CALL BinkStandInSetClock(BinkStandInClockFunc clock) { return BinkMovieSetClock(clock); }
