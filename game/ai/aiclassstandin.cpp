// Stand-in for the entity classes of the enemy AI until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "helicopter", "standAndShoot", "archerBoss", "engage", "playersPet",
    "panic", "path",
    "supercover", "throwgrenade", "tocover", "roll",
    "diveaway", "vault", "bash", "toweapon", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
