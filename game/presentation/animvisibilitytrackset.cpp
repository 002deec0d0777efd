// ".AVF" visibility tracks: parsing, binding to atomics, playing.
#include "animvisibilitytrackset.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "fwmath.h"
#include "fwtext.h"
#include "rzphanim.h"

namespace {

// Seconds per frame if the header has no value of its own; frame 90 then lies at 1.5 s.
constexpr float kDefaultFrameTime = 0.016666668f;

// The render callback of a hidden atomic: draws nothing.
RzDrawableAtomic *RenderNothing(RzDrawableAtomic *atomic) { return atomic; }

struct BindContext {
    AnimVisibilityTrackSet *set;
};

// Gives the atomic to the first track with its frame's node id. If several atomics share an id,
// the one visited last stays bound; a second track with that id gets none.
RzDrawableAtomic *BindAtomic(RzDrawableAtomic *atomic, void *data) {
    AnimVisibilityTrackSet *set = static_cast<BindContext *>(data)->set;
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    if (!frame) {
        return atomic;
    }
    const RzInt32 nodeId = RzpHAnimNodeIdOfFrame(frame);
    for (std::int32_t i = 0; i < set->trackCount; ++i) {
        if (set->tracks[i].nodeId == nodeId) {
            set->tracks[i].atomic = atomic;
            break;
        }
    }
    return atomic;
}

} // namespace

// Pairs with Destroy, which runs the destructor by hand and returns the block to the same
// allocator.
AnimVisibilityTrackSet *AnimVisibilityTrackSet::Create() {
    void *block = MemAlloc(sizeof(AnimVisibilityTrackSet));
    if (!block) {
        return nullptr;
    }
    AnimVisibilityTrackSet *set = new (block) AnimVisibilityTrackSet;
    set->trackCount = 0;
    set->tracks = nullptr;
    return set;
}

void AnimVisibilityTrackSet::Destroy(AnimVisibilityTrackSet *set) {
    if (set) {
        set->FreeTracks();
        set->~AnimVisibilityTrackSet();
        MemFree(set);
    }
}

// Frees only the track data. The atomics are not touched, so each keeps the render callback it has
// at that moment.
void AnimVisibilityTrackSet::FreeTracks() {
    for (std::int32_t i = 0; tracks && i < trackCount; ++i) {
        MemFree(tracks[i].keys);
    }
    MemFree(tracks);
    tracks = nullptr;
    trackCount = 0;
}

// Each track is a name, which is read and dropped, a node id, a key count and pairs of frame and
// visible flag. With a single array per track, the count stands before the data and no look-ahead
// is needed.
bool AnimVisibilityTrackSet::Parse(const char *text) {
    if (!text) {
        return false;
    }
    const char *cursor = text;
    std::int32_t count = 0;
    float start = 0.0f;
    float end = 0.0f;
    // The count is signed, so zero and negative values are refused before the cast to size_t could
    // turn -1 into a huge size.
    if (!TextReadNextInt(&cursor, &count) || count <= 0 || !TextCountFits(count, cursor) ||
        !TextReadNextFloat(&cursor, &start) || !TextReadNextFloat(&cursor, &end)) {
        return false;
    }
    float frameTime = kDefaultFrameTime;
    if (!TextReadFloat(&cursor, &frameTime)) {
        frameTime = kDefaultFrameTime;
    }
    // From here on a failure leaves a partly filled set; before it, the old tracks survive.
    FreeTracks();
    const std::size_t bytes = sizeof(AnimVisibilityTrack) * static_cast<std::size_t>(count);
    tracks = static_cast<AnimVisibilityTrack *>(MemAlloc(bytes));
    if (!tracks) {
        return false;
    }
    std::memset(static_cast<void *>(tracks), 0, bytes);
    trackCount = count;
    char word[TEXT_WORD_BUFFER];
    for (std::int32_t i = 0; i < count; ++i) {
        AnimVisibilityTrack &track = tracks[i];
        TextSkipLine(&cursor);
        TextSkipWhitespace(&cursor);
        std::int32_t k = 0;
        if (!TextReadWord(&cursor, word) || !TextReadNextInt(&cursor, &track.nodeId) || !TextReadNextInt(&cursor, &k) ||
            !TextCountFits(k, cursor)) {
            return false;
        }
        // With a count of zero or less no array is made and the key loop does not run; Play then
        // treats the track as visible.
        if (k > 0) {
            const std::size_t keyBytes = sizeof(AnimVisibilityKey) * static_cast<std::size_t>(k);
            track.keys = static_cast<AnimVisibilityKey *>(MemAlloc(keyBytes));
            if (!track.keys) {
                return false;
            }
            std::memset(static_cast<void *>(track.keys), 0, keyBytes);
            track.keyCount = k;
        }
        for (std::int32_t n = 0; n < k; ++n) {
            float frame = 0.0f;
            if (!TextReadNextFloat(&cursor, &frame) || !TextReadNextUInt32(&cursor, &track.keys[n].visible)) {
                return false;
            }
            // Stored in seconds so that Play can compare it with t directly.
            track.keys[n].time = frame * frameTime;
        }
    }
    return true;
}

// The tracks hold plain atomic pointers, so the atomics must outlive any later Play.
bool AnimVisibilityTrackSet::Bind(RzClumpModel *clump) {
    if (clump && tracks) {
        BindContext context = {this};
        RzClumpModelEachAtomic(clump, BindAtomic, &context);
    }
    return true;
}

// Works out the state afresh from the first key on each call, so time may jump either way without
// a stored position. With keys 0.0 on, 0.5 off and 1.0 on, t = 0.7 gives hidden. Keys must ascend,
// as the scan ends at the first one after t.
void AnimVisibilityTrackSet::Play(float t) {
    for (std::int32_t i = 0; tracks && i < trackCount; ++i) {
        AnimVisibilityTrack &track = tracks[i];
        if (!track.atomic) {
            continue;
        }
        // Holds until the first key is reached.
        bool visible = true;
        for (std::int32_t n = 0; n < track.keyCount && track.keys[n].time <= t; ++n) {
            visible = track.keys[n].visible != 0;
        }
        // The callback itself is the record of the hidden state, so it is switched only on a
        // change and RenderNothing is never saved as shownRender.
        const bool hidden = track.atomic->render == RenderNothing;
        if (visible && hidden) {
            // shownRender is null if this track did not do the hiding, for example when another
            // set did; the default renderer then steps in.
            RzDrawableAtomicSetRenderCallback(track.atomic,
                                              track.shownRender ? track.shownRender : RzDrawableAtomicRenderDefault);
        } else if (!visible && !hidden) {
            // Must be saved before the next line replaces it, or the atomic's own callback would
            // be lost.
            track.shownRender = track.atomic->render;
            RzDrawableAtomicSetRenderCallback(track.atomic, RenderNothing);
        }
    }
}
