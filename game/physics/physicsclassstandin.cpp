// Stand-in for the entity classes of collision, physics, destructibles and
// combat until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "LightSaber", "SegmentTester", "AABBTest", "BSphereTest", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
