/*
 * Keeps a working copy of the hero's bones, lets the frame's code turn them, and puts the summed
 * turns back into the animation's interpolated frames. Link has to build the tree first. In a
 * frame, RestoreAnimatedFrames must come before Refresh, because Refresh takes whatever the frames
 * hold as the animated pose and clears the written marks. TurnBone then adds to a bone's offset
 * and swings the matrices below it, and the pose callback combines the offsets with the saved
 * animated values.
 */
#include "heroskeleton.h"

#include <cmath>
#include <cstddef>

#include "cweapon.h"
#include "probecontext.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "stdkey.h"

// Slots 5 and 6 ("gun_fire2", "gun_fire") have no record, which is why 30 names give 28 bones. The
// order must match the HeroSkeletonBone enum.
const int HeroSkeletonNameIndex[HERO_SKELETON_BONES] = {17, 16, 7,  8,  9,  10, 20, 14, 18, 13, 19, 21, 15, 11,
                                                        12, 4,  22, 23, 24, 25, 26, 27, 28, 29, 3,  2,  1,  0};

namespace {

// Angles here are radians, but RztQuatRotateAxisAngle takes degrees.
const float kSkeletonDegrees = 57.295776f;

// The rows are the images of the x, y and z axes, so the turned vector is their sum weighted by
// v's components.
Vector3 SkeletonRotate(const RzAffineMatrix &p, const Vector3 &v) {
    return ToVector3(p.right) * v.x + ToVector3(p.up) * v.y + ToVector3(p.at) * v.z;
}

// Dot products with the rows apply the transpose, which undoes SkeletonRotate only while the rows
// are orthonormal.
Vector3 SkeletonInAxes(const RzAffineMatrix &p, const Vector3 &v) {
    return {v.Dot(ToVector3(p.right)), v.Dot(ToVector3(p.up)), v.Dot(ToVector3(p.at))};
}

// Rotation and position rows only: the output's flags word stays.
void SkeletonCopyRows(RzAffineMatrix *out, const RzAffineMatrix &from) {
    out->right = from.right;
    out->up = from.up;
    out->at = from.at;
    out->pos = from.pos;
}

} // namespace

// A quarter turn about +y has c = 0, s = 1, t = 1 and gives right = (0, 0, -1), at = (1, 0, 0): +z
// swings to +x. The axis is not normalized here, and a longer or shorter one would scale and skew
// the rows.
void MatrixRotationAxis(RzAffineMatrix *out, const Vector3 &axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const Vector3 &k = axis;
    // Rodrigues: each basis vector v goes to v c + (k × v) s + k (k · v)(1 − c).
    out->right = {c + k.x * k.x * t, k.z * s + k.x * k.y * t, -k.y * s + k.x * k.z * t};
    out->up = {-k.z * s + k.y * k.x * t, c + k.y * k.y * t, k.x * s + k.y * k.z * t};
    out->at = {k.y * s + k.z * k.x * t, -k.x * s + k.z * k.y * t, c + k.z * k.z * t};
    out->pos = {0.0f, 0.0f, 0.0f};
}

void MatrixRotateAboutPivot(const RzAffineMatrix *p, const RzAffineMatrix *m, RzAffineMatrix *out) {
    // The result is built in a local copy because out may be p or m, whose rows are still being
    // read.
    RzAffineMatrix r = *m;
    r.right = ToRzV3d(SkeletonRotate(*p, ToVector3(m->right)));
    r.up = ToRzV3d(SkeletonRotate(*p, ToVector3(m->up)));
    r.at = ToRzV3d(SkeletonRotate(*p, ToVector3(m->at)));
    r.pos = ToRzV3d(PointRotateAboutPivot(p, ToVector3(m->pos)));
    SkeletonCopyRows(out, r);
}

// With the pivot at (1, 0, 0) and a quarter turn about +y, the point (1, 0, 2) has offset (0, 0,
// 2), which turns to (2, 0, 0), so the answer is (3, 0, 0).
Vector3 PointRotateAboutPivot(const RzAffineMatrix *p, const Vector3 &point) {
    const Vector3 pivot = ToVector3(p->pos);
    return pivot + SkeletonRotate(*p, point - pivot);
}

Vector3 PointUnrotateAboutPivot(const RzAffineMatrix *p, const Vector3 &point) {
    const Vector3 pivot = ToVector3(p->pos);
    return pivot + SkeletonInAxes(*p, point - pivot);
}

void MatrixUnrotateAboutPivot(const RzAffineMatrix *p, const RzAffineMatrix *m, RzAffineMatrix *out) {
    RzAffineMatrix r = *m;
    r.right = ToRzV3d(SkeletonInAxes(*p, ToVector3(m->right)));
    r.up = ToRzV3d(SkeletonInAxes(*p, ToVector3(m->up)));
    r.at = ToRzV3d(SkeletonInAxes(*p, ToVector3(m->at)));
    r.pos = ToRzV3d(PointUnrotateAboutPivot(p, ToVector3(m->pos)));
    SkeletonCopyRows(out, r);
}

void HeroBone::RefreshFromSkeleton(HeroBone *first, RzpHAnimSkeleton *skeleton, const RzAffineMatrix *matrices) {
    RztAnimInterp *interpolator = skeleton ? skeleton->interpolator : nullptr;
    // Frames smaller than RzpHAnimInterpFrame cannot be read as one; interp then stays null and
    // the pose write skips the bone.
    const bool framesFit =
        interpolator && interpolator->frameSize >= static_cast<RzInt32>(sizeof(RzpHAnimInterpFrame));
    for (HeroBone *bone = first; bone; bone = bone->nextSibling) {
        bone->offsetRotation = {0.0f, 0.0f, 0.0f, 1.0f};
        bone->offsetTranslation = {0.0f, 0.0f, 0.0f};
        bone->nodeIndex = skeleton ? RzpHAnimIdToIndex(skeleton, static_cast<RzInt32>(bone->nodeId)) : -1;
        // An index past the node count would read beyond the matrices, so it counts as missing.
        if (skeleton && bone->nodeIndex >= skeleton->nodeCount) {
            bone->nodeIndex = -1;
        }
        bone->interp = nullptr;
        if (bone->Present() && matrices) {
            SkeletonCopyRows(&bone->world, matrices[bone->nodeIndex]);
        }
        if (bone->Present() && framesFit) {
            bone->interp = static_cast<RzpHAnimInterpFrame *>(RztAnimInterpGetFrame(interpolator, bone->nodeIndex));
            bone->animRotation = bone->interp->q;
            bone->animTranslation = bone->interp->t;
        }
        bone->written = 0;
        // The walk goes on below a missing bone too, since its children may be present.
        RefreshFromSkeleton(bone->firstChild, skeleton, matrices);
    }
}

void HeroBone::AddOffsetRotation(const Vector3 &localAxis, float angle) {
    // A NaN or infinite angle would spoil the offset for all later turns of the frame.
    if (angle == 0.0f || localAxis.LengthSquared() == 0.0f || !std::isfinite(angle)) {
        return;
    }
    const RzV3d axis = ToRzV3d(localAxis);
    RztQuatRotateAxisAngle(&offsetRotation, &axis, angle * kSkeletonDegrees, 2);
}

// Only the matrices below the joint move; this bone's offset is not changed, so the turn alone
// does not reach the keyframes.
void HeroBone::RotateChildrenAboutJoint(const Vector3 &worldAxis, float angle) {
    if (!firstChild) {
        return;
    }
    RzAffineMatrix pivot;
    MatrixRotationAxis(&pivot, worldAxis, angle);
    // Set after MatrixRotationAxis, which zeroes the position.
    pivot.pos = world.pos;
    RotateTreeAboutPivot(firstChild, pivot);
}

void HeroBone::RotateTreeAboutPivot(HeroBone *first, const RzAffineMatrix &pivot) {
    for (HeroBone *bone = first; bone; bone = bone->nextSibling) {
        MatrixRotateAboutPivot(&pivot, &bone->world, &bone->world);
        RotateTreeAboutPivot(bone->firstChild, pivot);
    }
}

// Moves the world positions only; offsetTranslation, which the pose write reads, is left alone.
void HeroBone::TranslateTree(HeroBone *first, const Vector3 &v) {
    for (HeroBone *bone = first; bone; bone = bone->nextSibling) {
        bone->world.pos = ToRzV3d(ToVector3(bone->world.pos) + v);
        TranslateTree(bone->firstChild, v);
    }
}

void HeroBone::WriteOffsetsToKeyframes(HeroBone *root) {
    for (HeroBone *bone = root; bone; bone = bone->nextSibling) {
        if (bone->interp) {
            // Built from the saved animated rotation and not from the frame's current value, so a
            // second call writes the same pose instead of adding the offset twice.
            RztQuatMultiply(&bone->interp->q, &bone->animRotation, &bone->offsetRotation);
            bone->interp->t = {bone->animTranslation.x + bone->offsetTranslation.x,
                               bone->animTranslation.y + bone->offsetTranslation.y,
                               bone->animTranslation.z + bone->offsetTranslation.z};
            bone->writtenRotation = bone->interp->q;
            bone->writtenTranslation = bone->interp->t;
            bone->written = 1;
        }
        WriteOffsetsToKeyframes(bone->firstChild);
    }
}

void HeroWeaponFrame::RotateAboutPivot(const RzAffineMatrix &pivot) {
    MatrixRotateAboutPivot(&pivot, &muzzle, &muzzle);
    // Without a handhold the stored point is stale, so it is not carried along.
    if (handholdPresent) {
        handhold = PointRotateAboutPivot(&pivot, handhold);
    }
}

void HeroWeaponFrame::Translate(const Vector3 &v) {
    muzzle.pos = ToRzV3d(ToVector3(muzzle.pos) + v);
    if (handholdPresent) {
        handhold += v;
    }
}

void HeroSkeletonControl::Link(const std::int32_t (&boneIds)[30]) {
    for (int i = 0; i < HERO_SKELETON_BONES; ++i) {
        HeroBone &b = bones[i];
        // Clearing the record also drops its child and sibling pointers, so linking again starts
        // from an empty tree.
        b = HeroBone{};
        RzAffineMatrixSetIdentity(&b.world);
        b.nodeIndex = -1;
        b.nodeId = static_cast<std::uint32_t>(boneIds[HeroSkeletonNameIndex[i]]);
        b.offsetRotation = {0.0f, 0.0f, 0.0f, 1.0f};
        b.animRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    // Each child goes to the head of its parent's list, so the hips end with
    // right thigh, left thigh, spine and the neck with left shoulder, right
    // shoulder, head.
    static const int kLinks[][2] = {{7, 6},   {6, 5},   {5, 4},   {4, 3},   {12, 11}, {11, 10}, {10, 9},
                                    {9, 8},   {0, 1},   {1, 2},   {3, 2},   {8, 2},   {2, 15},  {15, 14},
                                    {14, 13}, {19, 18}, {18, 17}, {17, 16}, {23, 22}, {22, 21}, {21, 20},
                                    {13, 24}, {16, 24}, {20, 24}, {24, 25}, {25, 26}, {26, 27}};
    // Each record except the root is a child exactly once. A second row for the same child would
    // overwrite its nextSibling and break the first parent's list.
    for (const auto &link : kLinks) {
        HeroBone &child = bones[link[0]];
        HeroBone &parent = bones[link[1]];
        child.nextSibling = parent.firstChild;
        parent.firstChild = &child;
    }
    // The limits are 45 degrees up and 20 degrees down, in radians.
    pitchUpperLimit = 0.7853982f;
    pitchLowerLimit = -0.34906587f;
    aimBlendWeight = raiseHoldTimer = raiseAmount = leftFootLift = rightFootLift = aimWeight = 0.0f;
    footLiftLimit = 7.0f;
    RzAffineMatrixSetIdentity(&weaponFrame.muzzle);
    weaponFrame.handhold = {0.0f, 0.0f, 0.0f};
    weaponFrame.handholdPresent = 0;
}

void HeroSkeletonControl::Refresh(RzpHAnimSkeleton *skeleton, CWeapon *weapon) {
    if (weapon) {
        // Without a fire matrix the muzzle keeps its last value, whereas a missing handhold is
        // marked absent below.
        if (const RzAffineMatrix *fire = weapon->GetFireMatrix()) {
            SkeletonCopyRows(&weaponFrame.muzzle, *fire);
        }
        const RzV3d *hold = weapon->GetHandholdPosition();
        weaponFrame.handholdPresent = hold ? 1 : 0;
        if (hold) {
            weaponFrame.handhold = ToVector3(*hold);
        }
    }
    if (skeleton) {
        HeroBone::RefreshFromSkeleton(&bones[HERO_SK_ROOT], skeleton, RzpHAnimSkeletonGetMatrices(skeleton));
    }
}

void HeroSkeletonControl::RestoreAnimatedFrames() {
    for (HeroBone &bone : bones) {
        if (!bone.written || !bone.interp) {
            continue;
        }
        RztQuat &q = bone.interp->q;
        RzV3d &t = bone.interp->t;
        const RztQuat &wq = bone.writtenRotation;
        const RzV3d &wt = bone.writtenTranslation;
        // Exact comparison works because the written values were copied from the frame itself. Any
        // difference means the animation has stored a new pose, which must be kept.
        if (q.x == wq.x && q.y == wq.y && q.z == wq.z && q.w == wq.w && t.x == wt.x && t.y == wt.y && t.z == wt.z) {
            q = bone.animRotation;
            t = bone.animTranslation;
        }
        bone.written = 0;
    }
}

void HeroSkeletonControl::TurnBone(int record, const Vector3 &worldAxis, float angle, bool carriesWeapon) {
    HeroBone &bone = bones[record];
    if (!bone.Present() || angle == 0.0f || !std::isfinite(angle) || worldAxis.LengthSquared() == 0.0f) {
        return;
    }
    // The bone's own world rows are left unturned on purpose of the order R ⊗ O: a later turn of
    // the same bone needs its axis in these same axes. Turning them here as well would count the
    // earlier turn twice.
    bone.AddOffsetRotation(ProbeDirToLocal(&bone.world, worldAxis), angle);
    RzAffineMatrix pivot;
    MatrixRotationAxis(&pivot, worldAxis, angle);
    pivot.pos = bone.world.pos;
    HeroBone::RotateTreeAboutPivot(bone.firstChild, pivot);
    if (carriesWeapon) {
        weaponFrame.RotateAboutPivot(pivot);
    }
}

// Zero and non-finite angles are dropped by AddOffsetRotation, so only presence is checked here.
void HeroSkeletonControl::TurnBoneOffsetOnly(int record, const Vector3 &worldAxis, float angle) {
    HeroBone &bone = bones[record];
    if (bone.Present()) {
        bone.AddOffsetRotation(ProbeDirToLocal(&bone.world, worldAxis), angle);
    }
}

// With null user data the frames keep their animated pose.
void HeroSkeletonPoseCallback(RzpHAnimSkeleton *, void *user) {
    if (HeroSkeletonControl *control = static_cast<HeroSkeletonControl *>(user)) {
        HeroBone::WriteOffsetsToKeyframes(&control->bones[HERO_SK_ROOT]);
    }
}

// With frames of 0.0625 a blocked weapon rises 0.0625, 0.125, 0.1875, then stops at 0.2. Once free
// with holdTime 0.125 it waits two frames, then falls 0.1375, 0.075, 0.0125, -0.05. The frame that
// crosses zero still answers true; the next one answers false.
bool HeroSkeletonControl::StepWeaponRaise(bool blocked, float holdTime, float frameTime) {
    if (blocked) {
        raiseAmount = std::fmin(raiseAmount + frameTime, 0.2f);
        raiseHoldTimer = 0.0f;
        return false;
    }
    if (!(raiseAmount > 0.0f)) {
        return false;
    }
    // The timer counts free frames only, as a blocked frame sets it back to 0, even midway through
    // the lowering.
    if (raiseHoldTimer < holdTime) {
        raiseHoldTimer += frameTime;
    } else {
        raiseAmount -= frameTime;
    }
    return true;
}
