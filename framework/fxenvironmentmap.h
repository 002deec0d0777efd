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

// The commands of the "CFXEnvironmentMap" section: the mode (int32), then
// angles in float degrees.
enum FxEnvironmentMapCommand : std::uint32_t {
    FX_ENVMAP_MODE = 0,     // EnvironmentMapMode
    FX_ENVMAP_FIXED_X = 1,  // the fixed rotation about x, y and z
    FX_ENVMAP_FIXED_Y = 2,
    FX_ENVMAP_FIXED_Z = 3,
    FX_ENVMAP_SPIN_X = 4,   // the turn per rendered frame about x, y and z
    FX_ENVMAP_SPIN_Y = 5,
    FX_ENVMAP_SPIN_Z = 6,
};

// What moves the frame.
enum EnvironmentMapMode : std::int32_t {
    ENVMAP_MODE_IDENTITY = 0,
    ENVMAP_MODE_FOLLOW_CAMERA = 1,
    ENVMAP_MODE_SPIN = 2,
    ENVMAP_MODE_FIXED = 3,
};

class CFXEnvironmentMap : public MaterialLinkOwner, public CCommandHandler, public CEventHandler {
public:
    CFXEnvironmentMap();
    // Unlinks from "iMsgDoRender", deletes the frame and gives every material
    // it drove the default frame and no owner.
    ~CFXEnvironmentMap() override;

    // The "CFXEnvironmentMap" section (UpdateFrame after each command), then
    // AttachResource.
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
    std::int32_t mode_ = ENVMAP_MODE_FOLLOW_CAMERA;
    float fixedX_ = 0.0f;
    float fixedY_ = 0.0f;
    float fixedZ_ = 0.0f;
    float spinX_ = 0.0f;
    float spinY_ = 0.0f;
    float spinZ_ = 0.0f;
    RzFrame *frame_;
    RzAffineMatrix step_;
    std::uint8_t renormaliseCounter_ = 0;
    CMessageRef doRender_;
};

#endif
