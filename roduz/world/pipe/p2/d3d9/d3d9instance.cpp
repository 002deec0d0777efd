// The Direct3D 9 instancer: instance records in the resource arena, their
// index buffers, their destruction, and the list of geometries whose dynamic
// vertex buffers need refilling after a device reset.
#include "d3d9instance.h"

#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "bamesh.h"
#include "basector.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "rzwldids.h"

// Records made outside the arena and the restore list's pool.
static const RzMemoryHint kInstanceHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x50D);

// Mesh-set flag: the meshes are not indexed (each mesh's count is the number
// of vertices it takes, one after another).
#define RZ_MESHSET_UNINDEXED 0x100u

// ---------------------------------------------------------------------------
// Primitive types

static const RzUInt32 kPrimitiveMap[] = {
    0,
    D3DPT_LINELIST,
    D3DPT_LINESTRIP,
    D3DPT_TRIANGLELIST,
    D3DPT_TRIANGLESTRIP,
    D3DPT_TRIANGLEFAN,
    D3DPT_POINTLIST,
};
static_assert(sizeof(kPrimitiveMap) / sizeof(kPrimitiveMap[0]) == 7, "one entry per engine primitive type");

// Maps an engine primitive to its D3DPT value, for example 4 to D3DPT_TRIANGLESTRIP. Out-of-range
// input gives 0, as does primitive 0, and PrimitiveCount turns that type into zero primitives.
RzUInt32 RzD3D9PrimitiveTypeOf(RzInt32 enginePrimitive) {
    if (enginePrimitive < 0 || enginePrimitive >= 7) {
        return 0;
    }
    return kPrimitiveMap[enginePrimitive];
}

// Primitives drawn from n indices (or vertices).
static RzUInt32 PrimitiveCount(RzUInt32 primitiveType, RzUInt32 n) {
    // Incomplete primitives are dropped by the integer division: 8 indices make 2 list triangles
    // but 6 strip triangles. The checks before subtracting keep a count of 0 or 1 from wrapping to
    // a huge unsigned number.
    switch (primitiveType) {
    case D3DPT_LINELIST:
        return n / 2;
    case D3DPT_LINESTRIP:
        return n > 0 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST:
        return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n > 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

// Triangles of the object a strip set may expand to.
static RzUInt64 ObjectTriangleCount(void *object, RzUInt32 kind) {
    if (kind == RZ_D3D9_OBJECT_SECTOR) {
        return static_cast<RzBspSector *>(object)->triangleCount;
    }
    if (kind == RZ_D3D9_OBJECT_ATOMIC) {
        const RzPolyGeometry *geometry = static_cast<RzDrawableAtomic *>(object)->geometry;
        // A missing geometry or a negative count gives 0. The 64-bit result lets the caller
        // multiply by three without overflow.
        return geometry != nullptr && geometry->triangleCount > 0 ? static_cast<RzUInt64>(geometry->triangleCount)
                                                                   : 0;
    }
    // Three times this value is 4294967295, so strips of an object of another kind are not turned
    // into lists unless their index counts add up to more than that.
    return 0x55555555u;
}

// ---------------------------------------------------------------------------
// Records

static RzArenaEntry *NewRecord(void *owner, RzArenaEntry **slot, RzUInt32 size, RzBool outsideArena) {
    if (!outsideArena) {
        return RzArenaEntryAlloc(owner, slot, size, RzD3D9InstanceDestroy);
    }
    // One block holds the entry and the record's data of size bytes.
    RzArenaEntry *entry = static_cast<RzArenaEntry *>(RzMalloc(sizeof(RzArenaEntry) + size, kInstanceHint));
    if (entry == nullptr) {
        // The slot is cleared on failure so that the owner is not left with a pointer to an
        // earlier record.
        if (slot != nullptr) {
            *slot = nullptr;
        }
        return RzErrorNull<RzArenaEntry>(RZ_ERR_NO_MEMORY);
    }
    // No list link marks a record made outside the arena. Owner and slot are
    // kept so that freeing it clears the owner's slot as for arena entries.
    entry->link.next = nullptr;
    entry->link.prev = nullptr;
    entry->size = size;
    entry->owner = owner;
    entry->ownerSlot = slot;
    entry->destroy = RzD3D9InstanceDestroy;
    if (slot != nullptr) {
        *slot = entry;
    }
    return entry;
}

// Writes one mesh's indices at dst (room for `room` indices) and returns how
// many were written.
static RzUInt32 WriteMeshIndices(RzUInt16 *dst, RzUInt32 room, const RzMaterialMesh &mesh, RzUInt32 minVertex,
                                 bool stripToList) {
    // A mesh without indices writes nothing, and its record then gets zero primitives.
    if (mesh.indices == nullptr) {
        return 0;
    }
    if (stripToList) {
        return RzD3D9StripToList(dst, room, mesh.indices, mesh.indexCount, minVertex);
    }
    // Limits the copy to the space left in the locked buffer, since these counts come from the
    // mesh and not from the buffer.
    const RzUInt32 n = mesh.indexCount < room ? mesh.indexCount : room;
    if (minVertex == 0) {
        std::memcpy(dst, mesh.indices, n * sizeof(RzUInt16));
    } else {
        for (RzUInt32 i = 0; i < n; ++i) {
            // Indices are stored relative to the mesh's smallest vertex: with minVertex 300 the
            // indices 300, 305, 302 become 0, 5, 2. The draw has to add minVertex back through the
            // base vertex.
            dst[i] = static_cast<RzUInt16>(mesh.indices[i] - minVertex);
        }
    }
    return n;
}

// Makes a record in steps: allocate and zero it, size and fill the index buffer, describe each
// mesh, then let the instance callback build the vertex streams. Any failure after the allocation
// frees the entry and returns null, so a caller never gets a half-built record. The record belongs
// to the owner's slot, and outsideArena only changes where its memory comes from.
RzArenaEntry *RzD3D9Instance(void *object, void *owner, RzUInt32 objectKind, RzArenaEntry **slot,
                             const RzMeshSet *meshSet, RzD3D9InstanceCallback instance, RzBool outsideArena) {
    if (meshSet == nullptr) {
        return RzErrorNull<RzArenaEntry>(RZ_ERR_NULL_ARGUMENT);
    }
    const RzUInt32 meshCount = meshSet->meshCount;
    const RzUInt32 size = RzD3D9InstanceDataSize(meshCount);
    RzArenaEntry *entry = NewRecord(owner, slot, size, outsideArena);
    if (entry == nullptr) {
        return nullptr;
    }
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // Must come before any exit that frees the entry: RzD3D9InstanceDestroy decides by null
    // pointers what there is to release. It also makes the optional fields, such as the twin-free
    // ranges, start out as absent.
    std::memset(header, 0, size);
    // The atomic node compares this with the mesh set's serial to tell whether the record still
    // matches the meshes.
    header->serial = meshSet->serial;
    header->meshCount = meshCount;
    header->objectKind = objectKind;

    const RzMaterialMesh *meshes = RzMeshSetMeshes(meshSet);
    const bool indexed = (meshSet->flags & RZ_MESHSET_UNINDEXED) == 0;
    const RzInt32 enginePrimitive = RzMeshSetPrimitiveType(meshSet->flags & 0xFFu);
    header->primitiveType = RzD3D9PrimitiveTypeOf(enginePrimitive);

    bool stripToList = false;
    bool twinRoom = false;
    RzUInt16 *locked = nullptr;
    if (indexed) {
        // Summed in 64 bits so that large mesh counts cannot wrap and slip under the size limit
        // below.
        RzUInt64 total = 0;
        for (RzUInt32 i = 0; i < meshCount; ++i) {
            total += meshes[i].indexCount;
        }
        // Engine primitive 4 is the triangle strip. An object of 10 triangles needs 30 list
        // indices: strips totalling 40 indices are expanded to a list, strips totalling 25 are
        // kept. The changed primitive type also turns on sorting and the twin-free lists below.
        if (enginePrimitive == 4) {
            const RzUInt64 listSize = 3 * ObjectTriangleCount(object, objectKind);
            if (total > listSize) {
                stripToList = true;
                total = listSize;
                header->primitiveType = D3DPT_TRIANGLELIST;
            }
        }
        // A 16-bit index buffer larger than this cannot be asked for.
        if (total > 0x7FFFFFFFu) {
            RzArenaEntryFree(entry);
            return RzErrorNull<RzArenaEntry>(RZ_ERR_NO_MEMORY);
        }
        // A triangle list gets room for its meshes once more after them, for
        // the lists without twins.
        twinRoom = header->primitiveType == D3DPT_TRIANGLELIST && total <= 0x3FFFFFFFu;
        if (total != 0) {
            void *data = nullptr;
            // twinRoom is only set up to 0x3FFFFFFF indices, so the doubled capacity is at most
            // 0x7FFFFFFE and fits the cast to 32 bits.
            const RzUInt64 capacity = twinRoom ? 2 * total : total;
            if (!RzD3D9NewIndexBuffer16(static_cast<RzUInt32>(capacity), &header->indexBuffer) ||
                FAILED(header->indexBuffer->Lock(0, 0, &data, 0))) {
                // Without indices the meshes cannot be drawn as their counts
                // say: fail, and the next render tries again.
                RzArenaEntryFree(entry);
                return RzErrorNull<RzArenaEntry>(RZ_ERR_NO_MEMORY);
            }
            // Counts only the first half when there is twin room. It bounds the writing of the
            // meshes' own indices and later the reading in RzD3D9GenerateTangents.
            header->totalIndexCount = static_cast<RzUInt32>(total);
            locked = static_cast<RzUInt16 *>(data);
        }
    }

    RzD3D9MeshInstance *records = RzD3D9InstanceMeshes(header);
    RzUInt32 runningVertex = 0;
    RzUInt32 written = 0;
    for (RzUInt32 i = 0; i < meshCount; ++i) {
        const RzMaterialMesh &mesh = meshes[i];
        RzD3D9MeshInstance &record = records[i];
        // Meshes without indices take consecutive runs of vertices: counts of 12 and 30 give the
        // first vertices 0 and 12.
        if (!indexed) {
            record.vertexCount = mesh.indexCount;
            record.minVertex = runningVertex;
            runningVertex += mesh.indexCount;
        } else if (mesh.indices != nullptr) {
            // Gives the span of vertices used, not the number of different ones: indices from 300
            // to 305 give vertexCount 6 and minVertex 300. It has to run before WriteMeshIndices,
            // which subtracts minVertex.
            RzD3D9IndexRange(mesh.indices, mesh.indexCount, &record.vertexCount, &record.minVertex);
        }
        record.material = mesh.material;
        RzUInt32 n = mesh.indexCount;
        if (locked != nullptr) {
            record.startIndex = written;
            // Room is what the earlier meshes left over. The count written can differ from the
            // mesh's own count, because expanding a strip skips degenerate triangles, so the
            // record takes n from here.
            n = WriteMeshIndices(locked + written, header->totalIndexCount - written, mesh, record.minVertex,
                                 stripToList);
            if (header->primitiveType == D3DPT_TRIANGLELIST) {
                // Triangles over the same three corners have equal sort keys and end up side by
                // side, which the twin pass below relies on since it compares only neighbours.
                // Strips and fans are left alone because their order defines the triangles.
                RzD3D9SortTriangles(locked + written, n);
            }
            record.indexCount = n;
            written += n;
        }
        record.primitiveCount = PrimitiveCount(header->primitiveType, n);
    }
    if (locked != nullptr && twinRoom) {
        // After every mesh's own indices, so that what the instance keeps
        // of its index buffer (totalIndexCount) stays the meshes' lists.
        for (RzUInt32 i = 0; i < meshCount; ++i) {
            RzD3D9MeshInstance &record = records[i];
            // Reads the finished list of the mesh and writes behind all lists. A copy is never
            // longer than its source, so the copies together fit into the second half of the
            // buffer.
            const RzUInt32 kept = RzD3D9CopyWithoutTwins(locked + written, locked + record.startIndex,
                                                         record.indexCount);
            // A copy is kept only if it is shorter than the original and not empty. Otherwise
            // written does not move and the next mesh overwrites it. A mesh of 36 indices with 6
            // twins keeps 18 indices and 6 primitives.
            if (kept != 0 && kept < record.indexCount) {
                record.twinFreeStart = written;
                record.twinFreePrimitives = kept / 3;
                written += kept;
            }
        }
    }
    if (locked != nullptr) {
        // Has to happen before the instance callback, because tangent generation locks this buffer
        // again for reading.
        header->indexBuffer->Unlock();
    }

    if (instance != nullptr && !instance(object, header, RZ_FALSE)) {
        RzArenaEntryFree(entry);
        return nullptr;
    }
    return entry;
}

// Static ranges go back with the size computed again from stride and vertex count, since no byte
// size is stored. A dynamic buffer is released only when it starts at offset 0 and is not marked
// notOwned. Zeroing each stream makes a second call do nothing.
void RzD3D9InstanceReleaseStreams(RzD3D9InstanceHeader *header) {
    for (RzD3D9VertexStream &stream : header->streams) {
        if (stream.vertexBuffer != nullptr) {
            if (stream.managed) {
                RzD3D9StaticVertexRangeFree(stream.stride, stream.stride * header->totalVertexCount,
                                            stream.vertexBuffer, stream.offset);
            } else if (stream.offset == 0 && !stream.notOwned) {
                RzD3D9DynamicBufferRelease(stream.vertexBuffer);
            }
        }
        std::memset(&stream, 0, sizeof(stream));
    }
}

// Each pointer is tested and cleared, so the function also handles records whose building stopped
// halfway. The streams need the header's vertex count, which is still intact here.
void RzD3D9InstanceDestroy(RzArenaEntry *entry) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    if (header->restoreGeometry != nullptr) {
        // A tracked geometry is written to after a device reset, so the list must not outlive the
        // record's interest in it.
        RzD3D9UntrackForRestore(header->restoreGeometry);
        header->restoreGeometry = nullptr;
    }
    if (header->indexBuffer != nullptr) {
        RzD3D9ReleaseInterface(header->indexBuffer);
        header->indexBuffer = nullptr;
    }
    if (header->vertexDeclaration != nullptr) {
        RzD3D9ReleaseVertexDeclaration(header->vertexDeclaration);
        header->vertexDeclaration = nullptr;
    }
    RzD3D9InstanceReleaseStreams(header);
}

// ---------------------------------------------------------------------------
// Restore list

namespace {

// The geometry is only referred to, not owned; freeing an entry leaves it alone.
struct RestoreEntry {
    RzPolyGeometry *geometry;
    RestoreEntry *next;
};

// The pool is created by the first tracked geometry. chained holds the restore callback that was
// installed before this one.
struct RestoreList {
    RzEntryPool *pool;
    RestoreEntry *head;
    RzD3D9RestoreCallback chained;
};

RestoreList gRestore = {nullptr, nullptr, nullptr};

}  // namespace

// A geometry is listed once, because RzD3D9UntrackForRestore removes only the first match. If
// memory runs out the function returns quietly and the geometry stays untracked.
void RzD3D9TrackForRestore(RzPolyGeometry *geometry) {
    if (geometry == nullptr || RzD3D9IsTrackedForRestore(geometry)) {
        return;
    }
    if (gRestore.pool == nullptr) {
        gRestore.pool = RzEntryPoolNew(sizeof(RestoreEntry), 128, 0, kInstanceHint);
        if (gRestore.pool == nullptr) {
            return;  // simply not tracked
        }
    }
    RestoreEntry *entry = static_cast<RestoreEntry *>(RzEntryPoolAlloc(gRestore.pool, kInstanceHint));
    if (entry == nullptr) {
        return;
    }
    entry->geometry = geometry;
    entry->next = gRestore.head;
    gRestore.head = entry;
}

void RzD3D9UntrackForRestore(RzPolyGeometry *geometry) {
    // Walking the links instead of the entries lets the head and a later entry be removed by the
    // same assignment. A geometry that is not listed changes nothing.
    for (RestoreEntry **link = &gRestore.head; *link != nullptr; link = &(*link)->next) {
        if ((*link)->geometry == geometry) {
            RestoreEntry *gone = *link;
            *link = gone->next;
            RzEntryPoolFree(gRestore.pool, gone);
            return;
        }
    }
}

RzBool RzD3D9IsTrackedForRestore(const RzPolyGeometry *geometry) {
    for (const RestoreEntry *entry = gRestore.head; entry != nullptr; entry = entry->next) {
        if (entry->geometry == geometry) {
            return RZ_TRUE;
        }
    }
    return RZ_FALSE;
}

// Refills nothing itself. It marks each listed geometry as fully locked, and the next render of an
// atomic using it sees the flags and re-instances. The earlier callback runs first.
void RzD3D9RestoreTracked(void) {
    if (gRestore.chained != nullptr) {
        gRestore.chained();
    }
    for (RestoreEntry *entry = gRestore.head; entry != nullptr; entry = entry->next) {
        entry->geometry->lockFlags = RZ_GEOMETRY_LOCK_ALL;
    }
}

void RzD3D9SetChainedRestoreCallback(RzD3D9RestoreCallback callback) { gRestore.chained = callback; }

void RzD3D9RestoreTrackedInstall(void) {
    const RzD3D9RestoreCallback current = RzD3D9GetDeviceRestoreCallback();
    // Without this test a second installation would store the function as its own chained
    // callback, and a device restore would then recurse without end.
    if (current != RzD3D9RestoreTracked) {
        gRestore.chained = current;
        RzD3D9SetDeviceRestoreCallback(RzD3D9RestoreTracked);
    }
}

// The next pointer is read before the entry returns to the pool. Setting the pool to null lets a
// later RzD3D9TrackForRestore create a new one; the chained callback is left as it is.
void RzD3D9RestoreListDestroy(void) {
    while (gRestore.head != nullptr) {
        RestoreEntry *gone = gRestore.head;
        gRestore.head = gone->next;
        RzEntryPoolFree(gRestore.pool, gone);
    }
    if (gRestore.pool != nullptr) {
        RzEntryPoolDelete(gRestore.pool);
        gRestore.pool = nullptr;
    }
}

RzInt32 RzD3D9GenerateTangents(RzInt32 type, void *dst, const RzV3d *positions, const RzV2d *uv,
                               const RzD3D9InstanceHeader *header, RzInt32 stride) {
    const RzInt32 count = static_cast<RzInt32>(header->totalVertexCount);
    // Zeroed because tangents are added up per vertex over all triangles that share it. At least
    // one element is requested, so an empty record does not ask for zero bytes.
    RzV3d *sums = static_cast<RzV3d *>(
        RzCalloc(count > 0 ? static_cast<std::size_t>(count) : 1, sizeof(RzV3d), RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0x50D)));
    if (sums == nullptr) {
        RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        return 0;
    }
    // Without an index buffer nothing is accumulated, and the zero sums are packed as they are.
    if (header->indexBuffer != nullptr && header->totalIndexCount > 0) {
        void *data = nullptr;
        if (FAILED(header->indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            RzEngineFree(sums);
            RzErrorSetCommon(RZ_ERR_NO_MEMORY);
            return 0;
        }
        const RzUInt16 *indices = static_cast<const RzUInt16 *>(data);
        const RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(const_cast<RzD3D9InstanceHeader *>(header));
        for (RzUInt32 m = 0; m < header->meshCount; ++m) {
            const RzD3D9MeshInstance &mesh = meshes[m];
            // Compared by subtraction so that start plus count cannot wrap. With 100 indices in
            // total, a mesh starting at 90 with 20 indices is skipped, because only 10 remain.
            if (mesh.startIndex > header->totalIndexCount ||
                mesh.indexCount > header->totalIndexCount - mesh.startIndex) {
                continue;
            }
            // minVertex is passed along because the stored indices are relative to it while
            // positions, uv and sums cover the whole geometry. The twin-free copies are not
            // visited, so no triangle is counted a second time through them.
            RzD3D9AccumulateTangents(sums, count, positions, uv, indices + mesh.startIndex, mesh.indexCount,
                                     header->primitiveType, mesh.minVertex);
        }
        header->indexBuffer->Unlock();
    }
    const RzInt32 size = RzD3D9PackTangents(type, dst, sums, count, stride);
    RzEngineFree(sums);
    return size;
}
