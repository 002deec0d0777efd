#include "coverprobes.h"

#include <cmath>

#include "clampedacos.h"
#include "plcore/bamatrix.h"
#include "probecover.h"
#include "surfacelist.h"

// kind, sideReach, sideSpace, side, stepOutOffset, sideMargin, open, ahead lateral, ahead heights,
// heading heights
const CoverProbeParams StandCoverParams = {0, 0, 7, 20, 0, 0, 0, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
const CoverProbeParams StandCoverLeftParams = {0, 10, 7, 20, 1, 3.5f, 3.5f, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
const CoverProbeParams StandCoverRightParams = {0, 10, 7, 20, 2, 3.5f, 3.5f, 12, 19, -3.5f, 3.5f, 7, 18, 8, 18};
const CoverProbeParams CrouchCoverParams = {1, 0, 2, 17, 0, 0, 0, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};
const CoverProbeParams CrouchCoverLeftParams = {1, 8, 4, 17, 1, 3.5f, 3.5f, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};
const CoverProbeParams CrouchCoverRightParams = {1, 8, 4, 17, 2, 3.5f, 3.5f, 6, 13, -3.5f, 3.5f, 3, 12, 4, 18};

namespace {

const Vector3 kUp = {0.0f, 1.0f, 0.0f};
const float kWallAngle = 0.17453f;  // 10°
const float kSearchReach = 8.0f;
const float kNoEnd = 1.2345679e9f;

// The entries into cover whose first half brings the hero in from 7 to 3.
const std::int32_t kAnimStanceToWallIdle = 88;    // "H157_stance2pc_wall_idle"
const std::int32_t kAnimForwardToCrouchLeft = 149;  // "H037_c_forward2cc_leftleft"
const std::int32_t kAnimForwardToCrouchRight = 177;  // "H043_c_forward2cc_right"

Vector3 Forward(float heading) { return {std::sin(heading), 0.0f, std::cos(heading)}; }
Vector3 Right(float heading) { return {std::cos(heading), 0.0f, -std::sin(heading)}; }

// A range of distances along a world direction.
struct Range {
    Vector3 along;
    float lo, hi;
};

// A probe box: a frame at origin whose y axis is yAxis and z axis zAxis
// (x completing them as y × z, as the probes' frames do), and three ranges,
// each along one of those axes or its opposite (a range along an opposite
// is mirrored onto the axis).
struct Box {
    RzAffineMatrix frame{};
    Vector3 min;
    Vector3 max;

    Box(const Vector3 &origin, const Vector3 &yAxis, const Vector3 &zAxis, const Range &a, const Range &b,
        const Range &c) {
        const Vector3 axes[3] = {yAxis.Cross(zAxis), yAxis, zAxis};
        frame.right = ToRzV3d(axes[0]);
        frame.up = ToRzV3d(axes[1]);
        frame.at = ToRzV3d(axes[2]);
        frame.pos = ToRzV3d(origin);
        float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
        for (const Range *r : {&a, &b, &c}) {
            for (int k = 0; k < 3; ++k) {
                const float d = r->along.Dot(axes[k]);
                if (d > 0.5f) {
                    lo[k] = r->lo;
                    hi[k] = r->hi;
                } else if (d < -0.5f) {
                    lo[k] = -r->hi;
                    hi[k] = -r->lo;
                }
            }
        }
        min = {lo[0], lo[1], lo[2]};
        max = {hi[0], hi[1], hi[2]};
    }
};

RzAffineMatrix HeadingFrame(const Vector3 &p, float heading) {
    return Box(p, kUp, Forward(heading), {kUp, 0, 0}, {kUp, 0, 0}, {kUp, 0, 0}).frame;
}

// The side-open test with its height band relative to the feet; the probes
// stand at head height (16 up).
bool SideOpen(const Vector3 &p, float heading, std::int32_t side, float b, float low, float high) {
    if (side != 1 && side != 2) {
        return false;
    }
    const Vector3 s = CoverSideDirection(heading, side);
    const Vector3 f = Forward(heading);
    const Vector3 origin = p + kUp * 16.0f;
    const Range band = {kUp, low - 16.0f, high - 16.0f};
    const Box beyond(origin, s, f, {s, b, b + 3.0f}, {f, -5.0f, 10.0f}, band);
    if (ProbeHighestSurface(&beyond.frame, beyond.min, beyond.max, SURFACE_NO_SHOOT) > 0.01f) {
        return false;
    }
    const Box between(origin, s, f, {s, 0.0f, b}, {f, -5.0f, 0.0f}, band);
    return ProbeBoxOccupied(&between.frame, between.min, between.max, SURFACE_NO_SHOOT) == 0;
}

// The lowest surface beside the hero toward direction s (distance from him).
float LowestBeside(const Vector3 &p, float heading, const Vector3 &s, float reach, float low, float high, float back,
                   float ahead, std::uint32_t mask) {
    const Vector3 f = Forward(heading);
    const Box box(p, s, kUp, {s, 0.0f, reach}, {kUp, low, high}, {f, back, ahead});
    return ProbeLowestSurface(&box.frame, box.min, box.max, mask);
}

} // namespace

Vector3 CoverSideDirection(float heading, std::int32_t side) {
    const Vector3 r = Right(heading);
    return side == 1 ? r * -1.0f : side == 2 ? r : Vector3{0.0f, 0.0f, 0.0f};
}

bool CoverWallAhead(const Vector3 &p, float heading, std::int32_t side, float low, float high) {
    const float left = side == 2 ? -0.5f : -2.5f;
    const float right = side == 1 ? 0.5f : 2.5f;
    const RzAffineMatrix frame = HeadingFrame(p, heading);
    return ProbeFacingWall(&frame, {left, low, 0.0f}, {right, high, 5.0f}, kWallAngle) != 0;
}

bool StandCoverWallAhead(const Vector3 &p, float heading, std::int32_t side) {
    return CoverWallAhead(p, heading, side, 7.0f, 19.0f);
}

bool CrouchCoverWallAhead(const Vector3 &p, float heading, std::int32_t side) {
    return CoverWallAhead(p, heading, side, 3.0f, 9.0f);
}

float CoverDistanceAhead(const Vector3 &p, float heading, const CoverProbeParams &params) {
    const Vector3 f = Forward(heading);
    const Box box(p, f, kUp, {f, 0.0f, 10.0f}, {Right(heading), params.aheadLeft, params.aheadRight},
                  {kUp, params.aheadLow, params.aheadHigh});
    return ProbeLowestSurface(&box.frame, box.min, box.max, 0);
}

bool CoverFindHeading(const Vector3 &p, float heading, float low, float high, float halfAngle, float *found) {
    const RzAffineMatrix frame = HeadingFrame(p, heading);
    Vector3 d;
    if (!ProbeWallSearch(&frame, low, high, kSearchReach, 0.0f, halfAngle, &d)) {
        return false;
    }
    *found = std::atan2(d.x, d.z);
    return true;
}

float CoverRefineHeading(const Vector3 &p, float heading, float low, float high, float halfAngle,
                         Vector3 *direction) {
    const RzAffineMatrix frame = HeadingFrame(p, heading);
    Vector3 d;
    if (!ProbeNearWall(&frame, low, high, kSearchReach, 0.0f, halfAngle, &d)) {
        return heading;
    }
    if (direction != nullptr) {
        *direction = d;
    }
    return std::atan2(d.x, d.z);
}

bool CoverSideOpen(const Vector3 &p, float heading, std::int32_t side, float b) {
    return SideOpen(p, heading, side, b, 13.0f, 19.0f);
}

bool CoverSideOpenAt(const Vector3 &p, float heading, const CoverProbeParams &params, float b) {
    return SideOpen(p, heading, params.side, b, params.openLow, params.openHigh);
}

bool CoverEndDistance(const Vector3 &p, float heading, const CoverProbeParams &params, float *distance) {
    if (params.side != 1 && params.side != 2) {
        return false;
    }
    const bool crouch = params.kind == 1;
    if (crouch ? !CrouchCoverWallAhead(p, heading, params.side) : !StandCoverWallAhead(p, heading, params.side)) {
        return false;
    }
    const Vector3 s = CoverSideDirection(heading, params.side);
    const Vector3 f = Forward(heading);
    const float raise = crouch ? 9.5f : 16.0f;
    const float band = crouch ? 3.5f : 3.0f;
    const Box box(p + kUp * raise, s, f, {s, 0.0f, 10.0f}, {f, 0.0f, 10.0f}, {kUp, -band, band});
    float e = 0.0f;
    if (!ProbeSpanFromFloor(&box.frame, box.min, box.max, &e)) {
        return false;
    }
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
    const Vector3 f = Forward(heading);
    const Vector3 origin = p + f;
    const Box lanes(origin, kUp, s, {kUp, 0, 0}, {kUp, 0, 0}, {kUp, 0, 0});
    const float d = ProbeFloorLanes(&lanes.frame);
    const Box block(origin, kUp, s, {kUp, 3.0f, 20.0f}, {f, -1.5f, 1.5f}, {s, 0.0f, d + 0.5f});
    return ProbeLowestSurface(&block.frame, block.min, block.max, 0) > d + 0.5f ? d : 10.0f;
}

float CoverSideRoom(const Vector3 &p, float heading, const CoverProbeParams &params) {
    float end = kNoEnd;
    if (!CoverEndDistance(p, heading, params, &end)) {
        end = kNoEnd;
    }
    return std::fmin(CoverSideLimit(p, heading, params), end);
}

float CoverCentringAmount(float left, float right, float leftMargin, float rightMargin, std::int32_t *side) {
    *side = 0;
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
    return s * std::fmin(toward, 5.0f - away);
}

float CoverSideClearance(const Vector3 &p, float heading, const CoverProbeParams &params, Vector3 *direction) {
    if (params.side != 1 && params.side != 2) {
        return 1.0f;
    }
    const Vector3 s = CoverSideDirection(heading, params.side);
    if (direction != nullptr) {
        *direction = s;
    }
    return LowestBeside(p, heading, s, params.sideReach, params.sideSpaceLow, params.sideSpaceHigh, -3.0f, 1.0f, 0);
}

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
    if (chosen < 0) {
        chosen = lowest;
    }
    if (ground != nullptr) {
        *ground = samples[lowest];
    }
    return -samples[chosen].height;
}

float CoverGroundHeightFine(const Vector3 &p, float heading, GroundSample *ground) {
    const RzAffineMatrix frame = HeadingFrame(p, heading);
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
    return ClampedAcos(v.Dot(g) / (lv * lf)) - ClampedAcos(std::fmin(lf / lv, 1.0f));
}

float CoverNominalDistance(std::int32_t animation, bool coverPosture, float playedFraction) {
    if (coverPosture) {
        return 3.0f;
    }
    const bool entry = animation == kAnimStanceToWallIdle || animation == kAnimForwardToCrouchLeft ||
                       animation == kAnimForwardToCrouchRight;
    if (entry && playedFraction < 0.5f) {
        return 7.0f - 8.0f * playedFraction;
    }
    return 3.0f;
}

float CoverGap(const Vector3 &p, float heading, const CoverProbeParams &params, float nominal) {
    return std::fmax(0.0f, CoverDistanceAhead(p, heading, params) - nominal);
}
