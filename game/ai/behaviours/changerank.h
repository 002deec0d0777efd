// "changeRank": a behaviour whose script gives the enemy a rank, then asks
// for the next behaviour.
#ifndef CHANGERANK_H
#define CHANGERANK_H

#include <cstdint>

#include "aibehaviour.h"
#include "commandhandler.h"

class changeRank : public CCommandHandler, public AiBehaviour {
public:
    ~changeRank() override;
    // Command 0 the name, 1 the rank (outside 0..7: 0), 2 the next behaviour.
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;
    std::int32_t rank = 0;

private:
    static void Script(Cenemy1 *enemy, void *self);
};

#endif
