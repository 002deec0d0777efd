// The enemy as the rest of the game calls it, and the calls that tell the
// enemies of noises and grenades.
#ifndef ENEMY_H
#define ENEMY_H

#include <cstdint>

#include "aibehaviour.h"
#include "vector3.h"

class FysxRope;

// Tells the enemies near the point of a noise (an explosion); the source
// (null: none) is the noise's maker.
void AlertEnemiesToNoise(const Vector3 *point, void *source);
// Warns the enemies within the squared radius of the point that the grenade
// will go off there.
void WarnEnemiesOfGrenade(const Vector3 *point, float radiusSquared, void *grenade);

// The enemy, as far as other subsystems call it.
class Cenemy1 {
public:
    const Vector3 *GetPosition() const { return &position; }
    // Asks to switch to the behaviour with this id when the enemy next
    // updates; a zero id or the behaviour running now asks nothing.
    bool RequestBehaviour(std::uint32_t behaviourId);
    // Movement history set to the present position.
    void ResetMovement();
    // Runs the script as a script task unless the enemy is inactive or a
    // script task of it is alive; answers the task handle or 0.
    int StartBehaviourScript(AiBehaviourScript script, void *data);
    // Rides the rope from its top to the target parameter, then lets go.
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

#endif
