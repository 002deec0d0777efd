// "CEntity" over an attached clump (or atomic): the clump cloned into the
// current world, placed by the system commands, shown and hidden by two game
// events.
#ifndef ENTITYCLUMP_H
#define ENTITYCLUMP_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

struct RzClumpModel;

class CEntityClump : public CCommandHandler, public CGameEventListener {
public:
    explicit CEntityClump(const CCommandPacket &packet);
    ~CEntityClump() override;
    // System commands, then the "CEntity" section (EntityCommand).
    void ApplyCommands(const CCommandPacket &packet) override;
    // The show event puts the clump into the main world when it is in none;
    // the hide event takes it out of its world.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    RzClumpModel *Clump() const { return clump_; }

private:
    std::uint32_t showEvent_ = 0;
    std::uint32_t hideEvent_ = 0;
    RzClumpModel *clump_;
};

#endif
