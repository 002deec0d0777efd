// "CFXEnvironmentMap": a frame that drives the environment maps of the
// materials of one atomic, clump or world. The frame follows the camera
// (mode 1), spins a fixed step per rendered frame (mode 2), holds a fixed
// rotation (mode 3) or stays at identity (mode 0).
#ifndef FXENVIRONMENTMAP_H
#define FXENVIRONMENTMAP_H

#include <cstdint>

#include "materiallink.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "plcore/bamatrix.h"

struct RzFrame;

class CFXEnvironmentMap : public MaterialLinkOwner, public CCommandHandler, public CEventHandler {
public:
    CFXEnvironmentMap();
    // Unlinks from "iMsgDoRender", deletes the frame and gives every material
    // it drove the default frame and no owner.
    ~CFXEnvironmentMap() override;

    // The "CFXEnvironmentMap" section (0 mode, 1-3 fixed angles, 4-6 spin
    // angles, UpdateFrame after each), then AttachResource.
    void ApplyCommands(const CCommandPacket &packet) override;
    // Every "CSystemCommands" resource that is an atomic, a clump or a world
    // has its environment-mapped materials driven by this frame.
    void AttachResource(const CCommandPacket &packet);
    // "iMsgDoRender": mode 1 copies the camera frame's matrix, mode 2 turns
    // by the step (re-orthonormalised every 129th time).
    void OnMessage(const CMessage *message) override;
    // Applies the mode: 0 identity, 2 new step and identity, 3 the fixed
    // rotation; 1 and others nothing. Then re-orthonormalises.
    void UpdateFrame();

    void OnMaterialCopied(RzSurfaceMaterial *source, RzSurfaceMaterial *copy) override;
    void OnMaterialDestroyed(RzSurfaceMaterial *material) override;

    RzFrame *Frame() const { return frame_; }
    std::int32_t Mode() const { return mode_; }
    std::uint8_t RenormaliseCounter() const { return renormaliseCounter_; }

private:
    std::int32_t mode_ = 1;
    float fixed_[3] = {0.0f, 0.0f, 0.0f};
    float spin_[3] = {0.0f, 0.0f, 0.0f};
    RzFrame *frame_;
    RzAffineMatrix step_;
    std::uint8_t renormaliseCounter_ = 0;
    CMessageRef doRender_;
};

#endif
