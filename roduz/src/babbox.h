// Axis-aligned bounding boxes of two corners.
#ifndef BABBOX_H
#define BABBOX_H

#include "rztypes.h"
#include "plcore/bavector.h"

struct RzBoundBox {
    RzV3d maximum;
    RzV3d minimum;
};

// Both corners := point. Returns box.
RzBoundBox *RzBoundBoxFromPoint(RzBoundBox *box, const RzV3d *point);
// Widens the box per axis to hold point. Returns box.
RzBoundBox *RzBoundBoxGrow(RzBoundBox *box, const RzV3d *point);
// The box of n points (n >= 1). Returns box.
RzBoundBox *RzBoundBoxFromPoints(RzBoundBox *box, const RzV3d *points, RzInt32 n);

#endif
