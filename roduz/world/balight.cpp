// Lights: the light module (0x505) with the light pool, creation and
// destruction, the light's values and the light chunk (18).
#include "balight.h"

#include <cmath>
#include <cstring>

#include "badevice.h"
#include "baframe.h"
#include "bachkbnd.h"
#include "bawldmod.h"
#include "baworobj.h"
#include "rzwldids.h"
#include "plcore/babinary.h"
#include "plcore/batkbin.h"

namespace {

// Creates, changes, destroys and reads lights, whose storage comes from a pool that lives in the
// engine's data. Registering the module reserves that data; opening it creates the pool with
// entries as large as the registry then says, so plug-in data has to be registered on lights
// before that. The chunk reader builds its light through RzLightSourceNew and on later failure
// undoes it through RzLightSourceDelete. The file-level offset, open flag and registry are shared
// by all of this, and ModuleData hands out the pool only between open and close.
const RzMemoryHint kLightPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, rzID_LIGHTSOURCE);
const RzMemoryHint kLightHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, rzID_LIGHTSOURCE);
const RzUInt32 kLightsPerBlock = 32;
const RzUInt32 kLightStructSize = 24;

struct LightModuleData {
    RzEntryPool *lightPool;
};

RzInt32 moduleOffset = -1;
bool moduleOpen = false;
// Starts at the size of the bare light, so plug-in data is laid out behind the struct; currentSize
// is the whole entry size.
RzExtensionRegistry lightRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzLightSource));

// The flag is tested rather than the offset because registration already sets the offset, before
// there is a pool.
LightModuleData *ModuleData() {
    if (!moduleOpen) return nullptr;
    return RZ_ENGINE_DATA(moduleOffset, LightModuleData);
}

void *DeleteLightEntry(void *entry, void *) {
    RzLightSourceDelete(static_cast<RzLightSource *>(entry));
    return entry;
}

// The open flag is set only once the pool exists, so after a failed open RzLightSourceNew still
// reports a bad state.
void *ModuleOpen(void *object, RzInt32 offset, RzInt32) {
    moduleOffset = offset;
    LightModuleData *data = RZ_EXT_DATA(object, offset, LightModuleData);
    data->lightPool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(lightRegistry.currentSize), kLightsPerBlock, 0, 1,
                                            nullptr, kLightPoolHint);
    if (!data->lightPool) return nullptr;
    moduleOpen = true;
    return object;
}

// Lights still in use are deleted while the open flag is set, because RzLightSourceDelete finds
// the pool through ModuleData and would otherwise not hand the entries back. Only then is the flag
// cleared and the pool deleted.
void *ModuleClose(void *object, RzInt32 offset, RzInt32) {
    LightModuleData *data = RZ_EXT_DATA(object, offset, LightModuleData);
    RzEntryPoolEachUsed(data->lightPool, DeleteLightEntry, nullptr);
    moduleOpen = false;
    RzEntryPoolDelete(data->lightPool);
    data->lightPool = nullptr;
    return object;
}

// Lights need nothing when their frame moves unless they are in a world,
// where the world-object module's hook takes over.
RzFramedObjectHeader *LightSyncDefault(RzFramedObjectHeader *object) { return object; }

// Overwrites the whole private flags byte, so no other bit survives a colour change. Alpha is not
// compared: (0.5, 0.5, 0.5) sets the grey bit, (1, 0.5, 0.5) clears it. Code that writes the
// colour directly has to call this afterwards.
void UpdateGrey(RzLightSource *light) {
    const RzLightColour &c = light->colour;
    light->object.object.privateFlags = (c.red == c.green && c.green == c.blue) ? RZ_LIGHT_PRIVATE_GREY : 0;
}

}  // namespace

RzInt32 RzLightModuleRegister(void) {
    moduleOffset = RzEngineAddExtension(sizeof(LightModuleData), RZ_ID_LIGHT_MODULE, ModuleOpen, ModuleClose);
    return moduleOffset;
}

RzExtensionRegistry *RzLightSourceRegistry(void) { return &lightRegistry; }

RzInt32 RzLightSourceAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                  RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&lightRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzLightSourceAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                       RzExtensionStreamSize size) {
    return RzExtensionRegistrySetStreamHandlers(&lightRegistry, pluginId, read, write, size);
}

// The node must be a light's inWorld member; the light's address is computed back from it, so a
// sectorLinks node would give a wrong pointer.
RzLightSource *RzLightSourceFromWorldLink(RzListNode *link) { return RZ_CONTAINER(link, RzLightSource, inWorld); }

RzLightSource *RzLightSourceNew(RzInt32 kind) {
    LightModuleData *data = ModuleData();
    if (!data) return RzErrorNull<RzLightSource>(RZ_ERR_BAD_STATE);
    RzLightSource *light = static_cast<RzLightSource *>(RzEntryPoolAlloc(data->lightPool, kLightHint));
    if (!light) return nullptr;
    std::memset(light, 0, sizeof *light);
    RzFramedObjectInit(&light->object, RZ_OBJECT_LIGHT, LightSyncDefault);
    // The sub-type is one byte, so only the low 8 bits of the kind are kept: 0x182 becomes 0x82.
    light->object.object.subType = static_cast<RzUInt8>(kind);
    light->object.object.flags = RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD;
    light->colour = RzLightColour{1.0f, 1.0f, 1.0f, 1.0f};
    UpdateGrey(light);
    RzListInit(&light->sectorLinks);
    RzListInit(&light->inWorld);
    // One behind the render counter, so the light does not look as if it had been handled in the
    // current frame. The value wraps in 16 bits: a counter of 0 gives 0xFFFF.
    light->lastFrame = static_cast<RzUInt16>(RzEngineInstance->renderFrame - 1u);
    if (!RzExtensionRegistryConstruct(&lightRegistry, light)) {
        // The entry goes straight back to the pool; RzLightSourceDelete would run the plug-in
        // destructors after a construction that failed.
        RzEntryPoolFree(data->lightPool, light);
        return nullptr;
    }
    return light;
}

RzBool RzLightSourceDelete(RzLightSource *light) {
    // A light still in a world would leave the world's light list and the
    // sectors' light lists pointing at a freed record.
    if (RzBspWorld *world = RzLightSourceOwningWorld(light)) RzBspWorldWithdrawLight(world, light);
    // The destructors run while the light still hangs on its frame; the frame link is cut next,
    // and the memory is given back last.
    RzExtensionRegistryDestruct(&lightRegistry, light);
    RzFramedObjectUnlink(&light->object);
    LightModuleData *data = ModuleData();
    if (data) RzEntryPoolFree(data->lightPool, light);
    return RZ_TRUE;
}

RzLightSource *RzLightSourceAttachFrame(RzLightSource *light, RzFrame *frame) {
    RzFramedObjectAttach(&light->object, frame);
    return light;
}

RzLightSource *RzLightSourceSetRadius(RzLightSource *light, RzReal radius) {
    light->radius = radius;
    // Without a frame only the value is stored.
    if (RzFrame *frame = RzLightSourceFrame(light)) RzFrameMarkDirty(frame);
    return light;
}

RzLightSource *RzLightSourceSetColour(RzLightSource *light, const RzLightColour *colour) {
    light->colour = *colour;
    UpdateGrey(light);
    return light;
}

// Angle 0 is stored as -1 and pi as 1. The cosine loses the turn, so an angle outside 0 to pi
// reads back as its equivalent inside: 2 pi comes back as about 0.
RzLightSource *RzLightSourceSetConeAngle(RzLightSource *light, RzReal radians) {
    light->minusCosAngle = -std::cos(radians);
    return light;
}

RzReal RzLightSourceConeAngle(const RzLightSource *light) {
    // The chunk reader stores the file's value unchecked, and acos outside -1 to 1 gives no
    // number, hence the clamp. A stored -1.5 becomes 1.5, is clamped to 1 and yields angle 0; the
    // 0 of a new light yields pi / 2.
    RzReal c = -light->minusCosAngle;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    return std::acos(c);
}

// ---------------------------------------------------------------------------
// Light chunk

RzLightSource *RzLightSourceChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    RzChunkBound container = RzChunkBoundMake(stream, length);
    RzUInt32 structLength = 0;
    if (!RzChunkBoundSeek(&container, rzID_STRUCTBLOCK, &structLength, nullptr)) return nullptr;
    // The record is 24 bytes; a shorter body leaves the rest zero, a longer
    // one is skipped past the record.
    RzUInt8 record[kLightStructSize] = {};
    RzChunkBound body = RzChunkBoundMake(stream, structLength);
    const RzUInt32 take = structLength < kLightStructSize ? structLength : kLightStructSize;
    if (!RzChunkBoundRead(&body, record, take) || !RzChunkBoundSkipRest(&body)) return nullptr;

    // The record is read completely before the light is created, so the failures up to here have
    // nothing to release. Kind and flags are 16-bit fields of which the low byte is used.
    RzLightSource *light = RzLightSourceNew(RzLoadLE16(record + 22) & 0xFF);
    if (!light) return nullptr;
    light->radius = RzLoadLEReal(record + 0);
    const RzLightColour colour = {RzLoadLEReal(record + 4), RzLoadLEReal(record + 8), RzLoadLEReal(record + 12),
                                  1.0f};
    // Goes through the setter so that the grey flag matches the colour read; alpha is not in the
    // record and is set to 1.
    RzLightSourceSetColour(light, &colour);
    // The record holds the negated cosine itself, not an angle, so RzLightSourceSetConeAngle must
    // not be used here.
    light->minusCosAngle = RzLoadLEReal(record + 16);
    light->object.object.flags = static_cast<RzUInt8>(RzLoadLE16(record + 20) & 0xFF);

    RzChunkWindow window;
    // The extension reader takes a stream and not a bound, so the rest of the container is opened
    // as a window for it.
    RzByteStream *extension = RzChunkWindowOpen(&window, &container);
    bool ok = extension && RzExtensionChunkRead(&lightRegistry, extension, light);
    if (extension) RzChunkWindowClose(&window, &container);
    if (!ok || !RzChunkBoundSkipRest(&container)) {
        RzLightSourceDelete(light);
        return nullptr;
    }
    return light;
}

RzLightSource *RzLightSourceChunkRead(RzByteStream *stream) {
    return RzLightSourceChunkReadBody(stream, RZ_CHUNK_UNBOUNDED);
}
