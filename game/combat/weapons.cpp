/*
 * Turns numbered packet commands into values of the shared weapon table and the global tuning.
 * Construction installs the special callbacks; ApplyCommands then passes each entry to
 * ApplyCommand, which handles the global commands or finds the weapon and the offset in its block.
 * For guns GunFieldAt translates that offset into a field before ApplyGunField converts and stores
 * the value, while thrown weapons use the offset directly. Entries take effect in packet order,
 * which matters where one field builds on another, as shells do on their model name.
 */
#include "weapons.h"

#include <initializer_list>
#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwmath.h"
#include "gameutilities.h"
#include "gamesound.h"
#include "turretstate.h"
#include "weapondef.h"
#include "weaponeffects.h"

namespace {

const CEntityClassRegistration registration("weapons", weaponsCreate);

// Radians per degree: 90 becomes about 1.571.
const float kDegrees = 0.017453292f;

// Block starts of weapons 0 to 17, then the end mark.
const std::int32_t kBlockStarts[] = {WEAPONS_FIRST_BLOCK, 39, 72, 108, 141, 178, 211, 244, 277, 310,
                                     343, 376, 410, 440, 470, 479, 489, 498, 0x7FFF};

// The standard field at offset k of a block, or none past its end.
WeaponsGunField StandardField(std::int32_t k) {
    // The range check keeps an offset that overshoots a block, such as 33, from being cast to a
    // value that is no standard field.
    return k >= GUN_COOLDOWN && k <= GUN_RANGE ? static_cast<WeaponsGunField>(k) : GUN_IGNORED;
}

// The field at an offset of gun w's block.
WeaponsGunField GunFieldAt(std::int32_t w, std::int32_t offset) {
    // Extra fields push the later ones back and missing fields pull them forward, so each layout
    // shifts the offset before asking StandardField.
    switch (w) {
    case WEAPON_TYPE_M1:
        // Pellet spread and damping follow the pellets.
        if (offset <= GUN_PELLETS) return StandardField(offset);
        if (offset == GUN_PELLETS + 1) return GUN_PELLET_SPREAD;
        if (offset == GUN_PELLETS + 2) return GUN_DAMPING;
        // Two extra entries came before: offset 25 is standard field 23, the shell model name, and
        // 34 is the range.
        return StandardField(offset - 2);
    case WEAPON_TYPE_ROCKET:
        // The projectile's model, acceleration and damping follow the shell
        // spin.
        if (offset <= GUN_SHELL_SPIN) return StandardField(offset);
        if (offset == GUN_SHELL_SPIN + 1) return GUN_PROJECTILE_MODEL;
        if (offset == GUN_SHELL_SPIN + 2) return GUN_ACCELERATION;
        if (offset == GUN_SHELL_SPIN + 3) return GUN_DAMPING;
        // Three extra entries came before: offset 31 is standard field 28, the character damage.
        return StandardField(offset - 3);
    case WEAPON_TYPE_LAUNCHER:
        // A standard block whose bullet and shell fields are passed over,
        // then the fields of the grenade it launches.
        switch (offset) {
        case GUN_IMPULSE:
        case GUN_RUMBLE_STRENGTH:
        case GUN_UNUSED:
        case GUN_PELLETS:
        case GUN_SHELL_SPEED:
        case GUN_SHELL_SPEED_SPREAD:
        case GUN_SHELL_SPIN:
            return GUN_IGNORED;
        case GUN_RANGE + 1: return GUN_PROJECTILE_MODEL;
        case GUN_RANGE + 2: return GUN_GRENADE_FRICTION;
        case GUN_RANGE + 3: return GUN_FUSE_TIME;
        // The shell spin is set from offset 36 here; the usual offset 27 is ignored above.
        case GUN_RANGE + 4: return GUN_SHELL_SPIN;
        default: return StandardField(offset);
        }
    case WEAPON_TYPE_BOSS_SHOTGUN:
        // No clips; pellet spread and damping follow the pellets.
        if (offset <= GUN_CLIP_SIZE) return StandardField(offset);
        // The missing clips entry moves the fields up by one: offset 14 is the fire sound (15) and
        // 21 the pellets (22).
        if (offset < GUN_PELLETS) return StandardField(offset + 1);
        if (offset == GUN_PELLETS) return GUN_PELLET_SPREAD;
        if (offset == GUN_PELLETS + 1) return GUN_DAMPING;
        // One entry missing and two added leave a net shift of one: offset 24 is field 23, the
        // shell model name.
        return StandardField(offset - 1);
    case TURRET_TYPE_MINIGUN:
    case TURRET_TYPE_CANNON: {
        // No scope index, clips or unused entry.
        static const WeaponsGunField kTurretBlock[] = {
            GUN_COOLDOWN,          GUN_IMPULSE,          GUN_SPEED,           GUN_RUMBLE_STRENGTH,
            GUN_ACCURACY_LOSS,     GUN_RECOIL,           GUN_SHAKE_AMPLITUDE, GUN_MIN_ACCURACY,
            GUN_SCOPE_ZOOM_ENTRY,  GUN_SCOPE_ZOOM_LIMIT, GUN_SCOPE_ZOOM_STEP, GUN_CROSSHAIR_INDEX,
            GUN_CLIP_SIZE,         GUN_FIRE_SOUND,       GUN_FIRE_SOUND_LOOPS, GUN_SOUND_MIN_DISTANCE,
            GUN_SOUND_MAX_DISTANCE, GUN_RELOAD_TIME,     GUN_MODEL,           GUN_PELLETS,
            GUN_SHELL_MODEL_NAME,  GUN_SHELLS,           GUN_SHELL_SPEED,     GUN_SHELL_SPEED_SPREAD,
            GUN_SHELL_SPIN,        GUN_CHARACTER_DAMAGE, GUN_OBJECT_DAMAGE,   GUN_FALLOFF_OFFSET,
            GUN_SPARE_VALUE,       GUN_RANGE};
        const std::int32_t count = static_cast<std::int32_t>(sizeof kTurretBlock / sizeof kTurretBlock[0]);
        // Three standard fields are missing, so the table has 30 entries and offset 30 or more
        // sets nothing. Offset 12 is the clip size, 18 the model.
        return offset < count ? kTurretBlock[offset] : GUN_IGNORED;
    }
    default:
        return StandardField(offset);
    }
}

float Float(const CCommandEntry &entry) {
    // Starts at 0, so an entry from which GetFloat stores nothing reads as 0.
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

// Converts the packet's units to those of the definition. The float is read up front for all
// fields, but the text and integer cases read the entry again in their own form.
void ApplyGunField(WeaponDef *d, WeaponsGunField field, const CCommandEntry &entry) {
    const float v = Float(entry);
    switch (field) {
    // A rate of 10 gives a cooldown of 0.1 s; 0 is caught first to avoid the division.
    case GUN_COOLDOWN: d->cooldown = v == 0.0f ? 10000.0f : 1.0f / v; break;
    case GUN_IMPULSE: d->impulse = v * 0.001f; break;
    case GUN_SPEED: d->speed = v * 10.0f; break;
    // Saturating to a 32-bit integer first avoids the undefined cast of an out-of-range float. The
    // byte then keeps the low eight bits, so 300 is stored as 44.
    case GUN_RUMBLE_STRENGTH: d->rumbleStrength = static_cast<std::uint8_t>(SaturatedFloatCast<std::int32_t>(v)); break;
    case GUN_ACCURACY_LOSS: d->accuracyLoss = v; break;
    case GUN_RECOIL:
        d->recoil = v * kDegrees;
        // Recoil also sets the shake, in the unconverted number: 2 stores 0.035 rad of recoil and
        // an amplitude of 2. A separate amplitude entry has to come later in the packet to
        // prevail.
        d->shake.amplitude = v;
        break;
    case GUN_SHAKE_AMPLITUDE: d->shake.amplitude = v; break;
    case GUN_MIN_ACCURACY: d->minAccuracy = v; break;
    case GUN_SCOPE_ZOOM_ENTRY: d->scopeZoomEntry = v; break;
    case GUN_SCOPE_ZOOM_LIMIT: d->scopeZoomLimit = v; break;
    case GUN_SCOPE_ZOOM_STEP: d->scopeZoomStep = v; break;
    case GUN_CROSSHAIR_INDEX: d->crosshairIndex = Int(entry); break;
    case GUN_SCOPE_INDEX: d->scopeIndex = Int(entry); break;
    case GUN_CLIP_SIZE: d->clipSize = Int(entry); break;
    case GUN_CLIPS: d->clips = Int(entry); break;
    case GUN_FIRE_SOUND: {
        const char *name = Text(entry);
        // An empty name stores -1 instead of looking up a sound.
        d->fireSound = name[0] ? SoundGetId(name) : -1;
        break;
    }
    case GUN_FIRE_SOUND_LOOPS: d->fireSoundLoops = Int(entry); break;
    case GUN_SOUND_MIN_DISTANCE: d->soundMinDistance = v; break;
    case GUN_SOUND_MAX_DISTANCE: d->soundMaxDistance = v; break;
    case GUN_RELOAD_TIME: d->reloadTime = v; break;
    case GUN_MODEL: {
        const char *name = Text(entry);
        // An empty name keeps the present model, whereas GUN_PROJECTILE_MODEL below stores null
        // for one.
        if (name[0]) {
            d->model = ModelOf(name);
        }
        break;
    }
    case GUN_PELLETS: d->pellets = Int(entry); break;
    case GUN_SHELL_MODEL_NAME: WeaponDef::SetShellModelName(d, Text(entry)); break;
    case GUN_SHELLS: {
        // Reads the name back from the definition, so GUN_SHELL_MODEL_NAME must have been applied
        // before. Without a name or a matching clump no shells are created here.
        const char *name = WeaponDef::GetShellModelName(d);
        RzClumpModel *clump = name ? FindClumpResourceByName(name) : nullptr;
        if (clump) {
            WeaponDef::CreateShells(d, Int(entry), clump);
        }
        break;
    }
    case GUN_SHELL_SPEED: d->shellSpeed = v; break;
    case GUN_SHELL_SPEED_SPREAD: d->shellSpeedSpread = v; break;
    case GUN_SHELL_SPIN: d->shellSpin = v; break;
    // Percent to a factor: 150 becomes 1.5. The object damage and falloff offset are scaled alike.
    case GUN_CHARACTER_DAMAGE: d->characterDamage = v * 0.01f; break;
    case GUN_OBJECT_DAMAGE: d->objectDamage = v * 0.01f; break;
    case GUN_FALLOFF_OFFSET: d->falloffOffset = v * 0.01f; break;
    case GUN_SPARE_VALUE: d->spareValue = Int(entry); break;
    case GUN_RANGE: d->range = v * 10.0f; break;
    case GUN_PELLET_SPREAD: d->pelletSpread = v * kDegrees; break;
    case GUN_DAMPING: d->damping = v; break;
    case GUN_PROJECTILE_MODEL: d->projectileModel = ModelOf(Text(entry)); break;
    case GUN_ACCELERATION: d->acceleration = v; break;
    case GUN_GRENADE_FRICTION: d->grenadeFriction = v; break;
    case GUN_FUSE_TIME: d->fuseTime = v; break;
    case GUN_UNUSED:
    case GUN_IGNORED:
        break;
    }
}

void ApplyThrownField(std::int32_t w, WeaponDef *d, std::int32_t offset, const CCommandEntry &entry) {
    const float v = Float(entry);
    switch (offset) {
    case THROWN_SPEED: d->speed = v * 10.0f; break;
    case THROWN_MODEL: d->model = ModelOf(Text(entry)); break;
    case THROWN_SPIN: d->grenadeSpin = v; break;
    case THROWN_MAX_CARRIED: d->maxCarried = Int(entry); break;
    case THROWN_CHARACTER_DAMAGE: d->characterDamage = v * 0.01f; break;
    case THROWN_OBJECT_DAMAGE: d->objectDamage = v * 0.01f; break;
    case THROWN_FALLOFF_OFFSET: d->falloffOffset = v * 0.01f; break;
    case THROWN_FRICTION: d->grenadeFriction = v; break;
    case THROWN_FUSE_TIME: d->fuseTime = v; break;
    case THROWN_STICK_SOUND:
        // The sound is set through a function that takes no definition, so other thrown weapons
        // must not reach it. An empty name leaves the present sound.
        if (w == WEAPON_TYPE_STICKY && Text(entry)[0]) {
            WeaponSetStickSound(SoundGetId(Text(entry)));
        }
        break;
    default: break;
    }
}

} // namespace

// The nothrow form answers null when memory runs out, so the caller gets no exception.
CCommandHandler *weaponsCreate(const CCommandPacket &) { return new (std::nothrow) weapons(); }

// Writes into the shared weapon table, not into this object; effects not named here keep what the
// table already holds.
weapons::weapons() {
    WeaponGetDef(WEAPON_TYPE_M1)->fireEffect = WeaponNoFireEffect;
    for (std::int32_t type : {WEAPON_TYPE_ROCKET, WEAPON_TYPE_LAUNCHER}) {
        WeaponDef *d = WeaponGetDef(type);
        d->fireEffect = WeaponSmokePuffAlongAt;
        d->trail = RocketTrail;
        d->muzzleFlash = RocketSpurtFlash;
    }
    for (std::int32_t type : {6, 12, 13}) {
        WeaponGetDef(type)->fireEffect = WeaponDefaultFireEffect;
    }
    WeaponGetDef(WEAPON_TYPE_BOSS_SHOTGUN)->fireEffect = WeaponBossShotEffect;
}

weapons::~weapons() { WeaponTableReleaseLevelResources(); }

void weapons::OnMessage(const CMessage *) {}

std::int32_t weapons::FindWeaponOfCommand(std::int32_t command) {
    std::int32_t w = 0;
    // Command 150 passes the starts 39 to 141 and stops before 178, giving weapon 4. The bound on
    // w comes first so that w + 1 never reads past the end mark.
    while (w < WEAPON_TYPE_UNARMED && kBlockStarts[w + 1] <= command) {
        ++w;
    }
    return w;
}

void weapons::ApplyCommand(const CCommandEntry &entry) {
    switch (entry.GetCommand()) {
    case WEAPONS_FIRE_RATE_FACTOR: {
        // A rate of 0 would leave every later shot an infinite cooldown.
        const float v = Float(entry);
        if (v != 0.0f) {
            weaponTuning.WeaponFireRateFactor = 1.0f / v;
        }
        return;
    }
    case WEAPONS_IMPULSE_FACTOR: weaponTuning.WeaponImpulseFactor = Float(entry); return;
    case WEAPONS_SPEED_FACTOR: weaponTuning.WeaponSpeedFactor = Float(entry); return;
    case WEAPONS_TRACER_INTERVAL: {
        // The tracer test divides by the interval: it stays at least 1.
        const std::int32_t interval = Int(entry) + 1;
        if (interval >= 1) {
            weaponTuning.TracerInterval = interval;
        }
        return;
    }
    default: break;
    }
    const std::int32_t c = static_cast<std::int32_t>(entry.GetCommand());
    // The command is unsigned, so one above 0x7FFFFFFF turns negative here and is dropped before
    // the block search.
    if (c < 0) {
        return;
    }
    const std::int32_t w = FindWeaponOfCommand(c);
    // Must come before WeaponGetDef and the offset: this index stands for the end mark, not for a
    // weapon with a block.
    if (w >= WEAPON_TYPE_UNARMED) {
        return;
    }
    const std::int32_t offset = c - kBlockStarts[w];
    // Thrown weapons have the higher type numbers. Command 481 lies in the block of weapon 15,
    // which starts at 479, so offset 2 sets its spin.
    if (w >= WEAPON_TYPE_GRENADE) {
        ApplyThrownField(w, WeaponGetDef(w), offset, entry);
    } else {
        ApplyGunField(WeaponGetDef(w), GunFieldAt(w, offset), entry);
    }
}

void weapons::ApplyCommands(const CCommandPacket &packet) {
    // A later entry for the same field overwrites an earlier one.
    for (CCommandPacketReader reader(packet, "weapons"); !reader.AtEnd(); reader.Next()) {
        ApplyCommand(reader.GetEntry());
    }
}
