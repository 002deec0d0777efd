// The sound layer's stream players are the library's players on the output
// device; without the player class (no device classes) there are none.
#include "soundplayers.h"

#include "fwlog.h"
#include "rzaobject.h"
#include "rzaplayer.h"

RzaObject *SoundStreamPlayerCreate(RzaObject *device) {
    if (!device || !RzaPlayerClass()) {
        return nullptr;
    }
    RzaObject *player = RzaPlayerCreate(device, nullptr, 0, nullptr, nullptr);
    if (!player) {
        LogPrintf(LOG_WARNING, "sound: a stream player could not be made");
    }
    return player;
}

void SoundStreamPlayerDestroy(RzaObject *player) {
    if (player) {
        RzaObjectDestroy(player, nullptr, nullptr);
    }
}
