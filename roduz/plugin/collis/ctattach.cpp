// Registration of the collision plug-in: its engine and atomic words, the
// tree slots of world sectors and geometries, and their stream handlers.
#include "rzpcollis.h"
#include "ctpriv.h"

#include "badevice.h"
#include "bachkbnd.h"
#include "bageomet.h"
#include "basector.h"
#include "baclump.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"

namespace {

// Attaches a collision tree to world sectors and geometries: RzpCollisAttach reserves the
// extension slots and keeps their offsets here, then registers the stream handlers under the same
// plug-in id. The read handlers lead into ReadTree, which fills a slot, and the write and size
// handlers fetch the tree back through SlotTree. These callbacks get their offset as an argument.
// The two slot accessors at the end use the stored sector and geometry offsets instead and return
// null while those are still -1.
RzInt32 engineOffset = -1;
RzInt32 atomicOffset = -1;
RzInt32 sectorOffset = -1;
RzInt32 geometryOffset = -1;
RzInt32 openCount = 0;

// Older streams name themselves by a first word of at most this value.
const RzUInt32 kOldFormLimit = 0x36000u;

void *EngineOpen(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzInt32) = 0;
    ++openCount;
    return object;
}

void *EngineClose(void *object, RzInt32, RzInt32) {
    if (openCount > 0) {
        --openCount;
    }
    return object;
}

void *AtomicConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzInt32) = 0;
    return object;
}

// The slot must start as null because ReadTree and TreeDestruct hand whatever it holds to
// RzpCollisTreeDestroy.
void *TreeConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, RzpCollisTree *) = nullptr;
    return object;
}

// The object owns the tree in its slot, so the tree goes when the object does.
void *TreeDestruct(void *object, RzInt32 offset, RzInt32) {
    RzpCollisTree **slot = RZ_EXT_DATA(object, offset, RzpCollisTree *);
    *slot = RzpCollisTreeDestroy(*slot);
    return object;
}

// The plug-in's sub-chunk: a version word, then the tree chunk, or the older
// form. Exactly `length` bytes are consumed on success. A tree that names
// triangles the object does not have fails the read.
RzByteStream *ReadTree(RzByteStream *stream, RzInt32 length, RzpCollisTree **slot, const RzBoundBox *oldBox,
                       RzInt32 objectTriangles) {
    // Tested while the length is still signed: a negative one would become a huge bound after the
    // cast below.
    if (length < 4) {
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    // The bound covers the whole sub-chunk, version word included. With a length of 100, 96 bytes
    // are left for the tree.
    RzChunkBound body = RzChunkBoundMake(stream, static_cast<RzUInt32>(length));
    RzUInt8 word[4];
    if (!RzChunkBoundRead(&body, word, 4)) {
        return nullptr;
    }
    const RzUInt32 version = RzLoadLE32(word);
    RzpCollisTree *tree = nullptr;
    // The limit itself still counts as old: 0x36000 takes the older form, 0x36001 the tree chunk.
    if (version > kOldFormLimit) {
        tree = RzpCollisTreeReadIn(&body);
        if (tree == nullptr) {
            return nullptr;
        }
    } else {
        RzBool dropped = RZ_FALSE;
        tree = RzpCollisTreeReadOldIn(&body, version, oldBox, &dropped);
        // A null tree with dropped set is not an error: the read goes on and leaves the object
        // without a tree.
        if (tree == nullptr && !dropped) {
            return nullptr;
        }
    }
    if (tree != nullptr && !RzpCollisTreeValid(tree, objectTriangles)) {
        RzpCollisTreeDestroy(tree);
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    // The slot is changed only after this last step that can fail, so a failed read keeps the tree
    // the object already had.
    if (!RzChunkBoundSkipRest(&body)) {
        RzpCollisTreeDestroy(tree);
        return nullptr;
    }
    // A second sub-chunk of the plug-in replaces the tree of the first.
    RzpCollisTreeDestroy(*slot);
    *slot = tree;
    return stream;
}

RzByteStream *WriteTree(RzByteStream *stream, const RzpCollisTree *tree) {
    if (RzByteStreamWriteUInt32(stream, RZ_LIBRARY_VERSION) == nullptr) {
        return nullptr;
    }
    return RzpCollisTreeWrite(tree, stream);
}

// Must match what WriteTree puts out: 4 bytes of version word, the chunk header, then the tree.
// Without a tree the size is 0.
RzInt32 TreeStreamSize(const RzpCollisTree *tree) {
    return tree != nullptr ? static_cast<RzInt32>(4 + RZ_CHUNK_HEADER_SIZE + RzpCollisTreeSize(tree)) : 0;
}

RzpCollisTree *SlotTree(const void *object, RzInt32 offset) {
    return *RZ_EXT_DATA(const_cast<void *>(object), offset, RzpCollisTree *);
}

// A sector stores its own bounding box, so the older form can use it directly.
RzByteStream *SectorRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    return ReadTree(stream, length, RZ_EXT_DATA(object, offset, RzpCollisTree *), &sector->geometryBox,
                    sector->triangleCount);
}

RzByteStream *SectorWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    return WriteTree(stream, SlotTree(object, offset));
}

RzInt32 SectorSize(const void *object, RzInt32 offset, RzInt32) { return TreeStreamSize(SlotTree(object, offset)); }

RzByteStream *GeometryRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(object);
    // Older streams leave the box out: the box around morph target 0's sphere.
    RzBoundBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // A centre of (1, 2, 3) with radius 2 gives the corners (3, 4, 5) and (-1, 0, 1). Without
    // morph targets the box stays a point at the origin.
    if (geometry->morphTargets != nullptr && geometry->morphTargetCount > 0) {
        const RzBoundSphere &s = geometry->morphTargets[0].sphere;
        box.maximum = RzV3d{s.centre.x + s.radius, s.centre.y + s.radius, s.centre.z + s.radius};
        box.minimum = RzV3d{s.centre.x - s.radius, s.centre.y - s.radius, s.centre.z - s.radius};
    }
    return ReadTree(stream, length, RZ_EXT_DATA(object, offset, RzpCollisTree *), &box, geometry->triangleCount);
}

RzByteStream *GeometryWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32 offset, RzInt32) {
    return WriteTree(stream, SlotTree(object, offset));
}

RzInt32 GeometrySize(const void *object, RzInt32 offset, RzInt32) { return TreeStreamSize(SlotTree(object, offset)); }

}  // namespace

RzBool RzpCollisAttach(void) {
    engineOffset = RzEngineAddExtension(4, RZP_COLLIS_PLUGIN_ID, EngineOpen, EngineClose);
    atomicOffset = RzDrawableAtomicAddExtension(4, RZP_COLLIS_PLUGIN_ID, AtomicConstruct, nullptr, nullptr);
    sectorOffset = RzBspSectorAddExtension(static_cast<RzInt32>(sizeof(RzpCollisTree *)), RZP_COLLIS_PLUGIN_ID,
                                           TreeConstruct, TreeDestruct, nullptr);
    geometryOffset = RzPolyGeometryAddExtension(static_cast<RzInt32>(sizeof(RzpCollisTree *)), RZP_COLLIS_PLUGIN_ID,
                                                TreeConstruct, TreeDestruct, nullptr);
    if (engineOffset <= 0 || atomicOffset <= 0 || sectorOffset < 0 || geometryOffset < 0) {
        return RZ_FALSE;
    }
    if (RzBspSectorAddStreamHandlers(RZP_COLLIS_PLUGIN_ID, SectorRead, SectorWrite, SectorSize) < 0 ||
        RzPolyGeometryAddStreamHandlers(RZP_COLLIS_PLUGIN_ID, GeometryRead, GeometryWrite, GeometrySize) < 0) {
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

// Returns the address of the slot, not the tree, so a non-null result can still point to a null
// tree. A tree stored through it belongs to the sector and is destroyed with it.
RzpCollisTree **RzpCollisSectorTreeSlot(RzBspSector *sector) {
    if (sector == nullptr || sectorOffset < 0) {
        return nullptr;
    }
    return RZ_EXT_DATA(sector, sectorOffset, RzpCollisTree *);
}

RzpCollisTree **RzpCollisGeometryTreeSlot(RzPolyGeometry *geometry) {
    if (geometry == nullptr || geometryOffset < 0) {
        return nullptr;
    }
    return RZ_EXT_DATA(geometry, geometryOffset, RzpCollisTree *);
}
