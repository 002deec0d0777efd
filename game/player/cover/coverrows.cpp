// The reader of the cover rules and what the cover states share with it.
#include "coverrows.h"

#include <cmath>
#include <initializer_list>

#include "animcontroller.h"
#include "covermove.h"
#include "coverprobes.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroservices.h"
#include "heroweapons.h"

using herolocal::FadeRunning;
using herolocal::InRange;

namespace coverrows {

namespace {

// The length of the hold that Settle starts and CountDownSettle runs down, in the unit of
// h.frameTime. Settled stays false until all of it has been taken off.
const float kSettleTime = 0.3f;

} // namespace

// Fills the animation and weapon part of the frame: ending, p, aimOut, firing, shot and reload.
// The stick, the cover flags, F and the speed are left as they were, though CommonFacts and
// RunRules read them too, so the caller has to set those itself before either is used.
void ReadWeapon(hero &h, Frame *f) {
    AnimController *anim = h.animController;
    // A hero without an animation controller counts as not ending, so rules that wait for ENDING
    // do not fire for him.
    f->ending = anim && anim->IsEnding();
    // The rest of the code takes p as a fraction of the row, from 0 to 1: CommonFacts compares it
    // with 0.2 to 0.8, and Reverse starts the opposite row at 1 - p.
    f->p = HeroCurrentAnimTime(anim);
    f->aimOut = h.CanAimOut();
    // Firing needs a held weapon, a pulled trigger and at least one round. When the last round is
    // gone this turns false even with the trigger still down, and the rules with Unless(FIRING)
    // then bring the hero back from blind fire.
    f->firing = h.weapons.held && h.weapons.held->IsTriggerHeld() && h.weapons.held->GetRounds() > 0;
    // Kept apart from firing: this follows the weapon's burst and not the trigger or the rounds
    // left. While peeking, it is what picks the shooting row over the idle one.
    f->shot = h.weapons.held && h.weapons.held->IsInBurst();
    f->reload = h.NeedsReload();
}

// Takes one frame's time off the hold. It should run once per frame, since a second call in the
// same frame would shorten the hold.
void CountDownSettle(hero &h) {
    if (h.cover.settleTime > 0.0f) {
        // The floor at zero keeps the last step from going negative. With frames of 0.033, a hold
        // of 0.3 has about 0.003 left after nine steps, and the tenth gives exactly 0.
        h.cover.settleTime = std::fmax(0.0f, h.cover.settleTime - h.frameTime);
    }
}

// Side 1 takes the left set and side 2 the right one; 0 or another value falls back to the centre
// set. The result refers to the shared set itself, so it costs no copy.
const CoverProbeParams &StandParamsFor(std::int32_t side) {
    return side == 1 ? StandCoverLeftParams : side == 2 ? StandCoverRightParams : StandCoverParams;
}

// The crouching counterpart of StandParamsFor, with the same meaning of side. A change to how
// sides are numbered has to be made in both.
const CoverProbeParams &CrouchParamsFor(std::int32_t side) {
    return side == 1 ? CrouchCoverLeftParams : side == 2 ? CrouchCoverRightParams : CrouchCoverParams;
}

// Sends the message without a payload. The row is used as an index with no range check, so it must
// be a valid entry of HeroMessageIds; RunRules keeps negative values, which mean no message, away
// from here.
void Send(int row) { SendGameEvent(&HeroMessageIds[row], nullptr); }

void Actions::Play(int id) { h_.PlayAnim(id, 1.0f); }
// Hands on 0.6 where Play hands on 1.0. The rules use it for settling into a peek's idle row while
// the hero keeps aiming.
void Actions::PlaySlow(int id) { h_.PlayAnim(id, 0.6f); }
// Turns a movement round part of the way through. A row left at p = 0.3 has its opposite start at
// 0.7, so the hero goes back from the pose he had reached instead of jumping to the opposite row's
// start. This relies on the two rows being the same movement run in opposite directions.
void Actions::Reverse(int id, float p) { h_.PlayAnimAtFraction(id, 1.0f, 1.0f - p); }
// Goes over to a related row at the same point p, for rows that advance side by side, such as the
// start of a peek and the start of blind fire. A row left at 0.3 has the new one enter at 0.3.
void Actions::Carry(int id, float p) { h_.PlayAnimAtTime(id, 1.0f, p); }
// Starts the hold afresh even when one is still running; the times do not add up.
void Actions::Settle() { h_.cover.settleTime = kSettleTime; }
// Only sets a flag, so it does no harm that the reload rules call it again on every frame after
// the row's half.
void Actions::CommitReload() { h_.weapons.switchCancel = 1; }
// This is an attempt and not a question: a nonzero answer means the throw has been started.
// Calling it just to find out whether a throw is possible would start one.
bool Actions::Grenade() { return HeroTryStartGrenadeThrow(h_) != 0; }
// Like Grenade, this acts when it succeeds. It reads h.cover.params through the pointer without a
// test, so the cover's parameters must be set before a rule that needs CORNER can be reached.
bool Actions::Corner() { return CornerStart(h_, h_.Position(), h_.cover.heading, *h_.cover.params); }
// True once the hold has run out, and also when none was ever started and the time is zero.
bool Actions::Settled() const { return h_.cover.settleTime <= 0.0f; }

// The standing rows met while the hero crouches from wall or pillar cover:
// on to the crouch of their side. Behind a pillar there are no end rows nor
// the centre's outer ones: those, like any other row, start the crouch
// entry once no fade runs.
void CrouchFromStanding(hero &h, const Frame &f, int row, bool pillar) {
    // One call starts at most one row, and the crouch is reached over several calls as each new
    // row is met in turn. From PC_POKE_LEFT_IDLE the hero first plays PC_POKE_LEFT_TO_WALL_IDLE;
    // past 0.5 of that he goes on to PC_WALL_IDLE_TO_LEFT_IDLE, and past 0.2 of that to
    // SC_LEFT_TO_CC_LEFT. A call that finds a row not yet far enough along changes nothing.
    Actions act(h);
    // These are the rows left out behind a pillar: the outer rows of the centre on either side,
    // and the rows of the two ends.
    const bool endOrOuter = InRange(row, HERO_ANIM_PC_TO_LEFT, HERO_ANIM_PC_LEFT_TO_WALL_IDLE) ||
                            InRange(row, HERO_ANIM_PC_TO_RIGHT, HERO_ANIM_PC_RIGHT_TO_WALL_IDLE) ||
                            InRange(row, HERO_ANIM_SC_LEFT_IDLE, HERO_ANIM_SC_LEFT_POKE_TO_THROW) ||
                            InRange(row, HERO_ANIM_SC_RIGHT_IDLE, HERO_ANIM_SC_RIGHT_POKE_TO_THROW);
    if (pillar && endOrOuter) {
        // Zero is used as a row that no branch below names, which sends a pillar's left-out rows
        // to the last one. This has to come before the chain, or the branches for the ends would
        // take them first.
        row = 0;
    }
    // Only the branch for the wall's idle needs the cover's side, because its rows belong to
    // neither side. The other branches take the side from the row itself. Any side but 2 goes
    // left.
    const bool right = h.cover.side == 2;
    if (row == HERO_ANIM_STANCE_TO_PC_WALL_IDLE || row == HERO_ANIM_PC_WALL_IDLE || row == HERO_ANIM_PC_RELOAD) {
        // The idle and the reload are left at once, but the row that brings the hero to the wall
        // must be past its half. At p = 0.4 nothing happens; at 0.51 he moves on.
        if (row != HERO_ANIM_STANCE_TO_PC_WALL_IDLE || f.p > 0.5f) {
            // The slower rate is set only on this way to the side. Within this function only the
            // crouch entry at the end puts it back to 1.
            h.animRate = 0.5f;
            act.Play(right ? HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE : HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE);
        }
    } else if (row == HERO_ANIM_PC_TO_LEFT) {
        // The step outward has not finished, so it is undone from where it stands: at p = 0.25 the
        // way back starts at 0.75.
        act.Reverse(HERO_ANIM_PC_LEFT_TO_WALL_IDLE, f.p);
    } else if (row == HERO_ANIM_PC_LEFT) {
        act.Play(HERO_ANIM_PC_TO_LEFT);
    } else if (row == HERO_ANIM_PC_LEFT_TO_WALL_IDLE || row == HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE ||
               row == HERO_ANIM_BLINDFIRE_LEFT_TO_PC) {
        // The rows that return to the wall's idle are not cut short early. Up to and including
        // half the hero keeps returning; after that the idle is skipped and he heads straight for
        // the left end.
        if (f.p > 0.5f) {
            act.Play(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE);
        }
    } else if (row == HERO_ANIM_PC_TO_POKE_LEFT) {
        // Half out into the peek: he goes back in by the peek's own return row, which the branch
        // above then picks up on a later call.
        act.Reverse(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, f.p);
    } else if (row == HERO_ANIM_PC_POKE_LEFT_IDLE || row == HERO_ANIM_PC_POKE_LEFT_SHOOT) {
        // Fully out, so there is no progress to carry over, and the return row plays from its
        // start.
        act.Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE);
    } else if (row == HERO_ANIM_PC_TO_BLINDFIRE_LEFT) {
        // A blind fire that has only begun is taken back from the point it reached; once he is
        // firing, the next branch plays the whole return instead.
        act.Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_PC, f.p);
    } else if (row == HERO_ANIM_PC_BLINDFIRE_LEFT) {
        act.Play(HERO_ANIM_BLINDFIRE_LEFT_TO_PC);
    } else if (row == HERO_ANIM_SC_LEFT_GRENADE || row == HERO_ANIM_PC_POKE_LEFT_THROW) {
        // Throws have no return row here. They are broken off at any point in favour of the way to
        // the left end.
        act.Play(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE);
    } else if (row == HERO_ANIM_PC_TO_RIGHT || row == HERO_ANIM_PC_TO_POKE_RIGHT) {
        act.Reverse(HERO_ANIM_PC_RIGHT_TO_WALL_IDLE, f.p);
    } else if (row == HERO_ANIM_PC_RIGHT) {
        act.Play(HERO_ANIM_PC_RIGHT_TO_WALL_IDLE);
    } else if (row == HERO_ANIM_PC_RIGHT_TO_WALL_IDLE || row == HERO_ANIM_PC_POKE_RIGHT_TO_WALL_IDLE ||
               row == HERO_ANIM_BLINDFIRE_RIGHT_TO_PC) {
        // The same wait for the half as on the left, leading to the right end.
        if (f.p > 0.5f) {
            act.Play(HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE);
        }
    } else if (row == HERO_ANIM_PC_POKE_RIGHT_IDLE || row == HERO_ANIM_PC_POKE_RIGHT_SHOOT) {
        act.Play(HERO_ANIM_PC_POKE_RIGHT_TO_WALL_IDLE);
    } else if (row == HERO_ANIM_PC_TO_BLINDFIRE_RIGHT) {
        act.Reverse(HERO_ANIM_BLINDFIRE_RIGHT_TO_PC, f.p);
    } else if (row == HERO_ANIM_PC_BLINDFIRE_RIGHT) {
        act.Play(HERO_ANIM_BLINDFIRE_RIGHT_TO_PC);
    } else if (row == HERO_ANIM_SC_RIGHT_GRENADE || row == HERO_ANIM_PC_POKE_RIGHT_THROW) {
        // As on the left, a throw is left at once whatever its progress.
        act.Play(HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE);
    } else if (row == HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE || row == HERO_ANIM_SC_RIGHT_TO_SC_LEFT ||
               row == HERO_ANIM_CC_LEFT_TO_PC) {
        // These rows are already bringing the hero to the left end, so a fifth of the way is
        // enough before he goes down. They include the way up from the left crouch, which lets a
        // quick change of mind turn into a crouch again.
        if (f.p > 0.2f) {
            act.Play(HERO_ANIM_SC_LEFT_TO_CC_LEFT);
        }
    } else if (InRange(row, HERO_ANIM_SC_LEFT_IDLE, HERO_ANIM_SC_LEFT_POKE_TO_THROW)) {
        // Already at the left end, whether idle, sliding, peeking or throwing: the crouch starts
        // at once, with no wait and no return from the lean first.
        act.Play(HERO_ANIM_SC_LEFT_TO_CC_LEFT);
    } else if (row == HERO_ANIM_SC_LEFT_TO_SC_RIGHT || row == HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE ||
               row == HERO_ANIM_CC_RIGHT_TO_PC) {
        // The right end's form of the wait for a fifth of the row, met also when he is switching
        // over from the left end.
        if (f.p > 0.2f) {
            act.Play(HERO_ANIM_SC_RIGHT_TO_CC_RIGHT);
        }
    } else if (InRange(row, HERO_ANIM_SC_RIGHT_IDLE, HERO_ANIM_SC_RIGHT_POKE_TO_THROW)) {
        // Already at the right end, so he goes down straight away.
        act.Play(HERO_ANIM_SC_RIGHT_TO_CC_RIGHT);
    } else if (!FadeRunning(h.animController)) {
        // Reached by a row that no branch above names. A blend under way is left to finish first,
        // and until then the call does nothing. Away from a pillar, a stick pushed to the negative
        // side picks the right entry; a centred or positive stick picks the left one, and a pillar
        // uses the left one whatever the stick says.
        act.Play(!pillar && h.controls.pad.leftStick[0] < 0.0f ? HERO_ANIM_C_FORWARD_TO_CC_RIGHT
                                                               : HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT);
        // Clears a rate left over from sliding or from the slow walk to the side, so that the
        // entry runs at its normal speed.
        h.animRate = 1.0f;
    }
}

// Turns the frame into bits the rules can test, seen from the side the hero is on, so one set of
// rules serves both sides. Facts such as NOT_PILLAR, CODE_OPEN, BITS_CLEAR and those about the
// ends are not set here and have to be added before RunRules. GRENADE and CORNER are not set
// either, because finding them out has effects.
std::uint32_t CommonFacts(const Frame &f, bool two) {
    // The stick and F number the sides 1 and 2, so 3 - mine is the other side: 3 - 1 = 2 and 3 - 2
    // = 1. With two set, a stick of 2 is TOWARD and a stick of 1 is AWAY. A stick of 0 gives
    // neither.
    const std::int32_t mine = two ? 2 : 1;
    std::uint32_t facts = 0;
    facts |= f.stick == mine ? TOWARD : 0u;
    facts |= f.stick == 3 - mine ? AWAY : 0u;
    facts |= f.firing ? FIRING : 0u;
    facts |= f.aimOut ? AIM_OUT : 0u;
    facts |= f.shot ? SHOT : 0u;
    facts |= f.reload ? RELOAD : 0u;
    facts |= f.ending ? ENDING : 0u;
    // The marks are strict and pile up: p = 0.7 sets PAST_20, PAST_50 and PAST_60 but not PAST_80,
    // and p = 0.5 exactly does not yet set PAST_50. A rule for an earlier mark therefore still
    // matches later in the row, which makes its place in the table matter.
    facts |= f.p > 0.2f ? PAST_20 : 0u;
    facts |= f.p > 0.5f ? PAST_50 : 0u;
    facts |= f.p > 0.6f ? PAST_60 : 0u;
    facts |= f.p > 0.8f ? PAST_80 : 0u;
    facts |= two ? SIDE2 : 0u;
    facts |= (f.flags & COVER_POP_UP) ? POP_UP : 0u;
    // The three tests of F exclude one another. A value of 3 sets F_BOTH alone and not F_OPEN as
    // well, so a rule that asks for F_OPEN does not hold when both are reported.
    facts |= f.F == mine ? F_OPEN : 0u;
    facts |= f.F == 3 - mine ? F_OTHER : 0u;
    facts |= f.F == 3 ? F_BOTH : 0u;
    return facts;
}

// Walks the table from the top, and the first rule that holds for row r acts and ends the search
// unless it is marked to go on. The row is compared with the rules as written for side 1, so on
// side 2 the caller must pass the side 1 counterpart of the row being played; only the targets are
// mirrored here. The result is false only when no rule names the row.
bool RunRules(const Table &table, int r, std::uint32_t facts, const Side &side, hero &h, const Frame &f,
              std::int32_t *view) {
    Actions act(h);
    // The facts that start something are tried once, when first needed.
    std::uint32_t tried = 0;
    // Set as soon as a rule names the row, before its facts are looked at. This lets the caller
    // tell a row that is merely waiting from one the table does not know.
    bool named = false;
    for (std::size_t i = 0; i < table.count; ++i) {
        const Rule &rule = table.rules[i];
        // Both ends of the range belong to it, so a rule for a single row has first equal to last.
        if (r < rule.first || r > rule.last) {
            continue;
        }
        named = true;
        const std::uint32_t lazy = GRENADE | CORNER;
        // The plain facts are settled before anything is attempted. GRENADE and CORNER are masked
        // out of what is needed because they are not known yet; without the mask no rule asking
        // for them would get through. A peek rule that needs TOWARD and GRENADE thus starts no
        // throw while the stick is elsewhere.
        if ((rule.need & ~lazy & ~facts) != 0 || (rule.refuse & facts) != 0) {
            continue;
        }
        bool holds = true;
        // The throw is tried before the corner, and once one needed fact fails the other is not
        // tried for this rule.
        for (std::uint32_t fact : {GRENADE, CORNER}) {
            if (!holds || !(rule.need & fact)) {
                continue;
            }
            // A failed attempt is remembered as well as a successful one. When several rules for
            // the row need CORNER, CornerStart runs once and the later rules reuse its answer, so
            // nothing is started twice in a frame.
            if (!(tried & fact)) {
                tried |= fact;
                // A success is kept in facts, so it also counts for the rules further down,
                // including in what they refuse.
                if (fact == GRENADE ? act.Grenade() : act.Corner()) {
                    facts |= fact;
                }
            }
            holds = (facts & fact) != 0;
        }
        if (!holds) {
            continue;
        }
        int target = rule.target;
        // A target marked as the other side's is mirrored exactly when the usual one would not be.
        // In the crouch table, CC_LEFT_IDLE with Other gives the id plus 28 on side 1 and the id
        // itself on side 2. This is tested first, so it wins if a rule is marked as fixed too.
        if (rule.flags & RULE_OTHER) {
            target = side.two ? target : side.mirror(target);
        } else if (!(rule.flags & RULE_FIXED) && side.two) {
            // The usual case: a target written for side 1 is moved to side 2. Fixed targets skip
            // this because they already name the exact row, even on side 2.
            target = side.mirror(target);
        }
        // Starting a row here does not change r or facts. A rule reached after going on is still
        // judged by the row and the progress found at the start of the call.
        switch (rule.move) {
        case MOVE_PLAY: act.Play(target); break;
        case MOVE_PLAY_SLOW: act.PlaySlow(target); break;
        case MOVE_REVERSE: act.Reverse(target, f.p); break;
        case MOVE_CARRY: act.Carry(target, f.p); break;
        // No row is started; the slide that is already playing has its rate matched to the hero's
        // speed, so that his steps keep up with the ground he covers.
        case MOVE_PACE: h.animRate = f.speed * side.pace; break;
        case MOVE_COMMIT_RELOAD: act.CommitReload(); break;
        // A rule with no move lands here. It is still useful: it ends the search and so keeps the
        // row playing, as when the stick points toward the end but the row has not finished.
        default: break;
        }
        if (rule.flags & RULE_SETTLE) {
            act.Settle();
        }
        if (rule.message >= 0) {
            // The messages are written for side 1, and side 2 adds the step to reach its own. A
            // rule marked for one message sends the same one from both sides, as the crouch entry
            // does.
            Send(rule.message + (side.two && !(rule.flags & RULE_ONE_MESSAGE) ? side.messageStep : 0));
        }
        if (view && (rule.flags & (RULE_VIEW_1 | RULE_VIEW_2))) {
            // The view is numbered 1 and 2 like the sides, so on side 2 it is swapped: a written 1
            // becomes 3 - 1 = 2. If no rule that acts carries a view, the caller's value stays
            // untouched, so it should hold something sensible beforehand.
            const std::int32_t written = (rule.flags & RULE_VIEW_1) ? 1 : 2;
            *view = side.two ? 3 - written : written;
        }
        // Going on lets a rule add a message or commit a reload without using up the frame. In
        // SC_LEFT_RELOAD at p = 0.6 with no stick, the reload is committed, the search continues,
        // and the row plays on because none of the later rules holds.
        if (!(rule.flags & RULE_GO_ON)) {
            return true;
        }
    }
    // Reached when no rule ended the search. A known row still gives true here, even if nothing
    // was done, so the caller should not take true to mean that a new row was started.
    return named;
}

namespace {

// The rows of wall cover, side 1 as written; side 2 reads them mirrored.
// From the centre (91 to 102) the hero peeks, fires blind and throws round
// an end close by on both sides, as he does round a pillar; at an end (115
// to 131) he walks up to it, peeks and fires round it and switches to the
// other end.
const Rule kWallRules[] = {
    At(HERO_ANIM_PC_TO_LEFT).Reverse(HERO_ANIM_PC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_LEFT).Play(HERO_ANIM_PC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_LEFT_TO_WALL_IDLE).If(ENDING).Play(HERO_ANIM_PC_WALL_IDLE),
    // The peek out.
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(NOT_PILLAR | CORNER),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(TOWARD).Unless(AIM_OUT).Reverse(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_TO_POKE_LEFT)
        .If(TOWARD | ENDING | NOT_PILLAR)
        .Play(HERO_ANIM_PC_POKE_LEFT_IDLE)
        .Send(MSG_PILLAR_POKE_LEFT_ON),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(TOWARD | ENDING).Play(HERO_ANIM_PC_POKE_LEFT_IDLE),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(TOWARD),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(AWAY).Reverse(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_TO_POKE_LEFT).If(FIRING).Carry(HERO_ANIM_PC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_PC_TO_POKE_LEFT).Reverse(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    // Peeking, and firing while peeking.
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).If(NOT_PILLAR | CORNER),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT)
        .If(TOWARD | GRENADE)
        .Play(HERO_ANIM_PC_POKE_LEFT_THROW),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT)
        .If(TOWARD | AIM_OUT | SHOT)
        .Play(HERO_ANIM_PC_POKE_LEFT_SHOOT),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT)
        .If(TOWARD | AIM_OUT)
        .Slow(HERO_ANIM_PC_POKE_LEFT_IDLE),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).If(TOWARD).Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).If(AWAY).Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).If(FIRING | SIDE2).Carry(HERO_ANIM_PC_BLINDFIRE_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).If(FIRING).Play(HERO_ANIM_PC_BLINDFIRE_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_IDLE, HERO_ANIM_PC_POKE_LEFT_SHOOT).Play(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE),
    // Back from the peek.
    At(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_PC_TO_POKE_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).If(FIRING).Unless(TOWARD | AWAY).Reverse(HERO_ANIM_PC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE).If(ENDING).Play(HERO_ANIM_PC_WALL_IDLE),
    // The blind fire's start, the firing and its end.
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT).If(TOWARD | AIM_OUT).Carry(HERO_ANIM_PC_TO_POKE_LEFT),
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT).If(TOWARD).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT).If(AWAY).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT).Unless(FIRING).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT)
        .If(ENDING | NOT_PILLAR)
        .Play(HERO_ANIM_PC_BLINDFIRE_LEFT)
        .Send(MSG_PILLAR_BLIND_FIRE_ON),
    At(HERO_ANIM_PC_TO_BLINDFIRE_LEFT).If(ENDING).Play(HERO_ANIM_PC_BLINDFIRE_LEFT),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT).Send(MSG_PILLAR_BLIND_FIRING).GoOn(),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT)
        .If(TOWARD | AIM_OUT | NOT_PILLAR)
        .Play(HERO_ANIM_PC_POKE_LEFT_SHOOT)
        .Send(MSG_PILLAR_POKE_LEFT_ON),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT).If(TOWARD | AIM_OUT).Play(HERO_ANIM_PC_POKE_LEFT_SHOOT),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT).If(TOWARD).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT).If(AWAY).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_PC_BLINDFIRE_LEFT).Unless(FIRING).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_PC),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_PC).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_PC_TO_POKE_LEFT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_PC).If(FIRING).Unless(TOWARD | AWAY).Reverse(HERO_ANIM_PC_TO_BLINDFIRE_LEFT),
    // Straight on to the other end's blind fire when it is open.
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_PC)
        .If(AWAY | ENDING | OTHER_OPEN | AIM_OUT)
        .Play(HERO_ANIM_PC_TO_BLINDFIRE_LEFT)
        .Other(),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_PC).If(ENDING).Play(HERO_ANIM_PC_WALL_IDLE),
    // The throws.
    At(HERO_ANIM_SC_LEFT_GRENADE).If(ENDING).Play(HERO_ANIM_PC_WALL_IDLE).GoOn(),
    At(HERO_ANIM_SC_LEFT_GRENADE).If(NOT_PILLAR | CORNER),
    At(HERO_ANIM_PC_POKE_LEFT_THROW).If(ENDING).Play(HERO_ANIM_PC_POKE_LEFT_IDLE),
    // The walk to the end.
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(TOWARD | END_STOPS | ENDING).Play(HERO_ANIM_SC_LEFT_IDLE).Settle(),
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(TOWARD | END_STOPS),
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(TOWARD | PAST_50).Play(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(TOWARD),
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(AWAY).Reverse(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    // The reload at the end.
    At(HERO_ANIM_SC_LEFT_RELOAD).If(PAST_50).CommitReload().GoOn(),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(TOWARD).Unless(END_STOPS).Play(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(TOWARD | ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(TOWARD),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(AWAY | F_BOTH).Play(HERO_ANIM_PC_WALL_IDLE).Fixed(),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(AWAY).Play(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_SC_LEFT_RELOAD).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    // Sliding along, its stop and its start.
    At(HERO_ANIM_SC_LEFT).If(TOWARD).Unless(END_STOPS).Pace(),
    At(HERO_ANIM_SC_LEFT).Play(HERO_ANIM_SC_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(TOWARD).Unless(END_STOPS).Reverse(HERO_ANIM_SC_TO_LEFT),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(TOWARD | ENDING).Play(HERO_ANIM_SC_LEFT_IDLE).Settle(),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(TOWARD),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).Unless(ENDING),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(AWAY).Play(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).If(FIRING | END_OPEN).Play(HERO_ANIM_SC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_SC_LEFT_TO_WALL_IDLE).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_SC_TO_LEFT).If(TOWARD | ENDING).Play(HERO_ANIM_SC_LEFT),
    At(HERO_ANIM_SC_TO_LEFT).If(TOWARD),
    At(HERO_ANIM_SC_TO_LEFT).Reverse(HERO_ANIM_SC_LEFT_TO_WALL_IDLE),
    // The peek round the end.
    At(HERO_ANIM_SC_TO_POKE_LEFT).If(CORNER),
    At(HERO_ANIM_SC_TO_POKE_LEFT)
        .If(TOWARD | AIM_OUT | ENDING)
        .Play(HERO_ANIM_SC_POKE_LEFT_IDLE)
        .Send(MSG_STAND_POKE_LEFT_ON),
    At(HERO_ANIM_SC_TO_POKE_LEFT).If(TOWARD | AIM_OUT),
    At(HERO_ANIM_SC_TO_POKE_LEFT).If(FIRING).Unless(TOWARD | AWAY).Carry(HERO_ANIM_SC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_SC_TO_POKE_LEFT).Reverse(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT).If(CORNER),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .If(TOWARD | GRENADE)
        .Play(HERO_ANIM_SC_LEFT_POKE_TO_THROW),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .If(TOWARD | AIM_OUT | SHOT)
        .Play(HERO_ANIM_SC_POKE_LEFT_SHOOT),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .If(TOWARD | AIM_OUT)
        .Slow(HERO_ANIM_SC_POKE_LEFT_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT).If(TOWARD).Play(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .If(FIRING)
        .Unless(AWAY | SIDE2)
        .Play(HERO_ANIM_SC_BLINDFIRE_LEFT)
        .Send(MSG_STAND_BLIND_FIRE_ON),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .If(FIRING | SIDE2)
        .Unless(AWAY)
        .Play(HERO_ANIM_SC_BLINDFIRE_LEFT),
    At(HERO_ANIM_SC_POKE_LEFT_IDLE, HERO_ANIM_SC_POKE_LEFT_SHOOT).Play(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_SC_TO_POKE_LEFT),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(FIRING).Unless(TOWARD | AWAY).Reverse(HERO_ANIM_SC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(ENDING | AWAY | SIDE2).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(ENDING | AWAY).Play(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_SC).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_SC_TO_POKE_LEFT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_SC).If(FIRING).Unless(TOWARD | AWAY).Reverse(HERO_ANIM_SC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_SC).If(ENDING | AWAY | SIDE2).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_SC).If(ENDING | AWAY).Play(HERO_ANIM_SC_LEFT_TO_SC_RIGHT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_SC).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    // The blind fire round the end.
    At(HERO_ANIM_SC_TO_BLINDFIRE_LEFT).If(TOWARD | AIM_OUT).Carry(HERO_ANIM_SC_TO_POKE_LEFT),
    At(HERO_ANIM_SC_TO_BLINDFIRE_LEFT).If(TOWARD).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    At(HERO_ANIM_SC_TO_BLINDFIRE_LEFT).If(AWAY).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    At(HERO_ANIM_SC_TO_BLINDFIRE_LEFT).Unless(FIRING).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    At(HERO_ANIM_SC_TO_BLINDFIRE_LEFT).If(ENDING).Play(HERO_ANIM_SC_BLINDFIRE_LEFT).Send(MSG_STAND_BLIND_FIRE_ON),
    At(HERO_ANIM_SC_BLINDFIRE_LEFT).Send(MSG_STAND_BLIND_FIRING).GoOn(),
    At(HERO_ANIM_SC_BLINDFIRE_LEFT)
        .If(TOWARD | AIM_OUT)
        .Play(HERO_ANIM_SC_POKE_LEFT_SHOOT)
        .Send(MSG_STAND_POKE_LEFT_ON),
    At(HERO_ANIM_SC_BLINDFIRE_LEFT).If(TOWARD).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    At(HERO_ANIM_SC_BLINDFIRE_LEFT).If(AWAY).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    At(HERO_ANIM_SC_BLINDFIRE_LEFT).Unless(FIRING).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_SC),
    // The throws round the end.
    At(HERO_ANIM_SC_LEFT_IDLE_TO_THROW).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE),
    At(HERO_ANIM_SC_LEFT_POKE_TO_THROW).If(ENDING).Play(HERO_ANIM_SC_POKE_LEFT_IDLE).GoOn(),
    At(HERO_ANIM_SC_LEFT_POKE_TO_THROW).If(CORNER),
    // Down to crouch cover on this side.
    At(HERO_ANIM_SC_LEFT_TO_CC_LEFT).If(SIDE2).Reverse(HERO_ANIM_CC_RIGHT_TO_SC_RIGHT).Fixed(),
    At(HERO_ANIM_SC_LEFT_TO_CC_LEFT).Reverse(HERO_ANIM_CC_LEFT_TO_SC_LEFT).Fixed(),
    // The switch to the other end: toward the other side it goes on.
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(TOWARD).Reverse(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).Other(),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(AWAY | OTHER_END_STOPS | ENDING).Play(HERO_ANIM_SC_LEFT_IDLE).Other().Settle(),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(AWAY | OTHER_END_STOPS),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(AWAY | PAST_50).Play(HERO_ANIM_SC_TO_LEFT).Other(),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(AWAY),
    At(HERO_ANIM_SC_LEFT_TO_SC_RIGHT).If(ENDING).Play(HERO_ANIM_SC_LEFT_IDLE).Other(),
};

// The rows of crouch cover, side 1 as written; side 2 reads them 28 rows
// further on. Pillar cover crouching shares the peeks and the blind fire
// (155 to 164, 168).
const Rule kCrouchRules[] = {
    // The entry's end.
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).If(TOWARD | PAST_80).Send(MSG_CROUCH_COVER_ON).OneMessage().GoOn(),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).If(TOWARD | PAST_80 | CODE_OPEN).Play(HERO_ANIM_CC_LEFT_IDLE),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).If(TOWARD | PAST_80 | BITS_CLEAR).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).If(TOWARD),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT)
        .If(AWAY | PAST_80)
        .Play(HERO_ANIM_CC_LEFT_TO_RIGHT)
        .Send(MSG_CROUCH_COVER_ON)
        .OneMessage(),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT).If(AWAY),
    At(HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT)
        .If(ENDING)
        .Play(HERO_ANIM_CC_LEFT_IDLE)
        .Send(MSG_CROUCH_COVER_ON)
        .OneMessage(),
    // The reload.
    At(HERO_ANIM_CC_LEFT_RELOAD).If(PAST_50).CommitReload().GoOn(),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(AWAY).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(TOWARD).Unless(CODE_OPEN),
    At(HERO_ANIM_CC_LEFT_RELOAD).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // The throws.
    At(HERO_ANIM_CC_UPLEFT_GRENADE, HERO_ANIM_CC_LEFTSIDE_GRENADE).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // Sliding along, its start and its stop.
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).If(TOWARD | ENDING).Play(HERO_ANIM_LEFT_MOVE),
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).If(TOWARD),
    At(HERO_ANIM_LEFT_IDLE_TO_MOVE).Reverse(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_LEFT_MOVE).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Pace(),
    At(HERO_ANIM_LEFT_MOVE).Play(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Reverse(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(TOWARD | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE).Settle(),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(TOWARD),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(AWAY | PAST_80).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(AWAY),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(PAST_80 | FIRING | CODE_OPEN).Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(PAST_80 | FIRING | POP_UP).Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT),
    At(HERO_ANIM_CC_LEFT_MOVE_TO_IDLE).If(PAST_80 | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // The peek round the end.
    At(HERO_ANIM_CC_LEFT_TO_POKE).If(NOT_PILLAR | CORNER),
    At(HERO_ANIM_CC_LEFT_TO_POKE)
        .If(TOWARD | AIM_OUT | ENDING)
        .Play(HERO_ANIM_CC_LEFTPOKE_IDLE)
        .Send(MSG_CROUCH_POKE_LEFT_ON),
    At(HERO_ANIM_CC_LEFT_TO_POKE).If(TOWARD | AIM_OUT),
    At(HERO_ANIM_CC_LEFT_TO_POKE).If(FIRING).Unless(TOWARD | AWAY).Carry(HERO_ANIM_CC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_CC_LEFT_TO_POKE).Reverse(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).If(NOT_PILLAR | CORNER),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).If(TOWARD | GRENADE).Play(HERO_ANIM_CC_LEFTPOKE_THROW),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT)
        .If(TOWARD | AIM_OUT | SHOT)
        .Play(HERO_ANIM_CC_LEFTPOKE_SHOOT),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).If(TOWARD | AIM_OUT).Slow(HERO_ANIM_CC_LEFTPOKE_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).If(TOWARD).Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT)
        .If(FIRING)
        .Unless(AWAY)
        .Play(HERO_ANIM_CC_BLINDFIRE_LEFT)
        .Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(HERO_ANIM_CC_LEFTPOKE_IDLE, HERO_ANIM_CC_LEFTPOKE_SHOOT).Play(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_CC_LEFT_TO_POKE),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(FIRING).Unless(TOWARD | AWAY).Reverse(HERO_ANIM_CC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(ENDING | AWAY).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // The blind fire round the end.
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).If(TOWARD | AIM_OUT).Carry(HERO_ANIM_CC_LEFT_TO_POKE),
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).If(TOWARD).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).If(AWAY).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).Unless(FIRING).Reverse(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).If(ENDING).Play(HERO_ANIM_CC_BLINDFIRE_LEFT).Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT).Send(MSG_CROUCH_BLIND_FIRING).GoOn(),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT)
        .If(TOWARD | AIM_OUT)
        .Play(HERO_ANIM_CC_LEFTPOKE_SHOOT)
        .Send(MSG_CROUCH_POKE_LEFT_ON),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT).If(TOWARD).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT).If(AWAY).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_LEFT).Unless(FIRING).Play(HERO_ANIM_BLINDFIRE_LEFT_TO_CC),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(TOWARD | AIM_OUT).Reverse(HERO_ANIM_CC_LEFT_TO_POKE),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(AWAY | PAST_80).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(AWAY),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(FIRING).Unless(TOWARD).Reverse(HERO_ANIM_CC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_BLINDFIRE_LEFT_TO_CC).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // The blind fire over the top.
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT)
        .If(FIRING | ENDING | NOT_PILLAR)
        .Unless(TOWARD | AWAY)
        .Play(HERO_ANIM_CC_BLINDFIRE_UPLEFT)
        .Send(MSG_CROUCH_UP_BLIND_FIRE_ON),
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT)
        .If(FIRING | ENDING)
        .Unless(TOWARD | AWAY)
        .Play(HERO_ANIM_CC_BLINDFIRE_UPLEFT)
        .Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT).If(FIRING).Unless(TOWARD | AWAY),
    At(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT).Reverse(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).If(NOT_PILLAR).Send(MSG_CROUCH_UP_BLIND_FIRING).GoOn(),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).Unless(NOT_PILLAR).Send(MSG_CROUCH_BLIND_FIRING).GoOn(),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).If(TOWARD).Play(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).If(AWAY).Play(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_CC_BLINDFIRE_UPLEFT).Unless(FIRING).Play(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(TOWARD | PAST_80 | CODE_OPEN | AIM_OUT).Play(HERO_ANIM_CC_LEFT_TO_POKE),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(TOWARD | PAST_80 | CODE_OPEN | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC)
        .If(TOWARD | PAST_80 | BITS_CLEAR)
        .Unless(CODE_OPEN)
        .Play(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(TOWARD),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(AWAY | PAST_80).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(AWAY),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(FIRING).Reverse(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT),
    At(HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC).If(ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
    // The switch to the other side: toward that side it goes on.
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(TOWARD).Reverse(HERO_ANIM_CC_LEFT_TO_RIGHT).Other(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT)
        .If(AWAY | PAST_60 | OTHER_CODE_OPEN | ENDING)
        .Play(HERO_ANIM_CC_LEFT_IDLE)
        .Other()
        .Settle(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(AWAY | PAST_60 | OTHER_CODE_OPEN),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(AWAY | PAST_60 | BITS_CLEAR).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE).Other(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(AWAY | PAST_60 | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE).Other().Settle(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(AWAY),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(PAST_80 | FIRING | F_OTHER).Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT).Other(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(PAST_80 | FIRING | POP_UP).Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT).Other(),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(PAST_80 | FIRING),
    At(HERO_ANIM_CC_LEFT_TO_RIGHT).If(PAST_80 | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE).Other(),
    // The throw round the end.
    At(HERO_ANIM_CC_LEFTPOKE_THROW).If(ENDING).Play(HERO_ANIM_CC_LEFTPOKE_IDLE).GoOn(),
    At(HERO_ANIM_CC_LEFTPOKE_THROW).If(NOT_PILLAR | CORNER),
    // Up to wall cover on this side.
    At(HERO_ANIM_CC_LEFT_TO_SC_LEFT).If(SIDE2).Reverse(HERO_ANIM_SC_RIGHT_TO_CC_RIGHT).Fixed(),
    At(HERO_ANIM_CC_LEFT_TO_SC_LEFT).Reverse(HERO_ANIM_SC_LEFT_TO_CC_LEFT).Fixed(),
    // Down from the pop-up.
    At(HERO_ANIM_CC_POKE_UP).Reverse(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_IDLE, HERO_ANIM_CC_POKE_SHOOT).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_THROW_L).Play(HERO_ANIM_CC_POKE_UP_TO_DOWN),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD | PAST_80 | SIDE2 | F_OPEN).Play(HERO_ANIM_CC_RIGHT_TO_POKE).Fixed(),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD | PAST_80 | SIDE2).Play(HERO_ANIM_CC_RIGHT_MOVE).Fixed(),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD | PAST_80 | CODE_OPEN).Play(HERO_ANIM_CC_LEFT_TO_POKE),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD | PAST_80 | BITS_CLEAR).Play(HERO_ANIM_LEFT_IDLE_TO_MOVE),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(TOWARD),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(AWAY | PAST_80).Play(HERO_ANIM_CC_LEFT_TO_RIGHT),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(AWAY),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(PAST_80 | FIRING | F_OPEN).Play(HERO_ANIM_CC_TO_BLINDFIRE_LEFT),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(PAST_80 | FIRING | POP_UP).Play(HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(PAST_80 | FIRING),
    At(HERO_ANIM_CC_POKE_UP_TO_DOWN).If(PAST_80 | ENDING).Play(HERO_ANIM_CC_LEFT_IDLE),
};

} // namespace

// The order of the rules is part of their meaning, the narrower ones standing before the wider.
// For SC_TO_LEFT, toward and ending plays SC_LEFT, toward alone just waits, and anything else
// turns back. With the bare TOWARD rule first, the slide would never start.
const Table kWallTable = TableOf(kWallRules);
// Here too the first match decides. In CC_LEFT_MOVE_TO_IDLE at p = 0.85, firing with the stick at
// rest, CODE_OPEN leads to blind fire round the end and POP_UP to blind fire over the top; when
// both are set the end wins because its rule comes first.
const Table kCrouchTable = TableOf(kCrouchRules);

// Moves a left row to its right counterpart. It works one way only: the right rows lie outside
// both ranges and come back unchanged, so this cannot turn a right row into a left one.
int WallMirror(int row) {
    if (row >= HERO_ANIM_PC_TO_LEFT && row <= HERO_ANIM_PC_POKE_LEFT_THROW) {
        // The centre's left rows form a block of twelve with the right ones directly after it, so
        // row 91 becomes 103 and row 102 becomes 114. A row added to the block changes this
        // distance.
        return row + 12;
    }
    if (row >= HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE && row <= HERO_ANIM_SC_LEFT_TO_SC_RIGHT) {
        // The end's rows are a block of seventeen: 115 becomes 132 and 131 becomes 148.
        return row + 17;
    }
    // Rows that both sides share, such as the wall's idle, stay as they are, so a rule that leads
    // to them works on side 2 without being marked as fixed.
    return row;
}

// Gathers what RunRules needs to read the wall table for one side. The mirror and the message step
// are filled in for side 1 too, since a target on the other side needs the mirror there.
Side WallSide(bool two) {
    Side side;
    side.two = two;
    side.mirror = WallMirror;
    side.messageStep = kStandRight;
    // One seventeenth: a speed of 17 along the wall plays the slide at rate 1, and 8.5 at half of
    // that.
    side.pace = 0.05882353f;
    return side;
}

// The crouch table's counterpart of WallSide. Table and side belong together: with the wall's
// mirror the crouch targets would end up on the wrong rows.
Side CrouchSide(bool two) {
    Side side;
    side.two = two;
    // The shift applies to whatever id it is given, with no range to stop it. A crouch rule that
    // leads to a wall row, or that already names a right row, therefore has to be marked as fixed,
    // or side 2 would play a row 28 too far on.
    side.mirror = [](int row) { return row + 28; };
    side.messageStep = kCrouchRight;
    // One fifteenth, so a speed of 15 gives rate 1. At the same speed the crouched slide plays a
    // little faster than the standing one.
    side.pace = 0.06666667f;
    return side;
}

} // namespace coverrows
