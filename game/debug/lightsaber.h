// "LightSaber": a collision test model; its section (a segment's length and
// six flags) is only stored.
#ifndef LIGHTSABER_H
#define LIGHTSABER_H

#include "collisiontestentity.h"

class LightSaber : public SegmentTestEntity {
public:
    explicit LightSaber(const CCommandPacket &packet);
};

#endif
