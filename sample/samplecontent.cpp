// The sample data the generator writes (see samplecontent.h).
#include "samplecontent.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "baimage.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "batextur.h"
#include "fxclump.h"
#include "fxgametexdict.h"
#include "fxmaestro.h"
#include "fxsoundbank.h"
#include "fxworld.h"
#include "rzpmatfx.h"
#include "rztpng.h"
#include "levelwriter.h"
#include "sampleanimation.h"
#include "samplehud.h"
#include "samplemenus.h"
#include "samplemovies.h"
#include "sampledestructibles.h"
#include "samplecombat.h"
#include "samplelighting.h"
#include "sampleparticles.h"
#include "sampletexture.h"
#include "samplephysics.h"
#include "samplelocomotion.h"
#include "samplereach.h"
#include "sampleweapons.h"
#include "samplephysicsbodies.h"
#include "sampleworldrender.h"
#include "samplecover.h"
#include "samplecovercourse.h"
#include "samplehelicopter.h"
#include "sampleenemies.h"
#include "sampleboss.h"
#include "sampleropeenemy.h"
#include "sampleoutpost.h"
#include "samplelevelflow.h"
#include "samplesavepoint.h"
#include "samplecoursesound.h"
#include "samplefinale.h"
#include "samplewindhud.h"
#include "samplecomradedown.h"
#include "samplevoices.h"

namespace {

using sample::Bytes;
using sample::Floats;
using sample::LevelWriter;
using sample::PacketWriter;
using sample::TurnedPlacement;

// The folder of the scene's files, relative to the data folder (the game runs
// there); forward slashes open on both systems.
const char kSceneFolder[] = "LEVELS/DESERT/";

Bytes TextBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// A square PNG texture of two-colour checks (8 x 8 pixels each), 32-bit RGBA.
bool WriteCheckTexture(const std::string &path, RzRGBA a, RzRGBA b) {
    return sample::WriteShadedTexture(path, 64, [&](int x, int y) {
        RzRGBA c = ((x / 8 + y / 8) % 2) ? b : a;
        c.alpha = 255;
        return c;
    });
}

// A material of the texture's name (the texture itself is found beside the
// level's files when the level is read); white, so the texture shows as it is.
RzSurfaceMaterial *TexturedMaterial(const char *textureName) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    if (material && texture) {
        RzNamedTextureSetName(texture, textureName);
        RzSurfaceMaterialSetTexture(material, texture);
        material->colour = RzRGBA{255, 255, 255, 255};
    }
    if (texture) {
        RzNamedTextureRelease(texture);
    }
    return material;
}

// Adds a quad (corners in order) with texture coordinates 0..1, drawn from
// both sides so the camera's handedness does not matter.
void AddQuad(rzfix::SectorFixture &sector, const RzV3d (&corners)[4], RzUInt16 material) {
    const RzUInt16 base = static_cast<RzUInt16>(sector.positions.size());
    const RzTexCoords uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    if (sector.texCoords.empty()) {
        sector.texCoords.resize(1);
    }
    for (int i = 0; i < 4; ++i) {
        sector.positions.push_back(corners[i]);
        sector.prelit.push_back(RzRGBA{255, 255, 255, 255});
        sector.texCoords[0].push_back(uv[i]);
    }
    const RzUInt16 b = base;
    for (const auto &t : {std::array<RzUInt16, 3>{b, RzUInt16(b + 1), RzUInt16(b + 2)},
                          std::array<RzUInt16, 3>{b, RzUInt16(b + 2), RzUInt16(b + 3)},
                          std::array<RzUInt16, 3>{b, RzUInt16(b + 2), RzUInt16(b + 1)},
                          std::array<RzUInt16, 3>{b, RzUInt16(b + 3), RzUInt16(b + 2)}}) {
        sector.triangles.push_back(RzPolyTriangle{{t[0], t[1], t[2]}, material});
    }
}

// The worlds' materials: "sand" 0, "stone" 1 and "crate" 2, white, so the
// textures show as they are.
sample::Bytes WorldOf(rzfix::WorldNode root) {
    RzMaterialArray materials;
    RzMaterialArrayInit(&materials);
    for (const char *name : {"sand", "stone", "crate"}) {
        RzSurfaceMaterial *material = TexturedMaterial(name);
        if (material) {
            RzMaterialArrayAppend(&materials, material);
            RzSurfaceMaterialRelease(material);
        }
    }
    rzfix::WorldFixture world;
    world.flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_PRELIT |
                  (1u << RZ_GEOMETRY_TEXCOORD_SETS_SHIFT);
    world.materials = &materials;
    world.root = std::move(root);
    sample::Bytes bytes = rzfix::WorldChunk(world);
    RzMaterialArrayFree(&materials);
    return bytes;
}

// A sector holding a wall (texture "sand") and a floor (texture "stone"),
// prelit white.
rzfix::SectorFixture WallAndFloor(const RzV3d (&wall)[4], const RzV3d (&floor)[4]) {
    rzfix::SectorFixture sector;
    AddQuad(sector, wall, 0);
    AddQuad(sector, floor, 1);
    return sector;
}

sample::Bytes WallAndFloorWorld(const RzV3d (&wall)[4], const RzV3d (&floor)[4]) {
    return WorldOf(rzfix::SectorNode(WallAndFloor(wall, floor)));
}

// The corner view's world: a long floor and a wall far behind it, deep
// enough for the fog to show.
sample::Bytes CornerWorldFile() {
    const RzV3d wall[4] = {{-20.0f, -3.0f, 60.0f}, {20.0f, -3.0f, 60.0f}, {20.0f, 12.0f, 60.0f}, {-20.0f, 12.0f, 60.0f}};
    const RzV3d floor[4] = {{-8.0f, -3.0f, 2.0f}, {8.0f, -3.0f, 2.0f}, {8.0f, -3.0f, 60.0f}, {-8.0f, -3.0f, 60.0f}};
    return WallAndFloorWorld(wall, floor);
}

// The scene: a back wall and a floor in front of the main camera, which sits
// at the origin looking along +z: +x shows on the left, as it does to the
// hero walking up onto the floor, and the scene's sides are named as seen.
const RzV3d kSceneWall[4] = {{-12.0f, -8.0f, 20.0f}, {12.0f, -8.0f, 20.0f}, {12.0f, 8.0f, 20.0f}, {-12.0f, 8.0f, 20.0f}};
const RzV3d kSceneFloor[4] = {{-12.0f, -4.0f, 4.0f}, {12.0f, -4.0f, 4.0f}, {12.0f, -4.0f, 20.0f}, {-12.0f, -4.0f, 20.0f}};

sample::Bytes WorldFile() { return WallAndFloorWorld(kSceneWall, kSceneFloor); }

// The scene's world as the game level has it: the same box, nothing to
// draw. There the world render takes the scene's objects over and draws
// its own world into a picture that it lays over the whole screen, so the
// scene world's floor and wall would cost the renderer two large draws a
// frame that nobody sees; the box still gives the main camera its far
// distance.
sample::Bytes SceneBoundsWorldFile() {
    rzfix::SectorFixture bounds;
    bounds.box = rzfix::SectorBox(WallAndFloor(kSceneWall, kSceneFloor));
    return WorldOf(rzfix::SectorNode(std::move(bounds)));
}

// The level's world: the scene's floor under a lower wall, so that the sky
// shows above it, and right of it (split at x = -16) a room of its own
// sector, a "stone" floor and a "crate" back wall, round which the
// visibility boxes stand (sample::kRoomCentre): the boxes switch only that
// sector.
sample::Bytes LevelWorldFile() {
    const RzV3d low[4] = {{-12.0f, -4.0f, 20.0f}, {12.0f, -4.0f, 20.0f}, {12.0f, 3.0f, 20.0f}, {-12.0f, 3.0f, 20.0f}};
    const float x = sample::kRoomCentre[0], z = sample::kRoomCentre[2];
    const RzV3d floor[4] = {{x - 10.0f, -4.0f, z - 8.0f}, {x + 10.0f, -4.0f, z - 8.0f}, {x + 10.0f, -4.0f, z + 16.0f},
                            {x - 10.0f, -4.0f, z + 16.0f}};
    const float top = -4.0f + sample::kRoomWallHeight;
    const RzV3d wall[4] = {{x - 10.0f, -4.0f, z + 16.0f}, {x + 10.0f, -4.0f, z + 16.0f}, {x + 10.0f, top, z + 16.0f},
                           {x - 10.0f, top, z + 16.0f}};
    rzfix::SectorFixture room;
    AddQuad(room, floor, 1);
    AddQuad(room, wall, 2);
    // Before the scene (z below its floor's start), the hero's walking
    // course, whose road, ramp and landing lead up to the scene's floor.
    return WorldOf(rzfix::SplitNode(
        RZ_BSP_AXIS_Z, sample::kSceneFloorZ, rzfix::SectorNode(sample::CourseSector()),
        rzfix::SplitNode(RZ_BSP_AXIS_X, -16.0f, rzfix::SectorNode(std::move(room)),
                         rzfix::SectorNode(WallAndFloor(low, kSceneFloor)))));
}

// The material of the mirrored cube: "stone", reflecting "sand" through an
// environment map (material effect 2) at half shininess. Without the
// material-effect plug-in the material stays plain.
void AddEnvironmentMap(RzSurfaceMaterial *material) {
    if (!material || !RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap)) {
        return;
    }
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    RzNamedTexture *reflection = RzNamedTextureNew(nullptr);
    if (env && reflection) {
        RzNamedTextureSetName(reflection, "sand");
        env->envMap.texture = reflection;  // the slot holds the one reference
        env->envMap.coefficient = 0.5f;
        reflection = nullptr;
    }
    if (reflection) {
        RzNamedTextureRelease(reflection);
    }
}

// The clump: a lit cube of edge 2 (texture "crate") with normals, one atomic;
// mirrored, a "stone" cube with an environment map and material effects on.
sample::Bytes ClumpFile(bool mirrored = false) {
    RzSurfaceMaterial *material = TexturedMaterial(mirrored ? "stone" : "crate");
    if (mirrored) {
        AddEnvironmentMap(material);
    }
    RzPolyGeometry *cube = RzPolyGeometryNew(24, 12, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS |
                                                         RZ_GEOMETRY_LIGHT | RZ_GEOMETRY_TEXTURED);
    if (!material || !cube) {
        if (cube) {
            RzPolyGeometryRelease(cube);
        }
        if (material) {
            RzSurfaceMaterialRelease(material);
        }
        return {};
    }
    RzMorphShape *target = &cube->morphTargets[0];
    // Each face: its normal n and two edge directions u, v.
    const RzV3d faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    const RzReal corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const RzTexCoords uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int f = 0; f < 6; ++f) {
        const RzV3d &n = faces[f][0], &u = faces[f][1], &v = faces[f][2];
        for (int i = 0; i < 4; ++i) {
            const int k = 4 * f + i;
            target->positions[k] = RzV3d{n.x + corner[i][0] * u.x + corner[i][1] * v.x,
                                         n.y + corner[i][0] * u.y + corner[i][1] * v.y,
                                         n.z + corner[i][0] * u.z + corner[i][1] * v.z};
            target->normals[k] = n;
            cube->texCoords[0][k] = uv[i];
        }
        const RzUInt16 b = static_cast<RzUInt16>(4 * f);
        // Wound so the outside is the front face the renderer keeps.
        RzPolyTriangleSetCorners(cube, &cube->triangles[2 * f], b, RzUInt16(b + 2), RzUInt16(b + 1));
        RzPolyTriangleSetCorners(cube, &cube->triangles[2 * f + 1], b, RzUInt16(b + 3), RzUInt16(b + 2));
        RzPolyGeometryAssignTriangleMaterial(cube, &cube->triangles[2 * f], material);
        RzPolyGeometryAssignTriangleMaterial(cube, &cube->triangles[2 * f + 1], material);
    }
    RzMorphShapeComputeSphere(target, &target->sphere);
    sample::Bytes bytes;
    if (RzPolyGeometryCloseEdit(cube)) {
        rzfix::ClumpFixture clump = rzfix::SingleAtomicClump(cube);
        if (mirrored) {
            // The material-effect enable word of the atomic.
            clump.atomics[0].extensions = {{RZP_MATFX_PLUGIN_ID, rzfix::Body().u32(1).bytes}};
            clump.frames[0].extensions = {sample::MirrorCubeProxy()};
        }
        bytes = rzfix::ClumpChunk(clump);
    }
    RzPolyGeometryRelease(cube);
    RzSurfaceMaterialRelease(material);
    return bytes;
}

bool WriteBytes(const std::string &path, const sample::Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

// The scene's files beside its textures in LEVELS/DESERT: the world, the
// clump and three PNG textures.
bool WriteSceneFiles(const std::string &folder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/" + kSceneFolder, error);
    const std::string dir = folder + "/" + kSceneFolder;
    bool ok = WriteCheckTexture(dir + "sand.png", {224, 176, 96, 255}, {176, 120, 48, 255});
    ok = WriteCheckTexture(dir + "stone.png", {128, 128, 128, 255}, {64, 64, 64, 255}) && ok;
    ok = WriteCheckTexture(dir + "crate.png", {255, 255, 255, 255}, {160, 32, 32, 255}) && ok;
    ok = WriteBytes(dir + "desert.bsp", WorldFile()) && ok;
    ok = WriteBytes(dir + "desert-bounds.bsp", SceneBoundsWorldFile()) && ok;
    ok = WriteBytes(dir + "crate.dff", ClumpFile()) && ok;
    ok = WriteBytes(dir + "corner.bsp", CornerWorldFile()) && ok;
    ok = WriteBytes(dir + "mirror.dff", ClumpFile(true)) && ok;
    ok = sample::WriteLightingFiles(dir) && ok;
    ok = sample::WriteWorldRenderFiles(dir) && ok;
    return ok;
}

// A 32 × 32 checker of 8 × 8 squares in the game's texture layout: 32-bit,
// or 8-bit over a palette of 32 entries (the two colours first).
rzfix::GameTexture GameCheckTexture(const char *name, RzRGBA a, RzRGBA b, bool indexed) {
    const RzInt32 size = 32;
    rzfix::GameTexture t;
    t.name = name;
    t.width = size;
    t.height = size;
    Bytes rowMajor;
    for (RzInt32 y = 0; y < size; ++y) {
        for (RzInt32 x = 0; x < size; ++x) {
            const bool second = (x / 8 + y / 8) % 2 != 0;
            const RzRGBA &c = second ? b : a;
            if (indexed) {
                rowMajor.push_back(second ? 1 : 0);
            } else {
                rowMajor.insert(rowMajor.end(), {c.red, c.green, c.blue, 255});
            }
        }
    }
    if (indexed) {
        t.depth = 8;
        t.paletteKind = 0x45;
        t.palette.assign(4 * 32, 0);
        const RzRGBA colours[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            t.palette[4 * i] = colours[i].blue;
            t.palette[4 * i + 1] = colours[i].green;
            t.palette[4 * i + 2] = colours[i].red;
            t.palette[4 * i + 3] = 255;
        }
    }
    t.pixels = rzfix::GameTextureMorton(size, size, indexed ? 1 : 4, rowMajor);
    return t;
}

// The particles' shared texture "nozzleflash_in": a white disc whose alpha
// falls from full at the centre to none at the edge, 32 × 32, 32-bit.
rzfix::GameTexture GameSparkTexture() {
    const RzInt32 size = 32;
    rzfix::GameTexture t;
    t.name = "nozzleflash_in";
    t.width = size;
    t.height = size;
    Bytes rowMajor;
    for (RzInt32 y = 0; y < size; ++y) {
        for (RzInt32 x = 0; x < size; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            const float fall = 1.0f - std::sqrt(dx * dx + dy * dy);
            const RzUInt8 alpha = static_cast<RzUInt8>(fall > 0.0f ? 255.0f * fall : 0.0f);
            rowMajor.insert(rowMajor.end(), {255, 255, 255, alpha});
        }
    }
    t.pixels = rzfix::GameTextureMorton(size, size, 4, rowMajor);
    return t;
}

// The level resource "TORVO_LEVEL" of the game level: its own texture
// dictionary in the game's layout (the world's and the clump's textures),
// then the world and the clump, which the level puts into its world.
Bytes LevelResource() {
    std::vector<rzfix::GameTexture> textures = {
        GameCheckTexture("sand", {224, 176, 96, 255}, {176, 120, 48, 255}, true),
        GameCheckTexture("stone", {128, 128, 128, 255}, {64, 64, 64, 255}, false),
        GameCheckTexture("crate", {255, 255, 255, 255}, {160, 32, 32, 255}, false), GameSparkTexture()};
    // The hero's body skins, which its start position chooses between.
    for (rzfix::GameTexture &skin : sample::BodySkinTextures()) {
        textures.push_back(std::move(skin));
    }
    Bytes bytes = rzfix::GameTextureDictionaryChunk(textures);
    for (const Bytes &part : {LevelWorldFile(), ClumpFile()}) {
        if (part.empty()) {
            return Bytes();
        }
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return sample::AppendPhysicsLevelChunks(bytes) ? bytes : Bytes();
}

// The shell's 2D typeface "hudfont" (chunk 0x190): an outline typeface of
// one glyph, for 'a', of advance 0.5 and no strokes.
Bytes TypefaceChunk() {
    const int lowCodes = 128;
    rzfix::Body b;
    b.u32(0x01000000).i32(1).f32(16).f32(0.25f).f32(0.0625f).u32(2).i32(0x100).i32(1).i32(2);
    b.u16(0xFFFF).u16(0);
    for (int c = 0; c < lowCodes; ++c) {
        b.u16(c == 'a' ? 0 : 0xFFFF);
    }
    b.i32(0).f32(0.5f).i32(0).i32(0);
    return rzfix::Chunk(0x190, b.bytes);
}

// The shell's 2D director "menu" (chunk 0x1B1): a scene of one empty
// sub-scene, the label "title" and one message list; the front end plays
// it once menus exist.
Bytes DirectorChunk() {
    rzfix::Director d;
    d.labels = {{"title", 0, 1}};
    d.hasScene = true;
    d.scene.children = {rzfix::SceneObject()};
    d.messages = {{0, -1, 0, 0}};
    d.lists = {0};
    return rzfix::Chunk(0x1B1, rzfix::DirectorStream(d));
}

// The sponsor and demo-end pictures the level manager shows, in "pc".
bool WritePictures(const std::string &folder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/pc", error);
    bool ok = WriteCheckTexture(folder + "/pc/ovr.png", {32, 64, 160, 255}, {240, 240, 240, 255});
    ok = WriteCheckTexture(folder + "/pc/corvane.png", {160, 32, 32, 255}, {240, 200, 64, 255}) && ok;
    ok = WriteCheckTexture(folder + "/pc/demoend.png", {16, 16, 16, 255}, {96, 160, 96, 255}) && ok;
    return ok;
}

// The game level's text resource "objectives" and its English file, which
// the game reads in place of the level's copy.
bool WriteEnglishText(const std::string &folder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/pc/english text", error);
    std::ofstream out(folder + "/pc/english text/objectives.txt", std::ios::binary);
    out << "Reach the gate.\r\nFind what is in the box.\r\n";
    return static_cast<bool>(out);
}

// 0x715: a resource read from a file of the scene's folder.
void LoadFile(LevelWriter &level, const std::string &id, const std::string &type, const std::string &file) {
    level.FromFile(id, type, kSceneFolder, file);
}

// Sparks rising from the crate: a spray emitting and stepping on every
// rendered frame ("iMsgDoRender") and drawn with the main camera's "render"
// after the world (its link below the world's 0x8000) and before the HUD
// (0x100), which stands over them; additive yellow fading to red. Their
// sizes, their spread over the lid and their rise (speed and gravity
// together, so that they fly as long) grow by `scale` with the crate.
Bytes SparksPacket(std::int32_t id, float x, float lid, float z, float scale) {
    return PacketWriter()
        .Class("CFXPartSpray")
        .Id(id)
        .Class("CSystemCommands")
        .Text(0, "desert-crate")
        .Raw(1, TurnedPlacement(x, lid + 0.1f, z, 0.6f))  // on the crate's lid
        .Int(4, 1)                                          // the emitter's own cube hidden
        .Class("CFXPartSpray")
        .Int(6, 0x4000)  // before the names: the render link is made at it
        .Text(5, "render")
        .Text(4, "iMsgDoRender")
        .Text(3, "iMsgDoRender")
        .Int(7, 0)
        .Int(8, 4)  // source alpha
        .Int(9, 1)  // one
        .Int(13, 200)
        .Int(14, 2)
        .Int(15, 2)
        .Float(16, 1.0f)
        .Float(17, 0.5f)
        .Raw(18, Floats({1.2f * scale, 0.0f, 1.2f * scale}))
        .Float(19, 50.0f)
        .Float(20, 50.0f)
        .Float(23, 0.12f * scale)
        .Float(24, 0.05f * scale)
        .Float(25, 0.004f * scale)
        .Float(26, 0.01f)
        .Int(27, static_cast<std::int32_t>(0xFFFFD040u))
        .Int(29, 40)
        .Float(32, 0.25f * scale)
        .Float(33, 0.1f * scale)
        .Int(43, 1)  // colour towards transparent red
        .Int(44, static_cast<std::int32_t>(0x00FF3000u))
        .Int(49, 1)  // shrinking
        .Float(50, 0.05f * scale)
        .Finish();
}

// The demo scene: the world shown by a "CEntity", the clump by another, an
// ambient and a directional light (along +z, towards the scene), sparks over
// the crate and a mirrored cube whose reflection spins. The crate (the
// clump, a cube of edge 2) scaled to the edge given stands square on the
// floor, its front 10 units in and its left side 2 units left of the
// middle: the fountain beside it, the mirror (moved half a unit aside for
// it) and the things round it stay clear of it and in view. The shell's
// small one (no edge given) floats turned with its lid at height 0, and the
// shell's scene has no stripe panel. The world is read from `worldFile` in
// the scene folder.
void AddScene(LevelWriter &level, std::int32_t firstId, float crateEdge = 0.0f,
              const char *worldFile = "desert.bsp") {
    const bool standing = crateEdge > 0.0f;
    const float edge = standing ? crateEdge : 2.0f;
    const float x = standing ? 2.0f - edge / 2.0f : 0.0f;
    const float centre = standing ? sample::kSceneFloorY + edge / 2.0f : -1.0f;
    const float z = standing ? 10.0f + edge / 2.0f : 10.0f;
    const float turn = standing ? 0.0f : 0.6f;
    LoadFile(level, "desert-world", "rzID_WORLD", worldFile);
    LoadFile(level, "desert-crate", "rzID_CLUMP", "crate.dff");
    LoadFile(level, "desert-mirror", "rzID_CLUMP", "mirror.dff");
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "desert-world")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 1)
                           .Class("CFXBaseLight")
                           .Int(0, 2)  // ambient
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFF404060u))
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 2)
                           .Class("CFXBaseLight")
                           .Int(0, 1)  // directional
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFFFFE0B0u))
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId + 3)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, TurnedPlacement(x, centre, z, turn, edge / 2.0f))
                           .Finish());
    level.CreateEntity(SparksPacket(firstId + 4, x, centre + edge / 2.0f, z, edge / 2.0f));
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId + 5)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Raw(1, TurnedPlacement(standing ? -4.5f : -4.0f, -2.0f, 12.0f, 0.3f))
                           .Finish());
    // The mirror's reflection turns 1.5 degrees about y per rendered frame.
    level.CreateEntity(PacketWriter()
                           .Class("CFXEnvironmentMap")
                           .Id(firstId + 6)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Class("CFXEnvironmentMap")
                           .Int(0, 2)
                           .Float(5, 1.5f)
                           .Finish());
    sample::AddLightingScene(level, firstId + 190, kSceneFolder, standing);
}

// A second view in the top right corner of the title screen (the shell
// level; the game level keeps its view whole): a logic gate passes the main
// camera's "iMsgDoRender" on to a sub-raster camera, whose output drives an
// FPSRender drawing the corner world with linear fog and a clear colour of
// its own. Written before the scene: among equal priorities the newest link
// runs first, so the main world is drawn before the corner. Its clip
// distances are percentages of the main world's size (the shell's scene):
// near 0.5 and far 300.
void AddCornerView(LevelWriter &level, std::int32_t firstId) {
    LoadFile(level, "corner-world", "rzID_WORLD", "corner.bsp");
    level.CreateEntity(PacketWriter()
                           .Class("CLogic_OR")
                           .Id(firstId)
                           .Class("CLogic_OR")
                           .Text(0, "iMsgDoRender")
                           .Text(1, "iMsgDoRender")
                           .Text(2, "CornerView")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CSubRasterCamera")
                           .Id(firstId + 1)
                           .Class("CSubRasterCamera")
                           .Text(0, "CornerView")
                           .Text(2, "CornerRender")
                           .Float(3, 0.65f)
                           .Float(4, 0.95f)
                           .Float(5, 0.05f)
                           .Float(6, 0.35f)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("FPSRender")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "corner-world")
                           .Class("FPSRender")
                           .Text(2, "CornerRender")
                           .Int(19, 1)  // linear fog
                           .Int(20, static_cast<std::int32_t>(0xFFA0B0C0u))
                           .Float(22, 4.0f)
                           .Int(23, static_cast<std::int32_t>(0xFF203060u))
                           .Int(24, 1)
                           .Int(25, 1)
                           .Float(27, 0.5f)
                           .Float(28, 300.0f)
                           .Finish());
}

// The title's view of its scene: a dolly whose two path points are one
// place, 10 units above the origin looking along +z with a view angle of 60
// degrees, on from the level's start (it switches the simple camera off
// while it runs). From up there the top of the scene's wall (8 units high,
// 20 ahead) stands at the foot of the screen and the menu in the middle
// stands over the dark sky, where its light letters read well; the corner
// view shows its far wall under the sky. The main camera keeps whatever
// placement the level before it gave it (the hero's camera, in the game
// level), so a shell that did not place it again showed the scene from where
// the hero last stood. The path points take a copy of the scene's crate,
// which is never drawn.
const float kShellViewHeight = 10.0f;

void AddShellCamera(LevelWriter &level, std::int32_t firstId) {
    for (std::int32_t i = 0; i < 2; ++i) {
        level.CreateEntity(PacketWriter()
                               .Class("CDollyCameraHelper")
                               .Id(firstId + i)
                               .Class("CSystemCommands")
                               .Text(0, "desert-crate")
                               .Raw(1, sample::Placement(0.0f, kShellViewHeight, 0.0f))
                               .Class("CDollyCameraHelper")
                               .Text(0, "ShellCameraPath")
                               .Finish());
    }
    level.CreateEntity(PacketWriter()
                           .Class("CDollyCamera")
                           .Id(firstId + 2)
                           .Class("CDollyCamera")
                           .Text(0, "ShellCameraPath")
                           .Float(6, 60.0f)
                           .Float(7, 60.0f)
                           .Float(8, 1.0f)
                           .Int(9, 0)  // along the path points' axes
                           .Int(1, 1)
                           .Finish());
}

// The virtual pad: its dead zone (command 1) and the thresholds of the eight
// analog buttons (commands 2-9; the triggers last).
void AddController(LevelWriter &level, std::int32_t id) {
    PacketWriter packet;
    packet.Class("CXboxStndController").Id(id).Class("CXboxStndController").Float(1, 0.3f);
    for (std::uint32_t command = 2; command <= 9; ++command) {
        packet.Float(command, command < 8 ? 0.25f : 0.5f);
    }
    level.CreateEntity(packet.Finish());
}

// The options entity: the pad button of each of the hero's 13 actions
// (commands 16-28, values indexing its code table: 3 Dive 0x0001, 4 Bash
// 0x0002, 5 Grenade 0x0004, 6 Action 0x0008, 7 next grenade 0x1000, 8
// previous grenade 0x2000, 9 previous weapon 0x4000, 10 next weapon 0x8000,
// 11 left trigger 0x0400, 12 right trigger 0x0800, 14 Reload 0x0010, 16
// Sniper 0x0200; 0 no button).
void AddUserPreference(LevelWriter &level, std::int32_t id) {
    static const std::int32_t kCodes[13] = {
        11,  // 16 cover and crouch: left trigger
        0,   // 17 previous weapon (the pad's own previous-weapon bit is command 25's)
        12,  // 18 fire: right trigger
        14,  // 19 reload
        3,   // 20 dive
        4,   // 21 gun-butt blow: Bash
        5,   // 22 grenade
        6,   // 23 use: Action
        10,  // 24 next weapon (also a wheel turn away from the player)
        9,   // 25 previous weapon (also a wheel turn towards the player)
        7,   // 26 next grenade kind
        8,   // 27 previous grenade kind
        16,  // 28 sniper scope
    };
    PacketWriter packet;
    packet.Class("UserPreference").Id(id).Class("UserPreference");
    for (std::uint32_t k = 0; k < 13; ++k) {
        packet.Int(16 + k, kCodes[k]);
    }
    level.CreateEntity(packet.Finish());
}

bool WriteSettings(const std::string &folder) {
    std::ofstream out(folder + "/settings.cfg", std::ios::binary);
    out << "[display]\r\nwidth=640\r\nheight=480\r\nwindowed=1\r\n[language]\r\nlanguage=English\r\n";
    return static_cast<bool>(out);
}

} // namespace

namespace sample {

void SceneCircleView(long step, long steps, float (&eye)[3], float (&target)[3]) {
    const float turn = 6.2831853f * static_cast<float>(step % steps) / static_cast<float>(steps);
    eye[0] = 7.0f * std::sin(turn);
    eye[1] = 2.5f;
    eye[2] = 12.0f + 7.0f * std::cos(turn);
    target[0] = 0.0f;
    target[1] = 0.0f;
    target[2] = 12.0f;
}

bool WriteSampleData(const std::string &folder, const SampleOptions &options) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = WriteSettings(folder);
    ok = WriteSceneFiles(folder) && ok;
    ok = WritePictures(folder) && ok;
    ok = WriteEnglishText(folder) && ok;
    ok = sample::WriteHudTextures(folder, kSceneFolder) && ok;
    ok = sample::WriteMenuTextures(folder, kSceneFolder) && ok;
    ok = sample::WriteSampleMovies(folder) && ok;
    ok = sample::WriteLevelFlowFiles(folder, kSceneFolder) && ok;
    ok = sample::WriteReachTextures(folder, kSceneFolder) && ok;
    const std::string levels = folder + "/LEVELS/";
    for (const char *name : {"LOGO", "LOGO1", "RZLOGO", "RZLOGO1"}) {
        LevelWriter logo;
        logo.Embedded(name, std::string(name) + "-text", "TEXT", TextBytes(name));
        // The engine logo's level is also what the demo end shows its picture in.
        if (std::string(name) == "RZLOGO") {
            sample::AddLogoHud(logo, 60);
        }
        // The last boot level shows the maker's logo.
        if (std::string(name) == "RZLOGO1") {
            sample::AddMakerLogo(logo, 60);
        }
        // The first logo plays the sample movie, the next one a file the
        // codec refuses (it gives up and moves on).
        if (std::string(name) == "LOGO" || std::string(name) == "LOGO1") {
            sample::AddLogoMovie(logo, name[4] ? sample::kRefusedMovieName : sample::kSampleMovieName, 70);
        }
        ok = logo.StartSystem().Save(levels + name + ".dat") && ok;
    }
    for (const char *name : {"PERMDATA.DAT", "PERMDAT2.DAT", "PERMDAT3.DAT"}) {
        ok = LevelWriter().Embedded(name, name, "rzID_TEXTFILE", TextBytes(name)).Save(levels + name) && ok;
    }
    LevelWriter shell;
    const Bytes typeface = TypefaceChunk();
    ok = !typeface.empty() && ok;
    shell.Embedded("hudfont", "shell-hudfont", "rzID_2DPLUGIN", typeface);
    shell.Embedded("menu", "shell-menu", "rzID_2DMAESTRO", DirectorChunk());
    shell.Embedded("BOOTPOINTS", "shell-bootpoints", "TEXT",
                   TextBytes("start 1 0 0 0 1 0 0 0 1 0 0 0 x ShellBoot a b\n"));
    shell.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(1)
                           .Class("EventTester")
                           .Text(0, "ShellStarted")
                           .Int(1, 1)
                           .Finish());
    // The HUD's camera first: its frames pass on as "render" after the
    // views written after it have drawn (newer links run first).
    sample::AddShellHud(shell, 50);
    AddCornerView(shell, 30);
    AddScene(shell, 10);
    AddShellCamera(shell, 40);
    AddController(shell, 20);
    // The title menu, its options entity and the menus' sound bank (the
    // demo bank under the menus' name).
    shell.Embedded("XBOX Soundbank", "shell-sound", "rzaID_WAVEDICT", Bytes());
    AddUserPreference(shell, 21);
    sample::AddTitleMenu(shell, 70);
    shell.StartSystem();
    ok = shell.Save(levels + "SHELL.dat") && ok;
    // A level is its base file and a part file; these levels' parts hold
    // nothing.
    ok = LevelWriter().Save(levels + "SHELL.0") && ok;

    LevelWriter game;
    // No corner view over the play: the other world is the second-world
    // renderer's alone (the shell shows it in its corner).
    LoadFile(game, "corner-world", "rzID_WORLD", "corner.bsp");
    sample::AddMainCamera(game, 4000);
    // The scene's world without its floor and wall, which the world render's
    // picture would cover (SceneBoundsWorldFile).
    AddScene(game, sample::kSceneCrateId - 3, sample::kSceneCrateEdge, "desert-bounds.bsp");
    sample::AddDestructibles(game, 3500);
    // After the scene, whose world and clump take their PNG textures: the
    // level resource's dictionary stays current once read.
    const Bytes levelResource = LevelResource();
    ok = !levelResource.empty() && ok;
    game.Embedded("desert-level", "desert-level", "TORVO_LEVEL", levelResource);
    ok = sample::AddWorldRender(game, kWorldRenderFirstId, kSceneFolder, "corner-world") && ok;
    game.Embedded("objectives", "desert-objectives", "rzID_TEXTFILE", TextBytes("Reach the gate.\r\n"));
    // The level's sound bank: a known bank, read from its own file in
    // "audio\" (written below).
    game.Embedded("DESERT_ENVO_Soundbank", "desert-sound", "rzaID_WAVEDICT", Bytes());
    sample::AddPhysicsEntities(game, 40);
    AddController(game, 20);
    AddUserPreference(game, 21);
    sample::AddPhysicsBodies(game, 3700);
    sample::AddParticleEffects(game, 3600);
    ok = sample::AddCombat(game, 3800, folder + "/" + kSceneFolder) && ok;
    ok = sample::AddAnimation(game, 3900, folder + "/" + kSceneFolder) && ok;
    ok = sample::AddHeroWeapons(game, 3950) && ok;
    // A mounted gun that turns a quarter round each way, behind the wall.
    sample::AddWideTurningGun(game, 5800);
    if (options.enemies) {
        // The enemies, on the hero's course ahead of its start.
        ok = sample::AddEnemies(game, 4200) && ok;
        // Cover markers and waiting behaviours beside the enemies.
        ok = sample::AddCovers(game, 4700) && ok;
        // The cover yard's enemy and its cover beyond the yard's wall.
        sample::AddCoverYardFight(game, 5050);
        // The boss on its own floor left of the course, and its waves.
        ok = sample::AddBoss(game, 5500) && ok;
        // An enemy that slides down a rope at the back of the boss's floor
        // once the hero walks there.
        sample::AddRopeEnemy(game, 5200);
        // The outpost beside the course, asleep until the hero comes near.
        sample::AddOutpost(game, 6300);
    }
    // The cover yard's pillar, which the hero takes cover behind.
    sample::AddCoverPillar(game, 5900);
    // The gameplay HUD over the play, its prompts fed by the hero's cover
    // events and the button's range.
    ok = sample::AddGameHud(game, sample::kGameHudFirstId, folder, kSceneFolder) && ok;
    if (options.enemies) {
        // The gunship over the far end of the course.
        ok = sample::AddHelicopter(game, 5600) && ok;
        // Its gun fires while the hero walks the stretch of the course it
        // covers.
        sample::AddHelicopterGunZone(game, 5700);
    }
    sample::AddPauseMenu(game, 4400);
    // How the level opens and ends, its objectives, music and briefing.
    sample::AddLevelFlow(game, 5400);
    // The save point up the course, which opens the save screen in play.
    sample::AddSavePoint(game, 5450);
    // The listener on the camera, the sound distances, the wind lever and
    // the HUD of its round.
    sample::AddCourseSound(game, 5460);
    sample::AddWindHud(game, 5470);
    // What the watching enemies do when a comrade falls in their view.
    sample::AddComradeDownChain(game, 5480);
    // The credits at the far end of the course, then the demo's end.
    sample::AddDemoFinale(game, 5455);
    // The reach left of the course, and the level's name.
    ok = sample::AddReach(game, sample::kReachFirstId) && ok;
    game.StartSystem();
    ok = game.Save(levels + "DESERT/DESERT2.dat") && ok;
    ok = LevelWriter().Save(levels + "DESERT/DESERT2.0") && ok;
    // The desert's sound bank, under the name the game's bank table gives it
    // (written by the audio library's own bank writer): the demo bank with
    // the enemies' shouts and the hero's grunt spoken.
    std::filesystem::create_directories(folder + "/audio", error);
    ok = samplevoices::WriteDesertSoundBank(samplevoices::VoiceFolder(), folder + "/audio/DESERT_ENVO_Soundbank.rzs") &&
         ok;
    ok = rzfix::WriteDemoSoundBank((folder + "/audio/XBOX_Soundbank.rzs").c_str()) && ok;
    return ok;
}

} // namespace sample
