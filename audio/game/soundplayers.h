// The stream players of the sound layer's pool. Players are not built yet:
// until they are, this one place makes none, and the pool hands out nothing.
#ifndef SOUNDPLAYERS_H
#define SOUNDPLAYERS_H

struct RzaObject;

// A stream player on the device, or null.
RzaObject *SoundStreamPlayerCreate(RzaObject *device);
// Destroys a player (null is ignored).
void SoundStreamPlayerDestroy(RzaObject *player);

#endif
