// The sample level's glass pane and rope (see samplephysicsbodies.h).
#include "samplephysicsbodies.h"

#include <string>

#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "samplelocomotion.h"
#include "samplephysics.h"
#include "samplesurfacesounds.h"

namespace sample {

namespace {

// Where the bodies stand, in the demo world's units (its back wall is the
// plane z = 20 for x and y within ±12 and ±8, its floor y = -4): the pane
// just behind the combat content's repeating blast at (-3, -1, 16), close
// enough for the blast to break it; the window of clump glass to its left
// (+x, as the scene is seen from its front) before the wall; the rope
// hanging from the wall's top edge beside it.
const float kPanePosition[3] = {-3.0f, 0.0f, 17.5f};
const float kWindowPosition[3] = {8.0f, 2.0f, 19.0f};
const float kRopeAnchor[3] = {9.0f, 8.0f, 18.0f};

} // namespace

// Beside the road up to the scene, on its left as the hero walks up it (the
// box's middle a unit over the road): 16 from the road's middle, where the
// hero's body still fits (he keeps 5.5 from the side at 24), and some 350
// before the end marker at the ramp's top. A hurt hero steps aside to
// it on his way to the level's end; one walking up the right half of the
// road, as the way from the save point does, passes out of its reach (12.5
// from it), so that at full health he is not told "HEALTH AT MAX" all the
// way up.
const float kHealthKitPosition[3] = {16.0f, kCourseGround + 1.0f, kCourseZ + 420.0f};

namespace {

// A window of clump glass: a pale blue, half see-through 12 × 8 rectangle
// of two triangles facing along z, its middle at the frame; with
// `bothSides` two more facing the other way, so that it shows from either
// side where the world render culls back faces (the window drawn; its
// shards come from the one-sided model, as the break's pattern does). Its
// colour is prelit: the unlit window takes its colour from its vertices.
Bytes GlassWindowClump(bool bothSides) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    const int triangles = bothSides ? 4 : 2;
    RzPolyGeometry *window = RzPolyGeometryNew(4, triangles, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    Bytes bytes;
    if (material && window) {
        material->colour = RzRGBA{170, 210, 255, 128};
        RzMorphShape *target = &window->morphTargets[0];
        const RzV3d corners[4] = {{-6.0f, -4.0f, 0.0f}, {6.0f, -4.0f, 0.0f}, {6.0f, 4.0f, 0.0f}, {-6.0f, 4.0f, 0.0f}};
        for (int i = 0; i < 4; ++i) {
            target->positions[i] = corners[i];
            window->prelit[i] = material->colour;
        }
        SetQuadTriangles(window, triangles, material);
        RzMorphShapeComputeSphere(target, &target->sphere);
        if (RzPolyGeometryCloseEdit(window)) {
            bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(window));
        }
    }
    RzPolyGeometryRelease(window);
    RzSurfaceMaterialRelease(material);
    return bytes;
}

} // namespace

void AddPhysicsBodies(LevelWriter &level, std::int32_t firstId) {
    // A 3 × 4 pane of crate-check glass, 12 × 8 units, standing on the
    // floor; it breaks under bullets and blasts, with a crash of glass.
    level.CreateEntity(PacketWriter()
                           .Class("GlassPane")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kPanePosition))
                           .Class("GlassPane")
                           .Float(3, 1.2f)
                           .Float(4, 0.8f)
                           .Int(5, 3)
                           .Int(6, 4)
                           .Float(7, 0.5f)
                           .Int(8, static_cast<std::int32_t>(0xC0FFFFFFu))
                           .Text(9, "crate")
                           .Text(11, SoundNameList(kGlassBreakSounds))
                           .Int(0, 1)
                           .Finish());
    // A rope of 8 segments, 10 units long, with the stone texture, hanging
    // from its anchor and swinging once the physics manager's rope tuning
    // lets it move.
    level.CreateEntity(PacketWriter()
                           .Class("FysxRope")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kRopeAnchor))
                           .Class("FysxRope")
                           .Int(4, 8)
                           .Float(5, 1.0f)
                           .Float(6, 0.05f)
                           .Int(2, 1)
                           .Int(8, static_cast<std::int32_t>(0xFFFFFFFFu))
                           .Text(9, "stone")
                           .Float(10, 0.5f)
                           .Int(1, 1)
                           .Finish());
    // A health kit beside the road that comes back 5 s after it was taken.
    level.CreateEntity(PacketWriter()
                           .Class("PickupStatic")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "simplex-box")
                           .Raw(1, Placement(kHealthKitPosition))
                           .Class("PickupStatic")
                           .Int(7, 1)
                           .Int(8, 1)
                           .Float(6, 5.0f)
                           .Text(13, "Health kit")
                           .Int(0, 1)
                           .Finish());
    // A box of ammunition that drops in when the level starts: the event
    // carries no point, so it falls from (-50, 100, -180).
    level.CreateEntity(PacketWriter()
                           .Class("PickupDynamic")
                           .Id(firstId + 3)
                           .Class("CSystemCommands")
                           .Text(0, "simplex-box")
                           .Class("PickupDynamic")
                           .Text(0, "DropSupplies")
                           .Int(3, 4)
                           .Int(6, 2)
                           .Int(7, 30)
                           .Finish());
    // A window of clump glass next to the pane: whole until shot or blasted.
    const Bytes window = GlassWindowClump(true);
    const Bytes shards = GlassWindowClump(false);
    if (!window.empty() && !shards.empty()) {
        level.Embedded("glass-window", "glass-window", "rzID_CLUMP", window);
        level.Embedded("glass-window-shards", "glass-window-shards", "rzID_CLUMP", shards);
        level.CreateEntity(PacketWriter()
                               .Class("GlassClump")
                               .Id(firstId + 5)
                               .Class("CSystemCommands")
                               .Text(0, "glass-window")
                               .Text(0, "glass-window-shards")
                               .Raw(1, Placement(kWindowPosition))
                               .Class("GlassClump")
                               .Text(2, SoundNameList(kGlassBreakSounds))
                               .Int(0, 1)
                               .Finish());
    }
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(firstId + 4)
                           .Class("EventTester")
                           .Text(0, "DropSupplies")
                           .Int(1, 1)
                           .Finish());
}

} // namespace sample
