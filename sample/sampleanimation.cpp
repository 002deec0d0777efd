// The animation part of the sample level (see sampleanimation.h).
#include "sampleanimation.h"

#include <cmath>
#include <cstring>

#include "baimage.h"
#include "bageomet.h"
#include "bamateri.h"
#include "fxanim.h"
#include "fxclump.h"
#include "plcore/babinary.h"
#include "rzphanim.h"
#include "rztpng.h"
#include "sampletexture.h"
#include "sampleuserdata.h"

namespace sample {

// The header's extern declarations give these four constants external linkage. Without that
// include, a const at namespace scope would be private to this file and other users would fail to
// link.
const float kArmPosition[3] = {4.0f, -4.0f, 8.0f};
const float kBlinkPosition[3] = {7.0f, -4.0f, 8.0f};
const float kLocatorPosition[3] = {5.5f, -4.0f, 9.0f};
const float kProxyPosition[3] = {2.5f, -4.0f, 7.0f};

namespace {

const float kSegment = 2.0f;     // length of each arm segment
const float kHalfWidth = 0.3f;   // half the arm's thickness
const float kBendDegrees = 60.0f;

// Locators: a root and two named frames (".crc32name" 11 and 12) a unit
// apart; no geometry.
Bytes LocatorClumpChunk() {
    rzfix::ClumpFixture clump;
    clump.frames.resize(3);
    // Both named frames hang directly below frame 0, not below each other, so their offsets are
    // measured from the root: frame 1 gets number 11 at y = 1, frame 2 gets 12 at y = 2.
    for (int i = 1; i < 3; ++i) {
        clump.frames[i].parent = 0;
        clump.frames[i].pos = {0.0f, static_cast<float>(i), 0.0f};
        clump.frames[i].extensions = {UserData().Integer("loc.crc32name", 10 + i).Extension()};
    }
    return rzfix::ClumpChunk(clump);
}

// A tetrahedron on one frame (corners at the origin and a unit along each
// axis, faces wound outwards), drawn and its collision proxy alike, so that
// what stops the hero is seen; empty when memory ran out.
Bytes ProxyClumpChunk() {
    const RzV3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const RzUInt16 faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    // Builds the proxy text from the same arrays as the drawn mesh, so the two cannot drift apart.
    // It reads "0 4", then the corners "0 0 0 1 0 0 0 1 0 0 0 1", then "4" and the faces as "3 0 2
    // 1 3 0 1 3" and so on, each led by its corner count. Coordinates are cut to integers, so
    // fractional corners would differ from the mesh.
    std::string proxy = "0 4";
    for (const RzV3d &c : corners) {
        proxy += " " + std::to_string(static_cast<int>(c.x)) + " " + std::to_string(static_cast<int>(c.y)) + " " +
                 std::to_string(static_cast<int>(c.z));
    }
    proxy += " 4";
    for (const auto &f : faces) {
        proxy += " 3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]);
    }
    RzPolyGeometry *hull = RzPolyGeometryNew(4, 4, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    Bytes bytes;
    // Either allocation may fail alone. `bytes` then stays empty, which AddAnimation takes as
    // failure, and the releases below test each pointer separately.
    if (hull && material) {
        material->colour = RzRGBA{255, 255, 255, 255};
        for (int i = 0; i < 4; ++i) {
            hull->morphTargets[0].positions[i] = corners[i];
            hull->prelit[i] = RzRGBA{70, 90, 130, 255};
        }
        for (int t = 0; t < 4; ++t) {
            RzPolyTriangleSetCorners(hull, &hull->triangles[t], faces[t][0], faces[t][1], faces[t][2]);
            RzPolyGeometryAssignTriangleMaterial(hull, &hull->triangles[t], material);
        }
        // The sphere is computed from the positions, so this must follow the loop that fills them.
        RzMorphShapeComputeSphere(&hull->morphTargets[0], &hull->morphTargets[0].sphere);
        if (RzPolyGeometryCloseEdit(hull)) {
            rzfix::ClumpFixture clump;
            clump.frames.resize(1);
            // The integer is the number of proxy strings that follow; adding a second hull string
            // means raising it as well.
            clump.frames[0].extensions = {
                UserData().Integer("hull.NumProxyStrings", 1).String("hull.CProxyString", proxy).Extension()};
            clump.geometries = {hull};
            clump.atomics = {rzfix::AtomicFixture{}};
            bytes = rzfix::ClumpChunk(clump);
        }
    }
    // The hull is released only after ClumpChunk has turned it into bytes, because the fixture
    // above holds the pointer itself.
    if (hull) {
        RzPolyGeometryRelease(hull);
    }
    if (material) {
        RzSurfaceMaterialRelease(material);
    }
    return bytes;
}

// "shadow_small": a white disc fading to black at its rim, 64 × 64.
bool WriteShadowPicture(const std::string &path) {
    // A const int with a constant initialiser can be read in the lambda without a capture; a size
    // known only at run time would have to be captured.
    const int size = 64;
    return sample::WriteShadedTexture(path, size, [](int x, int y) {
        // Half a pixel is added to sample at pixel centres, which keeps the disc symmetric in an
        // even-sized picture.
        const float dx = (x + 0.5f) / size - 0.5f, dy = (y + 0.5f) / size - 0.5f;
        const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
        // r is 0 at the centre and 1 at the middle of each edge: pixel (31, 31) gets 249 and pixel
        // (0, 32) gets 3. In the corners r exceeds 1, and the test keeps a negative value from
        // being converted to an unsigned byte.
        const RzUInt8 v = static_cast<RzUInt8>(r >= 1.0f ? 0 : 255.0f * (1.0f - r));
        return RzRGBA{v, v, v, 255};
    });
}

} // namespace

Bytes ArmClumpChunk() {
    // Three rings of four corners at heights 0, 2 and 4; ring 0 follows the
    // root, ring 1 both nodes evenly, ring 2 the elbow.
    const int rings = 3;
    // Each of the four sides of a segment takes two triangles for the outside and two for the
    // inside, hence 16 per segment: 12 vertices and 32 triangles for three rings.
    RzPolyGeometry *arm = RzPolyGeometryNew(4 * rings, 16 * (rings - 1), RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    Bytes bytes;
    if (arm && material) {
        material->colour = RzRGBA{255, 255, 255, 255};
        const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        rzfix::SkinFixture skin;
        skin.inverseBind.resize(2);
        RzAffineMatrixSetIdentity(&skin.inverseBind[0]);
        RzAffineMatrixSetIdentity(&skin.inverseBind[1]);
        // Takes vertices from the arm's space into the elbow's, whose origin is 2 units up: the
        // tip at y = 4 becomes y = 2. It must stay the opposite of the elbow frame's offset set
        // below, or the unbent arm would be distorted.
        skin.inverseBind[1].pos.y = -kSegment;
        RzAffineMatrixClassify(&skin.inverseBind[1], nullptr);  // no longer the identity
        for (int ring = 0; ring < rings; ++ring) {
            for (int c = 0; c < 4; ++c) {
                const int v = 4 * ring + c;
                arm->morphTargets[0].positions[v] =
                    RzV3d{kHalfWidth * corner[c][0], kSegment * ring, kHalfWidth * corner[c][1]};
                arm->prelit[v] = ring == 2 ? RzRGBA{255, 220, 40, 255} : RzRGBA{255, 128, 0, 255};
                // Ring 0 keeps the fixture's default weights and ring 2 only redirects the first
                // bone to the elbow. The even split on ring 1 spreads the bend over both segments.
                rzfix::SkinVertexFixture weights;
                if (ring == 1) {
                    weights = {{0, 1, 0, 0}, {0.5f, 0.5f, 0.0f, 0.0f}};
                } else if (ring == 2) {
                    weights.bones[0] = 1;
                }
                // Skin entries have no vertex number of their own; they are pushed in the order in
                // which v runs.
                skin.vertices.push_back(weights);
            }
        }
        // Each segment's four sides, wound outwards, and again wound
        // inwards: the rod is open at its ends, and its inside shows through
        // them where the world render culls back faces.
        int t = 0;
        for (int ring = 0; ring + 1 < rings; ++ring) {
            for (int c = 0; c < 4; ++c) {
                const RzUInt16 a = static_cast<RzUInt16>(4 * ring + c);
                // The modulo closes the ring: for ring 0 and c = 3, a = 3 and b = 0, with a2 = 7
                // and b2 = 4 above them. The outer triangles are then 3 7 4 and 3 4 0, and the
                // inner ones swap the last two corners.
                const RzUInt16 b = static_cast<RzUInt16>(4 * ring + (c + 1) % 4);
                const RzUInt16 a2 = static_cast<RzUInt16>(a + 4), b2 = static_cast<RzUInt16>(b + 4);
                const RzUInt16 sides[4][3] = {{a, a2, b2}, {a, b2, b}, {a, b2, a2}, {a, b, b2}};
                for (const auto &side : sides) {
                    RzPolyTriangleSetCorners(arm, &arm->triangles[t], side[0], side[1], side[2]);
                    // t advances only here, in the second call, so that corners and material go to
                    // the same triangle.
                    RzPolyGeometryAssignTriangleMaterial(arm, &arm->triangles[t++], material);
                }
            }
        }
        RzMorphShapeComputeSphere(&arm->morphTargets[0], &arm->morphTargets[0].sphere);
        // The order matters: the skin is attached only once the edit has closed successfully, and
        // a failure of either leaves the result empty.
        if (RzPolyGeometryCloseEdit(arm) && rzfix::SkinGeometry(arm, skin)) {
            // The clump's own frame takes the level's placement; the bones
            // hang below it, so the animation poses them inside the placement.
            rzfix::ClumpFixture clump;
            // Frame 0 is the clump's own, frame 1 the root bone and frame 2 the elbow. The node
            // ids 0 and 1 given to the bones are the ones the clip's keys use, and the bone
            // indices of the skin weights follow the same numbering.
            clump.frames.resize(3);
            clump.frames[1].parent = 0;
            clump.frames[1].extensions = {rzfix::SkeletonExtension(0, {{0, 0}, {1, RzpHAnimNodePop}})};
            clump.frames[2].parent = 1;
            clump.frames[2].pos = {0.0f, kSegment, 0.0f};
            clump.frames[2].extensions = {rzfix::SkeletonExtension(1)};
            clump.geometries = {arm};
            clump.atomics = {rzfix::AtomicFixture{}};
            clump.atomics[0].frameIndex = 1;  // on the root bone, where the ".AVF" track finds it
            bytes = rzfix::ClumpChunk(clump);
        }
    }
    if (arm) {
        RzPolyGeometryRelease(arm);
    }
    if (material) {
        RzSurfaceMaterialRelease(material);
    }
    return bytes;
}

Bytes ArmClipChunk() {
    // A quaternion holds the sine and cosine of half the angle: 60 degrees gives 30, so `bent` is
    // about (0, 0, 0.5, 0.866).
    const float half = 0.5f * kBendDegrees * 3.14159265f / 180.0f;
    const RztQuat bent = {0.0f, 0.0f, std::sin(half), std::cos(half)};
    const RzV3d elbow = {0.0f, kSegment, 0.0f};
    // Each key names its node and time. They are not sorted by time: the start keys of both nodes
    // come first, then each key stands in the order of the time of its node's previous key, so
    // node 0 at 1.0 precedes node 1 at 0.5. Elbow keys repeat the offset of 2 units, without which
    // the joint would drop to the root, and the last pose equals the first so that a loop has no
    // jump.
    RztAnimClip *clip = rzfix::PlainClip(1.0f, {{0, 0.0f},
                                                {1, 0.0f, {0, 0, 0, 1}, elbow},
                                                {0, 1.0f},
                                                {1, 0.5f, bent, elbow},
                                                {1, 1.0f, {0, 0, 0, 1}, elbow}});
    if (!clip) {
        return Bytes();
    }
    Bytes bytes = rzfix::ClipChunk(clip);
    RztAnimClipDelete(clip);
    return bytes;
}

Bytes TrackTextChunk(const std::string &text) { return rzfix::Chunk(rzID_EXTENSION, Bytes(text.begin(), text.end())); }

Bytes AnimCatalogResource(const std::vector<std::pair<std::string, Bytes>> &entries) {
    // Offsets count from the start of the body, behind the chunk header. An entry is 48 bytes of
    // name plus offset and size, 56 in all, so with three entries the data begins at 8 + 168 =
    // 176.
    const std::uint32_t tableEnd = 8u + 56u * static_cast<std::uint32_t>(entries.size());
    rzfix::Body body;
    body.u32(0).u32(static_cast<RzUInt32>(entries.size()));
    // Entries with the same bytes as an earlier one point at its data.
    std::vector<std::uint32_t> offsets;
    // Runs parallel to `offsets`: written[w] is the index of the entry whose body lies at
    // offsets[w].
    std::vector<std::size_t> written;
    std::uint32_t offset = tableEnd;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto &entry = entries[i];
        std::uint32_t at = offset;
        bool shared = false;
        // With three entries whose bodies are A (100 bytes), A again and then B, the offsets are
        // 176, 176 and 276; only a body not seen before moves `offset` on.
        for (std::size_t w = 0; w < written.size() && !shared; ++w) {
            if (entries[written[w]].second == entry.second) {
                at = offsets[w];
                shared = true;
            }
        }
        if (!shared) {
            written.push_back(i);
            offsets.push_back(offset);
            offset += static_cast<std::uint32_t>(entry.second.size());
        }
        char name[48] = {};
        // Copies at most 47 characters into the zeroed array, so a longer name is cut and still
        // ends in a NUL.
        std::memcpy(name, entry.first.data(), entry.first.size() < 47 ? entry.first.size() : 47);
        body.raw(name, sizeof name).u32(at).u32(static_cast<RzUInt32>(entry.second.size()));
    }
    // Must follow the order of `written`, with nothing between the bodies, since the offsets in
    // the table were summed that way.
    for (std::size_t i : written) {
        body.append(entries[i].second);
    }
    return rzfix::Chunk(rzID_EXTENSION, body.bytes);
}

bool AddAnimation(LevelWriter &level, std::int32_t firstId, const std::string &sceneFolder) {
    bool ok = WriteShadowPicture(sceneFolder + "shadow_small.png");
    const Bytes arm = ArmClumpChunk();
    const Bytes clip = ArmClipChunk();
    const Bytes hull = ProxyClumpChunk();
    // A failure is only recorded: the resources and entities below are still added, so on false
    // the level already holds chunks and the caller decides what becomes of it.
    ok = ok && !arm.empty() && !clip.empty() && !hull.empty();
    // The wave sends "ArmWaved" at frame 30; the arm stays visible throughout.
    const Bytes messages = TrackTextChunk("1 0 60\nwave\n0 1 ArmWaved\n1 30 1\n");
    const Bytes shown = TrackTextChunk("1 0 60\nshown\n0 1 0 1\n");
    // Shown for frames 0-29, hidden for 30-59 of each second.
    const Bytes blink = TrackTextChunk("1 0 60\nblink\n0 2 0 1 30 0\n");
    level.Embedded("anim-arm", "anim-arm", "rzID_CLUMP", arm);
    // Name and id differ on purpose in use: the "animatable" below asks for its clip by the name
    // "ARM_wave", while "CVisiAnimTest" lists the ids "anim-arm-wave" and "anim-arm-blink".
    // Renaming either has to be followed in the matching packet.
    level.Embedded("ARM_wave", "anim-arm-wave", "rzID_HANIMANIMATION", clip);
    level.Embedded("ARM_wave.AMF", "anim-arm-wave-amf", "rzID_EXTENSION", messages);
    level.Embedded("ARM_blink.AVF", "anim-arm-blink", "rzID_EXTENSION", blink);
    // Repeats the clip and message bytes embedded above under file-like names; the `shown` track
    // is added through this catalogue alone.
    level.Embedded("armanims", "anim-catalogue", "ANIM_CAT",
                   AnimCatalogResource({{"ARM_wave.ANM", clip}, {"ARM_wave.AMF", messages}, {"ARM_wave.AVF", shown}}));
    level.Embedded("anim-locators", "anim-locators", "rzID_CLUMP", LocatorClumpChunk());
    level.Embedded("anim-hull", "anim-hull", "rzID_CLUMP", hull);
    // The arm waving for ever at normal speed from the start.
    level.CreateEntity(PacketWriter()
                           .Class("animatable")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "anim-arm")
                           .Raw(1, Placement(kArmPosition))
                           .Class("animatable")
                           .Int(2, 1)
                           .Text(4, "ARM_wave")
                           .Float(5, 1.0f)
                           .Int(1, 1)
                           .Finish());
    // The same arm played by its single clip, blinking twice a second.
    level.CreateEntity(PacketWriter()
                           .Class("CVisiAnimTest")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Text(0, "anim-arm")
                           .Text(0, "anim-arm-wave")
                           .Text(0, "anim-arm-blink")
                           .Raw(1, Placement(kBlinkPosition))
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("LocatorTest")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "anim-locators")
                           .Raw(1, Placement(kLocatorPosition))
                           .Finish());
    // Command numbers repeat between classes: 0 carries a resource id after "CSystemCommands" and
    // a float after "ColProxyTest". An entry therefore has to stay behind its own Class call.
    level.CreateEntity(PacketWriter()
                           .Class("ColProxyTest")
                           .Id(firstId + 3)
                           .Class("CSystemCommands")
                           .Text(0, "anim-hull")
                           .Raw(1, Placement(kProxyPosition))
                           .Class("ColProxyTest")
                           .Float(0, 1.0f)
                           .Finish());
    // Shadows on at the default darkness.
    level.CreateEntity(PacketWriter().Class("shadowManager").Id(firstId + 4).Class("shadowManager").Int(5, 1).Finish());
    // A white directional light pointing straight down, casting shadows.
    const float down[4][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {kArmPosition[0], 20.0f, kArmPosition[2]}};
    // The third row of `down`, (0, −1, 0), is the direction the light points, and the last row
    // puts it above the arm at y = 20. The colour passes through a signed −1 and comes out as four
    // 0xFF bytes.
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 5)
                           .Class("CSystemCommands")
                           .Raw(1, PlacementRows(down))
                           .Class("CFXBaseLight")
                           .Int(0, 1)
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFFFFFFFFu))
                           .Int(1, 1)
                           .Finish());
    return ok;
}

} // namespace sample
