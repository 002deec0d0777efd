// "CDustStorm": fills a box round a placed point, or round the hero, with
// drifting dust particles while it is switched on (game events, a timer or
// the visibility boxes). Its particles face the camera or lie in planes
// round a fixed axis (axis-facing groups).
#ifndef DUSTSTORM_H
#define DUSTSTORM_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "particlelifecurve.h"
#include "particlesource.h"
#include "plcore/bamatrix.h"

// The commands of the "CDustStorm" section.
enum DustStormCommand : std::uint32_t {
    DUST_STORM_FOLLOW_HERO = 0,             // int
    DUST_STORM_FOLLOW_DISTANCE = 1,         // float
    DUST_STORM_RUN = 2,                     // int
    DUST_STORM_ON_EVENT = 3,                // name
    DUST_STORM_OFF_EVENT = 4,               // name
    DUST_STORM_TIMED = 5,                   // int
    DUST_STORM_DURATION = 6,                // float, seconds
    DUST_STORM_KEEP_PARTICLES = 7,          // int
    DUST_STORM_RIGHT_SIZE = 8,              // float: the spawn box along the matrix rows
    DUST_STORM_RIGHT_SPREAD = 9,            // float
    DUST_STORM_AT_SIZE = 10,                // float
    DUST_STORM_AT_SPREAD = 11,              // float
    DUST_STORM_UP_SIZE = 12,                // float
    DUST_STORM_UP_SPREAD = 13,              // float
    DUST_STORM_DIRECTION_RADIUS = 14,       // float
    DUST_STORM_DIRECTION_VERTICAL = 15,     // float
    DUST_STORM_SPEED = 16,                  // float, units per second
    DUST_STORM_SPEED_SPREAD = 17,           // float
    DUST_STORM_LIFE = 18,                   // float, seconds
    DUST_STORM_LIFE_SPREAD = 19,            // float
    DUST_STORM_SPIN = 20,                   // float, degrees per second
    DUST_STORM_SPIN_SPREAD = 21,            // float
    DUST_STORM_ROTATION = 22,               // float, degrees
    DUST_STORM_ROTATION_SPREAD = 23,        // float
    DUST_STORM_RANDOM_SPIN_DIRECTION = 24,  // int
    DUST_STORM_GROUP_LAYER = 25,            // int
    DUST_STORM_GROUP_MAXIMUM = 26,          // int
    DUST_STORM_TEXTURE = 27,                // name
    DUST_STORM_SOURCE_BLEND = 28,           // int, blend index
    DUST_STORM_DESTINATION_BLEND = 29,      // int, blend index
    DUST_STORM_FACING = 30,                 // int: 0 camera, 1-3 about y, x, z
    DUST_STORM_MATRIX_ROTATION = 31,        // int
    DUST_STORM_OWN_GROUP = 32,              // int
    DUST_STORM_SOUND_AT_LISTENER = 33,      // int
    DUST_STORM_SOUND = 34,                  // name
    DUST_STORM_MATRIX_QUERY_EVENT = 35,     // name
    DUST_STORM_MANAGED = 36,                // int: the visibility boxes switch it
    DUST_STORM_UNUSED_WORD = 37,            // int, accepted and ignored
    DUST_STORM_EXTENT_X = 38,               // float, box extent
    DUST_STORM_EXTENT_Y = 39,               // float
    DUST_STORM_EXTENT_Z = 40,               // float
    DUST_STORM_RATE = 46,                   // float, particles per second
    DUST_STORM_FIXED_SIZE = 47,             // int
    DUST_STORM_FIXED_WIDTH = 48,            // float
    DUST_STORM_FIXED_HEIGHT = 49,           // float
    DUST_STORM_LIFE_CURVE = 50,             // attribute block
};

class CDustStorm : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Switched off; subscribes "RunTick", "DustStormOn", "DustStormOff" and
    // "GetDustStormPtr".
    explicit CDustStorm(const CCommandPacket &packet);
    // Unsubscribes, stops its sound, detaches its live particles (they die
    // at their next update), then releases texture and group.
    ~CDustStorm() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Particles of this tick: one per whole interval in the accumulator.
    void Emit();
    void On();
    void Off();
    // Box corners (centre ± 1) × extents, per axis.
    void UpdateBox();
    bool BoxOverlaps(const float minimum[3], const float maximum[3]) const;

    bool IsRunning() const { return running_ != 0; }
    bool IsManaged() const { return managed_ != 0; }
    ParticleGroup *Group() const { return groupSlot_.group; }
    const ParticleLifeCurve &Curve() const { return curve_; }
    RzAffineMatrix *MatrixSlot() { return &matrix_; }
    float Interval() const { return interval_; }
    std::int32_t SoundHandle() const { return soundHandle_; }

    // The update of dust particles (state: ParticleDustState).
    static std::uint8_t ParticleUpdate(ParticleNode *node);

private:
    // Stops the playing sound and plays the sound id at the storm centre
    // (or at the listener), keeping the new handle.
    void StartSound();
    // Switches the playing sound's looping off, stops it, forgets it.
    void EndSound();

    std::int32_t followHero_ = 0;
    float followDistance_ = 0;
    std::int32_t running_ = 0;
    std::int32_t timed_ = 0;
    float duration_ = 0;
    float elapsed_ = 0;
    std::int32_t keepParticles_ = 0;
    // The spawn box: its size along the matrix's right, at and up rows,
    // each with a spread.
    float rightSize_ = 0;
    float rightSpread_ = 0;
    float atSize_ = 0;
    float atSpread_ = 0;
    float upSize_ = 0;
    float upSpread_ = 0;
    float directionRadius_ = 0;
    float directionVertical_ = 0;
    float speed_ = 0;
    float speedSpread_ = 0;
    float life_ = 0;
    float lifeSpread_ = 0;
    float spin_ = 0;
    float spinSpread_ = 0;
    float rotation_ = 0;
    float rotationSpread_ = 0;
    std::int32_t randomSpinDirection_ = 0;
    float interval_ = 0;
    float accumulator_ = 0;
    std::int32_t fixedSize_ = 0;
    ParticleLifeCurve curve_;
    RzAffineMatrix matrix_;
    std::uint32_t onId_ = 0;
    std::uint32_t offId_ = 0;
    std::uint32_t matrixQueryId_ = 0;
    std::uint32_t getPtrId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::int32_t soundHandle_ = -1;
    std::int32_t soundId_ = -1;
    std::int32_t atListener_ = 0;
    // Its group; the fixed width and height of axis-facing groups are also
    // the size of every particle with the fixed-size flag.
    ParticleGroupSlot groupSlot_;
    std::int32_t matrixRotation_ = 0;
    std::int32_t managed_ = 1;
    ParticleSourceBox sourceBox_;
};

#endif
