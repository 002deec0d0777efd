#include "soundstandin.h"

bool SoundStart() { return true; }
void SoundShutdown() {}
bool SoundIsEnabled() { return false; }
bool SoundVoicesReleased() { return true; }
bool SoundIsSuspended() { return false; }
void SoundStopAllVoices() {}
void SoundSuspend() {}
void SoundResume() {}
void SoundDeleteLevelSingletons() {}
void RzaUpdate() {}
void RzaCommit() {}
