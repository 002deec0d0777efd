// Stand-in for the entity classes of collision, physics, destructibles and
// combat until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {
    "AnimBustable",
    "LightSaber", "SegmentTester", "AABBTest", "BSphereTest", "GlassClump",
    "GlassPane", "FysxRope", "Explode", "TriggerPosBoom", "CShockwave",
    "PickupStatic", "PickupDynamic", "CStationaryWeapon", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
