// Intersection toolkit: stateless tests of a triangle, given as three
// pointers to its vertex positions A, B, C, against an axis-aligned box and
// against a sphere. The collision queries use them on triangles not already
// known to lie inside the query region; the game's character probes call the
// box test directly.
#ifndef RZTINTSEC_H
#define RZTINTSEC_H

#include "rztypes.h"
#include "babbox.h"
#include "bacamera.h"
#include "plcore/bavector.h"

// 1 when the triangle and the box share a point, else 0. A vertex on the box
// surface counts as inside; otherwise touching is decided by strict
// comparisons, so a triangle that only grazes an edge or a face may be
// reported either way.
RzBool RztIntSecBoxTriangle(const RzBoundBox *box, const RzV3d *a, const RzV3d *b, const RzV3d *c);

// 1 when the triangle and the sphere intersect, else 0. Once the triangle
// passes the quick per-axis rejection and is not degenerate, normal receives
// its unit normal ((B - A) x (C - A) normalised); once the sphere also
// reaches the triangle's plane, distance receives the centre's signed
// distance from the plane (positive on the side the normal points to). A
// degenerate triangle (collinear vertices) never intersects.
RzBool RztIntSecSphereTriangle(const RzBoundSphere *sphere, const RzV3d *a, const RzV3d *b, const RzV3d *c,
                               RzV3d *normal, RzReal *distance);

#endif
