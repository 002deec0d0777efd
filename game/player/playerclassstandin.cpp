// Stand-in for the entity classes of the player character until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CylindricalCover", "LookTarget", "startpos", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
