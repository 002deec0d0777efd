// The test seam of the sound layer. A test that wants the game's sound calls
// heard, without an audio device, installs a SoundSeam: the layer then
// reports the seam's device (null: sound off), asks it for the ids of wave
// names and hands it every play, move, loop change and stop instead of
// playing. The wave dictionaries stay the layer's own.
#ifndef SOUNDSEAM_H
#define SOUNDSEAM_H

#include "gamesound.h"

class SoundSeam {
public:
    virtual ~SoundSeam() = default;
    virtual void *Device() = 0;
    // The id of a wave name, or −1.
    virtual int Id(const char *name) = 0;
    // A play by id between the distances; the handle it gives.
    virtual int Play(int soundId, const RzV3d *position, float minimum, float maximum, float gain, int looping) = 0;
    virtual void SetLooping(int handle, int looping) = 0;
    virtual void SetPosition(int handle, const RzV3d *position) = 0;
    virtual void Stop(int handle) = 0;
};

// Installs the test's seam (null: none).
void SoundSeamInstall(SoundSeam *seam);

#endif
