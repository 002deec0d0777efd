// "AABBTest": a collision test model; its section (0, 1, 2 floats) is only
// stored.
#ifndef AABBTEST_H
#define AABBTEST_H

#include "collisiontestentity.h"

class AABBTest : public CollisionTestEntity {
public:
    explicit AABBTest(const CCommandPacket &packet);
    float GetValue(int index) const { return values_[index]; }

protected:
    void StoreCommand(const CCommandEntry &entry) override;

private:
    float values_[3] = {};
};

#endif
