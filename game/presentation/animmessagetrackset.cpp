// ".AMF" message tracks: parsing, binding to node frames, playing.
#include "animmessagetrackset.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "fwmath.h"
#include "fwtext.h"
#include "gameevents.h"
#include "rzphanim.h"

namespace {

// Seconds per frame when the header names none, about 1/60: a key at frame 30 then falls at 0.5 s.
constexpr float kDefaultFrameTime = 0.016666668f;

// Siblings are walked by the loop and children by recursion, so the call depth follows the depth
// of the tree. The result is null on every path and carries nothing.
RzFrame *BindFrameTree(AnimMessageTrackSet *set, RzFrame *frame) {
    for (; frame; frame = frame->next) {
        const RzInt32 nodeId = RzpHAnimNodeIdOfFrame(frame);
        for (std::uint32_t i = 0; i < set->trackCount; ++i) {
            if (static_cast<RzInt32>(set->tracks[i].nodeId) == nodeId) {
                set->tracks[i].frame = frame;
                // One frame fills one track. If two tracks share a node id, the first takes the
                // frame and the second stays unbound.
                break;
            }
        }
        BindFrameTree(set, frame->child);
    }
    return nullptr;
}

} // namespace

// The memory comes from MemAlloc and the object is built in place, so a set must end in Destroy
// and not in a plain delete.
AnimMessageTrackSet *AnimMessageTrackSet::Create() {
    void *block = MemAlloc(sizeof(AnimMessageTrackSet));
    if (!block) {
        return nullptr;
    }
    AnimMessageTrackSet *set = new (block) AnimMessageTrackSet;
    set->lastTime = 0.0f;
    set->trackCount = 0;
    set->tracks = nullptr;
    return set;
}

void AnimMessageTrackSet::Destroy(AnimMessageTrackSet *set) {
    if (set) {
        set->Delete();
        set->~AnimMessageTrackSet();
        MemFree(set);
    }
}

// Works on a half-built set too: Parse zeroes each array before it sets the count, so whatever was
// not reached is null. lastTime is left as it was.
void AnimMessageTrackSet::Delete() {
    for (std::uint32_t i = 0; tracks && i < trackCount; ++i) {
        AnimMessageTrack &track = tracks[i];
        for (std::uint32_t m = 0; track.messages && m < track.messageCount; ++m) {
            MemFree(track.messages[m]);
        }
        MemFree(track.messages);
        MemFree(track.keys);
    }
    MemFree(tracks);
    tracks = nullptr;
    trackCount = 0;
}

// After the header, each track is a name, a node id, a name count, the names, a key count and then
// pairs of frame and name number. The start and end values must be readable but are not kept.
bool AnimMessageTrackSet::Parse(const char *text) {
    if (!text) {
        return false;
    }
    const char *cursor = text;
    std::uint32_t count = 0;
    float start = 0.0f;
    float end = 0.0f;
    if (!TextReadNextUInt32(&cursor, &count) || count == 0 || !TextCountFits(count, cursor) ||
        !TextReadNextFloat(&cursor, &start) || !TextReadNextFloat(&cursor, &end)) {
        return false;
    }
    // The frame time is optional and sits on the header line: no line break
    // is skipped before it.
    float frameTime = kDefaultFrameTime;
    if (!TextReadFloat(&cursor, &frameTime)) {
        frameTime = kDefaultFrameTime;
    }
    // The old tracks go only once the header has been read, so a bad header leaves the set
    // untouched. A later failure leaves the new tracks partly filled.
    Delete();
    tracks = static_cast<AnimMessageTrack *>(MemAlloc(sizeof(AnimMessageTrack) * count));
    if (!tracks) {
        return false;
    }
    // Zeroed tracks have null frames, which Play skips, and null arrays, which Delete can handle.
    std::memset(static_cast<void *>(tracks), 0, sizeof(AnimMessageTrack) * count);
    trackCount = count;
    char word[TEXT_WORD_BUFFER];
    for (std::uint32_t i = 0; i < count; ++i) {
        AnimMessageTrack &track = tracks[i];
        // Drops the rest of the header line or of the previous track's last line.
        TextSkipLine(&cursor);
        TextSkipWhitespace(&cursor);
        std::uint32_t m = 0;
        if (!TextReadWord(&cursor, word) || !TextReadNextUInt32(&cursor, &track.nodeId) ||
            !TextReadNextUInt32(&cursor, &m) || !TextCountFits(m, cursor)) {
            return false;
        }
        // The key count follows the names: look ahead for it so that both
        // arrays are sized before anything is read into them.
        const char *ahead = cursor;
        // Only the copy moves here; cursor stays before the first name for the second pass.
        for (std::uint32_t n = 0; n < m; ++n) {
            TextSkipWhitespace(&ahead);
            if (!TextReadWord(&ahead, word)) {
                return false;
            }
        }
        std::uint32_t k = 0;
        if (!TextReadNextUInt32(&ahead, &k) || !TextCountFits(k, ahead)) {
            return false;
        }
        if (m > 0) {
            track.messages = static_cast<char **>(MemAlloc(sizeof(char *) * m));
            if (!track.messages) {
                return false;
            }
            std::memset(static_cast<void *>(track.messages), 0, sizeof(char *) * m);
            track.messageCount = m;
        }
        if (k > 0) {
            track.keys = static_cast<AnimMessageKey *>(MemAlloc(sizeof(AnimMessageKey) * k));
            if (!track.keys) {
                return false;
            }
            std::memset(static_cast<void *>(track.keys), 0, sizeof(AnimMessageKey) * k);
            track.keyCount = k;
        }
        for (std::uint32_t n = 0; n < m; ++n) {
            TextSkipWhitespace(&cursor);
            // word is overwritten by the next read, so each name needs its own copy.
            if (!TextReadWord(&cursor, word) || !(track.messages[n] = MemCopyText(word))) {
                return false;
            }
        }
        std::uint32_t skipped = 0;
        // Read again only to move cursor past the key count; k from the look-ahead is the one
        // used.
        if (!TextReadNextUInt32(&cursor, &skipped)) {
            return false;
        }
        for (std::uint32_t n = 0; n < k; ++n) {
            float frame = 0.0f;
            std::uint32_t index = 0;
            if (!TextReadNextFloat(&cursor, &frame) || !TextReadNextUInt32(&cursor, &index)) {
                return false;
            }
            track.keys[n].time = frame * frameTime;
            // Names count from 1 in the file: 3 becomes index 2, while 0 wraps to 4294967295 and
            // fails the range test in Play.
            track.keys[n].message = index - 1u;  // 0 in the file becomes an index that sends nothing
        }
    }
    return true;
}

// Tracks keep plain frame pointers that Play follows, so the clump's frames must stay alive while
// the set is played. A track without a match keeps the frame it had, which is null after Parse.
bool AnimMessageTrackSet::Bind(RzClumpModel *clump) {
    if (clump && RzClumpModelFrame(clump) && tracks) {
        BindFrameTree(this, RzClumpModelFrame(clump)->child);
    }
    return true;
}

void AnimMessageTrackSet::Play(float t) {
    if (lastTime > t) {
        // Below zero, so that a key at time 0 also passes the strict test after a wrap.
        lastTime = -1.0f;
    }
    for (std::uint32_t i = 0; tracks && i < trackCount; ++i) {
        const AnimMessageTrack &track = tracks[i];
        if (!track.frame || track.frame->object.type != 0) {
            continue;
        }
        for (std::uint32_t n = 0; n < track.keyCount; ++n) {
            const AnimMessageKey &key = track.keys[n];
            if (key.time > t) {
                break;
            }
            if (key.time > lastTime && key.message < track.messageCount && track.messages[key.message]) {
                SendGameEventByName(track.messages[key.message], track.frame);
            }
        }
    }
    lastTime = t;
}
