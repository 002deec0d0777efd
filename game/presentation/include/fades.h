// Timed colour fades of clumps: a pool of 64 fade records that moves the
// colour of every material of a clump from one colour to another. A clump
// has at most one running fade.
#ifndef FADES_H
#define FADES_H

#include <cstdint>

struct RzClumpModel;
struct RzDrawableAtomic;
struct RzRGBA;

enum : std::int32_t { FADE_POOL_SIZE = 64 };

// Every record free (game start); every running fade back to the pool
// without finishing it (level unload, world render gone). A fade whose clump
// is destroyed ends then, without its callback.
void FadeAllocatePool();
void FadeReleaseAll();
// Advances every running fade by the frame time; a fade whose time is up is
// finished on the frame after it showed its last colour, and then its `done`
// runs. Callbacks may start and cancel fades.
void FadeUpdateAll();
// A fade of the clump's materials from `from` (null: its current colour) to
// `to` over `duration` seconds; `done` runs with `userData` when it ends. A
// clump's running fade is taken over (its `done` never runs). With
// `transparent` 1 and either end below full alpha, the clump goes on the
// transparency list: each atomic through `transRender` when one is given,
// else the clump. Nothing happens when all records are in use.
void FadeStart(RzClumpModel *clump, const RzRGBA *from, const RzRGBA *to, float duration, void (*done)(void *),
               void *userData, int transparent, RzDrawableAtomic *(*transRender)(RzDrawableAtomic *));
// Ends the clump's running fade at once, then runs its `done`; nothing when
// it has none.
void FadeCancel(RzClumpModel *clump);
// The clump's colour: that of the first material of its first atomic with
// a geometry (opaque white without one).
RzRGBA FadeGetColour(RzClumpModel *clump);
// Gives every material of the clump the colour when it differs from the
// clump's (null: keeps it); returns the clump's colour from before.
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *colour);
// Running fades (tests).
std::int32_t FadeActiveCount();

#endif
