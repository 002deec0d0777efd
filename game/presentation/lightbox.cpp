/*
 * Lights characters from the light boxes they stand in, by changing the colours of the world's
 * lights just before a clump is drawn. LightBoxLevelStart collects the lights and saves their
 * colours; later, LightBoxAtomicRender calls LightClump when the clump differs from the last one,
 * and the scaled colours stay until the next clump or LightBoxRestoreLights undoes them. All of
 * this works on one shared state, so only one clump's lighting is in force at a time.
 * LightBoxReset has to run before brightness levels are read, since it sets them to 1.
 */
#include "lightbox.h"

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "balight.h"
#include "baworld.h"
#include "clightbox.h"
#include "gameevents.h"

namespace {

// collected and saved run in parallel: saved[i] is the original colour of collected[i]. lit holds
// indices into these two arrays, not pointers, so removing a collected light means renumbering it.
struct LightBoxState {
    int collectedCount;
    RzLightSource *collected[LIGHT_BOX_MAX_LIGHTS];
    RzLightColour saved[LIGHT_BOX_MAX_LIGHTS];
    int exclusionCount;
    RzLightSource *exclusions[LIGHT_BOX_MAX_LIGHTS];
    float shadowLevel[5];
    RzClumpModel *lastClump;
    int litCount;
    int lit[LIGHT_BOX_MAX_LIGHTS];
    std::int32_t exclusive;
};

LightBoxState state;
std::uint32_t msgOnId = 0;
std::uint32_t offAllId = 0;
std::uint32_t onAllId = 0;

bool LightIsOn(const RzLightSource *light) { return (light->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS) != 0; }

bool IsExcluded(const RzLightSource *light) {
    for (int i = 0; i < state.exclusionCount; ++i) {
        if (state.exclusions[i] == light) {
            return true;
        }
    }
    return false;
}

bool IsCollected(const RzLightSource *light) {
    for (int i = 0; i < state.collectedCount; ++i) {
        if (state.collected[i] == light) {
            return true;
        }
    }
    return false;
}

RzLightSource *CollectLight(RzLightSource *light, void *) {
    // Takes a light only while there is room and only if it is on, not excluded and not yet
    // collected. The duplicate check also protects the saved colour, which might otherwise be
    // taken from a light that has already been scaled.
    if (state.collectedCount < LIGHT_BOX_MAX_LIGHTS && LightIsOn(light) && !IsExcluded(light) && !IsCollected(light)) {
        state.saved[state.collectedCount] = light->colour;
        state.collected[state.collectedCount++] = light;
    }
    return light;
}

// Every lit light gets its saved colour back; what a box switched on goes
// off again.
void RestoreLit() {
    for (int i = 0; i < state.litCount; ++i) {
        // The index finds both the light and its original colour.
        const int index = state.lit[i];
        RzLightSource *light = state.collected[index];
        if (!LightIsOn(light)) {
            continue;
        }
        RzLightSourceSetColour(light, &state.saved[index]);
        LightBoxLightData *data = GetLightBoxLightData(light);
        // boxSwitchedOn tells lights a box turned on from those that were on anyway; only the
        // former are turned off, and only the one flag bit is cleared.
        if (data && data->boxSwitchedOn) {
            light->object.object.flags &= static_cast<RzUInt8>(~RZ_LIGHT_LIGHTS_ATOMICS);
            data->boxSwitchedOn = 0;
        }
    }
    state.litCount = 0;
}

// Looks the id up on first use and hands out its address, which the listener search takes.
const std::uint32_t *MsgOnId() {
    if (msgOnId == 0) {
        GameEventIdFromName(&msgOnId, "LightBoxMsgOn");
    }
    return &msgOnId;
}

RzDrawableAtomic *SetRenderCallback(RzDrawableAtomic *atomic, void *) { return AtomicSetLightBoxRender(atomic); }

// Switches the lights of the boxes holding the clump's position on and
// scales every collected light that is on by the record's brightness.
void LightClump(RzClumpModel *clump, const CharacterLightRecord *record) {
    // The previous clump's lighting is undone before the boxes are asked, so lights they switched
    // on for it do not count for this one.
    RestoreLit();
    LightBoxResetExclusiveFlag();
    RzFrame *frame = RzClumpModelFrame(clump);
    const RzAffineMatrix *matrix = frame ? RzFrameWorldMatrix(frame) : nullptr;
    // A clump without a frame is treated as standing at the world origin.
    const float position[3] = {matrix ? matrix->pos.x : 0.0f, matrix ? matrix->pos.y : 0.0f,
                               matrix ? matrix->pos.z : 0.0f};
    LightBoxWalk walk = {position, nullptr};
    // The listeners are found afresh for every walk: a kept iterator would
    // point into subscriptions that a deferred flush has since freed.
    GameEventIterator it;
    for (CGameEventListener *listener = FindFirstGameEventListener(MsgOnId(), &it); listener;
         listener = FindNextGameEventListener(&it)) {
        CLightBox *box = CLightBox::FromListener(listener);
        // A box that returns 0 ends the walk, so later listeners are not asked.
        if (box && box->OnWalkOn(&walk) == 0) {
            break;
        }
    }
    if (ClumpLightData *data = GetClumpLightData(clump)) {
        // Stored even when no box was found, so a clump that has left its box does not keep the
        // old one.
        data->box = walk.box;
    }
    const float recordBrightness = record ? record->brightness : 1.0f;
    for (int i = 0; i < state.collectedCount && state.litCount < LIGHT_BOX_MAX_LIGHTS; ++i) {
        RzLightSource *light = state.collected[i];
        if (!LightIsOn(light)) {
            continue;
        }
        const LightBoxLightData *data = GetLightBoxLightData(light);
        const float scale = (data ? data->brightness : 1.0f) * recordBrightness;
        // Scaled from the saved colour, not the current one, so repeated lighting does not build
        // up. A light brightness of 0.5 and a record brightness of 0.8 turn red 1.0 into 0.4;
        // alpha is left alone.
        const RzLightColour colour = {state.saved[i].red * scale, state.saved[i].green * scale,
                                      state.saved[i].blue * scale, state.saved[i].alpha};
        RzLightSourceSetColour(light, &colour);
        state.lit[state.litCount++] = i;
    }
}

} // namespace

void LightBoxReset() {
    std::memset(&state, 0, sizeof state);
    // The memset left the levels at 0, which would black out characters using them.
    for (float &level : state.shadowLevel) {
        level = 1.0f;
    }
}

void LightBoxLevelStart(RzBspWorld *world) {
    // The old entries are dropped without restoring their colours, so lights of an earlier world
    // are not touched.
    state.collectedCount = 0;
    state.litCount = 0;
    if (onAllId == 0) {
        GameEventIdFromName(&onAllId, "LightBoxOnAll");
        GameEventIdFromName(&offAllId, "LightBoxOffAll");
    }
    // Sent before the walk because CollectLight passes over lights that are off at that moment;
    // the counterpart event follows once the colours are saved.
    SendGameEvent(&onAllId, nullptr);
    if (world) {
        RzBspWorldEachLight(world, CollectLight, nullptr);
    }
    SendGameEvent(&offAllId, nullptr);
    MsgOnId();
    // Clears lastClump, so the first atomic drawn afterwards is lit afresh.
    LightBoxRestoreLights();
}

void LightBoxRestoreLights() {
    state.lastClump = nullptr;
    RestoreLit();
}

void LightBoxResetExclusiveFlag() { state.exclusive = 0; }

std::int32_t LightBoxExclusiveFlag() { return state.exclusive; }
void LightBoxSetExclusiveFlag() { state.exclusive = 1; }

// Returns the light's index, the existing one if it is already listed, or LIGHT_BOX_MAX_LIGHTS
// when the list is full. A light already collected stays collected, since the list is read only
// while collecting.
int LightBoxExcludeLight(RzLightSource *light) {
    for (int i = 0; i < state.exclusionCount; ++i) {
        if (state.exclusions[i] == light) {
            return i;
        }
    }
    if (state.exclusionCount >= LIGHT_BOX_MAX_LIGHTS) {
        return LIGHT_BOX_MAX_LIGHTS;
    }
    state.exclusions[state.exclusionCount] = light;
    return state.exclusionCount++;
}

int LightBoxIncludeLight(RzLightSource *light) {
    for (int i = 0; i < state.exclusionCount; ++i) {
        if (state.exclusions[i] == light) {
            // The last entry fills the gap, so indices handed out earlier may change: removing A
            // from A, B, C leaves C, B.
            state.exclusions[i] = state.exclusions[--state.exclusionCount];
            return i;
        }
    }
    return state.exclusionCount;
}

void LightBoxClearExclusions() { state.exclusionCount = 0; }

// Takes a light out of all three lists by comparing pointers only; its colour and flags are not
// restored.
void LightBoxForgetLight(const RzLightSource *light) {
    for (int i = 0; i < state.exclusionCount; ++i) {
        if (state.exclusions[i] == light) {
            state.exclusions[i] = state.exclusions[--state.exclusionCount];
            break;
        }
    }
    int found = -1;
    for (int i = 0; i < state.collectedCount; ++i) {
        if (state.collected[i] == light) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        return;
    }
    // Closed by shifting, in both arrays alike, to keep lights and saved colours paired.
    for (int i = found; i + 1 < state.collectedCount; ++i) {
        state.collected[i] = state.collected[i + 1];
        state.saved[i] = state.saved[i + 1];
    }
    --state.collectedCount;
    int kept = 0;
    for (int i = 0; i < state.litCount; ++i) {
        if (state.lit[i] != found) {
            // Indices above the gap move down by one: with three lit lights 0, 1, 2, forgetting
            // index 1 leaves 0, 1.
            state.lit[kept++] = state.lit[i] > found ? state.lit[i] - 1 : state.lit[i];
        }
    }
    state.litCount = kept;
}

RzDrawableAtomic *AtomicSetLightBoxRender(RzDrawableAtomic *atomic) {
    return RzDrawableAtomicSetRenderCallback(atomic, LightBoxAtomicRender);
}

// Keeps the record's pointer, not a copy, so the record must outlive its use by the clump. A null
// record means full brightness and the default render.
RzClumpModel *LightBoxAttachClump(RzClumpModel *clump, CharacterLightRecord *record) {
    if (!clump) {
        return nullptr;
    }
    RzClumpModelEachAtomic(clump, SetRenderCallback, nullptr);
    if (ClumpLightData *data = GetClumpLightData(clump)) {
        data->record = record;
    }
    return clump;
}

RzDrawableAtomic *LightBoxAtomicRender(RzDrawableAtomic *atomic) {
    RzClumpModel *clump = atomic->clump;
    const ClumpLightData *data = GetClumpLightData(clump);
    const CharacterLightRecord *record = data ? data->record : nullptr;
    // Atomics of one clump drawn in a row share a single lighting pass; the order A, A, B, A
    // lights three times. An atomic without a clump is drawn under whatever lighting is in force.
    if (clump && clump != state.lastClump) {
        LightClump(clump, record);
    }
    RzDrawableAtomic *result =
        record && record->render ? record->render(atomic) : RzDrawableAtomicRenderDefault(atomic);
    // Also set to null by an atomic without a clump, which makes the next clump light up anew.
    state.lastClump = clump;
    return result;
}

// Copies the level's brightness now, so a later SetShadowLevelBrightness does not reach records
// already made.
CharacterLightRecord *MakeCharacterLightRecord(CharacterLightRecord *record, int level,
                                               CharacterLightRenderFunc callback) {
    record->brightness = ShadowLevelBrightness(level);
    record->render = callback;
    return record;
}

void SetShadowLevelBrightness(int level, float value) {
    // Level 0 cannot be changed and keeps the 1 that LightBoxReset gave it.
    if (level >= 1 && level <= 4) {
        state.shadowLevel[level] = value;
    }
}

// Levels outside 0 to 4 count as full brightness, which also keeps the array index in range.
float ShadowLevelBrightness(int level) { return level >= 0 && level <= 4 ? state.shadowLevel[level] : 1.0f; }

int LightBoxCollectedCount() { return state.collectedCount; }
RzLightSource *LightBoxCollectedLight(int index) {
    return index >= 0 && index < state.collectedCount ? state.collected[index] : nullptr;
}
int LightBoxExclusionCount() { return state.exclusionCount; }
int LightBoxLitCount() { return state.litCount; }
