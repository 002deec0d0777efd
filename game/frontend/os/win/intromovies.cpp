// The intro movies before the first level, one step per idle pass of the
// shell, and the movie's pause, resume and dropped textures when the program
// window goes inactive and comes back.
#include <windows.h>

#include <d3d9.h>

#include "appshell.h"
#include "bacamera.h"
#include "barendst.h"
#include "frameloop.h"
#include "optionsfile.h"
#include "gamesystem.h"
#include "movieplayer.h"

namespace {

const char *const kIntroMovies[] = {"d:\\movies\\pbq.xmv", "d:\\movies\\vrn.xmv", nullptr};

// Even states open movie state / 2, odd ones play the open one; -1 when the
// intro is over.
std::int32_t introState = 0;
MoviePlayer *introPlayer = nullptr;

// One step, true when the intro is over. Each step clears the main camera
// and, inside its render pass, opens the next movie or plays one frame of
// the open one, then presents. data: the Direct3D device.
bool PlayIntroMovies(void *data) {
    if (introState < 0) {
        return true;
    }
    if (introState == 0 && !introPlayer) {
        GameOptionsLoad();
        introPlayer = new MoviePlayer();
    }
    if (MainCamera) {
        const RzRGBA black = {0, 0, 0, 255};
        RzCameraClearBuffers(MainCamera, &black,
                             RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL);
    }
    if (MainCamera && RzCameraStartRender(MainCamera)) {
        RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        if (introState & 1) {
            if (!introPlayer->Update(GameOptionsMusicVolume())) {
                introPlayer->Close();
                introState += 1;
            }
        } else if (const char *movie = kIntroMovies[introState / 2]) {
            introPlayer->Open(movie, static_cast<IDirect3DDevice9 *>(data), 0);
            introState += 1;
        } else {
            introPlayer->Close();
            delete introPlayer;
            introPlayer = nullptr;
            introState = -1;
        }
        RzCameraPresent(MainCamera, MainWindow, 1);
        RzCameraFinishRender(MainCamera);
    }
    return introState < 0;
}

bool FollowActivation(void *data) {
    if (*static_cast<const bool *>(data)) {
        MovieResume();
    } else {
        MovieDropTextures();
        MoviePause();
    }
    return true;
}

// A program closed during the intro closes its movie before sound stops.
bool CloseIntro(void *) {
    if (introPlayer) {
        introPlayer->Close();
        delete introPlayer;
        introPlayer = nullptr;
    }
    return true;
}

const GameSystemRegistration registration("intro", {
                                                       {GAME_HOOK_INTRO, 10, "PlayIntroMovies", PlayIntroMovies},
                                                       {GAME_HOOK_APP_ACTIVATE, 10, "MovieActivation", FollowActivation},
                                                       {GAME_HOOK_STOP, 5, "CloseIntroMovie", CloseIntro},
                                                   });

} // namespace
