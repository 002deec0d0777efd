/*
 * Decides whether the hero gets a pickup and sends out the sound and events that follow. Level
 * commands fill a PickupContents, the reach test yields the point for the sound, and
 * PickupOfferContents passes both on to PickupOffer. The meaning of amount changes with the kind:
 * a fraction index for health and charge, a weapon type for weapons and ammunition, a game-event
 * id for scripted pickups.
 */
#include "pickupoffer.h"

#include "gamesound.h"
#include "commandpacket.h"
#include "gameevents.h"
#include "heroface.h"
#include "pickuprules.h"

namespace {

// True when the hero takes kinds 1-4; always false without a hero.
bool HeroAccepts(std::int32_t kind, std::int32_t amount, std::int32_t count) {
    if (!HeroQueryExists()) {
        return false;
    }
    switch (kind) {
    case PICKUP_HEALTH:
        return HeroQueryAddHealth(PickupFraction(kind, amount));
    case PICKUP_ITEM_CHARGE:
        return HeroQueryAddItemCharge(PickupFraction(kind, amount));
    case PICKUP_WEAPON:
    case PICKUP_AMMUNITION:
        return HeroQueryAddWeaponOrAmmo(amount, count);
    default:
        return false;
    }
}

} // namespace

bool PickupOffer(std::int32_t kind, std::int32_t amount, std::int32_t count, const char *displayText,
                 const Vector3 &where) {
    if (kind < PICKUP_HEALTH || kind > PICKUP_SCRIPTED) {
        return false;
    }
    if (kind == PICKUP_SCRIPTED) {
        if (displayText != nullptr && displayText[0] != '\0' && displayText[0] != '#') {
            std::uint32_t setPickupDisplayId = 0;
            GameEventIdFromName(&setPickupDisplayId, "setPickupDisplay");
            SendGameEvent(&setPickupDisplayId, const_cast<char *>(displayText));
        }
    } else if (!HeroAccepts(kind, amount, count)) {
        return false;
    }
    if (const char *sound = PickupSoundName(kind)) {
        const RzV3d at = ToRzV3d(where);
        PlaySoundByNameInCategory(sound, &at, 0, 1.0f, 0);
    }
    if (kind == PICKUP_SCRIPTED) {
        // Reverses the cast that stored the event id in the signed amount, so ids above the int32
        // range come back unchanged.
        const std::uint32_t id = static_cast<std::uint32_t>(amount);
        SendGameEvent(&id, nullptr);
    }
    return true;
}

// The kind has to be applied before the amount, weapon type or event: those are checked against
// contents->kind and dropped when it does not match. The answer tells that the number is a
// contents command, not that a value was stored.
bool ApplyPickupContentsCommand(PickupContents *contents, std::int32_t fromKind, const CCommandEntry &entry) {
    std::int32_t i = 0;
    const char *text = entry.GetString();
    switch (fromKind) {
    case PICKUP_CONTENTS_KIND:
        if (entry.GetInt32(&i)) {
            contents->kind = i;
        }
        return true;
    case PICKUP_CONTENTS_HEALTH_AMOUNT:
    case PICKUP_CONTENTS_CHARGE_AMOUNT:
        if (contents->kind == (fromKind == PICKUP_CONTENTS_HEALTH_AMOUNT ? PICKUP_HEALTH : PICKUP_ITEM_CHARGE) &&
            entry.GetInt32(&i)) {
            contents->amount = i;
        }
        return true;
    case PICKUP_CONTENTS_WEAPON_TYPE:
        if ((contents->kind == PICKUP_WEAPON || contents->kind == PICKUP_AMMUNITION) && entry.GetInt32(&i)) {
            // Level values 0 to 12 are accepted, 10 becoming weapon type 15; others leave the
            // amount as it was.
            PickupWeaponTypeFromLevel(i, &contents->amount);
        }
        return true;
    case PICKUP_CONTENTS_COUNT:
        if (entry.GetInt32(&i)) {
            contents->count = i;
        }
        return true;
    case PICKUP_CONTENTS_EVENT:
        if (contents->kind == PICKUP_SCRIPTED && text != nullptr) {
            std::uint32_t id = 0;
            GameEventIdFromName(&id, text);
            contents->amount = static_cast<std::int32_t>(id);
        }
        return true;
    case PICKUP_CONTENTS_DISPLAY_TEXT:
        if (text != nullptr) {
            PickupSetDisplayText(contents->displayText, text);
        }
        return true;
    default:
        return false;
    }
}

bool PlacedPickupHeroInReach(const Vector3 &reference, float radius, Vector3 *where) {
    Vector3 heroPosition;
    GetHeroPosition(&heroPosition);
    // PickupInReach raises its own copy of the position, so the lift is added again below for the
    // caller's point. Out of reach, *where stays unwritten.
    if (!PickupInReach(heroPosition, kPlacedPickupLift, reference, radius)) {
        return false;
    }
    *where = heroPosition;
    where->y += kPlacedPickupLift;
    return true;
}

bool PickupOfferContents(const PickupContents &contents, const Vector3 &where) {
    return PickupOffer(contents.kind, contents.amount, contents.count, contents.displayText, where);
}
