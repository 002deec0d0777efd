/*
 * Throws a ring of particles outward from a point, either when the trigger event arrives or when a
 * countdown checked on RunTick falls due. ApplyCommands sets the ring's size, speed and life
 * curve, OnGameEvent picks the point and Emit spreads the particles. Each particle is submitted
 * with this object as its owner and with the curve stored inside it, so particles must be detached
 * before that curve changes or goes away.
 */
#include "cshockwave.h"

#include <cmath>
#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "explode.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "fwlog.h"
#include "fwmath.h"
#include "particlesystem.h"

namespace {

const float kTwoPi = 6.2831855f;

CCommandHandler *CreateShockwave(const CCommandPacket &) { return new (std::nothrow) CShockwave(); }

const CEntityClassRegistration registration("CShockwave", CreateShockwave);

} // namespace

CShockwave::CShockwave() {
    RzAffineMatrixSetIdentity(&matrix);
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
}

CShockwave::~CShockwave() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId);
    ParticleDetachOwner(this);
}

void CShockwave::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<CShockwave> kFields[] = {
        Int32Field(SHOCKWAVE_REPEAT, &CShockwave::repeat),
    };
    for (CCommandPacketReader r(packet, "CShockwave"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kFields, this)) {
            continue;
        }
        float f = 0.0f;
        switch (e.GetCommand()) {
        case SHOCKWAVE_TRIGGER_EVENT:
            // An entry without a string leaves the present trigger subscribed.
            if (e.GetString()) ResubscribeGameEventByName(this, &triggerId, e.GetString());
            break;
        case SHOCKWAVE_COUNT:
            if (e.GetFloat(&f)) {
                bool clamped = false;
                // The fraction is dropped, so 12.7 gives 12; a value the integer cannot hold is
                // clamped and logged.
                count = SaturatedFloatCast<std::int32_t>(f, &clamped);
                if (clamped) {
                    LogPrintf(LOG_WARNING, "CShockwave: count %g is not a whole number of particles, %d kept",
                              static_cast<double>(f), static_cast<int>(count));
                }
            }
            break;
        case SHOCKWAVE_SPEED:
            // Turns units per second into units per tick at 60 ticks a second: 300 becomes 5.
            if (e.GetFloat(&f)) speed = f / 60.0f;
            break;
        case SHOCKWAVE_CURVE:
            // Live particles read the old curve's entries: they go first.
            ParticleDetachOwner(this);
            curve.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        default:
            break;
        }
    }
}

void CShockwave::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        // The countdown is consulted only while repeat is set. A repeated ring starts at the
        // object's own position, a triggered one at the point worked out from the event data.
        if (repeat && ExplodeRepeatDue(&countdown)) {
            Emit(Vector3{matrix.pos.x, matrix.pos.y, matrix.pos.z});
        }
    } else if (triggerId && *eventId == triggerId) {
        Emit(ExplodeEventPoint(data, matrix));
    }
}

void CShockwave::Emit(const Vector3 &point) {
    // A count of 8 puts the particles 45 degrees apart, and the random start within one step turns
    // each ring a little differently. A count of 0 or less gives step 0 and the loop below does
    // not run.
    const float step = count > 0 ? kTwoPi / static_cast<float>(count) : 0.0f;
    float angle = RandomRange(0.0f, step);
    const Vector3 position = point + Vector3{0.0f, 5.0f, 0.0f};
    // At most a poolful: past it each particle only takes over one of the
    // ring's own (see Explode::Burst).
    const std::int32_t emitted = count < PARTICLE_POOL_SIZE ? count : PARTICLE_POOL_SIZE;
    for (std::int32_t n = 0; n < emitted; ++n) {
        ParticleNode *node = ParticleAlloc(nullptr);
        if (!node) {
            continue;
        }
        const std::int32_t j = RandWrapper() & 15;
        const float sa = angle == 0.0f ? 0.0f : std::sin(angle);
        const float ca = angle == 0.0f ? 1.0f : std::cos(angle);
        // The 0.01 is the square of the upward share 0.1, so the velocity's length comes out as
        // speed. At speed 5 the scale is about 4.98 and the rise about 0.5 per tick.
        const float scale = speed / std::sqrt(sa * sa + ca * ca + 0.01f);
        const float velocity[3] = {sa * scale, 0.1f * scale, ca * scale};
        ExplodeSubmitParticle(node, curve, j, PARTICLE_LAYER_NORMAL, position, velocity, this);
        angle += step;
    }
}
