// Draws of the game generator scaled by a size.
#ifndef RANDOMSCALED_H
#define RANDOMSCALED_H

#include "vector3.h"

// x × u and (x (u − 0.5)) per axis x, y, z, u draws of the game generator.
float RandomScaled(float x);
Vector3 *RandomSpreadVector(Vector3 *out, float x);

#endif
