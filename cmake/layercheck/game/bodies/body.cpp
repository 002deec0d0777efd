// Derives the fall value as twice the hero's speed, declaring HeroSpeed by hand instead of
// including a header.
int HeroSpeed();
int BodyFall() { return HeroSpeed() * 2; }
