/*
 * Moves a hero who is in cover through one frame, limits his look there and closes the frame. The
 * corner walk and the slide both start by integrating the knock velocity, work on a local position
 * guided by the tests of coverprobes, and write it back once at the end through PlaceInCover. The
 * hero object carries the shared state: the moves turn cover.heading, the look clamps measure yaw
 * against it, and a corner walk that finishes changes h.state. CoverCommonStep therefore belongs
 * last, since it draws the view and picks the next state from what the earlier calls left behind.
 */
#include "covermove.h"

#include <cmath>

#include "animcontroller.h"
#include "coveravailability.h"
#include "coverframe.h"
#include "coverprobes.h"
#include "cweapon.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroscope.h"
#include "heroservices.h"
#include "probebody.h"
#include "probecover.h"

using herolocal::FadeRunning;
using herolocal::HorizontalLength;
using herolocal::kDegree;

namespace {

const float kGravity = 98.100006f;
// Longest piece of a corner walk tested at once. It is tied to the factor 1.6666667 in CornerMove:
// 0.6 times that is 1, so a full piece halves the depth below ground. Change the two together.
const float kCornerWalkStep = 0.6f;

// If lo is above hi the result is lo, because the outer fmax decides.
float Clamp(float v, float lo, float hi) { return std::fmax(lo, std::fmin(v, hi)); }

// With no current row the motion class is 0, which the moves treat as standing still.
std::int32_t RowMotion(const hero &h) {
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    return row ? row->motionClass : 0;
}

// The common start of the moves: the body box's reach eased toward −2, 0.3
// of the way every 1/60 s (and back to 2 once there), the drive dropped for
// still rows, the step.
Vector3 MoveStart(hero &h) {
    const float b = h.bodyBoxAhead;
    h.bodyBoxAhead = b > -2.0f ? b + (1.0f - std::pow(0.7f, h.frameSteps)) * (-b - 2.0f) : 2.0f;
    // Cleared before the integration below, so a still row adds no horizontal push this frame.
    // Velocity gained earlier still carries him on and only the damping ends it.
    if ((RowMotion(h) & 1) == 0) {
        h.totalAccel.x = 0.0f;
        h.totalAccel.z = 0.0f;
    }
    return CoverIntegrateKnockVelocity(h);
}

// Spends this frame's displacement in pieces of at most 0.6, so a move of 1.5 is walked as 0.6,
// 0.6 and 0.3. Heading, ground and distance are corrected after each piece, which keeps a fast
// walk on the surface as it bends. Heading and state are written on the hero during the loop, the
// position only after it. With no displacement the loop is skipped, the ground is not sampled and
// the result is 0.
float CornerMove(hero &h, const CoverProbeParams &params, bool crouch) {
    Vector3 p = h.Position();
    Vector3 u = MoveStart(h);
    float remaining = u.Length();
    if (remaining > 0.0f) {
        // From here u is a unit direction and remaining the length still to walk. The loop may
        // replace the direction without changing how far he goes.
        u = u * (1.0f / remaining);
    }
    const std::int32_t back = crouch ? HERO_STATE_CROUCH_COVER : HERO_STATE_WALL_COVER;
    float g = 0.0f;
    while (remaining > 0.0f) {
        const float m = std::fmin(remaining, kCornerWalkStep);
        const Vector3 to = {h.cover.cornerTarget.x - p.x, 0.0f, h.cover.cornerTarget.z - p.z};
        const float distance = to.Length();
        // Landing exactly on the target avoids stepping past it. It also means distance is above
        // m, and so above zero, at the division below.
        if (distance <= m) {
            p = h.cover.cornerTarget;
            h.cover.heading = h.cover.cornerTargetHeading;
            h.state = back;
            break;
        }
        const Vector3 a = to * (1.0f / distance);
        // The straight path to the target as a box two units wide, 8 to 18 above the feet.
        const CoverBox box(p, kCoverUp, a, {CoverRight(std::atan2(a.x, a.z)), -1.0f, 1.0f}, {kCoverUp, 8.0f, 18.0f},
                           {a, 0.0f, distance});
        if (ProbeBoxOccupied(&box.frame, box.min, box.max, 0)) {
            // Blocked on the way: slide along the cover toward the side.
            if (params.side == 1 || params.side == 2) {
                u = CoverSideDirection(h.cover.heading, params.side);
            }
        } else if (h.cover.side == 1 || h.cover.side == 2) {
            u = a;
        }
        p += u * m;
        remaining -= m;
        // Searched from the new position, so the heading follows the surface he has just moved
        // along.
        const float found = CoverRefineHeading(p, h.cover.heading, params.headingLow, params.headingHigh,
                                               45.0f * kDegree);
        const float turn = WrapAngle(found - h.cover.heading);
        // Differences up to half a degree are ignored. Larger ones are closed by 0.3 a piece, so a
        // wall turned 10° from him turns him 3°.
        if (std::fabs(turn) > 0.5f * kDegree) {
            h.cover.heading = WrapAngle(h.cover.heading + 0.3f * turn);
        }
        h.cover.normal = CoverForward(h.cover.heading) * -1.0f;
        const float k = CoverDistanceAhead(p, h.cover.heading, params);
        // 10 is what CoverDistanceAhead gives when nothing lies ahead. The turn ends where he
        // stands, before the ground and distance corrections of this piece.
        if (k >= 10.0f) {
            h.state = back;
            break;
        }
        g = crouch ? CoverGroundHeightFine(p, h.cover.heading, &h.groundSample)
                   : CoverGroundHeight(p, h.cover.heading, &h.groundSample);
        // Negative means the feet are below the chosen ground. Subtracting g lifts him: halfway
        // for a full piece, less for a shorter one, but all the way when he was falling, so a
        // landing ends on the ground at once. Clearing the vertical velocity stops the fall from
        // resuming next frame.
        if (g < 0.0f) {
            if (!(h.knockVelocity.y < 0.0f)) {
                g *= 1.0f - std::pow(0.5f, m * 1.6666667f);
            }
            p.y -= g;
            h.knockVelocity.y = 0.0f;
        }
        // Closes half the difference to the kept distance of 3. At 5 he moves 1 toward the cover,
        // at 2 he backs off by 0.5.
        p += CoverForward(h.cover.heading) * (0.5f * (k - 3.0f));
    }
    h.UpdateShadowLevel(h.groundSample.surface);
    h.PlaceInCover(p);
    return g;
}

// Applies the whole displacement in one go, in a fixed order: squeeze, limit at the cover's end,
// turn, distance, centring, ground. Each stage works on the result of the one before, so the
// ground is sampled at the place where he ends up.
float SlideMove(hero &h, const CoverProbeParams &params, bool crouch) {
    const Vector3 p = h.Position();
    const float fs = h.frameSteps;
    Vector3 d = MoveStart(h);
    // Squeezed away from what stands beside him, at most a unit a step.
    Vector3 squeeze = {0.0f, 0.0f, 0.0f};
    if (crouch) {
        squeeze = CoverSideSqueeze(p, h.cover.heading, params.side, 3.0f, 12.0f);
    } else if (StandCoverWallAhead(p, h.cover.heading, params.side)) {
        squeeze = CoverSideSqueeze(p, h.cover.heading, params.side, 7.0f, 20.0f);
    }
    const float sl = squeeze.Length();
    if (sl > fs && sl > 0.0f) {
        squeeze = squeeze * (fs / sl);
    }
    d += squeeze;
    // Kept off the cover's end by the side margin; at the wall a hero
    // already inside the margin is turned back out by the overlap.
    const float room =
        std::fmin(CoverSideRoom(p, h.cover.heading, params), CoverSideClearance(p, h.cover.heading, params));
    // The horizontal move is scaled to the room left after the margin. With room 5 and margin 3.5
    // a move of 2 is cut to 1.5. With room 2 a standing hero gets b = -1.5, which reverses the
    // move; a crouching one is left alone in that case. For side 0 the clearance is 1 and the
    // margin 0, so he moves at most 1.
    if (room < 10.0f) {
        const float b = room - params.sideMargin;
        const float dh = HorizontalLength(d);
        if (dh > b && dh > 0.0f && (!crouch || b > 0.0f)) {
            d.x *= b / dh;
            d.z *= b / dh;
        }
    }
    Vector3 c = p + d;
    const std::int32_t motion = RowMotion(h);
    // Rows with motion class 0 keep their heading and distance. Only class 1 turns him, by at most
    // 5° a step here.
    if (motion != 0) {
        if (motion == 1) {
            const float found = CoverRefineHeading(c, h.cover.heading, params.headingLow, params.headingHigh,
                                                   (crouch ? 30.0f : 45.0f) * kDegree);
            const float most = fs * 5.0f * kDegree;
            h.cover.heading = WrapAngle(h.cover.heading + Clamp(WrapAngle(found - h.cover.heading), -most, most));
        }
        const float clearance = CoverSideClearance(c, h.cover.heading, params);
        if (clearance < params.sideReach && motion == 1 && (params.side == 1 || params.side == 2)) {
            // An edge beside him: turn with the surface round it.
            const Vector3 f = CoverForward(h.cover.heading);
            const RzAffineMatrix frame = CoverHeadingFrame(c + f, h.cover.heading);
            const float r = params.sideReach;
            // The search box lies on the cover side only and runs from the shifted origin
            // backward, where an edge he is passing would be.
            const Vector3 lo = params.side == 1 ? Vector3{-r, params.sideSpaceLow, -r} : Vector3{0.0f, params.sideSpaceLow, -r};
            const Vector3 hi = params.side == 1 ? Vector3{0.0f, params.sideSpaceHigh, 0.0f} : Vector3{r, params.sideSpaceHigh, 0.0f};
            Vector3 edge;
            if (ProbeWallCrossing(&frame, lo, hi, &edge)) {
                const float most = fs * (crouch ? 10.0f : 15.0f) * kDegree;
                const float t = Clamp(CoverEdgeTurnAngle(c, edge, f), -most, most);
                // CoverEdgeTurnAngle knows nothing of left and right, so the sign comes from the
                // side. The factor is applied after the clamp, so the largest turn a step is 10.1°
                // crouching and 15.15° standing.
                h.cover.heading = WrapAngle(h.cover.heading + (params.side == 1 ? -1.01f : 1.01f) * t);
            }
        } else if (clearance >= params.sideReach) {
            h.cover.normal = CoverForward(h.cover.heading) * -1.0f;
            const float k = CoverDistanceAhead(c, h.cover.heading, params);
            const float n = CoverNominalNow(h);
            if (k != n) {
                // The normal points away from the cover, so a positive n - k pushes him out. At
                // one step half the error goes: with k = 5 and n = 3 he moves 1 inward.
                c += h.cover.normal * ((1.0f - std::pow(0.5f, fs)) * (n - k));
            }
        }
    }
    c += CoverCentring(c, h.cover.heading, crouch);
    if (crouch) {
        h.heading = h.cover.heading;
    }
    // The sample stored in groundSample is the lowest of all columns and may differ from the one
    // behind g. A standing hero who is falling is lifted fully, otherwise half the depth goes each
    // call, and the value returned is the halved one.
    float g = CoverGroundHeight(c, h.cover.heading, &h.groundSample);
    h.UpdateShadowLevel(h.groundSample.surface);
    if (g < 0.0f) {
        if (crouch || !(h.knockVelocity.y < 0.0f)) {
            g *= 0.5f;
        }
        h.knockVelocity.y = 0.0f;
        c.y -= g;
    }
    h.PlaceInCover(c);
    return g;
}

// One clamp of the pitch: stick moves inside the range, an easing back
// (or a stick move that goes back further) outside it.
float ClampPitch(float pitch, float delta, float lo, float hi, float r1) {
    if (pitch > hi) {
        float step = std::fmax(hi - pitch, -r1);
        if (delta < 0.0f && delta < step) {
            step = delta;
        }
        return pitch + step;
    }
    if (pitch < lo) {
        float step = std::fmin(lo - pitch, r1);
        if (delta > 0.0f && delta > step) {
            step = delta;
        }
        return pitch + step;
    }
    return Clamp(pitch + delta, lo, hi);
}

// The weapon type falls back to 0 with empty hands.
HeroLookInput LookInput(const hero &h) {
    return {h.frameTime, h.frameSteps, h.enemyInSights != 0, h.scopeOn != 0,
            h.weapons.held ? h.weapons.held->GetWeaponType() : 0};
}

} // namespace

Vector3 CoverIntegrateKnockVelocity(hero &h) {
    // A copy, so gravity replaces the vertical drive for this step without changing totalAccel.
    Vector3 a = h.totalAccel;
    if (h.dropHeight > 0.0f) {
        a.y = -kGravity;
    }
    Vector3 &v = h.knockVelocity;
    const float t = h.frameTime;
    return {herolocal::DampedAxisStep(&v.x, a.x, h.groundDamping, t),
            herolocal::DampedAxisStep(&v.y, a.y, h.airDamping, t),
            herolocal::DampedAxisStep(&v.z, a.z, h.groundDamping, t)};
}

float WallCornerMove(hero &h, const CoverProbeParams &params) { return CornerMove(h, params, false); }
float CrouchCornerMove(hero &h, const CoverProbeParams &params) { return CornerMove(h, params, true); }
float WallSlideMove(hero &h, const CoverProbeParams &params) { return SlideMove(h, params, false); }
float CrouchSlideMove(hero &h, const CoverProbeParams &params) { return SlideMove(h, params, true); }

// The relative yaw is what persists here: the camera yaw is rebuilt from cover.heading each time,
// so the camera swings along when the cover turns.
bool CoverLookLimits(hero &h, float pitchMin, float pitchMax, float yawMin, float yawMax) {
    const HeroLookInput input = LookInput(h);
    const float fs = h.frameSteps;
    h.camera.pitch = ClampPitch(h.camera.pitch, h.LookPitch(), pitchMin, pitchMax, fs * 0.02f);
    const float dy = h.controls.LookYaw(input);
    const float r2 = fs * 0.03f;
    const float ease = 1.0f - std::pow(0.95f, fs);
    float y = h.cover.yawOffset;
    if (y > yawMax) {
        // Beyond r2 the step is r2 plus a share of the rest; within r2 it lands on the limit. At
        // one step with 0.13 too much, it is 0.03 + 0.05 * 0.10 = 0.035. A stick move back that is
        // larger replaces it.
        float step = y - yawMax > r2 ? -r2 + WrapAngle(yawMax - y + r2) * ease : yawMax - y;
        if (dy < 0.0f && dy < step) {
            step = dy;
        }
        y += step;
    } else if (y < yawMin) {
        float step = yawMin - y > r2 ? r2 + WrapAngle(yawMin - y - r2) * ease : yawMin - y;
        if (dy > 0.0f && dy > step) {
            step = dy;
        }
        y += step;
    } else {
        y = Clamp(y + dy, yawMin, yawMax);
    }
    h.cover.yawOffset = y;
    h.camera.yaw = WrapAngle(h.cover.heading + y);
    // False while the yaw is still easing in from outside.
    return y >= yawMin && y <= yawMax;
}

bool CoverLookLimitsWorld(hero &h, float pitchMin, float pitchMax, float yawMin, float yawMax) {
    const HeroLookInput input = LookInput(h);
    const float fs = h.frameSteps;
    h.camera.pitch = ClampPitch(h.camera.pitch, h.LookPitch(), pitchMin, pitchMax, fs * 0.02f);
    const float dy = h.controls.LookYaw(input);
    const float r2 = fs * 0.03f;
    const float ease = 1.0f - std::pow(0.95f, fs);
    float yaw = h.camera.yaw;
    float y = WrapAngle(yaw - h.cover.heading);
    // The slack of r2 lets the stick act just outside the limits, with the result then set onto
    // the limit. Farther out the stick's yaw is not applied and the camera only eases back. In
    // both branches yawOffset holds the angle before that correction.
    if (y >= yawMin - r2 && y <= yawMax + r2) {
        yaw = WrapAngle(yaw + dy);
        y = WrapAngle(yaw - h.cover.heading);
        h.cover.yawOffset = y;
        if (y > yawMax) {
            yaw = WrapAngle(h.cover.heading + yawMax);
        } else if (y < yawMin) {
            yaw = WrapAngle(h.cover.heading + yawMin);
        }
    } else {
        h.cover.yawOffset = y;
        if (y > yawMax) {
            const float excess = y - yawMax;
            yaw = excess <= r2 ? WrapAngle(h.cover.heading + yawMax) : WrapAngle(yaw - r2 - ease * (excess - r2));
        } else {
            const float excess = yawMin - y;
            yaw = excess <= r2 ? WrapAngle(h.cover.heading + yawMin) : WrapAngle(yaw + r2 + ease * (excess - r2));
        }
    }
    h.camera.yaw = yaw;
    return true;
}

// An open end counts only if it is the side he leans to, so flags 3 (both open) still follow
// cover.side.
void CoverLookSide(hero &h, std::int32_t flags) {
    const std::int32_t s = flags & 3;
    const Vector3 right = CoverRight(h.heading);
    if ((s == 1 || s == 3) && h.cover.side == 1) {
        h.camera.lookOffset = right * -10.0f;
    } else if ((s == 2 || s == 3) && h.cover.side == 2) {
        h.camera.lookOffset = right * 10.0f;
    } else {
        float distance, height, pitchOffset;
        h.CoverCameraSet(&distance, &height, &pitchOffset);
        // Only the pitch offset of the camera set is used. With both ends closed the view follows
        // the cover's heading, otherwise the body's.
        h.SetLookOffset(h.camera.pitch + pitchOffset, s == 0 ? h.cover.heading : h.heading);
    }
}

void SetCornerTargets(hero &h, const Vector3 &leftPoint, float leftHeading, const Vector3 &rightPoint,
                      float rightHeading) {
    h.cover.cornerLeftPoint = leftPoint;
    h.cover.cornerLeftHeading = leftHeading;
    h.cover.cornerRightPoint = rightPoint;
    h.cover.cornerRightHeading = rightHeading;
}

// Nothing on the hero changes unless a corner is found.
bool CornerStart(hero &h, const Vector3 &p, float heading, const CoverProbeParams &params) {
    if ((h.controls.padPressed & HeroActionMask(HERO_ACTION_USE)) == 0) {
        return false;
    }
    Vector3 point;
    float cornerHeading = 0.0f;
    if (!CornerSearch(p, heading, params, h.bodyBoxHeight, h.cover.heading, CoverNominalNow(h), &point,
                      &cornerHeading)) {
        return false;
    }
    // The end he starts from is stored opposite the side he turns to: for a left turn the corner
    // is the left point and his own place the right one.
    if (params.side == 1) {
        SetCornerTargets(h, point, cornerHeading, p, heading);
    } else {
        SetCornerTargets(h, p, heading, point, cornerHeading);
    }
    h.state = params.kind == 0 ? HERO_STATE_WALL_CORNER : HERO_STATE_CROUCH_CORNER;
    return true;
}

// Ends a frame in cover. The state is chosen last, so the pose update still runs with the state
// this frame used.
void CoverCommonStep(hero &h, bool noScope) {
    h.PlaceInCover(h.Position());
    AnimController *anim = h.animController;
    if (anim) {
        anim->TouchRoot();
        const HeroAnimDef *row = HeroCurrentRow(anim);
        anim->Advance(row ? row->rate * h.frameTime * h.animRate : 0.0f, nullptr, nullptr);
    }
    // The camera rebuilds its side offset; the one the cover state chose is
    // kept for the next frame's look-side test.
    const Vector3 lookSide = h.camera.lookOffset;
    // With noScope set, HeroUpdateScope is not called at all.
    if (!noScope && HeroUpdateScope(h) == 1) {
        HeroUpdateScopeCamera(h);
    } else {
        h.CoverFraming();
    }
    h.camera.lookOffset = lookSide;
    HeroPostAnimationUpdate(&h);
    h.state = h.ChooseNextState(h.state);
}

float CoverNominalNow(const hero &h) {
    const AnimController *anim = h.animController;
    // Passing false for the posture lets the entry animations apply their falling distance.
    return CoverNominalDistance(HeroCurrentAnim(anim), false, HeroCurrentAnimTime(anim));
}

// Does nothing without a controller or during a fade, so the old rate stays with the animation
// still blending. An id without a row starts nothing, yet the rate is taken.
void hero::PlayAnimAtTime(int id, float rate, float t) {
    if (!animController || FadeRunning(animController)) {
        return;
    }
    if (HeroAnimRow(id)) {
        animController->PlaySlotAt(id, t);
    }
    animRate = rate;
}

void hero::PlayAnimAtFraction(int id, float rate, float f) {
    if (!animController || FadeRunning(animController)) {
        return;
    }
    HeroPlayAnimAtFraction(animController, id, f);
    animRate = rate;
}

// With no ammunition at all he may still aim out. He is held back only if ammunition remains and
// the held weapon reports its empty idle.
bool hero::CanAimOut() {
    if (!HasAnyAmmo()) {
        return true;
    }
    return !(weapons.held && weapons.held->IsEmptyIdle());
}

// Within 45° to either side of straight ahead.
bool hero::IsStickForward() const { return moveDir != 0 && std::fabs(moveStickAngle) <= 0.7853982f; }
