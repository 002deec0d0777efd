// The sample level's breakable and moving objects (see sampledestructibles.h).
//
// Everything stands on or above the demo scene's floor (y −4, x −12..12,
// z 4..20, its back wall at z 20), in view of the main camera at the origin
// looking along +z.
#include "sampledestructibles.h"

#include <string>
#include <vector>

#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "samplefigure.h"
#include "samplelocomotion.h"
#include "samplephysics.h"
#include "sampleuserdata.h"

namespace sample {

namespace {

// Where the content stands (world units).
struct Place {
    float x, y, z;
};
// The breakable beside the repeating explosion of the combat content (at
// (−3, −1, 16)).
const Place kBustablePlace = {6.0f, -1.0f, 14.0f};
const Place kTargetPlace = {-8.0f, -2.0f, 16.0f};
// The pool's corner: ten by ten cells of a unit each just above the floor's
// right half (x −11..−1, z 5..15), clear of the other content.
const Place kWaterPlace = {-11.0f, -3.9f, 5.0f};
const Place kDoorPlace = {10.0f, -2.0f, 18.0f};
// The mounted minigun on the floor's left half, left of the animation
// content (x 2.5..7, z 7..9) and in front of the breakable, turned a
// quarter round so that its barrels (along the model's −z) point along +x
// to x 11.5 and the main camera sees them side on.
const Place kTurretPlace = {8.5f, -4.0f, 11.0f};
const float kTurretTurn = -1.5707964f;
// The three knots of a path across the floor's width; the third stands in
// the room.
const Place kKnots[3] = {{-40.0f, -2.0f, 10.0f}, {-20.0f, -2.0f, 14.0f}, {0.0f, -2.0f, 10.0f}};

// The 64-byte matrix of "CSystemCommands" command 1: turned about y, then
// placed.
Bytes Placed(const Place &p, float turn) { return TurnedPlacement(p.x, p.y, p.z, turn); }

// What the pop-up target is made of: a surface no other thing in the level
// uses, so the event a bullet's impact on it sends ("TargetDown") comes
// from the target alone. Blasts make no impact and leave it standing.
const std::uint32_t kTargetSurface = 7;  // "plastic"
const std::uint32_t kSurfaceEventField = 11;

} // namespace

rzfix::SubChunk MirrorCubeProxy() {
    // The cube's eight corners (corner i takes +1 in x, y, z for bits 1, 2,
    // 4 of i) and its six faces wound outwards, all of material 0.
    std::string text = "0 s 1 plastic 8";
    for (int i = 0; i < 8; ++i) {
        text += (i & 1) ? " 1" : " -1";
        text += (i & 2) ? " 1" : " -1";
        text += (i & 4) ? " 1" : " -1";
    }
    text += " 6 4 0 0 4 6 2 4 0 1 3 7 5 4 0 0 1 5 4 4 0 2 6 7 3 4 0 0 2 3 1 4 0 4 5 7 6";
    return UserData().Integer("mirror.NumProxyStrings", 1).String("mirror.CProxyString", text).Extension();
}

namespace {

// The minigun's turret top as drawn, about its frame, which turns on the
// base (kMountedGunBase). Like the base it is its frame's proxy, so bullets
// and the hero meet the mount where it is seen (the thin barrels carry
// none).
const FigureProxyBox kTurretTop = {"gun_turret_top", {-0.5f, 0.0f, -0.5f}, {0.5f, 0.6f, 0.5f}};

// A prelit box from lo to hi of one colour (12 triangles, wound outwards);
// null when memory ran out. The caller releases it.
RzPolyGeometry *Box(const RzV3d &lo, const RzV3d &hi, RzRGBA colour, RzSurfaceMaterial *material) {
    RzPolyGeometry *box = RzPolyGeometryNew(8, 12, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    if (!box) {
        return nullptr;
    }
    RzMorphShape *target = &box->morphTargets[0];
    for (int i = 0; i < 8; ++i) {
        target->positions[i] = RzV3d{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        // Corners a little lighter towards +y, so the faces read apart.
        const int lift = (i & 2) ? 40 : 0;
        box->prelit[i] = RzRGBA{static_cast<RzUInt8>(colour.red > 215 ? 255 : colour.red + lift),
                                static_cast<RzUInt8>(colour.green > 215 ? 255 : colour.green + lift),
                                static_cast<RzUInt8>(colour.blue > 215 ? 255 : colour.blue + lift), 255};
    }
    SetBoxTriangles(box, material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(box)) {
        RzPolyGeometryRelease(box);
        return nullptr;
    }
    return box;
}

// A clump of the frames and boxes (box i on frame atomicFrames[i]); empty
// when memory ran out.
Bytes BoxClump(const std::vector<rzfix::FrameFixture> &frames, const std::vector<std::pair<RzV3d, RzV3d>> &boxes,
               const std::vector<RzRGBA> &colours, const std::vector<RzInt32> &atomicFrames) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!material) {
        return {};
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    rzfix::ClumpFixture clump;
    clump.frames = frames;
    bool ok = true;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        RzPolyGeometry *g = Box(boxes[i].first, boxes[i].second, colours[i], material);
        ok = ok && g;
        if (g) {
            clump.geometries.push_back(g);
            rzfix::AtomicFixture atomic;
            atomic.frameIndex = atomicFrames[i];
            atomic.geometryIndex = static_cast<RzInt32>(clump.geometries.size() - 1);
            clump.atomics.push_back(atomic);
        }
    }
    Bytes bytes = ok ? rzfix::ClumpChunk(clump) : Bytes();
    for (const RzPolyGeometry *g : clump.geometries) {
        RzPolyGeometryRelease(const_cast<RzPolyGeometry *>(g));
    }
    RzSurfaceMaterialRelease(material);
    return bytes;
}

// One stage of the breakable: a box of edge kBreakableEdge in the stage's
// colour standing on the floor (its frame stands at kBustablePlace, 3 units
// up), and a collision proxy of the same box, so bullets meet the faces
// drawn. The proxy's bounds (centred on the frame, reaching its farthest
// corner) are what a blast must reach to damage the breakable.
Bytes StageClump(RzRGBA colour) {
    const float half = kBreakableEdge / 2.0f;
    const float floor = kSceneFloorY - kBustablePlace.y;
    const RzV3d low = {-half, floor, -half};
    const RzV3d high = {half, floor + kBreakableEdge, half};
    const FigureProxyBox proxy = {"box", low, high};
    rzfix::FrameFixture frame;
    UserData data;
    frame.extensions = {WithProxy(data, proxy).Extension()};
    return BoxClump({frame}, {{low, high}}, {colour}, {0});
}

// The muzzle faces along the barrel, −z: turned half round about y.
rzfix::FrameFixture Muzzle(rzfix::FrameFixture frame) {
    frame.right = {-1.0f, 0.0f, 0.0f};
    frame.at = {0.0f, 0.0f, -1.0f};
    return frame;
}

// The mounted minigun: a base and the turret top 1.5 above it
// (kMountedGunBase and kTurretTop, with their collision proxies), the top's only two children the barrels
// (they tilt, and with the engine's turn a falling pitch lowers a barrel
// along −z); the spinning barrel and the muzzle on the first barrel; the
// handle and the handhold behind, on the base.
Bytes TurretClump() {
    const std::vector<rzfix::FrameFixture> frames = {
        NamedFrame(kMountedGunBase.bone, -1, {0.0f, 0.0f, 0.0f}, &kMountedGunBase),
        NamedFrame(kTurretTop.bone, 0, {0.0f, 1.5f, 0.0f}, &kTurretTop),
        NamedFrame("barrel_left", 1, {0.3f, 0.3f, 0.2f}),
        NamedFrame("barrel_right", 1, {-0.3f, 0.3f, 0.2f}),
        NamedFrame("minigunbarrel", 2, {0.0f, 0.0f, 0.0f}),
        Muzzle(NamedFrame("fire", 2, {0.0f, 0.0f, -3.0f})),
        NamedFrame("handle", 0, {0.0f, 1.5f, 1.2f}),
        NamedFrame("handhold", 0, {0.4f, 1.5f, 1.2f}),
    };
    return BoxClump(frames,
                    {{kMountedGunBase.low, kMountedGunBase.high},
                     {kTurretTop.low, kTurretTop.high},
                     {{-0.12f, -0.12f, -3.0f}, {0.12f, 0.12f, 0.0f}},
                     {{-0.12f, -0.12f, -3.0f}, {0.12f, 0.12f, 0.0f}}},
                    {{90, 90, 100, 255}, {60, 70, 60, 255}, {30, 30, 30, 255}, {30, 30, 30, 255}}, {0, 1, 2, 3});
}

} // namespace

void AddDestructibles(LevelWriter &level, std::int32_t firstId) {
    // A breakable of three stages, green, yellow and red, each with its
    // collision proxy: every bullet counts and each hit but the last throws
    // shrapnel.
    const char *const stages[3] = {"bust-whole", "bust-cracked", "bust-broken"};
    const RzRGBA stageColours[3] = {{40, 170, 60, 255}, {210, 190, 40, 255}, {200, 40, 30, 255}};
    PacketWriter bustable;
    bustable.Class("Bustable").Id(firstId).Class("CSystemCommands");
    for (int i = 0; i < 3; ++i) {
        const Bytes clump = StageClump(stageColours[i]);
        if (!clump.empty()) {
            level.Embedded(stages[i], stages[i], "rzID_CLUMP", clump);
        }
        bustable.Text(0, stages[i]);
    }
    level.CreateEntity(bustable.Raw(1, Placed(kBustablePlace, 0.2f))
                           .Class("Bustable")
                           .Int(4, 1)           // damageable
                           .Float(10, 100.0f)   // maximum damage
                           .Float(11, 100.0f)   // hit chance, undamaged and at the maximum
                           .Float(12, 100.0f)
                           .Float(13, 20.0f)    // wobble
                           .Int(14, 1)          // shrapnel
                           .Text(17, "CrateStage")
                           .Text(18, "CrateDestroyed")
                           .Int(0, 1)
                           .Finish());
    // A pop-up target: rises 5 units over 2 s as the level starts. It
    // keeps the mirror's small cube: grown, it would rise into the view in
    // which the stripe panel behind it is the only thing that moves. Every
    // bullet that meets the cube counts, and its impact on the cube's
    // surface sends the target down: it sinks to its base and switches
    // off. The repeating explosion beside it only shakes it. "TargetUp"
    // switches it back on and raises it; sent while it stands or sinks, it
    // changes nothing.
    level.CreateEntity(PacketWriter()
                           .Class("Target")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Raw(1, Placed(kTargetPlace, 0.0f))
                           .Class("Bustable")
                           .Int(4, 1)
                           .Float(11, 100.0f)  // hit chance, undamaged and at the maximum
                           .Float(12, 100.0f)
                           .Text(1, "TargetUp")    // switches it on
                           .Text(2, "TargetDown")  // lowers it, then switches it off
                           .Int(0, 1)
                           .Class("Target")
                           .Float(0, 0.5f)
                           .Float(1, 2.0f)
                           .Text(2, "TargetUp")
                           .Text(4, "TargetReset")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("SurfaceList")
                           .Id(firstId + 11)
                           .Class("SurfaceList")
                           .Text(kTargetSurface * 12 + kSurfaceEventField, "TargetDown")
                           .Finish());
    // The target's rounds: the first chain sends "TargetUp" as it starts
    // and hands over to the second after 4 s, which starts the first again
    // a tenth of a second later; so a target sent down stands up again
    // within a round, whatever sent it down and when. The first runs from
    // the level's start.
    level.CreateEntity(PacketWriter()
                           .Class("CChainReaction")
                           .Id(firstId + 9)
                           .Class("CChainReaction")
                           .Text(0, "TargetRound")
                           .Text(2, "TargetUp;0\nTargetRoundOver;4")
                           .Int(3, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CChainReaction")
                           .Id(firstId + 10)
                           .Class("CChainReaction")
                           .Text(0, "TargetRoundOver")
                           .Text(2, "TargetRound;0.1")
                           .Finish());
    // A 10 × 10 pool (10 units a side, one cell per unit) with waves
    // running in from its edge, half transparent.
    level.CreateEntity(PacketWriter()
                           .Class("water")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placed(kWaterPlace, 0.0f))
                           .Class("water")
                           .Int(0, 1)
                           .Int(1, 1)
                           .Float(8, 10.0f)
                           .Float(9, 10.0f)
                           .Float(2, 0.98f)   // damping
                           .Float(3, 0.5f)    // neighbour factor
                           .Float(4, 20.0f)   // splash level
                           .Float(5, 0.3f)    // normal texture offset
                           .Float(6, 0.25f)   // texture tiling
                           .Int(7, 160)
                           .Float(10, 0.5f)   // 30 steps per second
                           .Float(11, 0.6f)   // edge waves
                           .Finish());
    // A door that opens (state 1) when the event tester below sends its
    // event while the level loads; it enters the state on the first tick.
    level.CreateEntity(PacketWriter()
                           .Class("Animated")
                           .Id(firstId + 6)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Raw(1, Placed(kDoorPlace, 0.8f))
                           .Class("Animated")
                           .Text(10, "OpenSampleDoor")
                           .Text(18, "SampleDoorOpened")
                           .Int(0, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(firstId + 7)
                           .Class("EventTester")
                           .Text(0, "OpenSampleDoor")
                           .Int(1, 1)
                           .Finish());
    // A path of three knots (see kKnots).
    for (int i = 0; i < 3; ++i) {
        level.CreateEntity(PacketWriter()
                               .Class("SplinePathKnot")
                               .Id(firstId + 3 + i)
                               .Class("CSystemCommands")
                               .Text(0, "desert-crate")
                               .Raw(1, Placed(kKnots[i], 0.0f))
                               .Class("SplinePathKnot")
                               .Text(0, "PoolEdge")
                               .Float(2, static_cast<float>(i + 1))
                               .Finish());
    }
    // The mounted minigun, unmanned: it turns 60° either way of its yaw
    // centre, and its barrels droop from level to 15° down.
    const Bytes turret = TurretClump();
    if (!turret.empty()) {
        level.Embedded("turret-minigun", "turret-minigun", "rzID_CLUMP", turret);
        level.CreateEntity(PacketWriter()
                               .Class("CStationaryWeapon")
                               .Id(firstId + 8)
                               .Class("CSystemCommands")
                               .Text(0, "turret-minigun")
                               .Raw(1, Placed(kTurretPlace, kTurretTurn))
                               .Class("CStationaryWeapon")
                               .Int(1, 12)
                               .Float(4, 0.0f)     // yaw centre
                               .Float(5, 0.0f)     // base pitch
                               .Float(6, 20.0f)    // pitch up to 20°
                               .Float(7, -15.0f)   // and down to −15°
                               .Float(8, -60.0f)   // yaw ±60°
                               .Float(9, 60.0f)
                               .Float(11, 5.0f)    // heat limit, seconds
                               .Float(12, 1.5f)    // seat behind the gun
                               .Float(15, 30.0f)   // maximum spin
                               .Float(16, 1.0f)    // spin rate
                               .Float(17, 1.0f)    // droop speed limit
                               .Float(18, 0.9f)    // droop damping
                               .Finish());
    }
}

} // namespace sample
