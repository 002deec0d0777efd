// The meta behaviours: they do their work when entered, switch the enemy on
// to another behaviour from there and answer 0, so the switch into them
// records no previous behaviour.
#ifndef METABEHAVIOURS_H
#define METABEHAVIOURS_H

#include <cstdint>

#include "aibehaviour.h"
#include "commandhandler.h"

// A named meta behaviour: its section's command 0 names it.
class MetaBehaviour : public CCommandHandler, public AiBehaviour {
public:
    ~MetaBehaviour() override;

protected:
    // Command 0 of the class's section names the behaviour; the other
    // commands go to ApplyCommand.
    void ApplySection(const CCommandPacket &packet, const char *className);
    virtual void ApplyCommand(std::uint32_t, const char *) {}
};

// "changeStrategy": puts the enemy on the named strategy (none: its own),
// then switches to the next behaviour.
class changeStrategy : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "changeStrategy"); }
    int Enter(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;
    std::uint32_t strategyId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "changeCoverGroup": stops the enemy, lets go of its cover point, gives it
// the cover group, then switches to the next behaviour.
class changeCoverGroup : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "changeCoverGroup"); }
    int Enter(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;
    std::uint32_t coverGroupId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "lastBehavior": goes back to the enemy's previous behaviour (none, or
// itself: nothing happens).
class lastBehavior : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "lastBehavior"); }
    int Enter(Cenemy1 *enemy) override;
};

#endif
