// The geometric tests of the hero's cover: each asks the probe queries
// about a box placed about a point (the hero's feet) and a heading whose
// forward points into the cover, sized by the cover kind (standing at a
// wall or crouching behind a low block) and the side the hero leans to.
// None changes the hero; the ground tests fill a caller's record on
// request.
//
// About a point P and heading a: forward F = (sin a, 0, cos a), right
// R = (cos a, 0, −sin a); the side direction is −R for side 1 (left as
// seen facing the cover) and R for side 2.
#ifndef COVERPROBES_H
#define COVERPROBES_H

#include <cstdint>

#include "groundsample.h"
#include "vector3.h"

// The sizes of one cover kind and side.
struct CoverProbeParams {
    std::int32_t kind;  // 0 stand cover (wall), 1 crouch cover
    float sideReach;
    float sideSpaceLow, sideSpaceHigh;
    std::int32_t side;  // 0 none, 1 left, 2 right
    float stepOutOffset;
    float sideMargin;
    float openLow, openHigh;
    float aheadLeft, aheadRight;
    float aheadLow, aheadHigh;
    float headingLow, headingHigh;
};

extern const CoverProbeParams StandCoverParams;
extern const CoverProbeParams StandCoverLeftParams;
extern const CoverProbeParams StandCoverRightParams;
extern const CoverProbeParams CrouchCoverParams;
extern const CoverProbeParams CrouchCoverLeftParams;
extern const CoverProbeParams CrouchCoverRightParams;

// The direction of a side seen facing along heading: −R for 1, R for 2,
// zero for 0.
Vector3 CoverSideDirection(float heading, std::int32_t side);

// Whether a wall that allows cover faces the hero 0..5 ahead within 10°,
// between the heights, over the side's strip (the whole width for side 0).
bool CoverWallAhead(const Vector3 &p, float heading, std::int32_t side, float low, float high);
bool StandCoverWallAhead(const Vector3 &p, float heading, std::int32_t side);
bool CrouchCoverWallAhead(const Vector3 &p, float heading, std::int32_t side);
// Distance to the nearest surface ahead in the kind's band; 10 when none.
float CoverDistanceAhead(const Vector3 &p, float heading, const CoverProbeParams &params);
// The heading into the nearest wall line within halfAngle of heading and 8
// ahead; false when none allows cover.
bool CoverFindHeading(const Vector3 &p, float heading, float low, float high, float halfAngle, float *found);
// The heading into the nearest wall within halfAngle and 8; heading itself
// when there is none. direction, when given, receives the unit direction
// to the wall (left as it is when none).
float CoverRefineHeading(const Vector3 &p, float heading, float low, float high, float halfAngle,
                         Vector3 *direction = nullptr);
// Whether the hero could step out at lateral offset b toward the side:
// nothing reaching more than 0.01 into the three units beyond b, nothing
// between him and b behind him, at head height (13..19 above the feet).
// Surfaces that let shots through never close it. Side 0: false.
bool CoverSideOpen(const Vector3 &p, float heading, std::int32_t side, float b);
// The same over the kind's own height band and side.
bool CoverSideOpenAt(const Vector3 &p, float heading, const CoverProbeParams &params, float b);
// How far the cover beside the hero runs toward the side without a break,
// when it reaches him there (at the crouch or stand band); false otherwise.
bool CoverEndSpan(const Vector3 &p, float heading, std::int32_t side, bool crouch, float *extent);
// Distance to the end of the cover on the side, when the cover reaches the
// hero there and the side is open at its end; false otherwise.
bool CoverEndDistance(const Vector3 &p, float heading, const CoverProbeParams &params, float *distance);
// How far the floor beside the hero goes toward the side while nothing
// low blocks it; 10 when unlimited (and for side 0).
float CoverSideLimit(const Vector3 &p, float heading, const CoverProbeParams &params);
// The room on the side: the least of the side limit and the cover's end.
float CoverSideRoom(const Vector3 &p, float heading, const CoverProbeParams &params);
// The move that centres the hero in a cover too short for his margins or
// keeps him off its ends (the stand records, or the crouch ones).
Vector3 CoverCentring(const Vector3 &p, float heading, bool crouch);
// The same from the rooms on each side and their margins: the amount to
// move along the side direction written to side (1 or 2; 0 and 0 when he
// stays).
float CoverCentringAmount(float left, float right, float leftMargin, float rightMargin, std::int32_t *side);
// The sideways move that keeps five units from what stands on the far side
// without passing what stands on the cover side; zero for side 0. Stairs
// are not seen.
Vector3 CoverSideSqueeze(const Vector3 &p, float heading, std::int32_t side, float low, float high);
// Distance to an obstacle beside the hero toward the side (sideReach when
// none; 1 for side 0). direction, when given, receives the side direction.
float CoverSideClearance(const Vector3 &p, float heading, const CoverProbeParams &params,
                         Vector3 *direction = nullptr);
// Height of the feet above the ground chosen among six columns about them:
// the lowest between 3 below and 7 above, else the lowest of all. ground,
// when given, receives the lowest sample of all.
float CoverGroundHeight(const Vector3 &p, float heading, GroundSample *ground = nullptr);
// Height above the ground along a row of ten cells across the hero: the
// lowest sample within one unit under the highest. ground, when given,
// receives the chosen sample.
float CoverGroundHeightFine(const Vector3 &p, float heading, GroundSample *ground = nullptr);
// The turn that brings a heading whose forward lies along f tangent to the
// circle of radius |f| about the edge point e, seen from c. 0 when e is c
// or f has no length on the ground.
float CoverEdgeTurnAngle(const Vector3 &c, const Vector3 &e, const Vector3 &f);
// The distance kept from the cover surface: 3, or during the first half of
// an entry into cover (animations 88, 149, 177) falling from 7 to 3 with
// the played fraction. coverPosture: the animation's row carries a cover
// posture.
float CoverNominalDistance(std::int32_t animation, bool coverPosture, float playedFraction);
// How far the hero stands off the distance he keeps; never negative.
float CoverGap(const Vector3 &p, float heading, const CoverProbeParams &params, float nominal);

#endif
