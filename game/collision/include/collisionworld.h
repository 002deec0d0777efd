// The world part of the collision queries: the world line, stick and
// sphere-slide queries, through the world and seam of the collision state.
#ifndef COLLISIONWORLD_H
#define COLLISIONWORLD_H

#include "collisionstate.h"
#include "rzpcollis.h"
#include "vector3.h"

struct RzBspWorld;
struct FysxLineQuery;
struct FysxThickLineQuery;

// Collision().CollisionWorld, else MainWorld (null when neither exists).
RzBspWorld *CollGetWorld();

// Line against the world triangles (surface flags & mask skip a triangle;
// degenerate triangles never hit). A line that does not rise has both ends
// lowered by the query's vertical offset. True when the fraction improved.
bool WorldQueryLine(FysxLineQuery *query);
// Stick sweep against the world; true only when a front and a back contact
// were both found (the averages are written only then).
bool WorldQueryThickLine(FysxThickLineQuery *query);

// Pushes the sphere out of the single nearest world or static-body point:
// the centre moves, the velocity loses its part into the contact. Returns
// the displacement (a static vector, valid until the next call).
const Vector3 *CollSphereSlide(Vector3 *centre, Vector3 *velocity, float radius);

#endif
