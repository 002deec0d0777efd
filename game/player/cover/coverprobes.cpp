/*
 * Turns a point and a heading into boxes aligned with the cover, passes them to the probe queries
 * and reduces the hits to distances, headings and yes or no answers. The parameter records supply
 * the sizes, so one function serves both cover kinds and both sides. Larger answers are built from
 * smaller ones: wall ahead, span and side opening give the distance to the cover's end, that and
 * the floor limit give the room on a side, and the rooms of both sides give the centring move. No
 * results are kept between calls.
 */
#include "coverprobes.h"

#include <cmath>

#include "clampedacos.h"
#include "coverframe.h"
#include "plcore/bamatrix.h"
#include "probecover.h"
#include "surfacelist.h"

// kind, sideReach, sideSpace, side, stepOutOffset, sideMargin, open, ahead lateral, ahead heights,
// heading heights
const CoverProbeParams StandCoverParams = {0, 0, 7, 20, 0, 0, 0, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
// The values are matched to the fields by position, so a field added or moved in CoverProbeParams
// shifts every record. Left and right differ only in the side; the record without a side has no
// reach and no margin.
const CoverProbeParams StandCoverLeftParams = {0, 10, 7, 20, 1, 3.5f, 3.5f, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
const CoverProbeParams StandCoverRightParams = {0, 10, 7, 20, 2, 3.5f, 3.5f, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
// The sided crouch records start their side space at 4 rather than 2.
const CoverProbeParams CrouchCoverParams = {1, 0, 2, 17, 0, 0, 0, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};
const CoverProbeParams CrouchCoverLeftParams = {1, 8, 4, 17, 1, 3.5f, 3.5f, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};
const CoverProbeParams CrouchCoverRightParams = {1, 8, 4, 17, 2, 3.5f, 3.5f, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};

namespace {

const float kWallAngle = 0.17453f;  // 10°
// Shared by CoverFindHeading and CoverRefineHeading, so both look equally far.
const float kSearchReach = 8.0f;
// Far above any side limit, so fmin in CoverSideRoom passes over it when no end was found.
const float kNoEnd = 1.2345679e9f;

// The entries into cover whose first half brings the hero in from 7 to 3.
const std::int32_t kAnimStanceToWallIdle = 88;    // "H157_stance2pc_wall_idle"
const std::int32_t kAnimForwardToCrouchLeft = 149;  // "H037_c_forward2cc_leftleft"
const std::int32_t kAnimForwardToCrouchRight = 177;  // "H043_c_forward2cc_right"

// The side-open test with its height band relative to the feet; the probes
// stand at head height (16 up).
bool SideOpen(const Vector3 &p, float heading, std::int32_t side, float b, float low, float high) {
    // Any other side has a zero direction, which could not serve as a box axis.
    if (side != 1 && side != 2) {
        return false;
    }
    const Vector3 s = CoverSideDirection(heading, side);
    const Vector3 f = CoverForward(heading);
    const Vector3 origin = p + kCoverUp * 16.0f;
    // Heights are given from the feet but the origin is 16 up, so a band of 13 to 19 becomes -3 to
    // 3.
    const CoverRange band = {kCoverUp, low - 16.0f, high - 16.0f};
    // The landing space: three units past b, from 5 behind him to 10 ahead.
    const CoverBox beyond(origin, s, f, {s, b, b + 3.0f}, {f, -5.0f, 10.0f}, band);
    if (ProbeHighestSurface(&beyond.frame, beyond.min, beyond.max, SURFACE_NO_SHOOT) > 0.01f) {
        return false;
    }
    // The way there, behind his own plane only, since the cover itself stands in front.
    const CoverBox between(origin, s, f, {s, 0.0f, b}, {f, -5.0f, 0.0f}, band);
    return ProbeBoxOccupied(&between.frame, between.min, between.max, SURFACE_NO_SHOOT) == 0;
}

// The lowest surface beside the hero toward direction s (distance from him).
float LowestBeside(const Vector3 &p, float heading, const Vector3 &s, float reach, float low, float high, float back,
                   float ahead, std::uint32_t mask) {
    // back and ahead are measured along the heading, so a negative back reaches behind him.
    const Vector3 f = CoverForward(heading);
    const CoverBox box(p, s, kCoverUp, {s, 0.0f, reach}, {kCoverUp, low, high}, {f, back, ahead});
    return ProbeLowestSurface(&box.frame, box.min, box.max, mask);
}

} // namespace

Vector3 CoverSideDirection(float heading, std::int32_t side) {
    const Vector3 r = CoverRight(heading);
    return side == 1 ? r * -1.0f : side == 2 ? r : Vector3{0.0f, 0.0f, 0.0f};
}

bool CoverWallAhead(const Vector3 &p, float heading, std::int32_t side, float low, float high) {
    // The strip leans to the given side: -2.5 to 0.5 for the left, -0.5 to 2.5 for the right and
    // the full -2.5 to 2.5 otherwise. Near an end the wall may therefore be missing on the far
    // side.
    const float left = side == 2 ? -0.5f : -2.5f;
    const float right = side == 1 ? 0.5f : 2.5f;
    const RzAffineMatrix frame = CoverHeadingFrame(p, heading);
    return ProbeFacingWall(&frame, {left, low, 0.0f}, {right, high, 5.0f}, kWallAngle) != 0;
}

bool StandCoverWallAhead(const Vector3 &p, float heading, std::int32_t side) {
    return CoverWallAhead(p, heading, side, 7.0f, 19.0f);
}

bool CrouchCoverWallAhead(const Vector3 &p, float heading, std::int32_t side) {
    return CoverWallAhead(p, heading, side, 3.0f, 9.0f);
}

float CoverDistanceAhead(const Vector3 &p, float heading, const CoverProbeParams &params) {
    const Vector3 f = CoverForward(heading);
    // The box begins at the hero's own plane, so a surface behind the point is not measured. Its
    // length of 10 is also the result when it is empty, which CornerMove tests for; a new length
    // must be carried over there.
    const CoverBox box(p, f, kCoverUp, {f, 0.0f, 10.0f}, {CoverRight(heading), params.aheadLeft, params.aheadRight},
                  {kCoverUp, params.aheadLow, params.aheadHigh});
    return ProbeLowestSurface(&box.frame, box.min, box.max, 0);
}

bool CoverFindHeading(const Vector3 &p, float heading, float low, float high, float halfAngle, float *found) {
    const RzAffineMatrix frame = CoverHeadingFrame(p, heading);
    Vector3 d;
    if (!ProbeWallSearch(&frame, low, high, kSearchReach, 0.0f, halfAngle, &d)) {
        return false;
    }
    *found = std::atan2(d.x, d.z);
    return true;
}

float CoverRefineHeading(const Vector3 &p, float heading, float low, float high, float halfAngle,
                         Vector3 *direction) {
    const RzAffineMatrix frame = CoverHeadingFrame(p, heading);
    Vector3 d;
    if (!ProbeNearWall(&frame, low, high, kSearchReach, 0.0f, halfAngle, &d)) {
        // Returning the heading unchanged makes the caller's turn zero when no wall is near.
        return heading;
    }
    if (direction != nullptr) {
        *direction = d;
    }
    return std::atan2(d.x, d.z);
}

bool CoverSideOpen(const Vector3 &p, float heading, std::int32_t side, float b) {
    // A fixed band, slightly narrower than the 12 to 19 of the stand records.
    return SideOpen(p, heading, side, b, 13.0f, 19.0f);
}

bool CoverSideOpenAt(const Vector3 &p, float heading, const CoverProbeParams &params, float b) {
    return SideOpen(p, heading, params.side, b, params.openLow, params.openHigh);
}

bool CoverEndSpan(const Vector3 &p, float heading, std::int32_t side, bool crouch, float *extent) {
    if (side != 1 && side != 2) {
        return false;
    }
    const Vector3 s = CoverSideDirection(heading, side);
    const Vector3 f = CoverForward(heading);
    // Gives heights of 6 to 13 crouching and 13 to 19 standing, the same bands in which
    // CoverEndDistance then tests the opening. If they drift apart, the end is measured at one
    // height and checked at another.
    const float raise = crouch ? 9.5f : 16.0f;
    const float band = crouch ? 3.5f : 3.0f;
    const CoverBox box(p + kCoverUp * raise, s, f, {s, 0.0f, 10.0f}, {f, 0.0f, 10.0f}, {kCoverUp, -band, band});
    return ProbeSpanFromFloor(&box.frame, box.min, box.max, extent) != 0;
}

// Three tests in a needed order: there must be a wall to lean on, then its run toward the side
// gives e, and only at that e is the opening tested. distance is written only when all three pass.
bool CoverEndDistance(const Vector3 &p, float heading, const CoverProbeParams &params, float *distance) {
    if (params.side != 1 && params.side != 2) {
        return false;
    }
    const bool crouch = params.kind == 1;
    if (crouch ? !CrouchCoverWallAhead(p, heading, params.side) : !StandCoverWallAhead(p, heading, params.side)) {
        return false;
    }
    float e = 0.0f;
    if (!CoverEndSpan(p, heading, params.side, crouch, &e)) {
        return false;
    }
    // Crouching uses the record's band, standing the fixed one.
    if (crouch ? !CoverSideOpenAt(p, heading, params, e) : !CoverSideOpen(p, heading, params.side, e)) {
        return false;
    }
    *distance = e;
    return true;
}

float CoverSideLimit(const Vector3 &p, float heading, const CoverProbeParams &params) {
    if (params.side != 1 && params.side != 2) {
        return 10.0f;
    }
    const Vector3 s = CoverSideDirection(heading, params.side);
    const Vector3 f = CoverForward(heading);
    // One unit toward the cover, so the lanes and the block test are taken beside the cover rather
    // than under the feet.
    const Vector3 origin = p + f;
    // Only the frame of this box is used, which is why its ranges are empty.
    const CoverBox lanes(origin, kCoverUp, s, {kCoverUp, 0, 0}, {kCoverUp, 0, 0}, {kCoverUp, 0, 0});
    const float d = ProbeFloorLanes(&lanes.frame);
    const CoverBox block(origin, kCoverUp, s, {kCoverUp, 3.0f, 20.0f}, {f, -1.5f, 1.5f}, {s, 0.0f, d + 0.5f});
    return ProbeLowestSurface(&block.frame, block.min, block.max, 0) > d + 0.5f ? d : 10.0f;
}

// The nearer of two ends: with a floor limit of 10 and an end at 4 the room is 4. Side 0 has no
// end and gives 10.
float CoverSideRoom(const Vector3 &p, float heading, const CoverProbeParams &params) {
    float end = kNoEnd;
    if (!CoverEndDistance(p, heading, params, &end)) {
        end = kNoEnd;
    }
    return std::fmin(CoverSideLimit(p, heading, params), end);
}

// The amount is zero or negative along the side reported, so a shortage on the left moves him
// right.
float CoverCentringAmount(float left, float right, float leftMargin, float rightMargin, std::int32_t *side) {
    *side = 0;
    // Too short for both margins, so the shortage is shared. With 2 left, 4 right and margins of
    // 3.5 the middle is 3, and side 1 with -1 leaves 3 on each side.
    if (left + right <= leftMargin + rightMargin) {
        const float c = (left + right) * 0.5f;
        if (left < c) {
            *side = 1;
            return left - c;
        }
        if (right < c) {
            *side = 2;
            return right - c;
        }
        return 0.0f;
    }
    // Here the rooms add up to more than the margins, so at most one side can be short. With 2
    // left and 8 right he moves 1.5 to the right, just enough to restore the margin.
    if (left < leftMargin && right >= rightMargin) {
        *side = 1;
        return left - leftMargin;
    }
    if (left >= leftMargin && right < rightMargin) {
        *side = 2;
        return right - rightMargin;
    }
    return 0.0f;
}

Vector3 CoverCentring(const Vector3 &p, float heading, bool crouch) {
    const CoverProbeParams &leftParams = crouch ? CrouchCoverLeftParams : StandCoverLeftParams;
    const CoverProbeParams &rightParams = crouch ? CrouchCoverRightParams : StandCoverRightParams;
    std::int32_t side = 0;
    // The stand records or the crouch ones go in as a pair, so both rooms are measured with the
    // same sizes. If he stays, side is 0 and the direction is zero too.
    const float amount = CoverCentringAmount(CoverSideRoom(p, heading, leftParams), CoverSideRoom(p, heading, rightParams),
                                             leftParams.sideMargin, rightParams.sideMargin, &side);
    return CoverSideDirection(heading, side) * amount;
}

Vector3 CoverSideSqueeze(const Vector3 &p, float heading, std::int32_t side, float low, float high) {
    if (side != 1 && side != 2) {
        return {0.0f, 0.0f, 0.0f};
    }
    const Vector3 s = CoverSideDirection(heading, side);
    const float toward = LowestBeside(p, heading, s, 5.0f, low, high, -2.0f, 1.0f, SURFACE_STAIRS);
    const float away = LowestBeside(p, heading, s * -1.0f, 5.0f, low, high, -2.0f, 1.0f, SURFACE_STAIRS);
    // With 3 free on the far side he moves 2 toward the cover side, or less if something there is
    // nearer. With nothing within 5 on the far side the move is zero.
    return s * std::fmin(toward, 5.0f - away);
}

float CoverSideClearance(const Vector3 &p, float heading, const CoverProbeParams &params, Vector3 *direction) {
    if (params.side != 1 && params.side != 2) {
        // SlideMove relies on this 1: it exceeds the reach of 0 in the records without a side and
        // so leads to the distance correction. direction is not written here.
        return 1.0f;
    }
    const Vector3 s = CoverSideDirection(heading, params.side);
    if (direction != nullptr) {
        *direction = s;
    }
    return LowestBeside(p, heading, s, params.sideReach, params.sideSpaceLow, params.sideSpaceHigh, -3.0f, 1.0f, 0);
}

// Sample heights are relative to the feet, and the sign is turned on return: negative means the
// feet are below ground. With columns at -12, -1 and 2 the result is 1, from the -1 column, while
// ground receives the -12 one.
float CoverGroundHeight(const Vector3 &p, float heading, GroundSample *ground) {
    GroundSample samples[6];
    ProbeFootColumns(p, heading, samples);
    int lowest = 0, chosen = -1;
    for (int i = 0; i < 6; ++i) {
        const float h = samples[i].height;
        if (h < samples[lowest].height) {
            lowest = i;
        }
        if (h >= -3.0f && h < 7.0f && (chosen < 0 || h < samples[chosen].height)) {
            chosen = i;
        }
    }
    // No column within stepping range, so the drop to the lowest one is reported.
    if (chosen < 0) {
        chosen = lowest;
    }
    if (ground != nullptr) {
        *ground = samples[lowest];
    }
    return -samples[chosen].height;
}

// Unlike CoverGroundHeight it starts from the highest cell, and ground receives the very sample
// whose height is returned.
float CoverGroundHeightFine(const Vector3 &p, float heading, GroundSample *ground) {
    const RzAffineMatrix frame = CoverHeadingFrame(p, heading);
    GroundSample samples[10];
    ProbeGroundRow(&frame, {-5.0f, -10.0f, -1.0f}, {5.0f, 3.0f, 1.0f}, 10, 1.0f, samples);
    int highest = 0;
    for (int i = 1; i < 10; ++i) {
        if (samples[i].height > samples[highest].height) {
            highest = i;
        }
    }
    const float m = samples[highest].height;
    int chosen = highest;
    float bound = m;
    for (int i = 0; i < 10; ++i) {
        const float h = samples[i].height;
        // With heights 2, 1.4 and 0.5 the highest is 2 and the band reaches down to 1, so 1.4 is
        // chosen and the result is -1.4. If no other cell lies in the band the highest itself
        // stays.
        if (h >= m - 1.0f && h < bound) {
            chosen = i;
            bound = h;
        }
    }
    if (ground != nullptr) {
        *ground = samples[chosen];
    }
    return -samples[chosen].height;
}

float CoverEdgeTurnAngle(const Vector3 &c, const Vector3 &e, const Vector3 &f) {
    const Vector3 v = {e.x - c.x, 0.0f, e.z - c.z};
    const Vector3 g = {f.x, 0.0f, f.z};
    const float lv = v.Length(), lf = g.Length();
    // With the edge point on the hero, or no forward on the ground, there is
    // no direction to turn from.
    if (lv == 0.0f || lf == 0.0f) {
        return 0.0f;
    }
    // The angle to the edge less the angle at which a line touches the circle. With the edge 2
    // away at 90° and |f| = 1 this is 90° - 60° = 30°. An edge straight ahead gives -60°. Closer
    // than |f| the second term is 0 and the full angle remains. The angle carries no left or
    // right, so the caller adds the sign.
    return ClampedAcos(v.Dot(g) / (lv * lf)) - ClampedAcos(std::fmin(lf / lv, 1.0f));
}

float CoverNominalDistance(std::int32_t animation, bool coverPosture, float playedFraction) {
    if (coverPosture) {
        return 3.0f;
    }
    const bool entry = animation == kAnimStanceToWallIdle || animation == kAnimForwardToCrouchLeft ||
                       animation == kAnimForwardToCrouchRight;
    if (entry && playedFraction < 0.5f) {
        // Gives 7 at the start, 5 at a quarter and 3 at one half, where it meets the constant
        // below without a jump.
        return 7.0f - 8.0f * playedFraction;
    }
    return 3.0f;
}

float CoverGap(const Vector3 &p, float heading, const CoverProbeParams &params, float nominal) {
    // At a distance of 5 with 3 kept the gap is 2; standing closer gives 0.
    return std::fmax(0.0f, CoverDistanceAhead(p, heading, params) - nominal);
}
