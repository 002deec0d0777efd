// The base of the AI behaviour objects, and how one is found by its name.
#ifndef AIBEHAVIOUR_H
#define AIBEHAVIOUR_H

#include <cstdint>

#include "gameeventlistener.h"

class Cenemy1;

// The data of a search for a behaviour by id: the behaviour with that id
// writes itself into the answer.
class AiBehaviour;
struct AiBehaviourQuery {
    AiBehaviour *answer = nullptr;
};

// Base of the AI behaviour objects. A behaviour is subscribed to its own id
// (a game-event id made from its name), so sending that id with an
// AiBehaviourQuery finds it.
class AiBehaviour : public CGameEventListener {
public:
    // Every event a behaviour hears is a search by id.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override { FindById(eventId, data); }

    // When the id is the behaviour's, it writes itself into the query.
    virtual void FindById(const std::uint32_t *eventId, void *data);
    virtual void Tick() {}
    virtual void Run(Cenemy1 *) {}
    virtual void OnTargetRegained(Cenemy1 *) {}
    virtual void OnTargetLost(Cenemy1 *) {}
    virtual void Exit(Cenemy1 *) {}
    virtual void OnStimulus(Cenemy1 *, std::int32_t) {}
    virtual void Enter(Cenemy1 *) {}

    std::uint32_t BehaviourId() const { return behaviourId_; }

protected:
    ~AiBehaviour() = default;

private:
    friend void AiBehaviourSetName(AiBehaviour *, const char *);
    friend void AiBehaviourClearName(AiBehaviour *);
    std::uint32_t behaviourId_ = 0;
};

// Gives the behaviour the name's game-event id and listens under it (an id
// it had before is dropped).
void AiBehaviourSetName(AiBehaviour *behaviour, const char *name);
// Unsubscribes the behaviour's own id and clears it.
void AiBehaviourClearName(AiBehaviour *behaviour);

// A behaviour script, run as a script task of the enemy with its data.
using AiBehaviourScript = void (*)(Cenemy1 *enemy, void *data);

#endif
