// "BSphereTest": a collision test model; its section (0 a float) is only
// stored.
#ifndef BSPHERETEST_H
#define BSPHERETEST_H

#include "collisiontestentity.h"

class BSphereTest : public CollisionTestEntity {
public:
    explicit BSphereTest(const CCommandPacket &packet);
    float GetValue() const { return value_; }

protected:
    void StoreCommand(const CCommandEntry &entry) override;

private:
    float value_ = 0.0f;
};

#endif
