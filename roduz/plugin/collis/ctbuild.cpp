// Collision trees: the record and its layout, the tree chunk (0x2C) and the
// older stream form, and the shape check every read tree passes before a
// query may walk it.
#include "rzpcollis.h"
#include "ctpriv.h"

#include "bachkbnd.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"

namespace {

// Converts collision trees between their stored bytes and a single heap block. Both read paths
// compare the counts with the bytes left in the bound before they allocate, then fill the nodes,
// the older form's leaf words and the map in stream order, and hand the result to
// RzpCollisTreeValid. A failure after allocation frees the half-filled block and gives null. The
// writer puts out the newer form, so its offsets and the newer reader's have to change together.
// References name nodes by index, which is why node order is kept on both sides.
const RzUInt32 kStructBytes = 36;  // flags, box minimum, box maximum, two counts
// Two halves of 8 bytes, left then right: a packed reference word followed by the split value of
// that side.
const RzUInt32 kNodeBytes = 16;
// Leaf words of the older form above this name more triangles than a leaf
// may hold.
const RzUInt32 kOldLeafWordLimit = 0xEFFFFFu;
// Kind byte that marks a child as an inner node in the older form; OldRef translates it to
// RZP_COLLIS_KIND_INNER.
const RzUInt32 kOldInnerKind = 2;

// Returns false so that a caller can record the error and fail in one step, as in ok = Corrupt().
bool Corrupt() {
    RzErrorSetCommon(RZ_ERR_STREAM_READ);
    return false;
}

// Unpacks axis from bits 0 to 7, kind from bits 8 to 15 and index from bits 16 to 31. The word
// 0x00050304 gives axis 4, kind 3, index 5: a leaf of three triangles starting at position 5.
RzpCollisNodeRef RefFromWord(RzUInt32 word) {
    RzpCollisNodeRef ref;
    ref.axis = static_cast<RzUInt8>(word);
    ref.kind = static_cast<RzUInt8>(word >> 8);
    ref.index = static_cast<RzUInt16>(word >> 16);
    return ref;
}

// Exact inverse of RefFromWord. The casts come before the shifts because a 16-bit index would
// otherwise be promoted to a signed int, and 0x8000 or more shifted by 16 does not fit there.
RzUInt32 WordFromRef(const RzpCollisNodeRef &ref) {
    return static_cast<RzUInt32>(ref.axis) | (static_cast<RzUInt32>(ref.kind) << 8) |
           (static_cast<RzUInt32>(ref.index) << 16);
}

// Whether a body bound can still hold n bytes (an unbounded one: as many as
// its stream can tell it holds).
bool Fits(const RzChunkBound *body, RzUInt64 n) { return n <= RzChunkBoundAvailable(body); }

// Reads the map of a tree as 32-bit (older form) or 16-bit words through a
// small buffer.
bool ReadMap(RzChunkBound *body, RzpCollisTree *tree, RzUInt32 wordBytes) {
    RzUInt8 buffer[256];
    // 64 words per piece in the older form, 128 in the newer one. With no triangles the loop below
    // does not run, and the map counts as read.
    const RzUInt32 perPiece = sizeof buffer / wordBytes;
    for (RzUInt32 done = 0; done < tree->triangleCount;) {
        RzUInt32 n = tree->triangleCount - done;
        if (n > perPiece) {
            n = perPiece;
        }
        if (!RzChunkBoundRead(body, buffer, n * wordBytes)) {
            return false;
        }
        for (RzUInt32 i = 0; i < n; ++i) {
            // Map entries are 16 bits wide in memory, so a 32-bit word keeps its low half.
            tree->triangleMap[done + i] = wordBytes == 4 ? static_cast<RzUInt16>(RzLoadLE32(buffer + 4 * i))
                                                         : RzLoadLE16(buffer + 2 * i);
        }
        done += n;
    }
    return true;
}

}  // namespace

RzpCollisTree *RzpCollisTreeReadIn(RzChunkBound *container) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(container, RZP_COLLIS_CHUNK_TREE, &length, nullptr)) {
        return nullptr;
    }
    // The length found by each seek bounds the next level: the tree chunk limits the search for
    // the struct chunk, and the struct chunk limits the record, the nodes and the map.
    RzChunkBound chunk = RzChunkBoundMake(container->stream, length);
    if (!RzChunkBoundSeek(&chunk, RZ_CHUNK_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    RzChunkBound body = RzChunkBoundMake(chunk.stream, length);
    RzUInt8 record[kStructBytes];
    if (!RzChunkBoundRead(&body, record, kStructBytes)) {
        return nullptr;
    }
    // Offsets in the record: flags at 0, box minimum at 4, box maximum at 16, triangle count at
    // 28, node count at 32. RzpCollisTreeWrite stores the same layout.
    const RzUInt32 flags = RzLoadLE32(record);
    RzBoundBox box;
    box.minimum = RzV3d{RzLoadLEReal(record + 4), RzLoadLEReal(record + 8), RzLoadLEReal(record + 12)};
    box.maximum = RzV3d{RzLoadLEReal(record + 16), RzLoadLEReal(record + 20), RzLoadLEReal(record + 24)};
    const RzUInt16 triangles = static_cast<RzUInt16>(RzLoadLE32(record + 28));
    const RzUInt16 nodes = static_cast<RzUInt16>(RzLoadLE32(record + 32));
    // The map adds 2 bytes per triangle to what must still be in the body. For 3 nodes and 10
    // triangles that is 48 + 20 = 68 bytes.
    const bool map = (flags & RZP_COLLIS_TREE_MAP) != 0;
    // Counts that the chunk cannot hold fail before anything is allocated.
    if (!Fits(&body, static_cast<RzUInt64>(kNodeBytes) * nodes + (map ? 2u * triangles : 0u))) {
        Corrupt();
        return nullptr;
    }
    RzpCollisTree *tree = RzpCollisTreeCreate(triangles, nodes, &box, flags);
    if (tree == nullptr) {
        return nullptr;
    }
    // The tree exists from here on, so failures are gathered in ok and leave through the one exit
    // that frees it.
    bool ok = true;
    for (RzUInt32 i = 0; ok && i < nodes; ++i) {
        RzUInt8 bytes[kNodeBytes];
        ok = RzChunkBoundRead(&body, bytes, kNodeBytes) != 0;
        if (ok) {
            // References are stored unchecked here; nothing follows them until the whole tree has
            // passed the shape check.
            RzpCollisNode &node = tree->nodes[i];
            node.left = RefFromWord(RzLoadLE32(bytes));
            node.leftValue = RzLoadLEReal(bytes + 4);
            node.right = RefFromWord(RzLoadLE32(bytes + 8));
            node.rightValue = RzLoadLEReal(bytes + 12);
        }
    }
    // The order matters: the map follows the nodes directly, and the struct body is finished
    // before the chunk around it. Skipping the rest leaves the stream behind data this reader does
    // not use.
    ok = ok && (!map || ReadMap(&body, tree, 2)) && RzChunkBoundSkipRest(&body) && RzChunkBoundSkipRest(&chunk);
    // The object's triangle count is not known here, so -1 leaves out that comparison and checks
    // the shape alone.
    if (ok && !RzpCollisTreeValid(tree, -1)) {
        ok = Corrupt();
    }
    if (!ok) {
        return RzpCollisTreeDestroy(tree);
    }
    return tree;
}

namespace {

// The older form's leaves are filled from one word each, in depth-first,
// left-first order; the walk checks the shape as it goes so that a bad
// index, a cycle or a runaway depth cannot send it astray.
enum class LeafResult { Ok, Failed, Dropped };

// Needs at least one node, and all nodes already loaded, because their inner kinds decide where
// the next leaf word belongs. Dropped is kept apart from Failed so that the caller can tell an
// oversized leaf from a broken stream.
LeafResult ReadOldLeaves(RzChunkBound *body, RzpCollisTree *tree) {
    struct Pending {
        RzpCollisNodeRef *ref;
        RzInt32 depth;  // of the node the reference belongs to
    };
    // Each inner node takes one entry off and puts two on, so the stack grows by one per level and
    // stays within the depth limit plus two.
    Pending stack[RZP_COLLIS_MAX_DEPTH + 2];
    // One bit for each possible 16-bit index, 8192 bytes in all. Index 10 is bit 2 of byte 1.
    RzUInt8 seen[(0x10000 + 7) / 8] = {};
    RzInt32 top = 0;
    // The root counts as visited from the start, so a child that points back to node 0 is caught
    // as a cycle.
    seen[0] = 1;
    // Right is pushed before left so that left is popped first, which is the order of the leaf
    // words in the stream.
    stack[top++] = Pending{&tree->nodes[0].right, 1};
    stack[top++] = Pending{&tree->nodes[0].left, 1};
    while (top > 0) {
        const Pending p = stack[--top];
        if (p.ref->kind == RZP_COLLIS_KIND_INNER) {
            // Checked before the node is touched: the index must exist, must not have been reached
            // before, and its parent must lie above the depth limit.
            const RzUInt32 index = p.ref->index;
            if (index >= tree->nodeCount || (seen[index >> 3] & (1u << (index & 7))) ||
                p.depth >= RZP_COLLIS_MAX_DEPTH) {
                Corrupt();
                return LeafResult::Failed;
            }
            seen[index >> 3] = static_cast<RzUInt8>(seen[index >> 3] | (1u << (index & 7)));
            if (top + 2 > static_cast<RzInt32>(sizeof stack / sizeof stack[0])) {
                Corrupt();
                return LeafResult::Failed;
            }
            stack[top++] = Pending{&tree->nodes[index].right, p.depth + 1};
            stack[top++] = Pending{&tree->nodes[index].left, p.depth + 1};
            continue;
        }
        RzUInt8 bytes[4];
        if (!RzChunkBoundRead(body, bytes, 4)) {
            return LeafResult::Failed;
        }
        const RzUInt32 word = RzLoadLE32(bytes);
        // The limit leaves at most 0xEF in the count byte, so the narrowing below loses no bits. A
        // word of 0x00F00000 is already over it.
        if (word > kOldLeafWordLimit) {
            RzErrorSet(RZP_COLLIS_PLUGIN_ID, RZP_COLLIS_ERR_BAD_LEAF);
            return LeafResult::Dropped;
        }
        // The high half is the triangle count and the low half the first position: 0x00030007 is
        // three triangles from position 7. The axis stays as OldRef set it, since the queries read
        // the split axis from the left reference even when that child is a leaf.
        p.ref->kind = static_cast<RzUInt8>(word >> 16);
        p.ref->index = static_cast<RzUInt16>(word);
    }
    return LeafResult::Ok;
}

// A child that is not inner gets kind 0 for now; ReadOldLeaves later overwrites its kind and
// index.
RzpCollisNodeRef OldRef(RzUInt32 kind, RzUInt32 axis, RzUInt32 index) {
    RzpCollisNodeRef ref;
    ref.axis = static_cast<RzUInt8>(axis);
    ref.kind = static_cast<RzUInt8>(kind == kOldInnerKind ? RZP_COLLIS_KIND_INNER : 0);
    ref.index = static_cast<RzUInt16>(index);
    return ref;
}

}  // namespace

// Lays the tree, its nodes and its map out in one zeroed block, so a single free releases them
// all. The box is copied and must not be null. Nodes and map entries are left for the caller to
// fill.
RzpCollisTree *RzpCollisTreeCreate(RzUInt16 triangleCount, RzUInt16 nodeCount, const RzBoundBox *box,
                                   RzUInt32 flags) {
    const bool map = (flags & RZP_COLLIS_TREE_MAP) != 0;
    std::size_t bytes = sizeof(RzpCollisTree);
    if (nodeCount != 0) {
        // Up to 15 bytes may be lost in aligning the nodes to 16, and one more in aligning the map
        // to 2. These sums have to follow the pointer steps further down.
        bytes += 15 + sizeof(RzpCollisNode) * nodeCount;
    }
    if (map) {
        bytes += 2u * triangleCount + 1;
    }
    RzUInt8 *block = static_cast<RzUInt8 *>(RzCalloc(1, bytes, RZP_COLLIS_TREE_HINT));
    if (block == nullptr) {
        return RzErrorNull<RzpCollisTree>(RZ_ERR_NO_MEMORY);
    }
    RzpCollisTree *tree = reinterpret_cast<RzpCollisTree *>(block);
    // The map bit and a non-null triangleMap go together: size and writer test the bit, while the
    // shape check and the queries test the pointer.
    tree->flags = flags;
    tree->boxMax = box->maximum;
    tree->boxMin = box->minimum;
    tree->triangleCount = triangleCount;
    tree->nodeCount = nodeCount;
    RzUIntPtr next = reinterpret_cast<RzUIntPtr>(block + sizeof(RzpCollisTree));
    tree->nodes = nullptr;
    if (nodeCount != 0) {
        next = RZ_ALIGN_UP(next, static_cast<RzUIntPtr>(16));
        tree->nodes = reinterpret_cast<RzpCollisNode *>(next);
        next += sizeof(RzpCollisNode) * nodeCount;
    }
    tree->triangleMap = map ? reinterpret_cast<RzUInt16 *>(RZ_ALIGN_UP(next, static_cast<RzUIntPtr>(2))) : nullptr;
    return tree;
}

// Accepts null and returns null, so an error path can free and return in one statement.
RzpCollisTree *RzpCollisTreeDestroy(RzpCollisTree *tree) {
    if (tree != nullptr) {
        RzEngineFree(tree);
    }
    return nullptr;
}

// The length of the tree chunk without its own header: 48 covers the inner struct header and the
// 36-byte record. With 3 nodes and 10 mapped triangles it is 48 + 48 + 20 = 116.
RzUInt32 RzpCollisTreeSize(const RzpCollisTree *tree) {
    RzUInt32 length = 48 + kNodeBytes * tree->nodeCount;
    if (tree->flags & RZP_COLLIS_TREE_MAP) {
        length += 2u * tree->triangleCount;
    }
    return length;
}

RzByteStream *RzpCollisTreeWrite(const RzpCollisTree *tree, RzByteStream *stream) {
    // Both headers carry their length ahead of the data, so the size must match exactly what is
    // written below. On a failure the bytes already written are not taken back.
    const RzUInt32 length = RzpCollisTreeSize(tree);
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZP_COLLIS_CHUNK_TREE, length) == nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, length - RZ_CHUNK_HEADER_SIZE) == nullptr) {
        return nullptr;
    }
    RzUInt8 record[kStructBytes];
    RzStoreLE32(record, tree->flags);
    RzStoreLEReal(record + 4, tree->boxMin.x);
    RzStoreLEReal(record + 8, tree->boxMin.y);
    RzStoreLEReal(record + 12, tree->boxMin.z);
    RzStoreLEReal(record + 16, tree->boxMax.x);
    RzStoreLEReal(record + 20, tree->boxMax.y);
    RzStoreLEReal(record + 24, tree->boxMax.z);
    RzStoreLE32(record + 28, tree->triangleCount);
    RzStoreLE32(record + 32, tree->nodeCount);
    if (RzByteStreamWrite(stream, record, kStructBytes) == nullptr) {
        return nullptr;
    }
    // Nodes go out in index order because the references are indices into this array.
    for (RzUInt32 i = 0; i < tree->nodeCount; ++i) {
        const RzpCollisNode &node = tree->nodes[i];
        RzUInt8 bytes[kNodeBytes];
        RzStoreLE32(bytes, WordFromRef(node.left));
        RzStoreLEReal(bytes + 4, node.leftValue);
        RzStoreLE32(bytes + 8, WordFromRef(node.right));
        RzStoreLEReal(bytes + 12, node.rightValue);
        if (RzByteStreamWrite(stream, bytes, kNodeBytes) == nullptr) {
            return nullptr;
        }
    }
    if (tree->flags & RZP_COLLIS_TREE_MAP) {
        for (RzUInt32 i = 0; i < tree->triangleCount; ++i) {
            if (RzByteStreamWriteUInt16(stream, tree->triangleMap[i]) == nullptr) {
                return nullptr;
            }
        }
    }
    return stream;
}

RzpCollisTree *RzpCollisTreeRead(RzByteStream *stream) {
    return RzpCollisTreeReadBounded(stream, RZ_CHUNK_UNBOUNDED);
}

RzpCollisTree *RzpCollisTreeReadBounded(RzByteStream *stream, RzUInt32 length) {
    RzChunkBound container = RzChunkBoundMake(stream, length);
    return RzpCollisTreeReadIn(&container);
}

// The caller has already taken the first word from the stream, so length counts what follows it.
RzpCollisTree *RzpCollisTreeReadOld(RzByteStream *stream, RzUInt32 length, RzUInt32 firstWord,
                                    const RzBoundBox *box, RzBool *dropped) {
    RzChunkBound body = RzChunkBoundMake(stream, length);
    return RzpCollisTreeReadOldIn(&body, firstWord, box, dropped);
}

RzpCollisTree *RzpCollisTreeReadOldIn(RzChunkBound *bound, RzUInt32 firstWord, const RzBoundBox *box,
                                      RzBool *dropped) {
    *dropped = RZ_FALSE;
    RzChunkBound &body = *bound;
    // The first word is the node count plus one: 1 means no nodes, 0x10000 means 65535, and
    // anything above does not fit the 16-bit count.
    if (firstWord == 0 || firstWord - 1 > 0xFFFFu) {
        Corrupt();
        return nullptr;
    }
    const RzUInt16 nodes = static_cast<RzUInt16>(firstWord - 1);
    RzUInt8 bytes[16];
    if (!RzChunkBoundRead(&body, bytes, 4)) {
        return nullptr;
    }
    const RzUInt16 triangles = static_cast<RzUInt16>(RzLoadLE32(bytes));
    // At least the nodes, one leaf word (or the one skipped word) and the map.
    const RzUInt64 needed = 16ull * nodes + 4ull + 4ull * triangles;
    // For 2 nodes and 5 triangles this asks for 32 + 4 + 20 = 56 bytes. It is a lower bound, since
    // two nodes have three leaf words; the later reads still have to succeed.
    if (!Fits(&body, needed)) {
        Corrupt();
        return nullptr;
    }
    RzpCollisTree *tree = RzpCollisTreeCreate(triangles, nodes, box, RZP_COLLIS_TREE_MAP);
    if (tree == nullptr) {
        return nullptr;
    }
    bool ok = true;
    for (RzUInt32 i = 0; ok && i < nodes; ++i) {
        ok = RzChunkBoundRead(&body, bytes, 16) != 0;
        if (!ok) {
            break;
        }
        // The first word holds the right kind in its low byte, then the left kind, then the axis.
        // The second holds the left index in its high half and the right index in its low half. A
        // first word of 0x00040200 splits on axis 4 with an inner node on the left and a leaf on
        // the right.
        const RzUInt32 type = RzLoadLE32(bytes);
        const RzUInt32 indices = RzLoadLE32(bytes + 4);
        const RzUInt32 axis = (type >> 16) & 0xFFu;
        RzpCollisNode &node = tree->nodes[i];
        node.left = OldRef((type >> 8) & 0xFFu, axis | 1u, indices >> 16);
        node.right = OldRef(type & 0xFFu, axis, indices & 0xFFFFu);
        node.leftValue = RzLoadLEReal(bytes + 8);
        node.rightValue = RzLoadLEReal(bytes + 12);
    }
    if (ok && nodes != 0) {
        const LeafResult leaves = ReadOldLeaves(&body, tree);
        if (leaves == LeafResult::Dropped) {
            *dropped = RZ_TRUE;
            // Reading stops at the oversized leaf, so the remaining leaf words and the map are
            // still unread.
            return RzpCollisTreeDestroy(tree);
        }
        ok = leaves == LeafResult::Ok;
    } else if (ok) {
        // Without nodes one word still stands before the map; it has to be consumed or the map
        // would start one entry early.
        ok = RzChunkBoundRead(&body, bytes, 4) != 0;
    }
    ok = ok && ReadMap(&body, tree, 4);
    if (ok && !RzpCollisTreeValid(tree, -1)) {
        ok = Corrupt();
    }
    if (!ok) {
        return RzpCollisTreeDestroy(tree);
    }
    return tree;
}

// Proves what the queries rely on: inner indices in range, depth within the limit, leaf runs
// inside the triangle count. A negative objectTriangles leaves the object's own count out of it.
RzBool RzpCollisTreeValid(const RzpCollisTree *tree, RzInt32 objectTriangles) {
    if (tree == nullptr) {
        return RZ_FALSE;
    }
    if (tree->triangleMap != nullptr) {
        for (RzUInt32 p = 0; p < tree->triangleCount; ++p) {
            if (objectTriangles >= 0 && tree->triangleMap[p] >= objectTriangles) {
                return RZ_FALSE;
            }
        }
    } else if (objectTriangles >= 0 && tree->triangleCount > objectTriangles) {
        // Without a map, positions are themselves triangle indices, so comparing the count is
        // enough.
        return RZ_FALSE;
    }
    if (tree->nodeCount == 0) {
        return RZ_TRUE;
    }
    // Every inner node is reached at most once, so the walk is linear in the
    // node count and a cycle or a shared subtree is caught.
    struct Pending {
        RzUInt16 index;
        RzInt32 depth;
    };
    Pending stack[RZP_COLLIS_MAX_DEPTH + 2];
    RzUInt8 seen[(0x10000 + 7) / 8] = {};
    RzInt32 top = 0;
    stack[top++] = Pending{0, 1};
    while (top > 0) {
        const Pending p = stack[--top];
        // The test is made when an entry is popped, so a node named by two parents is pushed twice
        // and rejected the second time.
        if (seen[p.index >> 3] & (1u << (p.index & 7))) {
            return RZ_FALSE;
        }
        seen[p.index >> 3] = static_cast<RzUInt8>(seen[p.index >> 3] | (1u << (p.index & 7)));
        const RzpCollisNode &node = tree->nodes[p.index];
        // All mask bits set names none of the three axes. The left reference alone is tested
        // because the queries take the axis from there.
        if ((node.left.axis & RZP_COLLIS_AXIS_MASK) == RZP_COLLIS_AXIS_MASK) {
            return RZ_FALSE;
        }
        const RzpCollisNodeRef *children[2] = {&node.right, &node.left};
        for (const RzpCollisNodeRef *child : children) {
            if (child->kind == RZP_COLLIS_KIND_INNER) {
                if (child->index >= tree->nodeCount || p.depth >= RZP_COLLIS_MAX_DEPTH ||
                    top >= static_cast<RzInt32>(sizeof stack / sizeof stack[0])) {
                    return RZ_FALSE;
                }
                stack[top++] = Pending{child->index, p.depth + 1};
            } else if (static_cast<RzUInt32>(child->index) + child->kind > tree->triangleCount) {
                // A leaf of kind 3 at index 7 needs at least 10 triangles. The sum is made in 32
                // bits, so a high index cannot wrap round.
                return RZ_FALSE;
            }
        }
    }
    return RZ_TRUE;
}
