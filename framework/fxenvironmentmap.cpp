/*
 * Turns one engine frame and lets it drive the environment maps of materials in the attached
 * atomics, clumps and worlds. ApplyCommands takes in the settings, prepares the frame or the spin
 * step through UpdateFrame and then hands the frame to the materials. From then on the render
 * message moves the frame in the follow and spin modes. Copies and destructions of linked
 * materials are reported back here to keep the material list current, because the destructor
 * relies on that list to return them to the default frame.
 */
#include "fxenvironmentmap.h"

#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "envmap.h"
#include "resourcelist.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateEnvironmentMap(const CCommandPacket &) { return new (std::nothrow) CFXEnvironmentMap(); }

const CEntityClassRegistration registration("CFXEnvironmentMap", CreateEnvironmentMap);

const RzV3d kAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// Rendered frames between re-orthonormalisations of a spinning frame.
const std::uint8_t kRenormaliseAfter = 128;

// The owner comes in untyped and is compared with the slot by address. The caller must therefore
// convert to MaterialLinkOwner first, since a pointer to another base of the same object can have
// a different address.
void ReleaseMaterial(RzSurfaceMaterial *material, void *owner) {
    EnvMapMaterialSetFrame(material, EnvMapDefaultFrame(), nullptr);
    // A material whose effect changed since keeps no link to the dead owner.
    MaterialLinkOwner **slot = MaterialLinkSlot(material);
    if (slot && *slot == owner) {
        *slot = nullptr;
    }
}

} // namespace

CFXEnvironmentMap::CFXEnvironmentMap() : frame_(RzFrameNew()) {
    RzAffineMatrixSetIdentity(&step_);
    doRender_.Register("iMsgDoRender", "RzCamera*");
    Link(doRender_, "RzCamera*", 0x8000);
}

CFXEnvironmentMap::~CFXEnvironmentMap() {
    Unlink(doRender_);
    doRender_.Unregister();
    if (frame_) {
        RzFrameDelete(frame_);
        frame_ = nullptr;
    }
    // Setting a material drops it from the list; the walk allows that.
    Materials().ForEach(ReleaseMaterial, static_cast<MaterialLinkOwner *>(this));
    Materials().Clear();
}

void CFXEnvironmentMap::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<CFXEnvironmentMap> kFields[] = {
        Int32Field(FX_ENVMAP_MODE, &CFXEnvironmentMap::mode_),
        FloatField(FX_ENVMAP_FIXED_X, &CFXEnvironmentMap::fixedX_),
        FloatField(FX_ENVMAP_FIXED_Y, &CFXEnvironmentMap::fixedY_),
        FloatField(FX_ENVMAP_FIXED_Z, &CFXEnvironmentMap::fixedZ_),
        FloatField(FX_ENVMAP_SPIN_X, &CFXEnvironmentMap::spinX_),
        FloatField(FX_ENVMAP_SPIN_Y, &CFXEnvironmentMap::spinY_),
        FloatField(FX_ENVMAP_SPIN_Z, &CFXEnvironmentMap::spinZ_),
    };
    for (CCommandPacketReader r(packet, "CFXEnvironmentMap"); !r.AtEnd(); r.Next()) {
        // UpdateFrame recomputes from the stored members, so mode and angles may come in any
        // order. In spin mode every command, even one for a fixed angle, also sends the frame back
        // to identity.
        ApplyCommandField(r.GetEntry(), kFields, this);
        UpdateFrame();
    }
    AttachResource(packet);
}

void CFXEnvironmentMap::AttachResource(const CCommandPacket &packet) {
    if (!frame_) {
        return;
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() != SYSTEM_ATTACH_RESOURCE) {
            continue;
        }
        const char *type = nullptr;
        void *data = FindResourceById(r.GetEntry().GetString(), &type, nullptr, nullptr);
        if (!data || !type) {
            continue;
        }
        // The type string alone decides the cast. Resources of other types are passed over, and
        // several matching ones in a packet share the one frame.
        if (std::strcmp(type, "rzID_ATOMIC") == 0) {
            EnvMapAtomicSetFrame(this, static_cast<RzDrawableAtomic *>(data), frame_);
        } else if (std::strcmp(type, "rzID_CLUMP") == 0) {
            EnvMapClumpSetFrame(this, static_cast<RzClumpModel *>(data), frame_);
        } else if (std::strcmp(type, "rzID_WORLD") == 0) {
            EnvMapWorldSetFrame(this, static_cast<RzBspWorld *>(data), frame_);
        }
    }
}

void CFXEnvironmentMap::OnMessage(const CMessage *message) {
    if (message->entry != doRender_.GetEntry() || !frame_) {
        return;
    }
    if (mode_ == ENVMAP_MODE_FOLLOW_CAMERA) {
        RzCamera *camera = static_cast<RzCamera *>(message->data);
        // A message without a camera, or a camera without a frame, leaves the last copied matrix
        // in place.
        RzFrame *cameraFrame = camera ? RzCameraFrame(camera) : nullptr;
        if (cameraFrame) {
            RzFrameApplyMatrix(frame_, RzFrameModellingMatrix(cameraFrame), RZ_COMBINE_REPLACE);
        }
    } else if (mode_ == ENVMAP_MODE_SPIN) {
        RzAffineMatrixClassify(&step_, nullptr);
        RzFrameApplyMatrix(frame_, &step_, RZ_COMBINE_AFTER);
        // Repeated products let rounding errors build up in the rows. The limit must stay below
        // 255: an eight-bit counter could never exceed that, and the clean-up would stop.
        if (++renormaliseCounter_ > kRenormaliseAfter) {
            RzFrameRenormaliseMatrix(frame_);
            renormaliseCounter_ = 0;
        }
    }
}

void CFXEnvironmentMap::UpdateFrame() {
    if (!frame_) {
        return;
    }
    if (mode_ == ENVMAP_MODE_IDENTITY) {
        RzFrameResetMatrix(frame_);
    } else if (mode_ == ENVMAP_MODE_SPIN) {
        // The first turn replaces the old step, so repeated commands do not add up. Spin angles of
        // 0, 2 and 0 give 2 degrees about y for each message, or 120 degrees after 60 messages.
        RzAffineMatrixRotateDegrees(&step_, &kAxes[0], spinX_, RZ_COMBINE_REPLACE);
        RzAffineMatrixRotateDegrees(&step_, &kAxes[1], spinY_, RZ_COMBINE_AFTER);
        RzAffineMatrixRotateDegrees(&step_, &kAxes[2], spinZ_, RZ_COMBINE_AFTER);
        RzFrameResetMatrix(frame_);
    } else if (mode_ == ENVMAP_MODE_FIXED) {
        RzFrameRotateAboutAxis(frame_, &kAxes[0], fixedX_, RZ_COMBINE_REPLACE);
        RzFrameRotateAboutAxis(frame_, &kAxes[1], fixedY_, RZ_COMBINE_AFTER);
        RzFrameRotateAboutAxis(frame_, &kAxes[2], fixedZ_, RZ_COMBINE_AFTER);
    }
    RzFrameRenormaliseMatrix(frame_);
}

void CFXEnvironmentMap::OnMaterialCopied(RzSurfaceMaterial *, RzSurfaceMaterial *copy) {
    // The copy carries this link and this frame: keep it in the list so that
    // destruction hands it back to the default frame like the original.
    if (!Materials().Add(copy)) {
        // The destructor cannot reach a copy that is not in the list, so its link is cut here
        // rather than left pointing at a destroyed owner.
        MaterialLinkSet(copy, nullptr);
    }
}

// Without this the destructor's walk would touch a material that no longer exists.
void CFXEnvironmentMap::OnMaterialDestroyed(RzSurfaceMaterial *material) { Materials().Erase(material); }
