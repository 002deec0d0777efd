// "FPSExamplePickup": answers whoever touches it ("ACTN_PLAYERTOUCH", data
// the toucher's handler) with "FPS_Example_Pickup" and itself; it stays.
#ifndef FPSEXAMPLEPICKUP_H
#define FPSEXAMPLEPICKUP_H

#include "commandhandler.h"
#include "eventhandler.h"
#include "fwtouch.h"

struct RzDrawableAtomic;

class FPSExamplePickup : public CEventHandler, public CCommandHandler {
public:
    explicit FPSExamplePickup(const CCommandPacket &packet);
    ~FPSExamplePickup() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

private:
    RzDrawableAtomic *atomic_;
    CMessageRef answer_;
    TouchEntry touchEntry_;  // on the touch list while it has an atomic
};

#endif
