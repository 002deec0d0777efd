// "CSubRasterCamera": a second camera drawing into a rectangle of the screen
// (fractions of the main camera's rasters). It follows the camera carried by
// its input message and broadcasts itself on its output message.
#ifndef SUBRASTERCAMERA_H
#define SUBRASTERCAMERA_H

#include <cstdint>

#include "baraster.h"
#include "commandhandler.h"
#include "eventhandler.h"

struct RzCamera;

class CSubRasterCamera : public CCommandHandler, public CEventHandler {
public:
    explicit CSubRasterCamera(const CCommandPacket &packet);
    ~CSubRasterCamera() override;
    // "CSystemCommands" 1 (matrix) to the camera's frame when there is a
    // camera; "CSubRasterCamera": 0 input name, 1 priority, 2 output name,
    // 3 x0, 4 x1, 5 y0, 6 y1 (any of 3-6 rebuilds the rectangle once).
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // The rectangle from the fractions over MainCamera's raster; an empty
    // one leaves no camera, a different one (or force) carves a new camera.
    // Without a main camera (as while minimised) the camera is dropped until
    // the next resize; a carve that fails leaves none.
    void UpdateRect(bool force);
    RzCamera *Camera() const { return camera_; }

private:
    RzCamera *camera_ = nullptr;  // owned
    CMessageRef input_;
    CMessageRef output_;
    CMessageRef resize_;
    float y0_ = 0.25f;
    float y1_ = 0.75f;
    float x0_ = 0.25f;
    float x1_ = 0.75f;
    std::uint16_t priority_ = 0xFFFF;
    RzRasterRect rect_ = {0, 0, 0, 0};  // of the camera, when there is one
};

#endif
