#include "menusound.h"

#include "gamesound.h"

// Without a position the sound plays at the listener, where the category's
// distances do not matter.
int MenuPlaySound(const char *name) { return PlaySoundByNameInCategory(name, nullptr, 3, 1.0f, 0); }

// The sound layer has no master gain to set yet: the volume reaches the
// streams through "iMsgStreamSetSFXGain", which the menu sends itself.
void MenuSetEffectsGain(float) {}

void MenuStopAllSounds() {
    if (SoundIsEnabled()) {
        SoundStopAllVoices();
    }
}
