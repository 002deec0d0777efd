// Stand-in for the entity classes of the enemy AI until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "helicopter", "alertidle", "standAndShoot", "archerBoss", "cover", "engage", "playersPet",
    "inSuspension", "timedMetaAI", "panic", "path",
    "supercover", "throwgrenade", "tocover", "roll",
    "diveaway", "vault", "speech", "bash", "toweapon", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
