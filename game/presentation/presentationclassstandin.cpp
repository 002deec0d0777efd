// Stand-in for the entity classes of world presentation until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "TorvoWorld", "shadowManager", "simplecamera", "CDollyCamera", "CDollyCameraHelper", "Skydome", "transRender",
    "water", "LcWorld", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
