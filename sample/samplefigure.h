// The skinned box figures of the sample data (the hero and the enemies):
// a bone table, the boxes of its body, the clump that carries its skeleton,
// its still and walking clips and its step track.
#ifndef SAMPLEFIGURE_H
#define SAMPLEFIGURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bageomet.h"
#include "fxanim.h"
#include "fxclump.h"
#include "levelwriter.h"
#include "sampleuserdata.h"

namespace sample {

// One bone: its name, its parent in the table (−1 for the root) and its
// rest offset from the parent. A table lists its bones depth first, the
// order of the skeleton's nodes and of the skin's bones.
struct FigureBone {
    const char *name;
    int parent;
    float x, y, z;
    // A half turn about y at rest (for a leaf bone that nothing hangs on and
    // no gait swings): a held model whose front is its −z then faces the
    // figure's front.
    bool turnedBack = false;
};

// A box between two corners in model space, every corner on one bone.
struct FigureBox {
    int bone;
    RzV3d low, high;
    RzRGBA colour;
};

// The engine's hash of a node or frame name.
std::uint32_t FigureNameCrc(const char *name);

// A bone of a held pose: turned by `degrees` about the unit axis, and its
// rest offset raised by `lift` and moved along x by `side`.
struct FigureTurn {
    int bone;
    float ax, ay, az;
    float degrees;
    float lift;
    float side = 0.0f;
};

// A bone table and what is built on it. Holds the table, not a copy.
class Figure {
public:
    template <std::size_t N>
    constexpr explicit Figure(const FigureBone (&bones)[N]) : bones_(bones), count_(static_cast<int>(N)) {}

    int BoneCount() const { return count_; }

    // Rest position of a bone in the model's space.
    RzV3d RestPosition(int bone) const;
    // The skeleton's nodes: each bone's name hash with the push and pop
    // flags of its place in the tree.
    std::vector<rzfix::SkeletonNodeFixture> NodeList() const;

    // An upright box on `bone` from its rest height to the rest height of
    // `to`, half widths w (x) and d (z) about the bone.
    FigureBox Column(int bone, int to, float w, float d, RzRGBA colour) const;
    // Adds a small block on every bone that carries no box yet, so that the
    // skin weights every bone, in table order.
    void AddJointBlocks(std::vector<FigureBox> &boxes, RzRGBA colour) const;
    // A geometry of boxes, skinned to the bones when asked; null on failure.
    RzPolyGeometry *BoxGeometry(const std::vector<FigureBox> &boxes, bool skinned) const;

    // A clump of frame 0 (the level's placement) and one frame per bone
    // (frame 1 + bone) with the skeleton on the root, holding `skinned` as
    // geometry 0 on an atomic of frame 1. The caller keeps the geometry.
    rzfix::ClumpFixture SkeletonClump(const RzPolyGeometry *skinned) const;

    // A one-second clip: every bone at rest, or with the four `swingers`
    // (left thigh, right thigh, left upper arm, right upper arm) swinging
    // about x at quarter steps when `gait`. Empty on failure.
    Bytes ClipChunk(bool gait, const int (&swingers)[4]) const;
    // A one-second clip holding one pose: the bones turned as listed (each
    // about an axis of its parent's space, raised by `lift` and moved
    // sideways by `side`), every other bone at rest. Empty on failure.
    Bytes PoseClipChunk(const std::vector<FigureTurn> &turns) const;

private:
    const FigureBone *bones_;
    int count_;
};

// A hit box of a character's proxies: the bone it follows and its corners
// about that bone at rest.
struct FigureProxyBox {
    const char *bone;
    RzV3d low, high;
};
// The proxies' text a frame's "body.CProxyString" carries (with the count
// under "body.NumProxyStrings"): per box its bone hash, eight corners
// (corner i takes the high x, y, z for bits 1, 2, 4 of i) and six faces
// wound outward.
std::string FigureProxyText(const FigureProxyBox *boxes, int count);
// Adds the box to a frame's user data as that frame's one collision proxy
// (named for the box's bone); returns `data`.
UserData &WithProxy(UserData &data, const FigureProxyBox &box);
// A mounted gun's base about its frame on the floor ("base"): drawn, and
// the gun's collision proxy, so bullets meet the mount where it is seen.
extern const FigureProxyBox kMountedGunBase;

// The user data naming a frame: its name hash under "<name>.crc32name".
UserData FrameNameData(const char *name);
// Adds a frame under `bone` with `data` and, unless `geometry` is −1, an
// atomic of that geometry on it.
void AddNamedFrame(rzfix::ClumpFixture &clump, int bone, const UserData &data, int geometry);
// A frame of a clump fixture under parent, at pos, named for the game's
// frame lookups (FrameNameData), with the collision proxy of its box when
// one is given.
rzfix::FrameFixture NamedFrame(const char *name, RzInt32 parent, RzV3d pos, const FigureProxyBox *proxy = nullptr);
// A prelit box from lo to hi (SetBoxTriangles), all of the material; null
// when memory ran out.
RzPolyGeometry *ColouredBox(const RzV3d &lo, const RzV3d &hi, RzRGBA colour, RzSurfaceMaterial *material);

// The step tracks of the two feet ("joint_RightFoot", "joint_LeftFoot"),
// sending `rightStep` and `leftStep` a quarter and three quarters into a
// second.
std::string FigureStepTrackText(const char *rightStep, const char *leftStep);

} // namespace sample

#endif
