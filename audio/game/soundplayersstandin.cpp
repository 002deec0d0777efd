// Stand-in for the stream players until the library has them.
#include "soundplayers.h"

RzaObject *SoundStreamPlayerCreate(RzaObject *) { return nullptr; }

void SoundStreamPlayerDestroy(RzaObject *) {}
