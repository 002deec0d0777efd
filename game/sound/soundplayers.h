// The stream players of the sound layer's pool.
#ifndef SOUNDPLAYERS_H
#define SOUNDPLAYERS_H

struct RzaObject;

// A stream player on the device, or null.
RzaObject *SoundStreamPlayerCreate(RzaObject *device);
// Destroys a player (null is ignored).
void SoundStreamPlayerDestroy(RzaObject *player);

#endif
