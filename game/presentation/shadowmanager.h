// "shadowManager": a level's switch for character shadows. Its command
// section sets the shared shadow settings; going away switches shadows off
// and puts the darkness back to 0.5.
#ifndef SHADOWMANAGER_H
#define SHADOWMANAGER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

// The commands of the "shadowManager" section.
enum ShadowManagerCommand : std::uint32_t {
    SHADOW_MANAGER_DARKNESS = 0,     // float
    SHADOW_MANAGER_SPARE_FLAG = 1,   // int
    SHADOW_MANAGER_TENFOLD = 2,      // float, kept × 10
    SHADOW_MANAGER_BLUR_PASSES = 3,  // int
    SHADOW_MANAGER_FILTER = 4,       // int
    SHADOW_MANAGER_ENABLE = 5,       // int
    SHADOW_MANAGER_SHADE = 6,        // int, 0x00RRGGBB
};

class shadowManager : public CCommandHandler, public CEventHandler {
public:
    explicit shadowManager(const CCommandPacket &packet);
    ~shadowManager() override;
    // The "shadowManager" section into the shadows' level settings.
    void ApplyCommands(const CCommandPacket &packet) override;
    // It answers no message.
    void OnMessage(const CMessage *message) override;
};

#endif
