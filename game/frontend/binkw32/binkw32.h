// The video-codec library's calls as the movie player uses them. This
// project's binkw32.dll is its own library with these calls over the team's own
// movie format (binkmovie.h): a movie file in that format opens, any other
// file does not (BinkOpen answers null), and every call accepts a null
// handle. The host build compiles the same calls into a static library.
#ifndef BINKW32_H
#define BINKW32_H

#ifdef _WIN32
#define BINKW32_CALL __stdcall
#ifdef BINKW32_BUILD
#define BINKW32_API extern "C" __declspec(dllexport)
#else
#define BINKW32_API extern "C" __declspec(dllimport)
#endif
#else
#define BINKW32_CALL
#define BINKW32_API extern "C"
#endif

// An open movie: what the movie player reads of it.
struct BINK {
    unsigned int Width;
    unsigned int Height;
    unsigned int Frames;
    unsigned int FrameNum;  // the current frame, from 1
};
typedef BINK *HBINK;

// The sound-system opener handed to BinkSetSoundSystem.
typedef void *(BINKW32_CALL *BinkSoundOpenFunc)(unsigned long param);

// Surface types of BinkCopyToBufferRect (the low bits of its flags) that the
// DLL writes: 32-bit blue, green, red, spare byte; and the same with an
// opaque alpha byte. Added to the flags, BINK_COPY_ALL asks for the whole
// rectangle rather than what changed (this DLL always copies it whole).
#define BINK_SURFACE_32 3
#define BINK_SURFACE_32A 5
#define BINK_SURFACE_MASK 0xFFFu
#define BINK_COPY_ALL 0x80000000u

BINKW32_API void *BINKW32_CALL BinkOpenDirectSound(unsigned long param);
BINKW32_API int BINKW32_CALL BinkSetSoundSystem(BinkSoundOpenFunc open, unsigned long param);
// The movie of the named file, or null when it cannot be read or is not in
// the team's format.
BINKW32_API HBINK BINKW32_CALL BinkOpen(const char *name, unsigned int flags);
BINKW32_API void BINKW32_CALL BinkSetVolume(HBINK bink, unsigned int track, int volume);
// Makes the frame (kept within 1 to the frame count) the current one, due
// at once.
BINKW32_API void BINKW32_CALL BinkGoto(HBINK bink, unsigned int frame, int flags);
// 0 when the current frame is due on the DLL's clock and the movie is
// not paused; nonzero otherwise (and for a null handle).
BINKW32_API int BINKW32_CALL BinkWait(HBINK bink);
// Decodes the current frame: 1, or 0 for a null handle or a movie without
// frames.
BINKW32_API int BINKW32_CALL BinkDoFrame(HBINK bink);
// Copies the source rectangle of the decoded frame to (destinationX,
// destinationY) of the destination, clipped to the movie, to the
// destination's rows and to the pitch's pixels. 1 when pixels were written;
// 0 for a null handle or destination, nothing decoded, an empty clip or a
// surface type this DLL does not write.
BINKW32_API int BINKW32_CALL BinkCopyToBufferRect(HBINK bink, void *destination, int destinationPitch,
                                                  unsigned int destinationHeight, unsigned int destinationX,
                                                  unsigned int destinationY, unsigned int sourceX,
                                                  unsigned int sourceY, unsigned int sourceWidth,
                                                  unsigned int sourceHeight, unsigned int flags);
// The next frame becomes current; after the last one, frame 1.
BINKW32_API void BINKW32_CALL BinkNextFrame(HBINK bink);
// Records the pause; returns it (0 for a null handle).
BINKW32_API int BINKW32_CALL BinkPause(HBINK bink, int pause);
BINKW32_API void BINKW32_CALL BinkClose(HBINK bink);

// Not a codec call: a test's clock in milliseconds for the DLL's frame
// timing (null: the system's steady clock). Returns the one it replaced.
typedef unsigned long (*BinkTestClockFunc)(void);
BINKW32_API BinkTestClockFunc BINKW32_CALL BinkSetTestClock(BinkTestClockFunc clock);

#endif
