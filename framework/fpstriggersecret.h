// "FPSTriggerSecret": the first touch ("ACTN_PLAYERTOUCH") takes it and its
// atomic away at the end of the tick.
#ifndef FPSTRIGGERSECRET_H
#define FPSTRIGGERSECRET_H

#include "commandhandler.h"
#include "eventhandler.h"
#include "fwtouch.h"

struct RzDrawableAtomic;

class FPSTriggerSecret : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTriggerSecret(const CCommandPacket &packet);
    ~FPSTriggerSecret() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

private:
    RzDrawableAtomic *atomic_;
    TouchEntry touchEntry_;  // on the touch list while it has an atomic
};

#endif
