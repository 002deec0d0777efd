/*
 * Plays an attached animation on a model's skeleton and shows or hides parts by a parsed text
 * track. The constructor binds skeleton, clip and tracks; each tick then moves the interpolator on
 * and takes both visibility and pose from its time.
 */
#include "cvisianimtest.h"

#include <cstring>
#include <new>

#include "animcontroller.h"
#include "baclump.h"
#include "baframe.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "resourcelist.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateVisiAnimTest(const CCommandPacket &packet) { return new (std::nothrow) CVisiAnimTest(packet); }

const CEntityClassRegistration registration("CVisiAnimTest", CreateVisiAnimTest);

// A NUL-terminated copy (game allocator) of a resource's data, its size
// taken from the resource list; null when the data is no resource's.
char *TerminatedResourceCopy(const void *data) {
    if (!data) {
        return nullptr;
    }
    // The attached data carries no length, so the list is searched for the entry with the same
    // address.
    for (const CResourceEntry *e = FirstResource(); e; e = e->next) {
        if (e->data == data && e->size >= 0) {
            // One byte more than the data, for the NUL: a resource of 10 bytes gets 11, with the
            // NUL at index 10. The caller must release the copy with MemFree.
            char *copy = static_cast<char *>(MemAlloc(static_cast<std::size_t>(e->size) + 1));
            if (copy) {
                std::memcpy(copy, data, static_cast<std::size_t>(e->size));
                copy[e->size] = '\0';
            }
            return copy;
        }
    }
    return nullptr;
}

} // namespace

CVisiAnimTest::CVisiAnimTest(const CCommandPacket &packet) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    animation_ = static_cast<RztAnimClip *>(GetAttachedResourceOfType(packet, "rzID_HANIMANIMATION"));
    skeleton_ = ClumpFindSkeleton(clump_);
    // Both are needed; with either missing the model is left unposed and ticks return early.
    if (skeleton_ && animation_) {
        RzClumpModelEachAtomic(clump_, AtomicBindSkeleton, skeleton_);
        skeleton_->flags |= RzpHAnimUpdateModelling | RzpHAnimUpdateWorld;
        RztAnimInterpSetClip(skeleton_->interpolator, animation_);
        RzpHAnimSkeletonAttachFrames(skeleton_);
        RzpHAnimSkeletonComputeMatrices(skeleton_);
    }
    // The extension block does not end in a NUL: parse a terminated copy.
    if (char *text = TerminatedResourceCopy(GetAttachedResourceOfType(packet, "rzID_EXTENSION"))) {
        if (tracks_.Parse(text)) {
            tracks_.Bind(clump_);
        } else {
            // Drops whatever a failed parse left behind, so that ticks do not play half-read
            // tracks.
            tracks_.FreeTracks();
        }
        MemFree(text);
    }
    ApplySystemCommandsToClump(clump_, packet);
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

CVisiAnimTest::~CVisiAnimTest() {
    // Unsubscribing comes first, so no tick can reach tracks or a model already freed.
    UnsubscribeGameEvent(this, &runTick_);
    tracks_.FreeTracks();
    DestroyClump(clump_);
    clump_ = nullptr;
}

void CVisiAnimTest::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (*eventId != runTick_ || !skeleton_ || !animation_) {
        return;
    }
    RztAnimInterpAddTime(skeleton_->interpolator, FrameTime);
    // Played after the time has moved on and before the pose is computed, so visibility and pose
    // belong to the same moment.
    tracks_.Play(skeleton_->interpolator->currentTime);
    RzpHAnimSkeletonComputeMatrices(skeleton_);
    if (RzFrame *root = RzClumpModelFrame(clump_)) {
        // The root's matrix is not written here, only reported as changed, after the new pose is
        // ready.
        RzAffineMatrixMarkChanged(RzFrameModellingMatrix(root));
        RzFrameMarkDirty(root);
    }
}
