// The enemies' footsteps: one listener of the bodies' step events for all
// enemies, raising dust where the ground under the stepping enemy calls for
// it. Enemy steps make no sound.
#ifndef ENEMYFOOTSTEPS_H
#define ENEMYFOOTSTEPS_H

#include <cstdint>

// Subscribes the listener to "V_R_step" and "V_L_step" (a listener already
// subscribed is subscribed afresh, never twice) and forgets any ground
// stored before.
void EnemyFootstepsStart();
// Unsubscribes it: steps then raise nothing.
void EnemyFootstepsStop();
// The surface word of the ground under the enemy whose body is about to be
// animated: its steps in that animation are judged by this ground.
void EnemyFootstepsSetGround(std::uint32_t surfaceWord);

#endif
