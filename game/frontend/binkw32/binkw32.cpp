#define BINKW32_BUILD
#include "binkw32.h"

// The stand-in decodes nothing: no movie opens, every call on a (null) handle
// does nothing and reports nothing to do.

void *__stdcall BinkOpenDirectSound(unsigned long) { return nullptr; }

int __stdcall BinkSetSoundSystem(BinkSoundOpenFunc, unsigned long) { return 1; }

HBINK __stdcall BinkOpen(const char *, unsigned int) { return nullptr; }

void __stdcall BinkSetVolume(HBINK, unsigned int, int) {}

void __stdcall BinkGoto(HBINK, unsigned int, int) {}

// Nonzero: no frame is due.
int __stdcall BinkWait(HBINK) { return 1; }

int __stdcall BinkDoFrame(HBINK) { return 0; }

int __stdcall BinkCopyToBufferRect(HBINK, void *, int, unsigned int, unsigned int, unsigned int, unsigned int,
                                   unsigned int, unsigned int, unsigned int, unsigned int) {
    return 0;
}

void __stdcall BinkNextFrame(HBINK) {}

int __stdcall BinkPause(HBINK, int) { return 0; }

void __stdcall BinkClose(HBINK) {}
