/*
 * Turns measurements from the floor and wall probes into decisions about cover: flags for a place
 * the hero already holds, and searches for a new one. Standing and crouching share one search,
 * steered by a small record of heights and checks; it moves a point until it settles at the cover,
 * then puts it through a chain of tests. The corner walk follows the wall sideways and runs that
 * search once the heading has turned far enough. The code here keeps no state between calls. Side
 * 1 is left and side 2 is right.
 */
#include "coveravailability.h"

#include <cmath>

#include "coverframe.h"
#include "herolocal.h"
#include "probebody.h"
#include "probecover.h"
#include "surfacelist.h"

namespace {

const float kStepOut = 3.5f;
const float kEndReach = 4.0f;     // an end this near still lets the hero step out past it
// Slightly more than kStepOut, so a side limit of 3.5 with a little rounding on top still counts
// as near.
const float kLimitNear = 3.51f;
// A corner turns by more than 60°; headings read off walls carry float
// rounding, so a wall turned by exactly 60° must not pass by a hair.
const float kCornerTurn = 1.0471976f + 1e-4f;
const float kCornerStep = 0.6f;
const float kCornerWallAngle = 0.0872665f;  // 5°
const int kCornerSteps = 20;

// What differs between settling at a wall and at a low block.
struct CoverKind {
    const CoverProbeParams *params;
    bool crouch;
    float occupiedLow;
    std::uint32_t occupiedMask;
    bool headRoomCheck;  // a wall needs a surface within 5 at head height
    // Used only for the last wall-face test of the search. The fit tests carry their own heights,
    // and for a low block these differ: 7 to 10 there, 5 to 10 here.
    float coveredLow, coveredHigh;
};

const CoverKind kStandKind = {&StandCoverParams, false, 7.0f, 0, true, 10.0f, 17.0f};
const CoverKind kCrouchKind = {&CrouchCoverParams, true, 2.0f, SURFACE_STAIRS, false, 5.0f, 10.0f};

// Whether a wall (low block) fits with its own fall bound, band and covered
// heights.
bool CoverFits(const Vector3 &p, float heading, float dropHeight, float fallBound, float low, float high,
               float coveredLow, float coveredHigh) {
    // Falling counts as negative, so the bound is a lower limit: with a bound of −5, a drop of −5
    // still passes and −5.1 is refused before any probe runs.
    if (dropHeight < fallBound) {
        return false;
    }
    const RzAffineMatrix frame = CoverHeadingFrame(p, heading);
    return ProbeFloorPatch(&frame) && ProbeWallBeyond(&frame, low, high, coveredLow, coveredHigh);
}

bool Fits(const CoverKind &kind, const Vector3 &p, float heading, float dropHeight) {
    return kind.crouch ? CrouchCoverFits(p, heading, dropHeight) : StandCoverFits(p, heading, dropHeight);
}

// Adds the gap left along the heading to the centring shift. Both depend on the point, so the
// search asks again after each move.
Vector3 SettlingStep(const CoverKind &kind, const Vector3 &q, float heading, float nominal) {
    return CoverForward(heading) * CoverGap(q, heading, *kind.params, nominal) + CoverCentring(q, heading, kind.crouch);
}

bool CoverSearch(const CoverKind &kind, const Vector3 &p, float heading, float dropHeight, float nominal,
                 Vector3 *position, Vector3 *coverNormal) {
    const Vector3 f = CoverForward(heading);
    const Vector3 r = CoverRight(heading);
    *coverNormal = f * -1.0f;
    Vector3 q = p;
    Vector3 v = SettlingStep(kind, q, heading, nominal);
    // At most five moves, ending early once the next would be 0.09 or shorter. Running out of
    // moves is not a failure in itself; the tests below judge the place reached. A correction of 6
    // or more met inside the loop gives up, as the cover is then too far off to settle at.
    for (int i = 0; i < 5 && v.Length() > 0.09f; ++i) {
        if (v.Length() >= 6.0f) {
            return false;
        }
        q += v;
        // The height is corrected before the next step is measured, so that the gap and centring
        // are taken from the ground at the new point.
        q.y -= CoverGroundHeight(q, heading);
        v = SettlingStep(kind, q, heading, nominal);
    }
    const CoverBox clear(q, kCoverUp, f, {r, -5.0f, 5.0f}, {kCoverUp, kind.occupiedLow, 20.0f}, {f, -1.0f, 2.0f});
    if (ProbeBoxOccupied(&clear.frame, clear.min, clear.max, kind.occupiedMask)) {
        return false;
    }
    GroundSample columns[6];
    ProbeFootColumns(q, heading, columns);
    // The lowest and highest of the foot columns may differ by 3 at most, which refuses a place
    // straddling a ledge or a tall step.
    float lo = columns[0].height, hi = columns[0].height;
    for (const GroundSample &c : columns) {
        lo = std::fmin(lo, c.height);
        hi = std::fmax(hi, c.height);
    }
    if (hi - lo > 3.0f) {
        return false;
    }
    if (kind.crouch ? !CrouchCoverWallAhead(q, heading, 0) : !StandCoverWallAhead(q, heading, 0)) {
        return false;
    }
    if (kind.headRoomCheck) {
        // The box's y axis points forward, so the "lowest" surface is the nearest one ahead, not
        // the one nearest the floor. With its origin 16 up and 3 either way, it looks at heights
        // 13 to 19.
        const CoverBox head(q + kCoverUp * 16.0f, f, kCoverUp, {f, 0.0f, 10.0f}, {r, -3.5f, 3.5f},
                            {kCoverUp, -3.0f, 3.0f});
        if (ProbeLowestSurface(&head.frame, head.min, head.max, SURFACE_NO_COVER) > 5.0f) {
            return false;
        }
    }
    if (!Fits(kind, q, heading, dropHeight)) {
        return false;
    }
    const RzAffineMatrix frame = CoverHeadingFrame(q, heading);
    if (!ProbeWallFace(&frame, kind.coveredLow, kind.coveredHigh)) {
        return false;
    }
    *position = q;
    return true;
}

// The turn from a to h toward the side, wrapped to −π..π.
float TurnTowardSide(float a, float h, std::int32_t side) {
    // The difference is taken in opposite order for the two sides, so a turn round that side's
    // outside corner comes out positive. For side 1, from 3.0 to −3.0 gives −6.0, which wraps to
    // about 0.28.
    float t = side == 1 ? h - a : a - h;
    while (t > kPi) {
        t -= 2.0f * kPi;
    }
    while (t < -kPi) {
        t += 2.0f * kPi;
    }
    return t;
}

} // namespace

std::int32_t CoverLeftCode(std::int32_t flags) {
    if ((flags & COVER_LEFT_OPEN) && (flags & COVER_RIGHT_OPEN)) {
        return 3;
    }
    // Without an open left side the bit itself is returned, so the code is 32 or 0, not 1. Callers
    // must not treat every nonzero code as an open side.
    return (flags & COVER_LEFT_OPEN) ? 1 : (flags & COVER_LEFT_LIMIT_NEAR);
}

std::int32_t CoverRightCode(std::int32_t flags) {
    if ((flags & COVER_LEFT_OPEN) && (flags & COVER_RIGHT_OPEN)) {
        return 3;
    }
    return (flags & COVER_RIGHT_OPEN) ? 2 : (flags & COVER_RIGHT_LIMIT_NEAR);
}

std::int32_t StandCoverFlags(const Vector3 &p, float heading, std::int32_t heroSide, std::int32_t wallSide,
                             bool atPillar) {
    std::int32_t flags = 0;
    if (heroSide == 1 && CoverSideLimit(p, heading, StandCoverLeftParams) <= kLimitNear) {
        flags |= COVER_LEFT_LIMIT_NEAR;
    }
    if (heroSide == 2 && CoverSideLimit(p, heading, StandCoverRightParams) <= kLimitNear) {
        flags |= COVER_RIGHT_LIMIT_NEAR;
    }
    // The near-limit bits are already set, so they survive this early return even when no wall is
    // ahead.
    if (!StandCoverWallAhead(p, heading, wallSide) && !atPillar) {
        return flags;
    }
    for (std::int32_t side = 1; side <= 2; ++side) {
        const std::int32_t open = side == 1 ? COVER_LEFT_OPEN : COVER_RIGHT_OPEN;
        const std::int32_t pastEnd = side == 1 ? COVER_LEFT_PAST_END : COVER_RIGHT_PAST_END;
        float e = 0.0f;
        // The full step out is tried first. Only when that is blocked does an end within 4 count,
        // tested at its own distance e; the past-end bit therefore never appears without the open
        // bit.
        if (CoverSideOpen(p, heading, side, kStepOut)) {
            flags |= open;
        } else if (CoverEndSpan(p, heading, side, false, &e) && e <= kEndReach && CoverSideOpen(p, heading, side, e)) {
            flags |= open | pastEnd;
        }
    }
    return flags;
}

std::int32_t CrouchCoverFlags(const Vector3 &p, float heading, float lookYaw, std::int32_t side, bool atPillar) {
    std::int32_t flags = 0;
    // Uses the look yaw rather than the cover heading, and comes before the side checks, so side 0
    // can still report the pop-up.
    if (CoverPopUpFits(p, lookYaw)) {
        flags |= COVER_POP_UP;
    }
    if (side == 1 && CoverSideLimit(p, heading, CrouchCoverLeftParams) <= kLimitNear) {
        flags |= COVER_LEFT_LIMIT_NEAR;
    }
    if (side == 2 && CoverSideLimit(p, heading, CrouchCoverRightParams) <= kLimitNear) {
        flags |= COVER_RIGHT_LIMIT_NEAR;
    }
    // One side is examined per call, so these flags never hold both open bits and the side codes
    // cannot become 3 from them.
    if ((side != 1 && side != 2) || (!CrouchCoverWallAhead(p, heading, side) && !atPillar)) {
        return flags;
    }
    const CoverProbeParams &params = side == 1 ? CrouchCoverLeftParams : CrouchCoverRightParams;
    const std::int32_t open = side == 1 ? COVER_LEFT_OPEN : COVER_RIGHT_OPEN;
    const std::int32_t pastEnd = side == 1 ? COVER_LEFT_PAST_END : COVER_RIGHT_PAST_END;
    float e = 0.0f;
    if (CoverSideOpenAt(p, heading, params, kStepOut)) {
        flags |= open;
    } else if (CoverEndSpan(p, heading, side, true, &e) && e <= kEndReach && CoverSideOpenAt(p, heading, params, e)) {
        flags |= open | pastEnd;
    }
    return flags;
}

bool CoverPopUpFits(const Vector3 &p, float yaw) {
    const Vector3 f = CoverForward(yaw);
    // The box reaches up to 16, above the accepted 13, so that a block 14 high is seen and refused
    // instead of being missed.
    const CoverBox box(p, kCoverUp, f, {CoverRight(yaw), -1.0f, 1.0f}, {kCoverUp, 0.0f, 16.0f}, {f, -5.0f, 10.0f});
    const float top = ProbeHighestSurface(&box.frame, box.min, box.max, SURFACE_NO_SHOOT);
    return top >= 10.0f && top <= 13.0f;
}

bool StandCoverFits(const Vector3 &p, float heading, float dropHeight) {
    return CoverFits(p, heading, dropHeight, -5.0f, 7.0f, 19.0f, 10.0f, 17.0f);
}

bool CrouchCoverFits(const Vector3 &p, float heading, float dropHeight) {
    return CoverFits(p, heading, dropHeight, -3.0f, 2.0f, 12.0f, 7.0f, 10.0f);
}

bool StandCoverSearch(const Vector3 &p, float heading, float dropHeight, float nominal, Vector3 *position,
                      Vector3 *coverNormal) {
    return CoverSearch(kStandKind, p, heading, dropHeight, nominal, position, coverNormal);
}

bool CrouchCoverSearch(const Vector3 &p, float heading, float dropHeight, float nominal, Vector3 *position,
                       Vector3 *coverNormal) {
    return CoverSearch(kCrouchKind, p, heading, dropHeight, nominal, position, coverNormal);
}

// Each round steps sideways, turns to the wall, tests for a corner, then corrects height and
// distance for the next round. The outputs are written only on success.
bool CornerSearch(const Vector3 &p, float heading, const CoverProbeParams &params, float bodyHeight,
                  float coverHeading, float nominal, Vector3 *point, float *cornerHeading) {
    if (params.side != 1 && params.side != 2) {
        return false;
    }
    const float step = params.side == 1 ? -kCornerStep : kCornerStep;
    Vector3 q = p;
    float h = heading;
    // Twenty steps of 0.6 cover at most 12 sideways, apart from the corrections toward the wall.
    for (int i = 0; i < kCornerSteps; ++i) {
        q += CoverRight(h) * step;
        h = CoverRefineHeading(q, h, params.headingLow, params.headingHigh, 0.7853982f);
        const Vector3 f = CoverForward(h);
        const CoverBox around(q, kCoverUp, f, {CoverRight(h), -4.0f, 4.0f}, {kCoverUp, 3.0f, 20.0f}, {f, -1.5f, 1.5f});
        if (ProbeBoxOccupied(&around.frame, around.min, around.max, 0)) {
            return false;
        }
        if (CoverSideLimit(q, h, params) < params.sideMargin) {
            return false;
        }
        const RzAffineMatrix frame = CoverHeadingFrame(q, h);
        // The turn is measured from the starting heading, not from the previous step, so a corner
        // rounded over several steps adds up.
        if (TurnTowardSide(heading, h, params.side) > kCornerTurn &&
            ProbeFacingWallsBothSides(&frame, 7.0f, 19.0f, kCornerWallAngle)) {
            Vector3 x, normal;
            // A drop of 0 is passed, so the fall bound never refuses a corner.
            const bool found = params.kind == 1 ? CrouchCoverSearch(q, h, 0.0f, nominal, &x, &normal)
                                                : StandCoverSearch(q, h, 0.0f, nominal, &x, &normal);
            if (found) {
                // The hero's body must also fit at the place found: its box stands 2.5 back from
                // it, and a push-out of 0.5 or more rejects the place while the walk goes on.
                const RzAffineMatrix body = CoverHeadingFrame(x - f * 2.5f + kCoverUp * bodyHeight, h);
                Vector3 push;
                ProbePushOut(&push, &body, 5.5f, 20.0f - bodyHeight, 5.5f, 0);
                if (push.Length() < 0.5f) {
                    *point = x;
                    *cornerHeading = h;
                    return true;
                }
            }
        }
        q.y -= CoverGroundHeight(q, coverHeading);
        const float d = CoverDistanceAhead(q, h, params);
        if (d >= 10.0f) {
            return false;
        }
        // Closes half the error toward a distance of 3 each round: at 5 it moves 1 forward, at 2
        // it moves 0.5 back.
        q += f * (0.5f * (d - 3.0f));
    }
    return false;
}

std::int32_t CoverStickSide(float moveStickAngle, float stickX, float coverHeading, std::int32_t currentSide,
                            Vector3 *lateral) {
    *lateral = {0.0f, 0.0f, 0.0f};
    const float angle = std::fabs(moveStickAngle);
    // The comparisons are negated so that a NaN angle or stick value also yields no side.
    if (!(angle > 0.7853982f && angle < 2.3561945f) || !(std::fabs(stickX) > 0.4f)) {
        return 0;
    }
    const std::int32_t side = stickX < 0.0f ? 1 : 2;
    // Pointing away from the current side zeroes only the sideways movement; the side is still
    // returned, so the caller can turn the hero round.
    if (!((side == 1 && currentSide == 2) || (side == 2 && currentSide == 1))) {
        *lateral = CoverRight(coverHeading) * stickX;
    }
    return side;
}

std::int32_t CoverSideFromAnim(std::int32_t direction, std::int32_t stickSide, std::int32_t coverSide) {
    switch (direction) {
    case 7:
        return 1;
    case 3:
        return 2;
    case 0:
        return stickSide == 1 || stickSide == 2 ? stickSide : coverSide;
    default:
        return 0;
    }
}
