// The full-screen movie player: a movie of the movies folder opened and
// stepped through the video codec (binkw32.dll), with the game's sound
// suspended while it plays.
#ifndef MOVIEPLAYER_H
#define MOVIEPLAYER_H

#include <cstdint>
#include <string>

struct IDirect3DDevice9;

class MoviePlayer {
public:
    MoviePlayer();
    // Prepares the movie: the device is kept, the sound layer suspended and
    // the codec's sound system chosen. The name loses its first three
    // characters (a drive such as "d:\") and its first "xmv" becomes "bik",
    // so "d:\movies\pbq.xmv" opens "movies\pbq.bik". The file opens at the
    // first update. Returns 0.
    int Open(const char *name, IDirect3DDevice9 *device, std::int32_t loop);
    // One step, inside the caller's camera rendering: true while the movie
    // goes on; false without a device, when the codec cannot open the file,
    // or after the last frame of a movie that does not loop.
    bool Update(float musicVolume);
    // Ends the movie, releases the codec's handle, forgets the device and
    // resumes the sound layer when sound is on. Returns 0.
    int Close();

    std::int32_t playing;  // 1 from Open until the movie ends or is closed
};

// For the window procedure: pause (volume 0) and resume the open movie; drop
// the textures (none in the stand-in); ask for a restart from frame 1.
void MoviePause();
void MovieResume();
void MovieDropTextures();
void MovieRestart();
// The file the prepared movie opens (empty before the first Open).
const std::string &MovieFileName();

#endif
