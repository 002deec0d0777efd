// The front end's place in the program's life: the fade pool at game start,
// and the pause lock handed to the hero, which holds the pause menu shut
// while it dies (taken back at game stop);
// at a level's end the running fades, the screen-effect texture and the
// pause lock go; at a level's start the screen effects reset, the debug text
// overlay is made and a controller-lost pause is demoted; slow motion keeps
// the white flash up until it runs out; the loading screen's text is drawn
// by the HUD; the world render's overlay pass ends with the frame rate and
// the debug texts; the virtual pad ends or clears a controller-lost pause.
#include "debugtextoverlay.h"
#include "fades.h"
#include "heroservices.h"
#include "hudtextinfo.h"
#include "optionsfile.h"
#include "pausemenu.h"
#include "screenefx.h"
#include "gamesystem.h"

namespace {

bool SlowMotionFlash(void *data) {
    ScreenEfxStartFlash(100, 0);
    if (*static_cast<const float *>(data) <= 0.0f) {
        ScreenEfxStopFlash();
    }
    return true;
}

bool DrawLoadingText(void *data) {
    HudTextBlockDraw(*static_cast<const LoadingTextDraw *>(data));
    return true;
}

bool DrawDebugTexts(void *data) {
    DebugTextOverlayRenderFrame(static_cast<const OverlayPass *>(data)->camera);
    return true;
}

const GameSystemRegistration registration(
    "frontend",
    {
        {GAME_HOOK_START, 30, "FadeAllocatePool", [](void *) { FadeAllocatePool(); return true; }},
        {GAME_HOOK_START, 30, "HeroSetPauseMenuLock",
         [](void *) { HeroSetPauseMenuLock(PauseMenuDisallow); return true; }},
        {GAME_HOOK_STOP, 30, "HeroSetPauseMenuLock", [](void *) { HeroSetPauseMenuLock(nullptr); return true; }},
        {GAME_HOOK_LEVEL_UNLOADING, 10, "DebugTextOverlayDestroy",
         [](void *) { DebugTextOverlayDestroy(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD, 40, "FadeReleaseAll", [](void *) { FadeReleaseAll(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD_LATE, 30, "ScreenEfxReleaseTexture",
         [](void *) { ScreenEfxReleaseTexture(); return true; }},
        {GAME_HOOK_LEVEL_UNLOAD_LAST, 10, "PauseMenuAllow", [](void *) { PauseMenuAllow(); return true; }},
        {GAME_HOOK_LEVEL_START_EARLY, 10, "ScreenEfxReset", [](void *) { ScreenEfxReset(); return true; }},
        {GAME_HOOK_LEVEL_START, 10, "DebugTextOverlayCreate", [](void *) { DebugTextOverlayCreate(); return true; }},
        {GAME_HOOK_LEVEL_START, 40, "ControllerLostPauseDemote",
         [](void *) { ControllerLostPauseDemote(); return true; }},
        {GAME_HOOK_SLOW_MOTION, 10, "ScreenEfxFlash", SlowMotionFlash},
        {GAME_HOOK_LOADING_TEXT, 10, "HudTextBlockDraw", DrawLoadingText},
        {GAME_HOOK_OVERLAY, 90, "DebugTextOverlayRenderFrame", DrawDebugTexts},
        {GAME_HOOK_PAD_PORT_CLAIMED, 10, "ControllerLostPauseEnd", [](void *) { ControllerLostPauseEnd(); return true; }},
        {GAME_HOOK_PAD_RESET, 10, "ControllerLostPauseClear", [](void *) { ControllerLostPauseClear(); return true; }},
    });

} // namespace
