// Hand-posed figures for the skeleton tests: bone records set at chosen
// points with the world's axes and no correction yet, and the check that a
// pose stayed finite.
#ifndef POSEDFIGURE_H
#define POSEDFIGURE_H

#include <cmath>
#include <cstddef>

#include "heroskeleton.h"
#include "vector3.h"

namespace posedfigure {

struct BonePlace {
    int bone;
    Vector3 at;
};

// Each listed bone at its point, axes those of the world, no offsets.
template <std::size_t N> void PlaceBones(HeroSkeletonControl &sk, const BonePlace (&places)[N]) {
    for (const BonePlace &p : places) {
        HeroBone &b = sk.bones[p.bone];
        RzAffineMatrixSetIdentity(&b.world);
        b.world.pos = ToRzV3d(p.at);
        b.nodeIndex = p.bone;
        b.offsetRotation = {0, 0, 0, 1};
        b.offsetTranslation = {0, 0, 0};
    }
}

inline bool Finite(const RzAffineMatrix &m) {
    for (const RzV3d &v : {m.right, m.up, m.at, m.pos}) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return false;
        }
    }
    return true;
}

}  // namespace posedfigure

#endif
