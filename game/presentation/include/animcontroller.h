// Skeletal animation of one skinned clump: numbered slots filled with named
// animations (from a catalogue or from resources by name), a 0.1 s
// cross-fade between slots through two preallocated skeleton copies, and the
// message and visibility tracks that play with the current slot.
#ifndef ANIMCONTROLLER_H
#define ANIMCONTROLLER_H

#include <cstdint>

#include "rztypes.h"

class AnimCatalogRef;
class AnimMessageTrackSet;
class AnimVisibilityTrackSet;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzFrame;
struct RzPolyGeometry;
struct RzpHAnimSkeleton;
struct RzpSkinData;
struct RztAnimClip;

struct AnimSlot {
    RztAnimClip *animation;  // not owned
    AnimVisibilityTrackSet *visibility;  // owned, or null
    AnimMessageTrackSet *messages;  // owned, or null
    int loop;
};

// A bone's parent (−1 for bone 0 and for bones the table does not cover)
// and its rest position in the parent's space.
struct BoneOffset {
    int parent;
    float x, y, z;
};

// Receives the skeleton after interpolation, before its matrices are
// computed.
typedef void (*AnimBoneCallback)(RzpHAnimSkeleton *skeleton, void *user);

class AnimController {
public:
    // Empty: no catalogues, no slots, no bone offsets; Init makes it usable.
    AnimController();
    AnimController(const AnimController &) = delete;
    AnimController &operator=(const AnimController &) = delete;
    // Runs Destroy.
    ~AnimController();

    // n zeroed slots for a clump (not owned). Takes the next stagger count.
    // False when the slots could not be allocated (then it has none).
    bool Init(int slotCount, RzClumpModel *clump);
    // Opens the "ANIM_CAT" resource of that name for ".ANM" (or ".AMF")
    // lookups, mode 0 by name and 1 by three-character code; a catalogue
    // that does not open leaves none and lookups fall back to resources.
    void AttachAnimCatalog(const char *name, int mode);
    void AttachMessageCatalog(const char *name, int mode);

    // Fills a slot with the named animation and its ".AMF"/".AVF" sets. The
    // first slot with an animation binds the clump's skeleton and makes the
    // cross-fade copies; bind non-zero also plays it at once. 1 when the
    // slot got an animation, 0 otherwise (also for an index out of range).
    std::uint8_t LoadSlot(int index, const char *name, int loop, int bind);
    // Starts a cross-fade to a slot (from its start, from a time in seconds,
    // or from a fraction of its duration); its message keys are sent as its
    // own clip reaches them from there on (from the start, its first frame's
    // too; from partway, none up to the start point). 1 when a fade
    // started; 0 when the slot is out of range, has no animation or is the
    // current slot, or no slot was loaded yet.
    int PlaySlot(int index);
    int PlaySlotAt(int index, float time);
    int PlaySlotAtFraction(int index, float fraction);
    // Advances by dt seconds; callback (may be null) sees each skeleton it
    // poses. The current slot's message and visibility tracks then play at
    // its own clip's time, also while it fades in. Nothing before the first
    // slot is loaded.
    void Advance(float dt, AnimBoneCallback callback, void *user);
    // Moves the main and fade-target playback to a fraction of the current
    // animation. Nothing before the first slot is loaded.
    void SetTimeFraction(float fraction);
    // True when no fade runs and the current animation is within the blend
    // duration of its end. The checked form is also false for a zero or
    // undefined duration.
    bool IsEnding() const;
    bool IsEndingChecked() const;
    // Binds a slot's animation to the clump's skeleton and poses it; the
    // skeleton, or null (bad index, empty slot, no skeleton).
    RzpHAnimSkeleton *PoseWithSlot(int index);
    // Copies the main skeleton's node matrices into the blend output, so
    // that the output holds the pose drawn until the next advance; while a
    // fade runs the output already holds it and keeps it.
    void SnapshotPose();
    // The animation of that name: from the catalogue, else a resource of
    // type "rzID_HANIMANIMATION"; null when none.
    RztAnimClip *FindAnimation(const char *name) const;
    // A new track set for the name (caller owns it), or null.
    AnimMessageTrackSet *LoadMessageTrack(const char *name) const;
    AnimVisibilityTrackSet *LoadVisibilityTrack(const char *name) const;
    // Looks the node id up among the main skeleton's nodes: its frame, or null
    // when no node has it.
    RzFrame *FindBoneFrame(int nodeId) const;
    // Destroys the atomics on the bone's frame and its direct children.
    void DestroyAtomicsAtBone(int nodeId);
    // Binds every skinned atomic of another clump to this clump's skeleton.
    void BindClumpSkins(RzClumpModel *other);
    // Marks the clump's root frame changed (re-orthonormalised every 129th
    // touch) and dirty; returns it, or null without clump or frame.
    RzFrame *TouchRoot();
    // Gives the skeleton back to the clump, frees the copies, the slots'
    // track sets, the slots, the bone offsets and the catalogue references.
    // Safe to call twice.
    void Destroy();

    AnimCatalogRef *animCatalog;
    AnimCatalogRef *visibilityCatalog;
    AnimCatalogRef *messageCatalog;
    RzClumpModel *clump;
    AnimSlot *slots;
    AnimSlot *currentSlot;
    BoneOffset *boneOffsets;
    int boneOffsetCount;
    int slotCount;
    int currentIndex;
    int previousIndex;
    RzpHAnimSkeleton *mainSkeleton;
    RzpHAnimSkeleton *targetSkeleton;
    RzpHAnimSkeleton *outputSkeleton;
    RzpHAnimSkeleton *activeSkeleton;
    float blendRemaining;
    float blendDuration;
    std::uint8_t orthoCounter;

private:
    int StartFade(int index, float time);
    float EndClampStep(RzpHAnimSkeleton *skeleton, const AnimSlot *slot, float dt);
};

// The skeleton on the clump's root frame or, failing that, the first one
// found below it; null.
RzpHAnimSkeleton *ClumpFindSkeleton(RzClumpModel *clump);
// With flag 0 the clump's skeleton as it is; otherwise the animation is set
// on it, the skinned atomics bound, the frames attached and the matrices
// computed. Null without a skeleton.
RzpHAnimSkeleton *ClumpBindAnimation(RzClumpModel *clump, RztAnimClip *animation, int flag);
// Atomic callbacks: bind a skinned atomic to the skeleton in data; store the
// first skinned atomic in *(RzDrawableAtomic **)data and stop; store the
// atomic's geometry in *(RzPolyGeometry **)data and stop.
RzDrawableAtomic *AtomicBindSkeleton(RzDrawableAtomic *atomic, void *skeleton);
RzDrawableAtomic *AtomicFindSkinned(RzDrawableAtomic *atomic, void *outAtomic);
RzDrawableAtomic *AtomicTakeGeometry(RzDrawableAtomic *atomic, void *outGeometry);
// Stores the atomic in *(RzDrawableAtomic **)data and stops: the first one.
RzDrawableAtomic *AtomicTakeFirst(RzDrawableAtomic *atomic, void *outAtomic);
// Removes each atomic hung on the frame from its clump and world and deletes
// it (64 per round, rounds until none is left).
void FrameDestroyAtomics(RzFrame *frame);
// Rest offsets of the bones from the skin's inverse bind matrices, for at
// most count entries and the skeleton's nodes. Entries it does not reach get
// parent −1. Nothing for a null table; a null skin or skeleton fills only the
// defaults.
void BuildBoneOffsetTable(const RzpSkinData *skin, BoneOffset *table, int count, const RzpHAnimSkeleton *skeleton);
// Sets the position row of every node matrix from its table entry and its
// parent's matrix. Nothing without table, matrices or with fewer than 2
// nodes; entries with no parent are left.
void ApplyBoneOffsets(const BoneOffset *table, int count, RzpHAnimSkeleton *skeleton);

#endif
