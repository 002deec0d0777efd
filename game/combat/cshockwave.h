#ifndef CSHOCKWAVE_H
#define CSHOCKWAVE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "explode.h"
#include "gameeventlistener.h"
#include "particlelifecurve.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

enum CShockwaveCommand : std::uint32_t {
    SHOCKWAVE_TRIGGER_EVENT = 0,  // game-event name
    SHOCKWAVE_REPEAT = 1,         // int: also every 181 ticks
    SHOCKWAVE_COUNT = 2,          // float, truncated
    SHOCKWAVE_SPEED = 3,          // float, units per second
    SHOCKWAVE_CURVE = 4,          // life-curve attribute block
};

// CShockwave: a flat ring of particles on its trigger event (or every 181
// ticks with the repeat flag).
class CShockwave final : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    CShockwave();
    ~CShockwave() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void Emit(const Vector3 &point);

    std::uint32_t triggerId = 0;
    std::int32_t repeat = 0;
    ParticleLifeCurve curve;
    RzAffineMatrix matrix;
    float speed = 0.0f;
    std::int32_t count = 0;
    std::int32_t countdown = kExplodeRepeatTicks - 1;

private:
    std::uint32_t runTickId_ = 0;
};

#endif
