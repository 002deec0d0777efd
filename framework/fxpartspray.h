// "CFXPartSpray": the framework's general particle effect. Its particles live
// in its own tanks (PartSpraySystem); six messages named by its level data
// make it emit a burst, advance a step, draw, switch on or off, scale its
// emission and follow a frame.
#ifndef FXPARTSPRAY_H
#define FXPARTSPRAY_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "partspraysystem.h"
#include "plcore/bamatrix.h"

struct RzDrawableAtomic;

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
    enum { kRate, kEnable, kAttach, kEmit, kUpdate, kRender, kMessages };
    void Relink(int which, const char *name);
    void SetAngles(float a, float b);
    void UpdateMatrix();
    RzNamedTexture *FindTexture(const char *name) const;

    RzDrawableAtomic *atomic_;
    bool localChanged_ = true;
    RzAffineMatrix local_;
    RzV3d localPosition_ = {0, 0, 0};
    float angles_[2] = {0, 0};  // commands 11 and 12, degrees
    PartSpraySystem system_;
    CMessageRef messages_[kMessages];
    std::uint16_t renderPriority_ = 0;
};

#endif
