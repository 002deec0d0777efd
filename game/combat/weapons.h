// "weapons": the level entity that tunes the weapon table from its packet
// and installs the special effect callbacks (they stay after it is gone).
// The section starts with four commands of global tuning; every later
// command falls into the block of one weapon (the last block start at or
// below it) and sets the field of its offset in that block. Each block lays
// out its fields in its own way: see WeaponsGunField and WeaponsThrownField.
#ifndef WEAPONS_H
#define WEAPONS_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

class CCommandEntry;

// The commands before the first block.
enum WeaponsCommand : std::uint32_t {
    WEAPONS_FIRE_RATE_FACTOR = 0,  // shots per second: the factor is its inverse
    WEAPONS_IMPULSE_FACTOR = 1,
    WEAPONS_SPEED_FACTOR = 2,
    WEAPONS_TRACER_INTERVAL = 3,   // rounds between tracers, less one
    WEAPONS_FIRST_BLOCK = 4,       // weapon 0's block starts here
};

// The fields of a gun's block (weapon types 0 to 13). A standard block holds
// GUN_COOLDOWN to GUN_RANGE at offsets 0 to 32; some blocks leave some out
// and some carry extra fields (from GUN_PELLET_SPREAD on) in between.
enum WeaponsGunField : std::int32_t {
    GUN_IGNORED = -1,
    GUN_COOLDOWN = 0,          // shots per second; 0 gives a cooldown of 10000 s
    GUN_IMPULSE,               // thousandths
    GUN_SPEED,                 // stored × 10
    GUN_RUMBLE_STRENGTH,
    GUN_ACCURACY_LOSS,
    GUN_RECOIL,                // degrees; also the camera shake's amplitude
    GUN_SHAKE_AMPLITUDE,
    GUN_MIN_ACCURACY,
    GUN_SCOPE_ZOOM_ENTRY,
    GUN_SCOPE_ZOOM_LIMIT,
    GUN_SCOPE_ZOOM_STEP,
    GUN_CROSSHAIR_INDEX,
    GUN_SCOPE_INDEX,
    GUN_CLIP_SIZE,
    GUN_CLIPS,
    GUN_FIRE_SOUND,            // sound name
    GUN_FIRE_SOUND_LOOPS,
    GUN_SOUND_MIN_DISTANCE,
    GUN_SOUND_MAX_DISTANCE,
    GUN_RELOAD_TIME,
    GUN_UNUSED,                // accepted, sets nothing
    GUN_MODEL,                 // clump resource name
    GUN_PELLETS,
    GUN_SHELL_MODEL_NAME,
    GUN_SHELLS,                // count of shells made of the shell model
    GUN_SHELL_SPEED,
    GUN_SHELL_SPEED_SPREAD,
    GUN_SHELL_SPIN,
    GUN_CHARACTER_DAMAGE,      // hundredths
    GUN_OBJECT_DAMAGE,         // hundredths
    GUN_FALLOFF_OFFSET,        // hundredths
    GUN_SPARE_VALUE,
    GUN_RANGE,                 // stored × 10
    GUN_PELLET_SPREAD = 100,   // degrees
    GUN_DAMPING,
    GUN_PROJECTILE_MODEL,      // clump resource name
    GUN_ACCELERATION,
    GUN_GRENADE_FRICTION,
    GUN_FUSE_TIME,
};

// The fields of a thrown weapon's block (types 14 to 17), by offset.
enum WeaponsThrownField : std::int32_t {
    THROWN_SPEED = 0,          // stored × 10
    THROWN_MODEL,              // clump resource name
    THROWN_SPIN,
    THROWN_MAX_CARRIED,
    THROWN_CHARACTER_DAMAGE,   // hundredths
    THROWN_OBJECT_DAMAGE,      // hundredths
    THROWN_FALLOFF_OFFSET,     // hundredths
    THROWN_FRICTION,
    THROWN_FUSE_TIME,
    THROWN_STICK_SOUND,        // the sticky grenade's block only: sound name
};

class weapons : public CCommandHandler, public CEventHandler {
public:
    weapons();
    // Destroys the shells of all 21 definitions and lets go of the level's
    // models, which leave with the level.
    ~weapons() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    // Does nothing.
    void OnMessage(const CMessage *message) override;

    // The weapon whose block holds the command (0 below 39); 18 for commands
    // past the last block.
    static std::int32_t FindWeaponOfCommand(std::int32_t command);
    // Applies one command entry.
    static void ApplyCommand(const CCommandEntry &entry);
};

CCommandHandler *weaponsCreate(const CCommandPacket &packet);

#endif
