// "LightSaber": a collision test model; its section (0 a float, 1-6 flags) is
// only stored.
#ifndef LIGHTSABER_H
#define LIGHTSABER_H

#include "collisiontestentity.h"

class LightSaber : public SegmentTestEntity {
public:
    explicit LightSaber(const CCommandPacket &packet);
};

#endif
