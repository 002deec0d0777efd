// Offering a pickup to the hero: what the three pickup classes do once the
// hero is within reach.
#ifndef PICKUPOFFER_H
#define PICKUPOFFER_H

#include <cstdint>

#include "vector3.h"

// Offers kind and amount (count for weapons and ammunition) to the hero.
// A kind outside 1-5 is never taken; kinds 1-4 ask the hero and are taken
// only when it accepts (without a hero nothing is); kind 5 is always taken,
// after the game event "setPickupDisplay" with displayText when the text is
// given, not empty and does not start with '#'. A taken pickup plays its
// sound at where; kind 5 then sends the game event whose id is amount.
// Answers whether the pickup was taken.
bool PickupOffer(std::int32_t kind, std::int32_t amount, std::int32_t count, const char *displayText,
                 const Vector3 &where);

#endif
