// "SegmentTester": a collision test model; its section (0 a float, 1-6 flags) is
// only stored.
#ifndef SEGMENTTESTER_H
#define SEGMENTTESTER_H

#include "collisiontestentity.h"

class SegmentTester : public CollisionTestEntity {
public:
    explicit SegmentTester(const CCommandPacket &packet);
    const SegmentTestSettings &GetSettings() const { return settings_; }

protected:
    void StoreCommand(const CCommandEntry &entry) override;

private:
    SegmentTestSettings settings_;
};

#endif
