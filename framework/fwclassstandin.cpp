// Stand-in for the framework entity classes still to come: the level-name
// holder and the environment-map and particle-spray effects.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CLevelName", "CFXEnvironmentMap", "CFXPartSpray", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
