// The ground probes under a point: the highest floor-like place (a surface
// whose unit normal leans at most 60 degrees from up) inside a vertical
// cylinder, or an elliptic one, about a probe frame's height axis.
#ifndef PROBEGROUND_H
#define PROBEGROUND_H

#include <cstdint>

#include "groundsample.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

// The highest floor-like point within radius of the frame's height axis,
// between lowest and highest (a sloping floor that enters that band may
// report a height above highest, the height of its plane at the axis or at
// its uphill rim). The sample's height becomes lowest first; a floor above
// that also gives its normal and surface word, otherwise they stay as they
// were. Returns the sample's height: lowest when nothing was found.
float ProbeGroundInCylinder(const RzAffineMatrix *frame, float radius, float lowest, float highest,
                            GroundSample *sample);
// The same within an ellipse of radii xRadius (along the frame's right) and
// zRadius (along its at).
float ProbeGroundInEllipse(const RzAffineMatrix *frame, float xRadius, float lowest, float highest, float zRadius,
                           GroundSample *sample);

// The highest walkable point (a surface leaning at most 45 degrees) of each
// cell of a grid laid over the box min..max: countX columns of width cellX
// from min.x, countZ rows of depth cellZ from min.z; heights are not
// clipped to the box. Every sample's height starts at min.y; a cell with a
// higher point gets its height, normal and surface word. Sample index:
// column + row × countX; samples holds countX × countZ records. Returns
// true.
bool ProbeHeightGrid(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float cellX, int countX,
                     float cellZ, int countZ, GroundSample *samples);
// How far above min.y the highest floor-like contact inside the box
// reaches; 0 when there is none.
float ProbeWalkableTop(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max);
// The local height of the top of the highest geometry inside the box; 0
// when the box holds nothing.
float ProbeOccupiedTop(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max);

#endif
