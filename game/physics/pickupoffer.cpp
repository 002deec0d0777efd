/*
 * Decides whether a pickup is taken and announces it. Scripted pickups skip the hero and work
 * through game events, while the other kinds depend on the hero's answer. Refusals return before
 * any sound or event, so callers can safely offer the same pickup again.
 */
#include "pickupoffer.h"

#include "../../audio/game/soundstandin.h"
#include "gameevents.h"
#include "hero.h"
#include "heroservices.h"
#include "pickuprules.h"

namespace {

std::uint32_t setPickupDisplayId = 0;

// True when the hero takes kinds 1-4; always false without a hero.
bool HeroAccepts(std::int32_t kind, std::int32_t amount, std::int32_t count) {
    if (Hero == nullptr) {
        return false;
    }
    // Health and item charge are converted to a fraction first; weapons and ammunition pass the
    // amount unchanged along with the count.
    switch (kind) {
    case PICKUP_HEALTH:
        return Hero->AddHealth(PickupFraction(kind, amount));
    case PICKUP_ITEM_CHARGE:
        return Hero->AddItemCharge(PickupFraction(kind, amount));
    case PICKUP_WEAPON:
    case PICKUP_AMMUNITION:
        return Hero->AddWeaponOrAmmo(amount, count);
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
            GameEventIdFromName(&setPickupDisplayId, "setPickupDisplay");
            SendGameEvent(&setPickupDisplayId, const_cast<char *>(displayText));
        }
    } else if (!HeroAccepts(kind, amount, count)) {
        return false;
    }
    // A kind without a sound name is still taken, just silently.
    if (const char *sound = PickupSoundName(kind)) {
        PlaySoundByNameInCategory(sound, AsRzV3d(&where), 0, 1.0f, 0);
    }
    // For a scripted pickup the amount is an event id, sent with no data.
    if (kind == PICKUP_SCRIPTED) {
        const std::uint32_t id = static_cast<std::uint32_t>(amount);
        SendGameEvent(&id, nullptr);
    }
    return true;
}
