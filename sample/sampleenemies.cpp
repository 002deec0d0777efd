// The enemies' part of the sample data (see sampleenemies.h).
#include "sampleenemies.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "enemyanimtable.h"
#include "sampleanimation.h"
#include "samplecomradedown.h"
#include "samplefigure.h"
#include "samplelocomotion.h"

namespace sample {

namespace {

// The skeleton: the 31 enemy joints and the weapon bone. The figure faces
// +z, its left at +x, feet at the origin, about 17 units tall.
const FigureBone kEnemyBones[] = {
    {"joint_Hips", -1, 0.0f, 8.0f, 0.0f},              // 0
    {"joint_LeftThigh", 0, 1.0f, -0.4f, 0.0f},         // 1
    {"joint_LeftLowerLeg", 1, 0.0f, -3.7f, 0.0f},      // 2
    {"joint_LeftPivotEnd", 2, 0.0f, -0.5f, -0.5f},     // 3
    {"joint_LeftFoot", 2, 0.0f, -3.5f, 0.0f},          // 4
    {"joint_LeftToe", 4, 0.0f, -0.4f, 1.2f},           // 5
    {"joint_LeftToeEnd", 5, 0.0f, 0.0f, 0.6f},         // 6
    {"joint_Spine1", 0, 0.0f, 1.0f, 0.0f},             // 7
    {"joint_Spine2", 7, 0.0f, 1.5f, 0.0f},             // 8
    {"joint_Spine3", 8, 0.0f, 1.5f, 0.0f},             // 9
    {"joint_Neck", 9, 0.0f, 2.0f, 0.0f},               // 10
    {"joint_Head", 10, 0.0f, 0.8f, 0.0f},              // 11
    {"joint_HeadEnd", 11, 0.0f, 2.4f, 0.0f},           // 12
    {"joint_LeftShoulder", 9, 0.8f, 1.6f, 0.0f},       // 13
    {"joint_LeftUpperArm", 13, 1.2f, 0.0f, 0.0f},      // 14
    {"joint_LeftForearm1", 14, 0.0f, -1.3f, 0.0f},     // 15
    {"joint_LeftForearm2", 15, 0.0f, -1.3f, 0.0f},     // 16
    {"joint_LeftHand", 16, 0.0f, -2.4f, 0.0f},         // 17
    {"joint_Lefthandparented", 17, 0.0f, -0.6f, 0.0f}, // 18
    {"joint_RightShoulder", 9, -0.8f, 1.6f, 0.0f},     // 19
    {"joint_RightUpperArm", 19, -1.2f, 0.0f, 0.0f},    // 20
    {"joint_RightForearm1", 20, 0.0f, -1.3f, 0.0f},    // 21
    {"joint_RightForearm2", 21, 0.0f, -1.3f, 0.0f},    // 22
    {"joint_RightHand", 22, 0.0f, -2.4f, 0.0f},        // 23
    {"joint_RightFingers", 23, 0.0f, -0.6f, 0.0f},     // 24
    {"MP47", 23, 0.0f, -0.6f, 0.4f, true},             // 25 (the gun's barrel forward)
    {"joint_RightThigh", 0, -1.0f, -0.4f, 0.0f},       // 26
    {"joint_RightLowerLeg", 26, 0.0f, -3.7f, 0.0f},    // 27
    {"joint_RightPivotEnd", 27, 0.0f, -0.5f, -0.5f},   // 28
    {"joint_RightFoot", 27, 0.0f, -3.5f, 0.0f},        // 29
    {"joint_RightToe", 29, 0.0f, -0.4f, 1.2f},         // 30
    {"joint_RightToeEnd", 30, 0.0f, 0.0f, 0.6f},       // 31
};
enum {
    EB_HIPS = 0, EB_L_THIGH = 1, EB_L_LOWER = 2, EB_L_FOOT = 4, EB_SPINE1 = 7, EB_NECK = 10, EB_HEAD = 11,
    EB_L_UPPER = 14, EB_L_FORE = 15, EB_L_HAND = 17, EB_R_UPPER = 20, EB_R_FORE = 21, EB_R_HAND = 23, EB_GUN = 25,
    EB_R_THIGH = 26, EB_R_LOWER = 27, EB_R_FOOT = 29,
};

const Figure kEnemyFigure(kEnemyBones);

// The cloth of each generated outfit (outfit 0 is the body model's own).
const RzRGBA kOutfitCloth[kSampleOutfitCount] = {
    {150, 120, 70, 255}, {40, 50, 100, 255}, {70, 105, 50, 255}, {115, 115, 125, 255}};
// The skin of each face; the mask is black cloth.
const RzRGBA kFaceSkin[kSampleFaceCount] = {{170, 120, 90, 255},  {150, 100, 70, 255},  {190, 140, 100, 255},
                                            {30, 30, 30, 255},    {220, 190, 150, 255}, {200, 170, 130, 255},
                                            {230, 200, 160, 255}, {235, 200, 180, 255}};
// Each hat: its colour and its box about the head joint (a helmet wide and
// low, a beret flat, a fur hat tall).
const struct {
    RzRGBA colour;
    RzV3d low, high;
} kHats[kSampleHatCount] = {
    {{220, 210, 190, 255}, {-1.1f, 2.0f, -1.2f}, {1.1f, 2.8f, 1.2f}},   // head wrap
    {{120, 30, 30, 255}, {-1.2f, 2.3f, -1.2f}, {1.0f, 2.7f, 1.2f}},     // beret
    {{80, 90, 60, 255}, {-1.3f, 1.9f, -1.4f}, {1.3f, 3.0f, 1.4f}},      // helmet
    {{60, 70, 50, 255}, {-1.3f, 1.9f, -1.4f}, {1.3f, 3.1f, 1.4f}},      // helmet
    {{100, 90, 60, 255}, {-1.0f, 2.3f, -1.1f}, {1.0f, 2.9f, 1.3f}},     // small hat
    {{30, 80, 40, 255}, {-1.2f, 2.3f, -1.2f}, {1.0f, 2.7f, 1.2f}},      // beret
    {{90, 60, 40, 255}, {-1.2f, 2.2f, -1.3f}, {1.2f, 3.8f, 1.3f}},      // fur hat
};

// The uniform's boxes at rest, then a small block on every other bone so
// that the skin weights all of them.
std::vector<FigureBox> EnemyBodyPieces(RzRGBA cloth = kOutfitCloth[0], bool withJoints = true) {
    const RzRGBA skin = {170, 120, 90, 255}, boots = {40, 35, 30, 255};
    const Figure &f = kEnemyFigure;
    std::vector<FigureBox> pieces = {
        f.Column(EB_HIPS, EB_SPINE1, 1.7f, 1.1f, cloth),
        f.Column(EB_SPINE1, EB_NECK, 1.9f, 1.2f, cloth),
        f.Column(EB_R_UPPER, EB_R_FORE, 0.5f, 0.5f, cloth),
        f.Column(EB_R_FORE, EB_R_HAND, 0.45f, 0.45f, skin),
        f.Column(EB_L_UPPER, EB_L_FORE, 0.5f, 0.5f, cloth),
        f.Column(EB_L_FORE, EB_L_HAND, 0.45f, 0.45f, skin),
        f.Column(EB_L_THIGH, EB_L_LOWER, 0.75f, 0.75f, cloth),
        f.Column(EB_L_LOWER, EB_L_FOOT, 0.6f, 0.6f, boots),
        f.Column(EB_R_THIGH, EB_R_LOWER, 0.75f, 0.75f, cloth),
        f.Column(EB_R_LOWER, EB_R_FOOT, 0.6f, 0.6f, boots),
    };
    if (withJoints) {
        f.AddJointBlocks(pieces, boots);
    }
    return pieces;
}

// The body's hit boxes, each on its bone (the proxy's number is the bone's
// name hash, so the skeleton carries it and a hit names the bone): corners
// about the bone at rest, where the uniform's boxes lie.
const FigureProxyBox kBodyProxies[] = {
    {"joint_Hips", {-1.7f, -1.0f, -1.1f}, {1.7f, 1.0f, 1.1f}},
    {"joint_Spine2", {-1.9f, -1.5f, -1.2f}, {1.9f, 3.5f, 1.2f}},
    {"joint_Head", {-1.0f, -0.8f, -1.1f}, {1.0f, 2.4f, 1.1f}},
    {"joint_LeftUpperArm", {-0.5f, -1.3f, -0.5f}, {0.5f, 0.3f, 0.5f}},
    {"joint_LeftForearm1", {-0.45f, -3.7f, -0.45f}, {0.45f, 0.0f, 0.45f}},
    {"joint_RightUpperArm", {-0.5f, -1.3f, -0.5f}, {0.5f, 0.3f, 0.5f}},
    {"joint_RightForearm1", {-0.45f, -3.7f, -0.45f}, {0.45f, 0.0f, 0.45f}},
    {"joint_LeftThigh", {-0.75f, -3.7f, -0.75f}, {0.75f, 0.0f, 0.75f}},
    {"joint_LeftLowerLeg", {-0.6f, -3.5f, -0.6f}, {0.6f, 0.0f, 0.6f}},
    {"joint_RightThigh", {-0.75f, -3.7f, -0.75f}, {0.75f, 0.0f, 0.75f}},
    {"joint_RightLowerLeg", {-0.6f, -3.5f, -0.6f}, {0.6f, 0.0f, 0.6f}},
};
constexpr int kBodyProxyCount = static_cast<int>(sizeof kBodyProxies / sizeof kBodyProxies[0]);

// The ranks: rank 0 an ordinary soldier with the MP47 (weapon type 1),
// face 0, body outfit 0, no hat; rank r wears outfit r, face r and hat
// variant r − 1 (ranks 4 to 7, which no enemy has, name outfits the level
// leaves out and so wear the body model's own). A hit pushes an enemy by the bullet's
// velocity (units a second) over its mass, and the push is a step a frame:
// the mass keeps a rifle bullet's push to a fraction of a unit a frame (and
// a fatal fall within a few units of where the enemy stood).
Bytes RankingPacket(std::int32_t id) {
    PacketWriter p;
    p.Class("enemyRanking").Id(id).Class("enemyRanking");
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint32_t base = 5 + 20 * static_cast<std::uint32_t>(rank);
        p.Float(base + 0, 100.0f).Float(base + 1, kSampleEnemyMass).Int(base + 2, rank >= 4 ? 1 : 0).Float(base + 3, 0.5f);
        p.Int(base + 4, 1).Int(base + 5, rank >= 6 ? 1 : 0).Float(base + 6, 1.0f);
        // Face r, outfit r, hat variant r − 1 (rank 0 bare-headed).
        p.Int(base + 7, rank).Int(base + 8, rank).Int(base + 9, rank);
    }
    return p.Finish();
}

} // namespace

void SampleEnemyPosition(int k, float (&out)[3]) {
    // Rows of four (the last one short) on the course's floor ahead of the
    // start and right of its line, the nearest 100 units away: between the
    // platforms as the start sees them, clear of the pole's line of sight
    // and of the straight walks from the start and from the low platform.
    // The fifth row stands farthest, where the enemies of the front rows
    // keep the bodies.
    static const float kColumns[4] = {-26.0f, -20.0f, -14.0f, -8.0f};
    const int row = k / 4;
    const int column = k % 4;
    out[0] = kColumns[column];
    out[1] = kCourseGround;
    out[2] = kHeroStart[2] + 100.0f + 25.0f * static_cast<float>(row) + (column % 2 == 0 ? 0.0f : 6.0f);
}

bool EnemyRowIsGait(int id) {
    return (id >= 0 && id <= 6) || id == 15 || (id >= 19 && id <= 24) || id == 26 || id == 27 || id == 46;
}

Bytes EnemyClumpChunk() {
    const Figure &figure = kEnemyFigure;
    RzPolyGeometry *skinned = figure.BoxGeometry(EnemyBodyPieces(), true);
    const RzRGBA skin = {170, 120, 90, 255}, metal = {40, 40, 45, 255}, cloth = {90, 70, 50, 255};
    RzPolyGeometry *face = figure.BoxGeometry({{0, {-1.0f, 0.0f, -1.1f}, {1.0f, 2.4f, 1.1f}, skin}}, false);
    RzPolyGeometry *mask = figure.BoxGeometry({{0, {-1.05f, 0.9f, 0.9f}, {1.05f, 1.5f, 1.2f}, cloth}}, false);
    RzPolyGeometry *gun = figure.BoxGeometry({{0, {-0.25f, -0.4f, -0.5f}, {0.25f, 0.3f, 3.0f}, metal}}, false);
    // The model's own hat: a plain grey cap (what a rank whose hat the level
    // lacks wears).
    RzPolyGeometry *cap = figure.BoxGeometry({{0, {-1.1f, 2.3f, -1.2f}, {1.1f, 2.8f, 1.4f}, {90, 90, 90, 255}}}, false);
    Bytes bytes;
    if (skinned != nullptr && face != nullptr && mask != nullptr && gun != nullptr && cap != nullptr) {
        // Frame 0 takes the placement; frames 1-32 are the bones.
        rzfix::ClumpFixture clump = figure.SkeletonClump(skinned);
        clump.geometries.push_back(face);
        clump.geometries.push_back(mask);
        clump.geometries.push_back(gun);
        clump.geometries.push_back(cap);
        // Named frames: the face and the mask on the head, the body's turn
        // frame (with the proxy) on the hips.
        const struct {
            const char *name;
            int bone;
            int geometry;  // −1: no atomic
            bool proxy;
        } named[] = {{"iraqfacea", EB_HEAD, 1, false},
                     {"mask", EB_HEAD, 2, false},
                     {"ROTATE_body", EB_HIPS, -1, true},
                     {"hat", EB_HEAD, 4, false}};
        for (const auto &piece : named) {
            UserData data = FrameNameData(piece.name);
            if (piece.proxy) {
                data.Integer("body.NumProxyStrings", kBodyProxyCount)
                    .String("body.CProxyString", FigureProxyText(kBodyProxies, kBodyProxyCount));
            }
            AddNamedFrame(clump, piece.bone, data, piece.geometry);
        }
        // The box for a gun on the weapon bone, which the bodies take off.
        rzfix::AtomicFixture a;
        a.frameIndex = 1 + EB_GUN;
        a.geometryIndex = 3;
        clump.atomics.push_back(a);
        bytes = rzfix::ClumpChunk(clump);
    }
    for (RzPolyGeometry *g : {skinned, face, mask, gun, cap}) {
        if (g != nullptr) {
            RzPolyGeometryRelease(g);
        }
    }
    return bytes;
}

Bytes EnemyOutfitClumpChunk(int outfit, bool distant) {
    if (outfit < 0 || outfit >= kSampleOutfitCount) {
        return Bytes();
    }
    RzPolyGeometry *skinned = kEnemyFigure.BoxGeometry(EnemyBodyPieces(kOutfitCloth[outfit], !distant), true);
    Bytes bytes;
    if (skinned != nullptr) {
        bytes = rzfix::ClumpChunk(kEnemyFigure.SkeletonClump(skinned));
        RzPolyGeometryRelease(skinned);
    }
    return bytes;
}

Bytes EnemyFaceClumpChunk(int face) {
    if (face < 0 || face >= kSampleFaceCount) {
        return Bytes();
    }
    RzPolyGeometry *g = kEnemyFigure.BoxGeometry({{0, {-1.0f, 0.0f, -1.1f}, {1.0f, 2.4f, 1.1f}, kFaceSkin[face]}}, false);
    Bytes bytes;
    if (g != nullptr) {
        bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(g));
        RzPolyGeometryRelease(g);
    }
    return bytes;
}

Bytes EnemyHatClumpChunk(int variant) {
    if (variant < 0 || variant >= kSampleHatCount) {
        return Bytes();
    }
    const auto &hat = kHats[variant];
    RzPolyGeometry *g = kEnemyFigure.BoxGeometry({{0, hat.low, hat.high, hat.colour}}, false);
    Bytes bytes;
    if (g != nullptr) {
        // It falls as a simplex body of four of its corners.
        char points[160];
        std::snprintf(points, sizeof points, "0 4\r\n%g %g %g %g %g %g %g %g %g %g %g %g", hat.low.x, hat.low.y,
                      hat.low.z, hat.high.x, hat.low.y, hat.low.z, hat.low.x, hat.low.y, hat.high.z, 0.5f * (hat.low.x + hat.high.x),
                      hat.high.y, 0.5f * (hat.low.z + hat.high.z));
        rzfix::ClumpFixture clump = rzfix::SingleAtomicClump(g);
        clump.frames[0].extensions = {
            UserData().Integer("hat.NumSimplexStrings", 1).String("hat.CSimplexString", points).Extension()};
        bytes = rzfix::ClumpChunk(clump);
        RzPolyGeometryRelease(g);
    }
    return bytes;
}

Bytes EnemyClipChunk(bool gait) { return kEnemyFigure.ClipChunk(gait, {EB_L_THIGH, EB_R_THIGH, EB_L_UPPER, EB_R_UPPER}); }

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

// One bone turned about an axis (unit) by an angle in degrees.
struct PoseTurn {
    int bone;
    RzV3d axis;
    float degrees;
};
// A pose: the hips moved from rest by `hips` and the turns.
struct ClipPose {
    RzV3d hips;
    std::vector<PoseTurn> turns;
};
// How a clip runs between the rest stance and its pose.
enum ClipShape { CLIP_TO_POSE, CLIP_HOLD, CLIP_THERE_AND_BACK, CLIP_FROM_POSE };

const RzV3d kAxisX = {1.0f, 0.0f, 0.0f};
const RzV3d kAxisZ = {0.0f, 0.0f, 1.0f};

RztQuat TurnQuat(const RzV3d &axis, float degrees) {
    const float half = 0.5f * degrees * kDegrees;
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

RztQuat QuatTimes(const RztQuat &a, const RztQuat &b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

RzV3d QuatApply(const RztQuat &q, const RzV3d &v) {
    // v + 2w (u × v) + 2 u × (u × v), u the vector part.
    const RzV3d u = {q.x, q.y, q.z};
    const RzV3d c = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const RzV3d cc = {u.y * c.z - u.z * c.y, u.z * c.x - u.x * c.z, u.x * c.y - u.y * c.x};
    return {v.x + 2.0f * (q.w * c.x + cc.x), v.y + 2.0f * (q.w * c.y + cc.y), v.z + 2.0f * (q.w * c.z + cc.z)};
}

// The key of a bone in the pose (null: at rest).
rzfix::KeyFixture PoseKey(int bone, float time, const ClipPose *pose) {
    const FigureBone &b = kEnemyBones[bone];
    const RztQuat rest = b.turnedBack ? RztQuat{0.0f, 1.0f, 0.0f, 0.0f} : RztQuat{0.0f, 0.0f, 0.0f, 1.0f};
    rzfix::KeyFixture key{bone, time, rest, {b.x, b.y, b.z}};
    if (pose == nullptr) {
        return key;
    }
    for (const PoseTurn &turn : pose->turns) {
        if (turn.bone == bone) {
            key.q = QuatTimes(key.q, TurnQuat(turn.axis, turn.degrees));
        }
    }
    if (bone == EB_HIPS) {
        key.t = {b.x + pose->hips.x, b.y + pose->hips.y, b.z + pose->hips.z};
    }
    return key;
}

Bytes PoseClipChunk(ClipShape shape, const ClipPose &pose) {
    const float duration = 1.0f;
    const int count = static_cast<int>(sizeof kEnemyBones / sizeof kEnemyBones[0]);
    std::vector<const ClipPose *> steps;
    switch (shape) {
    case CLIP_TO_POSE: steps = {nullptr, &pose}; break;
    case CLIP_HOLD: steps = {&pose, &pose}; break;
    case CLIP_THERE_AND_BACK: steps = {nullptr, &pose, nullptr}; break;
    case CLIP_FROM_POSE: steps = {&pose, nullptr}; break;
    }
    // Every bone has a key at each step: the keys go step by step, which is
    // the order in which each bone's previous key is left behind.
    std::vector<rzfix::KeyFixture> keys;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        const float time = duration * static_cast<float>(step) / static_cast<float>(steps.size() - 1);
        for (int b = 0; b < count; ++b) {
            keys.push_back(PoseKey(b, time, steps[step]));
        }
    }
    RztAnimClip *clip = rzfix::PlainClip(duration, keys);
    if (clip == nullptr) {
        return Bytes();
    }
    Bytes bytes = rzfix::ClipChunk(clip);
    RztAnimClipDelete(clip);
    return bytes;
}

// Poses: lying on the back or the face (the hips lowered to the ground and
// turned a quarter about x), lying on a side (about z), a flinch of the
// upper body, the arms raised before the face, the arms up on a rope, a
// crouch, a vault's lift and a reload's hand at the belt.
ClipPose LyingOnBack(float back) { return {{0.0f, -6.8f, -back}, {{EB_HIPS, kAxisX, -90.0f}}}; }
// On the face the toes point down: the hips stay a little higher.
ClipPose LyingOnFace(float ahead) { return {{0.0f, -6.0f, ahead}, {{EB_HIPS, kAxisX, 90.0f}}}; }
// On a side the shoulders are the widest: the hips stay higher.
ClipPose LyingOnSide(float side) { return {{side, -5.4f, 0.0f}, {{EB_HIPS, kAxisZ, side > 0.0f ? -90.0f : 90.0f}}}; }
ClipPose Flinch(float degrees) { return {{0.0f, 0.0f, 0.0f}, {{EB_SPINE1, kAxisX, degrees}}}; }
ClipPose ArmsToFace() {
    return {{0.0f, 0.0f, 0.0f}, {{EB_L_UPPER, kAxisX, -120.0f}, {EB_R_UPPER, kAxisX, -120.0f}}};
}
ClipPose ArmsUp() { return {{0.0f, 0.0f, 0.0f}, {{EB_L_UPPER, kAxisX, -170.0f}, {EB_R_UPPER, kAxisX, -170.0f}}}; }
ClipPose Crouched() {
    return {{0.0f, -3.0f, 0.0f},
            {{EB_L_THIGH, kAxisX, -70.0f}, {EB_R_THIGH, kAxisX, -70.0f}, {EB_L_LOWER, kAxisX, 80.0f},
             {EB_R_LOWER, kAxisX, 80.0f}}};
}
ClipPose Lifted() { return {{0.0f, 4.0f, 3.0f}, {{EB_L_THIGH, kAxisX, -60.0f}, {EB_R_THIGH, kAxisX, -60.0f}}}; }
// Leaning the upper body out to a side (left: toward +x, the figure's left).
ClipPose Leaning(bool left) { return {{0.0f, 0.0f, 0.0f}, {{EB_SPINE1, kAxisZ, left ? -25.0f : 25.0f}}}; }
// The gun arm held out round a cover's edge, the body kept behind it.
ClipPose BlindFire(bool left) {
    return {{0.0f, 0.0f, 0.0f}, {{EB_R_UPPER, kAxisX, -90.0f}, {EB_R_UPPER, kAxisZ, left ? -40.0f : 40.0f}}};
}
// A pose with the crouch's legs and hips added.
ClipPose CrouchedWith(ClipPose pose) {
    const ClipPose crouch = Crouched();
    pose.hips = {pose.hips.x + crouch.hips.x, pose.hips.y + crouch.hips.y, pose.hips.z + crouch.hips.z};
    pose.turns.insert(pose.turns.end(), crouch.turns.begin(), crouch.turns.end());
    return pose;
}
ClipPose HandAtBelt() { return {{0.0f, 0.0f, 0.0f}, {{EB_L_UPPER, kAxisX, -40.0f}, {EB_L_FORE, kAxisX, -60.0f}}}; }

struct RowClip {
    int row;
    ClipShape shape;
    ClipPose pose;
};

// The rows of hits, deaths, stuns, prone, dives, vaults, reloads and the
// rope that have a clip of their own; the others stand or walk.
std::vector<RowClip> PosedRows() {
    std::vector<RowClip> rows = {
        // Prone: down on the face, lying, up again.
        {47, CLIP_TO_POSE, LyingOnFace(4.0f)}, {48, CLIP_HOLD, LyingOnFace(4.0f)}, {49, CLIP_HOLD, LyingOnFace(4.0f)},
        {50, CLIP_FROM_POSE, LyingOnFace(4.0f)}, {51, CLIP_HOLD, LyingOnFace(4.0f)},
        {52, CLIP_HOLD, LyingOnFace(4.0f)}, {53, CLIP_TO_POSE, LyingOnFace(4.0f)},
        // Dives and vaults.
        {138, CLIP_TO_POSE, LyingOnFace(6.0f)}, {139, CLIP_FROM_POSE, LyingOnFace(6.0f)},
        {142, CLIP_THERE_AND_BACK, Lifted()}, {143, CLIP_THERE_AND_BACK, Lifted()},
        {157, CLIP_THERE_AND_BACK, Crouched()}, {158, CLIP_THERE_AND_BACK, Crouched()},
        {159, CLIP_THERE_AND_BACK, Crouched()}, {160, CLIP_THERE_AND_BACK, Crouched()},
        // Reloads.
        {140, CLIP_THERE_AND_BACK, HandAtBelt()}, {156, CLIP_THERE_AND_BACK, HandAtBelt()},
        // The rope: hanging with the arms up, a flinch, down to the stance.
        {161, CLIP_HOLD, ArmsUp()}, {162, CLIP_HOLD, ArmsUp()}, {163, CLIP_HOLD, ArmsUp()},
        {164, CLIP_HOLD, ArmsUp()}, {165, CLIP_FROM_POSE, ArmsUp()},
        {167, CLIP_HOLD, LyingOnFace(0.0f)},
        // The tower fall: arms up in the air, then lying.
        {215, CLIP_TO_POSE, ArmsUp()}, {216, CLIP_HOLD, ArmsUp()}, {217, CLIP_TO_POSE, LyingOnBack(2.0f)},
    };
    // Stuns: arms to the face, held, lowered.
    for (int start : {168, 171, 174}) {
        rows.push_back({start, CLIP_TO_POSE, ArmsToFace()});
        rows.push_back({start + 1, CLIP_HOLD, ArmsToFace()});
        rows.push_back({start + 2, CLIP_FROM_POSE, ArmsToFace()});
    }
    // Hits: the upper body thrown back (forward for a hit in the back).
    for (int hit = 180; hit <= 195; ++hit) {
        rows.push_back({hit, CLIP_THERE_AND_BACK, Flinch(hit == 186 ? 25.0f : -25.0f)});
    }
    // Deaths: each lies in its own way, so that their boxes differ.
    for (int death = 196; death <= 214; ++death) {
        const int way = death % 4;
        const float reach = 1.0f + static_cast<float>(death % 3);
        rows.push_back({death, CLIP_TO_POSE,
                        way == 0   ? LyingOnBack(reach)
                        : way == 1 ? LyingOnFace(reach)
                        : way == 2 ? LyingOnSide(reach)
                                   : LyingOnSide(-reach)});
    }
    rows.push_back({218, CLIP_TO_POSE, LyingOnBack(5.0f)});
    rows.push_back({219, CLIP_TO_POSE, LyingOnBack(8.0f)});
    // The cover rows, each run of four: into the pose, held (idle and
    // shot), out of it. Pokes and lean-outs lean round a wall's end; blind
    // fire holds the gun arm out with the body kept back; crouch cover and
    // ducking hold the crouch, and their pops and lean-ups stand out of it.
    const struct {
        int first;
        ClipPose pose;
    } runs[] = {
        {9, Leaning(true)},          {12, Leaning(false)},         {56, Leaning(true)},
        {79, Leaning(true)},         {86, Leaning(false)},         {92, BlindFire(true)},
        {96, BlindFire(false)},      {67, CrouchedWith(Leaning(true))},
        {71, CrouchedWith(Leaning(false))},                        {100, CrouchedWith(BlindFire(true))},
        {104, CrouchedWith(BlindFire(false))},
    };
    for (const auto &run : runs) {
        const bool triple = run.first == 9 || run.first == 12;  // the pokes: in, shot, out
        rows.push_back({run.first, CLIP_TO_POSE, run.pose});
        rows.push_back({run.first + 1, CLIP_HOLD, run.pose});
        if (triple) {
            rows.push_back({run.first + 2, CLIP_FROM_POSE, run.pose});
        } else {
            rows.push_back({run.first + 2, CLIP_HOLD, run.pose});
            rows.push_back({run.first + 3, CLIP_FROM_POSE, run.pose});
        }
    }
    // Crouch cover and the duck: in, held, out; the pop-ups stand up out
    // of the crouch and go back down.
    for (int row : {28, 45, 54, 60}) {
        rows.push_back({row, CLIP_TO_POSE, Crouched()});
    }
    for (int row : {29, 30, 31, 32, 33, 34, 35, 36, 37, 61}) {
        rows.push_back({row, CLIP_HOLD, Crouched()});
    }
    for (int row : {38, 44, 55, 62, 66}) {
        rows.push_back({row, CLIP_FROM_POSE, Crouched()});
    }
    for (int row : {41, 65}) {
        rows.push_back({row, CLIP_TO_POSE, Crouched()});
    }
    return rows;
}

// Where each bone stands in the body's frame in the pose.
std::vector<RzV3d> PosedBonePositions(const ClipPose &pose) {
    const int count = static_cast<int>(sizeof kEnemyBones / sizeof kEnemyBones[0]);
    std::vector<RzV3d> at(static_cast<std::size_t>(count));
    std::vector<RztQuat> turned(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        const rzfix::KeyFixture key = PoseKey(b, 0.0f, &pose);
        const int parent = kEnemyBones[b].parent;
        if (parent < 0) {
            turned[static_cast<std::size_t>(b)] = key.q;
            at[static_cast<std::size_t>(b)] = key.t;
            continue;
        }
        const RztQuat &up = turned[static_cast<std::size_t>(parent)];
        const RzV3d offset = QuatApply(up, key.t);
        const RzV3d &from = at[static_cast<std::size_t>(parent)];
        at[static_cast<std::size_t>(b)] = {from.x + offset.x, from.y + offset.y, from.z + offset.z};
        turned[static_cast<std::size_t>(b)] = QuatTimes(up, key.q);
    }
    return at;
}

} // namespace

Bytes EnemyPosedClipChunk(int row) {
    for (const RowClip &posed : PosedRows()) {
        if (posed.row == row) {
            return PoseClipChunk(posed.shape, posed.pose);
        }
    }
    return Bytes();
}

std::vector<SampleDeathBox> EnemyDeathBoxes() {
    std::vector<SampleDeathBox> boxes;
    for (const RowClip &row : PosedRows()) {
        // The lying ends, and the tower fall's, whose box the fall fits.
        const bool lies = row.shape == CLIP_TO_POSE && row.pose.hips.y < -5.0f;
        if (!lies && row.row != 167 && row.row != 215) {
            continue;
        }
        const std::vector<RzV3d> at = PosedBonePositions(row.pose);
        RzV3d low = at[0], high = at[0];
        for (const RzV3d &p : at) {
            low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
            high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
        }
        // The boxes of the body about its bones.
        const float margin = kDeathBoxMargin;
        low = {low.x - margin, std::fmax(low.y - margin, 0.0f), low.z - margin};
        high = {high.x + margin, high.y + margin, high.z + margin};
        SampleDeathBox box;
        box.row = row.row;
        for (int k = 0; k < 8; ++k) {
            box.corners[k][0] = (k & 1) != 0 ? high.x : low.x;
            box.corners[k][1] = (k & 2) != 0 ? high.y : low.y;
            box.corners[k][2] = (k & 4) != 0 ? high.z : low.z;
        }
        boxes.push_back(box);
    }
    return boxes;
}

bool AddEnemyLooks(LevelWriter &level) {
    // The clumps the enemies' outfit, face and hat tables name; outfit 0's
    // detailed body is the body model itself.
    static const char *const kOutfitClumps[kSampleOutfitCount][2] = {
        {nullptr, "soldierbody3"},
        {"swatuniform0", "swatuniform3"},
        {"koreanUniform0", "koreanUniform3"},
        {"russianUniform0", "russianUniform3"}};
    static const char *const kFaces[kSampleFaceCount] = {"iraqfacea",   "iraqfaceb",   "iraqfacec",
                                                         "iraqmask",    "koreanfacea", "koreanfaceb",
                                                         "koreanfacec", "russianfacea"};
    static const char *const kHatNames[kSampleHatCount] = {"headwraper",   "iraqbarret",   "iraqhelmet1", "iraqhelmet2",
                                                           "iraqsmallhat", "koreanbarret", "furhat"};
    for (int k = 0; k < kSampleOutfitCount; ++k) {
        for (int distant = 0; distant < 2; ++distant) {
            const char *name = kOutfitClumps[k][distant];
            if (name == nullptr) {
                continue;
            }
            const Bytes body = EnemyOutfitClumpChunk(k, distant != 0);
            if (body.empty()) {
                return false;
            }
            level.Embedded(name, std::string("enemy-outfit-") + name, "rzID_CLUMP", body);
        }
    }
    for (int k = 0; k < kSampleFaceCount; ++k) {
        const Bytes face = EnemyFaceClumpChunk(k);
        if (face.empty()) {
            return false;
        }
        level.Embedded(kFaces[k], std::string("enemy-face-") + kFaces[k], "rzID_CLUMP", face);
    }
    for (int k = 0; k < kSampleHatCount; ++k) {
        const Bytes hat = EnemyHatClumpChunk(k);
        if (hat.empty()) {
            return false;
        }
        level.Embedded(kHatNames[k], std::string("enemy-hat-") + kHatNames[k], "rzID_CLUMP", hat);
    }
    return true;
}

bool AddEnemies(LevelWriter &level, std::int32_t firstId) {
    const Bytes model = EnemyClumpChunk();
    const Bytes still = EnemyClipChunk(false);
    const Bytes gait = EnemyClipChunk(true);
    const Bytes steps = TrackTextChunk(FigureStepTrackText("V_R_step", "V_L_step"));
    if (model.empty() || still.empty() || gait.empty()) {
        return false;
    }
    // One clip per row name (rows sharing a name share it; the bodies find
    // them by the name's three digits).
    std::vector<std::pair<std::string, Bytes>> clips;
    std::vector<std::pair<std::string, Bytes>> tracks;
    std::set<std::string> written;
    // The posed rows' clips come first: a name shared with a still row is
    // then the posed one.
    for (const RowClip &row : PosedRows()) {
        const std::string name = EnemyAnimRow(row.row)->name;
        if (!written.insert(name).second) {
            continue;
        }
        const Bytes clip = PoseClipChunk(row.shape, row.pose);
        if (clip.empty()) {
            return false;
        }
        clips.push_back({name + ".ANM", clip});
    }
    for (int id = 0; id < kEnemyAnimCount; ++id) {
        const std::string name = EnemyAnimRow(id)->name;
        if (!written.insert(name).second) {
            continue;
        }
        clips.push_back({name + ".ANM", EnemyRowIsGait(id) ? gait : still});
        if (EnemyRowIsGait(id)) {
            tracks.push_back({name + ".AMF", steps});
        }
    }
    level.Embedded("V001_Run", "enemy-model", "rzID_CLUMP", model);
    level.Embedded("thugenemy", "enemy-anim", "ANIM_CAT", AnimCatalogResource(clips));
    level.Embedded("thugenemymsg", "enemy-msganim", "ANIM_CAT", AnimCatalogResource(tracks));
    if (!AddEnemyLooks(level)) {
        return false;
    }
    level.CreateEntity(RankingPacket(firstId));
    // The death boxes of the lying poses.
    PacketWriter boxes;
    boxes.Class("enemyDeathBoxes").Id(firstId + 4).Class("enemyDeathBoxes");
    for (const SampleDeathBox &box : EnemyDeathBoxes()) {
        for (int k = 0; k < 8; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                boxes.Float(static_cast<std::uint32_t>(24 * box.row + 3 * k + axis), box.corners[k][axis]);
            }
        }
    }
    level.CreateEntity(boxes.Finish());
    // The behaviours: standing at first, on guard once the hero is seen.
    level.CreateEntity(PacketWriter().Class("idle").Id(firstId + 1).Class("idle").Text(0, "_enemyStand").Int(1, 1)
                           .Finish());
    level.CreateEntity(PacketWriter().Class("idle").Id(firstId + 2).Class("idle").Text(0, "_enemyGuard")
                           .Int(1, 132).Finish());
    // The strategy: seeing the hero puts the enemy on guard; so does seeing
    // a comrade fall, through the comrade-down chain (samplecomradedown.h).
    level.CreateEntity(PacketWriter()
                           .Class("strategy")
                           .Id(firstId + 3)
                           .Class("strategy")
                           .Text(0, "_enemyWatch")
                           .Text(7, "_enemyGuard")
                           .Text(22, kComradeDownBehaviour)
                           .Finish());
    for (int k = 0; k < kSampleEnemyCount; ++k) {
        float at[3];
        SampleEnemyPosition(k, at);
        // The fighters' strategies and cover group come with the covers.
        const char *plan = k == kSampleCoverFighter ? "_enemyFight"
                           : k == kSampleEngager      ? "_enemyKeepAway"
                                                      : "_enemyWatch";
        PacketWriter enemy;
        enemy.Class("Cenemy1")
            .Id(firstId + 10 + k)
            .Class("CSystemCommands")
            .Raw(1, TurnedPlacement(at[0], at[1], at[2], 3.14159265f))
            .Class("Cenemy1")
            .Text(0, "_wave1")
            .Text(2, "G1")
            .Int(3, SampleEnemyRank(k))
            .Text(4, plan)
            .Text(5, k == kSamplePatroller ? "_enemyPatrol" : "_enemyStand")
            .Int(11, 1)
            .Int(12, 1)
            .Float(17, kSampleEnemyHearing);
        // One of the back row carries grenades: two of the first kind and
        // one flashbang. The carried sets are what falls when it dies; the
        // throws are counted apart (command 10): the two of the first kind.
        if (k == kSampleGrenadier) {
            enemy.Int(10, 2).Int(25, 0).Int(26, 2).Int(27, 2).Int(28, 1);
        }
        // Each hears shots and noises within 300 units: the hero's gun at
        // the start too.
        level.CreateEntity(enemy.Class("strategy").Float(17, 30.0f).Finish());
    }
    // The sender: "_wave1" once the enemies exist.
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(firstId + 40)
                           .Class("EventTester")
                           .Text(0, "_wave1")
                           .Int(1, 1)
                           .Finish());
    return true;
}

} // namespace sample
