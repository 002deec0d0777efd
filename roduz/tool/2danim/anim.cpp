// Keyframe animations: reading keyframes, stepping and going to a keyframe,
// and the animation slots of a director.
#include "rzt2danim.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"

// Loads keyframe animations from a stream into a director's slots and plays them by applying
// keyframe sets to an object's properties. Reading appends cleared slots and then fills them in
// order, each with its cels, parent, object, properties and keyframes. The playing position lies
// between two neighbouring keyframes, current and next, and either is null at its end of the
// animation. Stepping moves that pair, and going to a keyframe is built from resets and steps. The
// pair points into the growable keyframe array, so it has to be taken again whenever the array
// grows.
static const RzMemoryHint kKeyframeHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_KEYFRAME);
static const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_RECORD);

// Bytes a keyframe takes in a stream at the least: its time and a chunk
// header; an animation slot: its cel count, parent, object, chunk header
// and keyframe count.
static const RzUInt32 kKeyframeMinimum = 16;
static const RzUInt32 kSlotMinimum = 28;

// Rejects a count the rest of the stream cannot hold, before anything is allocated for it.
// Dividing avoids the overflow that count · each could give: with 100 bytes left and 16 each, 6
// pass and 7 fail. A stream of unknown size lets through any count that is not negative.
static bool Fits(RzByteStream *stream, RzInt32 count, RzUInt32 each) {
    const RzUInt32 available = RzByteStreamAvailable(stream);
    return count >= 0 && (available == RZ_STREAM_UNKNOWN_SIZE || static_cast<RzUInt32>(count) <= available / each);
}

static Rzt2dKeyframe *Entry(Rzt2dAnim *animation, RzInt32 i) {
    return static_cast<Rzt2dKeyframe *>(RzGrowArrayAt(animation->keyframes, i));
}

// entry must point into the array's present storage; a pointer kept from before the array grew
// gives a meaningless index.
static RzInt32 IndexOf(const Rzt2dAnim *animation, const Rzt2dKeyframe *entry) {
    return static_cast<RzInt32>(entry - static_cast<const Rzt2dKeyframe *>(animation->keyframes->entries));
}

// Overwrites the keyframe pointer without freeing anything, so an animation that holds keyframes
// must go through Rzt2dAnimDestroyKeyframes first.
Rzt2dAnim *Rzt2dAnimInit(Rzt2dAnim *animation) {
    *animation = Rzt2dAnim{nullptr, 1.0f, 0.0f, 1, nullptr, nullptr, nullptr};
    return animation;
}

// Appends to keyframes already present. On failure it returns null and leaves those read so far in
// the animation, for Rzt2dAnimDestroyKeyframes to free.
Rzt2dAnim *Rzt2dAnimReadStream(Rzt2dAnim *animation, RzByteStream *stream, Rzt2dAnimProps *) {
    RzInt32 n;
    if (!RzByteStreamReadInt32(stream, &n)) return nullptr;
    if (!Fits(stream, n, kKeyframeMinimum)) return RzErrorNull<Rzt2dAnim>(RZ_ERR_STREAM_READ);
    if (!animation->keyframes) {
        animation->keyframes = RzGrowArrayNew(sizeof(Rzt2dKeyframe), kKeyframeHint);
        if (!animation->keyframes) return nullptr;
    }
    RzInt32 lastIndex = 0;
    for (RzInt32 i = 0; i < n; ++i) {
        RzReal time;
        if (!RzByteStreamReadReal(stream, &time)) return nullptr;
        if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_KEYFRAME_SET, nullptr, nullptr)) return nullptr;
        Rzt2dKeyframeSet *set = Rzt2dKeyframeSetStreamRead(stream);
        if (!set) return nullptr;
        Rzt2dKeyframe *entry = static_cast<Rzt2dKeyframe *>(RzGrowArrayPush(animation->keyframes, kKeyframeHint));
        if (!entry) {
            // The set has no owner until it is stored in an entry, so it is freed here.
            Rzt2dKeyframeSetDestroy(set);
            return nullptr;
        }
        *entry = Rzt2dKeyframe{time, set};
        const RzInt32 count = RzGrowArrayCount(animation->keyframes);
        // Tracks the latest time rather than the final entry, and the earlier one wins a tie:
        // times 0, 2, 1 leave lastIndex at 1.
        if (time > Entry(animation, lastIndex)->time) lastIndex = count - 1;
        // The array may have moved: the pointers are taken again.
        animation->current = nullptr;
        // Setting these in each pass, not after the loop, keeps them usable if a later keyframe
        // fails to read.
        animation->next = Entry(animation, 0);
        animation->last = Entry(animation, lastIndex);
    }
    return animation;
}

// The entries own their sets, so those go before the array. Nulling the pointers afterwards makes
// a second call do nothing.
void Rzt2dAnimDestroyKeyframes(Rzt2dAnim *animation, Rzt2dAnimProps *) {
    if (animation->keyframes) {
        const RzInt32 n = RzGrowArrayCount(animation->keyframes);
        for (RzInt32 i = 0; i < n; ++i) Rzt2dKeyframeSetDestroy(Entry(animation, i)->set);
        RzGrowArrayDelete(animation->keyframes);
    }
    animation->keyframes = nullptr;
    animation->current = animation->next = animation->last = nullptr;
}

RzInt32 Rzt2dAnimFrameCount(const Rzt2dAnim *animation) {
    return animation->keyframes ? RzGrowArrayCount(animation->keyframes) : 0;
}

RzInt32 Rzt2dAnimCurrentFrame(const Rzt2dAnim *animation) {
    return animation->current ? IndexOf(animation, animation->current) : -1;
}

// Past the end the result is the keyframe count, one more than the highest index.
RzInt32 Rzt2dAnimNextFrame(const Rzt2dAnim *animation) {
    return animation->next ? IndexOf(animation, animation->next) : Rzt2dAnimFrameCount(animation);
}

void Rzt2dAnimReset(Rzt2dAnim *animation, Rzt2dAnimProps *properties) {
    animation->time = 0.0f;
    animation->current = nullptr;
    const RzInt32 n = Rzt2dAnimFrameCount(animation);
    if (n > 0) {
        animation->next = Entry(animation, 0);
        animation->last = Entry(animation, n - 1);
        // Keyframe 0 is applied but stays next, not current, so the first step forward applies it
        // again.
        Rzt2dKeyframeSetApply(animation->next->set, properties);
    } else {
        animation->next = animation->last = nullptr;
    }
}

// A step forward applies next and makes it current; a step back applies current and makes it next.
// Turning round therefore applies the same keyframe twice: with 1 current and 2 next, a step of 1
// applies 2, and a step of -1 then applies 2 again and restores that position. Steps beyond either
// end are dropped.
Rzt2dAnim *Rzt2dAnimStep(Rzt2dAnim *animation, Rzt2dAnimProps *properties, RzInt32 n) {
    const RzInt32 count = Rzt2dAnimFrameCount(animation);
    for (; n > 0 && animation->next; --n) {
        Rzt2dKeyframe *entry = animation->next;
        animation->time = entry->time;
        Rzt2dKeyframeSetApply(entry->set, properties);
        animation->current = entry;
        const RzInt32 i = IndexOf(animation, entry);
        animation->next = entry == animation->last || i + 1 >= count ? nullptr : Entry(animation, i + 1);
    }
    for (; n < 0 && animation->current; ++n) {
        Rzt2dKeyframe *entry = animation->current;
        animation->time = entry->time;
        Rzt2dKeyframeSetApply(entry->set, properties);
        animation->next = entry;
        const RzInt32 i = IndexOf(animation, entry);
        animation->current = i == 0 ? nullptr : Entry(animation, i - 1);
    }
    return animation;
}

void Rzt2dAnimGotoFrame(Rzt2dAnim *animation, Rzt2dAnimProps *properties, RzInt32 k) {
    if (k < 0 || k >= Rzt2dAnimFrameCount(animation)) return;
    RzInt32 current = Rzt2dAnimCurrentFrame(animation);
    if (current >= 0 && k < current) {
        // Going back replays from the start. Steps of -3 from keyframe 5 would make 2 current but
        // leave the set of 3 as the last one applied.
        Rzt2dAnimReset(animation, properties);
        Rzt2dAnimStep(animation, properties, 1);
        current = 0;
    }
    // Without a current keyframe the first step makes keyframe 0 current:
    // k + 1 steps reach keyframe k.
    Rzt2dAnimStep(animation, properties, current >= 0 ? k - current : k + 1);
}

// The slot keeps its place in the director's array, so the parent indices of other slots still
// hold.
Rzt2dAnimSlot *Rzt2dAnimSlotEmpty(Rzt2dAnimSlot *slot) {
    Rzt2dAnimDestroyKeyframes(&slot->animation, &slot->properties);
    slot->parent = slot->objectIndex = -1;
    slot->state = 0;
    Rzt2dCelListDestroy(slot->cels);
    slot->cels = nullptr;
    Rzt2dAnimPropsRelease(&slot->properties);
    return slot;
}

// Reads slot i (cleared, parent and object -1) of the director.
static bool ReadSlot(Rzt2dDirector *director, RzInt32 i, RzByteStream *stream) {
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, i);
    slot->state = RZT2D_ANIM_SLOT_READ;
    // The list belongs to the slot before it is filled, so after a failed read Rzt2dAnimSlotEmpty
    // can still free it.
    slot->cels = Rzt2dCelListCreate();
    if (!slot->cels || !Rzt2dCelListRead(director, slot->cels, stream)) return false;
    RzInt32 parent, object;
    RzChunkInfo info;
    if (!RzByteStreamReadInt32(stream, &parent) || !RzByteStreamReadInt32(stream, &object) ||
        !RzByteStreamReadChunkInfo(stream, &info)) {
        return false;
    }
    // A parent is an earlier slot, so objects resolve from what is read.
    if (parent < -1 || parent >= i) return RzErrorFalse(RZ_ERR_STREAM_READ);
    // Both must be stored before the object lookup below, which is given just the director and the
    // slot's index.
    slot->parent = parent;
    slot->objectIndex = object;
    // A slot naming a child animates it, and the child must be there; the
    // first slot animates the scene (none when the director has none), and
    // a later one naming no child animates nothing.
    Rzt2dObject *animated = Rzt2dDirectorAnimationObject(director, i);
    if (!animated && i > 0 && object != -1) return RzErrorFalse(RZ_ERR_STREAM_READ);
    if (!Rzt2dAnimPropsInit(&slot->properties, animated)) return false;
    return Rzt2dAnimReadStream(&slot->animation, stream, &slot->properties) != nullptr;
}

Rzt2dDirector *Rzt2dDirectorReadAnimations(Rzt2dDirector *director, RzByteStream *stream) {
    RzInt32 n;
    if (!RzByteStreamReadInt32(stream, &n)) return nullptr;
    if (!Fits(stream, n, kSlotMinimum)) return RzErrorNull<Rzt2dDirector>(RZ_ERR_STREAM_READ);
    if (n <= 0) return director;
    // New slots follow those already there, and parents count from the start of the whole array:
    // with 2 present and 3 read, slots 2 to 4 are filled.
    const RzInt32 first = RzGrowArrayCount(director->animations);
    Rzt2dAnimSlot *slots = static_cast<Rzt2dAnimSlot *>(RzGrowArrayPushMany(director->animations, n, kRecordHint));
    if (!slots) return nullptr;
    // All new slots are cleared before the first is read, so a failure halfway leaves null
    // pointers in the unread ones.
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dAnimSlot &slot = slots[i];
        slot.state = 0;
        Rzt2dAnimInit(&slot.animation);
        slot.properties = Rzt2dAnimProps{nullptr, nullptr, nullptr, nullptr};
        slot.cels = nullptr;
        slot.parent = slot.objectIndex = -1;
    }
    for (RzInt32 i = first; i < first + n; ++i) {
        if (!ReadSlot(director, i, stream)) return nullptr;
    }
    return director;
}
