// "BasicEmitter": a particle source placed in the level. Each particle
// leaves along the emitter's up axis, tilted at random inside a cone, and
// plays a baked life curve; the emitter sprays every tick while subscribed
// to the tick, and once per burst event. Managed emitters are switched by
// the visibility boxes as the viewer moves.
#ifndef BASICEMITTER_H
#define BASICEMITTER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "particlelifecurve.h"
#include "particlesource.h"
#include "plcore/bamatrix.h"

// The commands of the "BasicEmitter" section.
enum BasicEmitterCommand : std::uint32_t {
    BASIC_EMITTER_START_EVENT = 0,             // name
    BASIC_EMITTER_BURST_EVENT = 1,             // name
    BASIC_EMITTER_RUN = 2,                     // int: start (non-zero) or stop
    BASIC_EMITTER_TIMED = 3,                   // int
    BASIC_EMITTER_DURATION = 4,                // float, seconds
    BASIC_EMITTER_RATE = 5,                    // float, particles per second
    BASIC_EMITTER_SPEED = 6,                   // float, units per second
    BASIC_EMITTER_CONE_ANGLE = 7,              // float, degrees
    BASIC_EMITTER_FACING_TEST = 8,             // int
    BASIC_EMITTER_SPIN = 9,                    // float, degrees per second
    BASIC_EMITTER_SPIN_SPREAD = 10,            // float
    BASIC_EMITTER_ROTATION = 11,               // float, degrees
    BASIC_EMITTER_ROTATION_SPREAD = 12,        // float
    BASIC_EMITTER_RANDOM_SPIN_DIRECTION = 13,  // int
    BASIC_EMITTER_ADDITIVE = 14,               // int: particle layer additive when non-zero
    BASIC_EMITTER_LIFE_CURVE = 15,             // attribute block
    BASIC_EMITTER_GROUP_LAYER = 16,            // int
    BASIC_EMITTER_GROUP_MAXIMUM = 17,          // int
    BASIC_EMITTER_TEXTURE = 18,                // name
    BASIC_EMITTER_SOURCE_BLEND = 19,           // int, blend index
    BASIC_EMITTER_DESTINATION_BLEND = 20,      // int, blend index
    BASIC_EMITTER_OWN_GROUP = 21,              // int
    BASIC_EMITTER_MANAGED = 22,                // int: the visibility boxes switch it
    BASIC_EMITTER_UNUSED_WORD = 23,            // int, accepted and ignored
    BASIC_EMITTER_EXTENT_X = 24,               // float, box extent
    BASIC_EMITTER_EXTENT_Y = 25,               // float
    BASIC_EMITTER_EXTENT_Z = 26,               // float
    BASIC_EMITTER_SOUND = 27,                  // name (only "Torch" is taken)
    BASIC_EMITTER_SOUND_MINIMUM = 28,          // float, distance
    BASIC_EMITTER_SOUND_MAXIMUM = 29,          // float, distance
    BASIC_EMITTER_SOUND_LOOP = 30,             // int
    BASIC_EMITTER_SOUND_ON = 31,               // int
    BASIC_EMITTER_SOUND_ON_EVENT = 32,         // name
    BASIC_EMITTER_SOUND_OFF_EVENT = 33,        // name
};

class BasicEmitter : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Subscribes "GetBasicEmitterPtr".
    explicit BasicEmitter(const CCommandPacket &packet);
    // Unsubscribes its events, stops, detaches its live particles (they die
    // at their next update), then releases texture and group.
    ~BasicEmitter() override;

    // "CSystemCommands" 1 (the matrix), then the "BasicEmitter" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Emission of one tick or burst along direction (emitter-local, the cone
    // is round it): the rate accumulator decides how many.
    void Emit(const float direction[3]);
    // Subscribe to / unsubscribe from "RunTick" when not already so.
    void Start();
    void Stop();
    // Box corners (position ± 1) × extents, per axis.
    void UpdateBox();
    // True when the box corners overlap [minimum, maximum] (faces inclusive).
    bool BoxOverlaps(const float minimum[3], const float maximum[3]) const;

    bool IsRunning() const { return running_ != 0; }
    bool IsManaged() const { return managed_ != 0; }
    ParticleGroup *Group() const { return groupSlot_.group; }
    const ParticleLifeCurve &Curve() const { return curve_; }
    const RzAffineMatrix &Matrix() const { return matrix_; }
    float Accumulator() const { return accumulator_; }
    std::int32_t SourceBlend() const { return groupSlot_.sourceBlend; }
    std::int32_t DestinationBlend() const { return groupSlot_.destinationBlend; }
    std::int32_t SoundHandle() const { return soundHandle_; }

private:
    void SetPosition(const float position[3]);
    // Stops the playing sound and, when `start`, plays the sound id at the
    // emitter (the new handle kept), else forgets the handle.
    void RestartSound(bool start);

    std::uint32_t getPtrId_ = 0;
    std::uint32_t startId_ = 0;
    std::uint32_t burstId_ = 0;
    std::uint32_t soundOnId_ = 0;
    std::uint32_t soundOffId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::int32_t running_ = 0;
    std::int32_t timed_ = 0;
    float timer_ = 0;
    float timerStart_ = 0;
    std::int32_t facingTest_ = 0;
    ParticleGroupSlot groupSlot_;
    ParticleLifeCurve curve_;
    RzAffineMatrix matrix_;
    float accumulator_ = 0;
    float ratePerTick_ = 0;
    float speed_ = 1.0f;
    float coneAngle_ = 0.17453292f;
    std::int32_t layer_ = 0;
    float spin_ = 0;
    float spinSpread_ = 0;
    float rotation_ = 0;
    float rotationSpread_ = 0;
    std::int32_t randomSpinDirection_ = 0;
    std::int32_t managed_ = 1;
    ParticleSourceBox sourceBox_;
    std::int32_t soundHandle_ = -1;
    std::int32_t soundId_ = -1;
    std::int32_t soundOn_ = 0;
    float soundMinimum_ = 5000.0f;
    float soundMaximum_ = 10000.0f;
    std::int32_t soundLoop_ = 1;
};

#endif
