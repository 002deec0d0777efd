// Direct3D 9 lights: light indices, the lights queued for the object being
// drawn, the enabled set, and the lighting callbacks of atomics and sectors.
// Every device call goes through the driver's light, enable and render-state
// caches, so unchanged lights cost nothing.
#include "d3d9lights.h"

#include <cmath>
#include <cstring>

#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "basector.h"
#include "baworld.h"
#include "baworobj.h"
#include "d3d9device.h"
#include "d3d9instance.h"
#include "d3d9rendst.h"
#include "d3d9shaderlightconst.h"
#include "plcore/bamemory.h"
#include "rzwldids.h"

namespace {

const RzMemoryHint kListHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x50D);
const RzInt32 kFreeStackGrowth = 256;
const RzInt32 kQueueGrowth = 8;
// Largest cone Direct3D accepts (Phi in [0, pi]).
const RzReal kPi = 3.1415927f;

// Entries up to count are live; the rest, up to capacity, are spare room. A plain struct copy
// hands over the pointer without duplicating the array, which is how RzD3D9LightsEnable swaps two
// lists without allocating.
struct IndexList {
    RzInt32 *entries;
    RzInt32 count;
    RzInt32 capacity;
};

// Indices are shared by all lights and outlive a single object, while queued is rebuilt for each
// one. nextIndex is the lowest number never handed out since numbering last began. The two
// D3DLIGHT9 records are reused for each light, so a field that differs between lights has to be
// written on each use.
struct LightState {
    bool open;
    RzInt32 nextIndex;
    IndexList freeStack;
    IndexList queued;   // this object's lights
    IndexList enabled;  // the previous object's lights
    RzInt32 maxActive;  // -1: no limit
    D3DLIGHT9 directional;
    D3DLIGHT9 local;
};

LightState gLights = {};
// Offset of RzD3D9LightData inside a light; while it is negative, RzD3D9LightSourceData returns
// null and the light functions refuse the light.
RzInt32 gDataOffset = -1;

void ListFree(IndexList &list) {
    if (list.entries != nullptr) {
        RzEngineFree(list.entries);
    }
    list = {nullptr, 0, 0};
}

// Room for one more entry (new entries zeroed); false when the list could
// not grow.
bool ListReserve(IndexList &list, RzInt32 growth) {
    if (list.count < list.capacity) {
        return true;
    }
    const RzInt32 capacity = list.capacity + growth;
    void *grown = RzRealloc(list.entries, sizeof(RzInt32) * static_cast<std::size_t>(capacity), kListHint);
    if (grown == nullptr) {
        return false;
    }
    list.entries = static_cast<RzInt32 *>(grown);
    // Only the part past the old capacity is cleared; the entries before it are live.
    std::memset(list.entries + list.capacity, 0, sizeof(RzInt32) * static_cast<std::size_t>(growth));
    list.capacity = capacity;
    return true;
}

const D3DCOLORVALUE kBlackOpaque = {0.0f, 0.0f, 0.0f, 1.0f};

// Specular and ambient stay black for all device lights, because the functions that fill these
// records write only the diffuse colour. Ambient light is summed separately in
// RzD3D9AmbientColour.
void ResetTemplates(void) {
    std::memset(&gLights.directional, 0, sizeof(gLights.directional));
    gLights.directional.Type = D3DLIGHT_DIRECTIONAL;
    gLights.directional.Diffuse = kBlackOpaque;
    gLights.directional.Specular = kBlackOpaque;
    gLights.directional.Ambient = kBlackOpaque;
    std::memset(&gLights.local, 0, sizeof(gLights.local));
    gLights.local.Diffuse = kBlackOpaque;
    gLights.local.Specular = kBlackOpaque;
    gLights.local.Ambient = kBlackOpaque;
    gLights.local.Falloff = 1.0f;
}

void ResetAmbient(void) { RzD3D9AmbientColour = kBlackOpaque; }

// The sum is not clamped, so two lights with a red of 0.7 give 1.4. Alpha keeps the 1 set by
// ResetAmbient.
void AddAmbient(const RzLightSource *light) {
    RzD3D9AmbientColour.r += light->colour.red;
    RzD3D9AmbientColour.g += light->colour.green;
    RzD3D9AmbientColour.b += light->colour.blue;
}

// The light's index, taken on first use: a freed one when there is one,
// else the next fresh one.
RzInt32 LightIndex(RzD3D9LightData *data) {
    if (data->index < 0) {
        if (gLights.freeStack.count > 0) {
            data->index = gLights.freeStack.entries[--gLights.freeStack.count];
        } else {
            data->index = gLights.nextIndex++;
        }
    }
    return data->index;
}

void ReleaseIndex(RzInt32 index) {
    // A light outliving the light state has nothing to give back to.
    if (index < 0 || !gLights.open) {
        return;
    }
    // nextIndex numbers have been handed out, and the stack holds the ones given back. With 3
    // handed out, the first two releases see counts 0 and 1, both below 2, and are pushed; the
    // third sees 2 and restarts the numbering. Pushing it as well would only keep a stack on which
    // every number is free.
    if (gLights.freeStack.count < gLights.nextIndex - 1) {
        // An index the stack cannot take is simply never handed out again.
        if (ListReserve(gLights.freeStack, kFreeStackGrowth)) {
            gLights.freeStack.entries[gLights.freeStack.count++] = index;
        }
        return;
    }
    // That was the last index in use: numbering starts again at 0.
    ListFree(gLights.freeStack);
    gLights.nextIndex = 0;
}

void Queue(RzInt32 index) {
    if (ListReserve(gLights.queued, kQueueGrowth)) {
        gLights.queued.entries[gLights.queued.count++] = index;
    }
}

// Sets a light through the cache and queues it; a light the device refuses
// is not queued, so it is never enabled with stale settings.
void SetAndQueue(RzInt32 index, const D3DLIGHT9 *light) {
    if (RzD3D9ApplyLight(index, light)) {
        Queue(index);
    }
}

void *DataConstruct(void *object, RzInt32 offset, RzInt32) {
    RzD3D9LightData *data = RZ_EXT_DATA(object, offset, RzD3D9LightData);
    // A negative index means none taken yet; LightIndex assigns one when the light is first sent
    // to the device, so lights that never get there use up no number.
    data->index = -1;
    data->attenuation0 = 1.0f;
    data->attenuation1 = 0.0f;
    data->attenuation2 = 5.0f;
    return object;
}

void *DataDestruct(void *object, RzInt32 offset, RzInt32) {
    RzD3D9LightData *data = RZ_EXT_DATA(object, offset, RzD3D9LightData);
    ReleaseIndex(data->index);
    // With the index cleared, a repeated call would find a negative index and give nothing back
    // twice.
    data->index = -1;
    return object;
}

void *DataCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(dst, offset, RzD3D9LightData) = *RZ_EXT_DATA(const_cast<void *>(src), offset, RzD3D9LightData);
    return dst;
}

const RzAffineMatrix *LightMatrix(RzLightSource *light) {
    RzFrame *frame = RzLightSourceFrame(light);
    return frame != nullptr ? RzFrameWorldMatrix(frame) : nullptr;
}

// A light without a frame shines along +z, the same default that ShaderLightSet::Add uses, so both
// lighting paths agree.
D3DVECTOR AtVector(const RzAffineMatrix *matrix) {
    return matrix != nullptr ? D3DVECTOR{matrix->at.x, matrix->at.y, matrix->at.z} : D3DVECTOR{0.0f, 0.0f, 1.0f};
}

RzLightSource *GlobalLight(RzListNode *link) { return RZ_CONTAINER(link, RzLightSource, inWorld); }
// One link record sits on two lists at once: the sector's, through inSector, and the object's,
// through inObject. Each list needs its own conversion, since the node lies at a different offset
// in the record.
RzSectorLink *SectorLinkInSector(RzListNode *link) { return RZ_CONTAINER(link, RzSectorLink, inSector); }
RzSectorLink *SectorLinkInObject(RzListNode *link) { return RZ_CONTAINER(link, RzSectorLink, inObject); }

// Calls visit for each of the world's global lights with a flag of the mask
// (RZ_LIGHT_LIGHTS_ATOMICS or RZ_LIGHT_LIGHTS_WORLD).
template <typename Visit>
void ForGlobalLights(RzBspWorld *world, RzUInt32 flag, Visit visit) {
    for (RzListNode *link = world->globalLights.next; link != &world->globalLights; link = link->next) {
        RzLightSource *light = GlobalLight(link);
        if ((light->object.object.flags & flag) != 0) {
            visit(light);
        }
    }
}

// Calls visit for each light linked to the sector that has the flag and has
// not been met yet in this walk: the light is stamped with the walk's visit
// number on its first meeting.
template <typename Visit>
void ForSectorLights(RzBspSector *sector, RzUInt32 flag, RzUInt16 stamp, Visit visit) {
    for (RzListNode *l = sector->lightLinks.next; l != &sector->lightLinks; l = l->next) {
        RzLightSource *light = static_cast<RzLightSource *>(SectorLinkInSector(l)->object);
        // The flag is tested before stamping, so only lights that are really visited get marked.
        if (light == nullptr || light->lastFrame == stamp || (light->object.object.flags & flag) == 0) {
            continue;
        }
        light->lastFrame = stamp;
        visit(light);
    }
}

// Calls visit once for each local light that lights atomics, is linked to a
// sector the atomic is in and reaches the atomic's world sphere.
template <typename Visit>
void ForAtomicLocalLights(RzDrawableAtomic *atomic, Visit visit) {
    // The number is raised once for the whole atomic, not once per sector. A light linked to two
    // of the atomic's sectors is then visited once; a new number per sector would queue it twice
    // and use up two places under the active-light limit.
    const RzUInt16 stamp = ++RzEngineInstance->lightFrame;
    const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(atomic);
    for (RzListNode *s = atomic->sectorLinks.next; s != &atomic->sectorLinks; s = s->next) {
        ForSectorLights(SectorLinkInObject(s)->sector, RZ_LIGHT_LIGHTS_ATOMICS, stamp, [&](RzLightSource *light) {
            const RzAffineMatrix *matrix = LightMatrix(light);
            const RzV3d position = matrix != nullptr ? matrix->pos : RzV3d{0.0f, 0.0f, 0.0f};
            RzV3d offset;
            RzV3dSub(&offset, &position, &sphere->centre);
            const RzReal reach = light->radius + sphere->radius;
            // Squared lengths avoid a square root, and spheres that merely touch do not count.
            // With a light radius of 10 and a sphere radius of 2, a distance of 11 passes (144 >
            // 121) and a distance of 12 does not (144 > 144 is false). A light rejected here is
            // already stamped, so the atomic's other sectors do not test it again.
            if (reach * reach > RzV3dDot(&offset, &offset)) {
                visit(light);
            }
        });
    }
}

// The lights a shader's constants are written from, gathered per object:
// one ambient record summing the ambient lights, then at most 15 lights of
// each other group (directional, point, spot).
struct ShaderLightSet {
    RzD3D9ShaderLight records[1 + 3 * RZ_D3D9_KEY_MAX_LIGHTS];
    // Starts at 1 because record 0 is the ambient sum, which is present even when no ambient light
    // was found.
    RzInt32 count = 1;
    RzInt32 directional = 0;
    RzInt32 point = 0;
    RzInt32 spot = 0;

    ShaderLightSet() { records[0] = RzD3D9ShaderLight{RZ_D3D9_LIGHT_AMBIENT, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0}; }

    void AddAmbient(const RzLightSource *light) {
        records[0].red += light->colour.red;
        records[0].green += light->colour.green;
        records[0].blue += light->colour.blue;
    }
    // A directional, point, spot or soft-spot light (others are left out).
    void Add(RzLightSource *light) {
        const RzInt32 kind = RzLightSourceKind(light);
        RzInt32 *taken = kind == RZ_LIGHT_DIRECTIONAL ? &directional
                         : kind == RZ_LIGHT_POINT     ? &point
                         : (kind == RZ_LIGHT_SPOT || kind == RZ_LIGHT_SOFT_SPOT) ? &spot
                                                                                   : nullptr;
        // Each group has its own limit, so many point lights cannot crowd out the spots. Lights
        // past the limit are dropped in the order met, with no regard to distance or brightness;
        // the limit also keeps count within the records array.
        if (taken == nullptr || *taken >= RZ_D3D9_KEY_MAX_LIGHTS) {
            return;
        }
        ++*taken;
        const RzAffineMatrix *matrix = LightMatrix(light);
        // Records are appended in the order the lights are visited and are not sorted by group.
        RzD3D9ShaderLight &r = records[count++];
        r.kind = kind;
        r.red = light->colour.red;
        r.green = light->colour.green;
        r.blue = light->colour.blue;
        r.position = matrix != nullptr ? matrix->pos : RzV3d{0.0f, 0.0f, 0.0f};
        r.direction = matrix != nullptr ? matrix->at : RzV3d{0.0f, 0.0f, 1.0f};
        r.radius = light->radius;
        // For spots this is the cosine of the cone angle itself, not of its double as in the
        // device light's Phi: an angle of 60 degrees gives 0.5.
        r.coneCosine = kind == RZ_LIGHT_DIRECTIONAL || kind == RZ_LIGHT_POINT ? 0.0f
                                                                              : std::cos(RzLightSourceConeAngle(light));
    }
};

}  // namespace

RzBool RzD3D9LightsAttach(void) {
    gDataOffset = RzLightSourceAddExtension(sizeof(RzD3D9LightData), RZ_ID_LIGHT_MODULE, DataConstruct,
                                            DataDestruct, DataCopy);
    return gDataOffset >= 0;
}

RzD3D9LightData *RzD3D9LightSourceData(RzLightSource *light) {
    return gDataOffset >= 0 ? RZ_EXT_DATA(light, gDataOffset, RzD3D9LightData) : nullptr;
}

RzBool RzD3D9LightsOpen(void) {
    // Closing first makes a repeated open start from empty lists.
    RzD3D9LightsClose();
    gLights.open = true;
    gLights.nextIndex = 0;
    gDataOffset = RzExtensionRegistryOffset(RzLightSourceRegistry(), RZ_ID_LIGHT_MODULE);
    const D3DCAPS9 *caps = RzD3D9DeviceCapabilities();
    const RzInt32 reported = caps != nullptr ? static_cast<RzInt32>(caps->MaxActiveLights) : 0;
    // A reported count of 0, or no capabilities at all, is taken as no limit rather than as no
    // lights.
    gLights.maxActive = reported > 0 ? reported : -1;
    ResetAmbient();
    ResetTemplates();
    return RZ_TRUE;
}

void RzD3D9LightsClose(void) {
    // Once the state is closed, lights destroyed later return early from ReleaseIndex and do not
    // build up a new free stack.
    gLights.open = false;
    ListFree(gLights.freeStack);
    ListFree(gLights.queued);
    ListFree(gLights.enabled);
}

// Returns 0 only when the light data is not available. A light the device refuses still gives 1,
// though SetAndQueue leaves it out of the queue.
RzBool RzD3D9LightDirectional(RzLightSource *light) {
    RzD3D9LightData *data = RzD3D9LightSourceData(light);
    if (data == nullptr) {
        return RZ_FALSE;
    }
    const RzInt32 index = LightIndex(data);
    D3DLIGHT9 &d = gLights.directional;
    d.Diffuse.r = light->colour.red;
    d.Diffuse.g = light->colour.green;
    d.Diffuse.b = light->colour.blue;
    d.Direction = AtVector(LightMatrix(light));
    SetAndQueue(index, &d);
    return RZ_TRUE;
}

RzBool RzD3D9LightLocal(RzLightSource *light) {
    RzD3D9LightData *data = RzD3D9LightSourceData(light);
    if (data == nullptr) {
        return RZ_FALSE;
    }
    const RzInt32 index = LightIndex(data);
    const RzAffineMatrix *matrix = LightMatrix(light);
    D3DLIGHT9 &l = gLights.local;
    l.Diffuse.r = light->colour.red;
    l.Diffuse.g = light->colour.green;
    l.Diffuse.b = light->colour.blue;
    l.Position = matrix != nullptr ? D3DVECTOR{matrix->pos.x, matrix->pos.y, matrix->pos.z} : D3DVECTOR{0, 0, 0};
    const RzReal radius = light->radius;
    // A zero radius would divide by zero in the attenuation below, so such a light is left out and
    // the caller does not count it as found.
    if (radius == 0.0f) {
        return RZ_FALSE;
    }
    l.Range = radius;
    l.Attenuation0 = data->attenuation0;
    l.Attenuation1 = data->attenuation1 / radius;
    // Scaling by the radius makes the falloff curve the same for all sizes. With the default
    // factors 1, 0 and 5 and a radius of 10, Attenuation2 is 0.05, and at distance 10 the light is
    // 1 / (1 + 0.05 x 100), one sixth of its strength; any other radius also gives one sixth at
    // its edge.
    l.Attenuation2 = data->attenuation2 / (radius * radius);
    // Direct3D takes cones of at most pi: wider ones light the half space.
    RzReal phi = 2.0f * RzLightSourceConeAngle(light);
    if (phi > kPi) {
        phi = kPi;
    }
    switch (RzLightSourceKind(light)) {
    case RZ_LIGHT_POINT:
        l.Type = D3DLIGHT_POINT;
        // The record may still hold the direction and cone of the last spot light, so they are
        // cleared here.
        l.Direction = {0.0f, 0.0f, 0.0f};
        l.Theta = 0.0f;
        l.Phi = 0.0f;
        break;
    case RZ_LIGHT_SPOT:
        l.Type = D3DLIGHT_SPOT;
        l.Direction = AtVector(matrix);
        l.Phi = phi;
        // An inner cone equal to the outer one leaves no band to fade across, which gives the hard
        // edge. At the full half space the inner cone is kept 0.001 smaller.
        l.Theta = phi < kPi ? phi : phi - 0.001f;
        break;
    case RZ_LIGHT_SOFT_SPOT:
        l.Type = D3DLIGHT_SPOT;
        l.Direction = AtVector(matrix);
        // With an inner cone of zero the light fades from the axis all the way to the edge of the
        // cone.
        l.Theta = 0.0f;
        l.Phi = phi;
        break;
    default:
        return RZ_FALSE;
    }
    SetAndQueue(index, &l);
    return RZ_TRUE;
}

RzBool RzD3D9LightsGlobal(RzUInt32 flagMask) {
    ResetAmbient();
    RzBool found = RZ_FALSE;
    RzBspWorld *world = RzEngineInstance->curWorld;
    if (world != nullptr) {
        for (RzListNode *link = world->globalLights.next; link != &world->globalLights; link = link->next) {
            RzLightSource *light = GlobalLight(link);
            if ((light->object.object.flags & flagMask) == 0) {
                continue;
            }
            if (RzLightSourceKind(light) == RZ_LIGHT_DIRECTIONAL) {
                RzD3D9LightDirectional(light);
            } else {
                // Any global light that is not directional is added as ambient here, whereas
                // RzD3D9ShaderLightConstants checks for the ambient kind.
                AddAmbient(light);
            }
            found = RZ_TRUE;
        }
    }
    // The state only switches ambient on or off; the summed colour is left in RzD3D9AmbientColour.
    // It also turns white when only directional lights were found, and the sum is then black.
    RzD3D9QueueRenderState(D3DRS_AMBIENT, found ? 0xFFFFFFFFu : 0u);
    return found;
}

// Finishes the lighting of one object and must follow the calls that queue its lights. It brings
// the device from the previous object's set to this one: with 0 and 3 enabled and 3 and 5 queued,
// light 0 is switched off and 3 and 5 are switched on.
void RzD3D9LightsEnable(RzBool lighting, RzUInt32) {
    if (!lighting) {
        // Whatever was queued was for this object, which is drawn unlit.
        gLights.queued.count = 0;
        // The enabled list is left alone, because those lights are still enabled in the device;
        // the next lit object is compared against them.
        RzD3D9QueueRenderState(D3DRS_LIGHTING, 0);
        return;
    }
    RzInt32 count = gLights.queued.count;
    // Lights queued first win. The lighting callbacks queue directional lights before local ones,
    // so with a limit of 8, 2 directional and 9 local lights keep both directional ones and the
    // first 6 local ones.
    if (gLights.maxActive >= 0 && count > gLights.maxActive) {
        count = gLights.maxActive;
    }
    for (RzInt32 i = 0; i < gLights.enabled.count; ++i) {
        const RzInt32 index = gLights.enabled.entries[i];
        bool kept = false;
        // Only the first count entries are searched, so a light that was on before but now falls
        // past the limit is switched off.
        for (RzInt32 k = 0; k < count && !kept; ++k) {
            kept = gLights.queued.entries[k] == index;
        }
        if (!kept) {
            RzD3D9EnableLight(index, RZ_FALSE);
        }
    }
    for (RzInt32 k = 0; k < count; ++k) {
        RzD3D9EnableLight(gLights.queued.entries[k], RZ_TRUE);
    }
    // The two lists trade arrays: this object's lights become the enabled set, and the old array
    // is emptied and reused for the next object's queue.
    const IndexList previous = gLights.enabled;
    gLights.enabled = gLights.queued;
    gLights.enabled.count = count;
    gLights.queued = previous;
    gLights.queued.count = 0;
    RzD3D9QueueRenderState(D3DRS_LIGHTING, 1);
}

void RzD3D9AtomicLightingDefault(void *object) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    RzBspWorld *world = RzEngineInstance->curWorld;
    const RzPolyGeometry *geometry = atomic->geometry;
    if (world == nullptr || geometry == nullptr || (geometry->flags & RZ_GEOMETRY_LIGHT) == 0) {
        RzD3D9LightsEnable(RZ_FALSE, 0);
        return;
    }
    const bool normals = (geometry->flags & RZ_GEOMETRY_NORMALS) != 0;
    ResetAmbient();
    RzBool found = RZ_FALSE;
    ForGlobalLights(world, RZ_LIGHT_LIGHTS_ATOMICS, [&](RzLightSource *light) {
        if (RzLightSourceKind(light) == RZ_LIGHT_DIRECTIONAL) {
            // A directional light needs normals to light anything.
            if (normals) {
                RzD3D9LightDirectional(light);
                found = RZ_TRUE;
            }
        } else {
            AddAmbient(light);
            found = RZ_TRUE;
        }
    });
    RzD3D9QueueRenderState(D3DRS_AMBIENT, found ? 0xFFFFFFFFu : 0u);

    RzBool local = RZ_FALSE;
    // Without normals an atomic gets ambient light only, so the walk over its sectors is skipped.
    if (normals) {
        ForAtomicLocalLights(atomic, [&](RzLightSource *light) {
            if (RzD3D9LightLocal(light)) {
                local = RZ_TRUE;
            }
        });
    }
    // Ambient light alone is enough to turn lighting on; the queue is then empty and the previous
    // object's lights are all switched off.
    RzD3D9LightsEnable(found || local, 0);
}

void RzD3D9SectorLightingDefault(void *object) {
    RzBspSector *sector = static_cast<RzBspSector *>(object);
    RzBspWorld *world = RzEngineInstance->curWorld;
    if (world == nullptr || (world->flags & RZ_GEOMETRY_LIGHT) == 0) {
        RzD3D9LightsEnable(RZ_FALSE, 0);
        return;
    }
    // Unlike the atomic callback, this one takes directional lights without checking for normals.
    RzBool found = RzD3D9LightsGlobal(RZ_LIGHT_LIGHTS_WORLD);
    ++RzEngineInstance->lightFrame;
    for (RzListNode *l = sector->lightLinks.next; l != &sector->lightLinks; l = l->next) {
        RzLightSource *light = static_cast<RzLightSource *>(SectorLinkInSector(l)->object);
        // No distance test is made: a light linked to the sector is taken to reach it.
        if (light != nullptr && (light->object.object.flags & RZ_LIGHT_LIGHTS_WORLD) != 0 &&
            RzD3D9LightLocal(light)) {
            found = RZ_TRUE;
        }
    }
    RzD3D9LightsEnable(found, 0);
}

// Gathers the lights straight into records for the shader constants and leaves the device lights,
// their indices and the queue untouched. The result is what RzD3D9ShaderLightBlockWrite returns;
// an unlit object, or one with no current world, passes it no records at all.
RzReal *RzD3D9ShaderLightConstants(void *object, RzUInt32 objectKind, RzReal *buffer, RzD3D9VertexShaderKey *key) {
    RzBspWorld *world = RzEngineInstance->curWorld;
    const bool atomicObject = objectKind == RZ_D3D9_OBJECT_ATOMIC;
    RzDrawableAtomic *atomic = atomicObject ? static_cast<RzDrawableAtomic *>(object) : nullptr;
    RzUInt32 format = 0;
    if (atomicObject) {
        format = atomic->geometry != nullptr ? atomic->geometry->flags : 0;
    } else if (world != nullptr) {
        format = world->flags;
    }
    if (world == nullptr || (format & RZ_GEOMETRY_LIGHT) == 0) {
        return RzD3D9ShaderLightBlockWrite(nullptr, 0, format, buffer, key);
    }
    // Directional lights need normals on an atomic; a sector takes them all.
    const bool normals = !atomicObject || (format & RZ_GEOMETRY_NORMALS) != 0;
    const RzUInt32 flag = atomicObject ? RZ_LIGHT_LIGHTS_ATOMICS : RZ_LIGHT_LIGHTS_WORLD;
    ShaderLightSet set;
    ForGlobalLights(world, flag, [&](RzLightSource *light) {
        const RzInt32 kind = RzLightSourceKind(light);
        if (kind == RZ_LIGHT_AMBIENT) {
            set.AddAmbient(light);
        } else if (kind == RZ_LIGHT_DIRECTIONAL && normals) {
            set.Add(light);
        }
    });
    auto local = [&](RzLightSource *light) { set.Add(light); };
    if (!atomicObject) {
        // A sector is walked once with a fresh number, so a light linked to it more than once
        // still takes a single record.
        ForSectorLights(static_cast<RzBspSector *>(object), flag, ++RzEngineInstance->lightFrame, local);
    } else if (normals) {
        ForAtomicLocalLights(atomic, local);
    }
    return RzD3D9ShaderLightBlockWrite(set.records, set.count, format, buffer, key);
}

// The first field points into the live enabled list, not at a copy. The next lit call of
// RzD3D9LightsEnable turns that array into the queue and RzD3D9LightsClose frees it, so read it
// before either.
RzD3D9LightStateInfo RzD3D9LightState(void) {
    return {gLights.enabled.entries, gLights.enabled.count, gLights.queued.count,
            gLights.nextIndex,       gLights.freeStack.count, gLights.maxActive};
}
