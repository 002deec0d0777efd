// The locomotion tables and helpers of herolocomotion.h, and the hero's
// movement steps, look handling and air states.
#include "herolocomotion.h"

#include <cmath>

#include "animcontroller.h"
#include "baclump.h"
#include "baframe.h"
#include "collisionworld.h"
#include "cweapon.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroservices.h"
#include "heroscope.h"
#include "heroweapons.h"
#include "plcore/bamatrix.h"
#include "probebody.h"
#include "probeground.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "surfacelist.h"

using herolocal::FadeRunning;
using herolocal::HorizontalLength;
using herolocal::InRange;
using herolocal::kDegree;
using herolocal::kPitchLimit;

namespace {

const float kGravity = 98.1f;
const float kSubStep = 0.016f;
// The ground is steep enough to slide on beyond 40 degrees.
const float kSlideNormalY = 0.76604444f;
// That makes 36 degrees a second: from the pitch limit of 81 degrees the view is level again after
// 2.25 s.
const float kRecentreStep = 0.010472f;         // 0.6 degrees per 1/60 s
const float kDiveLookLimit = 1.5707964f;       // 90 degrees
const float kBodyRadius = 5.5f;
// Measured from the feet, not from the bottom of the body box; users subtract the height at which
// their band starts.
const float kBodyTop = 20.0f;
const std::uint32_t kStairsWord = SURFACE_STAIRS << 16;

// Rows are picked by the value of HeroSpeedTable, so both must keep the same order. Column 0 is
// the centred stick; columns 1 to 8 run clockwise from forward: 3 is right, 5 back, 7 left.
const float kDirectionTables[HERO_SPEED_TABLES][9] = {
    {0, 1044, 1044, 900, 630, 630, 630, 900, 1044},        // run drive
    {594, 594, 360, 360, 360, 360, 360, 360, 360},         // crouch drive
    {10, 33, 35, 35, 20, 20, 20, 35, 35},                  // run speed
    {10, 13, 13, 13, 10, 10, 10, 13, 13},                  // walk speed
    {10, 18, 13, 12, 12, 12, 12, 12, 13},                  // crouch speed
    {0, 35, 35, 30, 25, 25, 25, 30, 35},                   // walk to run
    {0, 30, 30, 25, 20, 20, 20, 25, 30},                   // run to walk
    {0, 0.28f, 0.25f, 0.25f, 0.2f, 0.2f, 0.2f, 0.25f, 0.25f},  // dive pose at the apex
    {0.44f, 0.4f, 0.4f, 0.35f, 0.3f, 0.3f, 0.3f, 0.35f, 0.4f}, // dive pose straight down
};

// Unit local vectors (x toward the hero's left, z forward) of codes 1..8.
const float kCodeVectors[9][2] = {{0, 0},          {0, 1},  {-0.70710677f, 0.70710677f}, {-1, 0},
                                  {-0.70710677f, -0.70710677f}, {0, -1}, {0.70710677f, -0.70710677f},
                                  {1, 0},          {0.70710677f, 0.70710677f}};

// Indexed by the stance from WeaponStance: 0 and 1 for a gun at rest and firing, 4 and 5 the same
// for weapon type 2, 6 for a grenade throw, 7 for the gun-butt blow.
const int kStandAnims[8] = {
    HERO_ANIM_STANCE, HERO_ANIM_S_SHOOT,        HERO_ANIM_STANCE,          HERO_ANIM_STANCE_SINGLE_SHOT,
    HERO_ANIM_STANCE, HERO_ANIM_RPG_STAND_FIRE, HERO_ANIM_S_THROW_GRENADE, HERO_ANIM_STANCE_BASH};
const int kBashAnim = HERO_ANIM_STANCE_BASH;

// One value for each cell of the 7 by 7 height grid in GroundOffset; the second table serves rows
// that start a dive. GroundOffset skips cells marked 0 and makes no difference between the other
// values.
const std::int8_t kLanes[2][49] = {
    {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 2, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0,
     0, 2, 2, 2, 2, 2, 0, 0, 0, 2, 3, 3, 3, 0, 0, 0, 0, 3, 3, 3},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 0, 0,
     0, 2, 2, 2, 2, 0, 0, 0, 0, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}};

// The walk and run phase groups: the animation playing (first list, up to
// six ids ending in 0) keeps its time when switching to one of the second.
struct PhaseGroup {
    int from[7];
    // Unused entries are zero, which InList takes as the end of the list; a row with id 0 can
    // therefore not be a member.
    int to[24];
};
const PhaseGroup kPhaseGroups[] = {
    {{HERO_ANIM_WALK, HERO_ANIM_WALK_FORWARD_SHOOT, HERO_ANIM_RUN, HERO_ANIM_RUN_SHOOT, HERO_ANIM_C_FORWARD,
      HERO_ANIM_C_FORWARD_SHOOT},
     {HERO_ANIM_WALK, HERO_ANIM_WALK_45RIGHT, HERO_ANIM_WALK_45LEFT, HERO_ANIM_WALK_FORWARD_SHOOT,
      HERO_ANIM_WALK_45RIGHT_SHOOT, HERO_ANIM_WALK_45LEFT_SHOOT, HERO_ANIM_RUN, HERO_ANIM_RUNRIGHT_45,
      HERO_ANIM_RUNLEFT_45, HERO_ANIM_RUN_SHOOT, HERO_ANIM_RUNRIGHT_45_SHOOT, HERO_ANIM_RUNLEFT_45_SHOOT,
      HERO_ANIM_C_FORWARD, HERO_ANIM_C_WALK_RIGHT45, HERO_ANIM_C_WALK_LEFT45, HERO_ANIM_C_FORWARD_SHOOT}},
    {{HERO_ANIM_WALK_45RIGHT, HERO_ANIM_WALK_45RIGHT_SHOOT, HERO_ANIM_RUNRIGHT_45, HERO_ANIM_RUNRIGHT_45_SHOOT,
      HERO_ANIM_C_WALK_RIGHT45},
     {HERO_ANIM_WALK, HERO_ANIM_WALK_45RIGHT, HERO_ANIM_WALK_FORWARD_SHOOT, HERO_ANIM_WALK_45RIGHT_SHOOT, HERO_ANIM_RUN,
      HERO_ANIM_RUNRIGHT_45, HERO_ANIM_RUNRIGHT, HERO_ANIM_RUN_SHOOT, HERO_ANIM_RUNRIGHT_45_SHOOT,
      HERO_ANIM_RUNLEFT_SHOOT, HERO_ANIM_C_FORWARD, HERO_ANIM_C_WALK_RIGHT45, HERO_ANIM_C_RIGHT,
      HERO_ANIM_C_FORWARD_SHOOT}},
    {{HERO_ANIM_WALK_RIGHT, HERO_ANIM_RUNRIGHT, HERO_ANIM_RUNLEFT_SHOOT, HERO_ANIM_C_RIGHT},
     {HERO_ANIM_WALK_RIGHT, HERO_ANIM_RUNRIGHT_45, HERO_ANIM_RUNRIGHT, HERO_ANIM_RUNRIGHT_45_SHOOT,
      HERO_ANIM_RUNLEFT_SHOOT, HERO_ANIM_C_WALK_RIGHT45, HERO_ANIM_C_RIGHT}},
    {{HERO_ANIM_WALK_BACK_45RIGHT, HERO_ANIM_WALK_BACK_45RIGHT_SHOOT, HERO_ANIM_RUNBACK_45RIGHT,
      HERO_ANIM_RUNBACK_45RIGHT_SHOOT, HERO_ANIM_C_WALK_RIGHT45_BACK},
     {HERO_ANIM_WALK_BACK_45RIGHT, HERO_ANIM_WALK_BACK, HERO_ANIM_WALK_BACK_45RIGHT_SHOOT, HERO_ANIM_WALK_BACK_SHOOT,
      HERO_ANIM_RUNBACK_45RIGHT, HERO_ANIM_RUNBACK, HERO_ANIM_RUNBACK_45RIGHT_SHOOT, HERO_ANIM_RUNBACK_SHOOT,
      HERO_ANIM_C_WALK_RIGHT45_BACK, HERO_ANIM_C_BACKWARDS}},
    {{HERO_ANIM_WALK_BACK, HERO_ANIM_WALK_BACK_SHOOT, HERO_ANIM_RUNBACK, HERO_ANIM_RUNBACK_SHOOT,
      HERO_ANIM_C_BACKWARDS},
     {HERO_ANIM_WALK_BACK_45RIGHT, HERO_ANIM_WALK_BACK, HERO_ANIM_WALK_BACK_45LEFT, HERO_ANIM_WALK_BACK_45RIGHT_SHOOT,
      HERO_ANIM_WALK_BACK_SHOOT, HERO_ANIM_WALK_BACK_45LEFT_SHOOT, HERO_ANIM_RUNBACK_45RIGHT, HERO_ANIM_RUNBACK,
      HERO_ANIM_RUNBACK_45LEFT, HERO_ANIM_RUNBACK_45RIGHT_SHOOT, HERO_ANIM_RUNBACK_SHOOT,
      HERO_ANIM_RUNBACK_45LEFT_SHOOT, HERO_ANIM_C_WALK_RIGHT45_BACK, HERO_ANIM_C_BACKWARDS,
      HERO_ANIM_C_WALK_LEFT45_BACK}},
    {{HERO_ANIM_WALK_BACK_45LEFT, HERO_ANIM_WALK_BACK_45LEFT_SHOOT, HERO_ANIM_RUNBACK_45LEFT,
      HERO_ANIM_RUNBACK_45LEFT_SHOOT, HERO_ANIM_C_WALK_LEFT45_BACK},
     {HERO_ANIM_WALK_BACK, HERO_ANIM_WALK_BACK_45LEFT, HERO_ANIM_WALK_BACK_SHOOT, HERO_ANIM_WALK_BACK_45LEFT_SHOOT,
      HERO_ANIM_RUNBACK, HERO_ANIM_RUNBACK_45LEFT, HERO_ANIM_RUNBACK_SHOOT, HERO_ANIM_RUNBACK_45LEFT_SHOOT,
      HERO_ANIM_C_BACKWARDS, HERO_ANIM_C_WALK_LEFT45_BACK}},
    {{HERO_ANIM_WALK_LEFT, HERO_ANIM_RUNLEFT, HERO_ANIM_RUNRIGHT_SHOOT, HERO_ANIM_C_LEFT},
     {HERO_ANIM_WALK_LEFT, HERO_ANIM_RUNLEFT, HERO_ANIM_RUNLEFT_45, HERO_ANIM_RUNRIGHT_SHOOT,
      HERO_ANIM_RUNLEFT_45_SHOOT, HERO_ANIM_C_LEFT, HERO_ANIM_C_WALK_LEFT45}},
    {{HERO_ANIM_WALK_45LEFT, HERO_ANIM_WALK_45LEFT_SHOOT, HERO_ANIM_RUNLEFT_45, HERO_ANIM_RUNLEFT_45_SHOOT,
      HERO_ANIM_C_WALK_LEFT45},
     {HERO_ANIM_WALK, HERO_ANIM_WALK_45LEFT, HERO_ANIM_WALK_FORWARD_SHOOT, HERO_ANIM_WALK_45LEFT_SHOOT, HERO_ANIM_RUN,
      HERO_ANIM_RUNLEFT, HERO_ANIM_RUNLEFT_45, HERO_ANIM_RUN_SHOOT, HERO_ANIM_RUNRIGHT_SHOOT,
      HERO_ANIM_RUNLEFT_45_SHOOT, HERO_ANIM_C_FORWARD, HERO_ANIM_C_LEFT, HERO_ANIM_C_WALK_LEFT45,
      HERO_ANIM_C_FORWARD_SHOOT}},
};

bool InList(const int *list, int count, int id) {
    for (int i = 0; i < count && list[i] != 0; ++i) {
        if (list[i] == id) {
            return true;
        }
    }
    return false;
}

// The throws out of cover, standing or crouched.
bool IsCoverThrowRow(int id) {
    return id == HERO_ANIM_SC_LEFT_GRENADE || id == HERO_ANIM_PC_POKE_LEFT_THROW || id == HERO_ANIM_SC_RIGHT_GRENADE ||
           id == HERO_ANIM_PC_POKE_RIGHT_THROW || id == HERO_ANIM_SC_LEFT_IDLE_TO_THROW ||
           id == HERO_ANIM_SC_LEFT_POKE_TO_THROW || id == HERO_ANIM_SC_RIGHT_IDLE_TO_THROW ||
           id == HERO_ANIM_SC_RIGHT_POKE_TO_THROW ||
           InRange(id, HERO_ANIM_CC_UPLEFT_GRENADE, HERO_ANIM_CC_LEFTPOKE_THROW) ||
           id == HERO_ANIM_CC_POKE_UP_THROW_L ||
           InRange(id, HERO_ANIM_CC_UPRIGHT_GRENADE, HERO_ANIM_CC_RIGHTPOKE_THROW) ||
           id == HERO_ANIM_CC_POKE_UP_THROW_R;
}

// Codes and stances outside their range fall back to entry 0, which keeps the table lookups and
// the row arithmetic below in bounds.
int ClampCode(std::int32_t code) { return code < 0 || code > 8 ? 0 : code; }
int ClampStance(std::int32_t stance) { return stance < 0 || stance > 7 ? 0 : stance; }

// The per-axis rule that joins drive and gravity across a slope: of two
// pulls the same way the larger wins, opposite ones add.
float CombineAxis(float drive, float gravity) {
    // A drive of 30 and a pull of 50 give 50, not 80, so running downhill does not stack both; 30
    // against -50 gives -20.
    if ((drive > 0.0f && gravity > 0.0f) || (drive < 0.0f && gravity < 0.0f)) {
        return std::fabs(drive) > std::fabs(gravity) ? drive : gravity;
    }
    return drive + gravity;
}

} // namespace

// Fills the three axes and leaves pos alone, so callers set the position themselves. Angle 0 faces
// +z and 90 degrees faces +x, the same convention as the sin/cos pairs built from camera.yaw in
// this file.
void MatrixRotationY(RzAffineMatrix *matrix, float angle) {
    if (angle == 0.0f) {
        matrix->right = {1.0f, 0.0f, 0.0f};
        matrix->up = {0.0f, 1.0f, 0.0f};
        matrix->at = {0.0f, 0.0f, 1.0f};
        return;
    }
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    matrix->right = {c, 0.0f, -s};
    matrix->up = {0.0f, 1.0f, 0.0f};
    matrix->at = {s, 0.0f, c};
}

// Turns a stick position into one of eight direction codes, or 0 inside the dead zone. *local is
// snapped to the code's direction and keeps the stick's strength, at most 1; *angle keeps the
// exact direction. A stick at (0.5, 0.5) has length 0.707 and angle 45 degrees, which is sector 1,
// code 8, and gives local (0.5, 0, 0.5).
std::int32_t HeroStickCode(float x, float y, float deadZone, Vector3 *local, float *angle) {
    *local = {0.0f, 0.0f, 0.0f};
    *angle = 0.0f;
    float m = std::sqrt(x * x + y * y);
    if (!(m > deadZone)) {
        return 0;
    }
    m = std::fmin(m, 1.0f);
    const float a = std::atan2(x, y);
    *angle = a;
    // Sectors of 45 degrees, the first centred on forward, counted toward
    // the left (positive x): 0 forward, 1 forward-left … 7 forward-right.
    const float eighth = kPi / 4.0f;
    // (A stick exactly on a border, within rounding, takes the sector
    // counter-clockwise of it: −22.5 degrees is still forward.)
    int sector = static_cast<int>(std::floor((a + eighth / 2.0f) / eighth + 1e-5f));
    // The remainder of a negative number is negative in C++, so 8 is added before the second
    // modulo: -135 degrees gives sector -3, then 5, which is code 4, back and right.
    sector = ((sector % 8) + 8) % 8;
    static const std::int32_t kCodes[8] = {1, 8, 7, 6, 5, 4, 3, 2};
    const std::int32_t code = kCodes[sector];
    *local = {kCodeVectors[code][0] * m, 0.0f, kCodeVectors[code][1] * m};
    return code;
}

float HeroDirectionValue(HeroSpeedTable table, std::int32_t code) {
    return kDirectionTables[table][ClampCode(code)];
}

int HeroStandAnim(std::int32_t stance) { return kStandAnims[ClampStance(stance)]; }

int HeroRunAnim(std::int32_t code, std::int32_t stance) {
    code = ClampCode(code);
    stance = ClampStance(stance);
    if (stance == 7) {
        return kBashAnim;
    }
    if (code == 0) {
        return HeroStandAnim(stance);
    }
    // The rows of each gait run through the eight direction codes in order.
    if (stance == 6) {
        return HERO_ANIM_RUN_FORWARD_THROW + (code - 1);
    }
    // Weapon type 2 has a run row of its own for straight ahead only; its other directions share
    // the common rows. Adding code - 1 relies on the eight ids of a gait being consecutive in the
    // enum.
    return code == 1 && (stance == 4 || stance == 5) ? HERO_ANIM_RPG_RUN : HERO_ANIM_RUN + (code - 1);
}

int HeroWalkAnim(std::int32_t code, std::int32_t stance) {
    code = ClampCode(code);
    stance = ClampStance(stance);
    if (stance == 7) {
        return kBashAnim;
    }
    if (code == 0) {
        return HeroStandAnim(stance);
    }
    return stance == 6 ? HERO_ANIM_WALK_THROW + (code - 1) : HERO_ANIM_WALK + (code - 1);
}

int HeroCrouchAnim(std::int32_t code, std::int32_t stance) {
    code = ClampCode(code);
    stance = ClampStance(stance);
    if (stance == 7) {
        return kBashAnim;
    }
    if (stance == 6) {
        return code == 0 ? HERO_ANIM_C_IDLE_THROW : HERO_ANIM_WALK_FORWARD_THROW + (code - 1);
    }
    // The odd stances are the firing ones; 7, odd as well, has already returned above. Crouched,
    // firing has its own row at rest and straight ahead, and the other directions use the plain
    // ones.
    const bool shooting = (stance & 1) != 0;
    if (code == 0) {
        return shooting ? HERO_ANIM_C_SHOOT : HERO_ANIM_C_IDLE;
    }
    return code == 1 && shooting ? HERO_ANIM_C_FORWARD_SHOOT : HERO_ANIM_C_FORWARD + (code - 1);
}

// Two thresholds keep the gait from flickering. Straight ahead a walk becomes a run above 35, but
// a run lasts until the speed is down to 30, so at 32 the hero stays in whichever gait he has.
bool HeroGaitRuns(bool running, std::int32_t code, float v) {
    return v > HeroDirectionValue(running ? HERO_RUN_TO_WALK : HERO_WALK_TO_RUN, code);
}

// The first group that lists the playing row decides alone. A row in none of them, such as a
// standing one, gives false, and the next row does not inherit its time.
bool HeroGaitKeepsPhase(int playing, int next) {
    for (const PhaseGroup &g : kPhaseGroups) {
        if (InList(g.from, 7, playing)) {
            return InList(g.to, 24, next);
        }
    }
    return false;
}

// Takes both feet's ground heights relative to the hero and picks the one to stand on. On false
// *out is not written and GroundOffset goes on with its height grid.
bool HeroFootModeGround(float left, float right, float *out) {
    if (left - right >= 6.5f) {
        if (left > 0.1f) {
            *out = left;
            return true;
        }
        return false;
    }
    if (right - left >= 6.5f) {
        if (left > -1.0f) {
            *out = left;
            return true;
        }
        if (right > -1.0f) {
            *out = right;
            return true;
        }
        return false;
    }
    // With the feet less than 6.5 apart in height the lower ground counts, so heights of 0.5 and
    // 1.0 give 0.5. If both lie 0.1 or more below the hero, the feet do not decide.
    if (left > -0.1f || right > -0.1f) {
        *out = std::fmin(left, right);
        return true;
    }
    return false;
}

int HeroGroundLane(int cell, bool diveStart) { return cell < 0 || cell >= 49 ? 0 : kLanes[diveStart ? 1 : 0][cell]; }

std::int32_t hero::ReadMoveStick(Vector3 *local, float *angle) {
    float deadZone = 0.0f;
    switch (state) {
    case HERO_STATE_IDLE:
    case HERO_STATE_NORMAL: deadZone = 0.165f; break;
    case HERO_STATE_CROUCHING: deadZone = 0.3f; break;
    case HERO_STATE_WALL_COVER:
    case HERO_STATE_CROUCH_COVER: deadZone = 0.4f; break;
    default: break;
    }
    return HeroStickCode(controls.pad.leftStick[0], controls.pad.leftStick[1], deadZone, local, angle);
}

// Writes the model's matrix and then marks both matrix and frame, so that what is derived from
// them is worked out again. Place runs even without a clump, which keeps the hero's position right
// when there is no model.
void hero::PlaceModel(const Vector3 &position, float facing) {
    if (clump) {
        RzFrame *frame = RzClumpModelFrame(clump);
        RzAffineMatrix *m = RzFrameModellingMatrix(frame);
        MatrixRotationY(m, facing);
        m->pos = ToRzV3d(position);
        RzAffineMatrixMarkChanged(m);
        RzFrameMarkDirty(frame);
    }
    Place(position);
}

// Pushes the feet out of whatever overlaps one horizontal band of the body. Each pass probes again
// from the corrected feet, because leaving one wall can press the body into another; a zero push
// ends the loop early, and `count` bounds it in a tight corner.
void hero::PushOutBand(Vector3 *feet, float yaw, float base, float height, std::uint32_t mask, int count) {
    RzAffineMatrix frame{};
    MatrixRotationY(&frame, yaw);
    const Vector3 ahead = ToVector3(frame.at) * bodyBoxAhead;
    for (int i = 0; i < count; ++i) {
        frame.pos = ToRzV3d(*feet + ahead + Vector3{0.0f, base, 0.0f});
        Vector3 push;
        ProbePushOut(&push, &frame, kBodyRadius, height, kBodyRadius, mask);
        if (push.x == 0.0f && push.y == 0.0f && push.z == 0.0f) {
            break;
        }
        *feet -= push;
    }
}

// Moves the body from `start` over one update and returns the new feet; placing the model is left
// to the caller. knockVelocity carries the body, while driftVelocity only follows the gait's
// speed. The damping members and dropHeight must be set beforehand, as dropHeight from the
// previous step decides whether the hero counts as airborne.
Vector3 hero::Integrate(const Vector3 &start) {
    const bool inAir = dropHeight > 0.0f;
    // A lead drive (a standing start's push) acts over the first part of
    // the frame, the drive over the rest.
    const float lead = std::fmax(0.0f, std::fmin(driveLeadTime, frameTime));
    // The gait's speed, damped by the share the damping takes in the time
    // given. The drive adds in proportion to that share, so the speed
    // settles at the same value, as fast, at any frame time (drive × frame
    // time would settle higher the longer the frame); at 1/60 s the two
    // steps agree.
    const auto drift = [this](const Vector3 &drive, float time) {
        // The damping is a share per 1/60 s, so other times compound it: 0.3 over 1/30 s takes 1 -
        // 0.7 * 0.7 = 0.51.
        const float k = 1.0f - std::pow(1.0f - groundDamping, time * 60.0f);
        // At a damping of 0 the quotient would be 0 divided by 0, so the plain time is used.
        // Otherwise the speed settles at drive / (60 * damping): a drive of 1044 at 0.3 settles at
        // 58.
        const float gain = groundDamping > 0.0f && groundDamping < 1.0f ? k / (60.0f * groundDamping) : time;
        driftVelocity.x -= driftVelocity.x * k;
        driftVelocity.z -= driftVelocity.z * k;
        driftVelocity.x += drive.x * gain;
        driftVelocity.y += drive.y * time;
        driftVelocity.z += drive.z * gain;
    };
    drift(driveLead, lead);
    drift(driveAccel, frameTime - lead);
    // Saved before driveAccel is added, so that the lead part of the update can put driveLead in
    // its place instead of on top of it.
    const Vector3 other = totalAccel;
    totalAccel += driveAccel;

    Vector3 g = {0.0f, 0.0f, 0.0f};
    const Vector3 &n = groundSample.normal;
    if (inAir || state == HERO_STATE_DIVING) {
        g.y = -kGravity;
    } else if (n.y < kSlideNormalY && (groundSurface & kStairsWord) == 0) {
        // This is the part of gravity that runs along the slope. For a 45 degree slope with normal
        // (0.707, 0.707, 0) it is (49.05, -49.05, 0). Gentler ground and stairs give no pull, so
        // the hero can stand still on them.
        g = Vector3{n.y * n.x, n.y * n.y - 1.0f, n.y * n.z} * kGravity;
    }
    const auto pull = [&g](const Vector3 &t) {
        return Vector3{CombineAxis(t.x, g.x), t.y + g.y, CombineAxis(t.z, g.z)};
    };
    const Vector3 a = pull(totalAccel);
    const Vector3 aLead = pull(other + driveLead);
    const float vertical = inAir ? airDamping : groundDamping;

    RzAffineMatrix frame{};
    Vector3 body = start + Vector3{0.0f, bodyBoxHeight, 0.0f};
    const Vector3 ahead = Vector3{std::sin(camera.yaw), 0.0f, std::cos(camera.yaw)} * bodyBoxAhead;
    // Steps of at most kSubStep (one ends where the lead does), each moved
    // by the velocity's closed form: the path does not depend on how the
    // frame's time is cut.
    for (float done = 0.0f; done < frameTime;) {
        // An update of 0.033 s is cut into 0.016, 0.016 and 0.001. With a lead of 0.010 the cuts
        // are 0.010, 0.016 and 0.007, so no step mixes the two drives.
        float end = std::fmin(frameTime, done + kSubStep);
        const bool leading = done < lead;
        if (leading && end > lead) {
            end = lead;
        }
        const float h = end - done;
        done = end;
        const Vector3 &acc = leading ? aLead : a;
        Vector3 d;
        d.x = herolocal::DampedAxisStep(&knockVelocity.x, acc.x, groundDamping, h);
        d.y = herolocal::DampedAxisStep(&knockVelocity.y, acc.y, vertical, h);
        d.z = herolocal::DampedAxisStep(&knockVelocity.z, acc.z, groundDamping, h);
        // On the ground the step runs along the ground's plane: the height
        // follows from the horizontal part, whatever vertical part a push
        // left (a steep or upward step would otherwise give no finite one).
        if (!inAir && n.y > 0.1f && (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f)) {
            // Solves d · n = 0 for the height: with normal (0.6, 0.8, 0) a step of 1 along x goes
            // down by 0.75. The test for n.y above 0.1 keeps the division away from near-vertical
            // ground and from a zero normal.
            d.y = -(d.x * n.x + d.z * n.z) / n.y;
        }
        // The first pass makes the full step; later ones try what is left of it along the wall
        // that was hit. Three passes let the body slide from one wall onto a second without
        // looping for long in a corner.
        for (int pass = 0; pass < 3; ++pass) {
            body += d;
            const float dh = HorizontalLength(d);
            if (!(dh > 0.0f)) {
                break;
            }
            const Vector3 dir = {d.x / dh, 0.0f, d.z / dh};
            frame.right = {dir.z, 0.0f, -dir.x};
            frame.up = {0.0f, 1.0f, 0.0f};
            frame.at = ToRzV3d(dir);
            frame.pos = ToRzV3d(body + ahead);
            Vector3 normal;
            std::int32_t ground = 0;
            const float depth =
                ProbeBodyPenetration(&frame, kBodyRadius, kBodyTop - bodyBoxHeight, kBodyRadius, &normal, &ground);
            // A contact with the ground is no wall: heights are settled by the caller after the
            // whole step.
            if (ground || !(depth > 0.0f)) {
                break;
            }
            // Limited to the length of this pass, so an overlap that was there before cannot throw
            // the body further back than it just came.
            const float back = std::fmin(depth, dh);
            body -= dir * back;
            Vector3 slide = dir * back;
            // Removes the part of the step that points into the wall. A blocked step of (1, 0, 0)
            // against normal (-0.707, 0, 0.707) leaves (0.5, 0, 0.5); head on nothing is left, and
            // the next pass stops at its length test.
            slide -= normal * slide.Dot(normal);
            d = slide;
            // On or near the ground a wall also costs speed: the velocity along its normal goes,
            // the rest of the horizontal speed is halved and an upward one cut to a fifth. This
            // applies per contact, so two contacts leave a quarter. Higher up, the hero is only
            // moved aside and keeps his velocity.
            if (dropHeight <= 1.0f) {
                const float into = knockVelocity.x * normal.x + knockVelocity.z * normal.z;
                knockVelocity.x -= normal.x * into;
                knockVelocity.z -= normal.z * into;
                knockVelocity.x *= 0.5f;
                knockVelocity.z *= 0.5f;
                if (knockVelocity.y > 0.0f) {
                    knockVelocity.y *= 0.2f;
                }
                d *= 0.5f;
            }
        }
    }
    return body - Vector3{0.0f, bodyBoxHeight, 0.0f};
}

// Returns the height of the ground relative to the feet at `p`, positive when it lies above them;
// the movement steps negate it into a drop. `offset` moves the probes but not the feet. `sample`,
// which may be null, receives normal, height and surface for the next step's slope rules.
float hero::GroundOffset(const Vector3 &p, float facing, const Vector3 &offset, GroundSample *sample) {
    // A level without a collision world has nothing to stand on and
    // nothing to fall into: the feet stay where they are.
    if (!CollGetWorld()) {
        return 0.0f;
    }
    // Heights in the probe frame are 7 above the feet; the answers and
    // thresholds below are relative to the feet.
    const float lift = 7.0f;
    RzAffineMatrix frame{};
    MatrixRotationY(&frame, facing);
    frame.pos = ToRzV3d(p + offset + Vector3{0.0f, lift, 0.0f});
    GroundSample centre = {0, 0.0f, {0.0f, 0.0f, 0.0f}, 0};
    const float c = ProbeGroundInCylinder(&frame, 0.5f, -10.0f, 0.0f, &centre);
    GroundSample cells[49];
    for (GroundSample &cell : cells) {
        cell = {0, 0.0f, {0.0f, 0.0f, 0.0f}, 0};
    }
    // The grid covers 3.5 units to either side and from 3 behind to 4 ahead in cells of 1 unit.
    // Its lower end follows the ground found at the centre, 10 below it.
    ProbeHeightGrid(&frame, {-3.5f, c - 10.0f, -3.0f}, {3.5f, 10.0f, 4.0f}, 1.0f, 7, 1.0f, 7, cells);
    const HeroAnimDef *row = animController ? HeroIncomingRow(animController) : nullptr;
    const bool diveStart = row && row->stanceClass == HERO_STANCE_DIVE_START;
    int highest = -1;
    int candidate = -1;
    for (int i = 0; i < 49; ++i) {
        if (HeroGroundLane(i, diveStart) == 0) {
            continue;
        }
        const float h = cells[i].height;
        if (highest < 0 || h > cells[highest].height) {
            highest = i;
        }
        // The candidate is the lowest cell that is neither 3 or more below the feet nor 7 or more
        // below the centre's ground. With cells at 0, 2 and -5 relative to the feet, -5 is refused
        // as a hole and 0 is chosen; the highest cell, 2, serves only when no cell qualifies.
        if (h + lift > -3.0f && h - c > -lift && (candidate < 0 || h < cells[candidate].height)) {
            candidate = i;
        }
    }
    if (sample) {
        GroundSample under = *sample;
        const float h = ProbeGroundInCylinder(&frame, 0.5f, -100.0f, 10.0f, &under);
        // The probe's normal counts only for ground less than 7 below the feet and less steep than
        // 45 degrees; otherwise the chosen cell's normal is used. With neither the normal is zero,
        // and Integrate's n.y test then leaves the step's height alone.
        if (h + lift > -lift && under.normal.y > 0.70710677f) {
            sample->normal = under.normal;
        } else if (candidate >= 0) {
            sample->normal = cells[candidate].normal;
        } else {
            sample->normal = {0.0f, 0.0f, 0.0f};
        }
        // Unlike the return value this height is measured from the probe frame, 7 above the feet.
        sample->height = h;
        sample->surface = h > -100.0f ? under.surface : 0;
    }
    // Standing still, the feet decide where they stand unequal.
    if (row && (row->stanceClass == HERO_STANCE_STANDING || row->stanceClass == HERO_STANCE_RELAXED ||
                row->stanceClass == HERO_STANCE_CROUCH_IDLE)) {
        float left = 0.0f, right = 0.0f, feetGround = 0.0f;
        // Both feet must give an answer, and HeroFootModeGround must accept the pair, or the grid
        // decides after all.
        if (FootGround(24, 25, p, &left) && FootGround(28, 29, p, &right) &&
            HeroFootModeGround(left, right, &feetGround)) {
            return feetGround;
        }
    }
    const int chosen = candidate >= 0 ? candidate : highest;
    return chosen >= 0 ? cells[chosen].height + lift : c - 10.0f + lift;
}

// Probes the ground under one foot, given the bone slots of foot and toe, and returns its height
// relative to the hero's feet. Without a skeleton or with a bone missing it returns false and
// leaves *out alone.
bool hero::FootGround(int footSlot, int toeSlot, const Vector3 &feet, float *out) {
    RzpHAnimSkeleton *skeleton = animController ? animController->activeSkeleton : nullptr;
    const RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    if (!matrices) {
        return false;
    }
    const RzInt32 f = RzpHAnimIdToIndex(skeleton, boneIds[footSlot]);
    const RzInt32 t = RzpHAnimIdToIndex(skeleton, boneIds[toeSlot]);
    if (f < 0 || t < 0 || f >= skeleton->nodeCount || t >= skeleton->nodeCount) {
        return false;
    }
    // The bones stand where the last pose left the model: moved with the
    // feet to where they are probed now.
    const Vector3 foot = ToVector3(matrices[f].pos);
    const Vector3 toe = ToVector3(matrices[t].pos);
    const Vector3 mid = (foot + toe) * 0.5f;
    const Vector3 along = toe - foot;
    RzAffineMatrix frame{};
    // The probe's ellipse is turned along the line from foot to toe and lengthened with it, so it
    // matches how the foot is set down and not how the hero faces.
    MatrixRotationY(&frame, std::atan2(along.x, along.z));
    frame.pos = ToRzV3d(feet + (mid - Position()));
    GroundSample sample = {0, 0.0f, {0.0f, 0.0f, 0.0f}, 0};
    const float h = ProbeGroundInEllipse(&frame, 0.7f, -100.0f, 10.0f, (1.0f + along.Length()) * 0.5f, &sample);
    *out = h + (mid.y - Position().y);
    return true;
}

void hero::RegrowBodyBox() {
    // 0.3 of what is missing every 1/60 s, compounded over the frame time
    // (a share times the frame's steps would grow faster the longer the
    // frame, and overshoot past 3.3 steps).
    if (bodyBoxAhead < 2.0f) {
        // From 0 one step of 1/60 s gives 0.6 and a second 1.02; a single update of two steps
        // gives 2 * (1 - 0.49) = 1.02 as well.
        bodyBoxAhead = std::fmin(2.0f, bodyBoxAhead + (1.0f - std::pow(0.7f, frameSteps)) * (2.0f - bodyBoxAhead));
    }
}

// One update of ordinary movement: free the body from walls, integrate, find the ground, settle
// the height, place the model. The order matters, since Integrate uses the ground sample of the
// previous update and the new one is read where the body ended. The result is the height above the
// ground; 0 or less means standing.
float hero::MoveStep() {
    RegrowBodyBox();
    Vector3 feet = Position();
    // Two bands stacked on each other: a low one 2 units tall, probed with the stairs mask, and
    // the rest of the body up to 20 above the feet, probed without one.
    PushOutBand(&feet, camera.yaw, bodyBoxHeight, 2.0f, SURFACE_STAIRS, 4);
    PushOutBand(&feet, camera.yaw, bodyBoxHeight + 2.0f, kBodyTop - (bodyBoxHeight + 2.0f), 0, 4);
    feet = Integrate(feet);
    // The ground is read as far ahead as the body's probes sit: along the
    // camera's yaw, which the body's heading may trail.
    const Vector3 ahead = Vector3{std::sin(camera.yaw), 0.0f, std::cos(camera.yaw)} * bodyBoxAhead;
    float drop = -GroundOffset(feet, heading, ahead, &groundSample);
    groundSurface = groundSample.surface;
    UpdateShadowLevel(groundSurface);
    if (drop < 0.0f) {
        // Ground above the feet lifts the hero by half of the difference every 1/60 s, which
        // smooths kerbs and steps: 2 units become 1, then 0.5. When he is falling faster than 0.1
        // he is set on the ground at once, so that a landing does not sink in.
        if (knockVelocity.y >= -0.1f) {
            drop *= 1.0f - std::pow(0.5f, frameSteps);
        }
        feet.y -= drop;
    } else {
        // Small drops are followed down so that walking downhill does not count as falling. On
        // stairs up to 2 units per 1/60 s are allowed; elsewhere it is about 0.027 at 1/60 s. A
        // larger drop is returned as it is, and the next Integrate treats the hero as airborne.
        const float allowed = (groundSurface & kStairsWord) ? 2.0f * frameSteps : frameTime * frameTime * kGravity;
        if (drop < 100.0f && drop < allowed) {
            feet.y -= drop;
            drop = 0.0f;
        }
    }
    // Standing with a velocity into the ground: the vertical part is dropped, or it would build up
    // and be released at the next ledge.
    if (drop <= 0.0f && knockVelocity.Dot(groundSample.normal) < 0.0f) {
        knockVelocity.y = 0.0f;
    }
    PlaceModel(feet, heading);
    return drop;
}

// The part shared by dive and roll. It differs from MoveStep in probing one band, 7 to 20 above
// the feet, and in neither settling the height nor placing the model; both are left to DiveMove
// and RollMove. *feet is output only.
float hero::DiveStep(Vector3 *feet) {
    RegrowBodyBox();
    *feet = Position();
    PushOutBand(feet, camera.yaw, 7.0f, 13.0f, 0, 4);
    *feet = Integrate(*feet);
    const Vector3 ahead = Vector3{std::sin(camera.yaw), 0.0f, std::cos(camera.yaw)} * bodyBoxAhead;
    const float drop = -GroundOffset(*feet, camera.yaw, ahead, &groundSample);
    groundSurface = groundSample.surface;
    UpdateShadowLevel(groundSurface);
    return drop;
}

float hero::DiveMove() {
    Vector3 feet;
    const float drop = DiveStep(&feet);
    PlaceModel(feet, heading);
    return drop;
}

float hero::RollMove() {
    Vector3 feet;
    const float drop = DiveStep(&feet);
    if (drop <= 0.0f) {
        // Half of the overlap is taken back per update, so ground 2 above the feet lifts them by
        // 1. The returned drop stays uncorrected, and the caller still sees contact with the
        // ground.
        feet.y -= 0.5f * drop;
        const float into = knockVelocity.Dot(groundSample.normal);
        if (into < 0.0f) {
            // Only the part of the velocity along the ground's normal goes, so the roll keeps its
            // speed along a slope.
            knockVelocity -= groundSample.normal * into;
        }
    }
    PlaceModel(feet, heading);
    return drop;
}

// The states set animRate to 1 each update and play no row while a fade
// runs, so only the update that starts a fade paces it by the rate asked:
// for that update's first 1/60 s (FadeStartRate), however long the update.
void hero::PlayAnim(int id, float rate) {
    // A request during a fade is dropped, not queued; the states ask again on later updates, so
    // the row starts once the fade is over.
    if (!animController || FadeRunning(animController)) {
        return;
    }
    HeroPlayAnim(animController, id);
    // Asked after the play call, because that call is what may have started a fade. At a rate of 0
    // an update of 1/30 s then runs at (0 + 1/60) / (1/30) = 0.5.
    animRate = FadeRunning(animController) ? herolocal::FadeStartRate(rate, frameTime) : rate;
}

void hero::SwitchAnim(int id, float rate) {
    if (!animController || FadeRunning(animController)) {
        return;
    }
    SwitchAnimRow(id);
    animRate = FadeRunning(animController) ? herolocal::FadeStartRate(rate, frameTime) : rate;
}

// Changes row according to the one playing now, so that gaits stay in step and a throw goes on
// where it was. A call may leave the playing row as it is, so callers cannot rely on `id` being
// current afterwards. Row and time are read first, because starting another row replaces them.
void hero::SwitchAnimRow(int id) {
    AnimController *anim = animController;
    const int c = HeroCurrentAnim(anim);
    const float fraction = HeroCurrentAnimTime(anim);
    const bool movingThrow = InRange(c, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
                             InRange(c, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW);
    const bool crouchThrows =
        id == HERO_ANIM_C_IDLE_THROW || InRange(id, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW);
    if (c == HERO_ANIM_S_THROW_GRENADE) {
        if (InRange(id, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
            InRange(id, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW)) {
            HeroPlayAnimAtFraction(anim, id, fraction);
        } else if (crouchThrows) {
            // A standing throw cannot go on crouched: it is dropped.
            weapons.throwState = HERO_THROW_NONE;
        } else {
            HeroPlayAnim(anim, id);
        }
        return;
    }
    if (HeroGaitKeepsPhase(c, id)) {
        const RztAnimInterp *interp = anim->mainSkeleton ? anim->mainSkeleton->interpolator : nullptr;
        // Related gaits hand over the running time itself, so the feet go on in the same stride
        // instead of starting a new one.
        anim->PlaySlotAt(id, interp ? interp->currentTime : 0.0f);
        return;
    }
    if (movingThrow) {
        if (crouchThrows) {
            weapons.throwState = HERO_THROW_NONE;
        }
        if (id == HERO_ANIM_S_THROW_GRENADE || crouchThrows) {
            return;
        }
        // A negative value means that no entry point is set for the row, which then starts in the
        // ordinary way. A throw that gives way to a forward walk enters it at 0.6 of its length; a
        // change to another moving throw keeps the present fraction.
        float at = -1.0f;
        if (id == HERO_ANIM_WALK || id == HERO_ANIM_WALK_RIGHT || id == HERO_ANIM_WALK_LEFT || id == HERO_ANIM_RUN ||
            id == HERO_ANIM_RUNRIGHT_45 || id == HERO_ANIM_RUNLEFT_45) {
            at = 0.6f;
        } else if (id == HERO_ANIM_WALK_45RIGHT || id == HERO_ANIM_WALK_45LEFT) {
            at = 0.65f;
        } else if (InRange(id, HERO_ANIM_WALK_BACK_45RIGHT, HERO_ANIM_WALK_BACK_45LEFT)) {
            at = 0.0f;
        } else if (id == HERO_ANIM_RUNRIGHT || id == HERO_ANIM_RUNLEFT) {
            at = 0.7f;
        } else if (InRange(id, HERO_ANIM_RUNBACK_45RIGHT, HERO_ANIM_RUNBACK_45LEFT)) {
            at = 0.5f;
        } else if (InRange(id, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
                   InRange(id, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW)) {
            at = fraction;
        }
        if (at >= 0.0f) {
            HeroPlayAnimAtFraction(anim, id, at);
        } else {
            HeroPlayAnim(anim, id);
        }
        return;
    }
    const bool standingThrows = id == HERO_ANIM_S_THROW_GRENADE ||
                                InRange(id, HERO_ANIM_WALK_THROW, HERO_ANIM_WALK_45LEFT_THROW) ||
                                InRange(id, HERO_ANIM_RUN_FORWARD_THROW, HERO_ANIM_RUN_45LEFT_THROW);
    if (c == HERO_ANIM_C_IDLE_THROW) {
        if (standingThrows) {
            weapons.throwState = HERO_THROW_NONE;
        } else if (!InRange(id, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW)) {
            HeroPlayAnim(anim, id);
        }
        return;
    }
    if (InRange(c, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW)) {
        if (InRange(id, HERO_ANIM_C_FORWARD, HERO_ANIM_C_WALK_LEFT45)) {
            HeroPlayAnimAtFraction(anim, id, 0.5f);
        } else if (InRange(id, HERO_ANIM_WALK_FORWARD_THROW, HERO_ANIM_C_WALK_LEFT45_THROW)) {
            HeroPlayAnimAtFraction(anim, id, fraction);
        } else if (standingThrows) {
            weapons.throwState = HERO_THROW_NONE;
        } else if (id != HERO_ANIM_C_IDLE_THROW) {
            HeroPlayAnim(anim, id);
        }
        return;
    }
    // Leaving a throw out of cover for any other row ends the throw.
    if (IsCoverThrowRow(c)) {
        weapons.throwState = HERO_THROW_NONE;
    }
    HeroPlayAnim(anim, id);
}

// Applies the look input to the camera and returns the yaw turned. It also levels the view: 1.5 s
// without look input, counted only while the hero moves, start a slow return of the pitch to 0.
// Any look input stops the return and sets the delay anew; with the scope up neither happens.
float hero::TurnWithLook() {
    float dp = LookPitch();
    const float dy = LookYawAccelerated();
    if (!scopeOn) {
        if (dp != 0.0f || dy != 0.0f) {
            lookRecentreDelay = 1.5f;
            lookRecentre = 0;
        } else if (moveDir != 0) {
            lookRecentreDelay -= frameTime;
            if (lookRecentreDelay <= 0.0f) {
                lookRecentreDelay = 0.0f;
                lookRecentre = 1;
            }
        }
    }
    if (!scopeOn && lookRecentre) {
        const float step = kRecentreStep * frameSteps;
        // fmax and fmin stop the step at level: from 0.5 degrees a step of 0.6 ends at 0, where it
        // would otherwise swing from side to side.
        camera.pitch = camera.pitch > 0.0f ? std::fmax(0.0f, camera.pitch - step)
                                           : std::fmin(0.0f, camera.pitch + step);
        dp = 0.0f;
    }
    camera.pitch += dp;
    camera.yaw = WrapAngle(camera.yaw + dy);
    camera.pitch = std::fmax(-kPitchLimit, std::fmin(camera.pitch, kPitchLimit));
    return dy;
}

std::int32_t hero::WeaponStance() {
    // Asking starts a gun-butt blow on its button; the blow has a stance
    // of its own, and so has a grenade throw until it has let go and its
    // row has played out (the gait tables' throwing rows); in the recovery
    // the gaits are the ordinary ones again, so that a moving throw gives
    // way to the walk or run it came from. Otherwise the stance is that of
    // the weapon in hand, firing or not.
    HeroTryStartBash(*this);
    if (HeroIsBashing(*this)) {
        return 7;
    }
    if (weapons.throwState == HERO_THROW_WAITING || weapons.throwState == HERO_THROW_THROWING ||
        weapons.throwState == HERO_THROW_RELEASED) {
        return 6;
    }
    const bool firing = weapons.held && controls.padHeld & HeroActionMask(HERO_ACTION_FIRE);
    if (weapons.held && weapons.held->GetWeaponType() == 2) {
        return firing ? 5 : 4;
    }
    return firing ? 1 : 0;
}

// In the air only the yaw follows the player. The pitch input is read but not applied, and the
// view returns to level by itself.
void hero::AirLook(bool turnBody) {
    const float dy = LookYawAccelerated();
    const float dp = LookPitch();
    (void)dp;
    const float threshold = 0.6f * kDegree;
    // Within 0.6 degrees of level, one step at 1/60 s, the pitch is set to exactly 0.
    if (std::fabs(camera.pitch) > threshold) {
        const float step = kRecentreStep * frameSteps;
        camera.pitch = camera.pitch > 0.0f ? std::fmax(0.0f, camera.pitch - step)
                                           : std::fmin(0.0f, camera.pitch + step);
    } else {
        camera.pitch = 0.0f;
    }
    camera.yaw = WrapAngle(camera.yaw + dy);
    if (turnBody) {
        heading = camera.yaw;
    }
    camera.pitch = std::fmax(-kPitchLimit, std::fmin(camera.pitch, kPitchLimit));
}

// The step common to falling and landing. The damping goes in first because MoveStep reads it;
// airDamping at 0 lets gravity act in full while the hero is airborne. Throws and blows can still
// be started here.
void hero::AirMoveStep(bool turnBody, float damping) {
    AirLook(turnBody);
    groundDamping = damping;
    airDamping = 0.0f;
    dropHeight = MoveStep();
    if (dropHeight <= 0.0f) {
        knockVelocity.y = 0.0f;
    }
    HeroTryStartGrenadeThrow(*this);
    // Called for its side effect of starting a gun-butt blow; the stance itself is not needed
    // here.
    WeaponStance();
}

// A fall has no row of its own: it uses the run row of the direction in which the hero left the
// ground and sets its pose from the flight, not from the clock alone.
void hero::HeroFalling() {
    AirMoveStep(true, 0.02f);
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (!InRange(current, HERO_ANIM_RUN, HERO_ANIM_RUNLEFT_45_SHOOT)) {
        fallPoseTime = frameTime;
        static const int kFallRuns[9] = {HERO_ANIM_RUN,
                                         HERO_ANIM_RUN,
                                         HERO_ANIM_RUNRIGHT_45,
                                         HERO_ANIM_RUNRIGHT,
                                         HERO_ANIM_RUNBACK_45RIGHT,
                                         HERO_ANIM_RUNBACK,
                                         HERO_ANIM_RUNBACK_45LEFT,
                                         HERO_ANIM_RUNLEFT,
                                         HERO_ANIM_RUNLEFT_45};
        const int run = kFallRuns[ClampCode(fallDirCode)];
        // Every run but the straight one may cut into a fade that is still going; the straight one
        // waits for its end.
        if (run != HERO_ANIM_RUN) {
            HeroPlayAnim(anim, run);
        } else if (anim && !FadeRunning(anim)) {
            HeroPlayAnim(anim, run);
        }
    } else if (anim) {
        const float speed = HorizontalLength(knockVelocity);
        // The angle of the flight path from level, between 0 and about 1.57 radians, the same for
        // rising and falling.
        const float flight = std::fabs(std::atan2(knockVelocity.y, speed));
        const bool descending = knockVelocity.y < 0.0f;
        float t = fallPoseTime;
        // Between 0.1 and 0.4 the pose runs with time; from there to 0.6 a descent sets it by the
        // flight angle, so 0.5 radians hold it at 0.5. Past 1 radian it leaves that range and runs
        // on with time to 0.9, where the angle takes over again.
        if (t >= 0.1f && t < 0.6f) {
            if (t < 0.4f) {
                t = std::fmin(0.4f, t + frameTime);
            } else if (descending) {
                t = 0.4f + 0.2f * flight;
            }
        } else if (t > 0.1f && t <= 0.9f) {
            t += frameTime;
        } else if (descending) {
            t = 0.9f + 0.1f * flight;
        }
        if (t > 1.0f) {
            t -= 1.0f;
        }
        fallPoseTime = t;
        // Rewinding first makes `t` an absolute time in the row; advancing alone would add it to
        // the previous update's pose.
        anim->SetTimeFraction(0.0f);
        anim->Advance(t, nullptr, nullptr);
    }
    StandardView();
    state = ChooseNextState(HERO_STATE_FALLING);
}

void hero::HeroLanded() {
    AirMoveStep(false, 0.3f);
    animRate = 1.0f;
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_FALL_TO_LAND) {
        if (anim->IsEnding()) {
            HeroPlayAnim(anim, HERO_ANIM_LAND_TO_STANCE);
        }
    } else if (current == HERO_ANIM_LAND_TO_STANCE) {
        // A moving hero may leave the landing halfway through its last row, so that he does not
        // stick to the ground; one who stands still plays it to the end.
        if (moveDir != 0 && HeroCurrentAnimTime(anim) > 0.5f) {
            state = HERO_STATE_NORMAL;
        } else if (moveDir == 0 && anim->IsEnding()) {
            state = HERO_STATE_IDLE;
        }
    } else if (anim) {
        HeroPlayAnim(anim, HERO_ANIM_LAND_TO_STANCE);
    } else {
        // Without an animation the landing is over at once.
        state = moveDir != 0 ? HERO_STATE_NORMAL : HERO_STATE_IDLE;
    }
    // The landing shows the plain animation: no post-animation update.
    if (HeroUpdateScope(*this) == 1) {
        HeroUpdateScopeCamera(*this);
    } else {
        StandardCamera(Position());
    }
    FrameUpkeepAndAdvance();
}

// While diving, the body keeps its course. Sideways look goes into diveLookYaw, at most 90 degrees
// either way, and leaves camera.yaw and heading alone, since the movement probes follow
// camera.yaw.
void hero::HeroDiving() {
    camera.pitch += LookPitch();
    diveLookYaw += LookYawAccelerated();
    camera.pitch = std::fmax(-kPitchLimit, std::fmin(camera.pitch, kPitchLimit));
    diveLookYaw = std::fmax(-kDiveLookLimit, std::fmin(diveLookYaw, kDiveLookLimit));
    // No damping at all: the dive is a plain throw under gravity, which Integrate applies in this
    // state even with the feet at ground level.
    groundDamping = 0.0f;
    airDamping = 0.0f;
    dropHeight = DiveMove();
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_DIVE_FORWARD || current == HERO_ANIM_DIVE_LEFT || current == HERO_ANIM_DIVE_RIGHT ||
        current == HERO_ANIM_DIVE_BACK || current == HERO_ANIM_DIVE_LEFT45 || current == HERO_ANIM_DIVE_RIGHT45) {
        if (anim->IsEnding()) {
            HeroPlayAnim(anim, HERO_ANIM_DIVE_AIR);
        }
    } else if (current != HERO_ANIM_DIVE_AIR && anim) {
        static const int kDiveStarts[9] = {
            HERO_ANIM_DIVE_FORWARD,     HERO_ANIM_DIVE_FORWARD,      HERO_ANIM_DIVE_RIGHT45,
            HERO_ANIM_DIVE_RIGHT,       HERO_ANIM_DIVE_BACK_RIGHT45, HERO_ANIM_DIVE_BACK,
            HERO_ANIM_DIVE_BACK_LEFT45, HERO_ANIM_DIVE_LEFT,         HERO_ANIM_DIVE_LEFT45};
        HeroPlayAnim(anim, kDiveStarts[ClampCode(diveDirCode)]);
    }
    const float apex = HeroDirectionValue(HERO_DIVE_APEX_POSE, diveDirCode);
    const float down = HeroDirectionValue(HERO_DIVE_DOWN_POSE, diveDirCode);
    const float flight = std::atan2(knockVelocity.y, HorizontalLength(knockVelocity));
    // The pose runs with time up to the apex value and waits there while the hero still climbs.
    // Descending, it moves on with the steepness: for a forward dive, 0.28 at the apex becomes
    // 0.28 + 0.5 * 0.12 = 0.34 at 30 degrees and 0.40 straight down.
    if (knockVelocity.y > 0.0f || divePoseTime < apex) {
        divePoseTime = std::fmin(apex, divePoseTime + frameTime);
    } else {
        divePoseTime = apex - std::sin(flight) * (down - apex);
    }
    if (anim) {
        anim->SetTimeFraction(0.0f);
        anim->Advance(divePoseTime, nullptr, nullptr);
    }
    DiveCamera();
    HeroPostAnimationUpdate(this);
    state = ChooseNextState(HERO_STATE_DIVING);
}

void hero::HeroDivingRolling() {
    camera.pitch += LookPitch();
    diveLookYaw += LookYawAccelerated();
    camera.pitch = std::fmax(-kPitchLimit, std::fmin(camera.pitch, kPitchLimit));
    diveLookYaw = std::fmax(-kDiveLookLimit, std::fmin(diveLookYaw, kDiveLookLimit));
    if (dropHeight <= 0.0f) {
        const float s = groundSample.normal.Dot(diveVector);
        const float cos70 = 0.34202015f;
        // The drive fades on ground that rises in the roll's direction. On level or falling ground
        // the factor is 1; at s = -0.171, a climb of about 10 degrees, it is 0.5, and from about
        // 20 degrees on it is 0.
        const float o = s < 0.0f ? std::fmax(0.0f, std::fmin(1.0f, (s + cos70) / cos70)) : 1.0f;
        SetDriveAccel(diveVector * (HeroDirectionValue(HERO_RUN_DRIVE, diveDirCode) * o));
        groundDamping = 0.3f;
    } else {
        groundDamping = 0.0001f;
    }
    airDamping = 0.0f;
    dropHeight = RollMove();
    AnimController *anim = animController;
    const float apex = HeroDirectionValue(HERO_DIVE_APEX_POSE, diveDirCode);
    // The dive met the ground before its apex. Storing the straight-down pose, which is never
    // below the apex value in the tables, makes this run once per dive. Adding 1 to an odd id
    // relies on the rows being stored in pairs.
    if (divePoseTime < apex) {
        divePoseTime = HeroDirectionValue(HERO_DIVE_DOWN_POSE, diveDirCode);
        const int current = HeroCurrentAnim(anim);
        if (current >= HERO_ANIM_DIVE_FORWARD && current <= HERO_ANIM_DIVE_BACK_RIGHT45 && (current & 1) == 1) {
            HeroPlayAnim(anim, current + 1);
        }
    }
    if (!anim || (!FadeRunning(anim) && anim->IsEnding())) {
        // The look offset moves into camera and body before it is cleared, so the view keeps its
        // direction when ordinary look handling takes over.
        camera.yaw = WrapAngle(camera.yaw + diveLookYaw);
        heading = WrapAngle(heading + diveLookYaw);
        diveLookYaw = 0.0f;
        state = ActionHeld(HERO_ACTION_COVER) ? HERO_STATE_CROUCHING : HERO_STATE_NORMAL;
    }
    // The body follows the view by a fifth of the difference per update: 40 degrees off, it turns
    // by 8. WrapAngle makes it take the shorter way round.
    heading += 0.2f * WrapAngle(camera.yaw + diveLookYaw - heading);
    DiveCamera();
    animRate = 1.0f;
    FrameUpkeepAndAdvance();
    HeroPostAnimationUpdate(this);
    const std::int32_t next = ChooseNextState(HERO_STATE_DIVE_ROLL);
    // The proposed state counts only while the roll still goes on; a roll that ended above has
    // already set crouching or normal, and that choice stands.
    if (state == HERO_STATE_DIVE_ROLL) {
        state = next;
    }
}
