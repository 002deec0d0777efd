// The hero's pillar cover: standing (19) and crouching (20) behind a pillar
// that answered the pillar search, the way into them from the ground states
// and the chooser's answer while the cover button stays held. The hero
// faces the pillar's axis on its circle and peeks, fires blind, throws and
// reloads from the wall's centre posture or the crouch posture; there is no
// sliding, no end and no corner.
#include <cmath>

#include "animcontroller.h"
#include "coveravailability.h"
#include "coverframe.h"
#include "covermove.h"
#include "coverprobes.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroscope.h"
#include "heroservices.h"
#include "heroweapons.h"
#include "coverrows.h"
#include "pillarcover.h"

using herolocal::FadeRunning;
using herolocal::InRange;

namespace {
namespace pillarrows {

using namespace coverrows;

const float kThird = kPi / 3.0f;
const float kEighth = kPi / 8.0f;
const float kSixteenth = kPi / 16.0f;
// The search the ground states make: 8 ahead of the stick, 22.5° about it.
const float kSearchRange = 8.0f;
const float kSearchCone = 0.3926991f;

// The common head of both states: the stick's side, the move round the
// pillar, the cover flags and the weapon.
void ReadFrame(hero &h, Frame *f, bool crouch) {
    Vector3 lateral;
    f->stick = CoverStickSide(h.moveStickAngle, h.controls.pad.leftStick[0], h.cover.heading, h.cover.side, &lateral);
    if (f->stick == 0) {
        h.knockVelocity.x = 0.0f;
        h.knockVelocity.z = 0.0f;
    }
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    h.cover.side = CoverSideFromAnim(row ? row->direction : 0, f->stick, h.cover.side);
    h.cover.params = crouch ? &CrouchParamsFor(h.cover.side) : &StandParamsFor(h.cover.side);
    // The stick does not drive the hero round the pillar.
    h.groundDamping = 0.5f;
    h.airDamping = 0.0f;
    h.totalAccel.x = 0.0f;
    h.totalAccel.z = 0.0f;
    h.dropHeight = PillarOrbitMove(h, *h.cover.params);
    if (h.dropHeight <= 0.0f) {
        h.knockVelocity.y = 0.0f;
    }
    h.heading = h.cover.heading;
    h.animRate = 1.0f;
    f->flags = crouch ? CrouchCoverFlags(h.Position(), h.cover.heading, h.camera.yaw, h.cover.side, true)
                      : StandCoverFlags(h.Position(), h.cover.heading, h.cover.side, h.cover.params->side, true);
    f->F = f->flags & 3;
    if (crouch ? (f->F == 1 || f->F == 2) : f->F != 0) {
        h.knockVelocity.x = 0.0f;
        h.knockVelocity.z = 0.0f;
    }
    ReadWeapon(h, f);
}

// ---- Standing.

// The centre idle (89), both sides.
void StandIdle(hero &h, Actions &act, const Frame &f) {
    h.animRate = 0.5f;
    CountDownSettle(h);
    // Which way the camera's side offset points: positive to the left of
    // the cover heading.
    const float lookSide =
        std::sin(h.cover.heading) * h.camera.lookOffset.z - std::cos(h.cover.heading) * h.camera.lookOffset.x;
    const bool leftOpen = f.F == 1 || f.F == 3;
    const bool rightOpen = f.F == 2 || f.F == 3;
    if (f.reload) {
        act.Play(HERO_ANIM_PC_RELOAD);
    } else if (f.stick == 1) {
        if (leftOpen && act.Settled() && f.aimOut && lookSide > 0.0f) {
            act.Play(HERO_ANIM_PC_TO_POKE_LEFT);
        }
    } else if (f.stick == 2) {
        if (rightOpen && act.Settled() && f.aimOut && lookSide < 0.0f) {
            act.Play(HERO_ANIM_PC_TO_POKE_RIGHT);
        }
    } else if ((h.cover.side == 1 && leftOpen) || (h.cover.side == 2 && rightOpen)) {
        const bool left = h.cover.side == 1;
        if (act.Grenade()) {
            act.Play(left ? HERO_ANIM_SC_LEFT_GRENADE : HERO_ANIM_SC_RIGHT_GRENADE);
        } else if (f.firing) {
            act.Play(left ? HERO_ANIM_PC_TO_BLINDFIRE_LEFT : HERO_ANIM_PC_TO_BLINDFIRE_RIGHT);
        }
    }
}

// One row of the wall's centre rows (94 to 102 on side 1) seen from its
// side: a pillar has no corner and its other side is open when the open
// sides say so.
void StandRow(hero &h, const Frame &f, int r, bool side2) {
    std::uint32_t facts = CommonFacts(f, side2);
    facts |= (facts & (F_OTHER | F_BOTH)) ? OTHER_OPEN : 0u;
    RunRules(kWallTable, r, facts, WallSide(side2), h, f);
}

// The crouch rows met while the hero stands up behind the pillar: on to
// the rise of the side they belong to.
bool StandFromCrouch(Actions &act, const Frame &f, int row) {
    struct Move {
        int row, reverse, target;
    };
    // {row, 1 reverse / 0 play / 2 play past half, target}
    static const Move kMoves[] = {
        {HERO_ANIM_SC_LEFT_TO_CC_LEFT, 1, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_SC_RIGHT_TO_CC_RIGHT, 1, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, 1, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE},
        {HERO_ANIM_CC_LEFT_TO_POKE, 1, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE},
        {HERO_ANIM_CC_LEFTPOKE_IDLE, 0, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE},
        {HERO_ANIM_CC_LEFTPOKE_SHOOT, 0, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE},
        {HERO_ANIM_CC_TO_BLINDFIRE_LEFT, 1, HERO_ANIM_BLINDFIRE_LEFT_TO_CC},
        {HERO_ANIM_CC_BLINDFIRE_LEFT, 0, HERO_ANIM_BLINDFIRE_LEFT_TO_CC},
        {HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, 1, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC},
        {HERO_ANIM_CC_BLINDFIRE_UPLEFT, 0, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC},
        {HERO_ANIM_CC_LEFT_IDLE, 0, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_LEFT_RELOAD, 0, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_LEFTSIDE_GRENADE, 0, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_LEFTPOKE_THROW, 0, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, 2, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_BLINDFIRE_LEFT_TO_CC, 2, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, 2, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_RIGHT_TO_LEFT, 2, HERO_ANIM_CC_LEFT_TO_PC},
        {HERO_ANIM_CC_LEFT_TO_RIGHT, 2, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE, 2, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_BLINDFIRE_RIGHT_TO_CC, 2, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC, 2, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_C_FORWARD_TO_CC_RIGHT, 1, HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE},
        {HERO_ANIM_CC_RIGHT_TO_POKE, 1, HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE},
        {HERO_ANIM_CC_RIGHT_IDLE, 0, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_CC_RIGHT_RELOAD, 0, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_RIGHTSIDE_GRENADE, 0, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_CC_RIGHTPOKE_THROW, 0, HERO_ANIM_CC_RIGHT_TO_PC},
        {HERO_ANIM_CC_RIGHTPOKE_IDLE, 0, HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE},
        {HERO_ANIM_CC_RIGHTPOKE_SHOOT, 0, HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE},
        {HERO_ANIM_CC_TO_BLINDFIRE_RIGHT, 1, HERO_ANIM_BLINDFIRE_RIGHT_TO_CC},
        {HERO_ANIM_CC_BLINDFIRE_RIGHT, 0, HERO_ANIM_BLINDFIRE_RIGHT_TO_CC},
        {HERO_ANIM_CC_TO_BLINDFIRE_UPRIGHT, 1, HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC},
        {HERO_ANIM_CC_BLINDFIRE_UPRIGHT, 0, HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC},
    };
    for (const Move &m : kMoves) {
        if (m.row != row) {
            continue;
        }
        if (m.reverse == 1) {
            act.Reverse(m.target, f.p);
        } else if (m.reverse == 0 || f.p > 0.5f) {
            act.Play(m.target);
        }
        return true;
    }
    return false;
}

// ---- Crouching.

// The crouch rows of one side: side 1 as the table gives them, side 2 the
// same 28 rows further on with the stick's sides exchanged.
struct CrouchView {
    bool two;
    int k;          // 0 or 28
    bool toward;    // the stick points to this side
    bool away;      // to the other side
    bool open;      // this side is open (FL, FR)
    int right;      // message distance
    int switchRow;  // the move to the other side
    int idle;
};

CrouchView SideOf(const Frame &f, bool two) {
    CrouchView s;
    s.two = two;
    s.k = two ? 28 : 0;
    s.toward = f.stick == (two ? 2 : 1);
    s.away = f.stick == (two ? 1 : 2);
    s.open = f.F == (two ? 2 : 1);
    s.right = two ? kCrouchRight : 0;
    s.switchRow = two ? HERO_ANIM_CC_RIGHT_TO_LEFT : HERO_ANIM_CC_LEFT_TO_RIGHT;
    s.idle = two ? HERO_ANIM_CC_RIGHT_IDLE : HERO_ANIM_CC_LEFT_IDLE;
    return s;
}

// The crouch idle (150, 178).
void CrouchIdle(hero &h, Actions &act, const Frame &f, const CrouchView &s) {
    CountDownSettle(h);
    const Vector3 at = h.Position();
    if (CoverPopUpFits(at, h.camera.yaw)) {
        Send(MSG_CROUCH_POP_UP_AVAILABLE + s.right);
    }
    if (s.open) {
        Send(MSG_CROUCH_POKE_LEFT_AVAILABLE + s.right);
    }
    const bool pop = (f.flags & COVER_POP_UP) != 0;
    const bool rise = h.IsStickForward() && h.cover.stickReleased;
    if (f.reload) {
        act.Play(HERO_ANIM_CC_LEFT_RELOAD + s.k);
        return;
    }
    if (rise) {
        if (!s.two) {
            if (PillarPopUpFits(h.cover.pillar, at, h.camera.yaw)) {
                act.Play(HERO_ANIM_CC_POKE_UP);
                return;
            }
        } else {
            // Side 2 stands up behind a pillar tall enough, else pops up;
            // nothing else that frame.
            if (PillarFitsStand(h.cover.pillar, at)) {
                act.Play(HERO_ANIM_CC_RIGHT_TO_PC);
            } else if (PillarPopUpFits(h.cover.pillar, at, h.camera.yaw)) {
                act.Play(HERO_ANIM_CC_POKE_UP_R);
            }
            return;
        }
    }
    if (s.toward) {
        if (s.open && act.Settled() && f.aimOut) {
            act.Play(HERO_ANIM_CC_LEFT_TO_POKE + s.k);
        }
    } else if (s.away) {
        act.Play(s.switchRow);
    } else if (act.Grenade()) {
        if (s.open) {
            act.Play(HERO_ANIM_CC_LEFTSIDE_GRENADE + s.k);
        } else if (pop) {
            act.Play(HERO_ANIM_CC_UPLEFT_GRENADE + s.k);
        }
    } else if (f.firing) {
        if (s.open && act.Settled()) {
            act.Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT + s.k);
        } else if (!s.open && pop) {
            act.Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT + s.k);
        }
    }
}

// The pop-up over a pillar (171 to 175 on side 1): it lasts while the stick
// points ahead and the hero may aim out.
const Rule kPopUpRules[] = {
    At(HERO_ANIM_CC_POKE_UP).Unless(FORWARD).Reverse(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP).Unless(AIM_OUT).Reverse(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP).If(ENDING).Play(HERO_ANIM_CC_POKE_UP_IDLE).Send(MSG_CROUCH_POP_UP_ON),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).Unless(FORWARD).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).Unless(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).If(GRENADE).Play(HERO_ANIM_CC_POKE_UP_THROW_L),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).If(SHOT).Play(HERO_ANIM_CC_POKE_SHOOT),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).Slow(HERO_ANIM_CC_POKE_UP_IDLE),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).Unless(PAST_80),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(AWAY).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(FIRING).Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    At(HERO_ANIM_CC_POKE_UP_THROW_L).Unless(FORWARD).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_THROW_L).If(ENDING).Play(HERO_ANIM_CC_POKE_UP_IDLE),
};

// The side-1 rows CrouchRow plays (their side-2 mirrors are 28 further on).
bool CrouchRowListed(int r) {
    return InRange(r, HERO_ANIM_CC_LEFT_TO_POKE, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC) ||
           r == HERO_ANIM_CC_LEFTPOKE_THROW || InRange(r, HERO_ANIM_CC_POKE_UP, HERO_ANIM_CC_POKE_UP_THROW_L);
}

// Rows 155 to 175 of side 1 (r) and their side-2 mirrors: the pop-up of
// its own, the rest as crouch cover has them with the open side for the
// end and nothing stopping a slide.
void CrouchRow(hero &h, Frame &f, int r, const CrouchView &s) {
    std::uint32_t facts = CommonFacts(f, s.two) | BITS_CLEAR;
    facts |= s.open ? CODE_OPEN : 0u;
    facts |= h.IsStickForward() ? FORWARD : 0u;
    if (InRange(r, HERO_ANIM_CC_POKE_UP, HERO_ANIM_CC_POKE_UP_THROW_L)) {
        f.flags = COVER_POP_UP;
    }
    const Side side = CrouchSide(s.two);
    if (!RunRules(TableOf(kPopUpRules), r, facts, side, h, f)) {
        RunRules(kCrouchTable, r, facts, side, h, f);
    }
}

// The switches from one side to the other (165 toward side 2, 193 toward
// side 1) and the row after a side-2 reload; s is the side left.
void CrouchSwitch(Actions &act, const Frame &f, const CrouchView &s) {
    const int t = s.two ? 0 : 28;  // rows of the side reached
    const bool reachedOpen = f.F == (s.two ? 1 : 2);
    if (s.toward) {
        act.Reverse(s.switchRow == HERO_ANIM_CC_LEFT_TO_RIGHT ? HERO_ANIM_CC_RIGHT_TO_LEFT : HERO_ANIM_CC_LEFT_TO_RIGHT,
                    f.p);
    } else if (s.away) {
        if (reachedOpen && f.ending) {
            act.Play(HERO_ANIM_CC_LEFT_IDLE + t);
            act.Settle();
        }
    } else if (f.p > 0.8f) {
        if (f.firing) {
            if (reachedOpen) {
                act.Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT + t);
            } else if (f.flags & COVER_POP_UP) {
                act.Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT + t);
            }
        } else if (f.ending) {
            act.Play(HERO_ANIM_CC_LEFT_IDLE + t);
        }
    }
}


} // namespace pillarrows
} // namespace

void hero::HeroTakingCoverPillarStand() {
    using namespace pillarrows;
    Frame f;
    ReadFrame(*this, &f, false);
    Actions act(*this);
    const int row = HeroCurrentAnim(animController);
    if (row == HERO_ANIM_STANCE_TO_PC_WALL_IDLE) {
        if (f.ending) {
            act.Settle();
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
    } else if (row == HERO_ANIM_PC_WALL_IDLE) {
        StandIdle(*this, act, f);
    } else if (row == HERO_ANIM_PC_RELOAD) {
        if (f.p > 0.5f) {
            act.CommitReload();
        }
        if (f.ending) {
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
    } else if (row == HERO_ANIM_SC_RIGHT_GRENADE || row == HERO_ANIM_CC_LEFT_TO_PC || row == HERO_ANIM_CC_RIGHT_TO_PC) {
        if (f.ending) {
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
    } else if (InRange(row, HERO_ANIM_PC_TO_POKE_LEFT, HERO_ANIM_PC_POKE_LEFT_THROW)) {
        StandRow(*this, f, row, false);
    } else if (InRange(row, HERO_ANIM_PC_TO_POKE_RIGHT, HERO_ANIM_PC_POKE_RIGHT_THROW)) {
        StandRow(*this, f, row - 12, true);
    } else if (!StandFromCrouch(act, f, row) && !FadeRunning(animController)) {
        act.Play(HERO_ANIM_STANCE_TO_PC_WALL_IDLE);
    }
    float yawMin = -kThird, yawMax = kThird;
    if (f.F == 1 || (f.F == 3 && cover.side == 1)) {
        yawMax = kSixteenth;
    } else if (f.F == 2 || (f.F == 3 && cover.side == 2)) {
        yawMin = -kSixteenth;
    } else if (f.F == 3) {
        yawMin = -kSixteenth;
        yawMax = kSixteenth;
    }
    CoverLookLimitsWorld(*this, -0.25f * kPi, kEighth, yawMin, yawMax);
    CoverLookSide(*this, f.flags);
    CoverCommonStep(*this);
}

void hero::HeroTakingCoverPillarCrouch() {
    using namespace pillarrows;
    Frame f;
    ReadFrame(*this, &f, true);
    Actions act(*this);
    const int row = HeroCurrentAnim(animController);
    const CrouchView one = SideOf(f, false);
    const CrouchView two = SideOf(f, true);
    switch (row) {
    case HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT:
        if (f.stick == 2) {
            if (f.p > 0.8f) {
                act.Play(HERO_ANIM_CC_LEFT_TO_RIGHT);
                Send(MSG_PILLAR_COVER_ON);
            }
        } else if (f.stick == 0 && f.ending) {
            act.Play(HERO_ANIM_CC_LEFT_IDLE);
            Send(MSG_PILLAR_COVER_ON);
        }
        break;
    case HERO_ANIM_CC_LEFT_IDLE: CrouchIdle(*this, act, f, one); break;
    case HERO_ANIM_CC_RIGHT_IDLE: CrouchIdle(*this, act, f, two); break;
    case HERO_ANIM_CC_LEFT_RELOAD:
    case HERO_ANIM_CC_RIGHT_RELOAD: {
        const CrouchView &s = row == HERO_ANIM_CC_LEFT_RELOAD ? one : two;
        if (f.p > 0.5f) {
            act.CommitReload();
        }
        if (s.away) {
            act.Play(s.switchRow);
        } else if (s.toward && !s.open) {
            if (!s.two) {
                act.Play(HERO_ANIM_LEFT_IDLE_TO_MOVE);
            }
        } else if (f.ending) {
            act.Play(s.idle);
        }
        break;
    }
    case HERO_ANIM_SC_LEFT_TO_CC_LEFT:
    case HERO_ANIM_CC_UPLEFT_GRENADE:
    case HERO_ANIM_CC_LEFTSIDE_GRENADE:
        if (f.ending) {
            act.Play(HERO_ANIM_CC_LEFT_IDLE);
        }
        break;
    case HERO_ANIM_SC_RIGHT_TO_CC_RIGHT:
    case HERO_ANIM_CC_UPRIGHT_GRENADE:
    case HERO_ANIM_RIGHTSIDE_GRENADE:
        if (f.ending) {
            act.Play(HERO_ANIM_CC_RIGHT_IDLE);
        }
        break;
    case HERO_ANIM_CC_LEFT_TO_RIGHT: CrouchSwitch(act, f, one); break;
    case HERO_ANIM_CC_RIGHT_TO_LEFT: CrouchSwitch(act, f, two); break;
    case HERO_ANIM_CC_RIGHTPOKE_THROW:
        if (f.ending) {
            act.Play(HERO_ANIM_CC_RIGHTPOKE_IDLE);
        }
        break;
    case HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC:
        if (f.stick == 1) {
            if (f.p > 0.8f) {
                act.Play(HERO_ANIM_CC_RIGHT_TO_LEFT);
            }
        } else if (f.stick == 2) {
            if (f.p > 0.8f && two.open) {
                if (f.aimOut) {
                    act.Play(HERO_ANIM_CC_RIGHT_TO_POKE);
                } else if (f.ending) {
                    act.Play(HERO_ANIM_CC_RIGHT_IDLE);
                }
            }
        } else if (f.firing) {
            act.Reverse(HERO_ANIM_CC_TO_BLINDFIRE_UPRIGHT, f.p);
        } else if (f.ending) {
            act.Play(HERO_ANIM_CC_RIGHT_IDLE);
        }
        break;
    default:
        if (CrouchRowListed(row)) {
            CrouchRow(*this, f, row, one);
        } else if (CrouchRowListed(row - 28)) {
            CrouchRow(*this, f, row - 28, two);
        } else {
            CrouchFromStanding(*this, f, row, true);
        }
        break;
    }
    float yawMin = -kThird, yawMax = kThird;
    if ((f.flags & 3) == 1) {
        yawMax = kSixteenth;
    } else if ((f.flags & 3) == 2) {
        yawMin = -kSixteenth;
    }
    CoverLookLimitsWorld(*this, -0.25f * kPi, kEighth, yawMin, yawMax);
    CoverLookSide(*this, f.flags);
    CoverCommonStep(*this);
}

// ---- The chooser's pillar part.

std::int32_t hero::ChoosePillarCover(std::int32_t calling) {
    using namespace pillarrows;
    const Vector3 at = Position();
    if (calling == HERO_STATE_PILLAR_STAND) {
        if (moveDir == 5 && PillarFitsCrouch(cover.pillar, at)) {
            cover.stickReleased = 0;
            return HERO_STATE_PILLAR_CROUCH;
        }
        return HERO_STATE_PILLAR_STAND;
    }
    if (moveDir == 1) {
        return cover.stickReleased && PillarFitsStand(cover.pillar, at) ? HERO_STATE_PILLAR_STAND
                                                                         : HERO_STATE_PILLAR_CROUCH;
    }
    cover.stickReleased = 1;
    return HERO_STATE_PILLAR_CROUCH;
}

bool hero::EnterPillarCover(std::int32_t *next) {
    using namespace pillarrows;
    const Vector3 at = Position();
    if (!PillarSearch(*this, at, WrapAngle(moveStickAngle + camera.yaw), kSearchRange, kSearchCone) || !cover.pillar) {
        return false;
    }
    // Onto the circle round the pillar through where he stands, with the
    // camera looking straight at its axis.
    // The feet keep their height: the pillar's centre may stand well above
    // the ground, and a hero lifted to it would fall out of cover.
    const Vector3 d = {cover.pillar->centre.x - at.x, 0.0f, cover.pillar->centre.z - at.z};
    Vector3 onCircle = cover.pillar->centre - CoverForward(camera.yaw) * d.Length();
    onCircle.y = at.y;
    PlaceInCover(onCircle);
    cover.heading = camera.yaw;
    cover.yawOffset = 0.0f;
    cover.latch = 1;
    const Vector3 now = Position();
    bool stand;
    if (crouchTime > crouchCoverDelay) {
        crouchTime = 0.0f;
        stand = !PillarFitsCrouch(cover.pillar, now);
    } else {
        stand = PillarFitsStand(cover.pillar, now);
    }
    if (!stand) {
        cover.stickReleased = 0;
    }
    *next = stand ? HERO_STATE_PILLAR_STAND : HERO_STATE_PILLAR_CROUCH;
    return true;
}
