// The one angle wrap of the game's systems (the hero, the enemies, the
// mounted guns, the covers).
#ifndef WRAPANGLE_H
#define WRAPANGLE_H

// The angle in [−π, π], by whole turns of 2π; a value that is not finite is
// returned unchanged.
float WrapAngle(float angle);

#endif
