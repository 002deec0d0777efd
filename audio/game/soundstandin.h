// The test seam of the sound layer's stand-in (gamesound.h). Alone, the
// stand-in is sound off: every query answers "no sound" and every action does
// nothing. A test that wants sound on installs a SoundStandInTest, which
// names the device the layer reports, answers wave names with ids, gives the
// handles of plays and hears every play, move, loop change and stop. The
// stand-in keeps the wave dictionaries it is handed while sound is on.
#ifndef SOUNDSTANDIN_H
#define SOUNDSTANDIN_H

#include <cstddef>

#include "gamesound.h"

class SoundStandInTest {
public:
    virtual ~SoundStandInTest() = default;
    // The device the layer reports; null keeps sound off.
    virtual void *Device() = 0;
    // The id of a wave name, or −1.
    virtual int Id(const char *name) = 0;
    // A play by id; the handle it gives.
    virtual int Play(int soundId, const RzV3d *position, float minimum, float maximum, float gain, int looping) = 0;
    virtual void SetLooping(int handle, int looping) = 0;
    virtual void SetPosition(int handle, const RzV3d *position) = 0;
    virtual void Stop(int handle) = 0;
};

// Installs the test's side (null: none, sound off); every dictionary kept so
// far is forgotten.
void SoundStandInInstall(SoundStandInTest *test);
// How many dictionaries the stand-in keeps in their slots.
std::size_t SoundStandInDictionaryCount();

#endif
