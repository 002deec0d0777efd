// What the enemies ask about the hero's cover (coverqueries.cpp): whether
// it is out of their sight behind cover, and whether it plays one of the
// cover animations that keep it behind the surface.
#ifndef COVERQUERIES_H
#define COVERQUERIES_H

class hero;

// 1 when the hero cannot be seen: in a cover state whose current row does
// not poke out (flag 0x100), or in a state that is neither cover nor open
// ground (the start, the air, death, the manned gun, the bomb, the button);
// 0 on open ground, diving, popped out over crouch cover or poking out.
// Without a hero, 0. The forms without a hero ask TheHero (heroservices.h).
int HeroIsHidden(const hero *h);
// 1 while the hero's current row is one of the cover rows that keep it
// behind the surface; 0 otherwise and without a hero.
int HeroInCoverAnimation(const hero *h);

struct ShadowHeroCover;
// The hero's shadow's question (registered with the shadows): TheHero's
// cover state, side, the sine and cosine of its cover heading, and whether
// the row that fully shows leans out round a cover's edge or has it risen
// over a crouch cover. False without a hero.
bool HeroShadowCover(ShadowHeroCover *out);
bool HeroShadowCoverOf(const hero *h, ShadowHeroCover *out);

#endif
