// Timed colour fades of clumps: a pool of fade records that moves the colour
// of every material of a clump from one colour to another.
#ifndef FADES_H
#define FADES_H

struct RzClumpModel;
struct RzDrawableAtomic;
struct RzRGBA;

// The pool of fade records (game start); every running fade back to it
// (level unload).
void FadeAllocatePool();
void FadeReleaseAll();
// Advances every running fade by the frame time.
void FadeUpdateAll();
// A fade of the clump's materials from `from` (null: its current colour) to
// `to` over `duration` seconds; `done` runs with `userData` when it ends.
// `transparent` 1 lets the fade put the clump on the transparency list,
// through `transRender` when one is given.
void FadeStart(RzClumpModel *clump, const RzRGBA *from, const RzRGBA *to, float duration, void (*done)(void *),
               void *userData, int transparent, RzDrawableAtomic *(*transRender)(RzDrawableAtomic *));
// Ends the clump's running fade at once (its `done` runs); nothing when it
// has none.
void FadeCancel(RzClumpModel *clump);
// The clump's colour (its materials' colour).
RzRGBA FadeGetColour(RzClumpModel *clump);
// Gives every material of the clump the colour (null: keeps it); returns the
// clump's colour.
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *colour);

#endif
