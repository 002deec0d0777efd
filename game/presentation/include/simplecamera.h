// "simplecamera": the main camera behaviour. It answers every "iMsgDoRender"
// with the framework message "render" (same camera), places the main camera
// from the hero's "SET_SIMPLECAMERA" set-ups and runs the camera shake of
// "SetCameraShake". One at most survives: a second one deletes itself at the
// end of the tick.
#ifndef SIMPLECAMERA_H
#define SIMPLECAMERA_H

#include <cstdint>

#include "camerashakerecord.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "simplecamerasetup.h"
#include "vector3.h"

struct RzAffineMatrix;

// The cameras' shared state. The counters follow the level's camera
// objects; the game-event ids are computed by the first simplecamera (0
// before) and kept: the hero sends its set-up through the first, dolly
// cameras switch the camera with the other two.
struct CameraState {
    std::int32_t SimpleCameraInstanceCount = 0;  // live simplecamera objects
    std::int32_t DollyHelperNextSlot = 0;        // the slot the next dolly path point takes (0 or 1)
    std::uint32_t setupEventId = 0;              // "SET_SIMPLECAMERA"
    std::uint32_t enableEventId = 0;             // "iMsgEnableCamera"
    std::uint32_t disableEventId = 0;            // "iMsgDisableCamera"
};
// The one instance.
CameraState &Cameras();
// Level unload: the counters go back to their start (the level's camera
// objects are gone); the ids stay.
void CameraStateLevelReset();

class simplecamera : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    simplecamera();
    ~simplecamera() override;

    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Takes a set-up: stores position, target and basis, advances the shake
    // and, when enabled, places the main camera. A basis that cannot be
    // derived (position = target without an at axis, or looking straight up
    // or down without a right axis) keeps the last good basis.
    void SetUp(const SimpleCameraSetup &setup);
    // Advances the shake by the tick's time step and displaces position and
    // target along up and right by its weight.
    void UpdateShake();
    // Places the main camera from the stored basis and position.
    void ApplyToMainCamera();

    const Vector3 &Position() const { return position_; }
    const Vector3 &Target() const { return target_; }
    const Vector3 &Right() const { return right_; }
    const Vector3 &Up() const { return up_; }
    const Vector3 &At() const { return at_; }
    float ViewAngle() const { return viewAngle_; }
    bool Enabled() const { return enabled_ != 0; }
    const CameraShakeRecord &Shake() const { return shake_; }
    // The weight of the last shake step (1 before any).
    float LastShakeWeight() const { return lastWeight_; }

private:
    void ApplyShake(const Vector3 &axisA, const Vector3 &axisB, float weight);

    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    Vector3 target_ = {0.0f, 0.0f, 0.0f};
    Vector3 right_ = {1.0f, 0.0f, 0.0f};
    Vector3 up_ = {0.0f, 1.0f, 0.0f};
    Vector3 at_ = {0.0f, 0.0f, 1.0f};
    std::uint8_t mirror_ = 0;
    float viewAngle_ = 0.7853982f;
    std::uint8_t enabled_ = 1;
    RzAffineMatrix *scratch_ = nullptr;
    CameraShakeRecord shake_ = {};
    float lastWeight_ = 1.0f;
    std::uint32_t shakeEventId_ = 0;
    std::uint32_t shakeOffEventId_ = 0;
    std::uint32_t enableDirectorsId_ = 0;
    std::uint32_t disableDirectorsId_ = 0;
    CMessageRef render_;
};

#endif
