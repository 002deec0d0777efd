/*
 * Makes an attached world the main and current one and draws it whenever "iMsgDoRender" brings a
 * camera. The constructor publishes the world and links the message, and OnMessage does a whole
 * frame, from setting the far distance to withdrawing the camera again.
 */
#include "entityworld.h"

#include "bacamera.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "bawrender.h"
#include "frameloop.h"
#include "plcore/bavector.h"
#include "systemcommands.h"

CEntityWorld::CEntityWorld(const CCommandPacket &packet)
    : world_(static_cast<RzBspWorld *>(GetAttachedResourceOfType(packet, "rzID_WORLD"))) {
    if (!world_) {
        DeleteLater();
        return;
    }
    MainWorld = world_;
    CurrentWorld = world_;
    doRender_.Register("iMsgDoRender", "RzCamera*");
    Link(doRender_, "RzCamera*", 0x8000);
}

CEntityWorld::~CEntityWorld() {
    // If another world has become the main one since, both globals stay as they are.
    if (world_ && MainWorld == world_) {
        MainWorld = nullptr;
        CurrentWorld = nullptr;
    }
    Unlink(doRender_);
    doRender_.Unregister();
}

void CEntityWorld::OnMessage(const CMessage *message) {
    RzCamera *camera = static_cast<RzCamera *>(message->data);
    if (message->entry != doRender_.GetEntry() || !camera || !world_) {
        return;
    }
    const RzBoundBox *box = &world_->box;
    RzV3d diagonal;
    RzV3dSub(&diagonal, &box->maximum, &box->minimum);
    // No two points of the box are farther apart than its diagonal, so the far plane cuts nothing
    // off for a camera inside it: a box of 300 by 400 by 0 gives 500 and a far distance of 750.
    RzCameraSetFarDistance(camera, 1.5f * RzV3dMagnitude(&diagonal));
    RzBspWorldInsertCamera(world_, camera);
    const RzRGBA blue = {0, 0, 128, 255};
    RzCameraClearBuffers(camera, &blue, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH);
    RzFrame *frame = RzCameraFrame(camera);
    if (frame) {
        RzFrameModellingMatrix(frame)->flags = 3;
    }
    if (RzCameraStartRender(camera)) {
        RzBspWorldRenderVisible(world_);
        RzCameraFinishRender(camera);
    }
    RzBspWorldWithdrawCamera(world_, camera);
}
