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

// The commands of the contents, which both entities' sections carry in this
// order, numbered from the section's kind command.
enum PickupContentsCommand : std::int32_t {
    PICKUP_CONTENTS_KIND = 0,           // int
    PICKUP_CONTENTS_HEALTH_AMOUNT = 1,  // int, read for kind 1 only
    PICKUP_CONTENTS_CHARGE_AMOUNT = 2,  // int, read for kind 2 only
    PICKUP_CONTENTS_WEAPON_TYPE = 3,    // int level value, read for kinds 3 and 4 only
    PICKUP_CONTENTS_COUNT = 4,          // int
    PICKUP_CONTENTS_EVENT = 5,          // game-event name, read for kind 5 only
    PICKUP_CONTENTS_DISPLAY_TEXT = 6,   // text
};

// Applies the contents command fromKind (counted from the section's kind
// command); false when the number is no contents command.
bool ApplyPickupContentsCommand(PickupContents *contents, std::int32_t fromKind, const CCommandEntry &entry);

// The hero's position raised by the entities' lift into *where, when it is
// within reach of a placed pickup at reference.
bool PlacedPickupHeroInReach(const Vector3 &reference, float radius, Vector3 *where);

// PickupOffer with the contents.
bool PickupOfferContents(const PickupContents &contents, const Vector3 &where);

#endif
