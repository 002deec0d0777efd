// The world-render part of the sample data.
#include "sampleworldrender.h"

#include "samplehero.h"
#include "samplelighting.h"
#include "samplelocomotion.h"

namespace sample {

bool WriteWorldRenderFiles(const std::string &sceneFolder) {
    // Untextured squares, prelit: sky blue and green.
    const PanelLook sky = {3000.0f, 3000.0f, {120, 170, 235, 255}, nullptr, false, false};
    const PanelLook wall = {kGreenWallWidth, kGreenWallHeight, {70, 120, 70, 255}, nullptr, false, false};
    bool ok = WriteFileBytes(sceneFolder + "sky.dff", PanelFile(sky));
    ok = WriteFileBytes(sceneFolder + "wall.dff", PanelFile(wall)) && ok;
    return ok;
}

void AddMainCamera(LevelWriter &level, std::int32_t id) {
    level.CreateEntity(PacketWriter().Class("simplecamera").Id(id).Finish());
}

bool AddWorldRender(LevelWriter &level, std::int32_t firstId, const std::string &folder,
                    const std::string &secondWorldId) {
    level.FromFile("desert-sky", "rzID_CLUMP", folder, "sky.dff");
    level.FromFile("desert-wall", "rzID_CLUMP", folder, "wall.dff");
    // The world render: on "render" from the main camera, the level
    // resource's world taking over the scene's objects, the same deep blue
    // background, linear grey fog from 500 units to the far plane at 1000.
    level.CreateEntity(PacketWriter()
                           .Class("TorvoWorld")
                           .Id(firstId)
                           .Class("TorvoWorld")
                           .Text(0, "render")
                           .Int(5, 1)  // taking over the scene's clumps, lights and atomics
                           .Int(6, 1)  // back faces culled: what is seen from behind draws both its faces
                           // Blended sectors and atomics over what is behind them
                           // (the default modes would draw them black).
                           .Int(7, 4)  // source alpha
                           .Int(8, 5)  // inverse source alpha
                           .Int(19, 1)
                           .Int(22, static_cast<std::int32_t>(0xFF808890u))
                           .Float(21, 50.0f)
                           .Float(29, 100.0f)
                           .Int(23, static_cast<std::int32_t>(0xFF000080u))
                           .Int(28, 1)
                           // A character on ground flagged as shadowed is
                           // lit at 70, 50 or 30 % (levels 2, 3, 4).
                           .Float(31, 0.7f)
                           .Float(32, 0.5f)
                           .Float(33, 0.3f)
                           .Finish());
    // The hero starts on its walking course, which leads into the scene.
    const bool ok = AddHero(level, firstId + 1, kHeroStart);
    // The sky: a far square of sky blue, drawn first with no depth, in the
    // first sky list.
    level.CreateEntity(PacketWriter()
                           .Class("Skydome")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "desert-sky")
                           .Raw(1, Placement(0.0f, 0.0f, 600.0f))
                           .Class("Skydome")
                           .Int(0, 0)
                           .Int(1, 4)  // source alpha
                           .Int(2, 5)  // inverse source alpha
                           .Int(3, 0)
                           .Int(4, 0)
                           .Int(9, 0)
                           .Float(12, 1.0f)
                           .Float(13, 200.0f)
                           .Int(15, 0)
                           .Finish());
    // A green wall left of the crate, in the world render's world: standing
    // on the floor just before the low wall at its back edge (a tenth of a
    // unit off it, so the two never share depths), its left end at the
    // floor's, where it meets the end of the lit wall rather than standing
    // before it.
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId + kGreenWallOffset)
                           .Class("CSystemCommands")
                           .Text(0, "desert-wall")
                           .Raw(1, Placement(12.0f - kGreenWallWidth / 2.0f, kSceneFloorY + kGreenWallHeight / 2.0f, 19.9f))
                           .Finish());
    // A second-world renderer over the corner world, on a message of its
    // own that nothing sends yet: present and idle.
    level.CreateEntity(PacketWriter()
                           .Class("transRender")
                           .Id(firstId + 4)
                           .Class("CSystemCommands")
                           .Text(0, secondWorldId)
                           .Class("transRender")
                           .Text(0, "TransWorldView")
                           .Finish());
    // An idle dolly: its path points first (start, then end), then the dolly,
    // which no event starts.
    level.CreateEntity(PacketWriter()
                           .Class("CDollyCameraHelper")
                           .Id(firstId + 5)
                           .Class("CSystemCommands")
                           .Text(0, "desert-wall")
                           .Raw(1, Placement(0.0f, 2.0f, -5.0f))
                           .Class("CDollyCameraHelper")
                           .Text(0, "DollyPath")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CDollyCameraHelper")
                           .Id(firstId + 6)
                           .Class("CSystemCommands")
                           .Text(0, "desert-wall")
                           .Raw(1, Placement(0.0f, 4.0f, 5.0f))
                           .Class("CDollyCameraHelper")
                           .Text(0, "DollyPath")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CDollyCamera")
                           .Id(firstId + 7)
                           .Class("CDollyCamera")
                           .Text(0, "DollyPath")
                           .Text(2, "DollyStart")
                           .Text(3, "DollyStop")
                           .Float(6, 45.0f)
                           .Float(7, 30.0f)
                           .Float(8, 5.0f)
                           .Int(9, 0)
                           .Finish());
    return ok;
}

} // namespace sample
