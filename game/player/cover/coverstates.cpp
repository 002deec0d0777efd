// The hero's cover states: the two entries (9, 12), wall cover (10) and its
// corner turn (17), crouch cover (13), the pop-up over it (14) and its
// corner turn (18), and the chooser's answer while the cover button is
// held. Each state moves the hero, then picks the next animation from the
// playing one, the stick, the weapon and what the cover offers, and ends
// in the common cover step.
#include <cmath>

#include "animcontroller.h"
#include "coveravailability.h"
#include "coverframe.h"
#include "covermove.h"
#include "coverprobes.h"
#include "coverrows.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroscope.h"
#include "heroservices.h"
#include "heroweapons.h"
#include "probecover.h"
#include "probeground.h"

using herolocal::FadeRunning;
using herolocal::HorizontalLength;
using herolocal::InRange;
using herolocal::kDegree;

namespace {
namespace coverstate {

using namespace coverrows;

// Seconds of waiting put into cover.settleTime when the stand entry reaches the centre idle. The
// idles run it down with CountDownSettle, and the peeks they start from the stick also ask for
// act.Settled(), so a stick still held from walking in does not bring him straight out again.
const float kCoverSettleTime = 0.3f;
// The four view limits in degrees: kThird is 60, kEighth 22.5, kFifth 36 and kSixteenth 11.25.
const float kThird = kPi / 3.0f;
const float kEighth = kPi / 8.0f;
const float kFifth = kPi / 5.0f;
const float kSixteenth = kPi / 16.0f;

// The stick is judged against the cover heading and the side held so far, so a caller that also
// updates cover.side has to read the stick first. Both SlideAlong and CornerTurn keep that order.
void ReadStick(hero &h, Frame *f) {
    f->stick =
        CoverStickSide(h.moveStickAngle, h.controls.pad.leftStick[0], h.cover.heading, h.cover.side, &f->lateral);
}

// With no current row the direction is 0, and CoverSideFromAnim then gets only the stick and the
// old side to work from.
std::int32_t AnimDirection(const hero &h) {
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    return row ? row->direction : 0;
}

// Clears x and z only; the vertical speed is left for the drop handling after the move.
void StopSideways(hero &h) {
    h.knockVelocity.x = 0.0f;
    h.knockVelocity.z = 0.0f;
}

// The common head of wall and crouch cover: the stick's side, the slide
// along the cover and the cover flags where it ends.
void SlideAlong(hero &h, Frame *f, bool crouch) {
    // The stick comes first because the side, the acceleration and the stop below all use what it
    // writes into the frame.
    ReadStick(h, f);
    // Without a side on the stick the slide ends at once instead of fading out through the
    // damping.
    if (f->stick == 0) {
        StopSideways(h);
    }
    // The new side depends on the playing row's direction, the stick and the previous side. It
    // must be settled before the parameters and the flags below, which are both taken for this
    // side.
    h.cover.side = CoverSideFromAnim(AnimDirection(h), f->stick, h.cover.side);
    h.cover.params = crouch ? &CrouchParamsFor(h.cover.side) : &StandParamsFor(h.cover.side);
    h.groundDamping = 0.5f;
    h.airDamping = 0.0f;
    // The crouched slide is driven at 360 against 900 for the wall, two and a half times weaker
    // under the same damping.
    const float accel = crouch ? 360.0f : 900.0f;
    h.totalAccel.x = accel * f->lateral.x;
    h.totalAccel.z = accel * f->lateral.z;
    // The move returns the remaining drop. It runs before the flags are read, so the open ends and
    // limits describe the place he has slid to, not the one he left.
    h.dropHeight = crouch ? CrouchSlideMove(h, *h.cover.params) : WallSlideMove(h, *h.cover.params);
    // With no drop left the vertical speed is cleared, so that it does not build up from one
    // update to the next while he stands on the ground.
    if (h.dropHeight <= 0.0f) {
        h.knockVelocity.y = 0.0f;
    }
    if (!crouch) {
        // Only the wall slide turns the hero to the cover heading here; the crouched slide leaves
        // his own heading alone.
        h.heading = h.cover.heading;
    }
    // The plain rate for this update. The idles lower it afterwards to 0.5 or 0.6, so this has to
    // stay ahead of the row handling.
    h.animRate = 1.0f;
    // Taken before the callers stop him at an end, so in that update the frame still holds the
    // speed of the slide, which the paced rows use for their rate.
    f->speed = HorizontalLength(h.knockVelocity);
    f->flags = crouch ? CrouchCoverFlags(h.Position(), h.cover.heading, h.camera.yaw, h.cover.side, false)
                      : StandCoverFlags(h.Position(), h.cover.heading, h.cover.side, h.cover.params->side, false);
    // The codes and F answer different questions: a code describes one end, while F holds the two
    // lowest flag bits, 1 for side 1 alone, 2 for side 2 alone and 3 for both. Flags of 0x43, for
    // example, give an F of 3.
    f->cL = CoverLeftCode(f->flags);
    f->cR = CoverRightCode(f->flags);
    f->F = f->flags & 3;
}

// ---- Wall cover.

// One row of the wall rules, r its side-1 number, read for the side it
// belongs to (side2: the mirrored rows).
void WallRow(hero &h, const Frame &f, int r, bool side2) {
    // Everything that depends on the side is swapped here, so that the facts below can be written
    // once. For side 2 the end being read is the right one, its open value is 2 and the other end
    // is the left one.
    const std::int32_t code = side2 ? f.cR : f.cL;
    const std::int32_t otherCode = side2 ? f.cL : f.cR;
    const std::int32_t open = side2 ? 2 : 1;
    const std::int32_t nearLimit = side2 ? COVER_RIGHT_LIMIT_NEAR : COVER_LEFT_LIMIT_NEAR;
    const std::int32_t otherLimit = side2 ? COVER_LEFT_LIMIT_NEAR : COVER_RIGHT_LIMIT_NEAR;
    const std::int32_t otherOpenBit = side2 ? COVER_LEFT_OPEN : COVER_RIGHT_OPEN;
    // Code 3 counts as open for either side. Reading side 2, both a cR of 2 and a cR of 3 make the
    // end open, while a cR of 1 does not.
    const bool endOpen = code == open || code == 3;
    // Pillar cover reads part of the same table, so a wall has to say that it is not a pillar for
    // the rules that turn round an end.
    std::uint32_t facts = CommonFacts(f, side2) | NOT_PILLAR;
    facts |= endOpen ? END_OPEN : 0u;
    // The condition covers both tests before the question mark: an open end stops the slide as
    // well as a limit that is near.
    facts |= endOpen || code == nearLimit ? END_STOPS : 0u;
    // 3 - open is the number of the other side: 2 when side 1 is read, 1 when side 2 is. This is
    // the END_STOPS test made for the opposite end.
    facts |= otherCode == 3 - open || otherCode == 3 || otherCode == otherLimit ? OTHER_END_STOPS : 0u;
    // This fact is taken from the flag bit itself, not from the other end's code as the fact above
    // is.
    facts |= (f.flags & otherOpenBit) ? OTHER_OPEN : 0u;
    // The result is not used: a row that no rule names simply plays on.
    RunRules(kWallTable, r, facts, WallSide(side2), h, f);
}

// The centre idle (89).
void WallCentreIdle(hero &h, Actions &act, const Frame &f) {
    // Replaces the rate of 1 that SlideAlong has just set; the idle plays at half speed.
    h.animRate = 0.5f;
    CountDownSettle(h);
    // F picks the message: one open side offers the stand poke of that side, both open sides use
    // the pillar messages, and an F of 0 sends nothing.
    if (f.F == 1) {
        Send(MSG_STAND_POKE_LEFT_AVAILABLE);
    } else if (f.F == 2) {
        Send(MSG_STAND_POKE_RIGHT_AVAILABLE);
    } else if (f.F == 3) {
        if (h.cover.side == 1) {
            Send(MSG_PILLAR_POKE_LEFT_AVAILABLE);
        }
        Send(MSG_PILLAR_POKE_RIGHT_AVAILABLE);
    }
    // Which way the camera's side offset points: positive to the left of
    // the cover heading.
    const float lookSide =
        std::sin(h.cover.heading) * h.camera.lookOffset.z - std::cos(h.cover.heading) * h.camera.lookOffset.x;
    // The branches are in order of priority and at most one row is played: reload first, then the
    // stick, and throwing or blind firing only with the stick at rest.
    if (f.reload) {
        act.Play(HERO_ANIM_PC_RELOAD);
    } else if (f.stick == 1) {
        // Unless both sides are open he first walks over to the end idle and peeks from there.
        // With both open he peeks straight from the centre, but only when settled, allowed to aim
        // and with the camera offset to that side. At heading 0 lookSide is minus lookOffset.x, so
        // an x of -2 gives 2 and allows the left peek; exactly 0 allows neither.
        if (f.F != 3) {
            act.Play(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE);
        } else if (act.Settled() && f.aimOut && lookSide > 0.0f) {
            act.Play(HERO_ANIM_PC_TO_POKE_LEFT);
        }
    } else if (f.stick == 2) {
        if (f.F != 3) {
            act.Play(HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE);
        } else if (act.Settled() && f.aimOut && lookSide < 0.0f) {
            act.Play(HERO_ANIM_PC_TO_POKE_RIGHT);
        }
    } else if ((h.cover.side == 1 && (f.F == 1 || f.F == 3)) || (h.cover.side == 2 && (f.F == 2 || f.F == 3))) {
        // This branch is reached only when the side he holds is an open one, so the side alone is
        // enough to pick the row.
        const bool left = h.cover.side == 1;
        // Grenade() starts the throw as well as answering, so it is asked once, and only where a
        // throw row follows. Firing is looked at when no throw started.
        if (act.Grenade()) {
            act.Play(left ? HERO_ANIM_SC_LEFT_GRENADE : HERO_ANIM_SC_RIGHT_GRENADE);
        } else if (f.firing) {
            act.Play(left ? HERO_ANIM_PC_TO_BLINDFIRE_LEFT : HERO_ANIM_PC_TO_BLINDFIRE_RIGHT);
        }
    }
}

// The end idle (116 on side 1, 133 on side 2).
void WallEndIdle(hero &h, Actions &act, const Frame &f, bool side2) {
    // The end idle has its own rate, a little quicker than the 0.5 of the centre idle.
    h.animRate = 0.6f;
    CountDownSettle(h);
    const std::int32_t code = side2 ? f.cR : f.cL;
    const std::int32_t open = side2 ? 2 : 1;
    const std::int32_t nearLimit = side2 ? COVER_RIGHT_LIMIT_NEAR : COVER_LEFT_LIMIT_NEAR;
    // An end open by itself sends the stand message, code 3 the pillar one; a closed end or a near
    // limit sends none.
    if (code == open) {
        Send(side2 ? MSG_STAND_POKE_RIGHT_AVAILABLE : MSG_STAND_POKE_LEFT_AVAILABLE);
    } else if (code == 3) {
        Send(side2 ? MSG_PILLAR_POKE_RIGHT_AVAILABLE : MSG_PILLAR_POKE_LEFT_AVAILABLE);
    }
    // From here on the stick is read relative to this end: for side 2 a stick of 2 is toward and 1
    // is away.
    const bool toward = f.stick == (side2 ? 2 : 1);
    const bool away = f.stick == (side2 ? 1 : 2);
    // Rows below are written for side 1 and go through this mirror. The one exception is the
    // centre idle, which belongs to neither side.
    const auto M = [side2](int row) { return side2 ? WallMirror(row) : row; };
    if (f.reload) {
        act.Play(M(HERO_ANIM_SC_LEFT_RELOAD));
    } else if (toward) {
        // At an open end a push toward it asks for a peek, and until he is settled and may aim
        // nothing happens. At a closed end the same push slides him further, unless the limit is
        // near, where he stays in the idle.
        if (code == open || code == 3) {
            if (act.Settled() && f.aimOut) {
                act.Play(M(HERO_ANIM_SC_TO_POKE_LEFT));
            }
        } else if (code != nearLimit) {
            act.Play(M(HERO_ANIM_SC_TO_LEFT));
        }
    } else if (away) {
        // With both sides open he goes back through the centre idle, from where either side can be
        // peeked; otherwise he switches directly to the other end.
        act.Play(f.F == 3 ? HERO_ANIM_PC_WALL_IDLE : M(HERO_ANIM_SC_LEFT_TO_SC_RIGHT));
    } else if (code == open || code == 3) {
        // Throwing and blind firing need an open end, since both reach round it.
        if (act.Grenade()) {
            act.Play(M(HERO_ANIM_SC_LEFT_IDLE_TO_THROW));
        } else if (f.firing) {
            act.Play(M(HERO_ANIM_SC_TO_BLINDFIRE_LEFT));
        }
    }
}

// The crouch rows met while the hero rises from crouch cover to the wall.
void WallFromCrouch(Actions &act, const Frame &f, int row) {
    // The crouch rows of side 2 lie 28 after those of side 1, so row 178 is handled as 150. k adds
    // the distance back to the rows played.
    const bool side2 = row >= HERO_ANIM_C_FORWARD_TO_CC_RIGHT;
    const int r = side2 ? row - 28 : row;
    const int k = side2 ? 28 : 0;
    // The rises to the wall are chosen by name for each side rather than through k.
    const int rise = side2 ? HERO_ANIM_CC_RIGHT_TO_SC_RIGHT : HERO_ANIM_CC_LEFT_TO_SC_LEFT;
    // The two side switches end on the other side.
    if (row == HERO_ANIM_CC_LEFT_TO_RIGHT || row == HERO_ANIM_CC_RIGHT_TO_LEFT) {
        // Past the middle the switch counts as made, so he rises on the side it leads to: left to
        // right ends in the right rise. Up to 0.5 the row plays on.
        if (f.p > 0.5f) {
            act.Play(row == HERO_ANIM_CC_LEFT_TO_RIGHT ? HERO_ANIM_CC_RIGHT_TO_SC_RIGHT : HERO_ANIM_CC_LEFT_TO_SC_LEFT);
        }
        // Leaves in both cases, since a switch not yet half done would otherwise reach the default
        // below and be cut off.
        return;
    }
    // Each crouch row is brought back to a pose the rise can start from. A peek, for instance,
    // plays its way back to the idle, that row passes 0.5, the rise follows, and
    // HeroTakingCoverWall turns its end into the wall's end idle.
    switch (r) {
    case HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT:
    case HERO_ANIM_CC_LEFT_TO_POKE:
        // The step out is turned round where it stands: at 0.3 of the way out the row back starts
        // at 0.7, so the pose does not jump.
        act.Reverse(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE + k, f.p);
        break;
    case HERO_ANIM_CC_LEFT_IDLE:
    case HERO_ANIM_CC_LEFT_RELOAD:
    case HERO_ANIM_CC_LEFTSIDE_GRENADE:
    case HERO_ANIM_CC_LEFTPOKE_THROW:
        // These rows are left at once. With both sides open he rises to the centre of the wall,
        // otherwise to the end idle of his side.
        act.Play(f.F == 3 ? (side2 ? HERO_ANIM_CC_RIGHT_TO_PC : HERO_ANIM_CC_LEFT_TO_PC) : rise);
        break;
    case HERO_ANIM_LEFT_IDLE_TO_MOVE:
        act.Reverse(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE + k, f.p);
        break;
    case HERO_ANIM_LEFT_MOVE:
        // The running slide has no matching point in the stopping row, so that row is played from
        // its start.
        act.Play(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE + k);
        break;
    case HERO_ANIM_CC_LEFT_MOVE_TO_IDLE:
    case HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE:
    case HERO_ANIM_BLINDFIRE_LEFT_TO_CC:
    case HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC:
        // The rows back to the idle are cut short once more than half has played, which makes the
        // rise quicker than waiting for their end.
        if (f.p > 0.5f) {
            act.Play(rise);
        }
        break;
    case HERO_ANIM_CC_LEFTPOKE_IDLE:
    case HERO_ANIM_CC_LEFTPOKE_SHOOT:
        act.Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE + k);
        break;
    case HERO_ANIM_CC_TO_BLINDFIRE_LEFT:
        // Blind fire is undone like the peek: its raising row is reversed at the matching point,
        // and its firing row plays the lowering row from the start. The shots over the top do the
        // same with their own rows.
        act.Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_CC + k, f.p);
        break;
    case HERO_ANIM_CC_BLINDFIRE_LEFT:
        act.Play(HERO_ANIM_BLINDFIRE_LEFT_TO_CC + k);
        break;
    case HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT:
        act.Reverse(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC + k, f.p);
        break;
    case HERO_ANIM_CC_BLINDFIRE_UPLEFT:
        act.Play(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC + k);
        break;
    default:
        // Rows with no way back of their own go to the common entry row, whose end
        // HeroTakingCoverWall turns into the centre idle.
        act.Play(HERO_ANIM_STANCE_TO_PC_WALL_IDLE);
        break;
    }
}

// ---- Crouch cover.

// One side-1 row of crouch cover, read for the side it belongs to.
void CrouchRow(hero &h, const Frame &f, int r, bool side2) {
    const std::int32_t code = side2 ? f.cR : f.cL;
    const std::int32_t otherCode = side2 ? f.cL : f.cR;
    const std::int32_t open = side2 ? 2 : 1;
    std::uint32_t facts = CommonFacts(f, side2) | NOT_PILLAR;
    // Only this side's own value counts as open here; unlike in WallRow, a code of 3 does not.
    facts |= code == open ? CODE_OPEN : 0u;
    facts |= otherCode == 3 - open ? OTHER_CODE_OPEN : 0u;
    // The mask 0x63 is 0x40, 0x20, 2 and 1, so it includes both open-side bits. Flags of 4 leave
    // the slide free, flags of 0x21 do not. CrouchIdle and HeroTakingCoverCrouch use the same
    // mask, and the three have to agree, or a slide could start and be stopped at once.
    facts |= (f.flags & 0x63) == 0 ? BITS_CLEAR : 0u;
    RunRules(kCrouchTable, r, facts, CrouchSide(side2), h, f);
}

// The crouch idle (150 on side 1, 178 on side 2).
void CrouchIdle(hero &h, Actions &act, const Frame &f, bool side2, bool pop) {
    h.animRate = 0.6f;
    CountDownSettle(h);
    // Side 2 is reached by adding: rows by 28, so the idle 150 becomes 178, and messages by
    // kCrouchRight, so 35 becomes 45.
    const int k = side2 ? 28 : 0;
    const std::int32_t code = side2 ? f.cR : f.cL;
    const std::int32_t open = side2 ? 2 : 1;
    const int right = side2 ? kCrouchRight : 0;
    // The message follows the probe the caller made for this position, while the throw and the
    // blind fire below go by the pop-up bit of the flags.
    if (pop) {
        Send(MSG_CROUCH_POP_UP_AVAILABLE + right);
    }
    // Offered only when this side alone is open; with an F of 3 no poke message is sent.
    if (f.F == open) {
        Send(MSG_CROUCH_POKE_LEFT_AVAILABLE + right);
    }
    const bool toward = f.stick == open;
    const bool away = f.stick == 3 - open;
    if (f.reload) {
        act.Play(HERO_ANIM_CC_LEFT_RELOAD + k);
    } else if (toward) {
        // An open end turns the push into a peek, held back until he is settled and may aim.
        // Otherwise the slide starts if no stopping bit is set, and failing that he stays in the
        // idle.
        if (code == open) {
            if (act.Settled() && f.aimOut) {
                act.Play(HERO_ANIM_CC_LEFT_TO_POKE + k);
            }
        } else if ((f.flags & 0x63) == 0) {
            act.Play(HERO_ANIM_LEFT_IDLE_TO_MOVE + k);
        }
    } else if (away) {
        act.Play(side2 ? HERO_ANIM_CC_RIGHT_TO_LEFT : HERO_ANIM_CC_LEFT_TO_RIGHT);
    } else if (act.Grenade()) {
        // A side open by itself is preferred for the throw; the throw over the top needs the
        // pop-up bit.
        if (f.F == open) {
            act.Play(HERO_ANIM_CC_LEFTSIDE_GRENADE + k);
        } else if (f.flags & COVER_POP_UP) {
            act.Play(HERO_ANIM_CC_UPLEFT_GRENADE + k);
        }
    } else if (f.firing) {
        // Firing over the top needs a closed end and does not wait for the settle time; firing
        // round the open end does wait.
        if (code != open && (f.flags & COVER_POP_UP)) {
            act.Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT + k);
        } else if (code == open && act.Settled()) {
            act.Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT + k);
        }
    }
}


// The corner turns, by the playing row: side 1 as written, side 2 (the
// wall's mirrors, crouch rows 28 on) read mirrored. The peeks' and throws'
// rows turn the look to their side.
const Rule kWallCornerRules[] = {
    At(HERO_ANIM_PC_TO_LEFT).If(AWAY).Reverse(HERO_ANIM_PC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_TO_LEFT).If(ENDING).Play(HERO_ANIM_PC_LEFT),
    At(HERO_ANIM_PC_LEFT).If(AWAY).Play(HERO_ANIM_PC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_LEFT_TO_WALL_IDLE).If(TOWARD).Reverse(HERO_ANIM_PC_TO_LEFT),
    At(HERO_ANIM_PC_LEFT_TO_WALL_IDLE).If(ENDING).Play(HERO_ANIM_PC_TO_LEFT).Other(),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(ENDING).Reverse(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).View(1),
    At(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).If(ENDING | SIDE2).Play(HERO_ANIM_PC_TO_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).If(ENDING).Unless(AWAY).Play(HERO_ANIM_PC_TO_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_THROW).View(1).GoOn(),
    At(HERO_ANIM_PC_POKE_LEFT_THROW).If(ENDING).Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_LEFT).If(AWAY).Play(HERO_ANIM_SC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(TOWARD).Reverse(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(ENDING).Play(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_SC_TO_LEFT).If(AWAY).Reverse(HERO_ANIM_SC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_TO_LEFT).If(ENDING).Play(HERO_ANIM_SC_LEFT),
    At(HERO_ANIM_SC_TO_POKE_LEFT).If(ENDING).Reverse(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT).Play(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).View(1),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(ENDING | SIDE2).Play(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(ENDING).Unless(AWAY).Play(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_SC_LEFT_POKE_TO_THROW).View(1).GoOn(),
    At(HERO_ANIM_SC_LEFT_POKE_TO_THROW).If(ENDING).Play(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(TOWARD).Reverse(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).Other(),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(ENDING).Play(HERO_ANIM_SC_TO_LEFT).Other(),
};

// Order matters within a row, as the first rule that holds ends the walk: a stick pulled away wins
// over the row's end. A peek met here runs back to the idle, then into the slide's start and the
// slide itself. Pulling away plays the stop, then the side switch, whose end starts the slide of
// the other side through Other(). The throw's first rule only turns the look, and goes on so that
// the end can still be seen in the same update.
const Rule kCrouchCornerRules[] = {
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).If(AWAY).Reverse(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).If(ENDING).Play(HERO_ANIM_LEFT_MOVE),
    At(HERO_ANIM_LEFT_MOVE).If(AWAY).Play(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(TOWARD).Reverse(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(ENDING).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_LEFT_TO_POKE).Reverse(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).View(1),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(ENDING).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(TOWARD).Reverse(HERO_ANIM_CC_LEFT_TO_RIGHT).Other(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(ENDING).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE).Other(),
    At(HERO_ANIM_CC_LEFTPOKE_THROW).View(1).GoOn(),
    At(HERO_ANIM_CC_LEFTPOKE_THROW).If(ENDING).Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
};

// The pop-out over crouch cover, by the playing row: the rows met on the
// way up go on to the rise of their side (171 side 1, 199 side 2), or to
// a reload; the pop-up itself is written for side 1 (171 to 175) and read
// 28 rows further on for side 2.
const Rule kPopOutRules[] = {
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).Reverse(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).Reverse(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_LEFT_MOVE).Play(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_CC_LEFT_TO_POKE).Reverse(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT).Reverse(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).Play(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_CC_RIGHT_IDLE_TO_MOVE).Reverse(HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE),
    At(HERO_ANIM_CC_RIGHT_MOVE).Play(HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE),
    At(HERO_ANIM_CC_RIGHT_TO_POKE).Reverse(HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE),
    At(HERO_ANIM_CC_RIGHTPOKE_IDLE, HERO_ANIM_CC_RIGHTPOKE_SHOOT).Play(HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE),
    At(HERO_ANIM_CC_TO_BLINDFIRE_RIGHT).Reverse(HERO_ANIM_BLINDFIRE_RIGHT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_RIGHT).Play(HERO_ANIM_BLINDFIRE_RIGHT_TO_CC),
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPRIGHT).Reverse(HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_UPRIGHT).Play(HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC),
    At(HERO_ANIM_CC_LEFT_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_CC_LEFT_IDLE).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_CC_RIGHT_TO_LEFT).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_CC_RIGHT_TO_LEFT).If(RELOAD).Play(HERO_ANIM_CC_LEFT_RELOAD),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(PAST_50).CommitReload().GoOn(),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_C_FORWARD_TO_CC_RIGHT, HERO_ANIM_CC_RIGHT_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_C_FORWARD_TO_CC_RIGHT, HERO_ANIM_CC_RIGHT_IDLE).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_BLINDFIRE_RIGHT_TO_CC).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_BLINDFIRE_RIGHT_TO_CC).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC).If(AIM_OUT).Play(HERO_ANIM_CC_POKE_UP_R),
    At(HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC).If(RELOAD).Play(HERO_ANIM_CC_RIGHT_RELOAD),
    At(HERO_ANIM_CC_RIGHT_RELOAD).If(PAST_50).CommitReload().GoOn(),
    At(HERO_ANIM_CC_RIGHT_RELOAD).If(ENDING).Play(HERO_ANIM_CC_RIGHT_IDLE),
    // The pop-up.
    At(HERO_ANIM_CC_POKE_UP).If(ENDING).Play(HERO_ANIM_CC_POKE_UP_IDLE).Send(MSG_CROUCH_POP_UP_ON),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).If(GRENADE).Play(HERO_ANIM_CC_POKE_UP_THROW_L),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).If(AIM_OUT | SHOT).Play(HERO_ANIM_CC_POKE_SHOOT),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).If(AIM_OUT).Slow(HERO_ANIM_CC_POKE_UP_IDLE),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(AIM_OUT).Reverse(HERO_ANIM_CC_POKE_UP),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    At(HERO_ANIM_CC_POKE_UP_THROW_L).If(ENDING).Play(HERO_ANIM_CC_POKE_UP_IDLE),
};

} // namespace coverstate
} // namespace

// ---- The chooser's cover part.

std::int32_t hero::ChooseCover(std::int32_t calling) {
    using namespace coverstate;
    // found and normal are for the searches made while already in cover: only their yes or no
    // matters there, and cover.point stays as the entry set it.
    const Vector3 at = Position();
    const float nominal = CoverNominalNow(*this);
    Vector3 found;
    Vector3 normal;
    switch (calling) {
    case HERO_STATE_START_STAND_COVER:
    case HERO_STATE_STAND_COVER2:
    case HERO_STATE_START_CROUCH_COVER:
    case HERO_STATE_WALL_CORNER:
    case HERO_STATE_CROUCH_CORNER:
        // The entries and corner turns keep their state here, so a change of stick does not break
        // them off; both entries set the next state themselves when their row is done.
        return calling;
    case HERO_STATE_PILLAR_STAND:
    case HERO_STATE_PILLAR_CROUCH:
        return ChoosePillarCover(calling);
    case HERO_STATE_WALL_COVER: {
        // Down to the low cover when the wall no longer shelters him, or
        // when he pulls the stick back.
        const bool fits = StandCoverFits(at, cover.heading, dropHeight);
        // A pulled stick asks for the low cover even when the wall still fits. If the search finds
        // none, the wall is kept as long as it fits.
        if (!fits || moveDir == 5) {
            if (CrouchCoverSearch(at, cover.heading, dropHeight, nominal, &found, &normal)) {
                // Makes him release the stick before he can rise or pop up again.
                cover.stickReleased = 0;
                return HERO_STATE_CROUCH_COVER;
            }
        }
        return fits ? HERO_STATE_WALL_COVER : HERO_STATE_CROUCHING;
    }
    case HERO_STATE_CROUCH_COVER:
        if (!CrouchCoverFits(at, cover.heading, dropHeight)) {
            return HERO_STATE_CROUCHING;
        }
        // The pop-out is tried before the rise to a wall, so where both are possible the forward
        // stick brings him up over the cover.
        if (IsStickForward() && cover.stickReleased && CoverPopUpFits(at, camera.yaw)) {
            return HERO_STATE_CROUCH_POP_OUT;
        }
        // With moveDir at 1 stickReleased is not touched, so holding the stick through from the
        // last change keeps him crouched. Down from the wall, for example, it is 0; one update
        // with another moveDir sets it to 1, and the next push can bring him up.
        if (moveDir == 1) {
            return cover.stickReleased && StandCoverSearch(at, cover.heading, dropHeight, nominal, &found, &normal)
                       ? HERO_STATE_WALL_COVER
                       : HERO_STATE_CROUCH_COVER;
        }
        cover.stickReleased = 1;
        return HERO_STATE_CROUCH_COVER;
    case HERO_STATE_CROUCH_POP_OUT:
        // Losing the cover ends the pop-out first. After that the stick alone decides: he stays up
        // while it points forward and drops back behind the cover otherwise.
        if (!CrouchCoverFits(at, cover.heading, dropHeight)) {
            return HERO_STATE_CROUCHING;
        }
        return IsStickForward() ? HERO_STATE_CROUCH_POP_OUT : HERO_STATE_CROUCH_COVER;
    default:
        break;
    }
    // The entry from the ground states: a pillar that answers the search
    // first, then walls and low blocks.
    if (cover.latch || HeroUpdateScope(*this) == 1) {
        // While the latch set by an earlier entry holds, no new entry is looked for.
        return HERO_STATE_CROUCHING;
    }
    std::int32_t pillarState = 0;
    // pillarState is used only when this returns true; otherwise the search goes on with walls and
    // low blocks.
    if (EnterPillarCover(&pillarState)) {
        return pillarState;
    }
    float h = 0.0f;
    // Everything after this works with the heading found here, not with the camera's own yaw.
    if (!CoverFindHeading(at, WrapAngle(camera.yaw), 1.0f, 18.0f, 60.0f * kDegree, &h)) {
        return HERO_STATE_CROUCHING;
    }
    const RzAffineMatrix frame = CoverHeadingFrame(at, h);
    // Looks in a box 10 wide, 20 high and 10 deep laid along the cover heading; an occupied top
    // under 9 is too low to count as cover.
    if (ProbeOccupiedTop(&frame, {-5.0f, 0.0f, 0.0f}, {5.0f, 20.0f, 10.0f}) < 9.0f) {
        return HERO_STATE_CROUCHING;  // nothing to hide behind
    }
    bool stand = false, crouch = false;
    // Having crouched longer than the delay he tries the low cover first, otherwise the wall
    // first. The second search runs only if the first failed, so cover.point and cover.normal are
    // not overwritten once a cover has been found.
    if (crouchTime > crouchCoverDelay) {
        crouch = CrouchCoverSearch(at, h, dropHeight, nominal, &cover.point, &cover.normal);
        stand = !crouch && StandCoverSearch(at, h, dropHeight, nominal, &cover.point, &cover.normal);
    } else {
        stand = StandCoverSearch(at, h, dropHeight, nominal, &cover.point, &cover.normal);
        crouch = !stand && CrouchCoverSearch(at, h, dropHeight, nominal, &cover.point, &cover.normal);
    }
    // Up to here the heading, the speed and the latch are untouched, so a failed search leaves him
    // free to try again on the next update.
    if (!stand && !crouch) {
        return HERO_STATE_CROUCHING;
    }
    cover.yawOffset = WrapAngle(camera.yaw - h);
    cover.heading = h;
    // The entries place him step by step toward the cover point, so the speed he arrived with is
    // dropped.
    knockVelocity = {0.0f, 0.0f, 0.0f};
    cover.latch = 1;
    if (stand) {
        // A wall is entered at its centre, so the side of an earlier cover must not carry over.
        cover.side = 0;
        return HERO_STATE_START_STAND_COVER;
    }
    // The stick that brought him here may still be held; it has to leave forward once before it
    // can raise him.
    cover.stickReleased = 0;
    return HERO_STATE_START_CROUCH_COVER;
}

// ---- The entries.

void hero::HeroStartTakingStandCover() {
    using namespace coverstate;
    heading = cover.heading;
    dropHeight = 0.0f;
    animRate = 1.0f;
    cover.params = &StandCoverParams;
    // Read at the cover point, not at his present place, so the look already suits the cover while
    // he is still on the way.
    const std::int32_t flags = StandCoverFlags(cover.point, cover.heading, cover.side, cover.params->side, false);
    // Walks to the cover point, a unit per frame step until close.
    const Vector3 at = Position();
    const Vector3 to = cover.point - at;
    const float d = to.Length();
    // With frameSteps at 1 and 5 units to go he moves to 4, then to 3, and the next update puts
    // him on the point. A distance of 0 takes the other branch as well, so nothing is divided by
    // it.
    if (d > 3.0f * frameSteps) {
        PlaceInCover(at + to * (frameSteps / d));
    } else {
        PlaceInCover(cover.point);
    }
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_STANCE_TO_PC_WALL_IDLE) {
        // The end of the entry row counts only after the fade into it is over. Then the settle
        // time, the idle, the message and the new state are set together.
        if (!FadeRunning(anim) && anim->IsEnding()) {
            cover.settleTime = kCoverSettleTime;
            PlayAnim(HERO_ANIM_PC_WALL_IDLE, 1.0f);
            Send(MSG_WALL_COVER_ON);
            state = HERO_STATE_WALL_COVER;
        }
    } else if (current == HERO_ANIM_PC_WALL_IDLE) {
        // If the centre idle is already playing there is nothing to wait for, and the state
        // changes in the same update.
        animRate = 0.5f;
        cover.settleTime = kCoverSettleTime;
        Send(MSG_WALL_COVER_ON);
        state = HERO_STATE_WALL_COVER;
    } else if (!FadeRunning(anim)) {
        // Any other row is left alone until its fade is done; only then does the entry row start.
        PlayAnim(HERO_ANIM_STANCE_TO_PC_WALL_IDLE, 1.0f);
    }
    // The view may go from 45 degrees on one side of level to 22.5 on the other, and turn 60
    // either way.
    CoverLookLimits(*this, -0.25f * kPi, kEighth, -kThird, kThird);
    CoverLookSide(*this, flags);
    CoverCommonStep(*this);
}

// Same walk to the cover point as the stand entry, but with two entry rows, one for each side, so
// the side is known from the row before cover proper begins.
void hero::HeroStartTakingCrouchCover() {
    using namespace coverstate;
    heading = cover.heading;
    dropHeight = 0.0f;
    animRate = 1.0f;
    cover.params = &CrouchCoverParams;
    const Vector3 at = Position();
    const Vector3 to = cover.point - at;
    const float d = to.Length();
    if (d > 3.0f * frameSteps) {
        PlaceInCover(at + to * (frameSteps / d));
    } else {
        PlaceInCover(cover.point);
    }
    // Stays 0 until one of the entry rows is playing, as there is no side to read the flags for
    // before that.
    std::int32_t flags = 0;
    AnimController *anim = animController;
    const int current = HeroCurrentAnim(anim);
    if (current == HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT || current == HERO_ANIM_C_FORWARD_TO_CC_RIGHT) {
        const std::int32_t side = current == HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT ? 1 : 2;
        flags = CrouchCoverFlags(cover.point, cover.heading, camera.yaw, side, false);
        if (anim->IsEnding()) {
            PlayAnim(side == 1 ? HERO_ANIM_CC_LEFT_IDLE : HERO_ANIM_CC_RIGHT_IDLE, 1.0f);
            Send(MSG_CROUCH_COVER_ON);
            state = HERO_STATE_CROUCH_COVER;
        }
    } else if (current == HERO_ANIM_CC_LEFT_IDLE || current == HERO_ANIM_CC_RIGHT_IDLE) {
        Send(MSG_CROUCH_COVER_ON);
        state = HERO_STATE_CROUCH_COVER;
    } else if (!FadeRunning(anim)) {
        // Only a stick clearly to the right picks side 2; a stick at rest goes to side 1.
        PlayAnim(controls.pad.leftStick[0] > 0.0f ? HERO_ANIM_C_FORWARD_TO_CC_RIGHT
                                                  : HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT,
                 1.0f);
    }
    CoverLookLimits(*this, -0.25f * kPi, kEighth, -kThird, kThird);
    CoverLookSide(*this, flags);
    CoverCommonStep(*this);
}

// ---- Wall cover.

void hero::HeroTakingCoverWall() {
    using namespace coverstate;
    Frame f;
    SlideAlong(*this, &f, false);
    // No sliding on past an end he may step out at, nor past the limit.
    if ((cover.side == 1 && ((f.flags & 5) == 1 || (f.flags & COVER_LEFT_LIMIT_NEAR))) ||
        (cover.side == 2 && ((f.flags & 10) == 2 || (f.flags & COVER_RIGHT_LIMIT_NEAR)))) {
        // The masks ask for the open bit without its companion: flags & 5 must be 1 on side 1,
        // flags & 10 must be 2 on side 2. Flags of 1 stop him, while flags of 5 let him slide on.
        // The move for this update has already been made, so this acts on the speed he would carry
        // into the next.
        StopSideways(*this);
    }
    ReadWeapon(*this, &f);
    Actions act(*this);
    const int row = HeroCurrentAnim(animController);
    // Kept because a corner turn started by a row below changes the state in the middle of this
    // function.
    const std::int32_t before = state;
    if (row == HERO_ANIM_STANCE_TO_PC_WALL_IDLE) {
        if (f.ending) {
            act.Settle();
            act.Play(HERO_ANIM_PC_WALL_IDLE);
            Send(MSG_WALL_COVER_ON);
        }
    } else if (row == HERO_ANIM_PC_WALL_IDLE) {
        WallCentreIdle(*this, act, f);
    } else if (row == HERO_ANIM_PC_RELOAD) {
        // Past the middle the reload goes through even if he leaves this row.
        if (f.p > 0.5f) {
            act.CommitReload();
        }
        if (f.ending) {
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
    } else if (row == HERO_ANIM_SC_LEFT_IDLE || row == HERO_ANIM_SC_RIGHT_IDLE) {
        WallEndIdle(*this, act, f, row == HERO_ANIM_SC_RIGHT_IDLE);
    } else if (row == HERO_ANIM_SC_RIGHT_GRENADE) {
        if (f.ending) {
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
        act.Corner();
    } else if (row == HERO_ANIM_SC_RIGHT_IDLE_TO_THROW || row == HERO_ANIM_CC_RIGHT_TO_SC_RIGHT) {
        if (f.ending) {
            act.Play(HERO_ANIM_SC_RIGHT_IDLE);
        }
    } else if (row == HERO_ANIM_SC_RIGHT_TO_CC_RIGHT) {
        // Going down when the wall was chosen again: the row is turned into the rise at the
        // matching point, 0.3 down becoming 0.7 of the way up.
        act.Reverse(HERO_ANIM_CC_RIGHT_TO_SC_RIGHT, f.p);
    } else if (row == HERO_ANIM_CC_LEFT_TO_SC_LEFT) {
        if (f.ending) {
            act.Play(HERO_ANIM_SC_LEFT_IDLE);
        }
    } else if (row == HERO_ANIM_CC_LEFT_TO_PC || row == HERO_ANIM_CC_RIGHT_TO_PC) {
        if (f.ending) {
            act.Play(HERO_ANIM_PC_WALL_IDLE);
        }
    } else if (InRange(row, HERO_ANIM_PC_TO_LEFT, HERO_ANIM_PC_POKE_LEFT_THROW)) {
        // The ranges come after the rows tested by name, which need their own handling. Side 2 is
        // brought to side-1 numbers by 12 for the centre rows and 17 for the end rows, as in 133 -
        // 17 = 116.
        WallRow(*this, f, row, false);
    } else if (InRange(row, HERO_ANIM_PC_TO_RIGHT, HERO_ANIM_PC_POKE_RIGHT_THROW)) {
        WallRow(*this, f, row - 12, true);
    } else if (InRange(row, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, HERO_ANIM_SC_LEFT_TO_SC_RIGHT)) {
        WallRow(*this, f, row, false);
    } else if (InRange(row, HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE, HERO_ANIM_SC_RIGHT_TO_SC_LEFT)) {
        WallRow(*this, f, row - 17, true);
    } else if (InRange(row, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, HERO_ANIM_CC_RIGHTPOKE_THROW)) {
        // The rises that WallFromCrouch starts are tested further up; left to its default they
        // would be replaced by the entry row before they could finish.
        WallFromCrouch(act, f, row);
    } else if (!FadeRunning(animController)) {
        act.Play(HERO_ANIM_STANCE_TO_PC_WALL_IDLE);
    }
    // The limits below are meant for the wall's own view, so they are skipped once another state
    // has taken over.
    if (state != before) {
        CoverCommonStep(*this);  // a corner turn started: its view and pose
        return;
    }
    float yawMin = -kThird, yawMax = kThird;
    if (cover.side == 1 && (f.F == 1 || f.F == 3)) {
        // On an open side the turn is cut from 60 to 11.25 degrees in one direction and stays at
        // 60 in the other; side 2 narrows the opposite limit.
        yawMax = kSixteenth;
    } else if (cover.side == 2 && (f.F == 2 || f.F == 3)) {
        yawMin = -kSixteenth;
    }
    CoverLookLimitsWorld(*this, -0.25f * kPi, kFifth, yawMin, yawMax);
    CoverLookSide(*this, f.flags);
    CoverCommonStep(*this);
}

// The corner turns share the stick, the drive toward the target and the
// move; the acceleration's size and the move differ.
namespace {
namespace coverstate {

// Sets the acceleration that the corner move then uses. It aims at the point stored for his side,
// and if the straight way is occupied pushes him along the cover toward that side until it is
// free. It must run before the move, which also needs the parameters chosen here.
void CornerDrive(hero &h, const Frame &f, float magnitude, bool crouch) {
    h.cover.side = CoverSideFromAnim(AnimDirection(h), f.stick, h.cover.side);
    bool target = true;
    if (h.cover.side == 1) {
        h.cover.cornerTarget = h.cover.cornerLeftPoint;
        h.cover.cornerTargetHeading = h.cover.cornerLeftHeading;
    } else if (h.cover.side == 2) {
        h.cover.cornerTarget = h.cover.cornerRightPoint;
        h.cover.cornerTargetHeading = h.cover.cornerRightHeading;
    } else {
        // With no side the old target stays in place, but blocked keeps it from being used.
        target = false;
    }
    h.cover.params = crouch ? &CrouchParamsFor(h.cover.side) : &StandParamsFor(h.cover.side);
    const Vector3 at = h.Position();
    // Height is left out, so a step in the ground does not count as distance still to go.
    const Vector3 to = {h.cover.cornerTarget.x - at.x, 0.0f, h.cover.cornerTarget.z - at.z};
    const float distance = to.Length();
    // Only the crouched turn ends here on arrival. The wall turn at distance 0 goes on as blocked,
    // which also keeps 1 / distance from being worked out.
    if (crouch && target && distance == 0.0f) {
        h.state = HERO_STATE_CROUCH_COVER;
    } else {
        bool blocked = !target || distance == 0.0f;
        Vector3 d = {0.0f, 0.0f, 0.0f};
        if (!blocked) {
            d = to * (1.0f / distance);
            // The box reaches from him to the target and no further: 2 wide, from 8 to 18 above
            // his position, and at a distance of 12 from 0 to 12 ahead.
            const CoverBox box(at, kCoverUp, d, {CoverRight(std::atan2(d.x, d.z)), -1.0f, 1.0f},
                               {kCoverUp, 8.0f, 18.0f}, {d, 0.0f, distance});
            blocked = ProbeBoxOccupied(&box.frame, box.min, box.max, 0) != 0;
        }
        const Vector3 right = CoverRight(h.cover.heading);
        if (!blocked) {
            h.totalAccel = d * magnitude;
        } else if (h.cover.side == 1) {
            // Side 1 is pushed against the cover's right and side 2 along it, so each clears its
            // own end of the cover before turning to the target.
            h.totalAccel = right * -magnitude;
        } else if (h.cover.side == 2) {
            h.totalAccel = right * magnitude;
        } else {
            // Without a side the push is not multiplied by the magnitude.
            h.totalAccel = right;
        }
    }
    h.groundDamping = 0.5f;
    h.airDamping = 0.0f;
}

// A corner turn of wall or crouch cover: the drive toward the place round
// the corner, the move and the turn's rows, side 2 read mirrored.
void CornerTurn(hero &h, bool crouch) {
    Frame f;
    ReadStick(h, &f);
    // The wall turn is driven twice as hard as the crouched one.
    CornerDrive(h, f, crouch ? 600.0f : 1200.0f, crouch);
    h.dropHeight = crouch ? CrouchCornerMove(h, *h.cover.params) : WallCornerMove(h, *h.cover.params);
    if (h.dropHeight <= 0.0f) {
        h.knockVelocity.y = 0.0f;
    }
    h.animRate = 1.0f;
    h.heading = h.cover.heading;
    ReadWeapon(h, &f);
    // The look side for CoverLookSide. It stays 0 unless a rule with View acts, as those of the
    // peeks and throws do.
    std::int32_t v = 0;
    const int row = HeroCurrentAnim(h.animController);
    if (crouch) {
        const bool side2 = row >= HERO_ANIM_C_FORWARD_TO_CC_RIGHT;
        RunRules(TableOf(kCrouchCornerRules), side2 ? row - 28 : row, CommonFacts(f, side2), CrouchSide(side2), h, f,
                 &v);
    } else {
        const bool side2 = InRange(row, HERO_ANIM_PC_TO_RIGHT, HERO_ANIM_PC_POKE_RIGHT_THROW) ||
                           InRange(row, HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE, HERO_ANIM_SC_RIGHT_TO_SC_LEFT);
        // The wall has two mirrored groups at different distances, 12 for the centre rows and 17
        // for the end rows; a row in neither range is read as it stands for side 1.
        const int r = InRange(row, HERO_ANIM_PC_TO_RIGHT, HERO_ANIM_PC_POKE_RIGHT_THROW) ? row - 12
                      : side2                                                            ? row - 17
                                                                                         : row;
        RunRules(TableOf(kWallCornerRules), r, CommonFacts(f, side2), WallSide(side2), h, f, &v);
    }
    CoverLookLimits(h, -0.25f * kPi, kEighth, -kThird, kThird);
    CoverLookSide(h, v);
    CoverCommonStep(h);
}

} // namespace coverstate
} // namespace

void hero::HeroTakingCoverWallCorner() { coverstate::CornerTurn(*this, false); }

// ---- Crouch cover.

void hero::HeroTakingCoverCrouch() {
    using namespace coverstate;
    Frame f;
    SlideAlong(*this, &f, true);
    // Unlike the wall, a stop here does not depend on the side he holds: one bit of the mask is
    // enough.
    if ((f.flags & 0x63) != 0) {
        StopSideways(*this);
    }
    // Probed after the slide, for the place where he is now; only the idle uses it, for its
    // message.
    const bool pop = CoverPopUpFits(Position(), camera.yaw);
    ReadWeapon(*this, &f);
    Actions act(*this);
    const int row = HeroCurrentAnim(animController);
    const std::int32_t before = state;
    if (row == HERO_ANIM_CC_LEFT_IDLE || row == HERO_ANIM_CC_RIGHT_IDLE) {
        CrouchIdle(*this, act, f, row == HERO_ANIM_CC_RIGHT_IDLE, pop);
    } else if (row == HERO_ANIM_SC_LEFT_TO_CC_LEFT || row == HERO_ANIM_SC_RIGHT_TO_CC_RIGHT ||
               row == HERO_ANIM_CC_UPRIGHT_GRENADE || row == HERO_ANIM_RIGHTSIDE_GRENADE) {
        if (f.ending) {
            // Of these four rows only the first ends on side 1; the other three end on side 2.
            act.Play(row == HERO_ANIM_SC_LEFT_TO_CC_LEFT ? HERO_ANIM_CC_LEFT_IDLE : HERO_ANIM_CC_RIGHT_IDLE);
        }
    } else if (row == HERO_ANIM_CC_RIGHT_TO_SC_RIGHT) {
        // Rising when the low cover was chosen again: the rise is turned back into the way down at
        // the matching point.
        act.Reverse(HERO_ANIM_SC_RIGHT_TO_CC_RIGHT, f.p);
    } else if (row == HERO_ANIM_CC_RIGHT_TO_LEFT) {
        // The switch to the left is read as the mirror of the switch to the right, given by name
        // instead of through the distance of 28.
        CrouchRow(*this, f, HERO_ANIM_CC_LEFT_TO_RIGHT, true);
    } else if (InRange(row, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, HERO_ANIM_CC_POKE_UP_THROW_L) &&
               row != HERO_ANIM_CC_LEFT_TO_PC) {
        // CC_LEFT_TO_PC is kept out of this range and its partner out of the next, because both
        // lead up to the wall; CrouchFromStanding takes them down again.
        CrouchRow(*this, f, row, false);
    } else if (InRange(row, HERO_ANIM_C_FORWARD_TO_CC_RIGHT, HERO_ANIM_CC_POKE_UP_THROW_R) &&
               row != HERO_ANIM_CC_RIGHT_TO_PC) {
        CrouchRow(*this, f, row - 28, true);
    } else {
        CrouchFromStanding(*this, f, row, false);
    }
    if (state != before) {
        CoverCommonStep(*this);  // a corner turn started: its view and pose
        return;
    }
    // The narrowing here goes by F alone, not by the side he holds, and with both sides open the
    // full 60 degrees stay on either hand.
    float yawMin = -kThird, yawMax = kThird;
    if (f.F == 1) {
        yawMax = kSixteenth;
    } else if (f.F == 2) {
        yawMin = -kSixteenth;
    }
    CoverLookLimitsWorld(*this, -0.25f * kPi, kFifth, yawMin, yawMax);
    CoverLookSide(*this, f.flags);
    CoverCommonStep(*this);
}

// No stick is read and no slide is made in this state, so the frame's stick stays 0. That is
// enough for kPopOutRules, which ask only for aiming, shooting, throwing, reloading and how far
// the row has played. Leaving the pop-out is up to ChooseCover.
void hero::HeroTakingCoverCrouchPopOut() {
    using namespace coverstate;
    animRate = 1.0f;
    cover.side = CoverSideFromAnim(AnimDirection(*this), 0, cover.side);
    cover.params = &CrouchParamsFor(cover.side);
    Frame f;
    f.flags = CrouchCoverFlags(Position(), cover.heading, camera.yaw, cover.side, false);
    ReadWeapon(*this, &f);
    // The side-2 pop-up reads the side-1 rules 28 rows on.
    const int row = HeroCurrentAnim(animController);
    // Only the pop-up rows are mirrored, 199 being read as 171. The rows met on the way up are
    // written out in the table for both sides and must keep their own numbers.
    const bool side2 = InRange(row, HERO_ANIM_CC_POKE_UP_R, HERO_ANIM_CC_POKE_UP_THROW_R);
    // False means that no rule names the row, and the side-1 idle gives the table a row it knows,
    // from which aiming starts the rise. A named row whose facts do not hold yet returns true and
    // plays on.
    if (!RunRules(TableOf(kPopOutRules), side2 ? row - 28 : row, CommonFacts(f, side2), CrouchSide(side2), *this, f)) {
        Actions(*this).Play(HERO_ANIM_CC_LEFT_IDLE);
    }
    CoverLookLimits(*this, -0.25f * kPi, kFifth, -kThird, kThird);
    CoverLookSide(*this, f.flags);
    CoverCommonStep(*this);
}

void hero::HeroTakingCoverCrouchCorner() { coverstate::CornerTurn(*this, true); }

// Answers from the playing row alone, whatever the state. Each range runs from raising the weapon
// through firing to lowering it, so 1 is returned before the first shot and after the last. The
// two crouch ranges take in the shots over the top as well as those round the side.
int HeroIsBlindFiring(const hero *h) {
    if (!h) {
        return 0;
    }
    const int row = HeroCurrentAnim(h->animController);
    return InRange(row, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, HERO_ANIM_BLINDFIRE_LEFT_TO_PC) ||
                   InRange(row, HERO_ANIM_PC_TO_BLINDFIRE_RIGHT, HERO_ANIM_BLINDFIRE_RIGHT_TO_PC) ||
                   InRange(row, HERO_ANIM_SC_TO_BLINDFIRE_LEFT, HERO_ANIM_BLINDFIRE_LEFT_TO_SC) ||
                   InRange(row, HERO_ANIM_SC_TO_BLINDFIRE_RIGHT, HERO_ANIM_BLINDFIRE_RIGHT_TO_SC) ||
                   InRange(row, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC) ||
                   InRange(row, HERO_ANIM_CC_TO_BLINDFIRE_RIGHT, HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC)
               ? 1
               : 0;
}
