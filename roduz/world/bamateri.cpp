// Materials, the material module (0x501) and the material chunk.
#include "bamateri.h"

#include <cstring>

#include "badevice.h"
#include "baraster.h"
#include "batextur.h"
#include "babintex.h"
#include "bawldmod.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "plcore/batkbin.h"

// Keeps reference-counted surface materials in a pool and reads and writes them as chunks. Opening
// the module creates the pool with the entry size the material registry has at that moment, so
// plug-in data must be registered before then. A chunk is a fixed record, a texture chunk if the
// record says so, and an extension chunk; the size, write and read functions have to agree on that
// order. The pipeline rights slots are a mailbox in the world module's data: reading a material
// empties its slot, reads the extensions, then applies what the slot holds.
static const RzMemoryHint kMaterialPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_HINT_ID_MATERIAL);
static const RzMemoryHint kMaterialHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_HINT_ID_MATERIAL);
static const RzUInt32 kMaterialsPerBlock = 256;
static const RzUInt32 kMaterialStructSize = 28;

static RzInt32 materialModuleOffset = -1;
static RzBool materialModuleOpen = RZ_FALSE;
static RzExtensionRegistry materialRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzSurfaceMaterial));

// ---------------------------------------------------------------------------
// Module

RzMaterialModuleData *RzMaterialModuleGetData(void) {
    if (!materialModuleOpen || materialModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(materialModuleOffset, RzMaterialModuleData);
}

static void *MaterialModuleOpen(void *object, RzInt32 offset, RzInt32) {
    materialModuleOffset = offset;
    RzMaterialModuleData *module = RZ_EXT_DATA(object, offset, RzMaterialModuleData);
    module->materialPool = RzEntryPoolNew(static_cast<RzUInt32>(materialRegistry.currentSize), kMaterialsPerBlock, 0,
                                          kMaterialPoolHint);
    if (module->materialPool == nullptr) {
        return nullptr;
    }
    // Set last, so a failed pool creation leaves the module closed and RzSurfaceMaterialNew
    // reporting a bad state.
    materialModuleOpen = RZ_TRUE;
    return object;
}

static void *MaterialModuleClose(void *object, RzInt32 offset, RzInt32) {
    RzMaterialModuleData *module = RZ_EXT_DATA(object, offset, RzMaterialModuleData);
    RzEntryPoolDelete(module->materialPool);
    module->materialPool = nullptr;
    materialModuleOpen = RZ_FALSE;
    return object;
}

RzInt32 RzSurfaceMaterialModuleRegister(void) {
    // The offset is recorded here and again by the open callback; materials cannot be created
    // until the latter has run.
    materialModuleOffset = RzEngineAddExtension(sizeof(RzMaterialModuleData), RZ_ID_MATERIAL_MODULE,
                                                MaterialModuleOpen, MaterialModuleClose);
    return materialModuleOffset;
}

// ---------------------------------------------------------------------------
// Materials

RzExtensionRegistry *RzSurfaceMaterialRegistry(void) { return &materialRegistry; }

RzInt32 RzSurfaceMaterialAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                      RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&materialRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzSurfaceMaterialAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                           RzExtensionStreamWrite write, RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&materialRegistry, pluginId, read, write, size);
}

// Returns an opaque white, untextured material whose single reference belongs to the caller, who
// ends it with RzSurfaceMaterialRelease.
RzSurfaceMaterial *RzSurfaceMaterialNew(void) {
    RzMaterialModuleData *module = RzMaterialModuleGetData();
    if (module == nullptr) {
        return RzErrorNull<RzSurfaceMaterial>(RZ_ERR_BAD_STATE);
    }
    RzSurfaceMaterial *material =
        static_cast<RzSurfaceMaterial *>(RzEntryPoolAlloc(module->materialPool, kMaterialHint));
    if (material == nullptr) {
        return RzErrorNull<RzSurfaceMaterial>(RZ_ERR_NO_MEMORY);
    }
    // Each field is set explicitly before the plug-in constructors run, so they see a complete
    // material.
    material->texture = nullptr;
    material->colour = RzRGBA{255, 255, 255, 255};
    material->pipeline = nullptr;
    material->lighting = RzSurfaceLighting{1.0f, 1.0f, 1.0f};
    material->refCount = 1;
    if (RzExtensionRegistryConstruct(&materialRegistry, material) == nullptr) {
        RzEntryPoolFree(module->materialPool, material);
        return nullptr;
    }
    return material;
}

RzSurfaceMaterial *RzSurfaceMaterialRetain(RzSurfaceMaterial *material) {
    ++material->refCount;
    return material;
}

// With a count of 2 the call only lowers it to 1; with a count of 1 it destroys the material. The
// plug-in destructors run first, while the texture is still attached, then the material's texture
// reference is dropped and the entry returns to the pool.
RzBool RzSurfaceMaterialRelease(RzSurfaceMaterial *material) {
    if (material == nullptr) {
        return RZ_TRUE;
    }
    if (material->refCount > 1) {
        --material->refCount;
        return RZ_TRUE;
    }
    RzExtensionRegistryDestruct(&materialRegistry, material);
    if (material->texture != nullptr) {
        RzNamedTextureRelease(material->texture);
        material->texture = nullptr;
    }
    material->refCount = 0;
    RzMaterialModuleData *module = RzMaterialModuleGetData();
    if (module != nullptr) {
        RzEntryPoolFree(module->materialPool, material);
    }
    return RZ_TRUE;
}

RzSurfaceMaterial *RzSurfaceMaterialSetTexture(RzSurfaceMaterial *material, RzNamedTexture *texture) {
    // The new reference is taken before the old one is dropped. If the same texture is set again
    // and the material holds its only reference, the count goes 1, 2, 1; the other order would
    // free the texture and then store it. A null texture just removes the current one.
    if (texture != nullptr) {
        ++texture->refCount;
    }
    if (material->texture != nullptr) {
        RzNamedTextureRelease(material->texture);
    }
    material->texture = texture;
    return material;
}

// Decides by the colour's alpha and the raster's pixel format, not by the pixels: an 8888 texture
// counts as blended even if every texel is opaque. A texture without a raster has no say.
RzBool RzSurfaceMaterialNeedsBlend(const RzSurfaceMaterial *material) {
    if (material->colour.alpha != 255) {
        return RZ_TRUE;
    }
    if (material->texture != nullptr && material->texture->raster != nullptr) {
        switch (material->texture->raster->format & RZ_RASTER_FORMAT_PIXEL_MASK) {
        case RZ_RASTER_FORMAT_1555:
        case RZ_RASTER_FORMAT_4444:
        case RZ_RASTER_FORMAT_8888:
            return RZ_TRUE;
        default:
            break;
        }
    }
    return RZ_FALSE;
}

// ---------------------------------------------------------------------------
// Pipeline rights slots (kept in the world module's engine data)

RzPipelineRightsSlot *RzPipelineRightsSlotOf(RzRightsClass rightsClass) {
    RzBspWorldModuleData *module = RzBspWorldModuleGetData();
    if (module == nullptr || rightsClass < 0 || rightsClass >= RZ_RIGHTS_CLASS_COUNT) {
        return nullptr;
    }
    return &module->rights[rightsClass];
}

// A plug-in id of 0 marks the slot as empty, which is what RzPipelineRightsApply tests.
void RzPipelineRightsClear(RzRightsClass rightsClass) {
    RzPipelineRightsSlot *slot = RzPipelineRightsSlotOf(rightsClass);
    if (slot != nullptr) {
        slot->pluginId = 0;
        slot->data = 0;
    }
}

void RzPipelineRightsApply(RzRightsClass rightsClass, RzExtensionRegistry *registry, void *object) {
    RzPipelineRightsSlot *slot = RzPipelineRightsSlotOf(rightsClass);
    if (slot == nullptr || slot->pluginId == 0) {
        return;
    }
    // The slot is copied and emptied before the callback is invoked, so a right is applied once
    // and the callback already finds the slot free.
    const RzPipelineRightsSlot rights = *slot;
    slot->pluginId = 0;
    slot->data = 0;
    RzExtensionRegistryInvokeRights(registry, static_cast<RzInt32>(rights.pluginId), object, rights.data);
}

// ---------------------------------------------------------------------------
// Material chunk

static RzUInt32 ExtensionBody(const RzExtensionRegistry *registry, const void *object) {
    const RzInt32 n = RzExtensionChunkSize(registry, object);
    return n > 0 ? static_cast<RzUInt32>(n) : 0;
}

// Gives the body length without the material's own header. An untextured material without
// extension data comes to 28 bytes plus two chunk headers, since the extension chunk is counted
// even when empty.
RzUInt32 RzSurfaceMaterialChunkSize(const RzSurfaceMaterial *material) {
    RzUInt32 size = RZ_CHUNK_HEADER_SIZE + kMaterialStructSize;
    if (material->texture != nullptr) {
        size += RzNamedTextureChunkSize(material->texture) + RZ_CHUNK_HEADER_SIZE;
    }
    return size + ExtensionBody(&materialRegistry, material) + RZ_CHUNK_HEADER_SIZE;
}

const RzSurfaceMaterial *RzSurfaceMaterialChunkWrite(const RzSurfaceMaterial *material, RzByteStream *stream) {
    if (material == nullptr || stream == nullptr) {
        return RzErrorNull<const RzSurfaceMaterial>(RZ_ERR_NULL_ARGUMENT);
    }
    // Colour sits at bytes 4 to 7, the texture mark at 12 and ambient, specular and diffuse at 16,
    // 20 and 24, the offsets RzSurfaceMaterialReadBody uses. Bytes 0 to 3 and 8 to 11 stay zero.
    RzUInt8 record[kMaterialStructSize] = {};
    record[4] = material->colour.red;
    record[5] = material->colour.green;
    record[6] = material->colour.blue;
    record[7] = material->colour.alpha;
    RzStoreLE32(record + 12, material->texture != nullptr ? 1u : 0u);
    RzStoreLEReal(record + 16, material->lighting.ambient);
    RzStoreLEReal(record + 20, material->lighting.specular);
    RzStoreLEReal(record + 24, material->lighting.diffuse);
    // The length goes out ahead of the contents, so RzSurfaceMaterialChunkSize must count exactly
    // what is written below. A failure part way returns null with the earlier pieces already in
    // the stream.
    if (RzByteStreamWriteChunkHeaderCurrent(stream, rzID_SURFACEMATERIAL, RzSurfaceMaterialChunkSize(material)) ==
            nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, rzID_STRUCTBLOCK, kMaterialStructSize) == nullptr ||
        RzByteStreamWrite(stream, record, kMaterialStructSize) == nullptr) {
        return nullptr;
    }
    // The texture chunk is written exactly when the record's mark is 1; the reader looks for it
    // only then.
    if (material->texture != nullptr && RzNamedTextureChunkWrite(material->texture, stream) == nullptr) {
        return nullptr;
    }
    if (RzExtensionChunkWrite(&materialRegistry, stream, material) == nullptr) {
        return nullptr;
    }
    return material;
}

// Reads the texture chunk of a textured material. 1 when the material may go
// on (textured, or untextured because the texture is not to be had); 0 when
// the stream failed.
static RzBool ReadMaterialTexture(RzSurfaceMaterial *material, RzChunkBound *body) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(body, rzID_NAMEDTEXTURE, &length, nullptr)) {
        return RZ_FALSE;
    }
    // The texture chunk gets its own bound, so the texture reader is kept inside it and the
    // remainder can be skipped at the end.
    RzChunkBound chunk = RzChunkBoundMake(body->stream, length);
    RzChunkWindow window;
    RzByteStream *stream = RzChunkWindowOpen(&window, &chunk);
    if (stream == nullptr) {
        return RZ_FALSE;
    }
    // A texture that is not found is no error for the material: set aside
    // whatever was pending, so that the texture's own error can be told
    // apart and dropped, and put it back afterwards.
    RzErrorInfo pending;
    RzErrorTake(&pending);
    RzNamedTexture *texture = RzNamedTextureChunkRead(stream);
    RzErrorInfo failure;
    RzErrorTake(&failure);
    RzChunkWindowClose(&window, &chunk);
    // The earlier error is put back before the texture's own result is judged, so it is kept on
    // every path from here.
    if (pending.code != static_cast<RzInt32>(RZ_ERR_NONE)) {
        RzErrorRaise(&pending);
    }
    if (texture == nullptr) {
        // Plug-in id and code must both match. Only this error is dropped and leaves the material
        // untextured; another one is raised again and fails the read.
        const bool notFound = failure.pluginId == RZ_PLUGIN_CORE && failure.code == RZ_CORE_ERR_TEXTURE_NOT_FOUND;
        if (!notFound) {
            if (failure.code != static_cast<RzInt32>(RZ_ERR_NONE)) {
                RzErrorRaise(&failure);
            }
            return RZ_FALSE;
        }
    } else {
        // Assigned directly, because RzSurfaceMaterialSetTexture would count a second reference
        // that nobody releases.
        material->texture = texture;  // the reference the reader took
    }
    // Leaves the stream behind the texture chunk, where the search for the extension chunk goes
    // on, also when the texture was not found.
    return RzChunkBoundSkipRest(&chunk);
}

RzSurfaceMaterial *RzSurfaceMaterialReadBody(RzChunkBound *body) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(body, rzID_STRUCTBLOCK, &length, nullptr)) {
        return nullptr;
    }
    RzChunkBound record = RzChunkBoundMake(body->stream, length);
    // The buffer starts zeroed so that a short record has defined values. With a length of 16 the
    // colour and texture mark are read and the lighting stays 0; with 40, 28 bytes are read and 12
    // skipped.
    RzUInt8 bytes[kMaterialStructSize] = {};
    const RzUInt32 n = length < kMaterialStructSize ? length : kMaterialStructSize;
    if (!RzChunkBoundRead(&record, bytes, n) || !RzChunkBoundSkipRest(&record)) {
        return nullptr;
    }
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (material == nullptr) {
        return nullptr;
    }
    material->colour = RzRGBA{bytes[4], bytes[5], bytes[6], bytes[7]};
    material->lighting.ambient = RzLoadLEReal(bytes + 16);
    material->lighting.specular = RzLoadLEReal(bytes + 20);
    material->lighting.diffuse = RzLoadLEReal(bytes + 24);
    // The texture chunk is looked for only when the mark is not 0. On failure the release drops
    // the sole reference and so frees the material.
    if (RzLoadLE32(bytes + 12) != 0 && !ReadMaterialTexture(material, body)) {
        RzSurfaceMaterialRelease(material);
        return nullptr;
    }

    // Emptied after the texture and before the extensions are read, so that only a right left by
    // this material's own extension data can be applied below.
    RzPipelineRightsClear(RZ_RIGHTS_MATERIAL);
    RzChunkWindow window;
    RzByteStream *stream = RzChunkWindowOpen(&window, body);
    const bool extensionRead =
        stream != nullptr && RzExtensionChunkRead(&materialRegistry, stream, material) != nullptr;
    RzChunkWindowClose(&window, body);
    if (!extensionRead || !RzChunkBoundSkipRest(body)) {
        // Empties the slot again, so that a right left for this material is not applied to another
        // object once it is gone.
        RzPipelineRightsClear(RZ_RIGHTS_MATERIAL);
        RzSurfaceMaterialRelease(material);
        return nullptr;
    }
    // Applied last, when the extension chunk has been read in full and the rest of the body
    // skipped, so the callback gets a finished material.
    RzPipelineRightsApply(RZ_RIGHTS_MATERIAL, &materialRegistry, material);
    return material;
}

// For a caller that does not know the body length: the bound sets no limit, so the chunks' own
// lengths decide where reading ends.
RzSurfaceMaterial *RzSurfaceMaterialChunkRead(RzByteStream *stream) {
    if (stream == nullptr) {
        return RzErrorNull<RzSurfaceMaterial>(RZ_ERR_NULL_ARGUMENT);
    }
    RzChunkBound body = RzChunkBoundMake(stream, RZ_CHUNK_UNBOUNDED);
    return RzSurfaceMaterialReadBody(&body);
}
