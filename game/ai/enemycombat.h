// Helpers the enemy's aiming, firing, grenade, cover and action code share:
// the recent-sighting test, posture animations, one walking step, the
// grenade arc search, speech by category and the hero as the weapons see it.
#ifndef ENEMYCOMBAT_H
#define ENEMYCOMBAT_H

#include <cstdint>

#include "enemy.h"

// The hero was sensed less than 3 s ago.
inline bool EnemySawHeroRecently(const Cenemy1 *enemy) { return enemy->timeSinceHeroSensed < 3.0f; }

// The animation of a posture (0 idle, 1 forward, 2 walk, 3 back, 4 left,
// 5 right, 6 and 8 shoot, 7 reload), standing or crouched.
std::int32_t EnemyPostureAnimation(Cenemy1 *enemy, int posture);
// One frame of moving toward the target at the walking speed (run: the
// running animation; panic: the panicked run).
void EnemyMoveTowards(Cenemy1 *enemy, const Vector3 *target, const Vector3 *from, int run, int panic);
// The grenade arc search from the release point toward the target: the
// arc whose landing comes nearest the target among those whose probe
// sphere reaches the hero and no enemy, with a clear line to the landing.
// False when there is none.
bool EnemyChooseGrenadeArc(const Vector3 &release, const Vector3 &target, float pitch, float baseYaw, float *yaw,
                           float *speed, Vector3 *landing);

// The enemy says a random cue of the category's list (enemyspeech.cpp):
// categories 0 to 9 and 11 to 13 take their own list, 14 the third grenade
// cue; any other category is logged and nothing is said.
void EnemySay(Cenemy1 *enemy, int category);

// The one hero's state as the enemies' weapons read it: whether a hero
// exists (its chest point answers), whether its controls are on, and its
// dive times (0 and 100 without a hero). Replaced by tests.
struct EnemyHeroView {
    bool exists;
    bool controlsEnabled;
    float diveTime;
    float noDiveTime;
};
extern EnemyHeroView (*EnemyReadHero)();

#endif
