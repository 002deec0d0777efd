// The box queries the cover system asks about the space around the hero:
// how high or low geometry reaches in a box, whether walls face the hero
// and where the nearest one is, where steep walls cross a cylinder about
// the hero, whether continuous spans of wall or floor are there, and the
// ground under a row of cells or six columns about the feet. Each is one box
// pass in a probe frame (local x right, y up, z forward); they change
// nothing in the game, the ground probes writing only the caller's samples.
//
// A mask is a set of surface flags (the high half of a surface word): a
// triangle carrying any of them is passed over. Wall means a world normal
// leaning at least 45° from up; steep wall at least 60°; walkable at most
// 45°; flat at most 30°.
#ifndef PROBECOVER_H
#define PROBECOVER_H

#include <cstdint>

#include "groundsample.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

// How far above the box's floor the highest unmasked contact reaches; 0
// for an empty box. Cached within a hero update.
float ProbeHighestSurface(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask);
// How far above the box's floor the lowest unmasked contact lies; the box
// height for an empty box. Cached within a hero update.
float ProbeLowestSurface(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask);
// 1 when any unmasked triangle touches the box.
int ProbeBoxOccupied(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, std::uint32_t mask);

// 1 when a wall in the box that allows cover faces along the frame's z axis
// (toward the hero or away) within angle (radians). Cached within a hero
// update.
int ProbeFacingWall(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float angle);
// The facing-wall test on a strip left of the hero and one right of it,
// between the two heights and up to 5 ahead: 1 when both pass.
int ProbeFacingWallsBothSides(const RzAffineMatrix *frame, float lowest, float highest, float angle);
// Where the nearest wall line lies, as a level unit vector in world axes
// seen from the frame's origin: the wall's point nearest the origin within
// the sector of halfAngle about forward and within reach. 0 when no wall is
// nearer than reach or when the nearest refuses cover. The fifth parameter
// is not used.
int ProbeWallSearch(const RzAffineMatrix *frame, float lowest, float highest, float reach, float ignored,
                    float halfAngle, Vector3 *out);
// The same to the nearest point of the walls clipped to the box, walls that
// refuse cover not seen at all.
int ProbeNearWall(const RzAffineMatrix *frame, float lowest, float highest, float reach, float ignored,
                  float halfAngle, Vector3 *out);
// Among the points where steep walls meet the vertical cylinder about the
// frame's y axis whose radius is the box's x extent, the one of steepest
// bearing (largest |z / x|), in world coordinates. 0 when none.
int ProbeWallCrossing(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, Vector3 *out);
// The same over every triangle, the point left in the probe frame.
int ProbeSteepestCrossing(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, Vector3 *out);

// 1 when the geometry facing the frame's origin begins at the box's floor
// (gaps up to 0.5 bridged); top then receives the top of that span.
// Cached within a hero update.
int ProbeSpanFromFloor(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, float *top);
// Distance ahead to the end of the first stretch of floor, the least of
// four lanes across the hero's width; 10 when no lane holds floor. Steep
// stairs count as floor here. Cached within a hero update.
float ProbeFloorLanes(const RzAffineMatrix *frame);
// 1 when six lanes each hold continuous flat floor from 3.5 behind to 1.5
// ahead (gaps up to 0.5 bridged).
int ProbeFloorPatch(const RzAffineMatrix *frame);
// 1 when a wall ahead that allows cover spans the heights a..b across the
// full width (eight slices over −2..2).
int ProbeWallFace(const RzAffineMatrix *frame, float a, float b);
// 1 when the first surface ahead between the two heights lets the hero
// take cover and the wall found there covers a..b over all eight slices.
int ProbeWallBeyond(const RzAffineMatrix *frame, float lowest, float highest, float a, float b);

// The highest walkable point in each of six columns about the point, turned
// by heading (radians) about world up: two rows of three, 4 behind to 2
// ahead. Heights are not clipped to the box; a column without walkable
// ground keeps −10. True.
bool ProbeFootColumns(const Vector3 &point, float heading, GroundSample *out);
// The highest walkable edge height in each of count cells of width w along
// x from min.x; cells without ground keep min.y. True.
bool ProbeGroundRow(const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max, int count, float w,
                    GroundSample *out);

#endif
