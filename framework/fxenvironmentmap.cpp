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
    for (CCommandPacketReader r(packet, "CFXEnvironmentMap"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        if (command == 0) {
            entry.GetInt32(&mode_);
        } else if (command >= 1 && command <= 3) {
            entry.GetFloat(&fixed_[command - 1]);
        } else if (command >= 4 && command <= 6) {
            entry.GetFloat(&spin_[command - 4]);
        }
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
    if (mode_ == 1) {
        RzCamera *camera = static_cast<RzCamera *>(message->data);
        RzFrame *cameraFrame = camera ? RzCameraFrame(camera) : nullptr;
        if (cameraFrame) {
            RzFrameApplyMatrix(frame_, RzFrameModellingMatrix(cameraFrame), RZ_COMBINE_REPLACE);
        }
    } else if (mode_ == 2) {
        RzAffineMatrixClassify(&step_, nullptr);
        RzFrameApplyMatrix(frame_, &step_, RZ_COMBINE_AFTER);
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
    if (mode_ == 0) {
        RzFrameResetMatrix(frame_);
    } else if (mode_ == 2) {
        RzAffineMatrixRotateDegrees(&step_, &kAxes[0], spin_[0], RZ_COMBINE_REPLACE);
        RzAffineMatrixRotateDegrees(&step_, &kAxes[1], spin_[1], RZ_COMBINE_AFTER);
        RzAffineMatrixRotateDegrees(&step_, &kAxes[2], spin_[2], RZ_COMBINE_AFTER);
        RzFrameResetMatrix(frame_);
    } else if (mode_ == 3) {
        RzFrameRotateAboutAxis(frame_, &kAxes[0], fixed_[0], RZ_COMBINE_REPLACE);
        RzFrameRotateAboutAxis(frame_, &kAxes[1], fixed_[1], RZ_COMBINE_AFTER);
        RzFrameRotateAboutAxis(frame_, &kAxes[2], fixed_[2], RZ_COMBINE_AFTER);
    }
    RzFrameRenormaliseMatrix(frame_);
}

void CFXEnvironmentMap::OnMaterialCopied(RzSurfaceMaterial *, RzSurfaceMaterial *copy) {
    // The copy carries this link and this frame: keep it in the list so that
    // destruction hands it back to the default frame like the original.
    if (!Materials().Add(copy)) {
        MaterialLinkSet(copy, nullptr);
    }
}

void CFXEnvironmentMap::OnMaterialDestroyed(RzSurfaceMaterial *material) { Materials().Erase(material); }
