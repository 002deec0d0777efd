// "SegmentTester": a collision test model; its section (a segment's length
// and six flags) is only stored.
#ifndef SEGMENTTESTER_H
#define SEGMENTTESTER_H

#include "collisiontestentity.h"

class SegmentTester : public SegmentTestEntity {
public:
    explicit SegmentTester(const CCommandPacket &packet);
};

#endif
