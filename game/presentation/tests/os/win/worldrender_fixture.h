// The world the read-back test draws, built apart from <windows.h> (whose
// names clash with the resource list's).
#ifndef WORLDRENDER_FIXTURE_H
#define WORLDRENDER_FIXTURE_H

struct RzBspWorld;

// A level resource whose world holds one sector with a red quad (prelit,
// drawn from both sides) 10 units in front of the origin, ±2 units wide.
// The world, owned by the resource; null on failure.
RzBspWorld *AddRedQuadLevel();
// Frees every resource (the level with its world).
void FreeLevelResources();

#endif
