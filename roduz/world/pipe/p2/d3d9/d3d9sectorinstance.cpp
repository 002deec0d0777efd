// The default instance callback of world sectors: one static stream holding
// every part of the sector's vertices that the world's format has.
#include <algorithm>

#include "badevice.h"
#include "basector.h"
#include "baworld.h"
#include "d3d9instance.h"
#include "d3d9usage.h"
#include "d3d9vertexbuffer.h"
#include "d3d9vertexdeclaration.h"
#include "plcore/baerr.h"

// Rebuilds a sector's vertex data as one interleaved static stream. Old streams and the old
// declaration go first; then the world's format flags and the sector's non-null arrays decide
// which elements exist, and those set the declaration, the stride and the offset of each part. The
// mesh records take their base vertex from where the allocated range starts. With the buffer
// locked, each part is packed at its own offset, stepping by the shared stride. Tangents come
// last, and the buffer is unlocked before their result is returned.
RzBool RzD3D9SectorInstanceDefault(void *object, RzD3D9InstanceHeader *header, RzBool) {
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    // The engine's current world wins; the sector's owning world is looked up only when there is
    // none. The format flags below come from whichever was chosen.
    const RzBspWorld *world = RzEngineInstance->curWorld != nullptr ? RzEngineInstance->curWorld
                                                                    : RzBspSectorOwningWorld(sector);
    if (world == nullptr || sector->positions == nullptr) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    const RzUInt32 flags = world->flags;
    const RzUInt32 usage = RzD3D9BspSectorUsage(sector);
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    // A DEC3N vector packs into 4 bytes where FLOAT3 takes 12, so it is used for normals and
    // tangents when the device can read it.
    const BYTE vectorType = (caps->DeclTypes & D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;

    RzD3D9InstanceReleaseStreams(header);
    // Clearing the pointer after the release keeps the header from naming a declaration it has
    // given up if a later step returns early.
    if (header->vertexDeclaration != nullptr) {
        RzD3D9ReleaseVertexDeclaration(header->vertexDeclaration);
        header->vertexDeclaration = nullptr;
    }
    header->totalVertexCount = sector->vertexCount;

    // Only the parts the sector really holds get an element.
    const bool normals = (flags & RZ_GEOMETRY_NORMALS) && sector->normals != nullptr;
    const bool colours = (flags & RZ_GEOMETRY_PRELIT) && sector->prelit != nullptr;
    const bool set0 = (flags & (RZ_GEOMETRY_TEXTURED | RZ_GEOMETRY_TEXTURED2)) && sector->texCoords[0] != nullptr;
    // The second set depends on the first, so texture coordinate index 1 never appears in the
    // declaration without index 0.
    const bool set1 = set0 && (flags & RZ_GEOMETRY_TEXTURED2) && sector->texCoords[1] != nullptr;
    // Tangents follow the second texture set when there is one, otherwise the first; with neither
    // set no tangent element is added.
    const RzTexCoords *tangentSet = set1 ? sector->texCoords[1] : (set0 ? sector->texCoords[0] : nullptr);
    const bool tangents = (usage & RZ_D3D9_USAGE_TANGENTS) && tangentSet != nullptr;

    // At most six elements are added below, and the end marker makes seven, so eight entries are
    // enough.
    D3DVERTEXELEMENT9 elements[8];
    RzUInt32 count = 0;
    RzUInt32 stride = 0;
    RzUInt16 mask = 0;
    // Appends one element at the current stride and returns its byte offset, then grows the
    // stride. With FLOAT3 normals, colours and one texture set the offsets are 0, 12, 24 and 28
    // and the stride is 36; with DEC3N normals they are 0, 12, 16 and 20 and the stride is 28.
    auto add = [&](BYTE type, BYTE usageCode, BYTE usageIndex, RzUInt16 maskBit) {
        elements[count++] = {0, static_cast<WORD>(stride), type, D3DDECLMETHOD_DEFAULT, usageCode, usageIndex};
        stride += static_cast<RzUInt32>(RzD3D9DeclTypeSize(type));
        mask = static_cast<RzUInt16>(mask | maskBit);
        return elements[count - 1].Offset;
    };
    const WORD positionAt = add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, RZ_D3D9_ELEMENT_POSITIONS);
    const WORD normalAt = normals ? add(vectorType, D3DDECLUSAGE_NORMAL, 0, RZ_D3D9_ELEMENT_NORMALS) : 0;
    const WORD colourAt = colours ? add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, RZ_D3D9_ELEMENT_COLOURS) : 0;
    const WORD set0At = set0 ? add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0, RZ_D3D9_ELEMENT_TEXCOORDS(0)) : 0;
    const WORD set1At = set1 ? add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1, RZ_D3D9_ELEMENT_TEXCOORDS(1)) : 0;
    // The mask bit is 0 here, so tangents take room in the vertex but leave no trace in the
    // stream's elementMask.
    const WORD tangentAt = tangents ? add(vectorType, D3DDECLUSAGE_TANGENT, 0, 0) : 0;
    elements[count] = D3DDECL_END();
    if (!RzD3D9AcquireVertexDeclaration(elements, &header->vertexDeclaration)) {
        return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }

    const RzUInt32 n = sector->vertexCount;
    RzD3D9VertexStream &stream = header->streams[0];
    stream.stride = stride;
    stream.elementMask = mask;
    stream.managed = 1;
    if (!RzD3D9StaticVertexRangeAlloc(stride, stride * n, &stream.vertexBuffer, &stream.offset)) {
        stream.vertexBuffer = nullptr;
        return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }
    header->useStreamOffsets = 0;
    RzD3D9MeshInstance *meshes = RzD3D9InstanceMeshes(header);
    for (RzUInt32 m = 0; m < header->meshCount; ++m) {
        // The stream's byte offset is turned into whole vertices, which relies on the offset being
        // a multiple of the stride. With offset 720, stride 36 and minVertex 10 the base vertex is
        // 30.
        meshes[m].baseVertex = stream.offset / stride + meshes[m].minVertex;
    }

    void *data = nullptr;
    if (FAILED(stream.vertexBuffer->Lock(stream.offset, stride * n, &data, 0))) {
        return RzErrorFalse(RZ_ERR_BAD_STATE);
    }
    RzUInt8 *base = static_cast<RzUInt8 *>(data);
    const RzInt32 vertices = static_cast<RzInt32>(n);
    const RzInt32 step = static_cast<RzInt32>(stride);
    RzD3D9PackVectors(D3DDECLTYPE_FLOAT3, base + positionAt, sector->positions, vertices, step);
    if (normals) {
        RzD3D9PackSectorNormals(vectorType, base + normalAt, reinterpret_cast<const RzUInt8 *>(sector->normals),
                                vertices, step);
    }
    if (colours) {
        const RzUInt8 *rgba = reinterpret_cast<const RzUInt8 *>(sector->prelit);
        RzD3D9PackColours(base + colourAt, rgba, vertices, step);
        for (RzUInt32 m = 0; m < header->meshCount; ++m) {
            // Both ends are clamped to the sector's vertices. With n = 100, minVertex 90 and
            // vertexCount 20 the scan covers 90 to 99; as first never exceeds n, n - first cannot
            // wrap.
            const RzUInt32 first = std::min(meshes[m].minVertex, n);
            const RzUInt32 last = first + std::min(meshes[m].vertexCount, n - first);
            meshes[m].vertexAlpha = 0;
            // Byte 3 of each four-byte colour is its alpha. The scan stops at the first value
            // below 255, since one such vertex is enough to mark the mesh.
            for (RzUInt32 v = first; v < last && meshes[m].vertexAlpha == 0; ++v) {
                meshes[m].vertexAlpha = rgba[4 * v + 3] < 255 ? 1 : 0;
            }
        }
    }
    if (set0) {
        RzD3D9PackTexCoords(D3DDECLTYPE_FLOAT2, base + set0At, reinterpret_cast<const RzV2d *>(sector->texCoords[0]),
                            vertices, step);
    }
    if (set1) {
        RzD3D9PackTexCoords(D3DDECLTYPE_FLOAT2, base + set1At, reinterpret_cast<const RzV2d *>(sector->texCoords[1]),
                            vertices, step);
    }
    // The tangent result is kept rather than returned at once, so a failure there still reaches
    // the Unlock.
    RzBool ok = RZ_TRUE;
    if (tangents) {
        ok = RzD3D9GenerateTangents(vectorType, base + tangentAt, sector->positions,
                                    reinterpret_cast<const RzV2d *>(tangentSet), header, step) != 0;
    }
    stream.vertexBuffer->Unlock();
    return ok;
}
