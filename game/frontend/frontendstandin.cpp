#include "frontendstandin.h"

#include "bacamera.h"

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
RzRGBA FadeGetColour(RzClumpModel *) { return RzRGBA{255, 255, 255, 255}; }
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *) { return FadeGetColour(clump); }
void ScreenEfxRender(RzCamera *) {}
void PauseMenuAllow() {}
void ControllerLostPauseDemote() {}
void HudTextBlockDraw(void *, const char *) {}
int GameOptionsLoad() { return 1; }
float GameOptionsMusicVolume() { return 1.0f; }
void ControllerLostPauseClear() {}
void ControllerLostPauseEnd() {}

GameOptionsBlock GameOptions = {0.4f, {}};
std::int32_t GameOptionUnlimitedAmmunition = 0;
