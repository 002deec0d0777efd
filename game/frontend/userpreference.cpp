/*
 * Turns a level's "UserPreference" packet section into changes of the global GameOptions block.
 * Construction prepares and loads the block, then ApplyCommands edits it and sets
 * userPreferenceApplied, which turns further packets away and keeps a later construction from
 * restoring the defaults first.
 */
#include "userpreference.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "optionsfile.h"

namespace {
const CEntityClassRegistration userPreferenceRegistration("UserPreference", UserPreferenceCreate);
} // namespace

const std::uint16_t UserPreferenceButtonCodes[USER_PREFERENCE_BUTTON_CODE_COUNT] = {
    0x0000, 0x0040, 0x0080, 0x0001, 0x0002, 0x0004, 0x0008, 0x1000, 0x2000,
    0x4000, 0x8000, 0x0400, 0x0800, 0x0020, 0x0010, 0x0100, 0x0200,
};

// Both ends are checked because the value comes straight from the packet: 3 gives 0x0001, while -1
// and 17 give 0.
std::uint16_t UserPreferenceButtonCode(std::int32_t value) {
    return value >= 0 && value < USER_PREFERENCE_BUTTON_CODE_COUNT ? UserPreferenceButtonCodes[value] : 0;
}

CCommandHandler *UserPreferenceCreate(const CCommandPacket &) { return new (std::nothrow) UserPreference(); }

UserPreference::UserPreference() {
    if (!GameOptions.userPreferenceApplied) {
        GameOptions = GameOptionsDefaults;
    }
    GameOptionsLoad();
}

void UserPreference::ApplyCommands(const CCommandPacket &packet) {
    if (GameOptions.userPreferenceApplied) {
        return;
    }
    for (CCommandPacketReader reader(packet, "UserPreference"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::int32_t value = 0;
        entry.GetInt32(&value);
        const std::uint32_t command = entry.GetCommand();
        switch (command) {
        case USER_PREFERENCE_CLEAR_AMMUNITION_FLAG: GameOptions.unlimitedAmmunition = 0; break;
        case USER_PREFERENCE_CLEAR_END_POINT_REPORT: GameOptions.endPointReport = 0; break;
        case USER_PREFERENCE_CLEAR_PICKUP_FLAG: GameOptions.pickupFlag = 0; break;
        default:
            if (command >= GAME_OPTIONS_FIRST_CODE_COMMAND &&
                command < GAME_OPTIONS_FIRST_CODE_COMMAND + GAME_OPTIONS_BUTTON_CODES) {
                // With codes starting at command 16, command 18 with value 3 puts 0x0001 into
                // buttonCodes[2].
                GameOptions.buttonCodes[command - GAME_OPTIONS_FIRST_CODE_COMMAND] = UserPreferenceButtonCode(value);
            }
            break;
        }
    }
    // The defaults take the level's codes so that ResetOptions keeps them; the three flags cleared
    // above are not copied, so a reset brings back their default values.
    for (std::int32_t k = 0; k < GAME_OPTIONS_BUTTON_CODES; ++k) {
        GameOptionsDefaults.buttonCodes[k] = GameOptions.buttonCodes[k];
    }
    GameOptions.userPreferenceApplied = 1;
}

void UserPreference::SetOptions(const GameOptionsBlock *block) {
    if (block) {
        GameOptions = *block;
    }
}

// Replaces the whole block, userPreferenceApplied included.
void UserPreference::ResetOptions() { GameOptions = GameOptionsDefaults; }
