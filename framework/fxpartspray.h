// "CFXPartSpray": the framework's general particle effect. Its particles live
// in its own tanks (PartSpraySystem). Level data names six messages that
// drive it: one each to fire a burst, move the particles on, draw them,
// enable or disable it, change its emission rate and attach it to a frame.
#ifndef FXPARTSPRAY_H
#define FXPARTSPRAY_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "partspraysystem.h"
#include "plcore/bamatrix.h"

class CCommandEntry;
struct RzDrawableAtomic;

// The commands of the "CFXPartSpray" section. Counts, frame numbers and
// indices are 32-bit integers; times are float seconds (kept in updates, 60 a
// second), angles float degrees.
enum FxPartSprayCommand : std::uint32_t {
    // Names of the six messages the spray answers (data types in the source).
    FX_SPRAY_RATE_MESSAGE = 0,
    FX_SPRAY_ENABLE_MESSAGE = 1,
    FX_SPRAY_ATTACH_MESSAGE = 2,
    FX_SPRAY_EMIT_MESSAGE = 3,
    FX_SPRAY_UPDATE_MESSAGE = 4,
    FX_SPRAY_RENDER_MESSAGE = 5,
    FX_SPRAY_RENDER_PRIORITY = 6,
    FX_SPRAY_RENDER_MODE = 7,
    FX_SPRAY_SOURCE_BLEND = 8,
    FX_SPRAY_DESTINATION_BLEND = 9,
    FX_SPRAY_POSITION = 10,            // three floats: the emitter's offset in its frame
    FX_SPRAY_ROLL = 11,                // the emitter turned about its z axis
    FX_SPRAY_PITCH = 12,               // then about its turned right axis
    FX_SPRAY_CAPACITY = 13,
    FX_SPRAY_EMIT_COUNT = 14,
    FX_SPRAY_EMIT_EXTRA = 15,          // a random number up to this is added
    FX_SPRAY_LIFE = 16,
    FX_SPRAY_LIFE_RANGE = 17,
    FX_SPRAY_JITTER = 18,              // three floats: along right, up and at
    FX_SPRAY_CONE_RIGHT = 19,          // spread of the direction from up towards right
    FX_SPRAY_CONE_AT = 20,             // then towards at
    FX_SPRAY_TEXTURE = 21,             // name of a texture of the atomic's materials
    FX_SPRAY_FRAME_GRID = 22,
    // The start values of the first phase.
    FX_SPRAY_START_SPEED = 23,
    FX_SPRAY_START_SPEED_SPREAD = 24,
    FX_SPRAY_START_GRAVITY = 25,
    FX_SPRAY_START_DRAG = 26,
    FX_SPRAY_START_COLOUR = 27,        // 0xAARRGGBB
    FX_SPRAY_START_RED_SPREAD = 28,
    FX_SPRAY_START_GREEN_SPREAD = 29,
    FX_SPRAY_START_BLUE_SPREAD = 30,
    FX_SPRAY_START_ALPHA_SPREAD = 31,
    FX_SPRAY_START_SIZE = 32,
    FX_SPRAY_START_SIZE_SPREAD = 33,
    FX_SPRAY_START_FRAME_MIN = 34,
    FX_SPRAY_START_FRAME_MAX = 35,
    // First command of the end values of the first phase (FxPartSprayGroupCommand).
    FX_SPRAY_END_GROUP = 36,
    FX_SPRAY_PHASE_CHANGE = 57,        // non-zero: particles change phase at the phase age
    FX_SPRAY_PHASE_AGE = 58,
    FX_SPRAY_CHILD_COUNT = 59,         // children born at the phase change
    FX_SPRAY_CHILD_EXTRA = 60,
    FX_SPRAY_CHILD_AGE_RANGE = 61,
    FX_SPRAY_CHILD_CONE_MIN = 62,
    FX_SPRAY_CHILD_CONE_MAX = 63,
    // First commands of the start and the end values of the second phase.
    FX_SPRAY_PHASE2_START_GROUP = 64,
    FX_SPRAY_PHASE2_END_GROUP = 83,
    FX_SPRAY_LAST_COMMAND = 103,
};

// One group of values after its first command. A "_ON" command switches the
// group's property on (non-zero) or off. The second phase's start group stops
// after FX_SPRAY_GROUP_FRAME_MAX, its frame range being where a particle starts.
enum FxPartSprayGroupCommand : std::uint32_t {
    FX_SPRAY_GROUP_SPEED_ON = 0,
    FX_SPRAY_GROUP_SPEED = 1,
    FX_SPRAY_GROUP_SPEED_SPREAD = 2,
    FX_SPRAY_GROUP_GRAVITY_ON = 3,
    FX_SPRAY_GROUP_GRAVITY = 4,
    FX_SPRAY_GROUP_DRAG_ON = 5,
    FX_SPRAY_GROUP_DRAG = 6,
    FX_SPRAY_GROUP_COLOUR_ON = 7,
    FX_SPRAY_GROUP_COLOUR = 8,               // 0xAARRGGBB
    FX_SPRAY_GROUP_RED_SPREAD = 9,
    FX_SPRAY_GROUP_GREEN_SPREAD = 10,
    FX_SPRAY_GROUP_BLUE_SPREAD = 11,
    FX_SPRAY_GROUP_ALPHA_SPREAD = 12,
    FX_SPRAY_GROUP_SIZE_ON = 13,
    FX_SPRAY_GROUP_SIZE = 14,
    FX_SPRAY_GROUP_SIZE_SPREAD = 15,
    FX_SPRAY_GROUP_FRAMES_ON = 16,
    FX_SPRAY_GROUP_FRAME_MIN = 17,
    FX_SPRAY_GROUP_FRAME_MAX = 18,
    FX_SPRAY_GROUP_FRAME_SPEED = 19,
    FX_SPRAY_GROUP_FRAME_SPEED_SPREAD = 20,
};

class CFXPartSpray : public CCommandHandler, public CEventHandler {
public:
    // The emitter atomic is made from the packet's attached resource and put
    // into the current world.
    explicit CFXPartSpray(const CCommandPacket &packet);
    ~CFXPartSpray() override;

    // "CSystemCommands" to the atomic, then the "CFXPartSpray" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

    PartSpraySystem &System() { return system_; }
    RzDrawableAtomic *Atomic() const { return atomic_; }

private:
    static const std::uint32_t kMessageCount = FX_SPRAY_RENDER_MESSAGE + 1;

    // A command that is not a plain member of the properties.
    void ApplyCommand(const CCommandEntry &entry);
    // A command of group 1, 2 or 3 by its place in the group's run.
    void ApplyGroupCommand(const CCommandEntry &entry, int group, std::uint32_t which);
    // The message named by command 0-5, linked anew.
    void Relink(std::uint32_t message, const char *name);
    void SetAngles(float pitch, float roll);
    void UpdateMatrix();
    RzNamedTexture *FindTexture(const char *name) const;

    RzDrawableAtomic *atomic_;
    bool localChanged_ = true;
    RzAffineMatrix local_;
    RzV3d localPosition_ = {0, 0, 0};
    float rollDegrees_ = 0.0f;
    float pitchDegrees_ = 0.0f;
    PartSpraySystem system_;
    CMessageRef messages_[kMessageCount];  // by command
    std::uint16_t renderPriority_ = 0;
};

#endif
