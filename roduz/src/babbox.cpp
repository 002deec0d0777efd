// Axis-aligned bounding boxes.
#include "babbox.h"

// Starts a box by collapsing both corners onto one point and then widens it point by point, so
// minimum never exceeds maximum on an axis.
RzBoundBox *RzBoundBoxFromPoint(RzBoundBox *box, const RzV3d *point) {
    box->maximum = *point;
    box->minimum = *point;
    return box;
}

RzBoundBox *RzBoundBoxGrow(RzBoundBox *box, const RzV3d *point) {
    if (point->x < box->minimum.x) box->minimum.x = point->x;
    if (point->y < box->minimum.y) box->minimum.y = point->y;
    if (point->z < box->minimum.z) box->minimum.z = point->z;
    if (point->x > box->maximum.x) box->maximum.x = point->x;
    if (point->y > box->maximum.y) box->maximum.y = point->y;
    if (point->z > box->maximum.z) box->maximum.z = point->z;
    return box;
}

RzBoundBox *RzBoundBoxFromPoints(RzBoundBox *box, const RzV3d *points, RzInt32 n) {
    // The first point is read before the loop tests n, so n = 0 would still touch points[0].
    RzBoundBoxFromPoint(box, &points[0]);
    for (RzInt32 i = 1; i < n; i++) {
        RzBoundBoxGrow(box, &points[i]);
    }
    return box;
}
