// The transparency list: up to 150 TransNode entries, sorted by projected
// depth (nearest first) and drawn after the world. Entries are added and
// removed through the world messages (worldmessages.h); removal clears an
// entry in place and the next render packs the list.
#ifndef TRANSLIST_H
#define TRANSLIST_H

#include <cstdint>

#include "transnode.h"

struct RzCamera;
struct RzClumpModel;
struct RzDrawableAtomic;

class TransList {
public:
    static constexpr int kCapacity = 150;

    // Empty entries, count 0; the next refusal is logged again.
    void Clear();

    // Appends the node unless an entry already holds its object. A null
    // object adds nothing. When the list is full a cleared entry below the
    // count is reused; with none, the node is dropped (false), and the first
    // node so dropped since the list was cleared is logged.
    bool AddNode(const TransNode &node);
    // Every entry holding the object runs its removal callback (when set)
    // and is cleared. Null does nothing.
    void RemoveNode(const void *object);
    // An atomic drawn by its own render callback: flags 0, the additive form
    // when its blend word is 1; its "in list" bit is set, "visible" cleared.
    // Null or an atomic already held adds nothing.
    bool AddAtomic(RzDrawableAtomic *atomic);
    // Clears the atomic's entry and its two bits; no removal callback.
    // Nothing when no entry holds it.
    void RemoveAtomic(RzDrawableAtomic *atomic);
    // The atomic forms over every atomic of the clump.
    void AddClump(RzClumpModel *clump);
    void RemoveClump(RzClumpModel *clump);

    // Sorts the first count entries nearest first through the camera's view
    // matrix and depth scale and shift; empty entries, and entries whose
    // depth cannot be computed (no position, or z = 0 / not finite), go after
    // the others in a total order.
    void Sort(const RzCamera *camera);
    // Draws the entries in order: before each, setState (data) runs; then the
    // render callback; a one-shot entry then runs its removal callback and is
    // cleared. The count becomes the number of non-empty entries met
    // (one-shot entries included, so their holes sort to the end next time).
    void Draw(RzCamera *camera, void (*setState)(void *), void *data);

    int Count() const { return count_; }
    const TransNode &Entry(int index) const { return nodes_[index]; }

private:
    int FindObject(const void *object) const;
    // The index a new entry goes to, or −1 when the list is full.
    int FreeSlot();

    int count_ = 0;
    bool refusalLogged_ = false;
    TransNode nodes_[kCapacity] = {};
};

// The depth key of a node through the camera: zScale / z + zShift of its
// view-space position. False (key untouched) for an empty node, a node
// without position, or a depth that is not finite.
bool TransNodeDepth(const TransNode &node, const RzCamera *camera, float *key);

// The render callbacks of atomic entries: draw the atomic when the sector walk
// marked it visible this frame (bit 1), then clear that bit; the additive form
// draws with source alpha / one.
void TransAtomicRender(RzCamera *camera, void *atomic);
void TransAtomicRenderAdditive(RzCamera *camera, void *atomic);

#endif
