// The enemies' part of the sample data (see sampleenemies.h).
#include "sampleenemies.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bageomet.h"
#include "bamateri.h"
#include "enemyanimtable.h"
#include "fxanim.h"
#include "fxclump.h"
#include "plcore/rzcrc32.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "sampleanimation.h"
#include "samplelocomotion.h"
#include "sampleuserdata.h"

namespace sample {

namespace {

std::uint32_t NameCrc(const char *text) { return RzCrc32String(text, 0); }

// The skeleton: the 31 enemy joints and the weapon bone, depth first, each
// with its parent (−1: root) and rest offset. The figure faces +z, its left
// at +x, feet at the origin, about 17 units tall.
struct Bone {
    const char *name;
    int parent;
    float x, y, z;
};
const Bone kBones[] = {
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
    {"MP47", 23, 0.0f, -0.6f, 0.4f},                   // 25
    {"joint_RightThigh", 0, -1.0f, -0.4f, 0.0f},       // 26
    {"joint_RightLowerLeg", 26, 0.0f, -3.7f, 0.0f},    // 27
    {"joint_RightPivotEnd", 27, 0.0f, -0.5f, -0.5f},   // 28
    {"joint_RightFoot", 27, 0.0f, -3.5f, 0.0f},        // 29
    {"joint_RightToe", 29, 0.0f, -0.4f, 1.2f},         // 30
    {"joint_RightToeEnd", 30, 0.0f, 0.0f, 0.6f},       // 31
};
const int kBoneCount = static_cast<int>(sizeof kBones / sizeof kBones[0]);
enum {
    B_HIPS = 0, B_L_THIGH = 1, B_L_LOWER = 2, B_L_FOOT = 4, B_SPINE1 = 7, B_NECK = 10, B_HEAD = 11,
    B_L_UPPER = 14, B_L_FORE = 15, B_L_HAND = 17, B_R_UPPER = 20, B_R_FORE = 21, B_R_HAND = 23, B_GUN = 25,
    B_R_THIGH = 26, B_R_LOWER = 27, B_R_FOOT = 29,
};

RzV3d RestPosition(int bone) {
    RzV3d p = {0.0f, 0.0f, 0.0f};
    for (int b = bone; b >= 0; b = kBones[b].parent) {
        p.x += kBones[b].x;
        p.y += kBones[b].y;
        p.z += kBones[b].z;
    }
    return p;
}

std::vector<rzfix::SkeletonNodeFixture> NodeList() {
    std::vector<rzfix::SkeletonNodeFixture> nodes;
    for (int i = 0; i < kBoneCount; ++i) {
        bool hasChild = false, laterSibling = false;
        for (int j = i + 1; j < kBoneCount; ++j) {
            hasChild = hasChild || kBones[j].parent == i;
            laterSibling = laterSibling || kBones[j].parent == kBones[i].parent;
        }
        const RzInt32 flags = (hasChild ? 0 : RzpHAnimNodePop) | (laterSibling && i > 0 ? RzpHAnimNodePush : 0);
        nodes.push_back({static_cast<RzInt32>(NameCrc(kBones[i].name)), flags});
    }
    return nodes;
}

struct BoxPiece {
    int bone;
    RzV3d low, high;
    RzRGBA colour;
};

// The uniform's boxes at rest, then a small block on every other bone so
// that the skin weights all of them.
std::vector<BoxPiece> BodyPieces() {
    const RzRGBA cloth = {150, 120, 70, 255}, skin = {170, 120, 90, 255}, boots = {40, 35, 30, 255};
    auto column = [](int bone, int to, float w, float d, RzRGBA colour) {
        const RzV3d a = RestPosition(bone), b = RestPosition(to);
        return BoxPiece{bone, {a.x - w, a.y < b.y ? a.y : b.y, a.z - d}, {a.x + w, a.y < b.y ? b.y : a.y, a.z + d},
                        colour};
    };
    std::vector<BoxPiece> pieces = {
        column(B_HIPS, B_SPINE1, 1.7f, 1.1f, cloth),     column(B_SPINE1, B_NECK, 1.9f, 1.2f, cloth),
        column(B_R_UPPER, B_R_FORE, 0.5f, 0.5f, cloth),  column(B_R_FORE, B_R_HAND, 0.45f, 0.45f, skin),
        column(B_L_UPPER, B_L_FORE, 0.5f, 0.5f, cloth),  column(B_L_FORE, B_L_HAND, 0.45f, 0.45f, skin),
        column(B_L_THIGH, B_L_LOWER, 0.75f, 0.75f, cloth), column(B_L_LOWER, B_L_FOOT, 0.6f, 0.6f, boots),
        column(B_R_THIGH, B_R_LOWER, 0.75f, 0.75f, cloth), column(B_R_LOWER, B_R_FOOT, 0.6f, 0.6f, boots),
    };
    for (int b = 0; b < kBoneCount; ++b) {
        bool weighted = false;
        for (const BoxPiece &p : pieces) {
            weighted = weighted || p.bone == b;
        }
        if (!weighted) {
            const RzV3d at = RestPosition(b);
            const float r = 0.3f;
            pieces.push_back({b, {at.x - r, at.y - r, at.z - r}, {at.x + r, at.y + r, at.z + r}, boots});
        }
    }
    return pieces;
}

void AddBox(RzPolyGeometry *g, RzSurfaceMaterial *material, const BoxPiece &p, int &v, int &t,
            std::vector<rzfix::SkinVertexFixture> *skin) {
    const int first = v;
    for (int c = 0; c < 8; ++c) {
        g->morphTargets[0].positions[v] = {(c & 1) ? p.high.x : p.low.x, (c & 2) ? p.high.y : p.low.y,
                                           (c & 4) ? p.high.z : p.low.z};
        g->prelit[v] = p.colour;
        if (skin != nullptr) {
            rzfix::SkinVertexFixture w;
            w.bones[0] = static_cast<RzUInt8>(p.bone);
            skin->push_back(w);
        }
        ++v;
    }
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : faces) {
        const RzUInt16 a = static_cast<RzUInt16>(first + f[0]), b = static_cast<RzUInt16>(first + f[1]);
        const RzUInt16 c = static_cast<RzUInt16>(first + f[2]), d = static_cast<RzUInt16>(first + f[3]);
        RzPolyTriangleSetCorners(g, &g->triangles[t], a, b, c);
        RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[t++], material);
        RzPolyTriangleSetCorners(g, &g->triangles[t], a, c, d);
        RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[t++], material);
    }
}

// A geometry of boxes, skinned to the skeleton when asked; null on failure.
RzPolyGeometry *BoxGeometry(const std::vector<BoxPiece> &pieces, bool skinned) {
    const int n = static_cast<int>(pieces.size());
    RzPolyGeometry *g = RzPolyGeometryNew(8 * n, 12 * n, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    bool ok = g != nullptr && material != nullptr;
    if (ok) {
        material->colour = RzRGBA{255, 255, 255, 255};
        rzfix::SkinFixture skin;
        int v = 0, t = 0;
        for (const BoxPiece &p : pieces) {
            AddBox(g, material, p, v, t, skinned ? &skin.vertices : nullptr);
        }
        RzMorphShapeComputeSphere(&g->morphTargets[0], &g->morphTargets[0].sphere);
        ok = RzPolyGeometryCloseEdit(g) != nullptr;
        if (ok && skinned) {
            for (int b = 0; b < kBoneCount; ++b) {
                RzAffineMatrix inverse = {};
                RzAffineMatrixSetIdentity(&inverse);
                const RzV3d p = RestPosition(b);
                inverse.pos = {-p.x, -p.y, -p.z};
                inverse.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
                skin.inverseBind.push_back(inverse);
            }
            ok = rzfix::SkinGeometry(g, skin);
        }
    }
    if (material != nullptr) {
        RzSurfaceMaterialRelease(material);
    }
    if (!ok && g != nullptr) {
        RzPolyGeometryRelease(g);
        g = nullptr;
    }
    return g;
}

// The proxy of the body, the same hull the breakable boxes use.
const char *const kBodyProxy = "7 4 -1 -1 -1 5 -1 -1 -1 5 -1 -1 -1 5 4 3 0 2 1 3 0 1 3 3 0 3 2 3 1 2 3";

std::string StepTrackText() {
    return "2 0 60\nright\n" + std::to_string(NameCrc("joint_RightFoot")) + " 1 V_R_step\n1 15 1\nleft\n" +
           std::to_string(NameCrc("joint_LeftFoot")) + " 1 V_L_step\n1 45 1\n";
}

// The ranks: rank 0 an ordinary soldier with the MP47 (weapon type 1),
// face 0, body outfit 0, no hat.
Bytes RankingPacket(std::int32_t id) {
    PacketWriter p;
    p.Class("enemyRanking").Id(id).Class("enemyRanking");
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint32_t base = 5 + 20 * static_cast<std::uint32_t>(rank);
        p.Float(base + 0, 100.0f).Float(base + 1, 1.0f).Int(base + 2, rank >= 4 ? 1 : 0).Float(base + 3, 0.5f);
        p.Int(base + 4, 1).Int(base + 5, rank >= 6 ? 1 : 0).Float(base + 6, 1.0f);
        p.Int(base + 7, 0).Int(base + 8, 0).Int(base + 9, 0);
    }
    return p.Finish();
}

} // namespace

void SampleEnemyPosition(int k, float (&out)[3]) {
    // Four rows of four (the last one short) on the course's floor ahead of
    // the start and left of its line, the nearest 100 units away: between
    // the platforms as the start sees them, clear of the pole's line of sight
    // and of the straight walks from the start and from the low platform.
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
    RzPolyGeometry *skinned = BoxGeometry(BodyPieces(), true);
    const RzRGBA skin = {170, 120, 90, 255}, metal = {40, 40, 45, 255}, cloth = {90, 70, 50, 255};
    RzPolyGeometry *face = BoxGeometry({{0, {-1.0f, 0.0f, -1.1f}, {1.0f, 2.4f, 1.1f}, skin}}, false);
    RzPolyGeometry *mask = BoxGeometry({{0, {-1.05f, 0.9f, 0.9f}, {1.05f, 1.5f, 1.2f}, cloth}}, false);
    RzPolyGeometry *gun = BoxGeometry({{0, {-0.25f, -0.4f, -0.5f}, {0.25f, 0.3f, 3.0f}, metal}}, false);
    Bytes bytes;
    if (skinned != nullptr && face != nullptr && mask != nullptr && gun != nullptr) {
        rzfix::ClumpFixture clump;
        // Frame 0 takes the placement; frames 1-32 are the bones.
        clump.frames.resize(1 + kBoneCount);
        for (int b = 0; b < kBoneCount; ++b) {
            rzfix::FrameFixture &f = clump.frames[1 + b];
            f.parent = 1 + kBones[b].parent;
            f.pos = {kBones[b].x, kBones[b].y, kBones[b].z};
            const RzInt32 id = static_cast<RzInt32>(NameCrc(kBones[b].name));
            f.extensions = {b == 0 ? rzfix::SkeletonExtension(id, NodeList()) : rzfix::SkeletonExtension(id)};
        }
        clump.geometries = {skinned, face, mask, gun};
        clump.atomics = {rzfix::AtomicFixture{}};
        clump.atomics[0].frameIndex = 1;
        // Named frames: the face and the mask on the head, the body's turn
        // frame (with the proxy) on the hips.
        const struct {
            const char *name;
            int bone;
            int geometry;  // −1: no atomic
            bool proxy;
        } named[] = {{"iraqfacea", B_HEAD, 1, false}, {"mask", B_HEAD, 2, false}, {"ROTATE_body", B_HIPS, -1, true}};
        for (const auto &piece : named) {
            rzfix::FrameFixture f;
            f.parent = 1 + piece.bone;
            UserData data;
            data.Integer(std::string(piece.name) + ".crc32name", static_cast<std::int32_t>(NameCrc(piece.name)));
            if (piece.proxy) {
                data.Integer("body.NumProxyStrings", 1).String("body.CProxyString", kBodyProxy);
            }
            f.extensions = {data.Extension()};
            clump.frames.push_back(f);
            if (piece.geometry >= 0) {
                rzfix::AtomicFixture a;
                a.frameIndex = static_cast<RzInt32>(clump.frames.size() - 1);
                a.geometryIndex = piece.geometry;
                clump.atomics.push_back(a);
            }
        }
        // The gun stand-in on the weapon bone, which the bodies take off.
        rzfix::AtomicFixture a;
        a.frameIndex = 1 + B_GUN;
        a.geometryIndex = 3;
        clump.atomics.push_back(a);
        bytes = rzfix::ClumpChunk(clump);
    }
    for (RzPolyGeometry *g : {skinned, face, mask, gun}) {
        if (g != nullptr) {
            RzPolyGeometryRelease(g);
        }
    }
    return bytes;
}

Bytes EnemyClipChunk(bool gait) {
    const float duration = 1.0f;
    std::vector<rzfix::KeyFixture> keys;
    for (int b = 0; b < kBoneCount; ++b) {
        keys.push_back({b, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, {kBones[b].x, kBones[b].y, kBones[b].z}});
    }
    // Thighs and upper arms swing about x at quarter steps; the rest hold.
    const float swing = 0.5f * 25.0f * 3.14159265f / 180.0f;
    auto swingKey = [&](int bone, float time, float sign) {
        return rzfix::KeyFixture{bone, time, {std::sin(sign * swing), 0.0f, 0.0f, std::cos(sign * swing)},
                                 {kBones[bone].x, kBones[bone].y, kBones[bone].z}};
    };
    const int swingers[] = {B_L_THIGH, B_R_THIGH, B_L_UPPER, B_R_UPPER};
    const float sides[] = {1.0f, -1.0f, -1.0f, 1.0f};
    const float times[] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float phase[] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int b = 0; b < kBoneCount; ++b) {
        int k = 0;
        while (k < 4 && !(gait && swingers[k] == b)) {
            ++k;
        }
        if (k == 4) {
            keys.push_back({b, duration, {0.0f, 0.0f, 0.0f, 1.0f}, {kBones[b].x, kBones[b].y, kBones[b].z}});
        } else {
            keys.push_back(swingKey(b, times[0], sides[k] * phase[0]));
        }
    }
    for (int step = 1; gait && step < 4; ++step) {
        for (int k = 0; k < 4; ++k) {
            keys.push_back(swingKey(swingers[k], times[step], sides[k] * phase[step]));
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

bool AddEnemies(LevelWriter &level, std::int32_t firstId) {
    const Bytes model = EnemyClumpChunk();
    const Bytes still = EnemyClipChunk(false);
    const Bytes gait = EnemyClipChunk(true);
    const Bytes steps = TrackTextChunk(StepTrackText());
    if (model.empty() || still.empty() || gait.empty()) {
        return false;
    }
    // One clip per row name (rows sharing a name share it; the bodies find
    // them by the name's three digits).
    std::vector<std::pair<std::string, Bytes>> clips;
    std::vector<std::pair<std::string, Bytes>> tracks;
    std::set<std::string> written;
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
    level.CreateEntity(RankingPacket(firstId));
    // The behaviours: standing at first, on guard once the hero is seen.
    level.CreateEntity(PacketWriter().Class("idle").Id(firstId + 1).Class("idle").Text(0, "_enemyStand").Int(1, 1)
                           .Finish());
    level.CreateEntity(PacketWriter().Class("idle").Id(firstId + 2).Class("idle").Text(0, "_enemyGuard")
                           .Int(1, 132).Finish());
    // The strategy: seeing the hero puts the enemy on guard.
    level.CreateEntity(PacketWriter()
                           .Class("strategy")
                           .Id(firstId + 3)
                           .Class("strategy")
                           .Text(0, "_enemyWatch")
                           .Text(7, "_enemyGuard")
                           .Finish());
    for (int k = 0; k < kSampleEnemyCount; ++k) {
        float at[3];
        SampleEnemyPosition(k, at);
        level.CreateEntity(PacketWriter()
                               .Class("Cenemy1")
                               .Id(firstId + 10 + k)
                               .Class("CSystemCommands")
                               .Raw(1, TurnedPlacement(at[0], at[1], at[2], 3.14159265f))
                               .Class("Cenemy1")
                               .Text(0, "_wave1")
                               .Int(3, 0)
                               .Text(4, "_enemyWatch")
                               .Text(5, "_enemyStand")
                               .Int(11, 1)
                               .Int(12, 1)
                               .Finish());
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
