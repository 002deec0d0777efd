// Stand-in for the movie player until it draws: a movie is prepared, opened
// and stepped through the codec as the real player does, but no frame is
// copied into textures or drawn. With this project's codec stand-in no movie
// opens, so every movie ends at its first update.
#include "movieplayer.h"

#include "gamesound.h"
#include "binkw32.h"

namespace {

// Everything but the playing flag is module state: one movie at a time.
HBINK handle = nullptr;
IDirect3DDevice9 *movieDevice = nullptr;
std::string fileName;
std::int32_t loopFlag = 0;
bool restartRequested = false;

int VolumeOf(float musicVolume) { return static_cast<int>(musicVolume * 32768.0f); }

} // namespace

MoviePlayer::MoviePlayer() : playing(0) {}

int MoviePlayer::Open(const char *name, IDirect3DDevice9 *device, std::int32_t loop) {
    movieDevice = device;
    SoundSuspend();
    BinkSetSoundSystem(BinkOpenDirectSound, 0);
    // A name shorter than its drive prefix gives an empty file name rather
    // than reading past its end.
    const std::string given = name ? name : "";
    fileName = given.size() > 3 ? given.substr(3) : std::string();
    const std::string::size_type xmv = fileName.find("xmv");
    if (xmv != std::string::npos) {
        fileName.replace(xmv, 3, "bik");
    }
    playing = 1;
    loopFlag = loop;
    return 0;
}

bool MoviePlayer::Update(float musicVolume) {
    if (!movieDevice) {
        return false;
    }
    if (!handle) {
        handle = BinkOpen(fileName.c_str(), 0);
        if (!handle) {
            return false;
        }
        BinkSetVolume(handle, 0, VolumeOf(musicVolume));
    }
    if (restartRequested) {
        BinkGoto(handle, 1, 0);
        restartRequested = false;
    }
    BinkSetVolume(handle, 0, VolumeOf(musicVolume));
    bool decoded = false;
    if (BinkWait(handle) == 0) {
        BinkDoFrame(handle);
        decoded = true;
    }
    if (!decoded) {
        return true;
    }
    if (loopFlag == 0 && handle->FrameNum == handle->Frames) {
        playing = 0;
        return false;
    }
    BinkNextFrame(handle);
    return true;
}

int MoviePlayer::Close() {
    if (handle) {
        BinkClose(handle);
        handle = nullptr;
    }
    movieDevice = nullptr;
    playing = 0;
    if (SoundIsEnabled()) {
        SoundResume();
    }
    return 0;
}

void MoviePause() {
    if (handle) {
        BinkPause(handle, 1);
        BinkSetVolume(handle, 0, 0);
    }
}

void MovieResume() {
    if (handle) {
        BinkPause(handle, 0);
    }
}

void MovieDropTextures() {}

void MovieRestart() { restartRequested = true; }

const std::string &MovieFileName() { return fileName; }
