// The hero's skeleton control: a private copy of 28 bones of the animated
// skeleton, each with its posed world matrix and a correction (an offset
// rotation and translation). The aiming, looking and foot code turns bones
// about their joints during the frame; each turn is kept in the bone's
// offset and carried at once into the world matrices below it, so the next
// turn sees the corrected pose. At the end of the frame a pose callback
// of the controller writes the offsets into the interpolated frames. Also the small pivot and frame routines the aiming shares.
#ifndef HEROSKELETON_H
#define HEROSKELETON_H

#include <cstdint>

#include "plcore/bamatrix.h"
#include "rztquat.h"
#include "vector3.h"

class CWeapon;
struct RzpHAnimInterpFrame;
struct RzpHAnimSkeleton;

// The bone records, in table order.
enum HeroSkeletonBone : int {
    HERO_SK_HEAD_END,
    HERO_SK_HEAD,
    HERO_SK_NECK,
    HERO_SK_RIGHT_SHOULDER,
    HERO_SK_RIGHT_UPPER_ARM,
    HERO_SK_RIGHT_FOREARM,
    HERO_SK_RIGHT_HAND,
    HERO_SK_RIGHT_GUN,  // "M60"
    HERO_SK_LEFT_SHOULDER,
    HERO_SK_LEFT_UPPER_ARM,
    HERO_SK_LEFT_FOREARM,
    HERO_SK_LEFT_HAND,
    HERO_SK_LEFT_GUN,  // "M60_2"
    HERO_SK_SPINE1,
    HERO_SK_SPINE2,
    HERO_SK_SPINE3,
    HERO_SK_LEFT_THIGH,
    HERO_SK_LEFT_LOWER_LEG,
    HERO_SK_LEFT_FOOT,
    HERO_SK_LEFT_TOE,
    HERO_SK_RIGHT_THIGH,
    HERO_SK_RIGHT_LOWER_LEG,
    HERO_SK_RIGHT_FOOT,
    HERO_SK_RIGHT_TOE,
    HERO_SK_HIPS,
    HERO_SK_UPPER_BODY,  // "Move_UPPERBODY"
    HERO_SK_ROOT2,
    HERO_SK_ROOT,
    HERO_SKELETON_BONES
};

// Each record's slot in the hero's 30-entry bone-id table.
extern const int HeroSkeletonNameIndex[HERO_SKELETON_BONES];

struct HeroBone {
    RzAffineMatrix world;  // posed, then corrected during the frame
    std::int32_t nodeIndex;  // −1: the skeleton lacks the node; the bone is then left alone
    std::uint32_t nodeId;
    HeroBone *firstChild;
    HeroBone *nextSibling;
    RzpHAnimInterpFrame *interp;  // the node's interpolated frame, null when missing
    RztQuat animRotation;
    RzV3d animTranslation;
    RztQuat offsetRotation;
    RzV3d offsetTranslation;
    // What the last pose wrote into the frame (see RestoreAnimatedFrames).
    RztQuat writtenRotation;
    RzV3d writtenTranslation;
    std::uint8_t written;

    bool Present() const { return nodeIndex >= 0; }
    Vector3 Position() const { return ToVector3(world.pos); }
    // The bone, its descendants and its following siblings (depth first):
    // offsets cleared, node index looked up, world matrix and animated
    // frame read from the skeleton.
    static void RefreshFromSkeleton(HeroBone *first, RzpHAnimSkeleton *skeleton, const RzAffineMatrix *matrices);
    // Composes a turn about the axis (in the bone's own axes) onto the
    // offset: R ⊗ O. Nothing for a zero axis or angle.
    void AddOffsetRotation(const Vector3 &localAxis, float angle);
    // Turns every descendant's world matrix about the bone's position.
    void RotateChildrenAboutJoint(const Vector3 &worldAxis, float angle);
    // The pivot's turn applied to the bone, its descendants and its
    // following siblings with theirs.
    static void RotateTreeAboutPivot(HeroBone *first, const RzAffineMatrix &pivot);
    static void TranslateTree(HeroBone *first, const Vector3 &v);
    // Writes A ⊗ O and the animated translation plus the offset into every
    // present bone's interpolated frame, from this bone down.
    static void WriteOffsetsToKeyframes(HeroBone *root);
};

// The held weapon's muzzle and the point the free hand holds.
struct HeroWeaponFrame {
    RzAffineMatrix muzzle;
    Vector3 handhold;
    std::uint8_t handholdPresent;

    void RotateAboutPivot(const RzAffineMatrix &pivot);
    void Translate(const Vector3 &v);
};

struct HeroSkeletonControl {
    float pitchUpperLimit;
    float pitchLowerLimit;
    float aimBlendWeight;
    float raiseHoldTimer;
    float raiseAmount;
    float leftFootLift;
    float rightFootLift;
    float footLiftLimit;
    float aimWeight;
    HeroWeaponFrame weaponFrame;
    HeroBone bones[HERO_SKELETON_BONES];

    // Node ids from the hero's bone-id table, the tree's links, the limits
    // and weights at their starting values.
    void Link(const std::int32_t (&boneIds)[30]);
    // The weapon frame from the held weapon (none: the frame is left), every
    // bone from the posed skeleton (null: nothing but the weapon).
    void Refresh(RzpHAnimSkeleton *skeleton, CWeapon *weapon);
    // Frames that still hold what the last pose wrote (the animation was
    // not stepped since: a step of 0 does not interpolate) get their
    // animated values back, so a pose is never corrected twice.
    void RestoreAnimatedFrames();
    // A bone turned about its joint by angle (radians) about a unit world
    // axis: its offset, its descendants and, when it carries the weapon, the
    // weapon frame. Nothing for a missing bone.
    void TurnBone(int record, const Vector3 &worldAxis, float angle, bool carriesWeapon);
    // The offset alone: the descendants show it only in the final pose.
    void TurnBoneOffsetOnly(int record, const Vector3 &worldAxis, float angle);
    // One frame of a blocked weapon's raise: while blocked it rises by the
    // frame time up to 0.2 and its hold starts again; once free it stays up
    // for holdTime, then comes down by the frame time (it may end a little
    // below 0, which is lowered). True when the weapon is still raised but
    // no longer blocked, so it must be kept from firing this frame.
    bool StepWeaponRaise(bool blocked, float holdTime, float frameTime);
    Vector3 Position(int record) const { return bones[record].Position(); }
    const RzAffineMatrix &World(int record) const { return bones[record].world; }
};

// The controller's pose callback: the offsets of the control (user data)
// into the keyframes; the skeleton argument is not read.
void HeroSkeletonPoseCallback(RzpHAnimSkeleton *skeleton, void *user);

// A rotation by angle (radians, right-handed) about a unit axis; position 0.
void MatrixRotationAxis(RzAffineMatrix *out, const Vector3 &axis, float angle);
// out: M's axes turned by P's rotation, its position turned about P's. out
// may be P or M.
void MatrixRotateAboutPivot(const RzAffineMatrix *p, const RzAffineMatrix *m, RzAffineMatrix *out);
// The point turned about P's position by P's rotation.
Vector3 PointRotateAboutPivot(const RzAffineMatrix *p, const Vector3 &point);
// The inverse for an orthonormal P: P's position plus the point's offset
// expressed in P's axes.
Vector3 PointUnrotateAboutPivot(const RzAffineMatrix *p, const Vector3 &point);
// M's axes expressed in P's axes; position as PointUnrotateAboutPivot. out
// may be P or M.
void MatrixUnrotateAboutPivot(const RzAffineMatrix *p, const RzAffineMatrix *m, RzAffineMatrix *out);

#endif
