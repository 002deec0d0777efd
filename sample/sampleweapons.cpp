// The hero's arms in the game level (see sampleweapons.h).
#include "sampleweapons.h"

#include <cstdio>
#include <string>
#include <utility>

#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "samplefigure.h"
#include "samplelocomotion.h"
#include "samplephysics.h"
#include "samplesurfacesounds.h"
#include "sampleuserdata.h"

namespace sample {

namespace {

// "weapons" commands: the blocks of types 1 and 3, 14 and 15 start at these
// commands; a gun block's fields by their offset.
constexpr std::uint32_t kScopedBlock = 39;
constexpr std::uint32_t kRifleBlock = 108;
// The minigun's block (type 12) lays its fields out its own way.
constexpr std::uint32_t kMinigunBlock = 410;
constexpr std::uint32_t kMinigunShotsPerSecond = 0;
constexpr std::uint32_t kMinigunBulletSpeed = 2;
constexpr std::uint32_t kMinigunCharacterDamage = 25;
constexpr std::uint32_t kMinigunRange = 29;
constexpr std::uint32_t kGrenadeBlock = 470;
constexpr std::uint32_t kStickyBlock = 479;
constexpr std::uint32_t kShotsPerSecond = 0;
constexpr std::uint32_t kBulletSpeed = 2;  // tenths of the speed
constexpr std::uint32_t kRange = 32;       // tenths of the range
constexpr std::uint32_t kZoomEntry = 8;
constexpr std::uint32_t kZoomLimit = 9;
constexpr std::uint32_t kZoomStep = 10;
constexpr std::uint32_t kCrosshair = 11;
constexpr std::uint32_t kScopeOverlay = 12;
constexpr std::uint32_t kClipSize = 13;
constexpr std::uint32_t kClips = 14;
constexpr std::uint32_t kReloadTime = 19;
constexpr std::uint32_t kModel = 21;
constexpr std::uint32_t kCharacterDamage = 28;  // hundredths of the hero's health
constexpr std::uint32_t kThrownModel = 1;
constexpr std::uint32_t kThrownMaxCarried = 3;
constexpr std::uint32_t kStickyStickSound = 9;  // the sticky grenade's block only

// "InitialLoad" commands.
constexpr std::uint32_t kLoadSlot = 1;
constexpr std::uint32_t kLoadFirstWeapon = 2;
constexpr std::uint32_t kLoadFirstGrenade = 13;

// "PickupStatic" commands: shown, then the contents from the kind on.
constexpr std::uint32_t kPickupShown = 0;
constexpr std::uint32_t kPickupKind = 7;
constexpr std::uint32_t kPickupHealthAmount = 8;
constexpr std::uint32_t kPickupWeaponType = 10;
constexpr std::uint32_t kPickupCount = 11;
constexpr std::int32_t kKindHealth = 1;
constexpr std::int32_t kKindWeapon = 3;
constexpr std::int32_t kKindAmmunition = 4;
constexpr std::int32_t kLevelGrenade = 9;  // the level's value of weapon type 14


// A clump of the frames with one box on each listed frame; empty when
// memory ran out.
Bytes FramedBoxes(const std::vector<rzfix::FrameFixture> &frames,
                  const std::vector<std::pair<RzInt32, std::pair<RzV3d, RzV3d>>> &boxes, RzRGBA colour) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!material) {
        return {};
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    rzfix::ClumpFixture clump;
    clump.frames = frames;
    bool ok = true;
    for (const auto &b : boxes) {
        RzPolyGeometry *g = ColouredBox(b.second.first, b.second.second, colour, material);
        ok = ok && g;
        if (g) {
            clump.geometries.push_back(g);
            rzfix::AtomicFixture atomic;
            atomic.frameIndex = b.first;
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

// A hand weapon of the length along −z (its barrel): the muzzle "fire" at
// the barrel's end facing along it, the front hand's "handhold" under it and
// the grip "handle" at the model's origin, which the hero's hand holds. A
// tumbling gun carries a simplex (a tetrahedron along the barrel) on its
// root frame: dropped by an enemy, it falls as a pickup.
Bytes GunModel(float length, RzRGBA colour, bool tumbles = false) {
    rzfix::FrameFixture fire = NamedFrame("fire", 0, {0.0f, 0.1f, -length});
    fire.right = {-1.0f, 0.0f, 0.0f};
    fire.at = {0.0f, 0.0f, -1.0f};
    rzfix::FrameFixture root;
    if (tumbles) {
        char simplex[160];
        std::snprintf(simplex, sizeof simplex, "0 4\r\n-0.3 -0.2 %g 0.3 -0.2 %g 0 -0.2 0.4 0 0.3 %g", -length,
                      -length, -0.4f * length);
        root.extensions = {UserData().Integer("gun.NumSimplexStrings", 1).String("gun.CSimplexString", simplex)
                               .Extension()};
    }
    return FramedBoxes({root, fire, NamedFrame("handle", 0, {0.0f, 0.0f, 0.0f}),
                        NamedFrame("handhold", 0, {0.0f, -0.1f, -length * 0.6f})},
                       {{0, {{-0.1f, -0.2f, -length}, {0.1f, 0.2f, 0.4f}}}}, colour);
}

// A grenade: a small box round its origin with a simplex (a tetrahedron a
// little inside the box) on its root frame, so a thrown grenade bounces and
// rolls, and one dropped by a dying enemy falls as a pickup.
Bytes GrenadeModel(RzRGBA colour) {
    rzfix::FrameFixture root;
    root.extensions = {UserData()
                           .Integer("gun.NumSimplexStrings", 1)
                           .String("gun.CSimplexString", "0 4\r\n-0.2 -0.2 -0.2 0.2 -0.2 -0.2 0 -0.2 0.25 0 0.25 0")
                           .Extension()};
    return FramedBoxes({root}, {{0, {{-0.25f, -0.25f, -0.25f}, {0.25f, 0.25f, 0.25f}}}}, colour);
}

// A mounted gun like the demo's minigun: the turret top over the base with
// its two barrels, the spinning barrel and the muzzle on the first, the
// handle and handhold behind.
Bytes MountedGunModel(RzRGBA colour) {
    rzfix::FrameFixture fire = NamedFrame("fire", 2, {0.0f, 0.0f, -3.0f});
    fire.right = {-1.0f, 0.0f, 0.0f};
    fire.at = {0.0f, 0.0f, -1.0f};
    // The base is the gun's collision proxy; the thin barrels carry none.
    return FramedBoxes({NamedFrame(kMountedGunBase.bone, -1, {0.0f, 0.0f, 0.0f}, &kMountedGunBase),
                        NamedFrame("gun_turret_top", 0, {0.0f, 1.5f, 0.0f}),
                        NamedFrame("barrel_left", 1, {0.3f, 0.3f, 0.2f}),
                        NamedFrame("barrel_right", 1, {-0.3f, 0.3f, 0.2f}),
                        NamedFrame("minigunbarrel", 2, {0.0f, 0.0f, 0.0f}), fire,
                        NamedFrame("handle", 0, {0.0f, 1.5f, 1.2f}), NamedFrame("handhold", 0, {0.4f, 1.5f, 1.2f})},
                       {{0, {kMountedGunBase.low, kMountedGunBase.high}},
                        {2, {{-0.12f, -0.12f, -3.0f}, {0.12f, 0.12f, 0.0f}}},
                        {3, {{-0.12f, -0.12f, -3.0f}, {0.12f, 0.12f, 0.0f}}}},
                       colour);
}

// One square picture of a single colour with a darker border.
rzfix::GameTexture SkinTexture(const char *name, RzRGBA colour) {
    const int size = 8;
    std::vector<RzUInt8> rowMajor;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const int shade = edge ? 2 : 1;
            rowMajor.insert(rowMajor.end(), {static_cast<RzUInt8>(colour.red / shade),
                                             static_cast<RzUInt8>(colour.green / shade),
                                             static_cast<RzUInt8>(colour.blue / shade), 255});
        }
    }
    rzfix::GameTexture t;
    t.name = name;
    t.width = size;
    t.height = size;
    t.depth = 32;
    t.pixels = rzfix::GameTextureMorton(size, size, 4, rowMajor);
    return t;
}

Bytes At(const float (&offset)[3]) {
    float p[3];
    BesideHeroStart(offset, p);
    return Placement(p);
}

} // namespace

void BesideHeroStart(const float (&offset)[3], float (&out)[3]) {
    for (int i = 0; i < 3; ++i) {
        out[i] = kHeroStart[i] + offset[i];
    }
}

std::vector<rzfix::GameTexture> BodySkinTextures() {
    return {SkinTexture("body_tan", {200, 160, 110, 255}), SkinTexture("body_grey", {120, 124, 128, 255})};
}

bool AddHeroWeapons(LevelWriter &level, std::int32_t firstId) {
    const Bytes rifle = GunModel(3.0f, {40, 44, 40, 255}, true);
    const Bytes scoped = GunModel(4.0f, {70, 60, 40, 255});
    const Bytes minigun = MountedGunModel({80, 90, 80, 255});
    const Bytes cannon = MountedGunModel({110, 80, 60, 255});
    const Bytes box = FramedBoxes({rzfix::FrameFixture()}, {{0, {{-1.0f, 0.0f, -1.0f}, {1.0f, 1.5f, 1.0f}}}},
                                  {200, 180, 40, 255});
    const Bytes marker = FramedBoxes({rzfix::FrameFixture()}, {}, {0, 0, 0, 255});
    const Bytes grenade = GrenadeModel({60, 70, 40, 255});
    const Bytes sticky = GrenadeModel({150, 40, 30, 255});
    if (rifle.empty() || scoped.empty() || minigun.empty() || cannon.empty() || box.empty() || marker.empty() ||
        grenade.empty() || sticky.empty()) {
        return false;
    }
    level.Embedded("weapon-rifle", "weapon-rifle", "rzID_CLUMP", rifle);
    level.Embedded("weapon-scoped", "weapon-scoped", "rzID_CLUMP", scoped);
    level.Embedded("turret-hero-minigun", "turret-hero-minigun", "rzID_CLUMP", minigun);
    level.Embedded("turret-hero-cannon", "turret-hero-cannon", "rzID_CLUMP", cannon);
    level.Embedded("hero-pickup-box", "hero-pickup-box", "rzID_CLUMP", box);
    level.Embedded("hero-marker", "hero-marker", "rzID_CLUMP", marker);
    level.Embedded("weapon-grenade", "weapon-grenade", "rzID_CLUMP", grenade);
    level.Embedded("weapon-sticky", "weapon-sticky", "rzID_CLUMP", sticky);

    // The rifle: ten shots a second, its bullets flying 600 units a second
    // for 500, clips of 30, six at most, crosshair 1. The scoped rifle:
    // clips of 5, its scope overlay 1 zooming from 2 to 8 by 1.5 a step,
    // its bullets flying 500 and hurting the hero (the enemies' gun).
    // Grenades: four of each of the first two kinds at most; the sticky one
    // slaps as it sticks.
    level.CreateEntity(PacketWriter()
                           .Class("weapons")
                           .Id(firstId)
                           .Class("weapons")
                           .Float(kScopedBlock + kZoomEntry, 2.0f)
                           .Float(kScopedBlock + kZoomLimit, 8.0f)
                           .Float(kScopedBlock + kZoomStep, 1.5f)
                           .Int(kScopedBlock + kCrosshair, 0)
                           .Int(kScopedBlock + kScopeOverlay, 1)
                           .Int(kScopedBlock + kClipSize, kScopedClipSize)
                           .Int(kScopedBlock + kClips, 4)
                           .Float(kScopedBlock + kReloadTime, 2.0f)
                           .Float(kScopedBlock + kRange, 50.0f)
                           .Float(kScopedBlock + kCharacterDamage, kScopedCharacterDamage)
                           .Text(kScopedBlock + kModel, "weapon-scoped")
                           .Float(kRifleBlock + kShotsPerSecond, 10.0f)
                           .Float(kRifleBlock + kBulletSpeed, 60.0f)
                           .Float(kRifleBlock + kRange, 50.0f)
                           .Int(kRifleBlock + kCrosshair, 1)
                           .Int(kRifleBlock + kScopeOverlay, 0)
                           .Int(kRifleBlock + kClipSize, kRifleClipSize)
                           .Int(kRifleBlock + kClips, kRifleMaxClips)
                           .Float(kRifleBlock + kReloadTime, 0.8f)
                           .Text(kRifleBlock + kModel, "weapon-rifle")
                           .Float(kMinigunBlock + kMinigunShotsPerSecond, 8.0f)
                           .Float(kMinigunBlock + kMinigunBulletSpeed, 60.0f)
                           .Float(kMinigunBlock + kMinigunRange, 50.0f)
                           .Float(kMinigunBlock + kMinigunCharacterDamage, 5.0f)
                           .Int(kGrenadeBlock + kThrownMaxCarried, 4)
                           .Text(kGrenadeBlock + kThrownModel, "weapon-grenade")
                           .Int(kStickyBlock + kThrownMaxCarried, 4)
                           .Text(kStickyBlock + kThrownModel, "weapon-sticky")
                           .Text(kStickyBlock + kStickyStickSound, kStickSound)
                           .Finish());
    // The loadout: the rifle in hand with three clips, the scoped rifle with
    // two, and grenades. A loadout carried in (read back from a save, or
    // stored by a save in this run) is kept instead; a new game starts
    // without one.
    level.CreateEntity(PacketWriter()
                           .Class("InitialLoad")
                           .Id(firstId + 1)
                           .Class("InitialLoad")
                           .Int(0, 1)
                           .Int(kLoadSlot, kRifleType)
                           .Int(kLoadFirstWeapon + kRifleType, kRifleLoadClips)
                           .Int(kLoadFirstWeapon + kScopedType, kScopedLoadClips)
                           .Int(kLoadFirstGrenade, kLoadGrenades[0])
                           .Int(kLoadFirstGrenade + 1, kLoadGrenades[1])
                           .Finish());
    // The start: where the hero's own packet puts it, in the grey skin.
    level.CreateEntity(PacketWriter()
                           .Class("startpos")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "hero-marker")
                           .Raw(1, Placement(kHeroStart))
                           .Class("startpos")
                           .Int(0, 1)
                           .Finish());
    struct PickupSpec {
        const float (*at)[3];
        std::int32_t kind;
        std::uint32_t command;  // the amount's or weapon type's command
        std::int32_t value;
        std::int32_t count;
    };
    const PickupSpec pickups[] = {
        {&kAmmoPickupOffset, kKindAmmunition, kPickupWeaponType, kRifleType, kAmmoPickupClips},
        {&kHealthPickupOffset, kKindHealth, kPickupHealthAmount, 1, 1},
        {&kGrenadePickupOffset, kKindWeapon, kPickupWeaponType, kLevelGrenade, 2},
    };
    std::int32_t id = firstId + 3;
    for (const PickupSpec &p : pickups) {
        level.CreateEntity(PacketWriter()
                               .Class("PickupStatic")
                               .Id(id++)
                               .Class("CSystemCommands")
                               .Text(0, "hero-pickup-box")
                               .Raw(1, At(*p.at))
                               .Class("PickupStatic")
                               .Int(kPickupKind, p.kind)
                               .Int(p.command, p.value)
                               .Int(kPickupCount, p.count)
                               .Int(kPickupShown, 1)
                               .Finish());
    }
    // The mounted guns, unmanned, their barrels (the model's −z) pointing
    // ahead along +z: a minigun (type 12) on the right, a cannon (type 13)
    // on the left.
    const std::pair<const float (*)[3], std::int32_t> guns[] = {{&kMinigunOffset, 12}, {&kCannonOffset, 13}};
    for (const auto &g : guns) {
        float p[3];
        BesideHeroStart(*g.first, p);
        level.CreateEntity(PacketWriter()
                               .Class("CStationaryWeapon")
                               .Id(id++)
                               .Class("CSystemCommands")
                               .Text(0, g.second == 12 ? "turret-hero-minigun" : "turret-hero-cannon")
                               .Raw(1, TurnedPlacement(p[0], p[1], p[2], 3.1415927f))
                               .Class("CStationaryWeapon")
                               .Int(1, g.second)
                               .Float(6, 20.0f)    // pitch up to 20°
                               .Float(7, -15.0f)   // and down to −15°
                               .Float(8, -60.0f)   // yaw ±60°
                               .Float(9, 60.0f)
                               .Float(11, 5.0f)    // heat limit, seconds
                               .Float(12, 1.5f)    // seat behind the gun
                               .Finish());
    }
    // A look target ahead: keep the aim on it for half a second.
    level.CreateEntity(PacketWriter()
                           .Class("LookTarget")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Text(0, "hero-pickup-box")
                           .Raw(1, At(kLookTargetOffset))
                           .Class("LookTarget")
                           .Float(2, 0.5f)
                           .Float(3, 0.5f)
                           .Text(4, "LookTargetDone")
                           .Int(0, 1)
                           .Finish());
    return true;
}

void AddWideTurningGun(LevelWriter &level, std::int32_t id) {
    level.CreateEntity(PacketWriter()
                           .Class("CStationaryWeapon")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Text(0, "turret-hero-minigun")
                           .Raw(1, TurnedPlacement(kGunPad[0], kGunPad[1], kGunPad[2], 3.1415927f))
                           .Class("CStationaryWeapon")
                           .Int(1, 12)
                           .Float(6, 20.0f)
                           .Float(7, -15.0f)
                           .Float(8, -kWideGunYawLimit)
                           .Float(9, kWideGunYawLimit)
                           .Float(11, 5.0f)
                           .Float(12, 1.5f)
                           .Finish());
}

} // namespace sample
