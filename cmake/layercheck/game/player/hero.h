/* Declares the hero's speed for hero.cpp, and for frame.cpp when PROBE_HELPER is defined. */
int HeroSpeed();
