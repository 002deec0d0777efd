// "CDollyCameraHelper": one path point of a dolly camera. It keeps a copy of
// its attached clump (never in a world; only its frame's matrix is read) and
// answers its path event by writing the clump into element [slot] of the
// event's two-pointer array. Path points take slots 0, 1, 0, ... in the order
// they are created (the next slot is kept in the cameras' state,
// simplecamera.h).
#ifndef DOLLYCAMERAHELPER_H
#define DOLLYCAMERAHELPER_H

#include <cstdint>

#include "commandhandler.h"
#include "gameeventlistener.h"

struct RzClumpModel;

// The commands of the "CDollyCameraHelper" section.
enum DollyHelperCommand : std::uint32_t {
    DOLLY_HELPER_PATH_EVENT = 0,  // name
};

class CDollyCameraHelper : public CCommandHandler, public CGameEventListener {
public:
    explicit CDollyCameraHelper(const CCommandPacket &packet);
    ~CDollyCameraHelper() override;

    // "CSystemCommands" onto the clump, then command 0: the path event.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::int32_t Slot() const { return slot_; }
    RzClumpModel *Clump() const { return clump_; }

private:
    std::int32_t slot_ = 0;
    RzClumpModel *clump_ = nullptr;
    std::uint32_t pathEventId_ = 0;
};

#endif
