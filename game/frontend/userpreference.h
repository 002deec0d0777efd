// "UserPreference": the level entity that resets and loads the options
// block when a level starts and lets the level choose the pad button of each
// controller action (commands 16 to 28, values indexing
// UserPreferenceButtonCodes). Its commands act once per construction; a
// packet sent again to the same entity changes nothing.
#ifndef USERPREFERENCE_H
#define USERPREFERENCE_H

#include <cstdint>

#include "commandhandler.h"
#include "gameoptions.h"

enum UserPreferenceCommand : std::uint32_t {
    USER_PREFERENCE_CLEAR_AMMUNITION_FLAG = 0,  // unlimitedAmmunition := 0
    USER_PREFERENCE_CLEAR_END_POINT_REPORT = 1,  // endPointReport := 0
    USER_PREFERENCE_CLEAR_PICKUP_FLAG = 2,       // pickupFlag := 0
    // 3 to 15 are accepted and set nothing; 16 + k sets button code k.
};

// Command value → pad button mask; values outside give 0 (no button).
enum : std::int32_t { USER_PREFERENCE_BUTTON_CODE_COUNT = 17 };
extern const std::uint16_t UserPreferenceButtonCodes[USER_PREFERENCE_BUTTON_CODE_COUNT];
std::uint16_t UserPreferenceButtonCode(std::int32_t value);

class UserPreference : public CCommandHandler {
public:
    // Resets the whole block to the defaults unless a level's commands are
    // already applied, then loads the options (GameOptionsLoad).
    UserPreference();
    // Once per construction: the "UserPreference" section, then the button
    // codes become the defaults' too and the block is marked applied.
    void ApplyCommands(const CCommandPacket &packet) override;
    // Copies the block into GameOptions; nothing for null.
    virtual void SetOptions(const GameOptionsBlock *block);
    // Copies the defaults into GameOptions.
    virtual void ResetOptions();
};

// The create function of "UserPreference"; null when memory runs out.
CCommandHandler *UserPreferenceCreate(const CCommandPacket &packet);

#endif
