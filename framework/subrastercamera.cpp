/*
 * Keeps a camera that covers a fractional rectangle of the main camera's frame buffer and follows
 * another camera. Commands set the messages, the priority and the edges; UpdateRect turns the
 * edges into pixels and replaces the camera when needed. Each input message copies the followed
 * camera's placement and view window, then sends this camera on as the output message. UpdateRect
 * leaves camera_ null when there is no usable rectangle, and input messages are then ignored.
 */
#include "subrastercamera.h"

#include <algorithm>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "camerahelpers.h"
#include "commandpacketreader.h"
#include "enginestart.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateSubRasterCameraEntity(const CCommandPacket &packet) {
    // A failed allocation gives null instead of an exception.
    return new (std::nothrow) CSubRasterCamera(packet);
}

const CEntityClassRegistration registration("CSubRasterCamera", CreateSubRasterCameraEntity);

} // namespace

CSubRasterCamera::CSubRasterCamera(const CCommandPacket &) {
    resize_.Register("iMsgResizeCameraRasters", nullptr);
    Link(resize_, nullptr, 0x8000);
}

CSubRasterCamera::~CSubRasterCamera() {
    Unlink(resize_);
    Unlink(input_);
    resize_.Unregister();
    input_.Unregister();
    output_.Unregister();
    DestroyCamera(camera_);
}

void CSubRasterCamera::ApplyCommands(const CCommandPacket &packet) {
    if (camera_) {
        ApplySystemCommandsMatrix(RzCameraFrame(camera_), packet);
    }
    bool rectChanged = false;
    for (CCommandPacketReader r(packet, "CSubRasterCamera"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t value = 0;
        float fraction = 0.0f;
        switch (command) {
        case SUB_RASTER_INPUT_MESSAGE:
            // The old link is removed while input_ still stands for the old message; only then is
            // the new one registered and linked with the priority known so far.
            Unlink(input_);
            input_.Unregister();
            input_.Register(e.GetString(), "RzCamera*");
            Link(input_, "RzCamera*", priority_);
            break;
        case SUB_RASTER_PRIORITY:
            if (e.GetInt32(&value)) {
                priority_ = static_cast<std::uint16_t>(value);
                // The priority is handed over when linking, so a change takes effect only by
                // linking again. The two commands can therefore come in either order.
                Unlink(input_);
                Link(input_, "RzCamera*", priority_);
            }
            break;
        case SUB_RASTER_OUTPUT_MESSAGE:
            output_.Reregister(e.GetString(), "RzCamera*");
            break;
        case SUB_RASTER_X0:
        case SUB_RASTER_X1:
        case SUB_RASTER_Y0:
        case SUB_RASTER_Y1:
            if (e.GetFloat(&fraction)) {
                // Indexed by the distance from SUB_RASTER_X0, so the order here must match the
                // command numbers.
                float *const edges[] = {&x0_, &x1_, &y0_, &y1_};
                *edges[command - SUB_RASTER_X0] = fraction;
                rectChanged = true;
            }
            break;
        default:
            break;
        }
    }
    // Done once after the loop, so a packet with all four edges builds one camera, not one per
    // edge.
    if (rectChanged) {
        UpdateRect(false);
    }
}

void CSubRasterCamera::UpdateRect(bool force) {
    // There is nothing to carve from. The edges stay stored, and the next resize message or edge
    // command tries again.
    if (!MainCamera || !MainCamera->frameBuffer) {
        DestroyCamera(camera_);
        camera_ = nullptr;
        return;
    }
    const float w = static_cast<float>(MainCamera->frameBuffer->width);
    const float h = static_cast<float>(MainCamera->frameBuffer->height);
    // The edges may come in either order: x edges 0.75 and 0.25 on a 640 pixel wide buffer give
    // left 160 and width 320.
    const float left = std::min(x0_, x1_);
    const float right = std::max(x0_, x1_);
    const float top = std::min(y0_, y1_);
    const float bottom = std::max(y0_, y1_);
    // The fractions come from level data: a NaN or a rectangle past the
    // pixel range is refused (no camera), never cast.
    bool clamped[4] = {};
    const RzRasterRect rect = {SaturatedFloatCast<RzInt32>(left * w, &clamped[0]),
                               SaturatedFloatCast<RzInt32>(top * h, &clamped[1]),
                               SaturatedFloatCast<RzInt32>(right * w - left * w, &clamped[2]),
                               SaturatedFloatCast<RzInt32>(bottom * h - top * h, &clamped[3])};
    if (clamped[0] || clamped[1] || clamped[2] || clamped[3]) {
        LogPrintf(LOG_WARNING, "CSubRasterCamera: rectangle %g %g %g %g is not a pixel rectangle, no camera",
                  static_cast<double>(x0_), static_cast<double>(y0_), static_cast<double>(x1_), static_cast<double>(y1_));
        DestroyCamera(camera_);
        camera_ = nullptr;
        return;
    }
    // An empty rectangle, such as one with two equal edges, is a valid way to have no camera, so
    // nothing is logged.
    if (rect.width <= 0 || rect.height <= 0) {
        DestroyCamera(camera_);
        camera_ = nullptr;
        return;
    }
    // Edges can change without changing the pixel rectangle, and the camera is then kept as it is.
    // rect_ may be left over from a destroyed camera, so it counts only while camera_ is set.
    if (camera_ && !force && rect.x == rect_.x && rect.y == rect_.y && rect.width == rect_.width &&
        rect.height == rect_.height) {
        return;
    }
    DestroyCamera(camera_);
    camera_ = CreateSubRasterCamera(rect);
    rect_ = rect;
}

void CSubRasterCamera::OnMessage(const CMessage *message) {
    // The null test keeps a message without an entry from matching a registration that has none.
    if (message->entry && message->entry == resize_.GetEntry()) {
        // The main camera's rasters may have been made anew: carve again.
        UpdateRect(true);
        return;
    }
    if (!message->entry || message->entry != input_.GetEntry() || !camera_) {
        return;
    }
    const RzCamera *followed = static_cast<const RzCamera *>(message->data);
    if (followed) {
        RzFrame *from = RzCameraFrame(followed);
        RzFrame *to = RzCameraFrame(camera_);
        if (from && to) {
            RzFrameApplyMatrix(to, RzFrameModellingMatrix(from), 0);
        }
        SetCameraViewWindow(followed->viewWindow.x, camera_);
    }
    // Sent after the placement, so receivers get the camera where it now stands. It also goes out
    // when the input carried no camera; the placement is then the last one.
    if (output_.IsRegistered()) {
        BroadcastMessage(CMessage{output_.GetEntry(), camera_});
    }
}
