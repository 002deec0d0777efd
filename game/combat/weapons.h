// "weapons": the level entity that tunes the weapon table from its packet
// and installs the special effect callbacks (they stay after it is gone).
// Commands 0 to 3 are global factors; every other command falls into the
// block of one weapon (the last block start at or below it) and sets the
// field of its offset in that block.
#ifndef WEAPONS_H
#define WEAPONS_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

class CCommandEntry;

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
