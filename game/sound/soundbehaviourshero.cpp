// What a triggered sound reads of the hero and does to it.
#include "hero.h"
#include "heroservices.h"
#include "soundbehaviours.h"

bool TriggeredSoundHeroPosition(float out[3]) {
    if (!TheHero) {
        return false;
    }
    Vector3 position = {0.0f, 0.0f, 0.0f};
    GetHeroPosition(&position);
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
    return true;
}

void TriggeredSoundHeroInputGroups(std::int32_t groups) {
    if (TheHero) {
        TheHero->SetDisabledInputGroups(groups);
    }
}

void TriggeredSoundHeroReadPad() {
    if (TheHero) {
        TheHero->ReadPad(0, 0);
    }
}
