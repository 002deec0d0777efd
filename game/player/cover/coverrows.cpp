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

const float kSettleTime = 0.3f;

} // namespace

void ReadWeapon(hero &h, Frame *f) {
    AnimController *anim = h.animController;
    f->ending = anim && anim->IsEnding();
    f->p = HeroCurrentAnimTime(anim);
    f->aimOut = h.CanAimOut();
    f->firing = h.weapon && h.weapon->IsTriggerHeld() && h.weapon->GetRounds() > 0;
    f->shot = h.weapon && h.weapon->IsInBurst();
    f->reload = h.NeedsReload();
}

void CountDownSettle(hero &h) {
    if (h.coverSettleTime > 0.0f) {
        h.coverSettleTime = std::fmax(0.0f, h.coverSettleTime - h.frameTime);
    }
}

const CoverProbeParams &StandParamsFor(std::int32_t side) {
    return side == 1 ? StandCoverLeftParams : side == 2 ? StandCoverRightParams : StandCoverParams;
}

const CoverProbeParams &CrouchParamsFor(std::int32_t side) {
    return side == 1 ? CrouchCoverLeftParams : side == 2 ? CrouchCoverRightParams : CrouchCoverParams;
}

void Send(int row) { SendGameEvent(&HeroMessageIds[row], nullptr); }

void Actions::Play(int id) { h_.PlayAnim(id, 1.0f); }
void Actions::PlaySlow(int id) { h_.PlayAnim(id, 0.6f); }
void Actions::Reverse(int id, float p) { h_.PlayAnimAtFraction(id, 1.0f, 1.0f - p); }
void Actions::Carry(int id, float p) { h_.PlayAnimAtTime(id, 1.0f, p); }
void Actions::Settle() { h_.coverSettleTime = kSettleTime; }
void Actions::CommitReload() { h_.switchCancel = 1; }
bool Actions::Grenade() { return HeroTryStartGrenadeThrow(h_) != 0; }
bool Actions::Corner() { return CornerStart(h_, h_.Position(), h_.coverHeading, *h_.coverParams); }
bool Actions::Settled() const { return h_.coverSettleTime <= 0.0f; }

// The standing rows met while the hero crouches from wall or pillar cover:
// on to the crouch of their side. Behind a pillar there are no end rows nor
// the centre's outer ones: those, like any other row, start the crouch
// entry once no fade runs.
void CrouchFromStanding(hero &h, const Frame &f, int row, bool pillar) {
    Actions act(h);
    const bool endOrOuter =
        InRange(row, 91, 93) || InRange(row, 103, 105) || InRange(row, 116, 129) || InRange(row, 133, 146);
    if (pillar && endOrOuter) {
        row = 0;
    }
    const bool right = h.coverSide == 2;
    if (row == 88 || row == 89 || row == 90) {
        if (row != 88 || f.p > 0.5f) {
            h.animRate = 0.5f;
            act.Play(right ? 132 : 115);
        }
    } else if (row == 91) {
        act.Reverse(93, f.p);
    } else if (row == 92) {
        act.Play(91);
    } else if (row == 93 || row == 97 || row == 100) {
        if (f.p > 0.5f) {
            act.Play(115);
        }
    } else if (row == 94) {
        act.Reverse(97, f.p);
    } else if (row == 95 || row == 96) {
        act.Play(97);
    } else if (row == 98) {
        act.Reverse(100, f.p);
    } else if (row == 99) {
        act.Play(100);
    } else if (row == 101 || row == 102) {
        act.Play(115);
    } else if (row == 103 || row == 106) {
        act.Reverse(105, f.p);
    } else if (row == 104) {
        act.Play(105);
    } else if (row == 105 || row == 109 || row == 112) {
        if (f.p > 0.5f) {
            act.Play(132);
        }
    } else if (row == 107 || row == 108) {
        act.Play(109);
    } else if (row == 110) {
        act.Reverse(112, f.p);
    } else if (row == 111) {
        act.Play(112);
    } else if (row == 113 || row == 114) {
        act.Play(132);
    } else if (row == 115 || row == 148 || row == 170) {
        if (f.p > 0.2f) {
            act.Play(130);
        }
    } else if (InRange(row, 116, 129)) {
        act.Play(130);
    } else if (row == 131 || row == 132 || row == 198) {
        if (f.p > 0.2f) {
            act.Play(147);
        }
    } else if (InRange(row, 133, 146)) {
        act.Play(147);
    } else if (!FadeRunning(h.animController)) {
        act.Play(!pillar && h.controls.pad.leftStick[0] < 0.0f ? 177 : 149);
        h.animRate = 1.0f;
    }
}

std::uint32_t CommonFacts(const Frame &f, bool two) {
    const std::int32_t mine = two ? 2 : 1;
    std::uint32_t facts = 0;
    facts |= f.stick == mine ? TOWARD : 0u;
    facts |= f.stick == 3 - mine ? AWAY : 0u;
    facts |= f.firing ? FIRING : 0u;
    facts |= f.aimOut ? AIM_OUT : 0u;
    facts |= f.shot ? SHOT : 0u;
    facts |= f.reload ? RELOAD : 0u;
    facts |= f.ending ? ENDING : 0u;
    facts |= f.p > 0.2f ? PAST_20 : 0u;
    facts |= f.p > 0.5f ? PAST_50 : 0u;
    facts |= f.p > 0.6f ? PAST_60 : 0u;
    facts |= f.p > 0.8f ? PAST_80 : 0u;
    facts |= two ? SIDE2 : 0u;
    facts |= (f.flags & COVER_POP_UP) ? POP_UP : 0u;
    facts |= f.F == mine ? F_OPEN : 0u;
    facts |= f.F == 3 - mine ? F_OTHER : 0u;
    facts |= f.F == 3 ? F_BOTH : 0u;
    return facts;
}

bool RunRules(const Table &table, int r, std::uint32_t facts, const Side &side, hero &h, const Frame &f,
              std::int32_t *view) {
    Actions act(h);
    // The facts that start something are tried once, when first needed.
    std::uint32_t tried = 0;
    bool named = false;
    for (std::size_t i = 0; i < table.count; ++i) {
        const Rule &rule = table.rules[i];
        if (r < rule.first || r > rule.last) {
            continue;
        }
        named = true;
        const std::uint32_t lazy = GRENADE | CORNER;
        if ((rule.need & ~lazy & ~facts) != 0 || (rule.refuse & facts) != 0) {
            continue;
        }
        bool holds = true;
        for (std::uint32_t fact : {GRENADE, CORNER}) {
            if (!holds || !(rule.need & fact)) {
                continue;
            }
            if (!(tried & fact)) {
                tried |= fact;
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
        if (rule.flags & RULE_OTHER) {
            target = side.two ? target : side.mirror(target);
        } else if (!(rule.flags & RULE_FIXED) && side.two) {
            target = side.mirror(target);
        }
        switch (rule.move) {
        case MOVE_PLAY: act.Play(target); break;
        case MOVE_PLAY_SLOW: act.PlaySlow(target); break;
        case MOVE_REVERSE: act.Reverse(target, f.p); break;
        case MOVE_CARRY: act.Carry(target, f.p); break;
        case MOVE_PACE: h.animRate = f.speed * side.pace; break;
        case MOVE_COMMIT_RELOAD: act.CommitReload(); break;
        default: break;
        }
        if (rule.flags & RULE_SETTLE) {
            act.Settle();
        }
        if (rule.message >= 0) {
            Send(rule.message + (side.two && !(rule.flags & RULE_ONE_MESSAGE) ? side.messageStep : 0));
        }
        if (view && (rule.flags & (RULE_VIEW_1 | RULE_VIEW_2))) {
            const std::int32_t written = (rule.flags & RULE_VIEW_1) ? 1 : 2;
            *view = side.two ? 3 - written : written;
        }
        if (!(rule.flags & RULE_GO_ON)) {
            return true;
        }
    }
    return named;
}

namespace {

// The rows of wall cover, side 1 as written; side 2 reads them mirrored.
// From the centre (91 to 102) the hero peeks, fires blind and throws round
// an end close by on both sides, as he does round a pillar; at an end (115
// to 131) he walks up to it, peeks and fires round it and switches to the
// other end.
const Rule kWallRules[] = {
    At(91).Reverse(93),
    At(92).Play(93),
    At(93).If(ENDING).Play(89),
    // The peek out.
    At(94).If(NOT_PILLAR | CORNER),
    At(94).If(TOWARD).Unless(AIM_OUT).Reverse(97),
    At(94).If(TOWARD | ENDING | NOT_PILLAR).Play(95).Send(MSG_PILLAR_POKE_LEFT_ON),
    At(94).If(TOWARD | ENDING).Play(95),
    At(94).If(TOWARD),
    At(94).If(AWAY).Reverse(97),
    At(94).If(FIRING).Carry(98),
    At(94).Reverse(97),
    // Peeking, and firing while peeking.
    At(95, 96).If(NOT_PILLAR | CORNER),
    At(95, 96).If(TOWARD | GRENADE).Play(102),
    At(95, 96).If(TOWARD | AIM_OUT | SHOT).Play(96),
    At(95, 96).If(TOWARD | AIM_OUT).Slow(95),
    At(95, 96).If(TOWARD).Play(97),
    At(95, 96).If(AWAY).Play(97),
    At(95, 96).If(FIRING | SIDE2).Carry(99),
    At(95, 96).If(FIRING).Play(99),
    At(95, 96).Play(97),
    // Back from the peek.
    At(97).If(TOWARD | AIM_OUT).Reverse(94),
    At(97).If(FIRING).Unless(TOWARD | AWAY).Reverse(98),
    At(97).If(ENDING).Play(89),
    // The blind fire's start, the firing and its end.
    At(98).If(TOWARD | AIM_OUT).Carry(94),
    At(98).If(TOWARD).Reverse(100),
    At(98).If(AWAY).Reverse(100),
    At(98).Unless(FIRING).Reverse(100),
    At(98).If(ENDING | NOT_PILLAR).Play(99).Send(MSG_PILLAR_BLIND_FIRE_ON),
    At(98).If(ENDING).Play(99),
    At(99).Send(MSG_PILLAR_BLIND_FIRING).GoOn(),
    At(99).If(TOWARD | AIM_OUT | NOT_PILLAR).Play(96).Send(MSG_PILLAR_POKE_LEFT_ON),
    At(99).If(TOWARD | AIM_OUT).Play(96),
    At(99).If(TOWARD).Play(100),
    At(99).If(AWAY).Play(100),
    At(99).Unless(FIRING).Play(100),
    At(100).If(TOWARD | AIM_OUT).Reverse(94),
    At(100).If(FIRING).Unless(TOWARD | AWAY).Reverse(98),
    // Straight on to the other end's blind fire when it is open.
    At(100).If(AWAY | ENDING | OTHER_OPEN | AIM_OUT).Play(98).Other(),
    At(100).If(ENDING).Play(89),
    // The throws.
    At(101).If(ENDING).Play(89).GoOn(),
    At(101).If(NOT_PILLAR | CORNER),
    At(102).If(ENDING).Play(95),
    // The walk to the end.
    At(115).If(TOWARD | END_STOPS | ENDING).Play(116).Settle(),
    At(115).If(TOWARD | END_STOPS),
    At(115).If(TOWARD | PAST_50).Play(120),
    At(115).If(TOWARD),
    At(115).If(AWAY).Reverse(131),
    At(115).If(ENDING).Play(116),
    // The reload at the end.
    At(117).If(PAST_50).CommitReload().GoOn(),
    At(117).If(TOWARD).Unless(END_STOPS).Play(120),
    At(117).If(TOWARD | ENDING).Play(116),
    At(117).If(TOWARD),
    At(117).If(AWAY | F_BOTH).Play(89).Fixed(),
    At(117).If(AWAY).Play(131),
    At(117).If(ENDING).Play(116),
    // Sliding along, its stop and its start.
    At(118).If(TOWARD).Unless(END_STOPS).Pace(),
    At(118).Play(119),
    At(119).If(TOWARD).Unless(END_STOPS).Reverse(120),
    At(119).If(TOWARD | ENDING).Play(116).Settle(),
    At(119).If(TOWARD),
    At(119).Unless(ENDING),
    At(119).If(AWAY).Play(131),
    At(119).If(FIRING | END_OPEN).Play(125),
    At(119).Play(116),
    At(120).If(TOWARD | ENDING).Play(118),
    At(120).If(TOWARD),
    At(120).Reverse(119),
    // The peek round the end.
    At(121).If(CORNER),
    At(121).If(TOWARD | AIM_OUT | ENDING).Play(122).Send(MSG_STAND_POKE_LEFT_ON),
    At(121).If(TOWARD | AIM_OUT),
    At(121).If(FIRING).Unless(TOWARD | AWAY).Carry(125),
    At(121).Reverse(124),
    At(122, 123).If(CORNER),
    At(122, 123).If(TOWARD | GRENADE).Play(129),
    At(122, 123).If(TOWARD | AIM_OUT | SHOT).Play(123),
    At(122, 123).If(TOWARD | AIM_OUT).Slow(122),
    At(122, 123).If(TOWARD).Play(124),
    At(122, 123).If(FIRING).Unless(AWAY | SIDE2).Play(126).Send(MSG_STAND_BLIND_FIRE_ON),
    At(122, 123).If(FIRING | SIDE2).Unless(AWAY).Play(126),
    At(122, 123).Play(124),
    At(124).If(TOWARD | AIM_OUT).Reverse(121),
    At(124).If(FIRING).Unless(TOWARD | AWAY).Reverse(125),
    At(124).If(ENDING | AWAY | SIDE2).Play(116),
    At(124).If(ENDING | AWAY).Play(131),
    At(124).If(ENDING).Play(116),
    At(127).If(TOWARD | AIM_OUT).Reverse(121),
    At(127).If(FIRING).Unless(TOWARD | AWAY).Reverse(125),
    At(127).If(ENDING | AWAY | SIDE2).Play(116),
    At(127).If(ENDING | AWAY).Play(131),
    At(127).If(ENDING).Play(116),
    // The blind fire round the end.
    At(125).If(TOWARD | AIM_OUT).Carry(121),
    At(125).If(TOWARD).Reverse(127),
    At(125).If(AWAY).Reverse(127),
    At(125).Unless(FIRING).Reverse(127),
    At(125).If(ENDING).Play(126).Send(MSG_STAND_BLIND_FIRE_ON),
    At(126).Send(MSG_STAND_BLIND_FIRING).GoOn(),
    At(126).If(TOWARD | AIM_OUT).Play(123).Send(MSG_STAND_POKE_LEFT_ON),
    At(126).If(TOWARD).Play(127),
    At(126).If(AWAY).Play(127),
    At(126).Unless(FIRING).Play(127),
    // The throws round the end.
    At(128).If(ENDING).Play(116),
    At(129).If(ENDING).Play(122).GoOn(),
    At(129).If(CORNER),
    // Down to crouch cover on this side.
    At(130).If(SIDE2).Reverse(197).Fixed(),
    At(130).Reverse(169).Fixed(),
    // The switch to the other end: toward the other side it goes on.
    At(131).If(TOWARD).Reverse(131).Other(),
    At(131).If(AWAY | OTHER_END_STOPS | ENDING).Play(116).Other().Settle(),
    At(131).If(AWAY | OTHER_END_STOPS),
    At(131).If(AWAY | PAST_50).Play(120).Other(),
    At(131).If(AWAY),
    At(131).If(ENDING).Play(116).Other(),
};

// The rows of crouch cover, side 1 as written; side 2 reads them 28 rows
// further on. Pillar cover crouching shares the peeks and the blind fire
// (155 to 164, 168).
const Rule kCrouchRules[] = {
    // The entry's end.
    At(149).If(TOWARD | PAST_80).Send(MSG_CROUCH_COVER_ON).OneMessage().GoOn(),
    At(149).If(TOWARD | PAST_80 | CODE_OPEN).Play(150),
    At(149).If(TOWARD | PAST_80 | BITS_CLEAR).Play(152),
    At(149).If(TOWARD),
    At(149).If(AWAY | PAST_80).Play(165).Send(MSG_CROUCH_COVER_ON).OneMessage(),
    At(149).If(AWAY),
    At(149).If(ENDING).Play(150).Send(MSG_CROUCH_COVER_ON).OneMessage(),
    // The reload.
    At(151).If(PAST_50).CommitReload().GoOn(),
    At(151).If(AWAY).Play(165),
    At(151).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Play(152),
    At(151).If(TOWARD).Unless(CODE_OPEN),
    At(151).If(ENDING).Play(150),
    // The throws.
    At(166, 167).If(ENDING).Play(150),
    // Sliding along, its start and its stop.
    At(152).If(TOWARD | ENDING).Play(153),
    At(152).If(TOWARD),
    At(152).Reverse(154),
    At(153).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Pace(),
    At(153).Play(154),
    At(154).If(TOWARD | BITS_CLEAR).Unless(CODE_OPEN).Reverse(152),
    At(154).If(TOWARD | ENDING).Play(150).Settle(),
    At(154).If(TOWARD),
    At(154).If(AWAY | PAST_80).Play(165),
    At(154).If(AWAY),
    At(154).If(PAST_80 | FIRING | CODE_OPEN).Play(159),
    At(154).If(PAST_80 | FIRING | POP_UP).Play(162),
    At(154).If(PAST_80 | ENDING).Play(150),
    // The peek round the end.
    At(155).If(NOT_PILLAR | CORNER),
    At(155).If(TOWARD | AIM_OUT | ENDING).Play(156).Send(MSG_CROUCH_POKE_LEFT_ON),
    At(155).If(TOWARD | AIM_OUT),
    At(155).If(FIRING).Unless(TOWARD | AWAY).Carry(159),
    At(155).Reverse(158),
    At(156, 157).If(NOT_PILLAR | CORNER),
    At(156, 157).If(TOWARD | GRENADE).Play(168),
    At(156, 157).If(TOWARD | AIM_OUT | SHOT).Play(157),
    At(156, 157).If(TOWARD | AIM_OUT).Slow(156),
    At(156, 157).If(TOWARD).Play(158),
    At(156, 157).If(FIRING).Unless(AWAY).Play(160).Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(156, 157).Play(158),
    At(158).If(TOWARD | AIM_OUT).Reverse(155),
    At(158).If(FIRING).Unless(TOWARD | AWAY).Reverse(159),
    At(158).If(ENDING | AWAY).Play(165),
    At(158).If(ENDING).Play(150),
    // The blind fire round the end.
    At(159).If(TOWARD | AIM_OUT).Carry(155),
    At(159).If(TOWARD).Reverse(161),
    At(159).If(AWAY).Reverse(161),
    At(159).Unless(FIRING).Reverse(161),
    At(159).If(ENDING).Play(160).Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(160).Send(MSG_CROUCH_BLIND_FIRING).GoOn(),
    At(160).If(TOWARD | AIM_OUT).Play(157).Send(MSG_CROUCH_POKE_LEFT_ON),
    At(160).If(TOWARD).Play(161),
    At(160).If(AWAY).Play(161),
    At(160).Unless(FIRING).Play(161),
    At(161).If(TOWARD | AIM_OUT).Reverse(155),
    At(161).If(AWAY | PAST_80).Play(165),
    At(161).If(AWAY),
    At(161).If(FIRING).Unless(TOWARD).Reverse(159),
    At(161).If(ENDING).Play(150),
    // The blind fire over the top.
    At(162).If(FIRING | ENDING | NOT_PILLAR).Unless(TOWARD | AWAY).Play(163).Send(MSG_CROUCH_UP_BLIND_FIRE_ON),
    At(162).If(FIRING | ENDING).Unless(TOWARD | AWAY).Play(163).Send(MSG_CROUCH_BLIND_FIRE_ON),
    At(162).If(FIRING).Unless(TOWARD | AWAY),
    At(162).Reverse(164),
    At(163).If(NOT_PILLAR).Send(MSG_CROUCH_UP_BLIND_FIRING).GoOn(),
    At(163).Unless(NOT_PILLAR).Send(MSG_CROUCH_BLIND_FIRING).GoOn(),
    At(163).If(TOWARD).Play(164),
    At(163).If(AWAY).Play(164),
    At(163).Unless(FIRING).Play(164),
    At(164).If(TOWARD | PAST_80 | CODE_OPEN | AIM_OUT).Play(155),
    At(164).If(TOWARD | PAST_80 | CODE_OPEN | ENDING).Play(150),
    At(164).If(TOWARD | PAST_80 | BITS_CLEAR).Unless(CODE_OPEN).Play(152),
    At(164).If(TOWARD),
    At(164).If(AWAY | PAST_80).Play(165),
    At(164).If(AWAY),
    At(164).If(FIRING).Reverse(162),
    At(164).If(ENDING).Play(150),
    // The switch to the other side: toward that side it goes on.
    At(165).If(TOWARD).Reverse(165).Other(),
    At(165).If(AWAY | PAST_60 | OTHER_CODE_OPEN | ENDING).Play(150).Other().Settle(),
    At(165).If(AWAY | PAST_60 | OTHER_CODE_OPEN),
    At(165).If(AWAY | PAST_60 | BITS_CLEAR).Play(152).Other(),
    At(165).If(AWAY | PAST_60 | ENDING).Play(150).Other().Settle(),
    At(165).If(AWAY),
    At(165).If(PAST_80 | FIRING | F_OTHER).Play(159).Other(),
    At(165).If(PAST_80 | FIRING | POP_UP).Play(162).Other(),
    At(165).If(PAST_80 | FIRING),
    At(165).If(PAST_80 | ENDING).Play(150).Other(),
    // The throw round the end.
    At(168).If(ENDING).Play(156).GoOn(),
    At(168).If(NOT_PILLAR | CORNER),
    // Up to wall cover on this side.
    At(169).If(SIDE2).Reverse(147).Fixed(),
    At(169).Reverse(130).Fixed(),
    // Down from the pop-up.
    At(171).Reverse(174),
    At(172, 173).Play(174),
    At(175).Play(174),
    At(174).If(TOWARD | PAST_80 | SIDE2 | F_OPEN).Play(183).Fixed(),
    At(174).If(TOWARD | PAST_80 | SIDE2).Play(181).Fixed(),
    At(174).If(TOWARD | PAST_80 | CODE_OPEN).Play(155),
    At(174).If(TOWARD | PAST_80 | BITS_CLEAR).Play(152),
    At(174).If(TOWARD),
    At(174).If(AWAY | PAST_80).Play(165),
    At(174).If(AWAY),
    At(174).If(PAST_80 | FIRING | F_OPEN).Play(159),
    At(174).If(PAST_80 | FIRING | POP_UP).Play(162),
    At(174).If(PAST_80 | FIRING),
    At(174).If(PAST_80 | ENDING).Play(150),
};



} // namespace

const Table kWallTable = TableOf(kWallRules);
const Table kCrouchTable = TableOf(kCrouchRules);

int WallMirror(int row) {
    if (row >= 91 && row <= 102) {
        return row + 12;
    }
    if (row >= 115 && row <= 131) {
        return row + 17;
    }
    return row;
}

Side WallSide(bool two) {
    Side side;
    side.two = two;
    side.mirror = WallMirror;
    side.messageStep = kStandRight;
    side.pace = 0.05882353f;
    return side;
}

Side CrouchSide(bool two) {
    Side side;
    side.two = two;
    side.mirror = [](int row) { return row + 28; };
    side.messageStep = kCrouchRight;
    side.pace = 0.06666667f;
    return side;
}

} // namespace coverrows
