#include "menusound.h"

#include "gamesound.h"

// Without a position the sound plays at the listener, where the category's
// distances do not matter.
int MenuPlaySound(const char *name) { return PlaySoundByNameInCategory(name, nullptr, 3, 1.0f, 0); }

// The effects volume scales every later sound effect through the sound
// layer's master gain; the streams hear of it through
// "iMsgStreamSetSFXGain", which the menu sends itself.
void MenuSetEffectsGain(float gain) { SetSoundMasterGain(gain); }

void MenuStopAllSounds() {
    if (SoundIsEnabled()) {
        SoundStopAllVoices();
    }
}
