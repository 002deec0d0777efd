// The hero's arms in the game level: the definitions and models of its
// rifle and scoped rifle, the loadout it starts with, its start marker with
// the body skin, ammunition, health and grenade pickups, a mounted gun of
// each kind and a look target, all beside the hero's start on its course.
#ifndef SAMPLEWEAPONS_H
#define SAMPLEWEAPONS_H

#include <cstdint>
#include <vector>

#include "fxgametexdict.h"
#include "levelwriter.h"

namespace sample {

// The rifle the hero starts with (weapon type 3) and its clips: one in the
// gun and the rest in reserve.
inline constexpr std::int32_t kRifleType = 3;
inline constexpr std::int32_t kRifleClipSize = 30;
inline constexpr std::int32_t kRifleMaxClips = 6;
inline constexpr std::int32_t kRifleLoadClips = 3;
// The scoped rifle (type 1), also carried from the start.
inline constexpr std::int32_t kScopedType = 1;
inline constexpr std::int32_t kScopedClipSize = 5;
inline constexpr std::int32_t kScopedLoadClips = 2;
// The enemies carry it too: its bullets fly 500 units, and each that hits
// the hero takes a quarter of a point off its six points of health (in
// hundredths, as the weapon table stores it).
inline constexpr float kScopedCharacterDamage = 25.0f;
// Grenades of kinds 0 and 1 at the start.
inline constexpr std::int32_t kLoadGrenades[2] = {3, 2};
// The rifle clips an ammunition pickup gives.
inline constexpr std::int32_t kAmmoPickupClips = 2;

// Where the things stand, as offsets from the hero's start (kHeroStart,
// facing +z; world units). The ammunition lies straight ahead, where a short
// walk forwards takes it; the mounted guns stand well to the sides, clear of
// the course.
inline constexpr float kAmmoPickupOffset[3] = {0.0f, 0.0f, 25.0f};
inline constexpr float kHealthPickupOffset[3] = {-25.0f, 0.0f, 10.0f};
inline constexpr float kGrenadePickupOffset[3] = {25.0f, 0.0f, 10.0f};
inline constexpr float kMinigunOffset[3] = {-45.0f, 0.0f, 20.0f};
inline constexpr float kCannonOffset[3] = {45.0f, 0.0f, 20.0f};
inline constexpr float kLookTargetOffset[3] = {0.0f, 12.0f, 80.0f};

// kHeroStart moved by the offset.
void BesideHeroStart(const float (&offset)[3], float (&out)[3]);

// The two body skins, "body_tan" and "body_grey", for the level's texture
// dictionary.
std::vector<rzfix::GameTexture> BodySkinTextures();

// Entities with ids firstId … firstId + 9 and the models they use: the
// weapon tuning of types 1, 3, 14 and 15, "InitialLoad", "startpos", the
// three pickups, the two mounted guns (types 12 and 13) and the look target.
// Written after the level's own "weapons" entity and before anything that
// reads clip sizes. False when a model could not be made.
bool AddHeroWeapons(LevelWriter &level, std::int32_t firstId);

// A third mounted gun, a minigun (type 12) whose yaw reaches ±90° where the
// others stop at ±60°, alone on the course's gun pad (kGunPad) with its
// barrel pointing +z: entity id `id`, the minigun model of AddHeroWeapons
// (written after it).
inline constexpr float kWideGunYawLimit = 90.0f;
void AddWideTurningGun(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
