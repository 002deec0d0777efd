// "CylindricalCover": a pillar the hero can take cover behind. Its
// placement gives the centre of its axis; its own section gives its radius
// and half height. It answers the hero's pillar search
// ("iMsgSearchCylindricalCover") when it lies in the searched cone nearer
// than the best pillar so far. A model attached to its packet is put into
// the world and goes with the entity.
#ifndef CYLINDRICALCOVER_H
#define CYLINDRICALCOVER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "messageref.h"
#include "pillarcover.h"

class CCommandPacket;
struct RzClumpModel;

// Commands of the "CylindricalCover" section.
enum CylindricalCoverCommand : std::uint32_t {
    CYLINDRICAL_COVER_RADIUS = 0,       // float, units
    CYLINDRICAL_COVER_HALF_HEIGHT = 1,  // float, units
};

class CylindricalCover : public CCommandHandler, public CEventHandler {
public:
    // The model of the packet, if any, put into the world; linked to the
    // pillar search. No shape yet: it answers nothing until its commands
    // give it one.
    explicit CylindricalCover(const CCommandPacket &packet);
    // Unlinks, lets go of the model and leaves the hero's hands.
    ~CylindricalCover() override;

    // The placement (its position is the axis's centre), then radius and
    // half height; a pillar left without a positive radius and half height
    // says so and answers no search.
    void ApplyCommands(const CCommandPacket &packet) override;
    // The pillar search: a pillar whose axis lies in the cone nearer (to its
    // surface) than the best distance so far lowers it and names itself.
    void OnMessage(const CMessage *message) override;

    const CoverPillar &Shape() const { return shape_; }
    RzClumpModel *Model() const { return model_; }

private:
    CoverPillar shape_ = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};
    RzClumpModel *model_ = nullptr;
    CMessageRef search_;
};

#endif
