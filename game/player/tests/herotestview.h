// Test support: a view that the running game follows in place of the
// hero's, so that tests aim the camera without knowing the hero. While one
// is set, the hero's published position and target points stand where its
// chest is at `eye`, and at the end of every tick (after the hero's own) the
// camera gets the hero's set-up (or a 45-degree one without a hero) looking
// from `eye` at `target`, and the visibility boxes follow `eye`. Setting a
// view applies it at once; null goes back to the hero's own view. Linking
// this adds its step to the end of the tick; the game never has it.
#ifndef HEROTESTVIEW_H
#define HEROTESTVIEW_H

#include "vector3.h"

struct HeroTestView {
    Vector3 eye;
    Vector3 target;
};
void HeroSetTestView(const HeroTestView *view);

#endif
