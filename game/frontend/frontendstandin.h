// Stand-in for the HUD, front end and level flow until they exist: screen
// effects, fades, the pause menu and the debug text overlay do nothing.
#ifndef FRONTENDSTANDIN_H
#define FRONTENDSTANDIN_H

#include <cstdint>

struct RzCamera;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzRGBA;
struct RzNamedTexture;

// The HUD's picture slot: the texture the logo widget draws (the level
// manager puts the sponsor and demo-end pictures there). Not owned.
extern RzNamedTexture *LevelPicture;

void ScreenEfxStartFlash(int alpha, int priority);
void ScreenEfxStopFlash();
void ScreenEfxReset();
void ScreenEfxReleaseTexture();
void FadeAllocatePool();
void FadeReleaseAll();
// Advances the running fades (none yet).
void FadeUpdateAll();
// A timed colour fade of a clump's materials from `from` (null: its current
// colour) to `to` over `duration` seconds; `done` runs with `userData` when it
// ends. `transparent` 1 lets the fade put the clump on the transparency list,
// through `transRender` when one is given. Nothing fades yet: the clump keeps
// its colour and `done` is never called.
void FadeStart(RzClumpModel *clump, const RzRGBA *from, const RzRGBA *to, float duration, void (*done)(void *),
               void *userData, int transparent, RzDrawableAtomic *(*transRender)(RzDrawableAtomic *));
// Ends the clump's running fade at once (nothing yet).
void FadeCancel(RzClumpModel *clump);
// The clump's colour (its materials' colour); white while nothing fades.
RzRGBA FadeGetColour(RzClumpModel *clump);
// Gives every material of the clump the colour (null: keeps it); returns the
// clump's colour (nothing changes yet).
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *colour);
// Draws the running screen effect into the screen-copy camera (none yet).
void ScreenEfxRender(RzCamera *camera);
void PauseMenuAllow();
// The per-level front-end objects: made by the level-start hook, removed when
// the level unloads (for now only the title menu's start stand-in,
// titlemenustandin.h; the debug text overlay draws nothing yet).
void DebugTextOverlayCreate();
void DebugTextOverlayDestroy();
void ControllerLostPauseDemote();
// Draws a text with the drawing state of a text block that the HUD's text
// widget filled (nothing until the widget exists).
void HudTextBlockDraw(void *textBlock, const char *text);
// The options block: defaults (no options file is read yet); its music
// volume, 0 to 1 (1 by default).
int GameOptionsLoad();
float GameOptionsMusicVolume();
void ControllerLostPauseClear();
void ControllerLostPauseEnd();

// The fields of the in-game options block that the virtual pad reads: the
// stick sensitivity (default 0.4) and the thirteen button codes (codes 8
// and 9 are the wheel's masks).
struct GameOptionsBlock {
    float stickSensitivity;
    std::uint16_t buttonCodes[13];
};
extern GameOptionsBlock GameOptions;
// The options block's unlimited-ammunition flag (0, off): the hero's
// weapons then keep their rounds.
extern std::int32_t GameOptionUnlimitedAmmunition;

#endif
