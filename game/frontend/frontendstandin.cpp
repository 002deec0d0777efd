#include "frontendstandin.h"

RzNamedTexture *LevelPicture = nullptr;

void ScreenEfxStartFlash(int, int) {}
void ScreenEfxStopFlash() {}
void ScreenEfxReset() {}
void ScreenEfxReleaseTexture() {}
void FadeAllocatePool() {}
void FadeReleaseAll() {}
void FadeUpdateAll() {}
void FadeStart(RzClumpModel *, const RzRGBA *, const RzRGBA *, float, void (*)(void *), void *, int,
               RzDrawableAtomic *(*)(RzDrawableAtomic *)) {}
void FadeCancel(RzClumpModel *) {}
void ScreenEfxRender(RzCamera *) {}
void PauseMenuAllow() {}
void DebugTextOverlayCreate() {}
void DebugTextOverlayDestroy() {}
void ControllerLostPauseDemote() {}
void HudTextBlockDraw(void *, const char *) {}
int GameOptionsLoad() { return 1; }
float GameOptionsMusicVolume() { return 1.0f; }
void ControllerLostPauseClear() {}
void ControllerLostPauseEnd() {}

GameOptionsBlock GameOptions = {0.4f, {}};
std::int32_t GameOptionUnlimitedAmmunition = 0;
