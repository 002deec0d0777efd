// Stand-in for the enemy AI's script-task switcher, its behaviour objects
// and the enemy calls that other subsystems make, until the AI exists.
#ifndef AISTANDIN_H
#define AISTANDIN_H

#include <cstdint>

#include "gameeventlistener.h"
#include "vector3.h"

class Cenemy1;
class FysxRope;

void TaskSystemInit();
void TaskResetFreeList();

// Tells the enemies near the point of a noise (an explosion); the source
// (null: none) is the noise's maker. Nothing while there are no enemies.
void AlertEnemiesToNoise(const Vector3 *point, void *source);
// Warns the enemies within the squared radius of the point that the grenade
// will go off there. Nothing while there are no enemies.
void WarnEnemiesOfGrenade(const Vector3 *point, float radiusSquared, void *grenade);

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

// id := the game-event id of the name; the behaviour is subscribed under it
// (an earlier id is unsubscribed).
void AiBehaviourSetName(AiBehaviour *behaviour, const char *name);
// Unsubscribes the behaviour's own id and clears it.
void AiBehaviourClearName(AiBehaviour *behaviour);

// A behaviour script, run as a script task of the enemy with its data.
using AiBehaviourScript = void (*)(Cenemy1 *enemy, void *data);

// The enemy, as far as other subsystems call it. No enemy exists yet: the
// calls keep what they are told, so that the scripts that use them can be
// followed.
class Cenemy1 {
public:
    const Vector3 *GetPosition() const { return &position; }
    // Asks for the behaviour with this id at the next update; ignored for id
    // 0 or the current behaviour's id.
    bool RequestBehaviour(std::uint32_t behaviourId);
    // Movement history set to the present position.
    void ResetMovement();
    // Runs the script as a script task unless the enemy is inactive or a
    // script task of it is alive; answers the task handle or 0. With no task
    // switcher yet, the script runs to its end at once.
    int StartBehaviourScript(AiBehaviourScript script, void *data);
    // Rides the rope from its top to the target parameter, then lets go.
    // Without the enemy's animations the enemy is put at the target point.
    void SlideDownRope(FysxRope *rope, float target);
    // The running script task's handle (−1: none).
    int *TaskHandle() { return &taskHandle; }

    bool active = true;
    Vector3 position = {0.0f, 0.0f, 0.0f};
    std::uint32_t currentBehaviourId = 0;
    std::uint32_t requestedBehaviourId = 0;
    int taskHandle = -1;
    bool movementReset = false;
};

// The running script task ends itself: its handle becomes −1.
void TaskExit(int *taskHandle);

#endif
