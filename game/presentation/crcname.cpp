// ".crc32name" lookups over frames and atomics.
#include "crcname.h"

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "rzpusrdat.h"

// The name test is a substring match, so text around ".crc32name" in the block name does not
// matter. On false, *out is left untouched; a null out turns the call into a plain presence test.
bool FrameGetCrcName(RzFrame *frame, std::int32_t *out) {
    if (!frame) {
        return false;
    }
    const RzInt32 count = RzpUserDataFrameBlockCount(frame);
    for (RzInt32 i = 0; i < count; ++i) {
        const RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, i);
        if (!block || !block->name || !std::strstr(block->name, ".crc32name")) {
            continue;
        }
        // The first such array answers; one without an integer answers none.
        if (block->count < 1 || !block->elements || block->format == RzpUserDataString ||
            block->format == RzpUserDataEmpty) {
            return false;
        }
        if (out) {
            *out = RzpUserDataBlockGetElement(block, 0).integer;
        }
        return true;
    }
    return false;
}

namespace {

// Pre-order: the frame, then each child subtree in list order.
RzFrame *FindFrameByCrcName(RzFrame *frame, std::int32_t value) {
    // Siblings are walked by the loop and children by recursion, so the call depth follows the
    // depth of the tree and not the length of a sibling list.
    for (; frame; frame = frame->next) {
        std::int32_t v = 0;
        if (FrameGetCrcName(frame, &v) && v == value) {
            return frame;
        }
        if (RzFrame *found = FindFrameByCrcName(frame->child, value)) {
            return found;
        }
    }
    return nullptr;
}

// Carries the wanted value into MatchAtomic and the matching atomic back out, because the callback
// has a single data pointer.
struct AtomicSearch {
    std::int32_t value;
    RzDrawableAtomic *found;
};

RzDrawableAtomic *MatchAtomic(RzDrawableAtomic *atomic, void *data) {
    AtomicSearch *search = static_cast<AtomicSearch *>(data);
    std::int32_t v = 0;
    if (FrameGetCrcName(RzDrawableAtomicFrame(atomic), &v) && v == search->value) {
        search->found = atomic;
        return nullptr;
    }
    return atomic;
}

} // namespace

bool ClumpFindFrameByCrcName(RzClumpModel *clump, std::int32_t value, RzFrame **out) {
    RzFrame *found = nullptr;
    if (clump && RzClumpModelFrame(clump)) {
        RzFrame *root = RzClumpModelFrame(clump);
        std::int32_t v = 0;
        // The root is tested on its own because FindFrameByCrcName also follows next: started at
        // the root, it would search the root's siblings too.
        if (FrameGetCrcName(root, &v) && v == value) {
            found = root;
        } else {
            found = FindFrameByCrcName(root->child, value);
        }
    }
    // Written on failure as well, so the caller's pointer becomes null when nothing matches or
    // clump is null.
    if (out) {
        *out = found;
    }
    return found != nullptr;
}

bool ClumpFindAtomicByCrcName(RzClumpModel *clump, std::int32_t value, RzDrawableAtomic **out) {
    AtomicSearch search = {value, nullptr};
    if (clump) {
        RzClumpModelEachAtomic(clump, MatchAtomic, &search);
    }
    if (out) {
        *out = search.found;
    }
    return search.found != nullptr;
}
