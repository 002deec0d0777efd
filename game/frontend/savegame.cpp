#include "savegame.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include "fwlog.h"
#include "fwmath.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "optionsfile.h"
#include "savefile.h"
#include "savesfolder.h"

SaveGameRecord SaveRecord = {};
SaveGameListEntry *SaveList = nullptr;
std::int32_t SaveListCount = 0;
char SaveCurrentName[SAVE_GAME_NAME_SIZE] = {};

namespace {

const char *const kSavePrefix = "qg";
const char *const kSaveSuffix = ".sav";

void Put32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t Get32(const std::uint8_t *at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// How a field of the record is stored in the payload.
enum RecordFieldKind : std::uint8_t {
    FIELD_INT,      // a 32-bit integer
    FIELD_FLOAT,    // a 32-bit float, its bits as they are
    FIELD_OPTIONS,  // the options block as the options file stores it
};

// One field of the record in the payload. A field of several elements (a
// member of every weapon slot, the grenade counts) repeats every
// payloadStride bytes in the payload and every recordStride bytes in the
// record.
struct RecordField {
    std::size_t payloadOffset;
    std::size_t recordOffset;  // offsetof in SaveGameRecord
    RecordFieldKind kind;
    std::size_t count;
    std::size_t payloadStride;
    std::size_t recordStride;
};

static_assert(std::is_standard_layout<SaveGameRecord>::value, "the rows reach the fields by their offsets");

constexpr std::size_t kSlotBytes = 12;  // a weapon slot's three words in the payload

// The payload's layout, read by the encoder and the decoder alike; the
// bytes no row covers are reserved and written as zeros.
constexpr RecordField kRecordFields[] = {
    {0x08, offsetof(SaveGameRecord, playTimeMs), FIELD_INT, 1, 4, 4},
    {0x0C, offsetof(SaveGameRecord, gameLevelIndex), FIELD_INT, 1, 4, 4},
    {0x10, offsetof(SaveGameRecord, health), FIELD_FLOAT, 1, 4, 4},
    {0x14, offsetof(SaveGameRecord, levelNumber), FIELD_INT, 1, 4, 4},
    {0x18, offsetof(SaveGameRecord, slots) + offsetof(CarriedSlot, reserve), FIELD_INT, CARRIED_SLOT_COUNT, kSlotBytes,
     sizeof(CarriedSlot)},
    {0x1C, offsetof(SaveGameRecord, slots) + offsetof(CarriedSlot, clipRounds), FIELD_INT, CARRIED_SLOT_COUNT,
     kSlotBytes, sizeof(CarriedSlot)},
    {0x20, offsetof(SaveGameRecord, slots) + offsetof(CarriedSlot, carried), FIELD_INT, CARRIED_SLOT_COUNT, kSlotBytes,
     sizeof(CarriedSlot)},
    {0xA8, offsetof(SaveGameRecord, selectedWeapon), FIELD_INT, 1, 4, 4},
    {0xAC, offsetof(SaveGameRecord, grenades), FIELD_INT, CARRIED_GRENADE_KINDS, 4, 4},
    {0xBC, offsetof(SaveGameRecord, grenadeType), FIELD_INT, 1, 4, 4},
    {0xC0, offsetof(SaveGameRecord, options), FIELD_OPTIONS, 1, OPTIONS_FILE_PAYLOAD, sizeof(GameOptionsBlock)},
};

// Bytes a row takes in the record, and where its last element ends in the
// payload.
constexpr std::size_t RecordBytes(const RecordField &f) {
    return f.kind == FIELD_OPTIONS ? sizeof(GameOptionsBlock) : 4 * f.count;
}
constexpr std::size_t PayloadEnd(const RecordField &f) {
    const std::size_t element = f.kind == FIELD_OPTIONS ? std::size_t{OPTIONS_FILE_PAYLOAD} : 4;
    return f.payloadOffset + (f.count - 1) * f.payloadStride + element;
}

// Every field of the record has its row, and every row fits in the payload.
constexpr bool RowsCoverTheRecord() {
    std::size_t bytes = 0;
    for (const RecordField &f : kRecordFields) {
        if (PayloadEnd(f) > SAVE_GAME_RECORD_SIZE) {
            return false;
        }
        bytes += RecordBytes(f);
    }
    return bytes == sizeof(SaveGameRecord);
}
static_assert(RowsCoverTheRecord(), "a field of SaveGameRecord without its row, or a row past the payload");

// ASCII comparison without case (save names are plain ASCII).
int CompareWithoutCase(const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : static_cast<unsigned char>(a[i]);
        const int cb = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : static_cast<unsigned char>(b[i]);
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
    return 0;
}

bool EqualsWithoutCase(const char *a, const char *b) { return CompareWithoutCase(a, b, SIZE_MAX) == 0; }

bool EndsWithoutCase(const char *name, const char *prefix, const char *suffix) {
    const std::size_t n = std::strlen(name);
    const std::size_t p = std::strlen(prefix);
    const std::size_t s = std::strlen(suffix);
    return n >= p + s && CompareWithoutCase(name, prefix, p) == 0 && EqualsWithoutCase(name + n - s, suffix);
}

// A folder entry the list takes: a file, of the pattern, whose name fits.
bool Listable(const char *name, bool directory) {
    return !directory && std::strlen(name) < SAVE_GAME_NAME_SIZE && EndsWithoutCase(name, kSavePrefix, kSaveSuffix);
}

struct ListFill {
    std::int32_t count;
    std::int32_t filled;
};

} // namespace

void SaveGameEncode(const SaveGameRecord &record, std::uint8_t out[SAVE_GAME_RECORD_SIZE]) {
    std::memset(out, 0, SAVE_GAME_RECORD_SIZE);
    const std::uint8_t *base = reinterpret_cast<const std::uint8_t *>(&record);
    for (const RecordField &f : kRecordFields) {
        for (std::size_t k = 0; k < f.count; ++k) {
            const std::uint8_t *from = base + f.recordOffset + k * f.recordStride;
            std::uint8_t *to = out + f.payloadOffset + k * f.payloadStride;
            if (f.kind == FIELD_OPTIONS) {
                GameOptionsEncode(*reinterpret_cast<const GameOptionsBlock *>(from), to);
            } else {
                // An integer or a float: its 32 bits, little-endian.
                std::uint32_t word;
                std::memcpy(&word, from, sizeof word);
                Put32(to, word);
            }
        }
    }
}

void SaveGameDecode(const std::uint8_t in[SAVE_GAME_RECORD_SIZE], SaveGameRecord *record) {
    std::uint8_t *base = reinterpret_cast<std::uint8_t *>(record);
    for (const RecordField &f : kRecordFields) {
        for (std::size_t k = 0; k < f.count; ++k) {
            const std::uint8_t *from = in + f.payloadOffset + k * f.payloadStride;
            std::uint8_t *to = base + f.recordOffset + k * f.recordStride;
            if (f.kind == FIELD_OPTIONS) {
                GameOptionsDecode(from, reinterpret_cast<GameOptionsBlock *>(to));
            } else {
                const std::uint32_t word = Get32(from);
                std::memcpy(to, &word, sizeof word);
            }
        }
    }
}

void SaveGameFill() {
    CLevelManager *levels = GetLevelManager();
    SaveRecord.levelNumber = levels ? levels->CurrentLevel() + 1 : 0;
    SaveRecord.playTimeMs = PlayTimeMs;
    SaveRecord.health = 1.0f;
    SaveRecord.gameLevelIndex = GetCurrentLevelIndex();
    SaveRecord.options = GameOptions;
    // Without a hero there is nothing to store: the carried loadout (from
    // the last level end, or empty) goes into the record as it is.
    HeroStoreCarriedLoadout();
    InitialLoadGetCarriedLoadout(SaveRecord.slots, &SaveRecord.selectedWeapon, SaveRecord.grenades,
                                 &SaveRecord.grenadeType, &SaveRecord.health);
}

void SaveGameListRelease() {
    MemFree(SaveList);
    SaveList = nullptr;
    SaveListCount = 0;
}

void SaveGameListBuild() {
    SaveGameListRelease();
    std::int32_t count = 0;
    SavesFolderFind(kSavePrefix, kSaveSuffix,
                    [](void *context, const char *name, bool directory) {
                        *static_cast<std::int32_t *>(context) += Listable(name, directory);
                        return true;
                    },
                    &count);
    if (count == 0) {
        return;
    }
    SaveList = static_cast<SaveGameListEntry *>(MemAlloc(sizeof(SaveGameListEntry) * count));
    if (!SaveList) {
        LogPrintf(LOG_WARNING, "save list: no memory for %d entries", count);
        return;
    }
    ListFill fill = {count, 0};
    SavesFolderFind(kSavePrefix, kSaveSuffix,
                    [](void *context, const char *name, bool directory) {
                        ListFill *f = static_cast<ListFill *>(context);
                        if (!Listable(name, directory)) {
                            return true;
                        }
                        SaveGameListEntry *entry = &SaveList[f->filled++];
                        std::snprintf(entry->name, sizeof entry->name, "%s", name);
                        SaveGameReadHeader(entry);
                        return f->filled < f->count;
                    },
                    &fill);
    // Files that went away between the two passes leave no empty entries.
    SaveListCount = fill.filled;
}

void SaveGameReadHeader(SaveGameListEntry *entry) {
    entry->playTimeMs = 0;
    entry->gameLevelIndex = 0;
    entry->health = 0.0f;
    entry->levelNumber = 0;
    entry->hardFlag = 0;
    std::uint32_t size = 0;
    std::uint8_t *payload = static_cast<std::uint8_t *>(SaveFileRead(entry->name, &size));
    if (!payload) {
        return;
    }
    if (size == SAVE_GAME_RECORD_SIZE) {
        SaveGameRecord record;
        SaveGameDecode(payload, &record);
        entry->playTimeMs = record.playTimeMs;
        entry->gameLevelIndex = record.gameLevelIndex;
        entry->health = record.health;
        entry->levelNumber = record.levelNumber;
        entry->hardFlag = record.options.hardDifficulty;
    }
    MemFree(payload);
}

std::int32_t SaveGameFindByName(const char *name) {
    if (!SaveList || !name) {
        return -1;
    }
    for (std::int32_t i = 0; i < SaveListCount; ++i) {
        if (std::strcmp(SaveList[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

std::int32_t SaveGameFindFreeName(char *out, const char *prefix) {
    for (std::int32_t n = 1; n <= static_cast<std::int32_t>(SAVE_GAME_MAX_NUMBER); ++n) {
        std::snprintf(out, SAVE_GAME_NAME_SIZE, "%s%d.sav", prefix, n);
        bool listed = false;
        for (std::int32_t i = 0; i < SaveListCount && SaveList; ++i) {
            listed = listed || EqualsWithoutCase(SaveList[i].name, out);
        }
        // A file the list left out (or one made since) is taken too.
        if (!listed && !SavesFolderHas(out)) {
            return 1;
        }
    }
    return 0;
}

void FormatPlayTime(std::int32_t milliseconds, char *out, std::size_t outSize) {
    const std::uint32_t t = static_cast<std::uint32_t>(milliseconds) % 86400000u;
    std::snprintf(out, outSize, "%02u:%02u:%02u", t / 3600000u, t % 3600000u / 60000u, t % 60000u / 1000u);
}

std::int32_t SaveGameWriteCurrent() {
    SaveGameFill();
    std::uint8_t payload[SAVE_GAME_RECORD_SIZE];
    SaveGameEncode(SaveRecord, payload);
    if (!SaveFileWrite(SaveCurrentName, payload, SAVE_GAME_RECORD_SIZE)) {
        LogPrintf(LOG_WARNING, "save game: could not write \"%s\"", SaveCurrentName);
        return 0;
    }
    return 1;
}

std::int32_t SaveGameLoad(const char *name, std::int32_t *levelIndex) {
    if (!name || !name[0]) {
        LogPrintf(LOG_WARNING, "save game: no save named to load");
        return 0;
    }
    std::uint32_t size = 0;
    std::uint8_t *payload = static_cast<std::uint8_t *>(SaveFileRead(name, &size));
    if (!payload) {
        LogPrintf(LOG_WARNING, "save game: could not read \"%s\"", name);
        return 0;
    }
    const bool whole = size == SAVE_GAME_RECORD_SIZE;
    SaveGameRecord record = {};
    if (whole) {
        SaveGameDecode(payload, &record);
    }
    MemFree(payload);
    if (!whole) {
        LogPrintf(LOG_WARNING, "save game: \"%s\" holds %u bytes, not a save", name, static_cast<unsigned>(size));
        return 0;
    }
    // The level number is the level index + 1; the front-end levels (0 to
    // 4) and the demo end hold no play to go back to.
    const std::int32_t level = record.levelNumber - 1;
    if (level <= LEVEL_SHELL || level >= LEVEL_COUNT || level == LEVEL_DEMO_END) {
        LogPrintf(LOG_WARNING, "save game: \"%s\" names level %d, no gameplay level", name,
                  static_cast<int>(record.levelNumber));
        return 0;
    }
    // A hero saved alive has some health: NaN, infinity, zero or less would
    // start a hero no hit can kill or one the first hit kills.
    if (!std::isfinite(record.health) || record.health <= 0.0f) {
        LogPrintf(LOG_WARNING, "save game: \"%s\" holds health %g", name, static_cast<double>(record.health));
        return 0;
    }
    if (record.selectedWeapon < 0 || record.selectedWeapon >= CARRIED_SLOT_COUNT) {
        LogPrintf(LOG_WARNING, "save game: \"%s\" selects weapon slot %d", name, static_cast<int>(record.selectedWeapon));
        return 0;
    }
    CarriedLoadoutRecord &carried = CarriedLoadout;
    carried.CarriedLoadoutValid = 1;
    carried.CarriedWeaponSlot = record.selectedWeapon;
    carried.CarriedHealth = record.health;
    for (std::int32_t i = 0; i < CARRIED_SLOT_COUNT; ++i) {
        // Counts are never below zero; the hero's arming caps them above.
        const CarriedSlot &from = record.slots[i];
        carried.CarriedSlots[i] = {from.reserve > 0 ? from.reserve : 0, from.clipRounds > 0 ? from.clipRounds : 0,
                                   from.carried ? 1 : 0};
    }
    for (std::int32_t i = 0; i < CARRIED_GRENADE_KINDS; ++i) {
        carried.CarriedGrenades[i] = record.grenades[i] > 0 ? record.grenades[i] : 0;
    }
    carried.CarriedGrenadeType = record.grenadeType;
    PlayTimeMs = record.playTimeMs;
    GameOptions.hardDifficulty = record.options.hardDifficulty ? 1 : 0;
    if (levelIndex) {
        *levelIndex = level;
    }
    return 1;
}
