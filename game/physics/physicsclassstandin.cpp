// Stand-in for the entity classes of collision, physics, destructibles and
// combat until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "collWorld", "AnimBustable", "Animated", "Bustable", "Target", "SimplexTest", "SplinePathKnot",
    "ColProxyTest", "LightSaber", "SegmentTester", "AABBTest", "BSphereTest", "GlassClump",
    "GlassPane", "FysxRope", "ShrapnelBomb", "SurfaceList",
    "PickupStatic", "PickupDynamic", "CStationaryWeapon", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
