// The follow camera's two probes: how far ahead of the lens the view is
// clear (its near-clip distance), and how far a clearance shape set up
// behind the look-at point must shrink so that no geometry touches it.
#ifndef PROBECAMERA_H
#define PROBECAMERA_H

#include "plcore/bamatrix.h"

// The depth, along the frame's z axis from its origin (the lens), of the
// nearest geometry inside the view pyramid of half angle viewAngle
// (radians) whose far face lies at the world render's current near-clip
// distance D: at most D, at least 0.1.
float ProbeNearClip(const RzAffineMatrix *frame, float viewAngle);

// The largest scale s ≤ startScale at which the camera shape touches no
// geometry but NoCameraCollide surfaces. The shape stands on the frame's
// origin along its local y: a frustum of radius s·radius at the base
// narrowing to s·radius·taper at the top s·height, holding an inner cone
// from the origin to that top rim. scale receives s; verticalScale only
// what ceilings over the axis and geometry inside the inner cone allow
// (a shorter shape, not a narrower one), never below s. A radius or
// height of 0 or less is taken as a small positive one. Returns true.
bool ProbeCameraFit(const RzAffineMatrix *frame, float radius, float height, float taper, float startScale,
                    float *verticalScale, float *scale);

#endif
