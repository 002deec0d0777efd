/*
 * Holds the arithmetic and lookup rules for pickups, with no state beyond a constant table.
 */
#include "pickuprules.h"

#include <cstring>

namespace {

// Kind 1 reads entries 0-1, kind 2 entries 2-3.
const float kPickupFractions[4] = {0.5f, 1.0f, 0.5f, 1.0f};

} // namespace

bool PickupInReach(const Vector3 &heroPosition, float lift, const Vector3 &pickupPosition, float radius) {
    Vector3 h = heroPosition;
    h.y += lift;
    const Vector3 d = h - pickupPosition;
    const float reach = radius + 2.5f;
    // The reach is an upright cylinder: radius 10 gives 12.5 sideways, while the height may differ
    // by about 10.05 (the root of 101) whatever the radius.
    return d.x * d.x + d.z * d.z <= reach * reach && d.y * d.y <= 101.0f;
}

float PickupFraction(std::int32_t kind, std::int32_t amount) {
    const std::int32_t index = amount < 0 ? 0 : (amount > 1 ? 1 : amount);
    return kPickupFractions[(kind == PICKUP_ITEM_CHARGE ? 2 : 0) + index];
}

bool PickupWeaponTypeFromLevel(std::int32_t value, std::int32_t *type) {
    if (value >= 0 && value <= 8) {
        *type = value;
        return true;
    }
    // Level values 9 to 12 skip types 9 to 13 and land on the thrown types 14 to 17.
    if (value >= 9 && value <= 12) {
        *type = value + 5;
        return true;
    }
    return false;
}

void PickupSetDisplayText(char *out, const char *text) {
    if (text == nullptr || text[0] == '#') {
        out[0] = '\0';
        return;
    }
    std::size_t n = std::strlen(text);
    // Leaves room for the terminator: out must hold kPickupTextLength + 1 characters.
    n = n > static_cast<std::size_t>(kPickupTextLength) ? kPickupTextLength : n;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

const char *PickupSoundName(std::int32_t kind) {
    switch (kind) {
    case PICKUP_HEALTH:
        return "PickUpHealth";
    case PICKUP_WEAPON:
        return "PickUpWeapon";
    case PICKUP_ITEM_CHARGE:
    case PICKUP_AMMUNITION:
    case PICKUP_SCRIPTED:
        return "PickUpitem";
    default:
        return nullptr;
    }
}
