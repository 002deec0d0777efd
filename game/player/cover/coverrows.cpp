// The reader of the cover rules and what the cover states share with it.
#include "coverrows.h"

#include <cmath>

#include "animcontroller.h"
#include "covermove.h"
#include "coverprobes.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "heroweapons.h"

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

std::uint32_t CommonFacts(const Frame &f, bool two) {
    const std::int32_t mine = two ? 2 : 1;
    std::uint32_t facts = 0;
    facts |= f.stick == mine ? TOWARD : 0u;
    facts |= f.stick == 3 - mine ? AWAY : 0u;
    facts |= f.firing ? FIRING : 0u;
    facts |= f.aimOut ? AIM_OUT : 0u;
    facts |= f.shot ? SHOT : 0u;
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
        if (view && (rule.flags & RULE_VIEW_1)) {
            *view = 1;
        } else if (view && (rule.flags & RULE_VIEW_2)) {
            *view = 2;
        }
        if (!(rule.flags & RULE_GO_ON)) {
            return true;
        }
    }
    return named;
}

} // namespace coverrows
