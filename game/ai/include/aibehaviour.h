// The base of the AI behaviour objects, the one record in which every search
// by name id (behaviour, strategy) is asked and answered, and the switch from
// an enemy's behaviour to the next.
#ifndef AIBEHAVIOUR_H
#define AIBEHAVIOUR_H

#include <cstdint>

#include "gameeventlistener.h"
#include "vector3.h"

class AiBehaviour;
class Cenemy1;
class strategy;

// What a search looks for.
enum AiLookupKind : std::uint32_t {
    AI_LOOKUP_BEHAVIOUR = 1,
    AI_LOOKUP_STRATEGY = 2,
    AI_LOOKUP_COVER = 3,  // a CoverQuery (cover.h)
};

// The data of a search by name id, sent as a game event. Other events may
// carry the same id with data of their own: an answerer writes only into a
// record whose tag and kind it checks first (AiLookupOf).
struct AiLookup {
    static constexpr std::uint32_t kTag = 0x4C496141u;  // "AiLL"
    std::uint32_t tag = kTag;
    AiLookupKind kind = AI_LOOKUP_BEHAVIOUR;
    AiBehaviour *answer = nullptr;        // behaviour search
    strategy *foundStrategy = nullptr;    // strategy search

    AiLookup() = default;
    explicit AiLookup(AiLookupKind lookupKind) : kind(lookupKind) {}
};
// The behaviour search under its older name.
using AiBehaviourQuery = AiLookup;

// The record behind event data when it is a search of that kind, else null.
AiLookup *AiLookupOf(void *data, AiLookupKind kind);

// Base of the AI behaviour objects: one per level entity, shared by every
// enemy that uses it; what belongs to one enemy lives in the enemy. A
// behaviour listens under its own id (a game-event id made from its name),
// so sending that id with an AiLookup finds it.
class AiBehaviour : public CGameEventListener {
public:
    // Every event a behaviour hears is a search by id.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override { FindById(eventId, data); }

    // When the id is the behaviour's and the data a behaviour search, the
    // behaviour writes itself into it.
    virtual void FindById(const std::uint32_t *eventId, void *data);
    // Once a frame on the enemy's timer behaviour.
    virtual void Tick(Cenemy1 *) {}
    // Once a frame on the current behaviour while the enemy acts.
    virtual void Run(Cenemy1 *) {}
    // The hero seen again after being lost: stimulus 4.
    virtual void OnTargetRegained(Cenemy1 *enemy);
    // The hero not seen for longer than the strategy remembers: stimulus 3.
    virtual void OnTargetLost(Cenemy1 *enemy);
    virtual void Exit(Cenemy1 *) {}
    // Before the strategy asks for the stimulus's behaviour; point may be null.
    virtual void OnStimulus(Cenemy1 *, std::int32_t, const Vector3 *) {}
    // The behaviour becomes current: lets go of the enemy's cover point and
    // stops its movement. Non-zero makes the behaviour before it the
    // enemy's previous one; meta behaviours switch on from here and answer 0.
    virtual int Enter(Cenemy1 *enemy);

    std::uint32_t BehaviourId() const { return behaviourId_; }

protected:
    ~AiBehaviour() = default;

private:
    friend void AiBehaviourSetName(AiBehaviour *, const char *);
    friend void AiBehaviourClearName(AiBehaviour *);
    std::uint32_t behaviourId_ = 0;
};

// Gives the behaviour the name's game-event id and listens under it (an id
// it had before is dropped; an empty name, "NULL" or "<NONE>" leaves it
// unnamed).
void AiBehaviourSetName(AiBehaviour *behaviour, const char *name);
// Unsubscribes the behaviour's own id and clears it.
void AiBehaviourClearName(AiBehaviour *behaviour);

// Makes the behaviour the enemy's current one: the enemy's script task is
// killed, the old behaviour exits, the new one enters. Null does nothing.
// Asked inside a script task, the switch waits for the enemy's next update.
// A chain of behaviours that switch on from their Enter stops after 16
// switches (a loop in the level's data), logged.
void SwitchBehaviour(Cenemy1 *enemy, AiBehaviour *behaviour);
// Finds the behaviour of the id and switches to it: 1, or 0 when none answers
// or it is current already (its script runs on). Asked inside a script task,
// it becomes a request for the enemy's next update (0).
int SwitchBehaviourById(Cenemy1 *enemy, std::uint32_t behaviourId);

// A behaviour script, run as a script task of the enemy with its data.
using AiBehaviourScript = void (*)(Cenemy1 *enemy, void *data);

#endif
