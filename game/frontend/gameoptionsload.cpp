// Resetting, loading and saving the options block through the options file.
#include <cmath>
#include <cstring>

#include "fwmath.h"
#include "gameoptions.h"
#include "menusound.h"
#include "optionsfile.h"
#include "savefile.h"
#include "userpreference.h"

// Loading and saving share this name; after a change, settings stored under the old one are no
// longer found.
const char *const OptionsFileName = "quellg.cfg";

namespace {

// Writes the low byte first by shifting, so the file is the same whatever the machine's byte
// order: 0x12345678 becomes 78 56 34 12.
void Put32(std::uint8_t *p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would reach the sign bit.
std::uint32_t Get32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Copies the bit pattern rather than converting the value, so a float comes back from the file
// exactly as it was.
std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A stored word can be any pattern, NaN and infinity included; GameOptionsValidate deals with
// those for the fields that are taken back.
float BitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The 32-bit fields of the block in file order; the button codes follow.
struct Field {
    // Exactly one of the two is set in each entry. Encoding and decoding test integer and
    // otherwise go through real, so an entry with neither would use a null member pointer.
    std::int32_t GameOptionsBlock::*integer;
    float GameOptionsBlock::*real;
};
// An entry's place here is its place in the file, at index × 4: unused38 has index 14 and lies at
// byte 56, which is 0x38. Moving an entry changes the meaning of files already saved.
const Field kFields[] = {
    {&GameOptionsBlock::lookInvertVertical, nullptr},
    {&GameOptionsBlock::lookInvertHorizontal, nullptr},
    {&GameOptionsBlock::coverCamera, nullptr},
    {&GameOptionsBlock::cameraFraming, nullptr},
    {nullptr, &GameOptionsBlock::effectsVolume},
    {nullptr, &GameOptionsBlock::musicVolume},
    {&GameOptionsBlock::musicTrack, nullptr},
    {nullptr, &GameOptionsBlock::brightness},
    {&GameOptionsBlock::heroPresent, nullptr},
    {&GameOptionsBlock::vibration, nullptr},
    {nullptr, &GameOptionsBlock::stickSensitivity},
    {&GameOptionsBlock::weaponDefinitionFlag, nullptr},
    {&GameOptionsBlock::showFrameRate, nullptr},
    {&GameOptionsBlock::showGps, nullptr},
    {&GameOptionsBlock::unused38, nullptr},
    {&GameOptionsBlock::userPreferenceApplied, nullptr},
    {&GameOptionsBlock::hardDifficulty, nullptr},
    {&GameOptionsBlock::menuFlag44, nullptr},
    {&GameOptionsBlock::menuFlag48, nullptr},
    {&GameOptionsBlock::endPointReport, nullptr},
    {&GameOptionsBlock::pickupFlag, nullptr},
    {&GameOptionsBlock::unlimitedAmmunition, nullptr},
    {&GameOptionsBlock::crosshairOption, nullptr},
    {&GameOptionsBlock::unused5C, nullptr},
    {&GameOptionsBlock::menuFlag60, nullptr},
};
// 25 entries of 4 bytes make 100, or 0x64. This catches an added or dropped entry, but not two
// that changed places.
static_assert(sizeof kFields / sizeof kFields[0] * 4 == 0x64, "the 32-bit fields end where the codes start");

float Ranged(float value, float fallback, float low, float high) {
    // NaN fails both comparisons below and would pass through unchanged, so it is caught first.
    // With limits 0 and 1, a value of 1.7 becomes 1, while infinity gets the fallback rather than
    // the upper limit.
    if (!std::isfinite(value)) {
        return fallback;
    }
    return value < low ? low : (value > high ? high : value);
}

} // namespace

// Walks kFields, then the button codes, then the padding, two bytes each for the last two kinds.
// GameOptionsDecode mirrors these steps, so a change to one needs the same change in the other.
void GameOptionsEncode(const GameOptionsBlock &block, std::uint8_t out[OPTIONS_FILE_PAYLOAD]) {
    std::uint8_t *p = out;
    for (const Field &f : kFields) {
        Put32(p, f.integer ? static_cast<std::uint32_t>(block.*f.integer) : FloatBits(block.*f.real));
        p += 4;
    }
    for (std::int32_t k = 0; k < GAME_OPTIONS_BUTTON_CODES; ++k, p += 2) {
        p[0] = static_cast<std::uint8_t>(block.buttonCodes[k]);
        p[1] = static_cast<std::uint8_t>(block.buttonCodes[k] >> 8);
    }
    p[0] = static_cast<std::uint8_t>(block.padding);
    p[1] = static_cast<std::uint8_t>(block.padding >> 8);
}

// Takes the bytes as they are, without judging them. The caller makes sure the input has the full
// payload size and runs GameOptionsValidate afterwards.
void GameOptionsDecode(const std::uint8_t in[OPTIONS_FILE_PAYLOAD], GameOptionsBlock *block) {
    const std::uint8_t *p = in;
    for (const Field &f : kFields) {
        if (f.integer) {
            block->*f.integer = static_cast<std::int32_t>(Get32(p));
        } else {
            block->*f.real = BitsFloat(Get32(p));
        }
        p += 4;
    }
    for (std::int32_t k = 0; k < GAME_OPTIONS_BUTTON_CODES; ++k, p += 2) {
        block->buttonCodes[k] = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    block->padding = static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Checks the fields that GameOptionsLoad takes back and leaves the others, such as musicTrack, as
// read. A further field taken back there needs its own check here.
void GameOptionsValidate(GameOptionsBlock *block) {
    const GameOptionsBlock &d = GameOptionsBuiltIn;
    block->effectsVolume = Ranged(block->effectsVolume, d.effectsVolume, 0.0f, 1.0f);
    block->musicVolume = Ranged(block->musicVolume, d.musicVolume, 0.0f, 1.0f);
    block->brightness = Ranged(block->brightness, d.brightness, 0.0f, 1.0f);
    block->stickSensitivity =
        Ranged(block->stickSensitivity, d.stickSensitivity, kStickSensitivityMin, kStickSensitivityMax);
    // Any nonzero word counts as on, so a stored 7 becomes 1.
    for (std::int32_t GameOptionsBlock::*flag :
         {&GameOptionsBlock::lookInvertVertical, &GameOptionsBlock::lookInvertHorizontal, &GameOptionsBlock::vibration,
          &GameOptionsBlock::crosshairOption}) {
        block->*flag = block->*flag != 0 ? 1 : 0;
    }
    // A button code is one of the pad masks level data can choose; any other
    // word gets the code the defaults hold (the level's choice, if any).
    for (std::int32_t k = 0; k < GAME_OPTIONS_BUTTON_CODES; ++k) {
        bool known = false;
        for (std::uint16_t code : UserPreferenceButtonCodes) {
            known = known || block->buttonCodes[k] == code;
        }
        if (!known) {
            // The replacement comes from the same slot of the defaults, so one bad code does not
            // disturb the other buttons.
            block->buttonCodes[k] = GameOptionsDefaults.buttonCodes[k];
        }
    }
}

int GameOptionsLoad() {
    // The difficulty chosen for the running game survives a reset.
    const std::int32_t hard = GameOptions.hardDifficulty;
    // Replaces the whole block first, so a missing or unusable file leaves a complete set of
    // defaults. The hard flag has to be saved before this line and put back after it.
    GameOptions = GameOptionsDefaults;
    GameOptions.hardDifficulty = hard;
    GameOptions.userPreferenceApplied = 0;
    std::uint32_t size = 0;
    std::uint8_t *payload = static_cast<std::uint8_t *>(SaveFileRead(OptionsFileName, &size));
    // A payload of any other size is ignored whole, since its fields could not be placed.
    if (payload && size == OPTIONS_FILE_PAYLOAD) {
        // Decoding goes into a copy, so values not yet checked do not reach the live block.
        GameOptionsBlock stored = GameOptions;
        GameOptionsDecode(payload, &stored);
        GameOptionsValidate(&stored);
        // Only what the options menu stores is taken back; the rest keeps its
        // default (the hard flag its running value).
        GameOptions.lookInvertVertical = stored.lookInvertVertical;
        GameOptions.lookInvertHorizontal = stored.lookInvertHorizontal;
        GameOptions.effectsVolume = stored.effectsVolume;
        GameOptions.musicVolume = stored.musicVolume;
        GameOptions.brightness = stored.brightness;
        GameOptions.vibration = stored.vibration;
        GameOptions.stickSensitivity = stored.stickSensitivity;
        GameOptions.crosshairOption = stored.crosshairOption;
        std::memcpy(GameOptions.buttonCodes, stored.buttonCodes, sizeof GameOptions.buttonCodes);
    }
    MemFree(payload);
    // The effects volume holds for every sound from here on, the title's
    // included, not only once a menu with an audio page has been built.
    MenuSetEffectsGain(GameOptions.effectsVolume);
    // Depends on the fail reason alone: only a rejected file answers 0. Any other outcome answers
    // 1, even when there was no payload and the defaults are in use.
    return SaveFileFailReason == SAVE_FILE_REJECTED ? 0 : 1;
}

int GameOptionsSave() {
    std::uint8_t payload[OPTIONS_FILE_PAYLOAD];
    // The whole block is written, including fields that GameOptionsLoad reads but does not take
    // back, such as hardDifficulty.
    GameOptionsEncode(GameOptions, payload);
    return SaveFileWrite(OptionsFileName, payload, sizeof payload);
}

float GameOptionsMusicVolume() { return GameOptions.musicVolume; }
