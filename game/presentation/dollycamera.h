// "CDollyCamera": a scripted camera move. Once switched on it slides the
// main camera from its first path point (CDollyCameraHelper) to its second
// over its duration, blending the view angle from start to end, and keeps
// simplecamera off until it is switched off again.
#ifndef DOLLYCAMERA_H
#define DOLLYCAMERA_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

// The commands of the "CDollyCamera" section.
enum DollyCameraCommand : std::uint32_t {
    DOLLY_CAMERA_PATH_EVENT = 0,        // name: sent to the two path points
    DOLLY_CAMERA_ENABLE = 1,            // int
    DOLLY_CAMERA_START_EVENT = 2,       // name
    DOLLY_CAMERA_STOP_EVENT = 3,        // name
    DOLLY_CAMERA_START_HEIGHT = 4,      // float
    DOLLY_CAMERA_END_HEIGHT = 5,        // float
    DOLLY_CAMERA_START_VIEW_ANGLE = 6,  // float, degrees
    DOLLY_CAMERA_END_VIEW_ANGLE = 7,    // float, degrees
    DOLLY_CAMERA_DURATION = 8,          // float, seconds
    DOLLY_CAMERA_LOOK_AT_HERO = 9,      // int
};

class CDollyCamera : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Default view angles from the hero's camera set-up, else π/4.
    CDollyCamera();
    ~CDollyCamera() override;

    // "CDollyCamera" commands 0-9.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Enabled, ticks subscribed, time 0, "iMsgDisableCamera" sent.
    void Enable();
    // Disabled, ticks unsubscribed, "iMsgEnableCamera" sent.
    void Disable();
    // One update: reads the path points, places the main camera; advances the
    // time (up to the duration) when advance is set. A missing path point or
    // a duration that is not positive places nothing (the camera holds).
    void Update(bool advance);
    // The look-at matrix from eye towards target with up vector up.
    void LookAt(const Vector3 &eye, const Vector3 &target, const Vector3 &up);

    bool Enabled() const { return enabled_ != 0; }
    float Elapsed() const { return elapsed_; }
    float Duration() const { return duration_; }
    const RzAffineMatrix &LookAtMatrix() const { return lookAt_; }
    float StartViewAngle() const { return startAngle_; }
    float EndViewAngle() const { return endAngle_; }
    // The view angle of the last placement.
    float ViewAngle() const { return viewAngle_; }

private:
    std::uint32_t startEventId_ = 0;
    std::uint32_t stopEventId_ = 0;
    std::uint32_t pathEventId_ = 0;
    std::int32_t enabled_ = 0;
    RzAffineMatrix lookAt_ = {};
    float startAngle_ = 0.7853982f;
    float endAngle_ = 0.7853982f;
    float startHeight_ = 0.0f;
    float endHeight_ = 0.0f;
    std::int32_t lookAtHero_ = 1;
    Vector3 startPoint_ = {0.0f, 0.0f, 0.0f};
    Vector3 endPoint_ = {0.0f, 0.0f, 0.0f};
    Vector3 delta_ = {0.0f, 0.0f, 0.0f};
    float elapsed_ = 0.0f;
    float duration_ = 0.0f;
    float viewAngle_ = 0.7853982f;
    std::uint32_t runTickId_ = 0;
    std::uint32_t pausedTickId_ = 0;
};

#endif
