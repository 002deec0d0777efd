// Stand-ins for the HUD, front end and level flow until they exist: screen
// effects, fades, the pause layer, the HUD's text and the debug text overlay do
// nothing; fades leave clumps white.
#include "debugtextoverlay.h"
#include "fades.h"
#include "hudtext.h"
#include "pausemenu.h"
#include "screenefx.h"

#include "bacamera.h"

void ScreenEfxStartFlash(int, int) {}
void ScreenEfxStopFlash() {}
int ScreenEfxStartTvStatic(float, float, float, void (*)(void *), void *, int, int) { return 0; }
void ScreenEfxReset() {}
void ScreenEfxReleaseTexture() {}
void FadeAllocatePool() {}
void FadeReleaseAll() {}
void FadeUpdateAll() {}
void FadeStart(RzClumpModel *, const RzRGBA *, const RzRGBA *, float, void (*)(void *), void *, int,
               RzDrawableAtomic *(*)(RzDrawableAtomic *)) {}
void FadeCancel(RzClumpModel *) {}
RzRGBA FadeGetColour(RzClumpModel *) { return RzRGBA{255, 255, 255, 255}; }
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *) { return FadeGetColour(clump); }
void ScreenEfxRender(RzCamera *) {}
void PauseMenuAllow() {}
void ControllerLostPauseDemote() {}
void HudTextBlockDraw(void *, const char *) {}
void ControllerLostPauseClear() {}
void ControllerLostPauseEnd() {}
void DebugTextOverlayCreate() {}
void DebugTextOverlayDestroy() {}

