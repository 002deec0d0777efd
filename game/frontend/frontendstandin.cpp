// Stand-ins for the front end and level flow until they exist: screen
// effects do nothing.
#include "screenefx.h"

#include "bacamera.h"

void ScreenEfxStartFlash(int, int) {}
void ScreenEfxStopFlash() {}
int ScreenEfxStartTvStatic(float, float, float, void (*)(void *), void *, int, int) { return 0; }
void ScreenEfxReset() {}
void ScreenEfxReleaseTexture() {}
void ScreenEfxRender(RzCamera *) {}

