// Plug-in data on its own: the first byte picks a kind of object (frame,
// geometry, atomic, material, world, sector, camera, light, texture, clump),
// a fresh one is made, and the rest is read as that object's extension
// chunk, so every plug-in's stream reader is reached without an object
// chunk in front of it. The object's reader frames the read as it does
// (pipeline rights cleared before and applied after, a geometry still open
// for editing), and the object is destroyed with what the plug-ins put on
// it.
#include <cstddef>
#include <cstdint>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "barights.h"
#include "basector.h"
#include "batextur.h"
#include "babinwor.h"
#include "baworld.h"
#include "fuzzsupport.h"
#include "fxworld.h"
#include "plcore/batkbin.h"
#include "rzwldids.h"

namespace {

const RzInt32 kVertices = 6;
const RzInt32 kTriangles = 4;

// A geometry of two quads with normals, colours and texture coordinates
// and one material, left open for editing as its reader leaves it while
// the plug-ins read.
RzPolyGeometry *OpenGeometry() {
    const RzUInt32 flags = RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED;
    RzPolyGeometry *g = RzPolyGeometryNew(kVertices, kTriangles, flags);
    if (g == nullptr) {
        return nullptr;
    }
    RzMorphShape *shape = &g->morphTargets[0];
    for (RzInt32 i = 0; i < kVertices; ++i) {
        shape->positions[i] = RzV3d{static_cast<RzReal>(i % 3), static_cast<RzReal>(i / 3), 0.0f};
        shape->normals[i] = RzV3d{0.0f, 0.0f, 1.0f};
        g->prelit[i] = RzRGBA{255, 255, 255, 255};
        g->texCoords[0][i] = RzTexCoords{static_cast<RzReal>(i % 3), static_cast<RzReal>(i / 3)};
    }
    RzMorphShapeComputeSphere(shape, &shape->sphere);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (material == nullptr || RzMaterialArrayAppend(&g->materials, material) < 0) {
        RzSurfaceMaterialRelease(material);
        RzPolyGeometryRelease(g);
        return nullptr;
    }
    RzSurfaceMaterialRelease(material);
    const RzUInt16 corners[kTriangles][3] = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    for (RzInt32 t = 0; t < kTriangles; ++t) {
        RzPolyTriangleSetCorners(g, &g->triangles[t], corners[t][0], corners[t][1], corners[t][2]);
        g->triangles[t].materialIndex = 0;
    }
    return g;
}

RzPolyGeometry *ClosedGeometry() {
    RzPolyGeometry *g = OpenGeometry();
    if (g != nullptr && RzPolyGeometryCloseEdit(g) == nullptr) {
        RzPolyGeometryRelease(g);
        return nullptr;
    }
    return g;
}

// The chunk of a world of two textured sectors, written once.
const rzfix::Bytes &WorldBytes() {
    static rzfix::Bytes bytes;
    if (bytes.empty()) {
        rzfix::MaterialSet set(2);
        rzfix::WorldFixture world;
        world.materials = set.array;
        world.flags = RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED;
        world.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 2.0f,
                                      rzfix::SectorNode(rzfix::GridSector(2, 1, RzV3d{0, 0, 0}, 1.0f, 2, 1)),
                                      rzfix::SectorNode(rzfix::GridSector(1, 2, RzV3d{2, 0, 0}, 1.0f, 2, 1)));
        bytes = rzfix::WorldChunk(world);
    }
    return bytes;
}

RzBspWorld *ReadWorld() {
    const rzfix::Bytes &bytes = WorldBytes();
    RzByteStream *stream = rzfuzz::OpenInput(bytes.data(), bytes.size());
    RzBspWorld *world = RzByteStreamSeekChunk(stream, rzID_WORLD, nullptr, nullptr) ? RzBspWorldChunkRead(stream)
                                                                                    : nullptr;
    RzByteStreamClose(stream, nullptr);
    return world;
}

RzBspSector *FirstSector(RzBspSector *sector, void *data) {
    *static_cast<RzBspSector **>(data) = sector;
    return nullptr;
}

// An object of one kind: what reads its plug-in data and what it is read
// into (owner: what to destroy, which for a sector is its world).
struct Target {
    RzExtensionRegistry *registry;
    RzInt32 rights;  // the rights class its reader applies, or -1
    void *object;
    void *owner;
    void (*destroy)(void *owner);
};

void DestroyFrame(void *o) { RzFrameDelete(static_cast<RzFrame *>(o)); }
void DestroyGeometry(void *o) { RzPolyGeometryRelease(static_cast<RzPolyGeometry *>(o)); }
void DestroyAtomic(void *o) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(o);
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    RzDrawableAtomicDelete(atomic);
    RzFrameDelete(frame);
}
void DestroyMaterial(void *o) { RzSurfaceMaterialRelease(static_cast<RzSurfaceMaterial *>(o)); }
void DestroyWorld(void *o) { RzBspWorldDelete(static_cast<RzBspWorld *>(o)); }
void DestroyCamera(void *o) { RzCameraDelete(static_cast<RzCamera *>(o)); }
void DestroyLight(void *o) { RzLightSourceDelete(static_cast<RzLightSource *>(o)); }
void DestroyTexture(void *o) { RzNamedTextureRelease(static_cast<RzNamedTexture *>(o)); }
void DestroyClump(void *o) { RzClumpModelDelete(static_cast<RzClumpModel *>(o)); }

// Makes the object the selector names; false when it could not be made.
bool Make(std::uint8_t selector, Target *t) {
    t->rights = -1;
    switch (selector % 10) {
    case 0:
        t->registry = RzFrameRegistry();
        t->object = RzFrameNew();
        t->destroy = DestroyFrame;
        break;
    case 1:
        t->registry = RzPolyGeometryRegistry();
        t->object = OpenGeometry();
        t->destroy = DestroyGeometry;
        break;
    case 2: {
        t->registry = RzDrawableAtomicRegistry();
        t->rights = RZ_RIGHTS_ATOMIC;
        t->destroy = DestroyAtomic;
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzFrame *frame = RzFrameNew();
        RzPolyGeometry *geometry = ClosedGeometry();
        if (atomic != nullptr && frame != nullptr && geometry != nullptr) {
            RzDrawableAtomicAttachFrame(atomic, frame);
            RzDrawableAtomicUseGeometry(atomic, geometry, 0);
            RzPolyGeometryRelease(geometry);
            t->object = atomic;
        } else {
            RzPolyGeometryRelease(geometry);
            RzFrameDelete(frame);
            if (atomic != nullptr) {
                RzDrawableAtomicDelete(atomic);
            }
            t->object = nullptr;
        }
        break;
    }
    case 3:
        t->registry = RzSurfaceMaterialRegistry();
        t->rights = RZ_RIGHTS_MATERIAL;
        t->object = RzSurfaceMaterialNew();
        t->destroy = DestroyMaterial;
        break;
    case 4:
        t->registry = RzBspWorldRegistry();
        t->rights = RZ_RIGHTS_WORLD;
        t->object = ReadWorld();
        t->destroy = DestroyWorld;
        break;
    case 5: {
        t->registry = RzBspSectorRegistry();
        t->rights = RZ_RIGHTS_SECTOR;
        t->destroy = DestroyWorld;
        RzBspWorld *world = ReadWorld();
        RzBspSector *sector = nullptr;
        if (world != nullptr) {
            RzBspWorldEachSector(world, FirstSector, &sector);
        }
        t->owner = world;
        t->object = sector;
        if (sector == nullptr && world != nullptr) {
            RzBspWorldDelete(world);
        }
        return sector != nullptr;
    }
    case 6:
        t->registry = RzCameraRegistry();
        t->object = RzCameraNew();
        t->destroy = DestroyCamera;
        break;
    case 7:
        t->registry = RzLightSourceRegistry();
        t->object = RzLightSourceNew(RZ_LIGHT_SPOT);
        t->destroy = DestroyLight;
        break;
    case 8:
        t->registry = RzNamedTextureRegistry();
        t->object = RzNamedTextureNew(nullptr);
        t->destroy = DestroyTexture;
        break;
    default:
        t->registry = RzClumpModelRegistry();
        t->object = RzClumpModelNew();
        t->destroy = DestroyClump;
        break;
    }
    t->owner = t->object;
    return t->object != nullptr;
}

// Makes and destroys an object of every kind once, so the pools they come
// from hold their first blocks before any input is counted.
void WarmUp() {
    static bool done = false;
    if (done) {
        return;
    }
    for (std::uint8_t kind = 0; kind < 10; ++kind) {
        Target t;
        if (Make(kind, &t)) {
            t.destroy(t.owner);
        }
    }
    done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    WarmUp();
    if (size < 1) {
        return 0;
    }
    rzfuzz::InputScope scope;
    Target t;
    if (!Make(data[0], &t)) {
        return 0;
    }
    RzByteStream *stream = rzfuzz::OpenInput(data + 1, size - 1);
    const RzRightsClass rights = static_cast<RzRightsClass>(t.rights);
    if (t.rights >= 0) {
        RzPipelineRightsClear(rights);
    }
    const bool read = RzExtensionChunkRead(t.registry, stream, t.object) != nullptr;
    if (t.rights >= 0) {
        if (read) {
            RzPipelineRightsApply(rights, t.registry, t.object);
        } else {
            RzPipelineRightsClear(rights);
        }
    }
    RzByteStreamClose(stream, nullptr);
    if (t.registry == RzPolyGeometryRegistry()) {
        RzPolyGeometryCloseEdit(static_cast<RzPolyGeometry *>(t.object));
    }
    t.destroy(t.owner);
    return 0;
}
