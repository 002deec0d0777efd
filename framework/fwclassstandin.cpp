// Stand-in for the framework entity classes still to come: the level-name
// holder, the environment-map and particle-spray effects and the example
// behaviours.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CLevelName", "CFXEnvironmentMap", "CFXPartSpray",
                                   "FPSPathNode", "FPSExamplePickup", "FPSRender", "FPSTeleportDestination",
                                   "FPSTeleporter", "FPSTriggerOnce", "FPSTriggerSecret", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
