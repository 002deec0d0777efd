// The gunship of the game level: a "helicopter" hovering high over the far
// end of the hero's course (x 60, 250 along it, 120 over the ground), its
// rotor turning in a 4 s loop, its two gun pods "fire" and "fire1" facing
// the hero's start, and the dust its gun raises from the ground below.
// The gun is off until "HelicopterGunOn" (and off again at
// "HelicopterGunOff"); once on it fires twice a second from 0.5 s to 3.5 s
// of each loop while the hero is within 0.8 rad of where its pods point.
// A hidden box on the course ahead of the start, left of the enemies'
// rows, sends the two events as the hero walks in and out of it: the
// stretch where the pods' aim reaches him.
#ifndef SAMPLEHELICOPTER_H
#define SAMPLEHELICOPTER_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Where the gunship hovers and which way it faces (radians about y).
extern const float kHelicopterPosition[3];
extern const float kHelicopterTurn;

// The gun's zone: its box's centre and half sizes.
extern const float kHelicopterZoneCentre[3];
extern const float kHelicopterZoneHalf[3];

// The model, its clip and the entities (ids firstId, firstId + 1).
// False when the model could not be made.
bool AddHelicopter(LevelWriter &level, std::int32_t firstId);
// The box that switches the gun on and off (the "boxTrigger" `id`).
void AddHelicopterGunZone(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
