// Instance records of skinned atomics: whether a vertex shader or the
// processor blends the skin, the vertex elements and streams (blend weights
// and bone indices for the shader, positions and normals where the processor
// writes them every frame), and the filling of the streams.
#include <algorithm>
#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "d3d9usage.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "plcore/baerr.h"
#include "rzphanim.h"
#include "rzpskind3d9.h"

namespace {

// Builds and fills the vertex streams of one atomic's instance record. A first instance decides
// whether the skin is shader-skinned, lays out elements in one or two streams, acquires a
// declaration and buffers, then packs the geometry's arrays into them. A reinstance skips the
// layout and repacks only the channels named by the geometry's lock flags. The choice kept in the
// skin's hardwareSkinned field steers both layout and filling, so it has to be set before either
// runs. Filling reads the element offsets and types back from the declaration.
const RzUInt32 kMaxElements = 16;

// Counts the leading sets that have data and stops at the first null: with sets 0 and 2 filled but
// set 1 null the result is 1. Code that loops below this count can use texCoords[j] without a null
// test.
RzInt32 TexSetCount(const RzPolyGeometry *geometry) {
    RzInt32 n = std::min<RzInt32>(std::max<RzInt32>(geometry->texCoordSetCount, 0), RZ_GEOMETRY_MAX_TEXCOORD_SETS);
    for (RzInt32 j = 0; j < n; ++j)
        if (geometry->texCoords[j] == nullptr) return j;
    return n;
}

// The flag alone is not enough, because the packing reads the normals array of morph target 0.
bool HasNormals(const RzPolyGeometry *geometry) {
    return (geometry->flags & RZ_GEOMETRY_NORMALS) && geometry->morphTargets && geometry->morphTargets[0].normals;
}

bool HasPrelit(const RzPolyGeometry *geometry) {
    return (geometry->flags & RZ_GEOMETRY_PRELIT) && geometry->prelit != nullptr;
}

// The parts of a vertex the geometry has: usage flags naming anything else
// are ignored, so that no stream is left without elements.
RzUInt32 AvailableParts(const RzPolyGeometry *geometry) {
    RzUInt32 parts = RZ_D3D9_USAGE_POSITIONS;
    if (HasNormals(geometry)) parts |= RZ_D3D9_USAGE_NORMALS;
    if (HasPrelit(geometry)) parts |= RZ_D3D9_USAGE_COLOURS;
    const RzInt32 sets = TexSetCount(geometry);
    for (RzInt32 j = 0; j < sets; ++j) parts |= RZ_D3D9_USAGE_TEXCOORDS(j);
    // Tangents are generated from texture coordinates, so they need at least one set.
    if (sets > 0) parts |= RZ_D3D9_USAGE_TANGENTS;
    return parts;
}

// Appends vertex elements while stride[stream] doubles as the next free offset: after a 12-byte
// FLOAT3 position the following element of that stream starts at 12. The strides, masks and count
// must therefore start at zero.
struct Layout {
    D3DVERTEXELEMENT9 *elements;
    RzUInt32 count;
    RzUInt32 *stride;
    RzUInt16 *mask;
    void Add(RzUInt32 stream, RzInt32 type, BYTE usage, BYTE usageIndex, RzUInt32 maskBit) {
        D3DVERTEXELEMENT9 &e = elements[count++];
        e.Stream = static_cast<WORD>(stream);
        e.Offset = static_cast<WORD>(stride[stream]);
        e.Type = static_cast<BYTE>(type);
        e.Method = D3DDECLMETHOD_DEFAULT;
        e.Usage = usage;
        e.UsageIndex = usageIndex;
        stride[stream] += static_cast<RzUInt32>(RzD3D9DeclTypeSize(type));
        // Tangents, blend weights and bone indices are added with bit 0, so they leave the mask
        // unchanged and never cause a stream to be refilled by themselves.
        mask[stream] = static_cast<RzUInt16>(mask[stream] | maskBit);
    }
};

// A skin the renderer can use: one with arrays for every vertex of the geometry.
RzpSkinData *UsableSkin(const RzPolyGeometry *geometry) {
    RzpSkinData *skin = RzpSkinOfGeometry(geometry);
    // A skin whose vertex count differs from the geometry's gives null, and the atomic is then
    // laid out and filled as if it had no skin.
    return skin && skin->dataBlock && skin->vertexCount == geometry->vertexCount ? skin : nullptr;
}


// Mapped addresses of the two streams. Null means the stream is not locked, and both the channel
// writers and Unlock rely on that.
struct Locks {
    RzUInt8 *data[2] = {nullptr, nullptr};
    bool dynamicSpace[2] = {false, false};
};

// Skips streams that were not locked and clears each pointer afterwards, so it also serves to back
// out when only the first of two locks succeeded.
void Unlock(RzD3D9InstanceHeader *header, Locks &locks) {
    for (int s = 0; s < 2; ++s) {
        if (!locks.data[s]) continue;
        if (locks.dynamicSpace[s])
            RzD3D9DynamicSpaceUnlock(header->streams[s].vertexBuffer);
        else
            header->streams[s].vertexBuffer->Unlock();
        locks.data[s] = nullptr;
    }
}

// Returns null when the layout has no such element; the target lambda in the fill accepts that
// null, which makes the channel drop out.
const D3DVERTEXELEMENT9 *Find(const D3DVERTEXELEMENT9 *elements, RzUInt32 count, BYTE usage, BYTE index) {
    for (RzUInt32 i = 0; i < count; ++i)
        if (elements[i].Usage == usage && elements[i].UsageIndex == index) return &elements[i];
    return nullptr;
}

}  // namespace

RzUInt32 RzpSkinD3D9Elements(const RzPolyGeometry *geometry, const RzpSkinData *skin, RzBool shaderSkinned,
                             RzUInt32 usage, RzBool twoStreams, RzUInt32 declTypes, D3DVERTEXELEMENT9 *elements,
                             RzUInt32 stride[2], RzUInt16 mask[2]) {
    Layout layout = {elements, 0, stride, mask};
    stride[0] = stride[1] = 0;
    mask[0] = mask[1] = 0;
    // With two streams, parts named in usage go to stream 0 and the others to stream 1. With one
    // stream both choices give 0, so the same code serves both cases.
    const RzUInt32 last = twoStreams ? 1 : 0;
    auto streamFor = [&](RzUInt32 bits) { return (usage & bits) ? 0u : last; };
    const RzInt32 sets = TexSetCount(geometry);
    const RzInt32 vectorType = RzpSkinNormalType(declTypes);
    if (shaderSkinned) {
        layout.Add(streamFor(RZ_D3D9_USAGE_POSITIONS), RZ_DECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0,
                   RZ_D3D9_ELEMENT_POSITIONS);
        if (HasNormals(geometry))
            layout.Add(streamFor(RZ_D3D9_USAGE_NORMALS), vectorType, D3DDECLUSAGE_NORMAL, 0, RZ_D3D9_ELEMENT_NORMALS);
        // Only the shader layout gets tangents, and only when usage asks for them.
        if ((usage & RZ_D3D9_USAGE_TANGENTS) && sets > 0)
            layout.Add(streamFor(0xFF2u), vectorType, D3DDECLUSAGE_TANGENT, 0, 0);
    } else {
        // The processor writes positions and normals into stream 0.
        layout.Add(0, RZ_DECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, RZ_D3D9_ELEMENT_POSITIONS);
        if (HasNormals(geometry))
            layout.Add(0, RZ_DECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, RZ_D3D9_ELEMENT_NORMALS);
    }
    if (HasPrelit(geometry))
        layout.Add(streamFor(RZ_D3D9_USAGE_COLOURS), RZ_DECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0,
                   RZ_D3D9_ELEMENT_COLOURS);
    for (RzInt32 j = 0; j < sets; ++j) {
        // The shader layout picks a type from the coordinate values and the device's declaration
        // types; the other layout keeps plain FLOAT2.
        const RzInt32 type =
            shaderSkinned ? RzD3D9PickTexCoordType(reinterpret_cast<const RzV2d *>(geometry->texCoords[j]),
                                                   geometry->vertexCount, declTypes)
                          : RZ_DECLTYPE_FLOAT2;
        layout.Add(streamFor(RZ_D3D9_USAGE_TEXCOORDS(j)), type, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(j),
                   RZ_D3D9_ELEMENT_TEXCOORDS(j));
    }
    if (shaderSkinned && skin) {
        // With a single weight per vertex only the bone index is stored. Both elements go in the
        // last stream, since they are written only by a full fill.
        if (skin->maxWeights > 1)
            layout.Add(last, RzpSkinBlendWeightType(skin->maxWeights, declTypes), D3DDECLUSAGE_BLENDWEIGHT, 0, 0);
        layout.Add(last, RzpSkinBlendIndexType(skin->maxWeights, declTypes), D3DDECLUSAGE_BLENDINDICES, 0, 0);
    }
    // Parts were added in a fixed order that can alternate between streams, such as 0, 1, 0;
    // sorting groups them as 0, 0, 1. Offsets are already assigned, so the sort does not move any
    // data within a vertex.
    std::stable_sort(elements, elements + layout.count, [](const D3DVERTEXELEMENT9 &a, const D3DVERTEXELEMENT9 &b) {
        return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
    });
    elements[layout.count] = D3DDECL_END();
    return layout.count;
}

// Drops the old resources, chooses the layout, acquires the declaration, then finds room for each
// stream and sets the meshes' base vertices. It writes no vertex data. If a stream fails after the
// declaration was acquired, the declaration stays in the header and the next build releases it.
RzBool RzpSkinD3D9BuildStreams(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header, RzBool cpu) {
    RzPolyGeometry *geometry = atomic->geometry;
    const RzpSkinData *skin = UsableSkin(geometry);
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzUInt32 declTypes = caps->DeclTypes;
    const bool streamOffsets = (caps->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0;

    // The old streams, declaration and restore tracking go first, because the code below
    // overwrites the header fields that refer to them.
    RzD3D9InstanceReleaseStreams(header);
    if (header->vertexDeclaration) {
        RzD3D9ReleaseVertexDeclaration(header->vertexDeclaration);
        header->vertexDeclaration = nullptr;
    }
    if (header->restoreGeometry) {
        RzD3D9UntrackForRestore(header->restoreGeometry);
        header->restoreGeometry = nullptr;
    }
    // A negative count becomes 0, which the byte check below turns into a failure.
    header->totalVertexCount = static_cast<RzUInt32>(std::max<RzInt32>(geometry->vertexCount, 0));

    const bool shaderSkinned = skin && skin->hardwareSkinned;
    // Without a skeleton (cpu false) the vertices are not blended, so the stream need not be a
    // per-frame target.
    const bool cpuSkinned = skin && !shaderSkinned && cpu;
    const bool dynamicTarget = cpuSkinned && !RzpSkinD3D9StaticTarget(skin, RZ_FALSE);
    // Usage bits for parts the geometry lacks are dropped here; otherwise they could ask for a
    // second stream that nothing fills.
    const RzUInt32 usage = RzD3D9PolyGeometryUsage(geometry) & AvailableParts(geometry);
    // A dynamic blend target asks for two streams even when usage is 0, so that colours and
    // texture coordinates can stay out of the stream rewritten by the blend.
    bool two = usage != 0 || dynamicTarget;

    D3DVERTEXELEMENT9 elements[kMaxElements + 1];
    RzUInt32 stride[2];
    RzUInt16 mask[2];
    RzpSkinD3D9Elements(geometry, skin, shaderSkinned, usage, two, declTypes, elements, stride, mask);
    // Streams without elements are not used.
    if (two && (stride[0] == 0 || stride[1] == 0)) {
        // A processor-blended skin with only positions and normals puts everything in stream 0 and
        // leaves stride[1] at 0. The elements are laid out again for one stream, as their stream
        // numbers may change.
        two = false;
        RzpSkinD3D9Elements(geometry, skin, shaderSkinned, usage, RZ_FALSE, declTypes, elements, stride, mask);
    }
    if (!RzD3D9AcquireVertexDeclaration(elements, &header->vertexDeclaration)) return RzErrorFalse(RZ_ERR_NO_MEMORY);
    if (two) {
        // The tracked geometry is kept in the header so that the next build can untrack the same
        // one.
        RzD3D9TrackForRestore(geometry);
        header->restoreGeometry = geometry;
    }

    const RzUInt32 n = header->totalVertexCount;
    const RzUInt32 streams = two ? 2 : 1;
    for (RzUInt32 s = 0; s < streams; ++s) {
        RzD3D9VertexStream &stream = header->streams[s];
        stream.stride = stride[s];
        stream.elementMask = mask[s];
        // The product is taken in 64 bits: stride 32 times 134217728 vertices is 2^32, which would
        // wrap to 0 in 32 bits. Zero bytes and sizes above 2^31 - 1 are refused.
        const RzUInt64 bytes = static_cast<RzUInt64>(stride[s]) * n;
        if (bytes == 0 || bytes > 0x7FFFFFFFu) return RzErrorFalse(RZ_ERR_NO_MEMORY);
        // The processor's blend target is never static, even when it is the
        // only stream (a skin with no parts beside positions and normals):
        // a static range would be laid out again and locked whole per frame.
        const bool isStatic = two ? s == 1 : !dynamicTarget;
        RzBool ok;
        // A static range can start anywhere in its buffer. A single stream expresses that start
        // through baseVertex, while two streams need device support for stream offsets and
        // otherwise fall to the last branch.
        if (isStatic && (!two || streamOffsets)) {
            stream.managed = 1;
            ok = RzD3D9StaticVertexRangeAlloc(stride[s], static_cast<RzUInt32>(bytes), &stream.vertexBuffer,
                                              &stream.offset);
        } else if (!isStatic && !shaderSkinned && streamOffsets) {
            // Room in the dynamic ring, taken afresh by every blend.
            stream.managed = 0;
            // No buffer is acquired here. RzpSkinD3D9InstanceFor sees notOwned and leaves this
            // stream's channels out of the first fill.
            stream.notOwned = 1;
            ok = RZ_TRUE;
        } else {
            // Reached by the changing stream of a shader-skinned atomic, and by streams that would
            // need stream offsets on a device without them.
            stream.managed = 0;
            ok = RzD3D9DynamicBufferAcquire(static_cast<RzUInt32>(bytes), &stream.vertexBuffer);
        }
        if (!ok) {
            stream.vertexBuffer = nullptr;
            return RzErrorFalse(RZ_ERR_NO_MEMORY);
        }
    }

    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    header->useStreamOffsets = two && streamOffsets ? 1 : 0;
    // With one stream its byte offset is turned into vertices: offset 4800 at stride 32 gives 150,
    // and a mesh with minVertex 10 starts at 160. The division is exact only when the offset is a
    // multiple of the stride.
    for (RzUInt32 m = 0; m < header->meshCount; ++m)
        meshes[m].baseVertex =
            two ? meshes[m].minVertex : header->streams[0].offset / header->streams[0].stride + meshes[m].minVertex;
    return RZ_TRUE;
}

// Locks the streams that hold a requested channel, writes each channel whose element lies in a
// locked stream, then unlocks. The vertex count is the one stored by the last build.
RzBool RzpSkinD3D9FillStreams(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header,
                              const RzpHAnimSkeleton *skeleton, RzUInt32 lockFlags) {
    RzPolyGeometry *geometry = atomic->geometry;
    RzpSkinData *skin = UsableSkin(geometry);
    D3DVERTEXELEMENT9 elements[kMaxElements + 1];
    UINT declared = 0;
    // The first GetDeclaration call only asks for the element count, so a declaration too large
    // for the local array is refused before anything is copied.
    if (!header->vertexDeclaration || FAILED(header->vertexDeclaration->GetDeclaration(nullptr, &declared)) ||
        declared == 0 || declared > kMaxElements + 1 ||
        FAILED(header->vertexDeclaration->GetDeclaration(elements, &declared)))
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    // The reported count includes the end marker: 6 declared entries mean 5 real elements.
    const RzUInt32 count = declared - 1;
    const RzUInt32 n = header->totalVertexCount;
    const bool all = lockFlags == RZ_GEOMETRY_LOCK_ALL;

    Locks locks;
    for (RzUInt32 s = 0; s < 2; ++s) {
        RzD3D9VertexStream &stream = header->streams[s];
        // A stream in the dynamic ring gets its place when it is blended.
        if (!stream.vertexBuffer || stream.stride == 0) continue;
        if (!all && (lockFlags & stream.elementMask) == 0) continue;
        DWORD flags = D3DLOCK_NOSYSLOCK;
        UINT offset = stream.offset, size = stream.stride * n;
        if (stream.notOwned) {
            flags |= D3DLOCK_NOOVERWRITE;
        } else if (!stream.managed) {
            // Its own dynamic buffer, whole: the old contents are lost, so
            // every channel of the stream is written again.
            flags |= D3DLOCK_DISCARD;
            offset = 0;
            // Offset 0 with size 0 makes Direct3D lock the entire buffer.
            size = 0;
            lockFlags |= stream.elementMask;
        }
        void *data = nullptr;
        if (FAILED(stream.vertexBuffer->Lock(offset, size, &data, flags))) {
            // Releases stream 0 when it was stream 1 that failed to lock.
            Unlock(header, locks);
            return RzErrorFalse(RZ_ERR_BAD_STATE);
        }
        // A lock of the entire buffer returns the buffer's start, so the stream's own offset is
        // added; a range lock already points at the range.
        locks.data[s] = static_cast<RzUInt8 *>(data) + (offset == 0 && size == 0 ? stream.offset : 0);
    }
    // Gives null for a missing element or an unlocked stream, and each channel below is skipped on
    // null. strideOf has no such test and may be called only after a non-null target.
    auto target = [&](const D3DVERTEXELEMENT9 *e) -> RzUInt8 * {
        return e && e->Stream < 2 && locks.data[e->Stream] ? locks.data[e->Stream] + e->Offset : nullptr;
    };
    auto strideOf = [&](const D3DVERTEXELEMENT9 *e) { return static_cast<RzInt32>(header->streams[e->Stream].stride); };
    const RzInt32 vertices = static_cast<RzInt32>(n);
    const RzMorphShape &shape = geometry->morphTargets[0];

    const D3DVERTEXELEMENT9 *position = Find(elements, count, D3DDECLUSAGE_POSITION, 0);
    if (RzUInt8 *dst = (lockFlags & RZ_D3D9_ELEMENT_POSITIONS) && shape.positions ? target(position) : nullptr)
        RzD3D9PackVectors(position->Type, dst, shape.positions, vertices, strideOf(position));

    if (skin && skin->hardwareSkinned && all) {
        const D3DVERTEXELEMENT9 *weights = Find(elements, count, D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (RzUInt8 *dst = skin->maxWeights > 1 ? target(weights) : nullptr) {
            // Has to come before the packing, which reads the same skin's weights.
            RzpSkinClampLeadingWeights(skin);
            RzD3D9PackWeights(weights->Type, dst, skin->vertexWeights, vertices, strideOf(weights));
        }
        const D3DVERTEXELEMENT9 *indices = Find(elements, count, D3DDECLUSAGE_BLENDINDICES, 0);
        if (RzUInt8 *dst = target(indices)) {
            // One entry for each value a byte can hold, so no bone index read from the skin can
            // fall outside the table.
            RzUInt8 table[256];
            RzpSkinBoneIndexTable(skin, skeleton ? skeleton->nodeCount : 0, RzpSkinDeviceLimitsCurrent()->maxPaletteBones, table);
            // Index words hold bone k in byte k, least significant first.
            RzD3D9PackBoneIndices(indices->Type, dst, reinterpret_cast<const RzUInt8 *>(skin->vertexBoneIndices),
                                  table, vertices, strideOf(indices));
        }
    }

    const D3DVERTEXELEMENT9 *normal = Find(elements, count, D3DDECLUSAGE_NORMAL, 0);
    if (RzUInt8 *dst = (lockFlags & RZ_D3D9_ELEMENT_NORMALS) && HasNormals(geometry) ? target(normal) : nullptr)
        RzD3D9PackVectors(normal->Type, dst, shape.normals, vertices, strideOf(normal));

    const RzInt32 sets = TexSetCount(geometry);
    const D3DVERTEXELEMENT9 *tangent = Find(elements, count, D3DDECLUSAGE_TANGENT, 0);
    RzBool ok = RZ_TRUE;
    // Tangents come from the positions and the last usable texture set, set 1 when there are two.
    // A failure is kept in ok while the remaining channels are still written and the streams
    // unlocked.
    if (RzUInt8 *dst = sets > 0 && (lockFlags & 0xFF2u) && shape.positions ? target(tangent) : nullptr)
        ok = RzD3D9GenerateTangents(tangent->Type, dst, shape.positions,
                                    reinterpret_cast<const RzV2d *>(geometry->texCoords[sets - 1]), header,
                                    strideOf(tangent)) != 0;
    for (RzInt32 j = 0; j < sets; ++j) {
        const D3DVERTEXELEMENT9 *set = Find(elements, count, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(j));
        if (RzUInt8 *dst = (lockFlags & RZ_D3D9_ELEMENT_TEXCOORDS(j)) ? target(set) : nullptr)
            RzD3D9PackTexCoords(set->Type, dst, reinterpret_cast<const RzV2d *>(geometry->texCoords[j]), vertices,
                                strideOf(set));
    }

    const D3DVERTEXELEMENT9 *colour = Find(elements, count, D3DDECLUSAGE_COLOR, 0);
    if (RzUInt8 *dst = (lockFlags & RZ_D3D9_ELEMENT_COLOURS) && HasPrelit(geometry) ? target(colour) : nullptr) {
        const RzUInt8 *rgba = reinterpret_cast<const RzUInt8 *>(geometry->prelit);
        RzD3D9PackColours(dst, rgba, vertices, strideOf(colour));
        RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
        for (RzUInt32 m = 0; m < header->meshCount; ++m) {
            // Clamping keeps the scan inside the colour array: minVertex 100 and vertexCount 50
            // with 120 vertices scan 100 to 119. As first is at most n, the subtraction cannot
            // wrap.
            const RzUInt32 first = std::min(meshes[m].minVertex, n);
            const RzUInt32 span = std::min(meshes[m].vertexCount, n - first);
            // Recomputed on each colour fill, so a mesh whose colours have all become opaque loses
            // the mark. The scan stops at the first alpha below 255.
            meshes[m].vertexAlpha = 0;
            for (RzUInt32 v = first; v < first + span && !meshes[m].vertexAlpha; ++v)
                if (rgba[4 * v + 3] < 255) meshes[m].vertexAlpha = 1;
        }
    }
    Unlock(header, locks);
    return ok;
}

// Settles the skin's blending choice, builds the streams for it and does the first fill. It needs
// morph target 0 with positions, since those are the source of the position channel.
RzBool RzpSkinD3D9InstanceFor(RzDrawableAtomic *atomic, RzD3D9InstanceHeader *header,
                              const RzpHAnimSkeleton *skeleton) {
    RzPolyGeometry *geometry = atomic->geometry;
    if (!geometry || !geometry->morphTargets || !geometry->morphTargets[0].positions)
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    RzpSkinData *skin = UsableSkin(geometry);
    if (skin) {
        // Both results are stored on the skin before the build, because BuildStreams and
        // FillStreams read hardwareSkinned from there. Without a skeleton the skin is not
        // shader-skinned.
        skin->paletteBoneCount = RzpSkinPaletteNeed(skin);
        skin->hardwareSkinned = skeleton ? RzpSkinD3D9ShaderSkinnable(skin) : 0;
    }
    if (!RzpSkinD3D9BuildStreams(atomic, header, skeleton ? RZ_TRUE : RZ_FALSE)) return RZ_FALSE;
    RzUInt32 flags = RZ_GEOMETRY_LOCK_ALL;
    // Names the channels one by one instead of using the lock-all value, so that those of the ring
    // stream can be taken out again.
    if (!skin || !skin->hardwareSkinned) {
        flags = RZ_D3D9_ELEMENT_POSITIONS;
        if (HasNormals(geometry)) flags |= RZ_D3D9_ELEMENT_NORMALS;
        if (HasPrelit(geometry)) flags |= RZ_D3D9_ELEMENT_COLOURS;
        for (RzInt32 j = 0; j < TexSetCount(geometry); ++j) flags |= RZ_D3D9_ELEMENT_TEXCOORDS(j);
        // A stream the blend places in the dynamic ring every frame is filled then.
        if (header->streams[0].notOwned) flags &= ~static_cast<RzUInt32>(header->streams[0].elementMask);
    }
    // When the ring stream holds every channel, flags is 0 here: no stream gets locked and the
    // fill still succeeds.
    return RzpSkinD3D9FillStreams(atomic, header, skeleton, flags);
}

RzBool RzpSkinD3D9Instance(void *object, RzD3D9InstanceHeader *header, RzBool reinstance) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    const RzpHAnimSkeleton *skeleton = RzpSkinAtomicGetSkeleton(atomic);
    // A reinstance keeps the layout, buffers and vertex count of the first instance, so only
    // changed channel contents can be picked up this way.
    if (reinstance) return RzpSkinD3D9FillStreams(atomic, header, skeleton, atomic->geometry->lockFlags);
    return RzpSkinD3D9InstanceFor(atomic, header, skeleton);
}
