// "AABBTest": a collision test model with a box; its section, the box's
// extents along the three axes, is only stored.
#ifndef AABBTEST_H
#define AABBTEST_H

#include <cstdint>

#include "collisiontestentity.h"
#include "vector3.h"

// The "AABBTest" section.
enum AABBTestCommand : std::uint32_t {
    AABB_TEST_EXTENT_X = 0,
    AABB_TEST_EXTENT_Y = 1,
    AABB_TEST_EXTENT_Z = 2,
};

class AABBTest : public CollisionTestEntity {
public:
    explicit AABBTest(const CCommandPacket &packet);
    Vector3 GetExtents() const { return {extentX_, extentY_, extentZ_}; }

protected:
    void StoreCommand(const CCommandEntry &entry) override;

private:
    float extentX_ = 0.0f;
    float extentY_ = 0.0f;
    float extentZ_ = 0.0f;
};

#endif
