// Stand-in for the entity classes of the HUD, front end, triggers and level
// flow until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "torvologo", "hudinfo", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
