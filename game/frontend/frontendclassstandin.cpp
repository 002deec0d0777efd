// Stand-in for the entity classes of the HUD, front end, triggers and level
// flow until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "CActionTrigger", "CFlashbang", "CSniperScope", "HudWeaponDisplay", "HudCrossHair",
    "HudBar", "HudSlideBar", "torvologo", "hudinfo", "HudArrow", "HudCredits", "HudPickup",
    "HudActionMessage", "HudTitle", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
