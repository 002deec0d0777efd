// The options file "Saves\quellg.cfg": the in-game options block
// (framework's gameoptions.h) as its 128-byte payload, written field by
// field, little-endian.
#ifndef OPTIONSFILE_H
#define OPTIONSFILE_H

#include <cstdint>

struct GameOptionsBlock;

// The options file's name inside the "Saves" folder.
extern const char *const OptionsFileName;
enum : std::uint32_t { OPTIONS_FILE_PAYLOAD = 128 };

// The range of the stick sensitivity (its menu slider runs 1 to 10 for
// 0.1 to 1.0).
constexpr float kStickSensitivityMin = 0.1f;
constexpr float kStickSensitivityMax = 1.0f;

// Resets the options block to its defaults (the hard-difficulty flag stays
// as it is, the applied flag of "UserPreference" is cleared) and reads the
// options file: the look flags, volumes, brightness, vibration, stick
// sensitivity, crosshair option and button codes come from it when its
// payload is the 128-byte block; every value read is brought into its range.
// 0 only when the file was there but refused; 1 otherwise (missing file,
// payload of another size, or read).
int GameOptionsLoad();
// Writes the whole block as the options file; 1 on success, 0 when it could
// not be written (the old file stays).
int GameOptionsSave();
// The block as the options file's payload, and back.
void GameOptionsEncode(const GameOptionsBlock &block, std::uint8_t out[OPTIONS_FILE_PAYLOAD]);
void GameOptionsDecode(const std::uint8_t in[OPTIONS_FILE_PAYLOAD], GameOptionsBlock *block);
// Brings the values a load takes from the file into range: a volume or the
// brightness that is not a finite number gets its default, else is clamped
// to 0-1; the sensitivity likewise to its slider range; flags become 0 or 1;
// a button code that is not one of the level data's pad masks gets the code
// of the defaults block.
void GameOptionsValidate(GameOptionsBlock *block);
// The music volume, 0 to 1.
float GameOptionsMusicVolume();

#endif
