/*
 * Watches one tracked point, the hero's position or the main camera's, against an axis-aligned box
 * and sends the storm's switch events when the point crosses the boundary. A matrix command in the
 * packet sets the box from the cloned clump's frame. After that each "RunTick" fetches the
 * position and hands it to Track, which compares the last two positions. Only a crossing sends an
 * event, so a point that starts inside sends nothing until it leaves.
 */
#include "duststormoffbox.h"

#include <new>

#include "baclump.h"
#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroface.h"
#include "systemcommands.h"
#include "placementbox.h"
#include "vector3.h"

namespace {

CCommandHandler *CreateDustStormOffBox(const CCommandPacket &packet) {
    return new (std::nothrow) CDustStormOffBox(packet);
}

const CEntityClassRegistration registration("CDustStormOffBox", CreateDustStormOffBox);

// The main camera frame's world position; false without camera or frame.
bool CameraPosition(float out[3]) {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return false;
    }
    const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
    out[0] = m->pos.x;
    out[1] = m->pos.y;
    out[2] = m->pos.z;
    return true;
}

} // namespace

CDustStormOffBox::CDustStormOffBox(const CCommandPacket &packet) {
    clump_ = CloneClumpFromPacket(packet, this);
    GameEventIdFromName(&onId_, "DustStormOn");
    GameEventIdFromName(&offId_, "DustStormOff");
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    TrackedPosition(current_);
}

CDustStormOffBox::~CDustStormOffBox() {
    UnsubscribeGameEvent(this, &runTickId_);
    DestroyClumpAndClear(&clump_);
}

bool CDustStormOffBox::TrackedPosition(float out[3]) const {
    if (useCamera_) {
        return CameraPosition(out);
    }
    Vector3 hero = {out[0], out[1], out[2]};
    GetHeroPosition(&hero);
    out[0] = hero.x;
    out[1] = hero.y;
    out[2] = hero.z;
    return true;
}

void CDustStormOffBox::SetBoxFromMatrix(const RzAffineMatrix &m) { BoxFromPlacement(m, minimum_, maximum_); }

void CDustStormOffBox::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
        // The packet is applied to the clump before this loop, so the matrix read here already
        // includes the new placement.
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            RzFrame *frame = RzClumpModelFrame(clump_);
            if (r.GetEntry().GetCommand() == SYSTEM_MATRIX && frame) {
                SetBoxFromMatrix(*RzFrameModellingMatrix(frame));
            }
        }
    }
    for (CCommandPacketReader r(packet, "CDustStormOffBox"); !r.AtEnd(); r.Next()) {
        std::int32_t v = 0;
        if (r.GetEntry().GetCommand() == DUST_STORM_OFF_BOX_USE_CAMERA && r.GetEntry().GetInt32(&v)) {
            useCamera_ = v;
            // Starts again from the new source's position. Otherwise the jump from hero to camera
            // would look like a movement and could send a false crossing.
            TrackedPosition(current_);
        }
    }
}

void CDustStormOffBox::OnMessage(const CMessage *) {}

// The faces count as inside. Before a matrix arrives both corners are zero, so only the origin is
// contained.
bool CDustStormOffBox::Contains(const float p[3]) const {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < minimum_[i] || p[i] > maximum_[i]) {
            return false;
        }
    }
    return true;
}

void CDustStormOffBox::Track(const float position[3]) {
    for (int i = 0; i < 3; ++i) {
        previous_[i] = current_[i];
        current_[i] = position[i];
    }
    // Both positions are tested against the present box, so moving the box round a still point
    // sends nothing.
    const bool wasInside = Contains(previous_);
    const bool isInside = Contains(current_);
    if (!wasInside && isInside) {
        SendGameEvent(&offId_, nullptr);
    } else if (wasInside && !isInside) {
        SendGameEvent(&onId_, nullptr);
    }
}

void CDustStormOffBox::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (!eventId || *eventId != runTickId_ || !runTickId_) {
        return;
    }
    // Starting from the last position means that a missing camera leaves the point where it was,
    // and no crossing follows.
    float position[3] = {current_[0], current_[1], current_[2]};
    TrackedPosition(position);
    Track(position);
}
