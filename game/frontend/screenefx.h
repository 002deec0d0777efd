// The full-screen effects drawn over the world (the white flash of slow
// motion, the flashbang's blinding, the sniper scope): started and stopped
// by the game, drawn by the world render after the world.
#ifndef SCREENEFX_H
#define SCREENEFX_H

struct RzCamera;

// Starts the white flash at the alpha unless a running effect has a higher
// priority (a running effect ends first).
void ScreenEfxStartFlash(int alpha, int priority);
// Ends the flash when it is the effect showing.
void ScreenEfxStopFlash();
// Starts the TV static (mode bit 1) and/or the switch-off (bit 0) unless a
// stronger effect runs; the end callback gets data when it ends. 1 when it
// started.
int ScreenEfxStartTvStatic(float jitter, float longestInterval, float duration, void (*end)(void *), void *data,
                           int mode, int priority);
// Level start: no effect running.
void ScreenEfxReset();
// Level unload: the effects' texture goes.
void ScreenEfxReleaseTexture();
// Draws the running effect into the screen-copy camera.
void ScreenEfxRender(RzCamera *camera);

#endif
