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
// Level start: no effect running.
void ScreenEfxReset();
// Level unload: the effects' texture goes.
void ScreenEfxReleaseTexture();
// Draws the running effect into the screen-copy camera.
void ScreenEfxRender(RzCamera *camera);

#endif
