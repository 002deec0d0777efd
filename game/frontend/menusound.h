// The one place where the front end plays its sounds ("MenuSelect",
// "MenuScroll"): at the listener, gain 1, not looped.
#ifndef MENUSOUND_H
#define MENUSOUND_H

// The play handle, or −1 (no sound, or sound off).
int MenuPlaySound(const char *name);
// The effects volume as the master gain of sounds started from now on.
void MenuSetEffectsGain(float gain);
// Stops every sound (leaving for the title level).
void MenuStopAllSounds();

#endif
