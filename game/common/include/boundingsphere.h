// BoundingSphere: the centre and radius that every physics body keeps
// around itself, tested before any exact test.
#ifndef BOUNDINGSPHERE_H
#define BOUNDINGSPHERE_H

#include "vector3.h"

struct BoundingSphere {
    Vector3 centre;
    float radius;

    // |p − centre|² <= radius² (the surface counts as inside).
    bool ContainsPoint(const Vector3 &p) const {
        return (p - centre).LengthSquared() <= radius * radius;
    }
    // |centre − other centre|² <= (radius + other radius)² (touching counts).
    bool Overlaps(const BoundingSphere &other) const {
        const float reach = radius + other.radius;
        return (centre - other.centre).LengthSquared() <= reach * reach;
    }
    // True when the segment a-b comes within the radius (a point segment is
    // tested as the point a).
    bool HitsSegment(const Vector3 &a, const Vector3 &b) const;
    // Grows this sphere to enclose the other; an empty sphere (radius not
    // above 0) takes the other, an empty other changes nothing.
    void Merge(const BoundingSphere &other);
};

#endif
