// The default instance and re-instance callbacks of atomics: the vertex
// layout of a geometry (one static stream, or a dynamic stream for the parts
// that change beside a static one), its buffers, and the filling of the
// streams from the geometry's morph targets, colours and texture sets.
#include <algorithm>
#include <cstring>

#include "baclump.h"
#include "bageomet.h"
#include "d3d9instance.h"
#include "d3d9usage.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "pipe/p2/p2define.h"
#include "plcore/baerr.h"

namespace {

// A declaration holds at most 64 elements and the end element.
const RzUInt32 kMaxElements = 65;
// Pipelines of this plug-in keep to one stream.
const RzUInt32 kOneStreamPipelinePlugin = 0x12E;

// A null data pointer means the stream is not locked. That one state decides both what is written
// and what is unlocked later; count is the number of streams the layout uses.
struct StreamLocks {
    RzUInt8 *data[2];
    RzUInt32 count;
};

// Serves the normal end of an instance run and the case where the second lock fails after the
// first succeeded. Clearing each pointer keeps a repeated call from unlocking a buffer twice.
void UnlockStreams(RzD3D9InstanceHeader *header, StreamLocks &locks) {
    for (RzUInt32 s = 0; s < locks.count; ++s) {
        if (locks.data[s] != nullptr) {
            header->streams[s].vertexBuffer->Unlock();
            locks.data[s] = nullptr;
        }
    }
}

// The parts of a vertex the geometry really has, as element-mask bits plus
// the tangent bit: usage flags that name anything else are ignored, so no
// stream is left without elements.
RzUInt32 AvailableParts(const RzPolyGeometry *geometry, RzInt32 setCount) {
    RzUInt32 parts = RZ_D3D9_USAGE_POSITIONS;
    const RzMorphShape *target = geometry->morphTargets;
    // Both the flag and the array of the first morph target are required; a flag without data
    // would give the declaration an element that nothing fills.
    if ((geometry->flags & RZ_GEOMETRY_NORMALS) && target != nullptr && target->normals != nullptr) {
        parts |= RZ_D3D9_USAGE_NORMALS;
    }
    if ((geometry->flags & RZ_GEOMETRY_PRELIT) && geometry->prelit != nullptr) {
        parts |= RZ_D3D9_USAGE_COLOURS;
    }
    for (RzInt32 j = 0; j < setCount; ++j) {
        parts |= RZ_D3D9_USAGE_TEXCOORDS(j);
    }
    // Tangents are computed from a texture-coordinate set, so without a set they cannot be offered
    // even when the usage asks for them.
    if (setCount > 0) {
        parts |= RZ_D3D9_USAGE_TANGENTS;
    }
    return parts;
}

// The count is clamped to 0..RZ_GEOMETRY_MAX_TEXCOORD_SETS and then cut at the first missing
// array. With three sets of which the second is null the result is 1, so the third is dropped too
// and the set numbers in use have no gaps. Layout and filling both use this count and so agree on
// the sets.
RzInt32 TexCoordSetCount(const RzPolyGeometry *geometry) {
    RzInt32 n = std::min<RzInt32>(std::max<RzInt32>(geometry->texCoordSetCount, 0), RZ_GEOMETRY_MAX_TEXCOORD_SETS);
    // Sets without an array are not there.
    for (RzInt32 j = 0; j < n; ++j) {
        if (geometry->texCoords[j] == nullptr) {
            return j;
        }
    }
    return n;
}

// BuildStreams fills all of it. ReadStreams fills only elements and count, so code that also runs
// on re-instance must take strides and masks from the header's streams instead.
struct Layout {
    D3DVERTEXELEMENT9 elements[kMaxElements];
    RzUInt32 count;
    RzUInt32 stride[2];
    RzUInt16 mask[2];

    // Appends an element at the current end of its stream, so the order of calls fixes the
    // offsets. FLOAT3 position, DEC3N normal, D3DCOLOR and one FLOAT2 set in one stream get
    // offsets 0, 12, 16 and 20 and a stride of 28. The strides must be zeroed before the first
    // call.
    void Add(RzUInt32 stream, BYTE type, BYTE usage, BYTE usageIndex, RzUInt16 maskBit) {
        D3DVERTEXELEMENT9 &e = elements[count++];
        e.Stream = static_cast<WORD>(stream);
        e.Offset = static_cast<WORD>(stride[stream]);
        e.Type = type;
        e.Method = D3DDECLMETHOD_DEFAULT;
        e.Usage = usage;
        e.UsageIndex = usageIndex;
        stride[stream] += static_cast<RzUInt32>(RzD3D9DeclTypeSize(type));
        mask[stream] = static_cast<RzUInt16>(mask[stream] | maskBit);
    }
};

// First instance: the layout, the declaration and the buffers. Returns the
// number of streams, 0 on failure.
RzUInt32 BuildStreams(RzDrawableAtomic *atomic, RzPolyGeometry *geometry, RzD3D9InstanceHeader *header,
                      Layout &layout) {
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzInt32 setCount = TexCoordSetCount(geometry);
    const RzUInt32 parts = AvailableParts(geometry, setCount);
    // Masking with parts drops requests for data the geometry lacks; otherwise stream 0 could be
    // chosen for an element that is never added.
    RzUInt32 usage = RzD3D9PolyGeometryUsage(geometry) & parts;
    const bool morphs = geometry->morphTargetCount > 1;
    const bool hardware = (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool oneStreamPipeline = atomic->pipeline != nullptr && atomic->pipeline->pluginId == kOneStreamPipelinePlugin;
    const bool streamOffsets = (caps->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0;

    RzUInt32 streams = 1;
    // Two streams are used when something is going to change, by morphing or by usage flags, and
    // the device transforms in hardware. In the other cases the whole vertex goes into one static
    // stream.
    if ((morphs || (usage & 0xFFFu) != 0) && hardware && !oneStreamPipeline) {
        streams = 2;
        if (morphs) {
            // Interpolation rewrites positions and normals, so they join the changing parts
            // whatever the usage flags say.
            usage |= (RZ_D3D9_USAGE_POSITIONS | RZ_D3D9_USAGE_NORMALS) & parts;
        }
        // Tracking marks the geometry fully locked after a device reset, which makes the next
        // re-instance refill the dynamic buffers. The header remembers the geometry so that
        // destroying the record can end the tracking.
        RzD3D9TrackForRestore(geometry);
        header->restoreGeometry = geometry;
    }
    const RzUInt32 last = streams - 1;
    // Parts named in usage go to stream 0, the changing one, and the rest to the last stream. With
    // a single stream last is 0, so both answers are the same.
    auto streamFor = [&](RzUInt32 bits) { return (usage & bits) != 0 ? 0u : last; };
    // DEC3N packs a vector into 4 bytes where FLOAT3 takes 12, but only devices that report the
    // type can read it.
    const BYTE vectorType = (caps->DeclTypes & D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;

    layout.count = 0;
    layout.stride[0] = layout.stride[1] = 0;
    layout.mask[0] = layout.mask[1] = 0;
    layout.Add(streamFor(RZ_D3D9_USAGE_POSITIONS), D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0,
               RZ_D3D9_ELEMENT_POSITIONS);
    if (parts & RZ_D3D9_USAGE_NORMALS) {
        layout.Add(streamFor(RZ_D3D9_USAGE_NORMALS), vectorType, D3DDECLUSAGE_NORMAL, 0, RZ_D3D9_ELEMENT_NORMALS);
    }
    if (parts & RZ_D3D9_USAGE_COLOURS) {
        layout.Add(streamFor(RZ_D3D9_USAGE_COLOURS), D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0,
                   RZ_D3D9_ELEMENT_COLOURS);
    }
    for (RzInt32 j = 0; j < setCount; ++j) {
        layout.Add(streamFor(RZ_D3D9_USAGE_TEXCOORDS(j)), D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD,
                   static_cast<BYTE>(j), static_cast<RzUInt16>(RZ_D3D9_ELEMENT_TEXCOORDS(j)));
    }
    // Unlike the other elements, tangents are laid out only when the usage asks for them, not
    // whenever the geometry could supply them.
    if (usage & RZ_D3D9_USAGE_TANGENTS) {
        // The element mask is 0 because tangents have no lock bit of their own. They are placed by
        // the same bits that the tangent step of RzD3D9AtomicInstanceDefault tests, so they share
        // stream 0 with changing source data and are rewritten with it.
        layout.Add(streamFor(0xFF2u), vectorType, D3DDECLUSAGE_TANGENT, 0, 0);
    }
    // When every element is a changing one, stream 1 stays empty. Falling back to one stream
    // avoids asking for a buffer of zero bytes, and that stream then comes from the static
    // buffers.
    if (streams == 2 && layout.stride[1] == 0) {
        streams = 1;
    }

    // Sorted by stream, then offset; then the end element.
    std::stable_sort(layout.elements, layout.elements + layout.count,
                     [](const D3DVERTEXELEMENT9 &a, const D3DVERTEXELEMENT9 &b) {
                         return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
                     });
    layout.elements[layout.count] = D3DDECL_END();
    if (!RzD3D9AcquireVertexDeclaration(layout.elements, &header->vertexDeclaration)) {
        // The comma expression records the error and then yields 0, the failure value of this
        // function.
        return RzErrorSetCommon(RZ_ERR_NO_MEMORY), 0;
    }

    const RzUInt32 n = header->totalVertexCount;
    for (RzUInt32 s = 0; s < streams; ++s) {
        RzD3D9VertexStream &stream = header->streams[s];
        stream.stride = layout.stride[s];
        stream.elementMask = layout.mask[s];
        // The product needs 64 bits: 28 bytes times 200,000,000 vertices is 5,600,000,000, which
        // would wrap to 1,305,032,704 in 32 bits and pass the limit below. A geometry without
        // vertices fails here as well.
        const RzUInt64 bytes = static_cast<RzUInt64>(stream.stride) * n;
        if (bytes == 0 || bytes > 0x7FFFFFFFu) {
            return RzErrorSetCommon(RZ_ERR_NO_MEMORY), 0;
        }
        // A static range may start anywhere in a shared buffer. One stream can absorb that start
        // in the base vertex; beside a dynamic stream it needs a stream offset, so without that
        // capability stream 1 gets a dynamic buffer starting at 0.
        const bool managed = streams == 1 || (s == 1 && streamOffsets);
        stream.managed = managed ? 1 : 0;
        const RzBool ok = managed ? RzD3D9StaticVertexRangeAlloc(stream.stride, static_cast<RzUInt32>(bytes),
                                                                 &stream.vertexBuffer, &stream.offset)
                                  : RzD3D9DynamicBufferAcquire(static_cast<RzUInt32>(bytes), &stream.vertexBuffer);
        if (!ok) {
            stream.vertexBuffer = nullptr;
            return RzErrorSetCommon(RZ_ERR_NO_MEMORY), 0;
        }
    }

    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    header->useStreamOffsets = (streams == 2 && streamOffsets) ? 1 : 0;
    for (RzUInt32 m = 0; m < header->meshCount; ++m) {
        // The stored indices are relative to each mesh's smallest vertex, and the base vertex adds
        // it back. With one stream the range's start is added in whole vertices: offset 2800,
        // stride 28 and minVertex 10 give 110. Two streams start at 0 or are bound with their
        // offset, so minVertex alone is enough.
        meshes[m].baseVertex = streams == 2 ? meshes[m].minVertex
                                            : header->streams[0].offset / header->streams[0].stride + meshes[m].minVertex;
    }
    return streams;
}

// Re-instance: the layout of the record's declaration.
RzUInt32 ReadStreams(RzD3D9InstanceHeader *header, Layout &layout) {
    UINT count = 0;
    // The first GetDeclaration call only asks for the element count, end element included. It is
    // checked against the array size before the second call writes into layout.elements.
    if (header->vertexDeclaration == nullptr || FAILED(header->vertexDeclaration->GetDeclaration(nullptr, &count)) ||
        count == 0 || count > kMaxElements ||
        FAILED(header->vertexDeclaration->GetDeclaration(layout.elements, &count))) {
        return RzErrorSetCommon(RZ_ERR_BAD_STATE), 0;
    }
    layout.count = count - 1;  // without the end element
    RzUInt32 largest = 0;
    for (RzUInt32 i = 0; i < layout.count; ++i) {
        largest = std::max<RzUInt32>(largest, layout.elements[i].Stream);
    }
    return largest < 2 ? largest + 1 : 2;
}

// Returns null when the layout has no such element. The pointer refers into the layout and is good
// only as long as that lives.
const D3DVERTEXELEMENT9 *FindElement(const Layout &layout, BYTE usage, BYTE usageIndex) {
    for (RzUInt32 i = 0; i < layout.count; ++i) {
        if (layout.elements[i].Usage == usage && layout.elements[i].UsageIndex == usageIndex) {
            return &layout.elements[i];
        }
    }
    return nullptr;
}

}  // namespace

// A first instance builds layout, declaration and buffers and fills everything; a re-instance
// reads the layout back from the declaration and writes only what the geometry's lock flags name.
// Both then lock the streams concerned, write each element through its offset and stride, and
// unlock. The vertex count must not have changed since the first instance. On a false return the
// caller has to drop the record.
RzBool RzD3D9AtomicInstanceDefault(void *object, RzD3D9InstanceHeader *header, RzBool reinstance) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    RzPolyGeometry *geometry = atomic->geometry;
    if (geometry == nullptr || geometry->morphTargets == nullptr || geometry->morphTargets[0].positions == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    const RzUInt32 flags = geometry->flags;
    const RzInt32 setCount = TexCoordSetCount(geometry);
    Layout layout;
    RzUInt32 streams;
    if (!reinstance) {
        header->totalVertexCount = static_cast<RzUInt32>(std::max<RzInt32>(geometry->vertexCount, 0));
        RzD3D9InstanceReleaseStreams(header);
        if (header->vertexDeclaration != nullptr) {
            RzD3D9ReleaseVertexDeclaration(header->vertexDeclaration);
            header->vertexDeclaration = nullptr;
        }
        streams = BuildStreams(atomic, geometry, header, layout);
    } else if (static_cast<RzUInt32>(std::max<RzInt32>(geometry->vertexCount, 0)) != header->totalVertexCount) {
        // The streams were sized for other arrays: the record must be rebuilt.
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    } else {
        streams = ReadStreams(header, layout);
    }
    if (streams == 0) {
        return RZ_FALSE;
    }

    // Lock what is to be written.
    RzUInt32 lockBits = reinstance ? geometry->lockFlags : RZ_GEOMETRY_LOCK_ALL;
    const RzUInt32 n = header->totalVertexCount;
    StreamLocks locks = {{nullptr, nullptr}, streams};
    for (RzUInt32 s = 0; s < streams; ++s) {
        RzD3D9VertexStream &stream = header->streams[s];
        if (stream.vertexBuffer == nullptr) {
            continue;
        }
        DWORD lockFlags = D3DLOCK_NOSYSLOCK;
        if (reinstance) {
            // A stream none of whose elements changed stays unlocked. Its data pointer stays null,
            // and the writes below skip its elements without further tests.
            if (lockBits != RZ_GEOMETRY_LOCK_ALL && (lockBits & stream.elementMask) == 0) {
                continue;
            }
            if (!stream.managed) {
                // Discarding loses the old contents: every part of the stream is rewritten.
                lockFlags |= D3DLOCK_DISCARD;
                lockBits |= stream.elementMask;
            }
        }
        void *data = nullptr;
        // The lock covers all vertices of the stream, starting at its range in the buffer. If it
        // fails, a stream locked earlier in this loop is unlocked before returning.
        if (FAILED(stream.vertexBuffer->Lock(stream.offset, stream.stride * n, &data, lockFlags))) {
            UnlockStreams(header, locks);
            return RzErrorFalse(RZ_ERR_BAD_STATE);
        }
        locks.data[s] = static_cast<RzUInt8 *>(data);
    }
    // Where an element is written, or null when its stream is not locked.
    auto target = [&](const D3DVERTEXELEMENT9 *e) -> RzUInt8 * {
        return e != nullptr && e->Stream < streams && locks.data[e->Stream] != nullptr
                   ? locks.data[e->Stream] + e->Offset
                   : nullptr;
    };
    // Taken from the header because the layout's own strides are not set on re-instance.
    auto strideOf = [&](const D3DVERTEXELEMENT9 *e) { return static_cast<RzInt32>(header->streams[e->Stream].stride); };
    const RzInt32 count = static_cast<RzInt32>(n);

    // Morph targets: start and end, and the position between them.
    RzInt32 start = 0, end = 0;
    RzReal t = 0.0f;
    const RzInt32 targets = geometry->morphTargetCount;
    if (targets > 1) {
        start = atomic->interpolation.startTarget;
        end = atomic->interpolation.endTarget;
        // A target number beyond the geometry's targets falls back to the first shape for both
        // ends, which leads to the plain copy below.
        if (start >= targets || end >= targets) {
            start = end = 0;
        }
        // Turns the position into a fraction of the way from start to end: position 0.25 with a
        // duration of 0.5 has reciprocal 2 and gives t = 0.5.
        t = atomic->interpolation.position * atomic->interpolation.recipDuration;
    }
    const RzMorphShape &from = geometry->morphTargets[start];
    const RzMorphShape &to = geometry->morphTargets[end];
    const D3DVERTEXELEMENT9 *position = FindElement(layout, D3DDECLUSAGE_POSITION, 0);
    const D3DVERTEXELEMENT9 *normal = FindElement(layout, D3DDECLUSAGE_NORMAL, 0);
    const bool hasNormals = (flags & RZ_GEOMETRY_NORMALS) && from.normals != nullptr && to.normals != nullptr;
    // Blending does not ask the lock bits, since positions and normals differ at each new t; an
    // unlocked stream is still skipped by target. With equal ends or t = 0 the result is the start
    // shape, so the cheaper copy is used.
    if (start != end && t != 0.0f && to.positions != nullptr) {
        if (RzUInt8 *dst = target(position)) {
            RzD3D9PackMorphVectors(position->Type, dst, from.positions, to.positions, t, count, strideOf(position));
        }
        if (RzUInt8 *dst = hasNormals ? target(normal) : nullptr) {
            RzD3D9PackMorphVectors(normal->Type, dst, from.normals, to.normals, t, count, strideOf(normal));
        }
    } else {
        RzUInt8 *dst = (lockBits & RZ_D3D9_ELEMENT_POSITIONS) ? target(position) : nullptr;
        if (dst != nullptr) {
            RzD3D9PackVectors(position->Type, dst, from.positions, count, strideOf(position));
        }
        dst = (hasNormals && (lockBits & RZ_D3D9_ELEMENT_NORMALS)) ? target(normal) : nullptr;
        if (dst != nullptr) {
            RzD3D9PackVectors(normal->Type, dst, from.normals, count, strideOf(normal));
        }
    }

    // Prelit colours, and which meshes have translucent vertices.
    const D3DVERTEXELEMENT9 *colour = FindElement(layout, D3DDECLUSAGE_COLOR, 0);
    RzUInt8 *colourDst = (lockBits & RZ_D3D9_ELEMENT_COLOURS) && geometry->prelit != nullptr ? target(colour) : nullptr;
    if (colourDst != nullptr) {
        const RzUInt8 *rgba = reinterpret_cast<const RzUInt8 *>(geometry->prelit);
        RzD3D9PackColours(colourDst, rgba, count, strideOf(colour));
        RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
        for (RzUInt32 m = 0; m < header->meshCount; ++m) {
            // Clamping keeps the scan inside the colour array. With 100 vertices, minVertex 90 and
            // vertexCount 20 only vertices 90 to 99 are read.
            const RzUInt32 first = std::min(meshes[m].minVertex, n);
            const RzUInt32 span = std::min(meshes[m].vertexCount, n - first);
            // Cleared first so that a mesh whose colours have become opaque loses its old mark.
            // One vertex with alpha below 255 is enough to set it, so the scan stops there.
            meshes[m].vertexAlpha = 0;
            for (RzUInt32 v = first; v < first + span; ++v) {
                if (rgba[4 * v + 3] < 255) {
                    meshes[m].vertexAlpha = 1;
                    break;
                }
            }
        }
    }

    // Texture-coordinate sets.
    if (setCount > 0 && (lockBits & 0xFF0u) != 0) {
        for (RzInt32 j = 0; j < setCount; ++j) {
            const D3DVERTEXELEMENT9 *set = FindElement(layout, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(j));
            RzUInt8 *dst = (lockBits & RZ_D3D9_ELEMENT_TEXCOORDS(j)) ? target(set) : nullptr;
            if (dst != nullptr) {
                RzD3D9PackTexCoords(set->Type, dst, reinterpret_cast<const RzV2d *>(geometry->texCoords[j]), count,
                                    strideOf(set));
            }
        }
    }

    // Tangents from the start target and the last texture-coordinate set.
    const D3DVERTEXELEMENT9 *tangent = FindElement(layout, D3DDECLUSAGE_TANGENT, 0);
    // Tangents depend on other vertex data, so they are redone when the lock bits name one of
    // their sources or when a discard has added those bits.
    RzUInt8 *tangentDst = setCount > 0 && (lockBits & 0xFF2u) != 0 ? target(tangent) : nullptr;
    RzBool ok = RZ_TRUE;
    if (tangentDst != nullptr) {
        // A result of 0 means failure. It is kept in ok rather than returned at once, because the
        // streams still have to be unlocked.
        ok = RzD3D9GenerateTangents(tangent->Type, tangentDst, from.positions,
                                    reinterpret_cast<const RzV2d *>(geometry->texCoords[setCount - 1]), header,
                                    strideOf(tangent)) != 0;
    }
    UnlockStreams(header, locks);
    return ok;
}

// With one morph target the work goes to the instance callback, guided by the geometry's own lock
// flags. With several, the default instancing runs directly and only if the interpolation moved or
// the geometry was edited.
RzBool RzD3D9AtomicReinstanceDefault(void *object, RzArenaEntry *entry, RzD3D9InstanceCallback instance) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    RzPolyGeometry *geometry = atomic->geometry;
    RzD3D9InstanceHeader *header = RzD3D9InstanceHeaderOf(entry);
    if (geometry == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (geometry->morphTargetCount <= 1) {
        return instance != nullptr ? instance(atomic, header, RZ_TRUE) : RZ_TRUE;
    }
    if ((atomic->interpolation.flags & RZ_INTERP_DIRTY) == 0 && geometry->lockFlags == 0) {
        return RZ_TRUE;
    }
    // Positions and normals move with the interpolation.
    const RzUInt16 saved = geometry->lockFlags;
    // The added bits make the default callback lock and write the stream that holds positions and
    // normals even if only the interpolation changed. The old flags are put back afterwards, so
    // clearing them stays with the caller.
    geometry->lockFlags = static_cast<RzUInt16>(saved | RZ_D3D9_ELEMENT_POSITIONS | RZ_D3D9_ELEMENT_NORMALS);
    const RzBool ok = RzD3D9AtomicInstanceDefault(atomic, header, RZ_TRUE);
    geometry->lockFlags = saved;
    return ok;
}
