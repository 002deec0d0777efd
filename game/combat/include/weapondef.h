// The weapon table: 21 definitions indexed by weapon type 0 to 20, built
// with defaults at program start, tuned by the level entities "weapons" and
// "BulletTweak", read by bullets, weapon objects, grenades, breakables, the
// hero and the enemies through small accessors. Every accessor bounds its
// type: a type outside 0 to 20 reads a definition that stays all zero.
//
// Types: 2 the rocket, 4 the grenade launcher, 1 and 8 silenced, 12 and 13
// turret guns, 14 to 17 thrown grenades (15 sticks), 18 to 20 no gun.
#ifndef WEAPONDEF_H
#define WEAPONDEF_H

#include <cstdint>

#include "camerashakerecord.h"
#include "randomscaled.h"
#include "vector3.h"

struct Bullet;
struct RzAffineMatrix;
struct RzClumpModel;
struct SimplexModel;
class WeaponDef;

enum : std::int32_t {
    WEAPON_TYPE_COUNT = 21,
    WEAPON_TYPE_M1 = 0,
    WEAPON_TYPE_ROCKET = 2,
    WEAPON_TYPE_LAUNCHER = 4,
    WEAPON_TYPE_BOSS_SHOTGUN = 11,
    WEAPON_TYPE_GRENADE = 14,  // the first thrown type
    WEAPON_TYPE_STICKY = 15,
    WEAPON_TYPE_FLASHBANG = 16,
    WEAPON_TYPE_MINIGRENADE = 17,
    WEAPON_TYPE_UNARMED = 18,  // the first of the types that are no weapon
    WEAPON_SHELL_NAME_MAX = 25,
};

using WeaponFireEffectFunc = void (*)(const Vector3 *position, const Vector3 *at, WeaponDef *definition);
using WeaponReloadFunc = void (*)(const Vector3 *position);
using WeaponTrailFunc = void (*)(const Vector3 *head, const Vector3 *tail, Bullet *bullet);
using WeaponMuzzleFlashFunc = int (*)(float age, const Vector3 *origin, RzAffineMatrix *matrix);

class WeaponDef {
public:
    // The defaults every definition gets when the table is built.
    WeaponDef();
    WeaponDef(const WeaponDef &) = delete;
    WeaponDef &operator=(const WeaponDef &) = delete;
    // Destroys the shells.
    virtual ~WeaponDef();

    // Cooldown × WeaponFireRateFactor.
    static float GetCooldown(const WeaponDef *definition);
    // Destroys an existing shell array, then makes count shells of the clump
    // resource. False when count is negative, when memory is missing (no
    // array, count 0) or at the first shell that cannot be made (the array
    // stays with the rest empty).
    static bool CreateShells(WeaponDef *definition, std::int32_t count, RzClumpModel *clump);
    // Destroys every shell (last to first), frees the array, count 0.
    static void DestroyShells(WeaponDef *definition);
    // The shell model name, or null when empty.
    static const char *GetShellModelName(const WeaponDef *definition);
    // Copies at most 25 characters; null clears the name.
    static void SetShellModelName(WeaponDef *definition, const char *name);

    WeaponFireEffectFunc fireEffect;
    WeaponReloadFunc reload;
    WeaponTrailFunc trail;
    WeaponMuzzleFlashFunc muzzleFlash;
    float cooldown;
    float speed;
    float impulse;
    std::uint8_t rumbleStrength;
    float recoil;
    float minAccuracy;
    float accuracyLoss;
    std::int32_t clipSize;
    std::int32_t clips;
    std::int32_t maxCarried;
    float reloadTime;
    std::int32_t pellets;
    std::int32_t spareValue;
    std::int32_t crosshairIndex;
    std::int32_t scopeIndex;
    float fuseTime;
    float scopeZoomEntry;
    float scopeZoomLimit;
    float scopeZoomStep;
    float soundMinDistance;
    float soundMaxDistance;
    std::int32_t fireSound;
    std::int32_t fireSoundLoops;
    RzClumpModel *model;  // level resource, not owned
    float pelletSpread;
    float acceleration;
    float damping;
    float characterDamage;
    float objectDamage;
    float falloffOffset;
    RzClumpModel *projectileModel;  // level resource, not owned
    char shellModelName[WEAPON_SHELL_NAME_MAX + 1];
    SimplexModel *shells;  // owned
    std::int32_t shellCount;
    float shellSpeed;
    std::int32_t nextShell;
    float shellSpeedSpread;
    float shellSpin;
    float grenadeSpin;
    float grenadeFriction;
    float range;
    CameraShakeRecord shake;  // sent by the hero after each shot when the amplitude is above 0
};

// What the weapon module keeps besides the definitions, one record for the
// whole run (a new level does not reset it): the factors and the tracer
// interval of "weapons", the sticky grenade's stick sound, and the colours
// (RGBA bytes) that "BulletTweak" sets, of tracers by tracer colour index 0
// to 3 and of the muzzle flash.
struct WeaponTuning {
    float WeaponFireRateFactor = 1.0f;  // scales every cooldown
    float WeaponSpeedFactor = 1.0f;     // scales every bullet speed
    float WeaponImpulseFactor = 1.0f;   // scales every push a bullet gives
    std::int32_t TracerInterval = 5;    // one tracer every so many rounds; at least 1
    std::int32_t stickSound = -1;       // sound id, −1 for none
    std::uint8_t TracerHeadColours[4][4] = {
        {255, 255, 255, 255}, {255, 192, 192, 255}, {255, 192, 168, 128}, {255, 192, 0, 128}};
    std::uint8_t TracerTailColours[4][4] = {
        {255, 182, 16, 255}, {255, 128, 16, 255}, {255, 64, 0, 128}, {255, 0, 0, 128}};
    std::uint8_t MuzzleFlashColour[4] = {250, 229, 160, 200};
};

extern WeaponTuning weaponTuning;

// The definition of a type; a zero definition for a type outside 0 to 20.
WeaponDef *WeaponGetDef(std::int32_t type);
// The display name; "dohickey" for a type outside 0 to 20.
const char *WeaponGetName(std::int32_t type);
// 1 for the thrown weapons (types above 13 within the table), else 0.
int WeaponIsThrown(std::int32_t type);
float WeaponGetSpeed(std::int32_t type);    // speed × WeaponSpeedFactor
float WeaponGetImpulse(std::int32_t type);  // impulse × WeaponImpulseFactor
// range / speed with no acceleration, else range; 0 for a zero speed.
float WeaponGetBulletLife(std::int32_t type);
float WeaponGetRange(std::int32_t type);
float WeaponGetMinAccuracy(std::int32_t type);
std::int32_t WeaponGetClipSize(std::int32_t type);
std::int32_t WeaponGetMaxClips(std::int32_t type);
std::int32_t WeaponGetMaxCarried(std::int32_t type);
float WeaponGetReloadTime(std::int32_t type);
float WeaponGetAcceleration(std::int32_t type);
float WeaponGetDamping(std::int32_t type);
std::int32_t WeaponGetPellets(std::int32_t type);
float WeaponGetFuseTime(std::int32_t type);
RzClumpModel *WeaponGetProjectileModel(std::int32_t type);
float WeaponGetCharacterDamage(std::int32_t type);
float WeaponGetObjectDamage(std::int32_t type);
float WeaponGetFalloffOffset(std::int32_t type);
// Pellet spread × one draw of the game generator.
float WeaponGetRandomPelletAngle(std::int32_t type);
// clamp(falloff offset − x, 0, 1) × damage to characters / to objects.
float WeaponGetHitFalloff(std::int32_t type, float x);
float WeaponGetObjectHitFalloff(std::int32_t type, float x);
// The sticky grenade's stick sound id, −1 for none.
std::int32_t WeaponGetStickSound();
void WeaponSetStickSound(std::int32_t soundId);

// Calls of a definition's effect slots; a type outside the table or an
// empty slot does nothing (the muzzle flash then answers 0).
void WeaponCallFireEffect(std::int32_t type, const Vector3 *position, const Vector3 *at);
void WeaponCallReload(std::int32_t type, const Vector3 *position);
void WeaponPlayReload(std::int32_t type, const Vector3 *position);
void WeaponCallTrail(std::int32_t type, const Vector3 *head, const Vector3 *tail, Bullet *bullet);
int WeaponCallMuzzleFlash(std::int32_t type, float age, const Vector3 *origin, RzAffineMatrix *matrix);

// Clears the level-resource pointers (models, projectile models) and the
// shells of every definition: called when the level's resources go.
void WeaponTableReleaseLevelResources();
// Rebuilds the 21 definitions with their defaults and puts weaponTuning back
// to its start values (tests).
void WeaponTableReset();

#endif
