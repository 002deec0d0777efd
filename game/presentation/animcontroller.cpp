// The animation controller: slots, cross-fades, end clamps, bone offsets and
// the clump helpers it binds skeletons with.
#include "animcontroller.h"

#include <cstring>
#include <new>
#include <string>

#include "animcatalogref.h"
#include "animmessagetrackset.h"
#include "animvisibilitytrackset.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "fwmath.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"
#include "resourcelist.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "rztanim.h"

namespace {

// Staggers the root re-orthonormalisation of the controllers: 0 to 128.
int moduleCounter = 0;

constexpr std::uint32_t kUpdateFlags = RzpHAnimUpdateModelling | RzpHAnimUpdateWorld;
// The share of a fade's length below which what is left of it counts as
// spent (rounding's leftover after steps that add up to the length).
constexpr float kFadeRoundingSlack = 1e-4f;
// The scheme id of clips for which LoadSlot builds the bone offset table.
constexpr RzInt32 kRotationOnlyScheme = 0x100;
constexpr int kAtomicsPerRound = 64;

// Searches depth first, a frame's subtree before its next sibling. As it follows the siblings too,
// ClumpFindSkeleton tests the root itself and starts this at the root's child, staying inside the
// clump.
RzpHAnimSkeleton *FindSkeletonInTree(RzFrame *frame) {
    for (; frame; frame = frame->next) {
        if (RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonOfFrame(frame)) {
            return skeleton;
        }
        if (RzpHAnimSkeleton *skeleton = FindSkeletonInTree(frame->child)) {
            return skeleton;
        }
    }
    return nullptr;
}

// Remembers the skin of each skinned atomic (the last one wins) and binds
// the atomic to the skeleton.
struct SkinRecord {
    RzpHAnimSkeleton *skeleton;
    const RzpSkinData *skin;
};

// Returns the atomic in all cases, since null would end the walk over the clump's atomics and
// leave later ones unbound.
RzDrawableAtomic *AtomicRecordSkinAndBind(RzDrawableAtomic *atomic, void *data) {
    SkinRecord *record = static_cast<SkinRecord *>(data);
    if (const RzpSkinData *skin = atomic->geometry ? RzpSkinOfGeometry(atomic->geometry) : nullptr) {
        record->skin = skin;
        RzpSkinAtomicSetSkeleton(atomic, record->skeleton);
    }
    return atomic;
}

// Atomics are gathered here first and destroyed afterwards, because destroying them during the
// walk would change the list being walked.
struct AtomicCollector {
    RzDrawableAtomic *atomics[kAtomicsPerRound];
    int count;
};

RzFramedObjectHeader *CollectAtomic(RzFramedObjectHeader *object, void *data) {
    AtomicCollector *collector = static_cast<AtomicCollector *>(data);
    if (object->object.type != 1) {
        return object;
    }
    collector->atomics[collector->count++] = reinterpret_cast<RzDrawableAtomic *>(object);
    // Null stops the walk once the array is full, before another atomic could be written past its
    // end. FrameDestroyAtomics fetches the rest in its next round.
    return collector->count < kAtomicsPerRound ? object : nullptr;
}

RzFrame *DestroyChildAtomics(RzFrame *frame, void *) {
    FrameDestroyAtomics(frame);
    return frame;
}

// The pointers are cleared so that a later call on the same slot, from LoadSlot, Init or Destroy,
// does not free the sets twice.
void FreeSlotTracks(AnimSlot &slot) {
    AnimMessageTrackSet::Destroy(slot.messages);
    AnimVisibilityTrackSet::Destroy(slot.visibility);
    slot.messages = nullptr;
    slot.visibility = nullptr;
}

// Takes the pointer by reference and clears it, so a repeated call does nothing. It is meant for
// the two copies only: the main skeleton belongs to the clump and is never deleted here.
void DeleteCopy(RzpHAnimSkeleton *&skeleton) {
    if (skeleton) {
        RzpHAnimSkeletonDetachFrames(skeleton);
        skeleton->parentFrame = nullptr;  // the main skeleton keeps the root frame
        RzpHAnimSkeletonDelete(skeleton);
        skeleton = nullptr;
    }
}

// The resource's name with its extension (from the last '.') replaced.
std::string WithExtension(const char *name, const char *extension) {
    std::string key(name);
    // "run.ANM" with ".AMF" becomes "run.AMF"; a name without a dot just gets the extension added.
    const std::size_t dot = key.rfind('.');
    if (dot != std::string::npos) {
        key.erase(dot);
    }
    return key + extension;
}

// The text of an "rzID_EXTENSION" resource of that name, NUL-terminated in a
// block of the game allocator; null when there is none.
char *ExtensionResourceText(const std::string &name) {
    const char *type = nullptr;
    std::int32_t size = 0;
    void *data = FindResourceByName(name.c_str(), nullptr, &type, &size);
    if (!data || !type || std::strcmp(type, "rzID_EXTENSION") != 0 || size < 0) {
        return nullptr;
    }
    // The copy exists for the NUL, which the resource's size does not promise. TrackSetFromText
    // frees the block after parsing.
    char *text = static_cast<char *>(MemAlloc(static_cast<std::size_t>(size) + 1));
    if (text) {
        std::memcpy(text, data, static_cast<std::size_t>(size));
        text[size] = '\0';
    }
    return text;
}

// Answers 0 when there is no skeleton, interpolator or clip, so callers have to allow for 0 before
// they divide.
float ClipDuration(const RzpHAnimSkeleton *skeleton) {
    const RztAnimInterp *interp = skeleton ? skeleton->interpolator : nullptr;
    return interp && interp->clip ? interp->clip->duration : 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Clump helpers

RzpHAnimSkeleton *ClumpFindSkeleton(RzClumpModel *clump) {
    RzFrame *root = clump ? RzClumpModelFrame(clump) : nullptr;
    if (!root) {
        return nullptr;
    }
    if (RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonOfFrame(root)) {
        return skeleton;
    }
    return FindSkeletonInTree(root->child);
}

// Leaves atomics without a skin as they are, and always returns the atomic so that the walk
// reaches the others.
RzDrawableAtomic *AtomicBindSkeleton(RzDrawableAtomic *atomic, void *skeleton) {
    if (atomic->geometry && RzpSkinOfGeometry(atomic->geometry)) {
        RzpSkinAtomicSetSkeleton(atomic, static_cast<RzpHAnimSkeleton *>(skeleton));
    }
    return atomic;
}

// The null return ends the walk at the first skinned atomic. When there is none, the caller's
// pointer keeps its old value, so it should be set to null beforehand.
RzDrawableAtomic *AtomicFindSkinned(RzDrawableAtomic *atomic, void *outAtomic) {
    if (atomic->geometry && RzpSkinOfGeometry(atomic->geometry)) {
        *static_cast<RzDrawableAtomic **>(outAtomic) = atomic;
        return nullptr;
    }
    return atomic;
}

RzDrawableAtomic *AtomicTakeGeometry(RzDrawableAtomic *atomic, void *outGeometry) {
    *static_cast<RzPolyGeometry **>(outGeometry) = atomic->geometry;
    return nullptr;
}

// With flag 0 this only finds the skeleton and changes nothing. Otherwise it puts the clip on the
// clump's own skeleton, binds the atomics and computes the pose. The skeleton is returned in both
// cases, null when the clump has none.
RzpHAnimSkeleton *ClumpBindAnimation(RzClumpModel *clump, RztAnimClip *animation, int flag) {
    RzpHAnimSkeleton *skeleton = ClumpFindSkeleton(clump);
    if (!flag || !skeleton) {
        return skeleton;
    }
    RztAnimInterpSetClip(skeleton->interpolator, animation);
    RzpHAnimSkeletonComputeMatrices(skeleton);
    RzClumpModelEachAtomic(clump, AtomicBindSkeleton, skeleton);
    skeleton->flags |= kUpdateFlags;
    RztAnimInterpSetClip(skeleton->interpolator, animation);
    RzpHAnimSkeletonAttachFrames(skeleton);
    // The first computation ran before the update flags were set and the frames attached; this one
    // runs with both in place.
    RzpHAnimSkeletonComputeMatrices(skeleton);
    RzDrawableAtomic *first = nullptr;
    RzClumpModelEachAtomic(clump, AtomicTakeFirst, &first);
    // The clump's first atomic is bound even without a skin, whereas the walk above binds skinned
    // ones only.
    if (first) {
        RzpSkinAtomicSetSkeleton(first, skeleton);
    }
    return skeleton;
}

RzDrawableAtomic *AtomicTakeFirst(RzDrawableAtomic *atomic, void *outAtomic) {
    *static_cast<RzDrawableAtomic **>(outAtomic) = atomic;
    return nullptr;
}

void FrameDestroyAtomics(RzFrame *frame) {
    if (!frame) {
        return;
    }
    // Rounds of at most 64, until the frame holds no atomic.
    for (;;) {
        // A frame with 130 atomics takes rounds of 64, 64 and 2, and a fourth that finds none and
        // ends the loop.
        AtomicCollector collector;
        collector.count = 0;
        RzFrameEachObject(frame, CollectAtomic, &collector);
        if (collector.count == 0) {
            return;
        }
        for (int i = 0; i < collector.count; ++i) {
            RzDrawableAtomic *atomic = collector.atomics[i];
            // The atomic leaves its clump and its world before it is deleted, or both would keep a
            // pointer to freed memory.
            if (atomic->clump) {
                RzClumpModelRemoveAtomic(atomic->clump, atomic);
            }
            if (RzBspWorld *world = RzDrawableAtomicOwningWorld(atomic)) {
                RzBspWorldWithdrawAtomic(world, atomic);
            }
            RzDrawableAtomicDelete(atomic);
        }
    }
}

// Works out where each bone sits relative to its parent in the skin's rest pose, for
// ApplyBoneOffsets to use at every pose. Parents are not stored in the nodes, so they are derived
// from the push and pop flags while walking the nodes in order.
void BuildBoneOffsetTable(const RzpSkinData *skin, BoneOffset *table, int count, const RzpHAnimSkeleton *skeleton) {
    if (!table || count < 1) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Parent -1 marks an entry that ApplyBoneOffsets passes over, so each early return below
        // leaves a table that changes nothing.
        table[i] = BoneOffset{-1, 0.0f, 0.0f, 0.0f};
    }
    if (!skin || !skeleton || !skeleton->nodes) {
        return;
    }
    const RzAffineMatrix *inverse = RzpSkinGetInverseMatrices(skin);
    int bones = static_cast<int>(RzpSkinGetBoneCount(skin));
    // The index runs through the skin's matrices, the table and the nodes alike, so the smallest
    // of the three counts is the limit.
    bones = bones < count ? bones : count;
    bones = bones < skeleton->nodeCount ? bones : skeleton->nodeCount;
    if (!inverse || bones < 2) {
        return;
    }
    int stack[RZP_HANIM_STACK_DEPTH];
    int depth = 0;
    int c = 0;
    for (int i = 1; i < bones; ++i) {
        RzAffineMatrix rest;
        // The skin stores inverse rest matrices; inverting one gives the bone's rest placement,
        // and the parent's inverse brings that point into the parent's space. With an unrotated
        // parent at (0, 10, 0) and a bone at (0, 11, 0) the offset is (0, 1, 0).
        RzAffineMatrixInverse(&rest, &inverse[i]);
        RzV3d offset;
        RzV3dApplyToPoint(&offset, &rest.pos, &inverse[c]);
        table[i] = BoneOffset{c, offset.x, offset.y, offset.z};
        // Here c is the parent of the next node. Say node 1 has push and node 2 pop: node 1 hangs
        // on 0 and saves 0, node 2 hangs on 1 and takes 0 back, so node 3 hangs on 0 again. A node
        // with both flags saves and restores its own parent, which makes the next node its
        // sibling.
        const RzInt32 flags = skeleton->nodes[i].nodeFlags;
        if ((flags & RzpHAnimNodePush) && depth < RZP_HANIM_STACK_DEPTH) {
            stack[depth++] = c;
        }
        if (flags & RzpHAnimNodePop) {
            c = depth > 0 ? stack[--depth] : 0;  // an unbalanced pop falls back to the root
        } else {
            c = i;
        }
    }
}

// Sets each bone's position from its parent's matrix and the rest offset, leaving its rotation
// alone. It must run after the matrices are computed, which would otherwise overwrite the
// positions. Bone 0 has no parent and keeps its place.
void ApplyBoneOffsets(const BoneOffset *table, int count, RzpHAnimSkeleton *skeleton) {
    RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    if (!table || !matrices || skeleton->nodeCount < 2) {
        return;
    }
    const int n = count < skeleton->nodeCount ? count : skeleton->nodeCount;
    for (int i = 1; i < n; ++i) {
        const BoneOffset &entry = table[i];
        // Bones are corrected in rising order, so a parent has to come before its child; otherwise
        // the child would be placed from a position not yet corrected.
        if (entry.parent < 0 || entry.parent >= i) {
            continue;
        }
        const RzV3d offset = {entry.x, entry.y, entry.z};
        RzV3dApplyToPoint(&matrices[i].pos, &offset, &matrices[entry.parent]);
    }
}

// ---------------------------------------------------------------------------
// The controller

AnimController::AnimController()
    : animCatalog(nullptr), visibilityCatalog(nullptr), messageCatalog(nullptr), clump(nullptr), slots(nullptr),
      currentSlot(nullptr), boneOffsets(nullptr), boneOffsetCount(0), slotCount(0), currentIndex(0),
      previousIndex(0), mainSkeleton(nullptr), targetSkeleton(nullptr), outputSkeleton(nullptr),
      activeSkeleton(nullptr), blendRemaining(0.0f), blendDuration(0.1f), orthoCounter(0) {}

// Destroy may already have been called by the owner; it leaves the pointers null, so a second run
// finds nothing to release.
AnimController::~AnimController() { Destroy(); }

bool AnimController::Init(int count, RzClumpModel *model) {
    // Each controller starts at a different count, so that those made together do not renormalise
    // their root frames in the same tick. The shared counter runs from 0 to 128 and starts again.
    orthoCounter = static_cast<std::uint8_t>(moduleCounter);
    moduleCounter = moduleCounter + 1 > 128 ? 0 : moduleCounter + 1;
    if (animCatalog) {
        animCatalog->Close();
        MemFree(animCatalog);
        animCatalog = nullptr;
    }
    // The tracks are freed while the array and its count still stand; both are reset only
    // afterwards.
    for (int i = 0; slots && i < slotCount; ++i) {
        FreeSlotTracks(slots[i]);
    }
    MemFree(slots);
    slots = nullptr;
    slotCount = 0;
    blendRemaining = 0.0f;
    currentSlot = nullptr;
    // A controller made ready again frees the copies of its last skeleton.
    DeleteCopy(targetSkeleton);
    DeleteCopy(outputSkeleton);
    mainSkeleton = activeSkeleton = nullptr;
    blendDuration = 0.1f;
    clump = model;
    if (count > 0) {
        slots = static_cast<AnimSlot *>(MemAlloc(sizeof(AnimSlot) * static_cast<std::size_t>(count)));
        if (!slots) {
            return false;
        }
        // Zeroed slots count as empty: StartFade refuses a slot whose animation is null, and
        // LoadSlot frees a slot's old tracks before filling it, so these pointers must not be left
        // undefined.
        std::memset(static_cast<void *>(slots), 0, sizeof(AnimSlot) * static_cast<std::size_t>(count));
        slotCount = count;
    }
    return true;
}

namespace {

AnimCatalogRef *OpenCatalog(const char *name, int mode) {
    AnimCatalogRef *ref = static_cast<AnimCatalogRef *>(MemAlloc(sizeof(AnimCatalogRef)));
    if (!ref) {
        return nullptr;
    }
    // The block comes from MemAlloc without a constructor, so Clear has to run first: after a
    // failed Open, Close looks at the catalogue pointer. The mode is set last because Clear resets
    // it to 0.
    ref->Clear();
    if (!ref->Open(name)) {
        ref->Close();
        MemFree(ref);
        return nullptr;
    }
    ref->mode = mode;
    return ref;
}

void CloseCatalog(AnimCatalogRef *&ref) {
    if (ref) {
        ref->Close();
        MemFree(ref);
        ref = nullptr;
    }
}

} // namespace

void AnimController::AttachAnimCatalog(const char *name, int mode) {
    // The new catalogue is opened before the old one is closed, so attaching the same one again
    // never drops its last use in between. If opening fails the old one is still closed, and the
    // lookups go back to single resources.
    AnimCatalogRef *ref = OpenCatalog(name, mode);
    CloseCatalog(animCatalog);
    animCatalog = ref;
}

void AnimController::AttachMessageCatalog(const char *name, int mode) {
    AnimCatalogRef *ref = OpenCatalog(name, mode);
    CloseCatalog(messageCatalog);
    messageCatalog = ref;
}

RztAnimClip *AnimController::FindAnimation(const char *name) const {
    if (!name) {
        return nullptr;
    }
    // An attached catalogue is the sole source: a name missing there is not looked for among the
    // resources.
    if (animCatalog) {
        return animCatalog->FindByName(name);
    }
    const char *type = nullptr;
    void *data = FindResourceByName(name, nullptr, &type, nullptr);
    // The type is compared before the cast, as a resource of another type may carry the same name.
    if (!data || !type || std::strcmp(type, "rzID_HANIMANIMATION") != 0) {
        return nullptr;
    }
    return static_cast<RztAnimClip *>(data);
}

AnimMessageTrackSet *AnimController::LoadMessageTrack(const char *name) const {
    if (!name) {
        return nullptr;
    }
    if (messageCatalog) {
        return messageCatalog->FindMessageTrack(name);
    }
    // Without a catalogue the track is a resource of its own beside the animation, so "run.ANM"
    // looks for "run.AMF". The set belongs to the caller, here the slot.
    return TrackSetFromText<AnimMessageTrackSet>(ExtensionResourceText(WithExtension(name, ".AMF")));
}

AnimVisibilityTrackSet *AnimController::LoadVisibilityTrack(const char *name) const {
    if (!name) {
        return nullptr;
    }
    if (visibilityCatalog) {
        return visibilityCatalog->FindVisibilityTrack(name);
    }
    return TrackSetFromText<AnimVisibilityTrackSet>(ExtensionResourceText(WithExtension(name, ".AVF")));
}

// Returns 0 when the arguments are unusable or the animation is not found, and 1 once the slot is
// filled, even if there is no skeleton to play it on. The first slot loaded with a skeleton also
// sets up the controller and becomes the current one.
std::uint8_t AnimController::LoadSlot(int index, const char *name, int loop, int bind) {
    if (!slots || index < 0 || index >= slotCount || !name) {
        return 0;
    }
    AnimSlot &slot = slots[index];
    FreeSlotTracks(slot);
    slot.messages = LoadMessageTrack(name);
    slot.visibility = LoadVisibilityTrack(name);
    slot.animation = FindAnimation(name);
    slot.loop = loop;
    if (!slot.animation) {
        return 0;
    }
    if (slot.visibility) {
        slot.visibility->Bind(clump);
    }
    if (slot.messages) {
        slot.messages->Bind(clump);
    }
    // Once a slot is current, loading another only fills it. PlaySlot or one of its variants
    // brings it into play.
    if (currentSlot) {
        return 1;
    }
    RzpHAnimSkeleton *skeleton = ClumpBindAnimation(clump, slot.animation, bind);
    if (!skeleton || !skeleton->interpolator) {
        return 1;  // nothing to play it on: the controller stays empty
    }
    const RzInt32 frameSize = skeleton->interpolator->maxFrameSize;
    // A fade needs three skeletons: the main one goes on with the old slot, the target plays the
    // new one and the output holds the blend of both.
    outputSkeleton = RzpHAnimSkeletonCreateCopy(skeleton, skeleton->flags, frameSize);
    targetSkeleton = RzpHAnimSkeletonCreateCopy(skeleton, skeleton->flags, frameSize);
    // Advance needs both copies, so with one missing the other is dropped and currentSlot stays
    // null, which lets a later LoadSlot try again.
    if (!outputSkeleton || !targetSkeleton) {
        DeleteCopy(outputSkeleton);
        DeleteCopy(targetSkeleton);
        return 1;
    }
    currentIndex = previousIndex = index;
    currentSlot = &slot;
    mainSkeleton = activeSkeleton = skeleton;
    RztAnimInterpSetScheme(outputSkeleton->interpolator, 1);
    // The output skeleton is the one drawn during a fade, so it shares the main skeleton's root
    // frame. DeleteCopy clears this pointer before deleting the copy.
    outputSkeleton->parentFrame = skeleton->parentFrame;
    outputSkeleton->flags |= kUpdateFlags;
    targetSkeleton->flags |= kUpdateFlags;
    if (bind) {
        RztAnimInterpSetClip(mainSkeleton->interpolator, slot.animation);
        // Clips of this scheme have their bone positions put in from the skin's rest pose. The
        // table is made once and then serves all slots.
        if (slot.animation->scheme && slot.animation->scheme->schemeId == kRotationOnlyScheme && !boneOffsets &&
            mainSkeleton->nodeCount > 0) {
            const std::size_t n = static_cast<std::size_t>(mainSkeleton->nodeCount);
            boneOffsets = static_cast<BoneOffset *>(MemAlloc(sizeof(BoneOffset) * n));
            if (boneOffsets) {
                boneOffsetCount = mainSkeleton->nodeCount;
                SkinRecord record = {activeSkeleton, nullptr};
                RzClumpModelEachAtomic(clump, AtomicRecordSkinAndBind, &record);
                // Without a skinned atomic there is no rest pose: the table
                // stays without parents and changes nothing.
                BuildBoneOffsetTable(record.skin, boneOffsets, boneOffsetCount, activeSkeleton);
            }
        }
        // A step of 0 poses the clump and plays the tracks at the start time, so it stands in the
        // animation's first pose before any tick.
        Advance(0.0f, nullptr, nullptr);
        TouchRoot();
    }
    return 1;
}

// Starts the slot on the target skeleton and leaves the main one playing what it played. The slot
// that is already current is refused, so asking for it again neither restarts it nor starts a
// fade.
int AnimController::StartFade(int index, float time) {
    if (!mainSkeleton || !targetSkeleton || !slots || index < 0 || index >= slotCount || !slots[index].animation ||
        index == currentIndex) {
        return 0;
    }
    previousIndex = currentIndex;
    currentIndex = index;
    blendRemaining = blendDuration;
    currentSlot = &slots[index];
    RztAnimInterp *target = targetSkeleton->interpolator;
    RztAnimInterpSetClip(target, currentSlot->animation);
    RztAnimInterpSetTime(target, time);
    // The slot's keys count from where it starts. From the beginning it
    // plays as after a wrap, its first frame's keys included; from partway
    // the keys before that point never happened, and one right at it
    // belongs to what the clip took its phase from.
    if (currentSlot->messages) {
        const float start = target->currentTime;
        currentSlot->messages->lastTime = start > 0.0f ? start : -1.0f;
    }
    // This needs activeSkeleton as the last Advance left it, since that tells which skeleton holds
    // the pose last drawn.
    SnapshotPose();
    return 1;
}

int AnimController::PlaySlot(int index) { return StartFade(index, 0.0f); }

int AnimController::PlaySlotAt(int index, float time) { return StartFade(index, time); }

int AnimController::PlaySlotAtFraction(int index, float fraction) {
    // The checks are made here too because the duration is read before StartFade makes its own. A
    // fraction of 0.5 in a clip of 2 s starts at 1 s.
    if (!slots || index < 0 || index >= slotCount || !slots[index].animation) {
        return 0;
    }
    return StartFade(index, fraction * slots[index].animation->duration);
}

void AnimController::SnapshotPose() {
    // While a fade runs the blend output already holds the pose last drawn;
    // the main skeleton was not posed during the fade, so its matrices are
    // from before it (and from where the body stood then).
    if (activeSkeleton == outputSkeleton) {
        return;
    }
    RzAffineMatrix *from = mainSkeleton ? RzpHAnimSkeletonGetMatrices(mainSkeleton) : nullptr;
    RzAffineMatrix *to = outputSkeleton ? RzpHAnimSkeletonGetMatrices(outputSkeleton) : nullptr;
    if (from && to) {
        // The smaller node count bounds the copy, so neither matrix array is overrun.
        const int n = mainSkeleton->nodeCount < outputSkeleton->nodeCount ? mainSkeleton->nodeCount
                                                                          : outputSkeleton->nodeCount;
        std::memcpy(static_cast<void *>(to), from, sizeof(RzAffineMatrix) * static_cast<std::size_t>(n));
    }
}

// A skeleton that plays a slot without looping lands exactly on the end of
// its animation and stays there: when the step would pass the end, the time
// is first moved back so that the step reaches the end. Answers the step to
// take.
float AnimController::EndClampStep(RzpHAnimSkeleton *skeleton, const AnimSlot *slot, float dt) {
    RztAnimInterp *interp = skeleton->interpolator;
    if (!slot || slot->loop || !interp || !interp->clip) {
        return dt;
    }
    const float duration = interp->clip->duration;
    // The step is clamped from 0.01 s before the end. In a clip of 1 s at 0.985 s, 0.005 is left;
    // a step of 0.0167 exceeds that, so the time goes back to 0.9833 and the step lands on 1. At 1
    // the same happens with each further step, which holds the last pose.
    float left = duration - interp->currentTime - 0.01f;
    if (!(left > 0.0f)) {
        left = 0.0f;
    }
    if (!(dt > left)) {
        return dt;
    }
    float start = duration - dt;
    if (start < 0.0f) {
        start = 0.0f;  // a step longer than the animation must not wrap below 0
    }
    RztAnimInterpSetTime(interp, start);
    // Measured from the time just set, not taken as dt: a step of 3 s in a clip of 1 s starts from
    // 0 and is cut to 1.
    return duration - interp->currentTime;
}

// Moves the clocks by dt, poses the skeleton to be drawn and plays the current slot's tracks. The
// callback comes after the clocks have moved and before the matrices are computed, so what it
// changes in the bones enters the pose. Without a loaded slot nothing happens.
void AnimController::Advance(float dt, AnimBoneCallback callback, void *user) {
    if (!mainSkeleton || !outputSkeleton || !targetSkeleton || !currentSlot) {
        return;
    }
    // Outside a fade the main skeleton alone is moved and posed.
    if (!(blendRemaining > 0.0f)) {
        RztAnimInterpAddTime(mainSkeleton->interpolator, EndClampStep(mainSkeleton, currentSlot, dt));
        if (callback) {
            callback(mainSkeleton, user);
        }
        RzpHAnimSkeletonComputeMatrices(mainSkeleton);
        ApplyBoneOffsets(boneOffsets, boneOffsetCount, mainSkeleton);
    } else {
        // During a fade the skinned atomics and the frames follow the output skeleton, as only
        // that one is posed.
        RzClumpModelEachAtomic(clump, AtomicBindSkeleton, outputSkeleton);
        RzpHAnimSkeletonAttachFrames(outputSkeleton);
        const AnimSlot *previous =
            previousIndex >= 0 && previousIndex < slotCount ? &slots[previousIndex] : nullptr;
        // The main skeleton still plays the slot faded from, so that slot's loop flag decides on
        // its clamp, while the current slot's decides on the target's.
        const float mainStep = EndClampStep(mainSkeleton, previous, dt);
        const float targetStep = EndClampStep(targetSkeleton, currentSlot, dt);
        RztAnimInterpAddTime(mainSkeleton->interpolator, mainStep);
        RztAnimInterpAddTime(targetSkeleton->interpolator, targetStep);
        const float remainingBefore = blendRemaining;
        blendRemaining -= dt;
        // What rounding leaves of a fade that the steps have run through (a
        // 0.1 s fade after six steps of 1/60 s) is no time to blend in: the
        // fade ends with the step that used it up.
        if (!(blendRemaining > kFadeRoundingSlack * blendDuration)) {
            // At the fade's end the main skeleton takes over the atomics, the frames and the
            // target's clip and time, so the new slot plays on without a jump and the target is
            // free for the next fade.
            RzClumpModelEachAtomic(clump, AtomicBindSkeleton, mainSkeleton);
            RztAnimInterp *target = targetSkeleton->interpolator;
            RztAnimInterpSetClip(mainSkeleton->interpolator, target->clip);
            RztAnimInterpSetTime(mainSkeleton->interpolator, target->currentTime);
            if (callback) {
                callback(mainSkeleton, user);
            }
            RzpHAnimSkeletonComputeMatrices(mainSkeleton);
            RzpHAnimSkeletonAttachFrames(mainSkeleton);
            ApplyBoneOffsets(boneOffsets, boneOffsetCount, mainSkeleton);
            blendRemaining = 0.0f;
        } else {
            // The weight uses the time left before this step, so a fade begins at 0, the old pose.
            // A fade of 0.1 s in steps of 1/60 s blends with 0, 1/6, 2/6, 3/6 and 4/6, and the
            // sixth step ends it.
            RztAnimInterpBlendInto(outputSkeleton->interpolator, mainSkeleton->interpolator,
                                   targetSkeleton->interpolator, 1.0f - remainingBefore / blendDuration);
            if (callback) {
                callback(outputSkeleton, user);
            }
            RzpHAnimSkeletonComputeMatrices(outputSkeleton);
            ApplyBoneOffsets(boneOffsets, boneOffsetCount, outputSkeleton);
        }
    }
    // The current slot's tracks follow its own clip: while a fade runs that
    // is the target's clock (the main skeleton still plays the slot faded
    // from); at the fade's end the main skeleton has taken the target's time.
    const RztAnimInterp *own = blendRemaining > 0.0f ? targetSkeleton->interpolator : mainSkeleton->interpolator;
    const float time = own ? own->currentTime : 0.0f;
    if (currentSlot->visibility) {
        currentSlot->visibility->Play(time);
    }
    if (currentSlot->messages) {
        currentSlot->messages->Play(time);
    }
    // Equal indices are the sign that no fade is running, which IsEnding relies on; activeSkeleton
    // names the one just posed, for SnapshotPose.
    if (!(blendRemaining > 0.0f)) {
        activeSkeleton = mainSkeleton;
        previousIndex = currentIndex;
    } else {
        activeSkeleton = outputSkeleton;
    }
}

// Sets the clocks only: the pose and the tracks follow at the next Advance. A fraction of 0.25 of
// a 2 s clip gives 0.5 s, and a missing clip gives 0.
void AnimController::SetTimeFraction(float fraction) {
    if (!mainSkeleton) {
        return;
    }
    const float duration = ClipDuration(mainSkeleton);
    const float t = duration > 0.0f ? duration * fraction : 0.0f;
    RztAnimInterpSetTime(mainSkeleton->interpolator, t);
    if (targetSkeleton) {
        RztAnimInterpSetTime(targetSkeleton->interpolator, t);
    }
}

bool AnimController::IsEnding() const {
    // Unequal indices mean a fade is running, when the main skeleton's clock still belongs to the
    // old slot.
    if (previousIndex != currentIndex || !mainSkeleton || !mainSkeleton->interpolator ||
        !mainSkeleton->interpolator->clip) {
        return false;
    }
    // True once no more than a fade's length is left, so that a fade started now can run before
    // the clip is over: with 2 s and a fade of 0.1 s, from 1.9 s on.
    return ClipDuration(mainSkeleton) <= mainSkeleton->interpolator->currentTime + blendDuration;
}

bool AnimController::IsEndingChecked() const {
    if (!IsEnding()) {
        return false;
    }
    const float duration = ClipDuration(mainSkeleton);
    // A clip of length 0 counts as ending in IsEnding but not here, and the test also keeps the
    // division from having a zero below it.
    return duration > 0.0f && mainSkeleton->interpolator->currentTime / duration >= 0.0f;
}

RzpHAnimSkeleton *AnimController::PoseWithSlot(int index) {
    if (!slots || index < 0 || index >= slotCount || !slots[index].animation) {
        return nullptr;
    }
    // Works on the clump's own skeleton directly, without a fade; the current slot and the indices
    // stay as they were.
    return ClumpBindAnimation(clump, slots[index].animation, 1);
}

RzFrame *AnimController::FindBoneFrame(int nodeId) const {
    if (!mainSkeleton || !mainSkeleton->nodes) {
        return nullptr;
    }
    for (RzInt32 i = 0; i < mainSkeleton->nodeCount; ++i) {
        // Node ids are not indices into the table, so the nodes are searched for the id.
        if (mainSkeleton->nodes[i].nodeId == nodeId) {
            return mainSkeleton->nodes[i].frame;
        }
    }
    return nullptr;
}

void AnimController::DestroyAtomicsAtBone(int nodeId) {
    RzFrame *frame = FindBoneFrame(nodeId);
    if (frame) {
        FrameDestroyAtomics(frame);
        // Covers the bone's frame and its direct children; the callback does not go deeper, so
        // frames further down keep their atomics.
        RzFrameEachChild(frame, DestroyChildAtomics, nullptr);
    }
}

void AnimController::BindClumpSkins(RzClumpModel *other) {
    // Looks the skeleton up in the clump instead of using mainSkeleton, so it also works before a
    // slot has been loaded.
    RzpHAnimSkeleton *skeleton = ClumpFindSkeleton(clump);
    if (other && skeleton) {
        RzClumpModelEachAtomic(other, AtomicBindSkeleton, skeleton);
    }
}

// Marks the root frame as changed, so that its matrices are brought up to date, and returns it, or
// null without a clump.
RzFrame *AnimController::TouchRoot() {
    RzFrame *root = clump ? RzClumpModelFrame(clump) : nullptr;
    if (!root) {
        return nullptr;
    }
    // From 0 the counter takes 128 calls to get here, so the root is renormalised at one call in
    // 129, which keeps rounding errors in its axes from building up.
    if (orthoCounter >= 128) {
        RzFrameRenormaliseMatrix(root);
        orthoCounter = 0;
    } else {
        ++orthoCounter;
        RzAffineMatrixMarkChanged(RzFrameModellingMatrix(root));
    }
    RzFrameMarkDirty(root);
    return root;
}

void AnimController::Destroy() {
    // The root frame is given the main skeleton again before the copies are deleted, so it is not
    // left with one of them. The clump therefore has to outlive this call.
    if (mainSkeleton && clump && RzClumpModelFrame(clump)) {
        RzpHAnimFrameAttachSkeleton(RzClumpModelFrame(clump), mainSkeleton);
    }
    DeleteCopy(targetSkeleton);
    DeleteCopy(outputSkeleton);
    // The slots' tracks go before the array that holds their pointers, and the count is reset only
    // after the loop has used it.
    for (int i = slotCount - 1; slots && i >= 0; --i) {
        FreeSlotTracks(slots[i]);
    }
    MemFree(slots);
    slots = nullptr;
    slotCount = 0;
    currentSlot = nullptr;
    MemFree(boneOffsets);
    boneOffsets = nullptr;
    boneOffsetCount = 0;
    // The main skeleton is only forgotten, not deleted, because it came from the clump's frames.
    mainSkeleton = activeSkeleton = nullptr;
    CloseCatalog(animCatalog);
    CloseCatalog(visibilityCatalog);
    CloseCatalog(messageCatalog);
    clump = nullptr;
}
