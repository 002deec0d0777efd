#include "samplecombat.h"

#include <cmath>

#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "sampleparticles.h"
#include "samplephysics.h"
#include "sampletexture.h"

namespace sample {

namespace {

// The lit wall: 8 units long along z, standing on the stone floor
// (y = −4) 5 units up.
constexpr float kWallHalfLength = 4.0f;
constexpr float kWallHalfHeight = 2.5f;
static_assert(kLitWallAt[1] - kWallHalfHeight == -4.0f, "the lit wall stands on the floor");

// Surface types and their "SurfaceList" commands (type × 12 + field).
const std::uint32_t kStoneSurface = 1;
const std::uint32_t kPlasterSurface = 8;
const std::uint32_t kPuffField = 4;
const std::uint32_t kSparksField = 5;
const std::uint32_t kHoleField = 6;

// The "weapons" command of the grenade's (type 14) damage to objects, in
// hundredths.
const std::uint32_t kGrenadeObjectDamage = 475;

// A closed geometry of one quad, the corners in order (two triangles of one
// white material, facing the side from which the corners turn
// anticlockwise, and with `bothSides` two more facing the other way),
// prelit in the colour; given a normal, it carries it at every corner and
// is lit by the world's lights too. Null on failure.
RzPolyGeometry *PrelitQuad(const RzV3d (&corners)[4], RzRGBA colour, const RzV3d *normal, bool bothSides = false) {
    const RzUInt32 lit = normal ? RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_LIGHT : 0u;
    const int triangles = bothSides ? 4 : 2;
    RzPolyGeometry *geometry = RzPolyGeometryNew(4, triangles, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | lit);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!geometry || !material) {
        RzPolyGeometryRelease(geometry);
        RzSurfaceMaterialRelease(material);
        return nullptr;
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    RzMorphShape *target = &geometry->morphTargets[0];
    for (int i = 0; i < 4; ++i) {
        target->positions[i] = corners[i];
        geometry->prelit[i] = colour;
        if (normal) {
            target->normals[i] = *normal;
        }
    }
    SetQuadTriangles(geometry, triangles, material);
    RzSurfaceMaterialRelease(material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(geometry)) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    return geometry;
}

} // namespace

RzPolyGeometry *PrelitSquare(RzRGBA colour, float half, float z, bool bothSides) {
    const RzV3d corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    return PrelitQuad(corners, colour, nullptr, bothSides);
}

namespace {

// A clump chunk of the geometry as one atomic on a root frame, taking over
// the geometry's reference; empty for a null geometry.
Bytes OneAtomicClump(RzPolyGeometry *geometry) {
    if (!geometry) {
        return {};
    }
    Bytes bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(geometry));
    RzPolyGeometryRelease(geometry);
    return bytes;
}

// A clump of one prelit square (the hole decals lie in the plane of their
// frame, facing +z, the surface's normal); empty on failure.
Bytes DecalClump(RzRGBA colour, float half, float z) { return OneAtomicClump(PrelitSquare(colour, half, z)); }

// The wall the explosion lights: an upright panel 8 units long and 5 high
// standing on the floor, its face and normals towards the blast, lit by
// the world's lights. Facing along −x it takes nothing from the level's
// directional lights (one along +z, one straight down) and only the
// ambient light and the explosion's; its prelight is a dark grey, so
// without the explosion it shows a mid grey with room above for the
// explosion's orange.
Bytes LitWallClump() {
    const RzV3d corners[4] = {{0.0f, -kWallHalfHeight, -kWallHalfLength},
                              {0.0f, -kWallHalfHeight, kWallHalfLength},
                              {0.0f, kWallHalfHeight, kWallHalfLength},
                              {0.0f, kWallHalfHeight, -kWallHalfLength}};
    const RzV3d towardsBlast = {-1.0f, 0.0f, 0.0f};
    return OneAtomicClump(PrelitQuad(corners, RzRGBA{64, 64, 48, 255}, &towardsBlast));
}

// The pixel's centre from 0 to 1 across a texture of the size.
float Across(int i, int size) { return (static_cast<float>(i) + 0.5f) / static_cast<float>(size); }

RzUInt8 Byte(float v) { return static_cast<RzUInt8>(v <= 0.0f ? 0 : (v >= 1.0f ? 255 : v * 255.0f)); }

bool WriteCombatTextures(const std::string &dir) {
    // The tracer: white along the streak, fading to nothing at its edges.
    bool ok = WriteShadedTexture(dir + "tracer.png", 16, [](int, int y) {
        const float a = 1.0f - std::fabs(2.0f * Across(y, 16) - 1.0f);
        return RzRGBA{255, 255, 255, Byte(a)};
    });
    // The muzzle flash: a white-hot centre going yellow and orange, round.
    ok = WriteShadedTexture(dir + "mflash_01.png", 32, [](int x, int y) {
        const float u = Across(x, 32);
        const float v = Across(y, 32);
        const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
        return RzRGBA{255, Byte(1.0f - 0.5f * r), Byte(0.8f - r), Byte(1.0f - r)};
    }) && ok;
    return ok;
}

} // namespace

bool AddCombat(LevelWriter &level, std::int32_t id, const std::string &textureDir) {
    // The global fire-rate factor 1; bullets of weapon 0 at 600 and of
    // weapon 1 at 800 units per second; the grenade (type 14, whose blast
    // the repeating explosion below uses) does 3 to objects for each step
    // of its blast sphere that reaches them, and nothing to characters.
    level.CreateEntity(PacketWriter()
                           .Class("weapons")
                           .Id(id)
                           .Class("weapons")
                           .Float(0, 1.0f)
                           .Float(6, 60.0f)
                           .Float(41, 80.0f)
                           .Float(kGrenadeObjectDamage, 300.0f)
                           .Finish());
    // Tracer head and tail colours and the muzzle-flash colour (ARGB).
    level.CreateEntity(PacketWriter()
                           .Class("BulletTweak")
                           .Id(id + 1)
                           .Class("BulletTweak")
                           .Int(0, static_cast<std::int32_t>(0xFFFFF0A0u))
                           .Int(1, static_cast<std::int32_t>(0x40FF8000u))
                           .Int(2, static_cast<std::int32_t>(0xFFFFE0C0u))
                           .Finish());
    // Stone (the floor) and plaster (what unmarked world surfaces count as
    // for bullets) take holes, puff dust and throw sparks.
    level.CreateEntity(PacketWriter()
                           .Class("SurfaceList")
                           .Id(id + 3)
                           .Class("SurfaceList")
                           .Int(kStoneSurface * 12 + kHoleField, 1)
                           .Int(kStoneSurface * 12 + kPuffField, 1)
                           .Int(kStoneSurface * 12 + kSparksField, 1)
                           .Int(kPlasterSurface * 12 + kHoleField, 1)
                           .Int(kPlasterSurface * 12 + kPuffField, 1)
                           .Finish());
    // The bullet holes: a dark hole over a paler ring of broken surface
    // (laid a little into the surface, so the hole shows in front of it).
    const Bytes hole = DecalClump(RzRGBA{16, 14, 12, 255}, 1.0f, 0.0f);
    const Bytes surface = DecalClump(RzRGBA{150, 140, 124, 200}, 1.6f, -0.01f);
    if (!hole.empty() && !surface.empty()) {
        level.Embedded("hole", "combat-hole", "rzID_CLUMP", hole);
        level.Embedded("holeSurface", "combat-holesurface", "rzID_CLUMP", surface);
        level.CreateEntity(PacketWriter().Class("holeManager").Id(id + 4).Class("holeManager").Finish());
    }
    // An explosion before the camera every 181 ticks: a grey smoke burst,
    // an additive fire burst, an orange flash lighting the scene, a light
    // shake with no pad rumble, and a grenade's blast sphere growing to 9
    // units in 30 steps over half a second. Its last 14 steps (5.1 units
    // and more) reach the breakable of the destructibles content, its
    // centre 9.2 units away and its bounds 4.1 round: 42 of its 100 damage a
    // blast, so it cracks at the first and breaks at the second.
    const Bytes smoke =
        LifeCurve({{0x80808080u, 0.0f, 1.0f, -0.002f, 0.96f}, {0x40404000u, 1.5f, 4.0f, -0.002f, 0.96f}});
    const Bytes fire = LifeCurve({{0xFFE080FFu, 0.0f, 1.5f, 0.0f, 0.9f}, {0xFF200000u, 0.6f, 0.5f, 0.0f, 0.9f}});
    level.CreateEntity(PacketWriter()
                           .Class("Explode")
                           .Id(id + 2)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kExplosionAt))
                           .Class("Explode")
                           .Int(1, 1)
                           .Float(2, 40.0f)
                           .Float(3, 6.0f)
                           .Float(4, 60.0f)
                           .Raw(5, smoke)
                           .Float(6, 60.0f)
                           .Float(7, 12.0f)
                           .Float(10, 180.0f)
                           .Raw(11, fire)
                           .Float(8, 0.9f)
                           .Float(9, 0.05f)
                           .Int(12, 1)
                           .Float(15, 0.5f)
                           .Float(16, 0.1f)
                           .Float(17, 0.5f)
                           .Float(18, 0.2f)
                           .Float(19, 2.0f)
                           .Int(20, 1)
                           .Int(21, 0xFFA040)
                           .Float(22, 3.0f)
                           .Float(23, 1.0f)
                           .Float(24, 0.5f)
                           .Int(25, 0)
                           .Float(26, 0.0f)
                           .Finish());
    // The world's own sectors are prelit and unlit: the explosion's light
    // shows on the lit wall.
    const Bytes wall = LitWallClump();
    if (!wall.empty()) {
        level.Embedded("combat-wall", "combat-wall", "rzID_CLUMP", wall);
        level.CreateEntity(PacketWriter()
                               .Class("CEntity")
                               .Id(id + 5)
                               .Class("CSystemCommands")
                               .Text(0, "combat-wall")
                               .Raw(1, Placement(kLitWallAt))
                               .Finish());
    }
    return WriteCombatTextures(textureDir) && !wall.empty();
}

} // namespace sample
