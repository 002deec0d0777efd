/*
 * Stores knots in one growing array per path and derives a cubic for each segment from them. Edits
 * change the raw knot data and then call Rebuild, which works out the tangents first and the
 * coefficients and lengths after them. Paths made by CreateSplinePath sit in a global doubly
 * linked list, newest first, which the find and walk functions follow. Nothing here locks the list
 * or the knots.
 */
#include "splinepath.h"

#include <cstring>
#include <new>

#include "fwmath.h"
#include "plcore/bamatrix.h"

namespace {

// The list's sentinel: its next link is the first path. Only the links are
// used, so it is a bare pair and not a path.
struct PathListHead {
    SplinePath *first = nullptr;
};
PathListHead pathList;

// The tangent rule shared by the three quantities (open ends take the full
// difference, inner knots and closed paths half the central difference).
template <typename T>
T Tangent(const T &previous, const T &next, bool half) {
    // For values 0, 2, 6 on an open path the tangents are 2 (full, first knot), 3 (half of 6 - 0)
    // and 4 (full, last knot).
    T d = next - previous;
    return half ? d * 0.5f : d;
}

template <typename T>
void Coefficients(const T &xi, const T &xj, const T &ti, const T &tj, T *a, T *b) {
    *b = xj * 3.0f - tj - ti * 2.0f - xi * 3.0f;
    *a = xj - *b - ti - xi;
}

} // namespace

void SplineKnot::Set(const RzAffineMatrix *matrix, float v) {
    position = ToVector3(matrix->pos);
    up = ToVector3(matrix->up);
    value = v;
}

Vector3 SplineKnot::PositionAt(float t) const {
    return ((positionA * t + positionB) * t + positionTangent) * t + position;
}

SplinePath::SplinePath(const char *name) : name_(MemCopyText(name)) {}

SplinePath::~SplinePath() { Destroy(); }

// Pointers and count are cleared as they are released, so the destructor can run after an explicit
// Destroy without freeing anything twice.
void SplinePath::Destroy() {
    MemFree(knots_);
    knots_ = nullptr;
    count_ = 0;
    MemFree(name_);
    name_ = nullptr;
    Unlink();
}

void SplinePath::Link() {
    next_ = pathList.first;
    prev_ = nullptr;
    if (next_) {
        next_->prev_ = this;
    }
    pathList.first = this;
}

// Does nothing for a path that was never linked: both links are null and the list does not start
// with it. CreateSplinePath relies on this when it destroys a path before linking it.
void SplinePath::Unlink() {
    if (prev_) {
        prev_->next_ = next_;
    } else if (pathList.first == this) {
        pathList.first = next_;
    }
    if (next_) {
        next_->prev_ = prev_;
    }
    next_ = prev_ = nullptr;
}

int SplinePath::FindNearestKnot(const Vector3 &point) const {
    float best = kSearchBound;
    int found = -1;
    for (unsigned i = 0; i < count_; ++i) {
        const float d = (knots_[i].position - point).LengthSquared();
        if (d < best) {
            best = d;
            found = static_cast<int>(i);
        }
    }
    return found;
}

SplineKnot *SplinePath::AddKnot(const RzAffineMatrix *matrix, float value) {
    // The array grows by one knot per call into a fresh block, so pointers to earlier knots become
    // invalid. The old block is freed only after its knots are copied, which leaves the path
    // intact if the allocation fails.
    SplineKnot *grown = static_cast<SplineKnot *>(MemAlloc(sizeof(SplineKnot) * (count_ + 1)));
    if (!grown) {
        return nullptr;
    }
    // The new knot starts with event id 0 and zero coefficients; for a lone knot these stay,
    // because Rebuild skips paths with fewer than two knots.
    std::memset(grown, 0, sizeof(SplineKnot) * (count_ + 1));
    if (count_) {
        std::memcpy(grown, knots_, sizeof(SplineKnot) * count_);
    }
    MemFree(knots_);
    knots_ = grown;
    SplineKnot *added = &knots_[count_++];
    added->Set(matrix, value);
    Rebuild();
    return added;
}

void SplinePath::RemoveKnotNear(const Vector3 &point) {
    // An empty path has nothing to remove (count − 1 would wrap).
    if (count_ == 0) {
        return;
    }
    const int i = FindNearestKnot(point);
    // For the last knot, or for -1, there is nothing to shift and lowering the count drops the
    // last knot. The block keeps its size.
    if (i >= 0 && static_cast<unsigned>(i) < count_ - 1) {
        std::memmove(&knots_[i], &knots_[i + 1], sizeof(SplineKnot) * (count_ - 1 - i));
    }
    --count_;
    Rebuild();
}

void SplinePath::SetKnotValue(const RzAffineMatrix *matrix, float value) {
    const int i = FindNearestKnot(ToVector3(matrix->pos));
    if (i >= 0) {
        // Position and up vector are replaced along with the value, so the knot snaps to the
        // matrix; its event id is kept.
        knots_[i].Set(matrix, value);
        Rebuild();
    }
}

void SplinePath::MoveKnot(const RzAffineMatrix *oldMatrix, const RzAffineMatrix *newMatrix) {
    const int i = FindNearestKnot(ToVector3(oldMatrix->pos));
    if (i >= 0) {
        knots_[i].Set(newMatrix, 1.0f);
        Rebuild();
    }
}

void SplinePath::SetClosed(bool closed) {
    const std::uint8_t flag = closed ? 1 : 0;
    if (flag != closed_) {
        closed_ = flag;
        Rebuild();
    }
}

void SplinePath::Rebuild() {
    const unsigned n = count_;
    if (n < 2) {
        return;
    }
    ++rebuilds_;
    const bool closed = closed_ != 0;
    // All tangents must be ready before the segment loop, since each segment also needs the
    // tangent of the knot at its far end.
    for (unsigned i = 0; i < n; ++i) {
        unsigned before;
        unsigned after;
        bool half = true;
        if (closed) {
            // Adding n first keeps the unsigned index from wrapping below zero: with n = 4, knot 0
            // gets neighbour 3. In a closed path of two knots both neighbours are the same knot,
            // so the tangents are zero.
            before = (i + n - 1) % n;
            after = (i + 1) % n;
        } else if (i == 0) {
            before = 0;
            after = 1;
            half = false;
        } else if (i == n - 1) {
            before = n - 2;
            after = n - 1;
            half = false;
        } else {
            before = i - 1;
            after = i + 1;
        }
        SplineKnot &k = knots_[i];
        k.positionTangent = Tangent(knots_[before].position, knots_[after].position, half);
        k.upTangent = Tangent(knots_[before].up, knots_[after].up, half);
        k.valueTangent = Tangent(knots_[before].value, knots_[after].value, half);
    }
    const unsigned segments = closed ? n : n - 1;
    totalLength_ = 0.0f;
    // An open path has no segment after its last knot, so its length is cleared here; on a closed
    // path the loop below overwrites it with the length back to knot 0.
    knots_[n - 1].segmentLength = 0.0f;
    for (unsigned i = 0; i < segments; ++i) {
        SplineKnot &k = knots_[i];
        const SplineKnot &j = knots_[(i + 1) % n];
        Coefficients(k.position, j.position, k.positionTangent, j.positionTangent, &k.positionA, &k.positionB);
        Coefficients(k.up, j.up, k.upTangent, j.upTangent, &k.upA, &k.upB);
        Coefficients(k.value, j.value, k.valueTangent, j.valueTangent, &k.valueA, &k.valueB);
        // 100 samples at t = 0.01 … 1.00.
        float length = 0.0f;
        Vector3 last = k.position;
        // Sums 100 straight chords, so a curved segment measures slightly shorter than its true
        // arc.
        for (int s = 1; s <= 100; ++s) {
            const Vector3 p = k.PositionAt(static_cast<float>(s) * 0.01f);
            length += (p - last).Length();
            last = p;
        }
        k.segmentLength = length;
        totalLength_ += length;
    }
}

SplinePath *FindSplinePath(const char *name) {
    if (!name) {
        return nullptr;
    }
    // When several paths share a name, the one linked last is found, because new paths go to the
    // front.
    for (SplinePath *p = pathList.first; p; p = p->next_) {
        if (p->name_ && std::strcmp(p->name_, name) == 0) {
            return p;
        }
    }
    return nullptr;
}

SplinePath *CreateSplinePath(const char *name) {
    void *block = MemAlloc(sizeof(SplinePath));
    if (!block) {
        return nullptr;
    }
    SplinePath *path = new (block) SplinePath(name);
    // A name was given but could not be copied, which counts as out of memory. A null name is
    // allowed and gives a path that cannot be found by name.
    if (name && !path->name_) {
        path->~SplinePath();
        MemFree(block);
        return nullptr;
    }
    path->Link();
    return path;
}

void DeleteSplinePath(SplinePath *path) {
    if (path) {
        // The object was built by placement new in a MemAlloc block, so it takes an explicit
        // destructor call and MemFree, not delete.
        path->~SplinePath();
        MemFree(path);
    }
}

SplinePath *FirstSplinePath() { return pathList.first; }

// Reads the link from the path itself, so a loop that deletes paths must fetch the next one first.
SplinePath *NextSplinePath(SplinePath *path) { return path ? path->next_ : nullptr; }
