// The reach, left of the walking course. From the course's left edge the
// hero walks on to its floor, where the plate (stepping on it shows an icon
// and takes the path post away) and the example pickup (a hurt hero takes
// it for a quarter of his health) lie near the way in. The teleporter's pad
// lies at the end of a short spur, a dead end 20 wide and 32 deep that
// leaves the reach's near edge (the edge nearer the start) toward the start
// 24 short of the far edge: wherever a hero walks on the reach's floor he
// stays some 30 from the pad, three times what his touch reaches, and
// walking across the floor or along its edges he passes the spur's mouth
// (along the far edge, 14 from it or nearer, his body clears the mouth's
// corner), so he steps on the pad only when he turns into the spur. It
// sends him to the far edge's other corner, facing back towards the
// course. The secret floats by the far edge between the crate and that
// corner, and vanishes when the hero walks into it. A cardboard crate
// stands in the middle: every hit on it throws a burst of shrapnel from
// the hit along the crate's face.
//
// The example behaviours' models are prelit boxes whose geometry is
// written without its meshes and flagged for triangle strips, so the
// level's load builds their strips.
#include "samplereach.h"

#include <cstring>

#include "bacamera.h"
#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "samplelocomotion.h"
#include "sampleparticles.h"
#include "samplepatch.h"
#include "sampletexture.h"

namespace sample {

namespace {

// The floor in course coordinates.
const float kFloorX0 = 80.0f, kFloorX1 = 150.0f, kFloorZ0 = 100.0f, kFloorZ1 = 220.0f;
// The teleporter's spur: x 106..126 from the near edge to z 68, its pad
// 8 short of its end, where a hero walking in stops.
const float kSpurX0 = 106.0f, kSpurX1 = 126.0f, kSpurEndZ = 68.0f;
// The crate: a 6-unit cube standing on the floor.
const float kCrateX = 128.0f, kCrateZ = 175.0f, kCrateSide = 6.0f;

// Surface type 10 and its "SurfaceList" commands (type × 12 + field).
const std::uint32_t kCardboardSurface = 10;
const std::uint32_t kPuffField = 4;
const std::uint32_t kEventField = 11;

// A prelit box from lo to hi in its own frame, its faces out, flagged for
// triangle strips; its meshes are left to whoever reads it. Null on
// failure.
RzPolyGeometry *StripBox(const RzV3d &lo, const RzV3d &hi, RzRGBA colour) {
    RzPolyGeometry *geometry =
        RzPolyGeometryNew(8, 12, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TRISTRIP);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!geometry || !material) {
        RzPolyGeometryRelease(geometry);
        RzSurfaceMaterialRelease(material);
        return nullptr;
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    RzMorphShape *target = &geometry->morphTargets[0];
    for (int v = 0; v < 8; ++v) {
        target->positions[v] = {(v & 1) ? hi.x : lo.x, (v & 2) ? hi.y : lo.y, (v & 4) ? hi.z : lo.z};
        // The top a little lighter than the sides, so the edges show.
        const float lit = (v & 2) ? 1.0f : 0.7f;
        geometry->prelit[v] = RzRGBA{static_cast<RzUInt8>(colour.red * lit), static_cast<RzUInt8>(colour.green * lit),
                                     static_cast<RzUInt8>(colour.blue * lit), colour.alpha};
    }
    // Two triangles a face, each turning anticlockwise seen from outside.
    static const RzUInt16 kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                          {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        const RzUInt16 *q = kFaces[f];
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[2 * f], q[0], q[1], q[2]);
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[2 * f + 1], q[0], q[2], q[3]);
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[2 * f], material);
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[2 * f + 1], material);
    }
    RzSurfaceMaterialRelease(material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    return geometry;
}

// A clump chunk of the box as one atomic on a root frame; empty on failure.
Bytes BoxClump(const RzV3d &lo, const RzV3d &hi, RzRGBA colour) {
    RzPolyGeometry *geometry = StripBox(lo, hi, colour);
    if (!geometry) {
        return {};
    }
    Bytes bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(geometry));
    RzPolyGeometryRelease(geometry);
    return bytes;
}

Bytes NamedText(const char *text) { return Bytes(text, text + std::strlen(text) + 1); }

// An entity of class cls placed at p by the system commands, showing the
// model, with its own section to follow.
PacketWriter Placed(const char *cls, std::int32_t id, const char *model, const float (&p)[3]) {
    PacketWriter packet;
    packet.Class(cls).Id(id).Class("CSystemCommands").Text(0, model).Raw(1, Placement(p));
    return packet;
}

} // namespace

const float kReachFloor[4] = {kFloorX0, kFloorX1, kCourseZ + kFloorZ0, kCourseZ + kFloorZ1};
const float kReachSpur[3] = {kSpurX0, kSpurX1, kCourseZ + kSpurEndZ};
const float kReachTeleporter[3] = {0.5f * (kSpurX0 + kSpurX1), kCourseGround, kCourseZ + kSpurEndZ + 8.0f};
const float kReachDestination[3] = {140.0f, kCourseGround, kCourseZ + 210.0f};
const float kReachPickup[3] = {100.0f, kCourseGround, kCourseZ + 200.0f};
const float kReachPlate[3] = {100.0f, kCourseGround, kCourseZ + 155.0f};
const float kReachSecret[3] = {140.0f, kCourseGround + 3.0f, kCourseZ + 190.0f};
const float kReachPathPost[3] = {140.0f, kCourseGround, kCourseZ + 150.0f};
const float kReachCrate[3] = {kCrateX - 0.5f * kCrateSide, kCourseGround + 0.5f * kCrateSide, kCourseZ + kCrateZ};
const float kReachCrateHalf = 0.5f * kCrateSide;

const char *const kReachPlateMessage = "ReachPlateTrodden";
const char *const kReachPathQuery = "ReachPathQuery";
const char *const kReachCrateHitEvent = "CardboardHit";
const char *const kHudButtonFacingEvent = "HudButtonInRange";
const char *const kHudButtonPressedEvent = "HudButtonPressed";
const char *const kHudButtonBoomEvent = "HudButtonBoom";
const char *const kReachDictionaryFile = "reach.txd";
const char *const kReachLevelName = "DESERT2";

void BuildReachGround(float ground, const CoverCourseFace &add) {
    const RzV3d floor[4] = {{kFloorX0, ground, kFloorZ0},
                            {kFloorX0, ground, kFloorZ1},
                            {kFloorX1, ground, kFloorZ1},
                            {kFloorX1, ground, kFloorZ0}};
    add(floor, "dirt", 0, true);
    const RzV3d spur[4] = {{kSpurX0, ground, kSpurEndZ},
                           {kSpurX0, ground, kFloorZ0},
                           {kSpurX1, ground, kFloorZ0},
                           {kSpurX1, ground, kSpurEndZ}};
    add(spur, "dirt", 0, true);
    const float h = 0.5f * kCrateSide;
    const float x0 = kCrateX - h, x1 = kCrateX + h, z0 = kCrateZ - h, z1 = kCrateZ + h, top = ground + kCrateSide;
    const RzV3d lid[4] = {{x0, top, z0}, {x0, top, z1}, {x1, top, z1}, {x1, top, z0}};
    add(lid, "cardboard", 0, false);
    // The sides over the outline (x0, z0) → (x0, z1) → (x1, z1) → (x1, z0),
    // each facing out.
    const float outline[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    for (int i = 0; i < 4; ++i) {
        const float *a = outline[i];
        const float *b = outline[(i + 3) % 4];
        const RzV3d side[4] = {{a[0], ground, a[1]}, {a[0], top, a[1]}, {b[0], top, b[1]}, {b[0], ground, b[1]}};
        add(side, "cardboard", 0, false);
    }
}

bool WriteReachTextures(const std::string &folder, const std::string &sceneFolder) {
    // The plate's icon: a gold ring, clear inside and out.
    const auto ring = [](int x, int y) {
        const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
        const float r2 = dx * dx + dy * dy;
        const bool on = r2 > 8.0f * 8.0f && r2 < 14.0f * 14.0f;
        return RzRGBA{240, 200, 60, static_cast<RzUInt8>(on ? 255 : 0)};
    };
    bool ok = WriteShadedTexture(folder + "/reachplate.png", 32, ring);
    ok = WriteShadedTexture(folder + "/" + sceneFolder + "reachplate.png", 32, ring) && ok;
    return ok;
}

bool AddReach(LevelWriter &level, std::int32_t firstId) {
    const Bytes pad = BoxClump({-4, 0, -4}, {4, 0.5f, 4}, RzRGBA{60, 120, 220, 255});
    const Bytes plate = BoxClump({-5, 0, -5}, {5, 0.3f, 5}, RzRGBA{200, 170, 60, 255});
    const Bytes cube = BoxClump({-1, 0, -1}, {1, 2, 1}, RzRGBA{80, 200, 90, 255});
    const Bytes gem = BoxClump({-1, -1, -1}, {1, 1, 1}, RzRGBA{200, 80, 200, 255});
    const Bytes post = BoxClump({-0.5f, 0, -0.5f}, {0.5f, 8, 0.5f}, RzRGBA{150, 110, 70, 255});
    if (pad.empty() || plate.empty() || cube.empty() || gem.empty() || post.empty()) {
        return false;
    }
    level.Embedded("reach-pad", "reach-pad", "rzID_CLUMP", pad);
    level.Embedded("reach-plate", "reach-plate", "rzID_CLUMP", plate);
    level.Embedded("reach-cube", "reach-cube", "rzID_CLUMP", cube);
    level.Embedded("reach-gem", "reach-gem", "rzID_CLUMP", gem);
    level.Embedded("reach-post", "reach-post", "rzID_CLUMP", post);
    if (!AddPatchBanner(level, firstId + REACH_BANNER)) {
        return false;
    }

    // The teleporter, touched on its own message, asks the destinations of
    // its query where to send the hero.
    level.CreateEntity(Placed("FPSTeleporter", firstId + REACH_TELEPORTER, "reach-pad", kReachTeleporter)
                           .Class("FPSTeleporter")
                           .Text(0, "ReachTeleporterTouch")
                           .Text(1, "ReachWhere")
                           .Finish());
    // The destination's pad, turned to face −x (back towards the course).
    const float facingMinusX[4][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0},
                                      {kReachDestination[0], kReachDestination[1], kReachDestination[2]}};
    level.CreateEntity(PacketWriter()
                           .Class("FPSTeleportDestination")
                           .Id(firstId + REACH_DESTINATION)
                           .Class("CSystemCommands")
                           .Text(0, "reach-pad")
                           .Raw(1, PlacementRows(facingMinusX))
                           .Class("FPSTeleportDestination")
                           .Text(0, "ReachWhere")
                           .Finish());
    level.CreateEntity(Placed("FPSExamplePickup", firstId + REACH_PICKUP, "reach-cube", kReachPickup).Finish());
    // The plate: its section first, as the trigger reads it.
    level.CreateEntity(PacketWriter()
                           .Class("FPSTriggerOnce")
                           .Id(firstId + REACH_PLATE)
                           .Class("FPSTriggerOnce")
                           .Text(1, kReachPlateMessage)
                           .Text(2, kReachPathQuery)
                           .Class("CSystemCommands")
                           .Text(0, "reach-plate")
                           .Raw(1, Placement(kReachPlate))
                           .Finish());
    level.CreateEntity(Placed("FPSTriggerSecret", firstId + REACH_SECRET, "reach-gem", kReachSecret).Finish());
    // The post answers its query with itself: wait 2 s, then the next post
    // (there is none yet).
    level.CreateEntity(Placed("FPSPathNode", firstId + REACH_PATH_POST, "reach-post", kReachPathPost)
                           .Class("FPSPathNode")
                           .Text(0, kReachPathQuery)
                           .Text(1, "ReachPathNext")
                           .Float(2, 2.0f)
                           .Finish());
    // The plate's icon, hidden until the plate is trodden on, at the top
    // left of the screen.
    level.CreateEntity(PacketWriter()
                           .Class("HudIcon")
                           .Id(firstId + REACH_PLATE_ICON)
                           .Class("Hud")
                           .Int(0, 0x100)
                           .Int(3, 24)
                           .Int(4, 24)
                           .Float(5, 1.0f)
                           .Int(15, 0)
                           .Int(16, 4)  // source alpha
                           .Int(17, 5)  // inverse source alpha
                           .Text(10, kReachPlateMessage)
                           .Class("HudIcon")
                           .Text(0, "reachplate")
                           .Finish());

    // Cardboard puffs and tells of every hit, with the point and the face's
    // normal; the shrapnel bomb bursts there, along the normal.
    level.CreateEntity(PacketWriter()
                           .Class("SurfaceList")
                           .Id(firstId + REACH_SURFACES)
                           .Class("SurfaceList")
                           .Int(kCardboardSurface * 12 + kPuffField, 1)
                           .Text(kCardboardSurface * 12 + kEventField, kReachCrateHitEvent)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("ShrapnelBomb")
                           .Id(firstId + REACH_SHRAPNEL)
                           .Class("ShrapnelBomb")
                           .Text(1, kReachCrateHitEvent)
                           .Int(3, static_cast<std::int32_t>(0xFFC09060u))
                           .Int(5, 10)
                           .Int(6, 6)
                           .Float(7, 0.8f)
                           .Float(8, 0.3f)
                           .Float(9, 0.8f)
                           .Float(10, 0.5f)
                           .Finish());

    // The start's button held through: a point 40 before the camera, where
    // a ring of dust rolls out.
    level.CreateEntity(PacketWriter()
                           .Class("TriggerPosBoom")
                           .Id(firstId + REACH_BUTTON_BOOM)
                           .Class("TriggerPosBoom")
                           .Text(0, kHudButtonPressedEvent)
                           .Text(1, kHudButtonBoomEvent)
                           .Float(2, 4.0f)
                           .Finish());
    const Bytes dust = LifeCurve({{0xD0B080C0u, 0.0f, 2.0f, 0.0f, 0.97f},
                                  {0xC0A07060u, 0.6f, 4.0f, 0.0f, 0.97f},
                                  {0xC0A07000u, 1.2f, 6.0f, 0.0f, 0.97f}});
    level.CreateEntity(PacketWriter()
                           .Class("CShockwave")
                           .Id(firstId + REACH_SHOCK_WAVE)
                           .Class("CShockwave")
                           .Text(0, kHudButtonBoomEvent)
                           .Int(1, 0)
                           .Float(2, 32.0f)
                           .Float(3, 30.0f)
                           .Raw(4, dust)
                           .Finish());

    // The level's name, and a chunk asking for the texture dictionary to be
    // written to a file (passed over: level data writes no files).
    level.CreateEntity(PacketWriter()
                           .Class("CLevelName")
                           .Id(firstId + REACH_LEVEL_NAME)
                           .Class("CLevelName")
                           .Text(0, kReachLevelName)
                           .Finish());
    level.Chunk(0x714, NamedText(kReachDictionaryFile));
    return true;
}

} // namespace sample
