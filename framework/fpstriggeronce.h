// "FPSTriggerOnce": the first touch broadcasts the target message, asks every
// handler of the kill message and the trigger itself to go at the end of the
// tick; later touches do nothing.
#ifndef FPSTRIGGERONCE_H
#define FPSTRIGGERONCE_H

#include "commandhandler.h"
#include "eventhandler.h"

struct RzDrawableAtomic;

class FPSTriggerOnce : public CEventHandler, public CCommandHandler {
public:
    explicit FPSTriggerOnce(const CCommandPacket &packet);
    ~FPSTriggerOnce() override;
    // "FPSTriggerOnce": 0 touch name, 1 target name, 2 kill name; then the
    // system commands to the atomic.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    void Fire();

private:
    CMessageRef touch_;
    CMessageRef target_;
    CMessageRef kill_;
    RzDrawableAtomic *atomic_;
};

#endif
