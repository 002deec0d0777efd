// "CEntity" over an attached atomic: the atomic cloned into the current
// world, placed by the system commands.
#ifndef ENTITYATOMIC_H
#define ENTITYATOMIC_H

#include "commandhandler.h"

struct RzDrawableAtomic;

class CEntityAtomic : public CCommandHandler {
public:
    explicit CEntityAtomic(const CCommandPacket &packet);
    ~CEntityAtomic() override;
    // System commands, then ENTITY_TRANSPARENT of the "CEntity" section: a
    // non-zero value adds the atomic to the transparency list, zero removes
    // it.
    void ApplyCommands(const CCommandPacket &packet) override;
    RzDrawableAtomic *Atomic() const { return atomic_; }

private:
    RzDrawableAtomic *atomic_;
};

#endif
