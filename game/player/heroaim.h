// The angle helpers of the hero's upper-body aim (heroaim.cpp).
#ifndef HEROAIM_H
#define HEROAIM_H

#include "plcore/bamatrix.h"
#include "vector3.h"

// The signed turn about the vertical through the bone that brings the
// muzzle's line of fire (x and z only) through the target; wrapped into
// [−π, π]. A line of fire through the bone itself turns by the plain angle
// from the barrel's direction to the target's.
float AimYawCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target);
// The same on y and z: positive raises the muzzle (in a heading frame).
float AimPitchCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target);
// Both: pitch picks y in place of x.
float AimCorrection(const Vector3 &bone, const RzAffineMatrix &muzzle, const Vector3 &target, bool pitch);

#endif
