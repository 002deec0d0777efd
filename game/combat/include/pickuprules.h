// What the three pickup classes share: the reach test against the hero, the
// fraction table of health and item charges, the weapon-type mapping of the
// level data and the display text.
#ifndef PICKUPRULES_H
#define PICKUPRULES_H

#include <cstdint>

#include "vector3.h"

enum PickupKind : std::int32_t {
    PICKUP_NONE = 0,
    PICKUP_HEALTH = 1,
    PICKUP_ITEM_CHARGE = 2,
    PICKUP_WEAPON = 3,
    PICKUP_AMMUNITION = 4,
    PICKUP_SCRIPTED = 5,
};

// Height by which the hero's position is raised for the reach test.
const float kFysxPickupLift = 9.0f;
const float kPlacedPickupLift = 10.0f;
// Smallest collection radius.
const float kPickupMinRadius = 10.0f;
// Longest display text kept.
const int kPickupTextLength = 38;

// True when the hero at heroPosition, raised by lift, stands within
// radius + 2.5 horizontally of the pickup and within √101 vertically.
bool PickupInReach(const Vector3 &heroPosition, float lift, const Vector3 &pickupPosition, float radius);

// The share of health (kind 1) or item charge (kind 2) that amount 0 or 1
// gives: 0.5 or 1.0. Amounts outside 0..1 are clamped to it, so no entry past
// the table is read.
float PickupFraction(std::int32_t kind, std::int32_t amount);

// The weapon type of a level value: 0-8 stay, 9-12 are the grenade types
// 14-17. False (type left alone) for any other value.
bool PickupWeaponTypeFromLevel(std::int32_t value, std::int32_t *type);

// Copies the display text: '#' first (or null) gives an empty text, else at
// most the first 38 characters. out holds kPickupTextLength + 1 characters.
void PickupSetDisplayText(char *out, const char *text);

// The sound an accepted pickup of this kind plays, or null for none.
const char *PickupSoundName(std::int32_t kind);

#endif
