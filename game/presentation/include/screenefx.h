// The full-screen effects drawn over the world (TV static and switch-off,
// the white flash of slow motion, the flashbang's whiteout, the level
// start's shutter, static fading to black, a plain colour fade): one at a
// time, started and stopped by the game, drawn by the world render after the
// world. A start with a priority below the running effect's is refused; any
// other start ends the running effect (its end callback runs) and takes over.
#ifndef SCREENEFX_H
#define SCREENEFX_H

#include <cstdint>

struct RzCamera;

enum ScreenEfxKind : std::int32_t {
    SCREEN_EFX_NONE = 0,
    SCREEN_EFX_TV_STATIC = 1,
    SCREEN_EFX_FLASH = 2,
    SCREEN_EFX_WHITEOUT = 3,
    SCREEN_EFX_SHUTTER = 4,
    SCREEN_EFX_STATIC_TO_BLACK = 5,
    SCREEN_EFX_COLOUR_FADE = 6,
};

// Mode bits of the TV static.
enum : std::int32_t { TV_STATIC_SWITCH_OFF = 1, TV_STATIC_STATIC = 2 };

// A colour of the colour fade: red, green, blue, alpha.
struct ScreenEfxColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// Starts the white flash at the alpha (0-255); it lasts until stopped or
// replaced. 0 when refused: by priority, or while a flash already shows.
int ScreenEfxStartFlash(int alpha, int priority);
// Ends the flash when it is the effect showing (no end callback).
void ScreenEfxStopFlash();
// Starts the TV static (mode bit TV_STATIC_STATIC) and/or the switch-off
// (bit TV_STATIC_SWITCH_OFF); end runs with data when it ends or is
// replaced. 1 when it started; 0 when refused by priority or when neither
// mode bit is set.
int ScreenEfxStartTvStatic(float jitter, float longestInterval, float duration, void (*end)(void *), void *data,
                           int mode, int priority);
// Ends the TV static when it is the effect showing and its end callback
// carries data, without running the callback: its owner is going away.
void ScreenEfxStopTvStatic(const void *data);
// Five translucent screen copies sliding into place over duration seconds.
int ScreenEfxStartWhiteout(float duration, int priority);
// Ends the whiteout when it is the effect showing (no end callback).
void ScreenEfxStopWhiteout();
// Black panels opening the picture: horizontally over a seconds, then
// vertically over b, under a whiteout of c seconds.
int ScreenEfxStartShutter(float a, float b, float c, void (*end)(void *), void *data, int priority);
// TV static (no switch-off) for duration seconds, with a black overlay that
// fades in over fadeTime seconds after fadeDelay.
int ScreenEfxStartStaticToBlack(float jitter, float longestInterval, float duration, float fadeDelay,
                                float fadeTime, void (*end)(void *), void *data, int priority);
// A full-screen quad from one colour to another over duration seconds (0 or
// less: it ends on its first update).
int ScreenEfxStartColourFade(ScreenEfxColour from, ScreenEfxColour to, float duration, void (*end)(void *),
                             void *data, int priority);
// Level start: no effect running, every effect record empty.
void ScreenEfxReset();
// Level unload: the TV static's "tv_lines" texture goes (once).
void ScreenEfxReleaseTexture();
// Draws the running effect through the camera, then advances it by the
// frame time; an effect that is over ends there and its end callback runs
// after the state is cleared (so that the callback may start another).
// Nothing without a camera or an effect.
void ScreenEfxRender(RzCamera *camera);
// The running effect's kind (SCREEN_EFX_NONE when none).
std::int32_t ScreenEfxCurrentKind();

#endif
