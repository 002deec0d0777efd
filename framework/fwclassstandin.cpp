// Stand-in for the framework entity classes still to come: the level-name
// holder, the environment-map and particle-spray effects and the world
// renderer of the example behaviours.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CLevelName", "CFXEnvironmentMap", "CFXPartSpray", "FPSRender", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
