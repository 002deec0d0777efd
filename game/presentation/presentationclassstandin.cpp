// Stand-in for the entity classes of world presentation until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "shadowManager", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
