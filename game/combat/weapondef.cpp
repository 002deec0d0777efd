/*
 * Holds the table of weapon definitions and answers questions about a weapon by its type number.
 * The table is built at program start, changed in place through the pointers WeaponGetDef hands
 * out and put back to its defaults by WeaponTableReset. The accessors go through WeaponGetDef,
 * which gives a cleared record for a bad type, so they return zeros and skip callbacks instead of
 * failing. Factors shared by the weapons are kept in weaponTuning and are applied on reading, not
 * stored into the definitions. Shell models belong to the table and are freed by it, while the
 * other models are only pointed at.
 */
#include "weapondef.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "fwmath.h"
#include "gamerandom.h"
#include "simplexmodel.h"
#include "weaponreadings.h"
#include "weaponeffects.h"

namespace {

// Storage of the 21 definitions: constructed into it at static
// initialisation (before any other table user runs) and destroyed at exit.
alignas(WeaponDef) unsigned char tableStorage[sizeof(WeaponDef) * WEAPON_TYPE_COUNT];

WeaponDef *Table() { return reinterpret_cast<WeaponDef *>(tableStorage); }

// The zero definition handed out for a bad type: cleared on every request
// so that a caller's write through it never sticks.
WeaponDef *ZeroDef() {
    // One record serves the bad types, so a pointer kept from an earlier request is wiped by the
    // next one. The fields are cleared by hand because the constructor fills in working defaults,
    // such as a clip size of 6; a field added to WeaponDef needs a line here as well.
    static WeaponDef zero;
    WeaponDef *d = &zero;
    d->fireEffect = nullptr;
    d->reload = nullptr;
    d->trail = nullptr;
    d->muzzleFlash = nullptr;
    d->cooldown = 0;
    d->speed = 0;
    d->impulse = 0;
    d->rumbleStrength = 0;
    d->recoil = 0;
    d->minAccuracy = 0;
    d->accuracyLoss = 0;
    d->clipSize = 0;
    d->clips = 0;
    d->maxCarried = 0;
    d->reloadTime = 0;
    d->pellets = 0;
    d->spareValue = 0;
    d->crosshairIndex = 0;
    d->scopeIndex = 0;
    d->fuseTime = 0;
    d->scopeZoomEntry = 0;
    d->scopeZoomLimit = 0;
    d->scopeZoomStep = 0;
    d->soundMinDistance = 0;
    d->soundMaxDistance = 0;
    d->fireSound = 0;
    d->fireSoundLoops = 0;
    d->model = nullptr;
    d->pelletSpread = 0;
    d->acceleration = 0;
    d->damping = 0;
    d->characterDamage = 0;
    d->objectDamage = 0;
    d->falloffOffset = 0;
    d->projectileModel = nullptr;
    d->shellModelName[0] = '\0';
    d->shells = nullptr;
    d->shellCount = 0;
    d->shellSpeed = 0;
    d->nextShell = 0;
    d->shellSpeedSpread = 0;
    d->shellSpin = 0;
    d->grenadeSpin = 0;
    d->grenadeFriction = 0;
    d->range = 0;
    d->shake = CameraShakeRecord{};
    return d;
}

bool InTable(std::int32_t type) { return type >= 0 && type < WEAPON_TYPE_COUNT; }

// Indexed directly by type, so the order must match the type numbers from 0 to 13.
const char *const kFixedNames[14] = {"M1",  "MCRT 300", "RPG",  "M4",  "M203", "AK47", "M249",
                                     "HK5", "HKSD5",    "AKU", "AKUG", "BOSS SHOTGUN", "MG TURRET A", "MG TURRET B"};
// Thrown weapons by language (English, French, German, Italian, Spanish).
const char *const kThrownNames[4][5] = {
    {"GRENADE", "GRENADE", "GRANATE", "GRANATA", "GRANADA"},
    {"STICKY GRENADE", "GRENADE ADHESIVE", "HAFTGRANATE", "GRANATA ADESIVA", "GRANADA ADHESIVA"},
    {"FLASH GRENADE", "GRENADE AVEUGLANTE", "BLITZGRANATE", "GRANATA FLASH", "GRANADA CEGADORA"},
    {"MINI GRENADE", "MINI GRENADE", "MINI-GRANATE", "MINIGRANATA", "MINIGRANADA"},
};
const char *const kLastNames[3] = {"UNARMED", "Disarmed", "SPECIAL WEAPON"};

// Builds the table at program start and destroys the definitions at exit.
struct WeaponTableLife {
    WeaponTableLife() {
        for (std::int32_t i = 0; i < WEAPON_TYPE_COUNT; ++i) {
            // The storage is raw bytes, so each definition is constructed in its slot and needs
            // the explicit destructor call below to free its shells.
            new (&Table()[i]) WeaponDef();
        }
    }
    ~WeaponTableLife() {
        for (std::int32_t i = 0; i < WEAPON_TYPE_COUNT; ++i) {
            Table()[i].~WeaponDef();
        }
    }
};

} // namespace

WeaponTuning weaponTuning;

namespace {
// Objects in one source file are constructed from the top down and destroyed in reverse, so
// weaponTuning, defined above, is still there while the table is torn down.
const WeaponTableLife tableLife;
}

// The defaults form a working weapon before a packet arrives: a speed and a range of 15 give a
// bullet life of 1 second. Sound −1 stands for none, and the damage stays 0 until it is set.
WeaponDef::WeaponDef()
    : fireEffect(WeaponDefaultFireEffect), reload(WeaponDefaultReload), trail(WeaponDefaultTrail),
      muzzleFlash(WeaponDefaultMuzzleFlash), cooldown(0.5f), speed(15.0f), impulse(1.0f), rumbleStrength(100),
      recoil(0.0f), minAccuracy(100.0f), accuracyLoss(0.007f), clipSize(6), clips(0), maxCarried(0), reloadTime(3.0f),
      pellets(1), spareValue(0), crosshairIndex(0), scopeIndex(0), fuseTime(0.0f), scopeZoomEntry(1.0f),
      scopeZoomLimit(1.0f), scopeZoomStep(1.0f), soundMinDistance(0.00001f), soundMaxDistance(10000.0f),
      fireSound(-1), fireSoundLoops(0), model(nullptr), pelletSpread(0.0f), acceleration(0.0f), damping(0.9998f),
      characterDamage(0.0f), objectDamage(0.0f), falloffOffset(0.0f), projectileModel(nullptr), shellModelName{},
      shells(nullptr), shellCount(0), shellSpeed(1.0f), nextShell(0), shellSpeedSpread(0.0f), shellSpin(0.0f),
      grenadeSpin(0.0f), grenadeFriction(0.0f), range(15.0f), shake{1, 0, 0.0f, 0.05f, 0.0f, 0.0f, 1.0f} {}

// Only the shells are owned. The two model pointers are left alone, since deleting them here would
// free models that belong to the level.
WeaponDef::~WeaponDef() { DestroyShells(this); }

// The shared factor is applied here, so code that reads the cooldown field directly gets the
// unscaled value: 0.5 with a factor of 0.5 gives 0.25 only through this call.
float WeaponDef::GetCooldown(const WeaponDef *definition) {
    return definition->cooldown * weaponTuning.WeaponFireRateFactor;
}

const char *WeaponDef::GetShellModelName(const WeaponDef *definition) {
    // An empty name is reported as null, so callers need a single test.
    return definition->shellModelName[0] ? definition->shellModelName : nullptr;
}

void WeaponDef::SetShellModelName(WeaponDef *definition, const char *name) {
    if (!name) {
        definition->shellModelName[0] = '\0';
        return;
    }
    std::strncpy(definition->shellModelName, name, WEAPON_SHELL_NAME_MAX);
    // strncpy writes no terminator when the name fills the limit, so it is set by hand. The buffer
    // must hold one byte more than WEAPON_SHELL_NAME_MAX.
    definition->shellModelName[WEAPON_SHELL_NAME_MAX] = '\0';
}

// The result is not null for any type. For a bad one it is the shared zero record, whose contents
// last until the next bad request.
WeaponDef *WeaponGetDef(std::int32_t type) { return InTable(type) ? &Table()[type] : ZeroDef(); }

// The thrown weapons are named in the language of program start, when the
// settings are not read yet: English.
const char *WeaponGetName(std::int32_t type) {
    if (!InTable(type)) {
        return "dohickey";
    }
    if (type < WEAPON_TYPE_GRENADE) {
        return kFixedNames[type];
    }
    // The name lists are laid end to end, so the start of each is taken off the type: type 15 is
    // row 1 of the thrown names and type 20 is entry 2 of the last list. Column 0 is English.
    return type < WEAPON_TYPE_UNARMED ? kThrownNames[type - WEAPON_TYPE_GRENADE][0]
                                      : kLastNames[type - WEAPON_TYPE_UNARMED];
}

int WeaponIsThrown(std::int32_t type) { return type > 13 && type < WEAPON_TYPE_COUNT ? 1 : 0; }

// Speed and impulse are scaled by their shared factors on reading; the fields in the definition
// stay as they were set.
float WeaponGetSpeed(std::int32_t type) { return WeaponGetDef(type)->speed * weaponTuning.WeaponSpeedFactor; }
float WeaponGetImpulse(std::int32_t type) { return WeaponGetDef(type)->impulse * weaponTuning.WeaponImpulseFactor; }

float WeaponGetBulletLife(std::int32_t type) {
    const WeaponDef *d = WeaponGetDef(type);
    // An accelerating bullet has no constant speed to divide by, so its range value is used as the
    // life itself. Otherwise the life is range over speed, and a speed of 0 gives 0 instead of a
    // division by zero.
    if (d->acceleration != 0.0f) {
        return d->range;
    }
    return d->speed != 0.0f ? d->range / d->speed : 0.0f;
}

float WeaponGetRange(std::int32_t type) { return WeaponGetDef(type)->range; }
float WeaponGetMinAccuracy(std::int32_t type) { return WeaponGetDef(type)->minAccuracy; }
std::int32_t WeaponGetClipSize(std::int32_t type) { return WeaponGetDef(type)->clipSize; }
std::int32_t WeaponGetMaxClips(std::int32_t type) { return WeaponGetDef(type)->clips; }
std::int32_t WeaponGetMaxCarried(std::int32_t type) { return WeaponGetDef(type)->maxCarried; }
float WeaponGetReloadTime(std::int32_t type) { return WeaponGetDef(type)->reloadTime; }
float WeaponGetAcceleration(std::int32_t type) { return WeaponGetDef(type)->acceleration; }
float WeaponGetDamping(std::int32_t type) { return WeaponGetDef(type)->damping; }
std::int32_t WeaponGetPellets(std::int32_t type) { return WeaponGetDef(type)->pellets; }
float WeaponGetFuseTime(std::int32_t type) { return WeaponGetDef(type)->fuseTime; }
RzClumpModel *WeaponGetProjectileModel(std::int32_t type) { return WeaponGetDef(type)->projectileModel; }
float WeaponGetCharacterDamage(std::int32_t type) { return WeaponGetDef(type)->characterDamage; }
float WeaponGetObjectDamage(std::int32_t type) { return WeaponGetDef(type)->objectDamage; }
float WeaponGetFalloffOffset(std::int32_t type) { return WeaponGetDef(type)->falloffOffset; }

// Draws a new random number on each call, so a caller that needs the same angle twice has to keep
// it. A spread of 0 gives 0.
float WeaponGetRandomPelletAngle(std::int32_t type) { return WeaponGetDef(type)->pelletSpread * RandomFloat(); }

namespace {
// Full strength up to one unit short of falloffOffset, then a straight drop to nothing at the
// offset. With an offset of 3, x = 2 gives 1, x = 2.5 gives 0.5 and x = 3 gives 0.
float Falloff(const WeaponDef *d, float x) {
    float f = d->falloffOffset - x;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
} // namespace

// The share from Falloff times the damage to characters; the function below does the same with the
// damage to objects. A weapon whose damage was not set gives 0 at any distance.
float WeaponGetHitFalloff(std::int32_t type, float x) {
    const WeaponDef *d = WeaponGetDef(type);
    return Falloff(d, x) * d->characterDamage;
}

float WeaponGetObjectHitFalloff(std::int32_t type, float x) {
    const WeaponDef *d = WeaponGetDef(type);
    return Falloff(d, x) * d->objectDamage;
}

// One sound for the whole table rather than one per weapon; it lives in weaponTuning and so is
// reset along with it.
std::int32_t WeaponGetStickSound() { return weaponTuning.stickSound; }
void WeaponSetStickSound(std::int32_t soundId) { weaponTuning.stickSound = soundId; }

namespace {

// The bodies below the weapons read these three through the common record;
// the game links the weapons whole, so it is in place before a level loads.
const WeaponReadings weaponReadingsForBodies = {WeaponGetImpulse, WeaponGetObjectHitFalloff, WeaponGetStickSound};
// Hands over the address of the record above during static initialisation, which is why that
// record has static storage and does not go away while the program runs.
const struct WeaponReadingsRegistration {
    WeaponReadingsRegistration() { SetWeaponReadings(&weaponReadingsForBodies); }
} weaponReadingsRegistration;

} // namespace

void WeaponCallFireEffect(std::int32_t type, const Vector3 *position, const Vector3 *at) {
    WeaponDef *d = WeaponGetDef(type);
    // The check covers the zero definition, whose callbacks are null, so a bad type has no effect.
    // The same holds for the reload, trail and muzzle flash calls below.
    if (d->fireEffect) {
        d->fireEffect(position, at, d);
    }
}

void WeaponCallReload(std::int32_t type, const Vector3 *position) {
    WeaponDef *d = WeaponGetDef(type);
    if (d->reload) {
        d->reload(position);
    }
}

void WeaponPlayReload(std::int32_t type, const Vector3 *position) { WeaponCallReload(type, position); }

void WeaponCallTrail(std::int32_t type, const Vector3 *head, const Vector3 *tail, Bullet *bullet) {
    WeaponDef *d = WeaponGetDef(type);
    if (d->trail) {
        d->trail(head, tail, bullet);
    }
}

int WeaponCallMuzzleFlash(std::int32_t type, float age, const Vector3 *origin, RzAffineMatrix *matrix) {
    WeaponDef *d = WeaponGetDef(type);
    // A weapon without the callback answers 0, the same as for a bad type.
    return d->muzzleFlash ? d->muzzleFlash(age, origin, matrix) : 0;
}

// Cuts the table's ties to a level's models and leaves the other settings alone. Shells are
// destroyed because the table made them; the two model pointers are only cleared, as what they
// point at belongs to the level.
void WeaponTableReleaseLevelResources() {
    for (std::int32_t i = 0; i < WEAPON_TYPE_COUNT; ++i) {
        WeaponDef *d = &Table()[i];
        WeaponDef::DestroyShells(d);
        d->model = nullptr;
        d->projectileModel = nullptr;
    }
}

void WeaponTableReset() {
    for (std::int32_t i = 0; i < WEAPON_TYPE_COUNT; ++i) {
        // The destructor has to run before the slot is built again, or the shell array would be
        // lost. The slots do not move, so a pointer from WeaponGetDef stays usable and sees the
        // defaults.
        Table()[i].~WeaponDef();
        new (&Table()[i]) WeaponDef();
    }
    weaponTuning = WeaponTuning{};
}

// The shell array lives in one MemAlloc block of records built in place;
// each starts empty and lit at full brightness by the light boxes.
bool WeaponDef::CreateShells(WeaponDef *definition, std::int32_t count, RzClumpModel *clump) {
    // The old shells go first whatever follows, so a call that fails or asks for none still leaves
    // the definition without the earlier array.
    DestroyShells(definition);
    if (count <= 0) {
        // No count of shells can be negative; none at all is nothing to make.
        return count == 0;
    }
    void *block = MemAlloc(sizeof(SimplexModel) * static_cast<std::size_t>(count));
    if (!block) {
        return false;  // no array and so no count either
    }
    SimplexModel *shells = static_cast<SimplexModel *>(block);
    // The whole array is constructed and recorded before the first model is made. If a Create
    // fails halfway, DestroyShells can then walk the full count without meeting raw memory.
    for (std::int32_t i = 0; i < count; ++i) {
        SimplexModel *shell = new (&shells[i]) SimplexModel();
        shell->light.brightness = 1.0f;
    }
    definition->shells = shells;
    definition->shellCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!shells[i].Create(clump)) {
            // The record keeps nothing half made; the rest stay empty.
            shells[i].Destroy();
            // The array and its full count stay in place after a failure. The shells before this
            // one keep their models, and the next DestroyShells frees them with the rest.
            return false;
        }
    }
    return true;
}

void WeaponDef::DestroyShells(WeaponDef *definition) {
    if (definition->shells) {
        // The shells were built in place, so each is emptied and then destroyed by hand, last to
        // first, before the block goes back to MemFree, the counterpart of MemAlloc.
        for (std::int32_t i = definition->shellCount - 1; i >= 0; --i) {
            definition->shells[i].Destroy();
            definition->shells[i].~SimplexModel();
        }
        MemFree(definition->shells);
    }
    // Cleared so that a second call does nothing. This matters when a level's resources are
    // released first and the definition's destructor runs later.
    definition->shells = nullptr;
    definition->shellCount = 0;
    definition->nextShell = 0;
}
