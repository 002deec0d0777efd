// Native device data streams: an instance record written as the body of the
// device-data extension and rebuilt from it.
//
// The body is written field by field in the record's 32-bit layout; pointers
// become words that only say whether the thing exists, material pointers
// become positions in the owner's material array. The live record is never
// changed while writing. Reading takes the whole payload into memory first
// and checks every size, count and index against it before anything is
// built.
#include "d3d9nativedata.h"

#include <d3d9.h>

#include <cstring>

#include "badevice.h"
#include "bageomet.h"
#include "bamatlst.h"
#include "basector.h"
#include "baworld.h"
#include "d3d9device.h"
#include "d3d9instance.h"
#include "d3d9vertexbuffer.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/baresour.h"
#include "plcore/bastream.h"

namespace {

const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x50D);
const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, 0x50D);
// Stamped on every struct chunk that WriteRecord produces; ReadBody accepts a range of versions
// through RzChunkVersionAccepted.
constexpr RzUInt32 kWriteVersion = 0x36003;
// Three 32-bit words, one 16-bit word and two bytes: 12 + 2 + 2 = 16. WriteStreamRecord and
// ReadStreamRecord must both keep to this layout.
constexpr RzUInt32 kStreamRecordBytes = 16;
// Two 16-bit fields and four single bytes, written separately so that the stored form does not
// rest on struct layout.
constexpr RzUInt32 kElementBytes = 8;
// A declaration holds at most 64 elements and the end element.
constexpr RzUInt32 kMaxElements = 65;

// Held as a plain pointer until RzD3D9NativeSetSectorWorld is called again, so it has to be reset
// before the world it names goes away.
RzBspWorld *sectorWorld = nullptr;

// With no world set, the engine instance must exist, because its current world is looked up afresh
// on each call.
RzBspWorld *SectorWorld() { return sectorWorld ? sectorWorld : RzEngineInstance->curWorld; }

RzUInt32 MaterialIndex(const RzMaterialArray *materials, const RzSurfaceMaterial *material) {
    const RzInt32 i = RzMaterialArrayFind(materials, material);
    // A material missing from the array becomes 0xFFFFFFFF, a position BuildRecord refuses because
    // it is not below the array's count.
    return i < 0 ? 0xFFFFFFFFu : static_cast<RzUInt32>(i);
}

// The record's declaration elements (the end element included); 0 without a
// declaration or when Direct3D will not say.
RzUInt32 ElementCount(const RzD3D9InstanceHeader *header) {
    if (!header->vertexDeclaration) return 0;
    UINT count = 0;
    // With a null element pointer GetDeclaration reports just the count, so no array is needed
    // yet.
    if (FAILED(header->vertexDeclaration->GetDeclaration(nullptr, &count))) return 0;
    return count;
}

// Widened to 64 bits before multiplying, so a large stride and vertex count cannot wrap into a
// small size. A stream without a buffer has no data bytes.
RzUInt64 StreamBytes(const RzD3D9InstanceHeader *header, const RzD3D9VertexStream &stream) {
    return stream.vertexBuffer ? static_cast<RzUInt64>(stream.stride) * header->totalVertexCount : 0;
}

// Must match what WriteRecord writes byte for byte: the result is the extension's size and, less
// the 12-byte chunk header, the length stored in the struct chunk. One mesh, three elements, three
// indices and one stream of three 24-byte vertices give d = 100, then 12 + 4 + 4 + 100 + 4 + 24 =
// 148, plus 6 for the indices, 16 + 72 for the first stream and 16 for the empty second one: 258.
RzUInt64 BodySize(const RzD3D9InstanceHeader *header) {
    const RzUInt64 d = RZ_D3D9_NATIVE_HEADER_BYTES + RZ_D3D9_NATIVE_MESH_BYTES * static_cast<RzUInt64>(header->meshCount);
    RzUInt64 size = 12 + 4 + 4 + d + 4 + kElementBytes * ElementCount(header);
    if (header->indexBuffer) size += 2 * static_cast<RzUInt64>(header->totalIndexCount);
    // Both stream records are counted, with or without a buffer, because the writer puts out both.
    for (const RzD3D9VertexStream &stream : header->streams) size += kStreamRecordBytes + StreamBytes(header, stream);
    return size;
}

// ---------------------------------------------------------------------------
// Writing

bool WriteStreamRecord(RzByteStream *stream, const RzD3D9VertexStream &s) {
    // The chain stops at the first write that fails. The buffer pointer is stored as 1 or 0, which
    // tells the reader whether vertex data follows.
    return RzByteStreamWriteUInt32(stream, s.vertexBuffer ? 1u : 0u) && RzByteStreamWriteUInt32(stream, s.offset) &&
           RzByteStreamWriteUInt32(stream, s.stride) && RzByteStreamWriteUInt16(stream, s.elementMask) &&
           RzByteStreamWrite(stream, &s.managed, 1) && RzByteStreamWrite(stream, &s.notOwned, 1);
}

// Writes in one forward pass. The early tests on size and element count come before any output; a
// failure after that leaves a partly written chunk in the stream, which the caller sees as null.
bool WriteRecord(RzByteStream *stream, RzArenaEntry *entry, const RzMaterialArray *materials) {
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    const RzUInt64 size = BodySize(header);
    // Lengths travel as signed 32-bit values in the size callbacks, so a larger body is refused.
    // Passing this test also means the 32-bit arithmetic for d below cannot wrap.
    if (size > 0x7FFFFFFFu) return false;
    const RzUInt32 d = RZ_D3D9_NATIVE_HEADER_BYTES + RZ_D3D9_NATIVE_MESH_BYTES * header->meshCount;
    const RzUInt32 e = ElementCount(header);
    // The reader needs at least the end element to make a declaration, so a record without one is
    // not written at all.
    if (e == 0) return false;
    // The chunk length leaves out the chunk's own 12-byte header, which BodySize counts.
    if (!RzByteStreamWriteChunkHeader(stream, RZ_CHUNK_STRUCT, static_cast<RzUInt32>(size - 12), kWriteVersion,
                                      0xFFFF) ||
        !RzByteStreamWriteUInt32(stream, RZ_D3D9_NATIVE_PLATFORM) || !RzByteStreamWriteUInt32(stream, d)) {
        return false;
    }
    // The 64-byte header block starts here: four words (16), two stream records (32) and the four
    // tail words (16). BuildRecord reads the fields back in the same order.
    const RzUInt32 words[4] = {header->serial, header->meshCount, header->indexBuffer ? 1u : 0u,
                               header->primitiveType};
    for (RzUInt32 w : words) {
        if (!RzByteStreamWriteUInt32(stream, w)) return false;
    }
    // The stream records are written here as part of the header block and again in front of the
    // vertex data; the reader keeps the values of the second copy.
    if (!WriteStreamRecord(stream, header->streams[0]) || !WriteStreamRecord(stream, header->streams[1])) return false;
    const RzUInt32 tail[4] = {header->useStreamOffsets, header->vertexDeclaration ? 1u : 0u, header->totalIndexCount,
                              header->totalVertexCount};
    for (RzUInt32 w : tail) {
        if (!RzByteStreamWriteUInt32(stream, w)) return false;
    }
    const RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    // Nine words per mesh make the 36 bytes that d was computed with, so adding a field here means
    // changing the mesh size and the reader too.
    for (RzUInt32 m = 0; m < header->meshCount; ++m) {
        const RzD3D9MeshInstance &mesh = meshes[m];
        // Vertex shaders belong to plug-in pipelines and are made again by
        // them; the stored record never names one.
        const RzUInt32 fields[9] = {mesh.indexCount,   mesh.minVertex,  MaterialIndex(materials, mesh.material),
                                    mesh.vertexAlpha,  0u,              mesh.baseVertex,
                                    mesh.vertexCount,  mesh.startIndex, mesh.primitiveCount};
        for (RzUInt32 w : fields) {
            if (!RzByteStreamWriteUInt32(stream, w)) return false;
        }
    }

    D3DVERTEXELEMENT9 elements[kMaxElements];
    UINT count = e;
    // The limit is tested before Direct3D fills the fixed array, and the second count must equal
    // the first because the body size was computed from it.
    if (e > kMaxElements || FAILED(header->vertexDeclaration->GetDeclaration(elements, &count)) || count != e) {
        return false;
    }
    if (!RzByteStreamWriteUInt32(stream, e)) return false;
    for (RzUInt32 i = 0; i < e; ++i) {
        const D3DVERTEXELEMENT9 &el = elements[i];
        const RzUInt8 bytes[4] = {el.Type, el.Method, el.Usage, el.UsageIndex};
        if (!RzByteStreamWriteUInt16(stream, el.Stream) || !RzByteStreamWriteUInt16(stream, el.Offset) ||
            !RzByteStreamWrite(stream, bytes, 4)) {
            return false;
        }
    }

    if (header->indexBuffer) {
        void *data = nullptr;
        // Offset and size of 0 lock the whole index buffer.
        if (FAILED(header->indexBuffer->Lock(0, 0, &data, 0))) return false;
        const bool ok = RzByteStreamWrite(stream, data, 2 * header->totalIndexCount) != nullptr;
        // Unlocked before the result is looked at, so a failed write does not leave the buffer
        // locked.
        header->indexBuffer->Unlock();
        if (!ok) return false;
    }
    for (const RzD3D9VertexStream &s : header->streams) {
        if (!WriteStreamRecord(stream, s)) return false;
        if (!s.vertexBuffer) continue;
        const RzUInt32 bytes = static_cast<RzUInt32>(StreamBytes(header, s));
        void *data = nullptr;
        // Just this record's part is locked. A managed stream can start at an offset inside its
        // buffer, as FillStream sets up, so locking from 0 would write out the wrong vertices.
        if (FAILED(s.vertexBuffer->Lock(s.offset, bytes, &data, D3DLOCK_NOSYSLOCK))) return false;
        const bool ok = RzByteStreamWrite(stream, data, bytes) != nullptr;
        s.vertexBuffer->Unlock();
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

// A bounded reader over the payload in memory.
struct Cursor {
    // The cursor points into memory it does not own; the payload must outlive it and every pointer
    // Bytes returns.
    const RzUInt8 *data;
    RzUInt32 size;
    RzUInt32 at;
    // Stays false once a read has failed, so a run of reads can be checked once at its end.
    bool ok;

    // The sum is made in 64 bits, so a huge count from the payload cannot wrap past the test.
    bool Has(RzUInt64 n) const { return ok && at + n <= size; }
    RzUInt32 U32() {
        // The comma expression clears ok and returns 0, so failed reads give zeros and do not move
        // the position.
        if (!Has(4)) return ok = false, 0;
        const RzUInt32 v = RzLoadLE32(data + at);
        at += 4;
        return v;
    }
    RzUInt16 U16() {
        if (!Has(2)) return ok = false, 0;
        const RzUInt16 v = RzLoadLE16(data + at);
        at += 2;
        return v;
    }
    RzUInt8 U8() {
        if (!Has(1)) return ok = false, 0;
        return data[at++];
    }
    // Returns a pointer into the payload without copying. The narrowing below is exact, because
    // Has has shown that n fits within the 32-bit size.
    const RzUInt8 *Bytes(RzUInt64 n) {
        if (!Has(n)) return ok = false, nullptr;
        const RzUInt8 *p = data + at;
        at += static_cast<RzUInt32>(n);
        return p;
    }
};

void ReadStreamRecord(Cursor &c, RzD3D9VertexStream &s, RzUInt32 *bufferWord) {
    *bufferWord = c.U32();
    // The stored word only says whether a buffer existed. The pointer stays null until FillStream
    // obtains a real one.
    s.vertexBuffer = nullptr;
    s.offset = c.U32();
    s.stride = c.U32();
    s.elementMask = c.U16();
    s.managed = c.U8();
    s.notOwned = c.U8();
}

// Fills one stream from the payload: a managed range for sectors and for
// geometries with fewer than two morph targets, else a dynamic buffer.
bool FillStream(Cursor &c, RzD3D9InstanceHeader *header, RzD3D9VertexStream &s, bool dynamic) {
    const RzUInt64 bytes64 = static_cast<RzUInt64>(s.stride) * header->totalVertexCount;
    // Checked before a buffer is asked for, and what makes the cast below exact: 32 bytes times
    // 0x10000000 vertices is 0x200000000, which would be 0 in 32 bits but is refused here as
    // larger than the payload.
    if (s.stride == 0 || header->totalVertexCount == 0 || !c.Has(bytes64)) return false;
    const RzUInt32 bytes = static_cast<RzUInt32>(bytes64);
    const RzUInt8 *source = c.Bytes(bytes);
    DWORD lockFlags = 0;
    // The stored ownership bytes describe the writer's buffers, so notOwned, managed and the
    // offset are replaced with what holds for the buffer obtained here.
    s.notOwned = 0;
    if (dynamic) {
        s.offset = 0;
        s.managed = 0;
        if (!RzD3D9DynamicBufferAcquire(bytes, &s.vertexBuffer)) return false;
        // The whole dynamic buffer is about to be overwritten, so its old contents can be
        // discarded. The managed branch leaves that flag out, since its buffer is handed out in
        // ranges.
        lockFlags = D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD;
    } else {
        s.managed = 1;
        if (!RzD3D9StaticVertexRangeAlloc(s.stride, bytes, &s.vertexBuffer, &s.offset)) {
            // Leaves no buffer pointer in the record that BuildRecord is about to free.
            s.vertexBuffer = nullptr;
            return false;
        }
        lockFlags = D3DLOCK_NOSYSLOCK;
    }
    void *data = nullptr;
    // On failure the buffer stays in the record, and the caller releases it by freeing the entry.
    if (FAILED(s.vertexBuffer->Lock(s.offset, bytes, &data, lockFlags))) return false;
    std::memcpy(data, source, bytes);
    s.vertexBuffer->Unlock();
    return true;
}

// Builds the record from the payload. The record (slot set) or null; on
// failure nothing is left.
RzArenaEntry *BuildRecord(Cursor &c, void *owner, RzArenaEntry **slot, const RzMaterialArray *materials,
                          bool dynamicStreams) {
    if (c.U32() != RZ_D3D9_NATIVE_PLATFORM) return nullptr;
    const RzUInt32 d = c.U32();
    // The block must hold the header and a whole number of meshes: d = 136 is 64 + 2 * 36, so two
    // meshes, while 130 is refused. It must also fit in the payload, which bounds the mesh count
    // and so the allocation below.
    if (!c.ok || d < RZ_D3D9_NATIVE_HEADER_BYTES || (d - RZ_D3D9_NATIVE_HEADER_BYTES) % RZ_D3D9_NATIVE_MESH_BYTES ||
        !c.Has(d)) {
        return nullptr;
    }
    const RzUInt32 meshCount = (d - RZ_D3D9_NATIVE_HEADER_BYTES) / RZ_D3D9_NATIVE_MESH_BYTES;
    // The block gets a cursor of its own, so that header and mesh reads cannot run on into the
    // declaration that follows it.
    Cursor in = {c.Bytes(d), d, 0, true};
    in.U32();  // serial
    // The stored count must agree with the one derived from the block's size, since the loops and
    // the allocation use the latter.
    if (in.U32() != meshCount) return nullptr;

    const RzUInt32 size = RzD3D9InstanceDataSize(meshCount);
    // The entry and its instance data share one allocation, with the header right where
    // RzD3D9InstanceHeaderOf looks for it.
    RzArenaEntry *entry = static_cast<RzArenaEntry *>(RzMalloc(sizeof(RzArenaEntry) + size, kRecordHint));
    if (!entry) return nullptr;
    // The zeros matter: buffers and declaration are null if building fails early, and mesh fields
    // that the body does not carry, such as vertexShader and twinFreePrimitives, start at 0.
    std::memset(entry, 0, sizeof(RzArenaEntry) + size);
    entry->size = size;
    entry->owner = owner;
    entry->ownerSlot = slot;
    entry->destroy = RzD3D9InstanceDestroy;
    *slot = entry;
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    // Every failure from here on goes through this, because the entry is already in the owner's
    // slot and may hold Direct3D objects.
    auto fail = [entry]() -> RzArenaEntry * {
        RzArenaEntryFree(entry);
        return nullptr;
    };

    // Back to the start: the first pass only looked at the mesh count.
    in.at = 0;
    header->serial = in.U32();
    header->meshCount = in.U32();
    const RzUInt32 indexWord = in.U32();
    header->primitiveType = in.U32();
    RzUInt32 bufferWords[2];
    // These values are provisional. The records in front of the vertex data overwrite them further
    // down.
    ReadStreamRecord(in, header->streams[0], &bufferWords[0]);
    ReadStreamRecord(in, header->streams[1], &bufferWords[1]);
    in.U32();  // use stream offsets: decided below
    in.U32();  // declaration: made from the elements
    header->totalIndexCount = in.U32();
    header->totalVertexCount = in.U32();
    const RzUInt32 vertices = header->totalVertexCount;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 m = 0; m < meshCount; ++m) {
        RzD3D9MeshInstance &mesh = meshes[m];
        mesh.indexCount = in.U32();
        mesh.minVertex = in.U32();
        const RzUInt32 material = in.U32();
        mesh.vertexAlpha = in.U32();
        const RzUInt32 shader = in.U32();
        mesh.baseVertex = in.U32();
        mesh.vertexCount = in.U32();
        mesh.startIndex = in.U32();
        mesh.primitiveCount = in.U32();
        // A shader word other than 0 would be a pointer from another run. Without a material array
        // no mesh can be accepted.
        if (shader != 0 || !materials || material >= static_cast<RzUInt32>(materials->count)) return fail();
        mesh.material = RzMaterialArrayGet(materials, static_cast<RzInt32>(material));
        // Added in 64 bits, so that a first vertex of 0xFFFFFFFF with a count of 2 does not wrap
        // to 1 and pass.
        if (static_cast<RzUInt64>(mesh.minVertex) + mesh.vertexCount > vertices) return fail();
        if (indexWord && static_cast<RzUInt64>(mesh.startIndex) + mesh.indexCount > header->totalIndexCount) {
            return fail();
        }
    }
    // The index block is there exactly when the index-buffer word says so,
    // as the writer decided; a word without indices cannot be built.
    if (!in.ok || (indexWord && header->totalIndexCount == 0)) return fail();

    const RzUInt32 e = c.U32();
    // The upper bound protects the fixed array below, and the size test comes before any element
    // is read.
    if (!c.ok || e < 1 || e > kMaxElements || !c.Has(static_cast<RzUInt64>(e) * kElementBytes)) return fail();
    D3DVERTEXELEMENT9 elements[kMaxElements];
    for (RzUInt32 i = 0; i < e; ++i) {
        elements[i].Stream = c.U16();
        elements[i].Offset = c.U16();
        elements[i].Type = c.U8();
        elements[i].Method = c.U8();
        elements[i].Usage = c.U8();
        elements[i].UsageIndex = c.U8();
    }
    // The list must end with the end element and hold no other.
    for (RzUInt32 i = 0; i < e; ++i) {
        // Direct3D finds the end of the list by its end element, so one that is missing or comes
        // early would make it read too many or too few elements.
        if ((elements[i].Type == D3DDECLTYPE_UNUSED) != (i == e - 1)) return fail();
    }
    if (elements[e - 1].Stream != 0xFF) return fail();
    if (!RzD3D9AcquireVertexDeclaration(elements, &header->vertexDeclaration)) return fail();

    if (indexWord) {
        const RzUInt8 *indices = c.Bytes(2 * static_cast<RzUInt64>(header->totalIndexCount));
        // If the indices are short, the buffer is not created at all.
        if (!indices || !RzD3D9NewIndexBuffer16(header->totalIndexCount, &header->indexBuffer)) return fail();
        void *data = nullptr;
        if (FAILED(header->indexBuffer->Lock(0, 0, &data, 0))) return fail();
        std::memcpy(data, indices, 2 * header->totalIndexCount);
        header->indexBuffer->Unlock();
    }

    RzUInt32 filled = 0;
    RzInt32 onlyStream = -1;
    for (RzInt32 i = 0; i < 2; ++i) {
        RzD3D9VertexStream &s = header->streams[i];
        RzD3D9VertexStream read = {};
        RzUInt32 word = 0;
        ReadStreamRecord(c, read, &word);
        if (!c.ok) return fail();
        // Replaces what the header block said about this stream, with the buffer pointer still
        // null.
        s = read;
        if (!word) {
            // The offset and stride stay as read, but a stream without a buffer must not claim to
            // own a managed range.
            s.managed = 0;
            s.notOwned = 0;
            continue;
        }
        if (!FillStream(c, header, s, dynamicStreams)) return fail();
        ++filled;
        onlyStream = i;
    }
    // A record without vertex data cannot be drawn, so it counts as a failure even if everything
    // else was read.
    if (filled == 0) return fail();

    if (filled == 1) {
        // One stream: it is bound without its offset, so every draw starts at
        // the offset's vertex in whichever stream holds the data.
        const RzD3D9VertexStream &s = header->streams[onlyStream];
        header->useStreamOffsets = 0;
        // The stored base vertex belonged to the writer's buffer, so it is worked out again for
        // the new one. With an offset of 4800, a stride of 24 and a first vertex of 10 it becomes
        // 200 + 10 = 210.
        for (RzUInt32 m = 0; m < meshCount; ++m) meshes[m].baseVertex = s.offset / s.stride + meshes[m].minVertex;
    } else {
        const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
        header->useStreamOffsets = (caps && (caps->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET)) ? 1u : 0u;
        // Two streams may lie at different vertex positions in their buffers, which one base
        // vertex cannot express, so the offsets are left to the stream binding.
        for (RzUInt32 m = 0; m < meshCount; ++m) meshes[m].baseVertex = meshes[m].minVertex;
    }
    return entry;
}

// Reads the struct chunk's payload into scratch memory and builds the record.
bool ReadBody(RzByteStream *stream, RzUInt32 length, void *owner, RzArenaEntry **slot,
              const RzMaterialArray *materials, bool dynamicStreams) {
    RzUInt32 payload = 0;
    RzUInt32 version = 0;
    // A length below 12 cannot even hold the chunk header.
    if (length < 12 || !RzByteStreamSeekChunk(stream, RZ_CHUNK_STRUCT, &payload, &version)) return false;
    if (!RzChunkVersionAccepted(version)) {
        RzErrorSetCommon(RZ_ERR_BAD_VERSION);
        return false;
    }
    // Keeps a chunk that claims too much from reading into whatever follows this extension.
    if (payload > length - 12) return false;
    // At least one byte is requested, so that an empty payload is not taken for a failed
    // allocation; BuildRecord then refuses it.
    RzUInt8 *scratch = static_cast<RzUInt8 *>(RzMalloc(payload ? payload : 1, kScratchHint));
    if (!scratch) return false;
    bool ok = RzByteStreamReadRequired(stream, scratch, payload) != nullptr;
    if (ok) {
        // The old record is freed only after the whole payload has been read, and before
        // BuildRecord puts the new entry in the same slot.
        if (*slot) RzArenaEntryFree(*slot);
        Cursor c = {scratch, payload, 0, true};
        ok = BuildRecord(c, owner, slot, materials, dynamicStreams) != nullptr;
    }
    // Needed on both outcomes. The record keeps nothing that points into the scratch memory, as
    // indices and vertices were copied into device buffers.
    RzEngineFree(scratch);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometries

RzInt32 RzD3D9NativeGeometrySize(const RzPolyGeometry *geometry) {
    if (!geometry || !(geometry->flags & RZ_GEOMETRY_NATIVE) || !geometry->arenaEntry) return 0;
    const RzUInt64 size = BodySize(RzD3D9InstanceHeaderOf(geometry->arenaEntry));
    // The result is signed, so a body too large for it counts as 0; WriteRecord refuses the same
    // size.
    return size > 0x7FFFFFFFu ? 0 : static_cast<RzInt32>(size);
}

RzByteStream *RzD3D9NativeGeometryWrite(RzByteStream *stream, const RzPolyGeometry *geometry) {
    if (!geometry || !(geometry->flags & RZ_GEOMETRY_NATIVE) || !geometry->arenaEntry) return stream;
    return WriteRecord(stream, geometry->arenaEntry, &geometry->materials) ? stream : nullptr;
}

RzPolyGeometry *RzD3D9NativeGeometryRead(RzByteStream *stream, RzUInt32 length, RzPolyGeometry *geometry) {
    // The morph target count and the material array must be set up before this runs, since they
    // decide the kind of buffer and which material positions are valid.
    const bool dynamic = geometry->morphTargetCount >= 2;
    return ReadBody(stream, length, geometry, &geometry->arenaEntry, &geometry->materials, dynamic) ? geometry
                                                                                                   : nullptr;
}

// ---------------------------------------------------------------------------
// World sectors

void RzD3D9NativeSetSectorWorld(RzBspWorld *world) { sectorWorld = world; }

RzInt32 RzD3D9NativeSectorSize(const RzBspSector *sector) {
    RzBspWorld *world = SectorWorld();
    // The native flag is tested on the world, because a sector's format is that of its world.
    if (!sector || !world || !(world->flags & RZ_GEOMETRY_NATIVE) || !sector->arenaEntry) return 0;
    const RzUInt64 size = BodySize(RzD3D9InstanceHeaderOf(sector->arenaEntry));
    return size > 0x7FFFFFFFu ? 0 : static_cast<RzInt32>(size);
}

RzByteStream *RzD3D9NativeSectorWrite(RzByteStream *stream, const RzBspSector *sector) {
    RzBspWorld *world = SectorWorld();
    if (!sector || !world || !(world->flags & RZ_GEOMETRY_NATIVE) || !sector->arenaEntry) return stream;
    return WriteRecord(stream, sector->arenaEntry, &world->materials) ? stream : nullptr;
}

RzBspSector *RzD3D9NativeSectorRead(RzByteStream *stream, RzUInt32 length, RzBspSector *sector) {
    RzBspWorld *world = SectorWorld();
    // Without a world there are no materials, and BuildRecord then fails at the first mesh.
    const RzMaterialArray *materials = world ? &world->materials : nullptr;
    return ReadBody(stream, length, sector, &sector->arenaEntry, materials, false) ? sector : nullptr;
}

// ---------------------------------------------------------------------------
// Extension stream callbacks

RzByteStream *RzD3D9NativeGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    // Tested before the cast, which would turn a negative length into a huge one and defeat the
    // bound in ReadBody.
    if (length < 0) return nullptr;
    return RzD3D9NativeGeometryRead(stream, static_cast<RzUInt32>(length), static_cast<RzPolyGeometry *>(object))
               ? stream
               : nullptr;
}

RzByteStream *RzD3D9NativeGeometryStreamWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    // The length passed in is ignored, because WriteRecord works out the size itself.
    return RzD3D9NativeGeometryWrite(stream, static_cast<const RzPolyGeometry *>(object));
}

RzInt32 RzD3D9NativeGeometryStreamSize(const void *object, RzInt32, RzInt32) {
    return RzD3D9NativeGeometrySize(static_cast<const RzPolyGeometry *>(object));
}

RzByteStream *RzD3D9NativeSectorStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    // The same guard as for geometries: a negative length must not become a large unsigned one.
    if (length < 0) return nullptr;
    return RzD3D9NativeSectorRead(stream, static_cast<RzUInt32>(length), static_cast<RzBspSector *>(object))
               ? stream
               : nullptr;
}

RzByteStream *RzD3D9NativeSectorStreamWrite(RzByteStream *stream, RzInt32, const void *object, RzInt32, RzInt32) {
    return RzD3D9NativeSectorWrite(stream, static_cast<const RzBspSector *>(object));
}

RzInt32 RzD3D9NativeSectorStreamSize(const void *object, RzInt32, RzInt32) {
    return RzD3D9NativeSectorSize(static_cast<const RzBspSector *>(object));
}
