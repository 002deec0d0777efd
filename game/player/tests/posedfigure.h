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

// A figure standing at the origin facing +z, every bone with the world's
// axes: the rifle at the right shoulder (gun bone at (-2, 14, 4.5)), its
// muzzle 8 ahead of the right hand pointing +z, the left hand reaching
// forward. A test moves single bones afterwards with PlaceBones.
inline void PoseStanding(HeroSkeletonControl &sk) {
    const BonePlace places[] = {
        {HERO_SK_ROOT, {0, 0, 0}},           {HERO_SK_ROOT2, {0, 0, 0}},
        {HERO_SK_UPPER_BODY, {0, 9, 0}},     {HERO_SK_HIPS, {0, 10, 0}},
        {HERO_SK_SPINE1, {0, 11, 0}},        {HERO_SK_SPINE2, {0, 12.5f, 0}},
        {HERO_SK_SPINE3, {0, 14, 0}},        {HERO_SK_NECK, {0, 15.5f, 0}},
        {HERO_SK_HEAD, {0, 16.5f, 0}},       {HERO_SK_HEAD_END, {0, 18, 0}},
        {HERO_SK_RIGHT_SHOULDER, {-1, 15, 0}}, {HERO_SK_RIGHT_UPPER_ARM, {-2, 15, 0}},
        {HERO_SK_RIGHT_FOREARM, {-2.5f, 13, 2}}, {HERO_SK_RIGHT_HAND, {-2, 14, 4}},
        {HERO_SK_RIGHT_GUN, {-2, 14, 4.5f}}, {HERO_SK_LEFT_SHOULDER, {1, 15, 0}},
        {HERO_SK_LEFT_UPPER_ARM, {2, 15, 0}}, {HERO_SK_LEFT_FOREARM, {2, 13, 2}},
        {HERO_SK_LEFT_HAND, {0, 14, 6}},     {HERO_SK_LEFT_GUN, {0, 14, 6.5f}},
        {HERO_SK_LEFT_THIGH, {1, 9, 0}},     {HERO_SK_LEFT_LOWER_LEG, {1, 5, 0}},
        {HERO_SK_LEFT_FOOT, {1, 1, 0}},      {HERO_SK_LEFT_TOE, {1, 0, 1.5f}},
        {HERO_SK_RIGHT_THIGH, {-1, 9, 0}},   {HERO_SK_RIGHT_LOWER_LEG, {-1, 5, 0}},
        {HERO_SK_RIGHT_FOOT, {-1, 1, 0}},    {HERO_SK_RIGHT_TOE, {-1, 0, 1.5f}},
    };
    PlaceBones(sk, places);
    RzAffineMatrixSetIdentity(&sk.weaponFrame.muzzle);
    sk.weaponFrame.muzzle.pos = {-2, 14.5f, 12};
    sk.weaponFrame.handholdPresent = 0;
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
