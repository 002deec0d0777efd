#include "translist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bacamera.h"
#include "fwlog.h"
#include "plcore/bavector.h"

namespace {

// The camera the running sort projects through (qsort takes no context).
const RzCamera *sortCamera = nullptr;

// Orders by depth key, nearest first; empty entries after every other, and
// entries whose key cannot be computed after the keyed ones and before the
// empty ones. A total order, so qsort never sees a contradiction (a NaN
// compared with anything would answer 0 both ways).
int CompareDepth(const void *pa, const void *pb) {
    const TransNode *a = static_cast<const TransNode *>(pa);
    const TransNode *b = static_cast<const TransNode *>(pb);
    const int rankA = a->object ? 0 : 2;
    const int rankB = b->object ? 0 : 2;
    float ka = 0.0f;
    float kb = 0.0f;
    const int fullA = rankA == 0 && TransNodeDepth(*a, sortCamera, &ka) ? 0 : (rankA == 0 ? 1 : 2);
    const int fullB = rankB == 0 && TransNodeDepth(*b, sortCamera, &kb) ? 0 : (rankB == 0 ? 1 : 2);
    if (fullA != fullB) {
        return fullA < fullB ? -1 : 1;
    }
    if (fullA != 0) {
        return 0;
    }
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

} // namespace

bool TransNodeDepth(const TransNode &node, const RzCamera *camera, float *key) {
    if (!node.object || !node.position || !camera) {
        return false;
    }
    const RzV3d *p = node.position(node.object);
    if (!p) {
        return false;
    }
    RzV3d view;
    RzV3dTransformPointPortable(&view, p, &camera->viewMatrix);
    const float d = camera->zScale / view.z + camera->zShift;
    if (!std::isfinite(d)) {
        return false;
    }
    *key = d;
    return true;
}

void TransList::Clear() {
    count_ = 0;
    refusalLogged_ = false;
    std::memset(nodes_, 0, sizeof nodes_);
}

int TransList::FindObject(const void *object) const {
    for (int i = 0; i < count_; ++i) {
        if (nodes_[i].object == object) {
            return i;
        }
    }
    return -1;
}

int TransList::FreeSlot() {
    if (count_ < kCapacity) {
        return count_++;
    }
    // Full up to the capacity: a hole that a removal left is reused.
    for (int i = 0; i < count_; ++i) {
        if (!nodes_[i].object) {
            return i;
        }
    }
    return -1;
}

bool TransList::AddNode(const TransNode &node) {
    if (!node.object || FindObject(node.object) >= 0) {
        return false;
    }
    const int slot = FreeSlot();
    if (slot < 0) {
        // Said once: a full list refuses every see-through thing added after
        // it, frame after frame.
        if (!refusalLogged_) {
            refusalLogged_ = true;
            LogPrintf(LOG_WARNING, "transparency list: all %d entries in use; a new entry is not drawn", kCapacity);
        }
        return false;
    }
    nodes_[slot] = node;
    return true;
}

void TransList::RemoveNode(const void *object) {
    if (!object) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        TransNode &n = nodes_[i];
        if (n.object == object) {
            if (n.removal) {
                n.removal(n.object);
            }
            std::memset(&n, 0, sizeof n);
        }
    }
}

void TransList::Sort(const RzCamera *camera) {
    if (count_ <= 1) {
        return;
    }
    sortCamera = camera;
    std::qsort(nodes_, static_cast<std::size_t>(count_), sizeof(TransNode), CompareDepth);
    sortCamera = nullptr;
}

void TransList::Draw(RzCamera *camera, void (*setState)(void *), void *data) {
    int occupied = 0;
    for (int i = 0; i < count_; ++i) {
        TransNode &n = nodes_[i];
        if (!n.object) {
            continue;
        }
        if (setState) {
            setState(data);
        }
        if (n.render) {
            n.render(camera, n.object);
        }
        if (n.flags & TRANS_NODE_ONE_SHOT) {
            if (n.removal) {
                n.removal(n.object);
            }
            std::memset(&n, 0, sizeof n);
        }
        occupied += 1;
    }
    // The entries met; one-shot holes among them sort to the end next time.
    count_ = occupied;
}
