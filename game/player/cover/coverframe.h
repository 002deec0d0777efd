// The frames and boxes of the hero's cover tests: about a point and a
// heading, boxes are given as ranges along forward, right, up or a side,
// and each becomes a probe frame with its local box.
#ifndef COVERFRAME_H
#define COVERFRAME_H

#include <cmath>
#include <initializer_list>

#include "plcore/bamatrix.h"
#include "vector3.h"

const Vector3 kCoverUp = {0.0f, 1.0f, 0.0f};

inline Vector3 CoverForward(float heading) { return {std::sin(heading), 0.0f, std::cos(heading)}; }
inline Vector3 CoverRight(float heading) { return {std::cos(heading), 0.0f, -std::sin(heading)}; }

// A range of distances along a world direction.
struct CoverRange {
    Vector3 along;
    float lo, hi;
};

// A probe box: a frame at origin whose y axis is yAxis and z axis zAxis
// (x completing them as y × z, as the probes' frames do), and three ranges,
// each along one of those axes or its opposite (a range along an opposite
// is mirrored onto the axis).
struct CoverBox {
    RzAffineMatrix frame{};
    Vector3 min;
    Vector3 max;

    CoverBox(const Vector3 &origin, const Vector3 &yAxis, const Vector3 &zAxis, const CoverRange &a,
             const CoverRange &b, const CoverRange &c) {
        const Vector3 axes[3] = {yAxis.Cross(zAxis), yAxis, zAxis};
        frame.right = ToRzV3d(axes[0]);
        frame.up = ToRzV3d(axes[1]);
        frame.at = ToRzV3d(axes[2]);
        frame.pos = ToRzV3d(origin);
        float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
        for (const CoverRange *r : {&a, &b, &c}) {
            for (int k = 0; k < 3; ++k) {
                const float d = r->along.Dot(axes[k]);
                if (d > 0.5f) {
                    lo[k] = r->lo;
                    hi[k] = r->hi;
                } else if (d < -0.5f) {
                    lo[k] = -r->hi;
                    hi[k] = -r->lo;
                }
            }
        }
        min = {lo[0], lo[1], lo[2]};
        max = {hi[0], hi[1], hi[2]};
    }
};

// The frame of a heading at p: x right, y up, z forward.
inline RzAffineMatrix CoverHeadingFrame(const Vector3 &p, float heading) {
    const CoverRange none = {kCoverUp, 0.0f, 0.0f};
    return CoverBox(p, kCoverUp, CoverForward(heading), none, none, none).frame;
}

#endif
