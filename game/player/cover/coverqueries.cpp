// The hero's cover as the enemies see it: read from its state and from the
// row it is playing (the one being faded in while a blend runs).
#include "coverqueries.h"

#include <cmath>
#include <cstddef>

#include "hero.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "shadowsystem.h"

namespace {

// The cover rows that keep the hero behind the surface, as id ranges.
const int kCoverAnimRanges[][2] = {
    {HERO_ANIM_PC_WALL_IDLE, HERO_ANIM_PC_WALL_IDLE},
    {HERO_ANIM_PC_TO_POKE_LEFT, HERO_ANIM_PC_TO_POKE_LEFT},
    {HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, HERO_ANIM_BLINDFIRE_LEFT_TO_PC},
    {HERO_ANIM_PC_TO_POKE_RIGHT, HERO_ANIM_PC_TO_POKE_RIGHT},
    {HERO_ANIM_PC_POKE_RIGHT_TO_WALL_IDLE, HERO_ANIM_BLINDFIRE_RIGHT_TO_PC},
    {HERO_ANIM_SC_LEFT_IDLE, HERO_ANIM_SC_LEFT_IDLE},
    {HERO_ANIM_SC_LEFT, HERO_ANIM_SC_TO_POKE_LEFT},
    {HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE, HERO_ANIM_SC_LEFT_TO_SC_RIGHT},
    {HERO_ANIM_SC_RIGHT_IDLE, HERO_ANIM_SC_RIGHT_IDLE},
    {HERO_ANIM_SC_RIGHT, HERO_ANIM_SC_TO_POKE_RIGHT},
    {HERO_ANIM_SC_POKE_RIGHT_TO_WALL_IDLE, HERO_ANIM_CC_LEFT_IDLE},
    {HERO_ANIM_LEFT_IDLE_TO_MOVE, HERO_ANIM_CC_LEFT_TO_POKE},
    {HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, HERO_ANIM_CC_LEFT_TO_SC_LEFT},
    {HERO_ANIM_CC_POKE_UP_TO_DOWN, HERO_ANIM_CC_POKE_UP_TO_DOWN},
    {HERO_ANIM_C_FORWARD_TO_CC_RIGHT, HERO_ANIM_CC_RIGHT_IDLE},
    {HERO_ANIM_CC_RIGHT_IDLE_TO_MOVE, HERO_ANIM_CC_RIGHT_TO_POKE},
    {HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE, HERO_ANIM_CC_RIGHT_TO_SC_RIGHT},
    {HERO_ANIM_CC_POKE_UP_R, HERO_ANIM_CC_POKE_UP_TO_DOWN_R},
};

// The rows in which the hero leans out round a cover's edge (peeks, pokes
// and blind fire at the wall, the wall's ends and the crouch cover's
// sides), and those in which it has popped up over a crouch cover: its
// shadow reads them from the row that fully shows.
const int kLeanOutRows[][2] = {
    {HERO_ANIM_PC_TO_POKE_LEFT, HERO_ANIM_BLINDFIRE_LEFT_TO_PC},
    {HERO_ANIM_PC_POKE_RIGHT_IDLE, HERO_ANIM_BLINDFIRE_RIGHT_TO_PC},
    {HERO_ANIM_SC_TO_POKE_LEFT, HERO_ANIM_BLINDFIRE_LEFT_TO_SC},
    {HERO_ANIM_SC_TO_POKE_RIGHT, HERO_ANIM_BLINDFIRE_RIGHT_TO_SC},
    {HERO_ANIM_CC_LEFT_TO_POKE, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC},
    {HERO_ANIM_CC_RIGHT_TO_POKE, HERO_ANIM_BLINDFIRE_UPRIGHT_TO_CC},
};
const int kRisenOverCoverRows[][2] = {
    {HERO_ANIM_CC_POKE_UP, HERO_ANIM_CC_POKE_UP_THROW_L},
    {HERO_ANIM_CC_POKE_UP_R, HERO_ANIM_CC_POKE_UP_THROW_R},
};

template <std::size_t N> bool InRows(const int (&rows)[N][2], int id) {
    for (const auto &range : rows) {
        if (id >= range[0] && id <= range[1]) {
            return true;
        }
    }
    return false;
}

int PlayingRow(const hero &h) { return HeroIncomingAnim(h.animController); }

} // namespace

int HeroIsHidden(const hero *h) {
    if (!h) {
        return 0;  // nothing hides: whoever fakes the hero's points is seen
    }
    switch (h->state) {
    case HERO_STATE_NORMAL:
    case HERO_STATE_CROUCHING:
    case HERO_STATE_DIVING:
    case HERO_STATE_DIVE_ROLL:
    case HERO_STATE_CROUCH_POP_OUT: return 0;
    case HERO_STATE_START_STAND_COVER:
    case HERO_STATE_WALL_COVER:
    case HERO_STATE_STAND_COVER2:
    case HERO_STATE_CROUCH_COVER:
    case HERO_STATE_WALL_CORNER:
    case HERO_STATE_CROUCH_CORNER:
    case HERO_STATE_PILLAR_STAND:
    case HERO_STATE_PILLAR_CROUCH: {
        const HeroAnimDef *row = HeroAnimRow(PlayingRow(*h));
        return row && (row->flags & HERO_ANIM_EXPOSED) ? 0 : 1;
    }
    default: return 1;
    }
}

int HeroInCoverAnimation(const hero *h) {
    if (!h) {
        return 0;
    }
    return InRows(kCoverAnimRanges, PlayingRow(*h)) ? 1 : 0;
}

bool HeroShadowCoverOf(const hero *h, ShadowHeroCover *out) {
    if (!h || !out) {
        return false;
    }
    switch (h->state) {
    case HERO_STATE_START_STAND_COVER:
    case HERO_STATE_WALL_COVER:
    case HERO_STATE_STAND_COVER2:
    case HERO_STATE_START_CROUCH_COVER:
    case HERO_STATE_CROUCH_COVER:
    case HERO_STATE_CROUCH_POP_OUT:
    case HERO_STATE_WALL_CORNER:
    case HERO_STATE_CROUCH_CORNER:
    case HERO_STATE_PILLAR_STAND:
    case HERO_STATE_PILLAR_CROUCH: out->inCover = 1; break;
    default: out->inCover = 0; break;
    }
    out->side = h->cover.side;
    out->wallX = std::sin(h->cover.heading);
    out->wallZ = std::cos(h->cover.heading);
    const int shown = HeroCurrentAnim(h->animController);
    out->leansOut = InRows(kLeanOutRows, shown) ? 1 : 0;
    out->risenOverCover = InRows(kRisenOverCoverRows, shown) ? 1 : 0;
    return true;
}

bool HeroShadowCover(ShadowHeroCover *out) { return HeroShadowCoverOf(TheHero, out); }
