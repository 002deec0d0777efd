// "BSphereTest": a collision test model with a bounding sphere; its
// section, the sphere's radius, is only stored.
#ifndef BSPHERETEST_H
#define BSPHERETEST_H

#include <cstdint>

#include "collisiontestentity.h"

// The "BSphereTest" section.
enum BSphereTestCommand : std::uint32_t {
    BSPHERE_TEST_RADIUS = 0,
};

class BSphereTest : public CollisionTestEntity {
public:
    explicit BSphereTest(const CCommandPacket &packet);
    float GetRadius() const { return radius_; }

protected:
    void StoreCommand(const CCommandEntry &entry) override;

private:
    float radius_ = 0.0f;
};

#endif
