// "CUVAnim": drives one UV matrix shared by the UV-animated materials whose
// textures it names: a scroll along a direction or a wave, stopping at a
// limit, endless or ping-pong.
#ifndef CUVANIM_H
#define CUVANIM_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "materiallink.h"
#include "plcore/bamatrix.h"

// The commands of the "CUVAnim" section.
enum UVAnimCommand : std::uint32_t {
    UV_ANIM_MATERIALS = 0,     // text: texture names
    UV_ANIM_RUN = 1,           // int; non-zero also restarts
    UV_ANIM_START_EVENT = 2,   // name
    UV_ANIM_KIND = 3,          // int: 0 scroll, 1 wave
    UV_ANIM_END_MODE = 4,      // int: halt past the first limit (0), never halt (1), turn at the limits (2)
    UV_ANIM_FORWARD = 5,       // int: direction sign +1 when non-zero, else -1
    UV_ANIM_SPEED = 6,         // float, per second
    UV_ANIM_ACCELERATION = 7,  // float, per second squared
    UV_ANIM_LIMIT_0 = 8,       // float
    UV_ANIM_LIMIT_1 = 9,       // float
    UV_ANIM_DIRECTION_U = 10,  // float
    UV_ANIM_DIRECTION_V = 11,  // float
    UV_ANIM_WAVE_AXIS = 12,    // int: 0 u, 1 v
    UV_ANIM_AMPLITUDE = 13,    // float
    UV_ANIM_RADIUS = 14,       // float
};

class CUVAnim : public CGameEventListener, public CCommandHandler, public CEventHandler {
public:
    CUVAnim();
    // Clears the transforms of its materials and its list, and unsubscribes.
    ~CUVAnim() override;

    // "CUVAnim" commands 0-14; "CSystemCommands" is ignored.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // "RunTick": Update; the start event: restart from the current offset;
    // "RemoveMaterialEfx" (a material): drop it from the list.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Selects the listed materials with the named textures and gives them
    // the UV matrix. Null or empty text changes nothing.
    void SetMaterials(const char *text);
    // One tick of dt seconds while running.
    void Update(float dt);

    const RzAffineMatrix &Matrix() const { return matrix_; }
    MaterialRefList &Materials() { return materials_; }
    std::int32_t Running() const { return running_; }
    float CurrentSpeed() const { return speed_; }
    float DirectionSign() const { return sign_; }
    float Radius() const { return radius_; }
    float Angle() const { return angle_; }
    const float *Direction() const { return direction_; }

private:
    void Restart();

    MaterialRefList materials_;
    std::uint32_t startEventId_ = 0;
    std::uint32_t removeEfxId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::int32_t running_ = 0;
    float travelled_[2] = {0.0f, 0.0f};
    float start_[2] = {0.0f, 0.0f};
    float direction_[2] = {0.0f, 0.0f};
    float speed_ = 0.0f;
    float targetSpeed_ = 0.0f;
    float sign_ = 1.0f;
    float limit_[2] = {0.0f, 0.0f};
    std::int32_t limitIndex_ = 0;
    std::int32_t kind_ = 0;
    std::int32_t endMode_ = 0;
    float startAngle_ = 0.0f;
    float angleSum_ = 0.0f;
    float angle_ = 0.0f;
    std::int32_t waveAxis_ = 0;
    float amplitude_ = 0.0f;
    float radius_ = 0.0f;
    float reciprocalRadius_ = 0.0f;
    float acceleration_ = 0.0f;
    RzAffineMatrix matrix_;
};

#endif
