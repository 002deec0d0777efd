// Save games: files "qg" + number + ".sav" in the "Saves" folder, each one
// SaveGameRecord (340 bytes, little-endian, written field by field) behind
// the file layer's length word; the record filled from the running game;
// free names (numbers 1 to 10); and the save list the save screen shows,
// with a short header of each file. A chosen save is read back whole to
// start its level with the hero's loadout as it was saved.
#ifndef SAVEGAME_H
#define SAVEGAME_H

#include <cstddef>
#include <cstdint>

#include "initialload.h"
#include "gameoptions.h"

enum : std::uint32_t {
    SAVE_GAME_RECORD_SIZE = 340,
    SAVE_GAME_NAME_SIZE = 64,   // a list entry's name and the current save name, with the terminator
    SAVE_GAME_MAX_NUMBER = 10,  // save numbers run 1 to 10
};

// The payload of a save file: these fields in this order, each at its byte
// offset in one table of savegame.cpp that the encoder and the decoder both
// read (play time at 0x08 to grenade type at 0xBC, then the options block
// at 0xC0, its hard flag landing at 0x100); the bytes between them are
// reserved and zero.
struct SaveGameRecord {
    std::int32_t playTimeMs;
    std::int32_t gameLevelIndex;
    float health;
    std::int32_t levelNumber;  // the level manager's level index + 1
    CarriedSlot slots[CARRIED_SLOT_COUNT];
    std::int32_t selectedWeapon;
    std::int32_t grenades[CARRIED_GRENADE_KINDS];
    std::int32_t grenadeType;
    GameOptionsBlock options;
};

// The record as a save file's payload.
void SaveGameEncode(const SaveGameRecord &record, std::uint8_t out[SAVE_GAME_RECORD_SIZE]);
// The payload back as a record (the reverse of SaveGameEncode).
void SaveGameDecode(const std::uint8_t in[SAVE_GAME_RECORD_SIZE], SaveGameRecord *record);

// One listed save: its file name (cut to 63 characters) and what its
// header says; all zero when the payload is not a 340-byte record.
struct SaveGameListEntry {
    char name[SAVE_GAME_NAME_SIZE];
    std::int32_t playTimeMs;
    std::int32_t gameLevelIndex;
    float health;
    std::int32_t levelNumber;
    std::int32_t hardFlag;  // the stored options' hard-difficulty flag
};

// The record the next save writes (program-wide, zero at start).
extern SaveGameRecord SaveRecord;
// The save list: SaveListCount entries in SaveList (null when empty).
extern SaveGameListEntry *SaveList;
extern std::int32_t SaveListCount;
// The save file the save screen picked or wrote last ('\0' until then).
extern char SaveCurrentName[SAVE_GAME_NAME_SIZE];

// Fills SaveRecord from the running game: play time, level, options, and
// the hero's carried loadout (stored first when a hero exists).
void SaveGameFill();
// Rebuilds the list from the folder: regular files matching "qg*.sav"
// (without case) with names of at most 63 characters, in the folder's
// order, each with its header read. No file, or no memory: an empty list.
void SaveGameListBuild();
// Frees the list (count 0).
void SaveGameListRelease();
// The entry whose name equals the name exactly, or −1.
std::int32_t SaveGameFindByName(const char *name);
// The first of "qg1.sav" to "qg10.sav" (with the prefix) that is neither
// listed (names compared without case) nor in the folder, into out
// (SAVE_GAME_NAME_SIZE bytes): 1; 0 when all ten are taken.
std::int32_t SaveGameFindFreeName(char *out, const char *prefix);
// Fills the entry's play time, level fields and difficulty from its file;
// zeros when the file cannot be read or its payload is not a record.
void SaveGameReadHeader(SaveGameListEntry *entry);
// "hh:mm:ss" of the time of day in the milliseconds, into out (at least 16
// bytes).
void FormatPlayTime(std::int32_t milliseconds, char *out, std::size_t outSize);
// Fills the record and writes it under the current save name: 1 on
// success; 0 on failure, when a file of that name is left as it was.
std::int32_t SaveGameWriteCurrent();

// Reads the save file `name` back into the running game: its loadout
// becomes the carried one (valid, so a level whose "InitialLoad" keeps the
// carried loadout arms the hero with it), and its play time and difficulty
// become the game's. 1 on success. 0, with the game left as it was and the
// reason logged, when the file cannot be read, its payload is not a record,
// or the record names no gameplay level or a weapon slot outside 0-10;
// `levelIndex` (may be null) then stays untouched, else it receives the
// level index the save was made in.
std::int32_t SaveGameLoad(const char *name, std::int32_t *levelIndex);

#endif
