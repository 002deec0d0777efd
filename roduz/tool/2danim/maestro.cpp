// Directors: creation, the director stream and deletion.
#include <initializer_list>

#include "gstate.h"
#include "maestropriv.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"

// Builds, loads and tears down directors. A load without a director first creates one from the
// pool, then reads values, labels, an optional scene, buttons, messages and animations in stream
// order, and last puts the animations on their first keyframes. Failed initialisation and deletion
// share one helper that releases the contents, so it has to cope with a partly built director. The
// count check here lets section readers refuse a count the stream cannot hold: with 40 bytes left
// and 12 per item, 40 / 12 gives 3, so 3 passes and 4 fails. It divides rather than multiplies so
// a huge count cannot wrap around.
bool Rzt2dAnimCountFits(RzByteStream *stream, RzInt32 count, RzUInt32 each) {
    const RzUInt32 available = RzByteStreamAvailable(stream);
    return count >= 0 && (available == RZ_STREAM_UNKNOWN_SIZE || static_cast<RzUInt32>(count) <= available / each);
}

// Frees what the director holds and clears the pointers (the record stays).
static void EmptyDirector(Rzt2dDirector *director) {
    // The slots are emptied while the animation array still exists, since the lookup goes through
    // it. A null array counts as 0, so this also works after a failed allocation.
    const RzInt32 n = Rzt2dDirectorAnimationCount(director);
    for (RzInt32 i = 0; i < n; ++i) Rzt2dAnimSlotEmpty(Rzt2dDirectorAnimationSlot(director, i));
    // Walks the addresses of the members, so that the null lands in the director and not in a copy
    // of the pointer.
    for (RzGrowArray **array : {&director->animations, &director->labels, &director->buttons, &director->messages,
                                &director->lists, &director->labelNames}) {
        RzGrowArrayDelete(*array);
        *array = nullptr;
    }
    // The scene goes after the slots, whose properties point at objects in it.
    Rzt2dSceneDestroy(director->scene);
    director->scene = nullptr;
    Rzt2dAnimPoolFree(RZT2DANIM_POOL_QUEUE, director->queue);
    director->queue = nullptr;
}

// Tries every allocation before testing any, so each pointer is either valid or null when
// EmptyDirector runs on failure. Old contents are overwritten, not freed, so the record must not
// hold any. On failure the record itself stays with the caller.
Rzt2dDirector *Rzt2dDirectorInit(Rzt2dDirector *director) {
    director->reserved[0] = director->reserved[1] = 0;
    director->animations = RzGrowArrayNew(sizeof(Rzt2dAnimSlot), kRzt2dRecordHint);
    director->labels = RzGrowArrayNew(sizeof(Rzt2dStringLabel), kRzt2dRecordHint);
    director->buttons = RzGrowArrayNew(sizeof(Rzt2dButton), kRzt2dDirectorHint);
    director->messages = RzGrowArrayNew(sizeof(Rzt2dMessage), kRzt2dRecordHint);
    director->lists = RzGrowArrayNew(sizeof(RzInt32), kRzt2dRecordHint);
    director->labelNames = RzGrowArrayNew(1, kRzt2dRecordHint);
    director->queue = static_cast<Rzt2dMessageQueue *>(Rzt2dAnimPoolAlloc(RZT2DANIM_POOL_QUEUE, kRzt2dRecordHint));
    // Must be set before the check below, because EmptyDirector hands this member to
    // Rzt2dSceneDestroy.
    director->scene = nullptr;
    director->handler = Rzt2dDirectorDefaultHandler;
    director->pointerX = director->pointerY = RZT2D_POINTER_FAR;
    director->pressed = 0;
    // Pixels to 2D units: one unit is the bound camera's raster height.
    const RzReal height = Rzt2dState()->camera ? Rzt2dState()->rasterHeight : 0.0f;
    // A raster height of 480 makes one pixel 1/480 of a unit on both axes. No camera, or a height
    // of 0, gives scale 0 instead of a division by zero.
    director->pointerScaleY = director->pointerScaleX = height > 0.0f ? 1.0f / height : 0.0f;
    director->pointerScaleX2 = 1.0f;
    director->currentAnimation = -1;
    for (RzInt32 &value : director->values) value = 0;
    Rzt2dButtonDefaultTransitions(director->transitions);
    // Only the position and count are set; the 64 message entries keep whatever the pool entry
    // held.
    if (director->queue) director->queue->position = director->queue->count = 0;
    if (!director->animations || !director->labels || !director->buttons || !director->messages || !director->lists ||
        !director->labelNames || !director->queue) {
        EmptyDirector(director);
        return nullptr;
    }
    return director;
}

Rzt2dDirector *Rzt2dDirectorCreate(void) {
    Rzt2dDirector *director =
        static_cast<Rzt2dDirector *>(Rzt2dAnimPoolAlloc(RZT2DANIM_POOL_DIRECTOR, kRzt2dDirectorHint));
    if (!director) return nullptr;
    if (!Rzt2dDirectorInit(director)) {
        // Rzt2dDirectorInit has already released the contents, so only the record goes back.
        Rzt2dAnimPoolFree(RZT2DANIM_POOL_DIRECTOR, director);
        return nullptr;
    }
    return director;
}

RzBool Rzt2dDirectorDelete(Rzt2dDirector *director) {
    if (!director) return RZ_FALSE;
    EmptyDirector(director);
    Rzt2dAnimPoolFree(RZT2DANIM_POOL_DIRECTOR, director);
    return RZ_TRUE;
}

RzInt32 Rzt2dDirectorAnimationCount(const Rzt2dDirector *director) {
    return director->animations ? RzGrowArrayCount(director->animations) : 0;
}

Rzt2dAnimSlot *Rzt2dDirectorAnimationSlot(Rzt2dDirector *director, RzInt32 i) {
    if (i < 0 || i >= Rzt2dDirectorAnimationCount(director)) return nullptr;
    return static_cast<Rzt2dAnimSlot *>(RzGrowArrayAt(director->animations, i));
}

Rzt2dObject *Rzt2dDirectorAnimationObject(Rzt2dDirector *director, RzInt32 i) {
    // Answered without a slot lookup, so index 0 gives the scene even when there are no
    // animations.
    if (i <= 0) return director->scene;
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, i);
    if (!slot) return nullptr;
    // The parent's object is the one its properties were set up over (a
    // parent is an earlier slot), so the chain is not walked again.
    Rzt2dObject *parent;
    if (slot->parent < 0) {
        parent = director->scene;
    } else {
        // A slot that names itself or a later slot as parent, say slot 3 with parent 5, resolves
        // to null.
        Rzt2dAnimSlot *above = Rzt2dDirectorAnimationSlot(director, slot->parent);
        parent = above && slot->parent < i ? above->properties.object : nullptr;
    }
    return Rzt2dAnimSceneChild(parent, slot->objectIndex);
}

// Hides each slot's object (but the scene's own), shows the initial state of
// the buttons of every cel, and moves each animation to its first keyframe.
static void StartAnimations(Rzt2dDirector *director) {
    const RzInt32 n = Rzt2dDirectorAnimationCount(director);
    for (RzInt32 i = 0; i < n; ++i) {
        // Target -1 in a message means the current animation, so this follows the loop while the
        // buttons and keyframes are set up, and returns to -1 afterwards.
        director->currentAnimation = i;
        Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, i);
        Rzt2dObject *object = Rzt2dDirectorAnimationObject(director, i);
        // Parent -1 with object index -1 marks the scene's own slot. Slot 1 with parent -1 and
        // index 2 is the scene's child 2, and is hidden.
        if (object && !(slot->parent == -1 && slot->objectIndex == -1)) Rzt2dObjectSetVisible(object, RZ_FALSE);
        const RzInt32 frames = Rzt2dAnimFrameCount(&slot->animation);
        // Goes through the cels of all keyframes, not just the first, so buttons that appear later
        // start in their initial state too. A cel stores indices into the director's buttons, and
        // an index without a button is skipped.
        for (RzInt32 k = 0; k < frames; ++k) {
            Rzt2dCel *cel = Rzt2dCelListCel(slot->cels, k);
            const RzInt32 count = Rzt2dCelButtonCount(cel);
            for (RzInt32 j = 0; j < count; ++j) {
                Rzt2dButton *button = Rzt2dDirectorButton(director, Rzt2dCelButtons(cel)[j]);
                if (button) Rzt2dButtonShowInitialState(button, object);
            }
        }
        Rzt2dAnimReset(&slot->animation, &slot->properties);
        Rzt2dAnimStep(&slot->animation, &slot->properties, 1);
    }
    director->currentAnimation = -1;
}

// The sections of the stream in order.
static bool ReadSections(Rzt2dDirector *director, RzByteStream *stream) {
    RzInt32 ignored, present;
    if (!RzByteStreamReadInt32(stream, &ignored) || !RzByteStreamReadInt32s(stream, director->values, 4)) return false;
    // Labels have to be in place before the messages, whose targets are checked against them.
    if (!Rzt2dDirectorReadLabels(director, stream)) return false;
    if (!RzByteStreamReadInt32(stream, &present)) return false;
    // With zero or less no scene chunk is looked for, and the director keeps the scene it had.
    if (present > 0) {
        if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_DIRECTOR_SCENE, nullptr, nullptr)) return false;
        Rzt2dSceneDestroy(director->scene);
        director->scene = Rzt2dSceneStreamRead(stream);
        if (!director->scene) return false;
    }
    return Rzt2dDirectorReadButtons(director, stream) && Rzt2dDirectorReadMessages(director, stream) &&
           Rzt2dDirectorReadAnimations(director, stream);
}

Rzt2dDirector *Rzt2dDirectorReadStream(Rzt2dDirector *director, RzByteStream *stream) {
    Rzt2dDirector *made = nullptr;
    if (!director) {
        director = made = Rzt2dDirectorCreate();
        if (!director) return nullptr;
    }
    if (!ReadSections(director, stream)) {
        // Null when the caller supplied the director, and then nothing is deleted: the caller
        // keeps it with the sections read so far.
        Rzt2dDirectorDelete(made);
        return nullptr;
    }
    // Runs only after all sections are in, since it needs the scene, the buttons and the
    // animations together.
    StartAnimations(director);
    return director;
}
