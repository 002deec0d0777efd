// The in-game options block: what the player set in the options menus (its
// file is read and written by the front end), read by the virtual pad, the
// hero, the weapons, the world render and the HUD. 128 bytes in the order of
// the options file's payload (little-endian, written field by field by its
// writer); the offsets are checked below.
#ifndef GAMEOPTIONS_H
#define GAMEOPTIONS_H

#include <cstddef>
#include <cstdint>

// The number of controller action codes and the first command of
// "UserPreference" that sets one.
enum : std::int32_t { GAME_OPTIONS_BUTTON_CODES = 13, GAME_OPTIONS_FIRST_CODE_COMMAND = 16 };

struct GameOptionsBlock {
    std::int32_t lookInvertVertical;    // non-zero flips the look stick's vertical sense (0)
    std::int32_t lookInvertHorizontal;  // the same for the horizontal sense (0)
    std::int32_t coverCamera;           // non-zero: the second camera set in cover (0)
    std::int32_t cameraFraming;         // column 0, 1 or 2 of the hero's camera framing (0)
    float effectsVolume;                // 0 to 1 (1)
    float musicVolume;                  // 0 to 1, also the movies' (1)
    std::int32_t musicTrack;            // (0)
    float brightness;                   // 0 to 1, mapped onto the gamma ramp (0.5)
    std::int32_t heroPresent;           // set while a hero exists (0)
    std::int32_t vibration;             // controller rumble on (1)
    float stickSensitivity;             // pad and mouse aim sensitivity (0.4)
    std::int32_t weaponDefinitionFlag;  // copied into every weapon definition (1)
    std::int32_t showFrameRate;         // "FPS %d" after each world render (1)
    std::int32_t showGps;               // the GPS widget draws (0)
    std::int32_t unused38;
    std::int32_t userPreferenceApplied;  // the level's "UserPreference" commands are in (0)
    std::int32_t hardDifficulty;         // 1: hard; damage to the hero × (1 + flag) (0)
    std::int32_t menuFlag44;
    std::int32_t menuFlag48;
    std::int32_t endPointReport;       // non-zero: every bullet that ends reports where (0)
    std::int32_t pickupFlag;           // read by the hero's pickups (0)
    std::int32_t unlimitedAmmunition;  // non-zero: the hero's weapons keep their rounds (0)
    std::int32_t crosshairOption;      // (0)
    std::int32_t unused5C;
    std::int32_t menuFlag60;
    // Pad button masks of the controller actions, in "UserPreference"
    // command order 16-28 (codes 8 and 9 are also what a wheel turn away
    // from and towards the player adds to the pad's buttons).
    std::uint16_t buttonCodes[GAME_OPTIONS_BUTTON_CODES];
    std::uint16_t padding;
};
static_assert(sizeof(GameOptionsBlock) == 128, "the options block is 128 bytes");
static_assert(offsetof(GameOptionsBlock, stickSensitivity) == 0x28, "sensitivity at 0x28");
static_assert(offsetof(GameOptionsBlock, hardDifficulty) == 0x40, "hard flag at 0x40");
static_assert(offsetof(GameOptionsBlock, unlimitedAmmunition) == 0x54, "ammunition flag at 0x54");
static_assert(offsetof(GameOptionsBlock, buttonCodes) == 0x64, "button codes at 0x64");

// The options in use; they start as the built-in defaults.
extern GameOptionsBlock GameOptions;
// What a reset of the options copies: the built-in defaults, with the button
// codes the level's "UserPreference" chose.
extern GameOptionsBlock GameOptionsDefaults;
// The built-in defaults (values in brackets above).
extern const GameOptionsBlock GameOptionsBuiltIn;

#endif
