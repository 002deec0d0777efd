/*
 * Plays movies held whole in memory for a caller that polls. BinkOpen reads the file into a
 * BinkMovie and starts its track; the handle it returns is that record's address, which MovieOf
 * turns back. For each frame, BinkWait tells whether it is due, BinkDoFrame marks it ready and
 * sets the next due time, BinkCopyToBufferRect copies its pixels and BinkNextFrame steps on. The
 * pixels are already in their final form, so decoding only notes a frame number. The flag
 * directSoundChosen is shared by all movies and read at the open, so BinkSetSoundSystem has to
 * come before BinkOpen for a movie to sound.
 */
#define BINKW32_BUILD
#include "binkw32.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "binkmovie.h"

#ifdef _WIN32
#include <windows.h>
#include <mmreg.h>
#include <dsound.h>
#endif

// The DLL plays movies of the team's format (binkmovie.h). Once the
// caller chose DirectSound as the sound system, a movie's sound track plays
// through a DirectSound buffer of the DLL's own from the open on, at the
// volume of BinkSetVolume, paused and restarted with the movie. Every call
// on a null handle does nothing and reports nothing to do.

namespace {

// Set once BinkSetSoundSystem was given a sound opener (DirectSound).
bool directSoundChosen = false;

#ifdef _WIN32
// The DirectSound object and the buffer holding a movie's whole track.
struct SoundOutput {
    IDirectSound *device;
    IDirectSoundBuffer *buffer;
};

// Also takes down a half-built output, since SoundOpen calls it when a step fails; hence the
// separate tests for buffer and device. The buffer goes before the device that made it, and
// clearing soundOutput makes a second call do nothing.
void SoundClose(BinkMovie *movie) {
    SoundOutput *out = static_cast<SoundOutput *>(movie->soundOutput);
    if (!out) {
        return;
    }
    if (out->buffer) {
        out->buffer->Stop();
        out->buffer->Release();
    }
    if (out->device) {
        out->device->Release();
    }
    delete out;
    movie->soundOutput = nullptr;
}

// Makes the buffer, fills it with the track and starts it. A movie whose
// sound cannot be played plays silent.
void SoundOpen(BinkMovie *movie) {
    if (!directSoundChosen || !movie->sound || movie->soundFrames == 0) {
        return;
    }
    SoundOutput *out = new SoundOutput{nullptr, nullptr};
    // Stored in the movie before anything can fail, because SoundClose finds the output through
    // the movie.
    movie->soundOutput = out;
    if (FAILED(DirectSoundCreate(nullptr, &out->device, nullptr))) {
        out->device = nullptr;
        SoundClose(movie);
        return;
    }
    HWND window = GetForegroundWindow();
    out->device->SetCooperativeLevel(window ? window : GetDesktopWindow(), DSSCL_PRIORITY);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(movie->soundChannels);
    format.nSamplesPerSec = movie->soundRate;
    format.wBitsPerSample = 16;
    // One sample frame is two bytes per channel. Stereo at 44100 Hz gives blocks of 4 bytes and
    // 176400 bytes a second.
    format.nBlockAlign = static_cast<WORD>(2 * movie->soundChannels);
    format.nAvgBytesPerSec = format.nBlockAlign * movie->soundRate;
    const DWORD bytes = movie->soundFrames * format.nBlockAlign;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    // SetVolume works only on a buffer made with the volume control flag. Global focus keeps the
    // track sounding while another window is in front.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // The order of the two tests matters: when the buffer cannot be made, Lock is not reached and
    // the null buffer is not used.
    if (FAILED(out->device->CreateSoundBuffer(&desc, &out->buffer, nullptr)) ||
        FAILED(out->buffer->Lock(0, bytes, &first, &firstBytes, &second, &secondBytes, 0))) {
        SoundClose(movie);
        return;
    }
    std::memcpy(first, movie->sound, firstBytes);
    // A lock on a circular buffer may come back in two pieces, the second continuing where the
    // first ended. It is null when the first piece covers the whole track.
    if (second) {
        std::memcpy(second, reinterpret_cast<const std::uint8_t *>(movie->sound) + firstBytes, secondBytes);
    }
    out->buffer->Unlock(first, firstBytes, second, secondBytes);
    out->buffer->SetVolume(DSBVOLUME_MIN);  // until the caller sets its volume
    // Without the looping flag the track plays once; SoundRestart starts it again when the movie
    // returns to frame 1.
    out->buffer->Play(0, 0, 0);
}

// Null for a movie that plays silent, which the volume, pause and restart helpers take as nothing
// to do.
IDirectSoundBuffer *SoundBuffer(BinkMovie *movie) {
    SoundOutput *out = static_cast<SoundOutput *>(movie->soundOutput);
    return out ? out->buffer : nullptr;
}

// Codec volume 32768 is full; millibels as the library's gain conversion
// takes them: 2000 × log10(gain), no lower than the minimum.
void SoundSetVolume(BinkMovie *movie, int volume) {
    if (IDirectSoundBuffer *buffer = SoundBuffer(movie)) {
        const double gain = volume > 0 ? (volume >= 32768 ? 1.0 : volume / 32768.0) : 0.0;
        LONG millibels = DSBVOLUME_MIN;
        // Zero gain has no finite logarithm, so it keeps the minimum set above. Volume 16384 is
        // gain 0.5, about -602.06, cut to -602 millibels; volume 1 gives -9030, still above the
        // minimum of -10000.
        if (gain > 0.0) {
            const double mb = 2000.0 * std::log10(gain);
            millibels = mb < DSBVOLUME_MIN ? DSBVOLUME_MIN : static_cast<LONG>(mb);
        }
        buffer->SetVolume(millibels);
    }
}

void SoundPause(BinkMovie *movie, bool pause) {
    if (IDirectSoundBuffer *buffer = SoundBuffer(movie)) {
        if (pause) {
            // Stop leaves the play position where it is, so the later Play goes on from there.
            buffer->Stop();
        } else {
            buffer->Play(0, 0, 0);
        }
    }
}

// Back to the track's start, playing unless the movie is paused.
void SoundRestart(BinkMovie *movie) {
    if (IDirectSoundBuffer *buffer = SoundBuffer(movie)) {
        buffer->SetCurrentPosition(0);
        if (!movie->paused) {
            buffer->Play(0, 0, 0);
        }
    }
}
#else
// The host build has no sound output: the track is read and kept only.
void SoundClose(BinkMovie *) {}
void SoundOpen(BinkMovie *) {}
void SoundSetVolume(BinkMovie *, int) {}
void SoundPause(BinkMovie *, bool) {}
void SoundRestart(BinkMovie *) {}
#endif

BinkMovie *MovieOf(HBINK bink) { return reinterpret_cast<BinkMovie *>(bink); }

// An item size of 1 makes fread answer in bytes, so BinkMovieRead can tell a short read.
std::size_t ReadFile(void *source, void *buffer, std::size_t bytes) {
    return std::fread(buffer, 1, bytes, static_cast<std::FILE *>(source));
}

// Clock times wrap: a time is reached when the difference is not negative.
bool Reached(unsigned long now, unsigned long due) { return static_cast<long>(now - due) >= 0; }

} // namespace

void *BINKW32_CALL BinkOpenDirectSound(unsigned long) { return nullptr; }

int BINKW32_CALL BinkSetSoundSystem(BinkSoundOpenFunc open, unsigned long) {
    // Only whether an opener was given counts; it is not called. Movies already open keep the
    // sound, or the silence, they were opened with.
    directSoundChosen = open != nullptr;
    return 1;
}

HBINK BINKW32_CALL BinkOpen(const char *name, unsigned int) {
    if (!name) {
        return nullptr;
    }
    // Binary mode matters on Windows, where text mode would translate line ends and stop at a
    // Ctrl-Z byte inside the pixels.
    std::FILE *file = std::fopen(name, "rb");
    if (!file) {
        return nullptr;
    }
    BinkMovie *movie = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        // BinkMovieRead compares the exact file size with the one the header implies, so the size
        // is measured first. A failed ftell answers -1 and leaves the movie null.
        const long size = std::ftell(file);
        if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            movie = BinkMovieRead(ReadFile, file, static_cast<std::uint64_t>(size), nullptr);
        }
    }
    std::fclose(file);
    if (!movie) {
        return nullptr;
    }
    SoundOpen(movie);
    // The cast in MovieOf relies on head being the first member of BinkMovie.
    return &movie->head;
}

void BINKW32_CALL BinkSetVolume(HBINK bink, unsigned int track, int volume) {
    if (BinkMovie *movie = MovieOf(bink)) {
        movie->volumeTrack = track;
        movie->volume = volume;
        SoundSetVolume(movie, volume);
    }
}

void BINKW32_CALL BinkGoto(HBINK bink, unsigned int frame, int) {
    if (BinkMovie *movie = MovieOf(bink)) {
        // A movie without frames still has 1 as its current frame, so the upper limit is never 0.
        const unsigned int last = movie->head.Frames > 0 ? movie->head.Frames : 1;
        movie->head.FrameNum = frame < 1 ? 1 : frame > last ? last : frame;
        movie->nextDue = BinkMovieNow();
        if (movie->head.FrameNum == 1) {
            SoundRestart(movie);
        }
    }
}

int BINKW32_CALL BinkWait(HBINK bink) {
    const BinkMovie *movie = MovieOf(bink);
    if (!movie || movie->paused) {
        return 1;
    }
    // After a BinkDoFrame at clock 1000 the due time is 1033: at 1032 the answer is 1, at 1033 it
    // is 0.
    return Reached(BinkMovieNow(), movie->nextDue) ? 0 : 1;
}

int BINKW32_CALL BinkDoFrame(HBINK bink) {
    BinkMovie *movie = MovieOf(bink);
    if (!movie) {
        return 0;
    }
    // Counted from this call, not from the last due time, so a late frame delays those after it
    // instead of making them hurry. The sum may wrap, which Reached allows for.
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
    // The mask drops request bits such as BINK_COPY_ALL: 0x80000003 leaves 3, the plain 32-bit
    // surface.
    const unsigned int type = flags & BINK_SURFACE_MASK;
    if (!movie || !destination || destinationPitch <= 0 || movie->decodedFrame == 0 ||
        (type != BINK_SURFACE_32 && type != BINK_SURFACE_32A)) {
        return 0;
    }
    const unsigned int width = movie->head.Width;
    const unsigned int height = movie->head.Height;
    const unsigned int pitchPixels = static_cast<unsigned int>(destinationPitch) / 4;
    // These tests keep the unsigned subtractions below from wrapping round to huge sizes.
    if (sourceX >= width || sourceY >= height || destinationX >= pitchPixels || destinationY >= destinationHeight) {
        return 0;
    }
    // Each side keeps what lies inside the movie and inside the destination.
    unsigned int columns = sourceWidth;
    // With a width of 640, sourceX 600 and 100 columns asked for, 40 remain; a pitch of 2560 bytes
    // holds 640 pixels, so destinationX 620 then leaves 20.
    columns = columns < width - sourceX ? columns : width - sourceX;
    columns = columns < pitchPixels - destinationX ? columns : pitchPixels - destinationX;
    unsigned int rows = sourceHeight;
    rows = rows < height - sourceY ? rows : height - sourceY;
    rows = rows < destinationHeight - destinationY ? rows : destinationHeight - destinationY;
    if (columns == 0 || rows == 0) {
        return 0;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
    // Uses the frame BinkDoFrame marked, not the current one, so a copy after BinkNextFrame still
    // shows the old picture. Frames count from 1, and 0 was turned away above.
    const std::uint8_t *frame = movie->pixels + frameBytes * (movie->decodedFrame - 1);
    std::uint8_t *out = static_cast<std::uint8_t *>(destination);
    for (unsigned int row = 0; row < rows; ++row) {
        const std::uint8_t *from = frame + ((static_cast<std::size_t>(sourceY) + row) * width + sourceX) * 4;
        std::uint8_t *to = out + (static_cast<std::size_t>(destinationY) + row) * destinationPitch +
                           static_cast<std::size_t>(destinationX) * 4;
        std::memcpy(to, from, static_cast<std::size_t>(columns) * 4);
        // The plain surface keeps the file's spare byte; this type needs it opaque.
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
        // In a movie of 10 frames, 9 leads to 10 and 10 back to 1. With no frames, 1 is already
        // past the end and stays 1.
        const bool wraps = movie->head.FrameNum >= movie->head.Frames;
        movie->head.FrameNum = wraps ? 1 : movie->head.FrameNum + 1;
        if (wraps) {
            SoundRestart(movie);  // a looping movie's sound starts again with it
        }
    }
}

int BINKW32_CALL BinkPause(HBINK bink, int pause) {
    BinkMovie *movie = MovieOf(bink);
    if (!movie) {
        return 0;
    }
    const bool was = movie->paused != 0;
    movie->paused = pause != 0;
    // The sound is touched only on a real change, so repeating the same state does not call Play
    // or Stop again. The due time is left alone: a frame that fell due during the pause is due at
    // once afterwards.
    if (was != (movie->paused != 0)) {
        SoundPause(movie, movie->paused != 0);
    }
    return movie->paused;
}

void BINKW32_CALL BinkClose(HBINK bink) {
    if (BinkMovie *movie = MovieOf(bink)) {
        // Has to come before the free, as the sound output is reached through the movie record.
        SoundClose(movie);
        BinkMovieFree(movie);
    }
}

BinkTestClockFunc BINKW32_CALL BinkSetTestClock(BinkTestClockFunc clock) { return BinkMovieSetClock(clock); }
