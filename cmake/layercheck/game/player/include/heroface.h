// The hero's face: what other systems may include.
int HeroFacing();
