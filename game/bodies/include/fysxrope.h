// "FysxRope": a level rope hanging from its placement, simulated in the
// "Rope" list and drawn as a textured ribbon. It stays still until command
// 1 or its activation event; then it swings (falling open from a coil when
// asked) until it rests. Enemy code slides along it by a parameter that
// runs from 0 at the anchor to 1 at the last particle, and hangs loads on
// it. Named as a behaviour, the rope gets a rider from the system that
// registered one (the enemies' slide lives there, not here).
#ifndef FYSXROPE_H
#define FYSXROPE_H

#include <cstdint>

#include "commandhandler.h"
#include "fysxropebody.h"
#include "gameeventlistener.h"

class FysxRope;
struct RzClumpModel;

// What a system above physics hangs on a rope the level names as a
// behaviour; the rope owns it and deletes it before itself.
class FysxRopeRider {
public:
    virtual ~FysxRopeRider() = default;
    // The name from command 11 (given again when the command comes again).
    virtual void SetName(const char *name) = 0;
};

// Makes the rider of a rope (null: none). One factory; a later one replaces
// it, null removes it; the one before is returned.
using FysxRopeRiderFactory = FysxRopeRider *(*)(FysxRope *rope);
FysxRopeRiderFactory FysxRopeSetRiderFactory(FysxRopeRiderFactory factory);

// The "FysxRope" section.
enum FysxRopeCommand : std::uint32_t {
    FYSX_ROPE_ACTIVATION_EVENT = 0,
    FYSX_ROPE_ACTIVE = 1,  // non-zero: live (coiled when asked), zero: still
    FYSX_ROPE_COLLIDE_WITH_WORLD = 2,
    FYSX_ROPE_COIL_ON_ACTIVATE = 3,
    FYSX_ROPE_SEGMENTS = 4,
    FYSX_ROPE_LENGTH = 5,  // × 10
    FYSX_ROPE_WIDTH = 6,   // × 10
    FYSX_ROPE_BEND_STIFFNESS = 7,
    FYSX_ROPE_COLOUR = 8,  // 0xAARRGGBB
    FYSX_ROPE_TEXTURE = 9,
    FYSX_ROPE_TEXTURE_REPEAT = 10,
    FYSX_ROPE_BEHAVIOUR_NAME = 11,
    FYSX_ROPE_NEXT_BEHAVIOUR_EVENT = 12,
    FYSX_ROPE_SLIDE_TARGET = 13,  // the rope parameter where a sliding enemy stops
};

class FysxRope : public CCommandHandler, public CGameEventListener {
public:
    // The clump from the packet carries the placement; it is taken out of
    // its world and never drawn. The body is inactive with two particles.
    explicit FysxRope(const CCommandPacket &packet);
    // Deletes the rider, unsubscribes the activation event, empties the
    // ribbon queue (it points into the particles), destroys the body and
    // the clump.
    ~FysxRope() override;
    // "CSystemCommands" 1: the clump frame and the anchor. Then the
    // "FysxRope" section; its segment count gives 2 to 32 particles.
    void ApplyCommands(const CCommandPacket &packet) override;
    // The activation event makes an inactive rope live (coiled when asked).
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The rider made when the rope was named (null: unnamed, or no factory).
    FysxRopeRider *Rider() const { return rider_; }

    // What a rider uses of the rope.
    void ParamToSegment(float t, std::uint32_t *k, float *f) const { body_.ParamToSegment(t, k, f); }
    Vector3 GetPointAt(float t) const { return body_.GetPointAt(t); }
    // t + FrameTime × speed / length, clamped to 0..1.
    float AdvanceSlide(float t, float speed) const;
    void AttachLoad(float weight, float t) { body_.AttachLoad(weight, t); }
    void AddLoadForce(const Vector3 &force) { body_.AddLoadForce(force); }

    FysxRopeBody &Body() { return body_; }
    const FysxRopeBody &Body() const { return body_; }
    float SlideTarget() const { return slideTarget_; }
    std::uint32_t NextBehaviourId() const { return nextBehaviourId_; }

private:
    RzClumpModel *clump_;
    FysxRopeBody body_;
    std::int32_t coilOnActivate_;
    std::uint32_t nextBehaviourId_;
    std::uint32_t activationEventId_;
    float slideTarget_;
    FysxRopeRider *rider_;
};

#endif
