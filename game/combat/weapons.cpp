#include "weapons.h"

#include <initializer_list>
#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameutilities.h"
#include "gamesound.h"
#include "weapondef.h"
#include "weaponeffects.h"

namespace {

const CEntityClassRegistration registration("weapons", weaponsCreate);

const float kDegrees = 0.017453292f;

// Block starts of weapons 0 to 17, then the end mark.
const std::int32_t kBlockStarts[] = {4,   39,  72,  108, 141, 178, 211, 244, 277, 310,
                                     343, 376, 410, 440, 470, 479, 489, 498, 0x7FFF};

// What a command sets: a gun offset k (0 to 32) or one of these.
enum Field : std::int32_t {
    FIELD_IGNORED = -1,
    FIELD_PELLET_SPREAD = 100,
    FIELD_DAMPING,
    FIELD_PROJECTILE_MODEL,
    FIELD_ACCELERATION,
    FIELD_FRICTION,
    FIELD_FUSE,
    FIELD_SHELL_SPIN,
};

// The gun field of an offset in weapon w's block.
std::int32_t GunField(std::int32_t w, std::int32_t offset) {
    switch (w) {
    case 0:
        if (offset <= 22) return offset;
        if (offset == 23) return FIELD_PELLET_SPREAD;
        if (offset == 24) return FIELD_DAMPING;
        return offset <= 34 ? offset - 2 : FIELD_IGNORED;
    case 2:
        if (offset <= 27) return offset;
        if (offset == 28) return FIELD_PROJECTILE_MODEL;
        if (offset == 29) return FIELD_ACCELERATION;
        if (offset == 30) return FIELD_DAMPING;
        return offset <= 35 ? offset - 3 : FIELD_IGNORED;
    case 4:
        switch (offset) {
        case 1: case 3: case 20: case 22: case 25: case 26: case 27:
            return FIELD_IGNORED;
        case 33: return FIELD_PROJECTILE_MODEL;
        case 34: return FIELD_FRICTION;
        case 35: return FIELD_FUSE;
        case 36: return FIELD_SHELL_SPIN;
        default: return offset <= 32 ? offset : FIELD_IGNORED;
        }
    case 11:
        if (offset <= 13) return offset;
        if (offset <= 21) return offset + 1;
        if (offset == 22) return FIELD_PELLET_SPREAD;
        if (offset == 23) return FIELD_DAMPING;
        return offset <= 33 ? offset - 1 : FIELD_IGNORED;
    case 12:
    case 13: {
        static const std::int8_t kTurretFields[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 15, 16,
                                                      17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        return offset < 30 ? static_cast<std::int32_t>(kTurretFields[offset]) : static_cast<std::int32_t>(FIELD_IGNORED);
    }
    default:
        return offset <= 32 ? offset : FIELD_IGNORED;
    }
}

float Float(const CCommandEntry &entry) {
    float v = 0.0f;
    entry.GetFloat(&v);
    return v;
}

std::int32_t Int(const CCommandEntry &entry) {
    std::int32_t v = 0;
    entry.GetInt32(&v);
    return v;
}

// The text of the entry, "" when it holds none.
const char *Text(const CCommandEntry &entry) {
    const char *s = entry.GetString();
    return s ? s : "";
}

RzClumpModel *ModelOf(const char *name) { return name[0] ? FindClumpResourceByName(name) : nullptr; }

void ApplyGunField(WeaponDef *d, std::int32_t field, const CCommandEntry &entry) {
    const float v = Float(entry);
    switch (field) {
    case 0: d->cooldown = v == 0.0f ? 10000.0f : 1.0f / v; break;
    case 1: d->impulse = v * 0.001f; break;
    case 2: d->speed = v * 10.0f; break;
    case 3: d->rumbleStrength = static_cast<std::uint8_t>(static_cast<std::int32_t>(v)); break;
    case 4: d->accuracyLoss = v; break;
    case 5:
        d->recoil = v * kDegrees;
        d->shake.amplitude = v;
        break;
    case 6: d->shake.amplitude = v; break;
    case 7: d->minAccuracy = v; break;
    case 8: d->scopeZoomEntry = v; break;
    case 9: d->scopeZoomLimit = v; break;
    case 10: d->scopeZoomStep = v; break;
    case 11: d->crosshairIndex = Int(entry); break;
    case 12: d->scopeIndex = Int(entry); break;
    case 13: d->clipSize = Int(entry); break;
    case 14: d->clips = Int(entry); break;
    case 15: {
        const char *name = Text(entry);
        d->fireSound = name[0] ? SoundGetId(name) : -1;
        break;
    }
    case 16: d->fireSoundLoops = Int(entry); break;
    case 17: d->soundMinDistance = v; break;
    case 18: d->soundMaxDistance = v; break;
    case 19: d->reloadTime = v; break;
    case 21: {
        const char *name = Text(entry);
        if (name[0]) {
            d->model = ModelOf(name);
        }
        break;
    }
    case 22: d->pellets = Int(entry); break;
    case 23: WeaponDef::SetShellModelName(d, Text(entry)); break;
    case 24: {
        const char *name = WeaponDef::GetShellModelName(d);
        RzClumpModel *clump = name ? FindClumpResourceByName(name) : nullptr;
        if (clump) {
            WeaponDef::CreateShells(d, Int(entry), clump);
        }
        break;
    }
    case 25: d->shellSpeed = v; break;
    case 26: d->shellSpeedSpread = v; break;
    case 27: d->shellSpin = v; break;
    case 28: d->characterDamage = v * 0.01f; break;
    case 29: d->objectDamage = v * 0.01f; break;
    case 30: d->falloffOffset = v * 0.01f; break;
    case 31: d->spareValue = Int(entry); break;
    case 32: d->range = v * 10.0f; break;
    case FIELD_PELLET_SPREAD: d->pelletSpread = v * kDegrees; break;
    case FIELD_DAMPING: d->damping = v; break;
    case FIELD_PROJECTILE_MODEL: d->projectileModel = ModelOf(Text(entry)); break;
    case FIELD_ACCELERATION: d->acceleration = v; break;
    case FIELD_FRICTION: d->grenadeFriction = v; break;
    case FIELD_FUSE: d->fuseTime = v; break;
    case FIELD_SHELL_SPIN: d->shellSpin = v; break;
    default: break;  // 20 and the ignored entries
    }
}

void ApplyThrownField(std::int32_t w, WeaponDef *d, std::int32_t offset, const CCommandEntry &entry) {
    const float v = Float(entry);
    switch (offset) {
    case 0: d->speed = v * 10.0f; break;
    case 1: d->model = ModelOf(Text(entry)); break;
    case 2: d->grenadeSpin = v; break;
    case 3: d->maxCarried = Int(entry); break;
    case 4: d->characterDamage = v * 0.01f; break;
    case 5: d->objectDamage = v * 0.01f; break;
    case 6: d->falloffOffset = v * 0.01f; break;
    case 7: d->grenadeFriction = v; break;
    case 8: d->fuseTime = v; break;
    case 9:
        if (w == WEAPON_TYPE_STICKY && Text(entry)[0]) {
            WeaponSetStickSound(SoundGetId(Text(entry)));
        }
        break;
    default: break;
    }
}

} // namespace

CCommandHandler *weaponsCreate(const CCommandPacket &) { return new (std::nothrow) weapons(); }

weapons::weapons() {
    WeaponGetDef(0)->fireEffect = WeaponNoFireEffect;
    for (std::int32_t type : {2, 4}) {
        WeaponDef *d = WeaponGetDef(type);
        d->fireEffect = WeaponSmokePuffAlongAt;
        d->trail = RocketTrail;
        d->muzzleFlash = RocketSpurtFlash;
    }
    for (std::int32_t type : {6, 12, 13}) {
        WeaponGetDef(type)->fireEffect = WeaponDefaultFireEffect;
    }
    WeaponGetDef(11)->fireEffect = WeaponBossShotEffect;
}

weapons::~weapons() { WeaponTableReleaseLevelResources(); }

void weapons::OnMessage(const CMessage *) {}

std::int32_t weapons::FindWeaponOfCommand(std::int32_t command) {
    std::int32_t w = 0;
    while (w < 18 && kBlockStarts[w + 1] <= command) {
        ++w;
    }
    return w;
}

void weapons::ApplyCommand(const CCommandEntry &entry) {
    const std::int32_t c = static_cast<std::int32_t>(entry.GetCommand());
    switch (c) {
    case 0: {
        // A rate of 0 would leave every later shot an infinite cooldown.
        const float v = Float(entry);
        if (v != 0.0f) {
            WeaponFireRateFactor = 1.0f / v;
        }
        return;
    }
    case 1: WeaponImpulseFactor = Float(entry); return;
    case 2: WeaponSpeedFactor = Float(entry); return;
    case 3: {
        // The tracer test divides by the interval: it stays at least 1.
        const std::int32_t interval = Int(entry) + 1;
        if (interval >= 1) {
            TracerInterval = interval;
        }
        return;
    }
    default: break;
    }
    if (c < 0) {
        return;
    }
    const std::int32_t w = FindWeaponOfCommand(c);
    if (w > 17) {
        return;
    }
    const std::int32_t offset = c - kBlockStarts[w];
    if (w >= 14) {
        ApplyThrownField(w, WeaponGetDef(w), offset, entry);
    } else {
        ApplyGunField(WeaponGetDef(w), GunField(w, offset), entry);
    }
}

void weapons::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "weapons"); !reader.AtEnd(); reader.Next()) {
        ApplyCommand(reader.GetEntry());
    }
}
