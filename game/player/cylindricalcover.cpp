/*
 * Turns a level packet into an upright pillar the hero can take cover behind. The constructor
 * links the pillar to the search message, and ApplyCommands then fills in its shape; until both
 * sizes are above 0, OnMessage gives no answer. Pillars answering one search share its record, and
 * a nearer one overwrites the result with the address of its own shape, so the destructor must
 * clear the hero's pointer to it.
 */
#include "cylindricalcover.h"

#include <new>

#include "baclump.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "hero.h"
#include "heroservices.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateCylindricalCover(const CCommandPacket &packet) {
    return new (std::nothrow) CylindricalCover(packet);
}

const CEntityClassRegistration cylindricalCoverClass("CylindricalCover", CreateCylindricalCover);

const std::uint16_t kSearchPriority = 0x8000;

} // namespace

CylindricalCover::CylindricalCover(const CCommandPacket &packet) {
    model_ = CreateClumpInWorldFromPacket(packet, this);
    search_.Register("iMsgSearchCylindricalCover", nullptr);
    Link(search_, nullptr, kSearchPriority);
}

CylindricalCover::~CylindricalCover() {
    Unlink(search_);
    search_.Unregister();
    DestroyClumpAndClear(&model_);
    // A hero behind this pillar loses it rather than keep its address.
    if (TheHero && TheHero->cover.pillar == &shape_) {
        TheHero->cover.pillar = nullptr;
    }
}

void CylindricalCover::ApplyCommands(const CCommandPacket &packet) {
    if (model_) {
        ApplySystemCommandsToClump(model_, packet);
    }
    RzAffineMatrix placed = {};
    // A packet without a placement leaves the centre as it was.
    if (ReadPlacedMatrix(packet, &placed)) {
        shape_.centre = {placed.pos.x, placed.pos.y, placed.pos.z};
    }
    for (CCommandPacketReader r(packet, "CylindricalCover"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        float value = 0.0f;
        if (!e.GetFloat(&value)) {
            continue;
        }
        if (e.GetCommand() == CYLINDRICAL_COVER_RADIUS) {
            shape_.radius = value;
        } else if (e.GetCommand() == CYLINDRICAL_COVER_HALF_HEIGHT) {
            shape_.halfHeight = value;
        }
    }
    // Negated tests also catch NaN. The values stay stored, and OnMessage repeats the check.
    if (!(shape_.radius > 0.0f) || !(shape_.halfHeight > 0.0f)) {
        LogPrintf(LOG_WARNING, "CylindricalCover: radius %g and half height %g must be above 0; no cover here",
                  static_cast<double>(shape_.radius), static_cast<double>(shape_.halfHeight));
    }
}

void CylindricalCover::OnMessage(const CMessage *message) {
    if (!message || message->entry != search_.GetEntry() || !message->data) {
        return;
    }
    if (!(shape_.radius > 0.0f) || !(shape_.halfHeight > 0.0f)) {
        return;
    }
    PillarSearchRecord *search = static_cast<PillarSearchRecord *>(message->data);
    // For a unit direction the dot product below is length times the cosine of the angle off it,
    // so no division is needed.
    const Vector3 to = {shape_.centre.x - search->origin.x, 0.0f, shape_.centre.z - search->origin.z};
    const float length = to.Length();
    // Its axis in the cone about the search direction, measured level.
    if (!(length > 0.0f) || to.Dot(search->direction) < search->cosCone * length) {
        return;
    }
    // Measured to the surface: an axis 10 away with radius 2 gives 8. The starting bestDistance
    // acts as the range limit, and a tie keeps the earlier pillar.
    const float distance = length - shape_.radius;
    if (distance < search->bestDistance) {
        search->bestDistance = distance;
        if (search->result) {
            *search->result = &shape_;
        }
    }
}
