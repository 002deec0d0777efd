// The random-number plug-in's state, seeding and generator.
#include "rzprandom.h"

#include "badevice.h"

namespace {

// Keeps a 31-word additive generator in data attached to the engine instance. Attach registers
// that data and remembers its offset, open seeds the table and warms it up through the public step
// function, and close frees it. A failed open or a close leaves the table pointer null, which
// makes the step function return 0.
const RzMemoryHint kTableHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZP_RANDOM_PLUGIN_ID);
const RzUInt32 kSeed = 0x9A319039u;
const RzUInt32 kMultiplier = 0x41C64E6Du;
const RzUInt32 kIncrement = 0x3039u;

RzInt32 engineOffset = -1;

RzpRandomState *State(void *engine, RzInt32 offset) { return RZ_EXT_DATA(engine, offset, RzpRandomState); }

}  // namespace

RzBool RzpRandomAttach(void) {
    engineOffset = RzEngineAddExtension(sizeof(RzpRandomState), RZP_RANDOM_PLUGIN_ID, RzpRandomOpen, RzpRandomClose);
    return engineOffset >= 0 ? RZ_TRUE : RZ_FALSE;
}

void *RzpRandomOpen(void *engine, RzInt32 offset, RzInt32) {
    RzpRandomState *state = State(engine, offset);
    RzUInt32 *t = static_cast<RzUInt32 *>(RzMalloc(RZP_RANDOM_DEGREE * sizeof(RzUInt32), kTableHint));
    if (!t) {
        state->table = state->front = state->rear = state->end = nullptr;
        return RzErrorNull(RZ_ERR_NO_MEMORY);
    }
    t[0] = kSeed;
    for (int i = 1; i < RZP_RANDOM_DEGREE; ++i) t[i] = t[i - 1] * kMultiplier + kIncrement;
    state->table = t;
    state->front = t + RZP_RANDOM_SEPARATION;
    state->rear = t;
    state->end = t + RZP_RANDOM_DEGREE;
    // RzpRandomNext returns early below the opened status, so the warm-up advances the table only
    // if the engine already reports that status here.
    for (int i = 0; i < RZP_RANDOM_WARM_UP; ++i) RzpRandomNext();
    return engine;
}

void *RzpRandomClose(void *engine, RzInt32 offset, RzInt32) {
    RzpRandomState *state = State(engine, offset);
    RzEngineFree(state->table);
    state->table = state->front = state->rear = state->end = nullptr;
    return engine;
}

RzUInt32 RzpRandomNext(void) {
    if (engineOffset < 0 || RzEngineGetStatus() < RZ_ENGINE_OPENED) return 0;
    RzpRandomState *state = RZ_ENGINE_DATA(engineOffset, RzpRandomState);
    if (!state->table) return 0;
    *state->front += *state->rear;
    RzUInt32 result = *state->front >> 1;
    // The pointers wrap separately, so front stays 3 entries ahead modulo 31: front 30 and rear 27
    // become 0 and 28.
    if (++state->front >= state->end) state->front = state->table;
    if (++state->rear >= state->end) state->rear = state->table;
    return result;
}
