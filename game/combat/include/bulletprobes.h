// Probes and tests around bullet messages: the enemies' line-of-fire and
// explosion probes, and the tests receivers run on a message against a
// physics body.
#ifndef BULLETPROBES_H
#define BULLETPROBES_H

#include <cstdint>

#include "bulletmessage.h"
#include "shothit.h"

class FysxObject;

// Asks a probe ray as a line of fire. 4 when nobody claims it (end
// unchanged); otherwise end is pulled back to the claimed hit and the
// claiming target's type is returned (ShootableTarget::GetTargetType: the
// hero 0, an enemy 1, breakables 2 or 3, anything else 4).
int CheckLineOfFire(const Vector3 *start, Vector3 *end, const BulletShooter *shooter);
// Asks whom a probe sphere reaches (the hero, an enemy), then sends it as
// "BulletExplosion" news at the centre.
BlastReach BroadcastExplosion(const Vector3 *centre, float radius);

// A message against a body with proxies. Spheres: 2 when the sphere reaches
// the body's position (vertical distance counted double), else 0. Rays: 0
// when the ray passes outside the body's cylinder (radius 10, height 20);
// 1 + heavy for a hit nearer than hit's (its fraction and, for a part, its
// hit part updated); 1 for a ray that passed near without hitting. A far
// probe is claimed by the cylinder alone. The caller records itself as the
// target. A null hit stands for "nothing nearer yet".
int TestBulletAgainstProxies(const BulletMessage *message, FysxObject *body, ShotHit *hit);
// True when the message's segment passes within sqrt(factor) × the body's
// bounding radius of its centre.
bool TestBulletAgainstBounds(const BulletMessage *message, const FysxObject *body, float factor);

#endif
