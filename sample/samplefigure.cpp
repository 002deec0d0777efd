// The skinned box figures of the sample data (see samplefigure.h).
#include "samplefigure.h"

#include <cmath>
#include <cstdio>

#include "bamateri.h"
#include "plcore/rzcrc32.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "samplephysics.h"

namespace sample {

namespace {

// Adds a box's 8 corners and 12 triangles, wound outwards.
void AddBox(RzPolyGeometry *g, RzSurfaceMaterial *material, const FigureBox &p, int &v, int &t,
            std::vector<rzfix::SkinVertexFixture> *skin) {
    // The counters v and t run on across calls, so each box's indices start at its own first
    // corner. Indices are 16 bits wide, which limits one geometry to 8192 boxes.
    const int first = v;
    // Bits 0, 1 and 2 of c pick the high x, y and z: corner 5 is (high x, low y, high z). The face
    // table below relies on this numbering.
    for (int c = 0; c < 8; ++c) {
        g->morphTargets[0].positions[v] = {(c & 1) ? p.high.x : p.low.x, (c & 2) ? p.high.y : p.low.y,
                                           (c & 4) ? p.high.z : p.low.z};
        g->prelit[v] = p.colour;
        // One skin entry per corner, pushed in step with v, keeps entry i of the skin on vertex i
        // of the geometry. The bone index must fit in 8 bits.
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
        // Each four-cornered face a, b, c, d is cut along its diagonal a–c; both halves keep the
        // face's winding.
        RzPolyTriangleSetCorners(g, &g->triangles[t], a, b, c);
        RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[t++], material);
        RzPolyTriangleSetCorners(g, &g->triangles[t], a, c, d);
        RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[t++], material);
    }
}

} // namespace

// Skeleton nodes, frame names, proxies and step tracks all take their ids from here, so a bone
// must be spelt alike everywhere to be matched.
std::uint32_t FigureNameCrc(const char *name) { return RzCrc32String(name, 0); }

// Sums the offsets from the bone up to the root, whose parent is negative. Plain addition is
// enough because the rest frames carry no rotation; a negative bone gives the origin.
RzV3d Figure::RestPosition(int bone) const {
    RzV3d p = {0.0f, 0.0f, 0.0f};
    for (int b = bone; b >= 0; b = bones_[b].parent) {
        p.x += bones_[b].x;
        p.y += bones_[b].y;
        p.z += bones_[b].z;
    }
    return p;
}

std::vector<rzfix::SkeletonNodeFixture> Figure::NodeList() const {
    // A node without children pops back to its parent; one with a later
    // sibling pushes, so that the sibling returns to the same parent.
    // Listing is depth first, so both show up in the bones after it.
    std::vector<rzfix::SkeletonNodeFixture> nodes;
    // For a root 0 with children 1 and 2, node 0 gets no flag, node 1 pop and push, node 2 pop
    // only. Children are looked for only after their parent, so the bone table has to list parents
    // first.
    for (int i = 0; i < count_; ++i) {
        bool hasChild = false, laterSibling = false;
        for (int j = i + 1; j < count_; ++j) {
            hasChild = hasChild || bones_[j].parent == i;
            laterSibling = laterSibling || bones_[j].parent == bones_[i].parent;
        }
        const RzInt32 flags = (hasChild ? 0 : RzpHAnimNodePop) | (laterSibling && i > 0 ? RzpHAnimNodePush : 0);
        nodes.push_back({static_cast<RzInt32>(FigureNameCrc(bones_[i].name)), flags});
    }
    return nodes;
}

// The box spans the heights of the two bones in either order, but is centred on the first bone
// alone: the second one's x and z are ignored. w and d are half extents, so w = 1 makes a box 2
// wide.
FigureBox Figure::Column(int bone, int to, float w, float d, RzRGBA colour) const {
    const RzV3d a = RestPosition(bone), b = RestPosition(to);
    return FigureBox{bone, {a.x - w, a.y < b.y ? a.y : b.y, a.z - d}, {a.x + w, a.y < b.y ? b.y : a.y, a.z + d},
                     colour};
}

// Gives every bone that no box hangs on a cube of side 0.6, so that each bone moves at least some
// vertices. Call it after the figure's real boxes are in the list.
void Figure::AddJointBlocks(std::vector<FigureBox> &boxes, RzRGBA colour) const {
    for (int b = 0; b < count_; ++b) {
        bool weighted = false;
        for (const FigureBox &p : boxes) {
            weighted = weighted || p.bone == b;
        }
        if (!weighted) {
            const RzV3d at = RestPosition(b);
            const float r = 0.3f;
            boxes.push_back({b, {at.x - r, at.y - r, at.z - r}, {at.x + r, at.y + r, at.z + r}, colour});
        }
    }
}

// Returns a geometry the caller must release, or null on failure. The box list fixes the size up
// front: 31 boxes make 248 vertices and 372 triangles.
RzPolyGeometry *Figure::BoxGeometry(const std::vector<FigureBox> &boxes, bool skinned) const {
    const int n = static_cast<int>(boxes.size());
    RzPolyGeometry *g = RzPolyGeometryNew(8 * n, 12 * n, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    bool ok = g != nullptr && material != nullptr;
    if (ok) {
        material->colour = RzRGBA{255, 255, 255, 255};
        rzfix::SkinFixture skin;
        int v = 0, t = 0;
        for (const FigureBox &p : boxes) {
            AddBox(g, material, p, v, t, skinned ? &skin.vertices : nullptr);
        }
        // Needs every position in place, so it comes after the loop over the boxes.
        RzMorphShapeComputeSphere(&g->morphTargets[0], &g->morphTargets[0].sphere);
        ok = RzPolyGeometryCloseEdit(g) != nullptr;
        if (ok && skinned) {
            // One inverse matrix per bone, in bone order, since the skin entries refer to bones by
            // index. It takes a vertex from figure space to bone space: with the bone resting at y
            // 10, a vertex at y 12 ends at y 2.
            for (int b = 0; b < count_; ++b) {
                // Zeroed first: the pad words are written with the matrix.
                RzAffineMatrix inverse = {};
                RzAffineMatrixSetIdentity(&inverse);
                const RzV3d p = RestPosition(b);
                inverse.pos = {-p.x, -p.y, -p.z};
                // No longer the identity: the engine's products skip a
                // factor whose flags still say so.
                inverse.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
                skin.inverseBind.push_back(inverse);
            }
            ok = rzfix::SkinGeometry(g, skin);
        }
    }
    // Drops only this function's own reference, on success as well as on failure.
    if (material != nullptr) {
        RzSurfaceMaterialRelease(material);
    }
    if (!ok && g != nullptr) {
        RzPolyGeometryRelease(g);
        g = nullptr;
    }
    return g;
}

// Frame 0 is the clump's own root and bone b sits in frame 1 + b. A root bone's parent of −1 thus
// becomes frame 0, and bone 5 under bone 4 becomes frame 6 under frame 5. Only bone 0 carries the
// whole node list; the others carry just their id.
rzfix::ClumpFixture Figure::SkeletonClump(const RzPolyGeometry *skinned) const {
    rzfix::ClumpFixture clump;
    clump.frames.resize(1 + count_);
    for (int b = 0; b < count_; ++b) {
        rzfix::FrameFixture &f = clump.frames[1 + b];
        f.parent = 1 + bones_[b].parent;
        f.pos = {bones_[b].x, bones_[b].y, bones_[b].z};
        const RzInt32 id = static_cast<RzInt32>(FigureNameCrc(bones_[b].name));
        f.extensions = {b == 0 ? rzfix::SkeletonExtension(id, NodeList()) : rzfix::SkeletonExtension(id)};
    }
    clump.geometries = {skinned};
    clump.atomics = {rzfix::AtomicFixture{}};
    clump.atomics[0].frameIndex = 1;
    return clump;
}

// Writes per box the bone's id, the corner count 8, the 24 coordinates and the faces, with boxes
// parted by a space. kFaces starts with the face count 6, then gives each face as 4 and its
// corners, numbered as in AddBox.
std::string FigureProxyText(const FigureProxyBox *boxes, int count) {
    static const char *const kFaces = " 6 4 0 4 6 2 4 1 3 7 5 4 0 1 5 4 4 2 6 7 3 4 0 2 3 1 4 4 5 7 6";
    std::string text;
    char number[32];
    for (int k = 0; k < count; ++k) {
        const FigureProxyBox &box = boxes[k];
        // Signed, as in the skeleton nodes: an id of 0xFFFFFFFF is written as −1.
        const std::int32_t id = static_cast<std::int32_t>(FigureNameCrc(box.bone));
        std::snprintf(number, sizeof number, "%d 8", static_cast<int>(id));
        text += (text.empty() ? "" : " ") + std::string(number);
        for (int i = 0; i < 8; ++i) {
            const float x = (i & 1) != 0 ? box.high.x : box.low.x;
            const float y = (i & 2) != 0 ? box.high.y : box.low.y;
            const float z = (i & 4) != 0 ? box.high.z : box.low.z;
            std::snprintf(number, sizeof number, " %g %g %g", x, y, z);
            text += number;
        }
        text += kFaces;
    }
    return text;
}

Bytes Figure::ClipChunk(bool gait, const int (&swingers)[4]) const {
    const float duration = 1.0f;
    auto rest = [&](int bone, float time) {
        // Quaternions are x, y, z, w, so the first one is a half turn about y and the second no
        // turn.
        const RztQuat q = bones_[bone].turnedBack ? RztQuat{0.0f, 1.0f, 0.0f, 0.0f} : RztQuat{0.0f, 0.0f, 0.0f, 1.0f};
        return rzfix::KeyFixture{bone, time, q, {bones_[bone].x, bones_[bone].y, bones_[bone].z}};
    };
    std::vector<rzfix::KeyFixture> keys;
    for (int b = 0; b < count_; ++b) {
        keys.push_back(rest(b, 0.0f));
    }
    // Legs and arms swing in opposite phase, left against right. Keys are
    // written in the order their previous key of the same node is left
    // behind: the first quarter's swing keys (or the still bones' last keys)
    // in bone order, then the swingers' later quarters.
    const float swing = 0.5f * 25.0f * 3.14159265f / 180.0f;
    auto swingKey = [&](int bone, float time, float sign) {
        return rzfix::KeyFixture{bone, time, {std::sin(sign * swing), 0.0f, 0.0f, std::cos(sign * swing)},
                                 {bones_[bone].x, bones_[bone].y, bones_[bone].z}};
    };
    // Swingers 0 and 3 move together, 1 and 2 against them. The phase is back at 0 at time 1, so a
    // repeated gait joins without a jump.
    const float sides[] = {1.0f, -1.0f, -1.0f, 1.0f};
    const float times[] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float phase[] = {1.0f, 0.0f, -1.0f, 0.0f};
    for (int b = 0; b < count_; ++b) {
        int k = 0;
        // Ends with k at 4 for a bone that doesn't swing, and for every bone when gait is false.
        // With 31 bones and four different swingers a gait has 31 + 31 + 12 = 74 keys, a still
        // clip 62.
        while (k < 4 && !(gait && swingers[k] == b)) {
            ++k;
        }
        keys.push_back(k == 4 ? rest(b, duration) : swingKey(b, times[0], sides[k] * phase[0]));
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

// Holds one pose for the whole clip, as both keys of a bone are equal. Bones without a turn keep
// their rest offset and no rotation.
Bytes Figure::PoseClipChunk(const std::vector<FigureTurn> &turns) const {
    std::vector<rzfix::KeyFixture> keys;
    // Two keys a bone, the pose at the start and the end: all the first
    // keys in bone order, then all the last.
    for (const float time : {0.0f, 1.0f}) {
        for (int b = 0; b < count_; ++b) {
            rzfix::KeyFixture key{b, time, {0.0f, 0.0f, 0.0f, 1.0f}, {bones_[b].x, bones_[b].y, bones_[b].z}};
            for (const FigureTurn &turn : turns) {
                if (turn.bone != b) {
                    continue;
                }
                // The axis must have unit length for a unit quaternion: 90 degrees about x gives
                // (0.707, 0, 0, 0.707). If a bone is listed twice, the last rotation replaces the
                // earlier one, while lift and side add up.
                const float half = 0.5f * turn.degrees * 3.14159265f / 180.0f;
                const float s = std::sin(half);
                key.q = {turn.ax * s, turn.ay * s, turn.az * s, std::cos(half)};
                key.t.y += turn.lift;
                key.t.x += turn.side;
            }
            keys.push_back(key);
        }
    }
    RztAnimClip *clip = rzfix::PlainClip(1.0f, keys);
    if (clip == nullptr) {
        return Bytes();
    }
    Bytes bytes = rzfix::ClipChunk(clip);
    RztAnimClipDelete(clip);
    return bytes;
}

UserData FrameNameData(const char *name) {
    UserData data;
    data.Integer(std::string(name) + ".crc32name", static_cast<std::int32_t>(FigureNameCrc(name)));
    return data;
}

// Both entries are prefixed with the bone's name, and the count of 1 matches the single box
// written. Returns the same data, so calls can be chained.
UserData &WithProxy(UserData &data, const FigureProxyBox &box) {
    const std::string name = box.bone;
    return data.Integer(name + ".NumProxyStrings", 1).String(name + ".CProxyString", FigureProxyText(&box, 1));
}

// Stands on its frame's origin: 1.2 units on each side, reaching from y 0 up to 1.2.
const FigureProxyBox kMountedGunBase = {"base", {-0.6f, 0.0f, -0.6f}, {0.6f, 1.2f, 0.6f}};

rzfix::FrameFixture NamedFrame(const char *name, RzInt32 parent, RzV3d pos, const FigureProxyBox *proxy) {
    rzfix::FrameFixture f;
    f.parent = parent;
    f.pos = pos;
    // The extension is made from data last, once the name and the optional proxy are both in it.
    UserData data = FrameNameData(name);
    if (proxy) {
        WithProxy(data, *proxy);
    }
    f.extensions = {data.Extension()};
    return f;
}

// The caller owns the returned box and keeps its own reference to the material, which is not
// released here. Null means that creating or closing the geometry failed.
RzPolyGeometry *ColouredBox(const RzV3d &lo, const RzV3d &hi, RzRGBA colour, RzSurfaceMaterial *material) {
    RzPolyGeometry *box = RzPolyGeometryNew(8, 12, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    if (!box) {
        return nullptr;
    }
    RzMorphShape *target = &box->morphTargets[0];
    for (int i = 0; i < 8; ++i) {
        target->positions[i] = RzV3d{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        box->prelit[i] = colour;
    }
    SetBoxTriangles(box, material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(box)) {
        RzPolyGeometryRelease(box);
        return nullptr;
    }
    return box;
}

// Expects a clump laid out as by SkeletonClump. New frames go at the end, so the bones' frame
// numbers hold: with 31 bones the first added frame is 32. A negative geometry adds the frame
// without an atomic.
void AddNamedFrame(rzfix::ClumpFixture &clump, int bone, const UserData &data, int geometry) {
    rzfix::FrameFixture f;
    f.parent = 1 + bone;
    f.extensions = {data.Extension()};
    clump.frames.push_back(f);
    if (geometry >= 0) {
        rzfix::AtomicFixture a;
        a.frameIndex = static_cast<RzInt32>(clump.frames.size() - 1);
        a.geometryIndex = geometry;
        clump.atomics.push_back(a);
    }
}

// The keys at frames 15 and 45 fall at 0.25 s and 0.75 s, where the legs of ClipChunk's one-second
// gait reach the ends of their swing. Ids are written unsigned here, unlike in FigureProxyText.
std::string FigureStepTrackText(const char *rightStep, const char *leftStep) {
    // Two tracks; keys are frames of 1/60 s.
    return "2 0 60\nright\n" + std::to_string(FigureNameCrc("joint_RightFoot")) + " 1 " + rightStep +
           "\n1 15 1\nleft\n" + std::to_string(FigureNameCrc("joint_LeftFoot")) + " 1 " + leftStep + "\n1 45 1\n";
}

} // namespace sample
