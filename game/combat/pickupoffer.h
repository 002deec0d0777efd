// Offering a pickup to the hero: what the three pickup classes do once the
// hero is within reach.
#ifndef PICKUPOFFER_H
#define PICKUPOFFER_H

#include <cstdint>

#include "pickuprules.h"
#include "vector3.h"

class CCommandEntry;

// Offers kind and amount (count for weapons and ammunition) to the hero.
// A kind outside 1-5 is never taken; kinds 1-4 ask the hero and are taken
// only when it accepts (without a hero nothing is); kind 5 is always taken,
// after the game event "setPickupDisplay" with displayText when the text is
// given, not empty and does not start with '#'. A taken pickup plays its
// sound at where; kind 5 then sends the game event whose id is amount.
// Answers whether the pickup was taken.
bool PickupOffer(std::int32_t kind, std::int32_t amount, std::int32_t count, const char *displayText,
                 const Vector3 &where);

// What a placed pickup entity gives: kind, amount, count and display text.
struct PickupContents {
    std::int32_t kind = PICKUP_NONE;
    std::int32_t amount = 0;
    std::int32_t count = 1;
    char displayText[kPickupTextLength + 1] = {};
};

// The contents commands that both entities' sections carry in one order,
// numbered from the section's kind command: 0 kind, 1 amount of kind 1, 2
// amount of kind 2, 3 weapon type of kinds 3 and 4, 4 count, 5 the game
// event of kind 5, 6 display text. Other numbers are not contents (false).
bool ApplyPickupContentsCommand(PickupContents *contents, std::int32_t fromKind, const CCommandEntry &entry);

// The hero's position raised by the entities' lift into *where, when it is
// within reach of a placed pickup at reference.
bool PlacedPickupHeroInReach(const Vector3 &reference, float radius, Vector3 *where);

// PickupOffer with the contents.
bool PickupOfferContents(const PickupContents &contents, const Vector3 &where);

#endif
