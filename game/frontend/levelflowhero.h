// What the level flow needs of the hero that the hero does not offer yet:
// the input-group lock (while set, the hero's disabled input groups should
// stay as the sequencer set them) and the aiming flag kept by the combat
// code. Stand-ins in levelflowherostandin.cpp until the hero has them.
#ifndef LEVELFLOWHERO_H
#define LEVELFLOWHERO_H

#include <cstdint>

void HeroSetInputGroupLock(std::int32_t locked);
std::int32_t HeroInputGroupLock();
// 1 while the hero aims; 0 without a hero.
std::int32_t IsHeroAiming();

#endif
