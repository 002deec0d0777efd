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

// The commands of the "CSubRasterCamera" section. The edges are float
// fractions of the main camera's rasters, in either order.
enum SubRasterCameraCommand : std::uint32_t {
    SUB_RASTER_INPUT_MESSAGE = 0,   // name of the message carrying the camera to follow
    SUB_RASTER_PRIORITY = 1,        // int32 link priority on the input message
    SUB_RASTER_OUTPUT_MESSAGE = 2,  // name of the message this camera is broadcast on
    SUB_RASTER_X0 = 3,              // horizontal edges
    SUB_RASTER_X1 = 4,
    SUB_RASTER_Y0 = 5,              // vertical edges
    SUB_RASTER_Y1 = 6,
};

class CSubRasterCamera : public CCommandHandler, public CEventHandler {
public:
    explicit CSubRasterCamera(const CCommandPacket &packet);
    ~CSubRasterCamera() override;
    // The placement matrix of "CSystemCommands" to the camera's frame when
    // there is a camera; then "CSubRasterCamera" (SubRasterCameraCommand),
    // where any edge read rebuilds the rectangle once at the end.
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
