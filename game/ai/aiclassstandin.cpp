// Stand-in for the entity classes of the enemy AI until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "archerBoss", "playersPet",
    "panic", "path",
    "vault", "toweapon", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
