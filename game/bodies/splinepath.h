// Named spline paths: piecewise cubic (Hermite) curves through the knots
// that level data places, with Catmull-Rom tangents, an interpolated up
// vector and value, and the arc length of each segment. The paths of the
// program share one list; any change to a path (its knots, their values,
// opening or closing it) rebuilds it whole.
#ifndef SPLINEPATH_H
#define SPLINEPATH_H

#include <cstdint>

#include "vector3.h"

struct RzAffineMatrix;

// One knot and the segment that starts at it. For each quantity X (position,
// up vector, value) the segment is X(t) = ((A t + B) t + T) t + X_i for t in
// [0, 1], so X(0) is this knot's value and X(1) the next knot's.
struct SplineKnot {
    Vector3 positionA;
    Vector3 positionB;
    Vector3 positionTangent;
    Vector3 position;
    Vector3 upA;
    Vector3 upB;
    Vector3 upTangent;
    Vector3 up;
    float valueA;
    float valueB;
    float valueTangent;
    float value;
    // Arc length from this knot to the next (0 on the last knot of an open
    // path).
    float segmentLength;
    // Game event id stored with the knot; 0 = none. Nothing sends it.
    std::uint32_t eventId;

    // Position := the matrix's position row, up := its up row, value :=
    // value. Coefficients, tangents and length wait for the rebuild.
    void Set(const RzAffineMatrix *matrix, float value);
    // The position on this knot's segment at t (0 to 1).
    Vector3 PositionAt(float t) const;
};

static_assert(sizeof(SplineKnot) == 30 * 4, "a knot is 30 words");

class SplinePath {
public:
    // Searches stop at this squared distance: farther knots are never found.
    static constexpr float kSearchBound = 1234567936.0f;

    // An empty, open path with a copy of name (null: no name); not linked.
    explicit SplinePath(const char *name);
    ~SplinePath();
    SplinePath(const SplinePath &) = delete;
    SplinePath &operator=(const SplinePath &) = delete;

    // Frees the knots and the name and takes the path out of the list (the
    // object itself stays for its owner to delete).
    void Destroy();

    // The knot nearest to point (strictly nearer wins, so of equals the
    // first), or −1 for an empty path or when none lies within the bound.
    int FindNearestKnot(const Vector3 &point) const;
    // Appends a knot set from matrix and value and rebuilds. Returns the new
    // knot, valid until the next change of the path; null when memory ran
    // out (the path is unchanged).
    SplineKnot *AddKnot(const RzAffineMatrix *matrix, float value);
    // Removes the knot nearest to point; with none within the bound the last
    // knot goes. Nothing for an empty path. Rebuilds.
    void RemoveKnotNear(const Vector3 &point);
    // Sets the knot nearest to the matrix position from matrix and value;
    // nothing when none lies within the bound.
    void SetKnotValue(const RzAffineMatrix *matrix, float value);
    // Sets the knot nearest to the old position from the new matrix, value
    // 1.0; nothing when none lies within the bound.
    void MoveKnot(const RzAffineMatrix *oldMatrix, const RzAffineMatrix *newMatrix);
    // Stores the flag and rebuilds only when it changes.
    void SetClosed(bool closed);
    // Tangents, coefficients and lengths of every segment; nothing for fewer
    // than two knots.
    void Rebuild();

    unsigned GetKnotCount() const { return count_; }
    SplineKnot *GetKnot(unsigned i) { return i < count_ ? &knots_[i] : nullptr; }
    const SplineKnot *GetKnot(unsigned i) const { return i < count_ ? &knots_[i] : nullptr; }
    bool IsClosed() const { return closed_ != 0; }
    float GetTotalLength() const { return totalLength_; }
    const char *GetName() const { return name_; }
    // Times Rebuild did its work (for tests of what rebuilds).
    unsigned GetRebuildCount() const { return rebuilds_; }

private:
    friend SplinePath *FindSplinePath(const char *name);
    friend SplinePath *CreateSplinePath(const char *name);
    friend SplinePath *FirstSplinePath();
    friend SplinePath *NextSplinePath(SplinePath *path);

    void Link();
    void Unlink();

    SplinePath *next_ = nullptr;
    SplinePath *prev_ = nullptr;
    unsigned count_ = 0;
    SplineKnot *knots_ = nullptr;
    std::uint8_t closed_ = 0;
    float totalLength_ = 0.0f;
    char *name_ = nullptr;
    unsigned rebuilds_ = 0;
};

// The first path of the list whose name equals name exactly (with case);
// null names never match. Null when none.
SplinePath *FindSplinePath(const char *name);
// A new path linked at the front of the list; null when memory ran out.
SplinePath *CreateSplinePath(const char *name);
// Destroys a path of CreateSplinePath and frees it; null is ignored.
void DeleteSplinePath(SplinePath *path);
// Walks the list from the front: null at the end.
SplinePath *FirstSplinePath();
SplinePath *NextSplinePath(SplinePath *path);

#endif
