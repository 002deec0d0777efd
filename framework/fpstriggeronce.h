// "FPSTriggerOnce": the first touch broadcasts the target message, asks every
// handler of the kill message and the trigger itself to go at the end of the
// tick; later touches do nothing.
#ifndef FPSTRIGGERONCE_H
#define FPSTRIGGERONCE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "fwtouch.h"

struct RzDrawableAtomic;

// The commands of the "FPSTriggerOnce" section: message names.
enum FpsTriggerOnceCommand : std::uint32_t {
    FPS_TRIGGER_ONCE_TOUCH_MESSAGE = 0,   // fires the trigger
    FPS_TRIGGER_ONCE_TARGET_MESSAGE = 1,  // broadcast when it fires
    FPS_TRIGGER_ONCE_KILL_MESSAGE = 2,    // its handlers are deleted when it fires
};

class FPSTriggerOnce : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTriggerOnce(const CCommandPacket &packet);
    ~FPSTriggerOnce() override;
    // The "FPSTriggerOnce" section, then the system commands to the atomic.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void Fire();

private:
    CMessageRef touch_;
    CMessageRef target_;
    CMessageRef kill_;
    RzDrawableAtomic *atomic_;
    TouchEntry touchEntry_;  // on the touch list while it has an atomic
};

#endif
