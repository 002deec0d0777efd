// The video-codec library's calls as the movie player uses them. This
// project's binkw32.dll is a stand-in with these calls: it opens no movie
// (BinkOpen answers null) and accepts a null handle everywhere, so the intro
// movies end at once.
#ifndef BINKW32_H
#define BINKW32_H

#ifdef BINKW32_BUILD
#define BINKW32_API extern "C" __declspec(dllexport)
#else
#define BINKW32_API extern "C" __declspec(dllimport)
#endif

// An open movie: what the movie player reads of it.
struct BINK {
    unsigned int Width;
    unsigned int Height;
    unsigned int Frames;
    unsigned int FrameNum;
};
typedef BINK *HBINK;

// The sound-system opener handed to BinkSetSoundSystem.
typedef void *(__stdcall *BinkSoundOpenFunc)(unsigned long param);

BINKW32_API void *__stdcall BinkOpenDirectSound(unsigned long param);
BINKW32_API int __stdcall BinkSetSoundSystem(BinkSoundOpenFunc open, unsigned long param);
BINKW32_API HBINK __stdcall BinkOpen(const char *name, unsigned int flags);
BINKW32_API void __stdcall BinkSetVolume(HBINK bink, unsigned int track, int volume);
BINKW32_API void __stdcall BinkGoto(HBINK bink, unsigned int frame, int flags);
BINKW32_API int __stdcall BinkWait(HBINK bink);
BINKW32_API int __stdcall BinkDoFrame(HBINK bink);
BINKW32_API int __stdcall BinkCopyToBufferRect(HBINK bink, void *destination, int destinationPitch,
                                               unsigned int destinationHeight, unsigned int destinationX,
                                               unsigned int destinationY, unsigned int sourceX, unsigned int sourceY,
                                               unsigned int sourceWidth, unsigned int sourceHeight,
                                               unsigned int flags);
BINKW32_API void __stdcall BinkNextFrame(HBINK bink);
BINKW32_API int __stdcall BinkPause(HBINK bink, int pause);
BINKW32_API void __stdcall BinkClose(HBINK bink);

#endif
