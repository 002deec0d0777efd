// "startpos": where the hero stands when a level has loaded, and which body
// skin it wears. It acts once per level load, on "iMsgAfterLevelLoad".
#ifndef STARTPOS_H
#define STARTPOS_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "messageref.h"

class CCommandPacket;
struct RzClumpModel;

// Commands of the "startpos" section.
enum StartPosCommand : std::uint32_t {
    STARTPOS_SKIN = 0,  // 0 "body_tan", 1 "body_grey"
};

class StartPos : public CCommandHandler, public CEventHandler {
public:
    // The marker model from the packet, put into the world; linked to
    // "iMsgAfterLevelLoad".
    explicit StartPos(const CCommandPacket &packet);
    ~StartPos() override;

    // The marker's placement, then the skin index.
    void ApplyCommands(const CCommandPacket &packet) override;
    // After the level load, with a hero: places it at the marker, dresses it
    // in the skin and unlinks (once per level).
    void OnMessage(const CMessage *message) override;

    RzClumpModel *Marker() const { return marker_; }
    std::int32_t Skin() const { return skin_; }

private:
    RzClumpModel *marker_ = nullptr;
    std::int32_t skin_ = 0;
    bool linked_ = false;
    CMessageRef afterLevelLoad_;
};

#endif
