/*
 * Carries out small operations on engine objects, mostly by handing callbacks to the engine's
 * walks over clumps, frames, sectors and worlds. A callback passes its result back through a void
 * pointer that the calling function aims at a local variable, and returns null to end the walk or
 * its object to go on. Creation functions undo the earlier steps when a later one fails;
 * destruction takes an object out of its world before deleting it. The shared state is MainWorld,
 * which receives new clumps, and MainCamera, through which both projections go.
 */
#include "gameutilities.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "baraster.h"
#include "baworld.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "frameloop.h"
#include "gamesystem.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"
#include "resourcelist.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "systemcommands.h"

namespace {

// Stands in for the default renderer in both Disable functions. The atomic is handed back
// untouched, so it stays in its clump and world and just its drawing is dropped.
RzDrawableAtomic *DrawNothing(RzDrawableAtomic *atomic) { return atomic; }

RzDrawableAtomic *SetCallback(RzDrawableAtomic *atomic, void *data) {
    // The callback travels through the walk's void pointer, so the cast made in
    // SetClumpRenderCallback is reversed here. It is not null: that function has already put the
    // default in its place.
    SetAtomicRenderCallback(atomic, reinterpret_cast<RzDrawableAtomicRenderFunc>(data));
    return atomic;
}

RzDrawableAtomic *FirstAtomic(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    // Ends the walk; returning the atomic would let later ones overwrite the stored pointer.
    return nullptr;
}

RzDrawableAtomic *FirstTexture(RzDrawableAtomic *atomic, void *data) {
    const RzPolyGeometry *geometry = atomic->geometry;
    // Only material 0 counts: a geometry with a plain first and a textured second material is
    // passed over, and the walk goes on. The count is tested before the array is indexed.
    if (geometry && geometry->materials.count > 0 && geometry->materials.materials[0] &&
        geometry->materials.materials[0]->texture) {
        *static_cast<RzNamedTexture **>(data) = geometry->materials.materials[0]->texture;
        return nullptr;
    }
    return atomic;
}

// Stores the geometry and not the atomic. Without a match the output is not written, so
// FindSkinnedGeometry returns the null it started with.
RzDrawableAtomic *FirstSkinned(RzDrawableAtomic *atomic, void *data) {
    if (atomic->geometry && RzpSkinOfGeometry(atomic->geometry)) {
        *static_cast<RzPolyGeometry **>(data) = atomic->geometry;
        return nullptr;
    }
    return atomic;
}

// The frame an engine object hangs on: atomics, clumps, lights and cameras
// all keep it as the parent of their common header.
RzFrame *ObjectFrame(void *object) {
    // The cast needs the common header at the very start of the object, so a caller must pass an
    // engine object and not a pointer to something else.
    return object ? static_cast<RzFrame *>(static_cast<RzObjectHeader *>(object)->parent) : nullptr;
}

// Adds this frame's counts to the sum and then hands itself to the walk over the children, so a
// whole subtree is covered with one shared sum. It returns the frame so that the walk goes on to
// the siblings.
RzFrame *AddProxyStrings(RzFrame *frame, void *data) {
    long long &sum = *static_cast<long long *>(data);
    if (const RzpUserDataList *list = RzpUserDataFrameList(frame)) {
        for (RzInt32 i = 0; i < list->blockCount; ++i) {
            const RzpUserDataBlock &block = list->blocks[i];
            // The format is checked before the element is read as an integer. The text may stand
            // anywhere in the name, and its case matters.
            if (block.name && block.format == RzpUserDataInteger && std::strstr(block.name, ".NumProxyStrings")) {
                const RzInt32 count = RzpUserDataBlockGetElement(&block, 0).integer;
                // The addition is done in 64 bits and then capped, so it cannot overflow:
                // 2147483640 + 100 becomes 2147483647. That lets CountProxyStrings narrow the sum
                // to int without loss.
                sum = std::min<long long>(sum + std::max<RzInt32>(count, 0), INT_MAX);
            }
        }
    }
    RzFrameEachChild(frame, AddProxyStrings, data);
    return frame;
}

// What a world holds, collected before anything moves (moving changes the
// lists being walked).
struct WorldContents {
    std::vector<RzClumpModel *> clumps;
    std::vector<RzLightSource *> lights;
    std::vector<RzDrawableAtomic *> atomics;  // free atomics, once each
};

RzClumpModel *CollectClump(RzClumpModel *clump, void *data) {
    static_cast<WorldContents *>(data)->clumps.push_back(clump);
    return clump;
}

RzLightSource *CollectLight(RzLightSource *light, void *data) {
    static_cast<WorldContents *>(data)->lights.push_back(light);
    return light;
}

RzDrawableAtomic *CollectAtomic(RzDrawableAtomic *atomic, void *data) {
    // An atomic of a clump moves with its clump, so collecting it here would move it twice.
    if (!atomic->clump) {
        static_cast<WorldContents *>(data)->atomics.push_back(atomic);
    }
    return atomic;
}

RzBspSector *CollectSector(RzBspSector *sector, void *data) {
    RzBspSectorEachAtomic(sector, CollectAtomic, data);
    return sector;
}

// The point in camera space; false without a main camera or outside the
// near and far planes.
bool ToCameraSpace(RzV3d *out, const RzV3d *point) {
    // Without a camera out is left untouched, whereas a failed depth test below leaves the
    // camera-space point in it.
    if (!MainCamera) {
        return false;
    }
    RzV3dApplyToPoints(out, point, 1, &MainCamera->viewMatrix);
    // Both comparisons are strict, so a depth equal to a plane fails. With a near plane of 0 or
    // more, the callers' division by z is therefore never by zero.
    return out->z > MainCamera->nearPlane && out->z < MainCamera->farPlane;
}

} // namespace

RzClumpModel *CreateClumpFromAttachedResources(const CCommandPacket &packet) {
    return CreateClumpFromAttachedResources(packet, nullptr);
}

RzClumpModel *CreateClumpFromAttachedResources(const CCommandPacket &packet, CCommandHandler *owner) {
    RzClumpModel *clump = nullptr;
    // The clump is looked for only when no atomic is attached. If an atomic is attached but its
    // copy fails, the result is null even with a clump attached as well.
    if (RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(GetAttachedResourceOfType(packet, "rzID_ATOMIC"))) {
        clump = CreateClumpAroundAtomicCopy(atomic);
    } else if (RzClumpModel *source = static_cast<RzClumpModel *>(GetAttachedResourceOfType(packet, "rzID_CLUMP"))) {
        clump = RzClumpModelCopy(source);
    }
    if (!clump) {
        return nullptr;
    }
    if (owner) {
        SetClumpOwner(clump, owner);
    }
    // The frame is settled before the insertion, so the clump enters the world with a place. If no
    // frame can be made, the copy is deleted while it is still outside MainWorld.
    if (!RzClumpModelFrame(clump)) {
        RzFrame *frame = RzFrameNew();
        if (!frame) {
            RzClumpModelDelete(clump);
            return nullptr;
        }
        RzClumpModelSetFrame(clump, frame);
    }
    if (MainWorld) {
        RzBspWorldInsertClump(MainWorld, clump);
    }
    return clump;
}

void *FindAttachedResourceOfType(const CCommandPacket &packet, const char *type, std::int32_t n) {
    if (!type) {
        return nullptr;
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() != SYSTEM_ATTACH_RESOURCE) {
            continue;
        }
        // Starts at null for each command, so a lookup that sets no type is not judged by the type
        // of the resource before it.
        const char *foundType = nullptr;
        void *data = FindResourceById(r.GetEntry().GetString(), &foundType, nullptr, nullptr);
        // n comes last in the condition, so it counts down on matches alone. With n = 1 the first
        // match lowers it to 0 and the second is returned.
        if (data && foundType && std::strcmp(foundType, type) == 0 && n-- == 0) {
            return data;
        }
    }
    return nullptr;
}

RzClumpModel *FindClumpResourceByName(const char *name) {
    const char *type = nullptr;
    void *data = FindResourceByName(name, nullptr, &type, nullptr);
    return data && type && std::strcmp(type, "rzID_CLUMP") == 0 ? static_cast<RzClumpModel *>(data) : nullptr;
}

int DestroyClumpInWorld(RzClumpModel *clump) {
    if (!clump) {
        return 0;
    }
    // The world must let go of the clump first, or it would keep a pointer to freed memory.
    if (RzBspWorld *world = RzClumpModelOwningWorld(clump)) {
        RzBspWorldWithdrawClump(world, clump);
    }
    RzClumpModelDelete(clump);
    return 1;
}

void DestroyLightWithFrame(RzLightSource *light) {
    if (!light) {
        return;
    }
    // The hook runs while the light still has its frame and world, so its receivers see it whole.
    // The frame is detached before its deletion so that the later withdrawal does not meet a light
    // pointing at a freed frame.
    RzBspWorld *world = RzLightSourceOwningWorld(light);
    RunGameHook(GAME_HOOK_LIGHT_DESTROYED, light);
    if (RzFrame *frame = RzLightSourceFrame(light)) {
        RzLightSourceAttachFrame(light, nullptr);
        RzFrameDelete(frame);
    }
    if (world) {
        RzBspWorldWithdrawLight(world, light);
    }
    RzLightSourceDelete(light);
}

RzLightSource *CreatePointLightWithFrame(const RzLightColour &colour) {
    RzLightSource *light = RzLightSourceNew(RZ_LIGHT_POINT);
    if (!light) {
        return nullptr;
    }
    RzFrame *frame = RzFrameNew();
    // The light is deleted again on failure, so a null result leaves nothing allocated.
    if (!frame) {
        RzLightSourceDelete(light);
        return nullptr;
    }
    RzFrameResetMatrix(frame);
    RzFramedObjectAttach(&light->object, frame);
    RzLightSourceSetColour(light, &colour);
    light->object.object.flags = 0;
    return light;
}

void SetFrameWorldMatrix(RzFrame *frame, RzAffineMatrix *matrix) {
    if (!frame || !matrix) {
        return;
    }
    // World = local × parent world, hence local = world × inverse of parent world. Without
    // rotation, a parent at x = 10 and a wanted x of 15 give a local x of 5, which the caller's
    // matrix then holds too. The product gets a matrix of its own because the caller's is still
    // its input.
    if (RzFrame *parent = RzFrameParent(frame)) {
        RzAffineMatrix inverse;
        RzAffineMatrixInverseGeneral(&inverse, RzFrameWorldMatrix(parent));
        RzAffineMatrix local;
        RzAffineMatrixProduct(&local, matrix, &inverse);
        *matrix = local;
    }
    *RzFrameModellingMatrix(frame) = *matrix;
    // The elements were written straight into the frame, so the matrix's classification and the
    // frame's world matrix are out of date until these two calls.
    RzAffineMatrixClassify(RzFrameModellingMatrix(frame), nullptr);
    RzFrameMarkDirty(frame);
}

void SetObjectWorldMatrix(void *object, RzAffineMatrix *matrix) { SetFrameWorldMatrix(ObjectFrame(object), matrix); }

// This and GetObjectLocalPosition point into the frame's matrix and return no copy. The pointer
// dies with the frame, and a write through it does not mark the frame dirty.
RzV3d *GetObjectWorldPosition(void *object) {
    RzFrame *frame = ObjectFrame(object);
    return frame ? &RzFrameWorldMatrix(frame)->pos : nullptr;
}

RzV3d *GetObjectLocalPosition(void *object) {
    RzFrame *frame = ObjectFrame(object);
    return frame ? &RzFrameModellingMatrix(frame)->pos : nullptr;
}

void DisableAtomicRender(RzDrawableAtomic *atomic) { SetAtomicRenderCallback(atomic, DrawNothing); }

void SetAtomicRenderCallback(RzDrawableAtomic *atomic, RzDrawableAtomicRenderFunc callback) {
    if (atomic) {
        RzDrawableAtomicSetRenderCallback(atomic, callback ? callback : RzDrawableAtomicRenderDefault);
    }
}

void DisableClumpRender(RzClumpModel *clump) { SetClumpRenderCallback(clump, DrawNothing); }

void SetClumpRenderCallback(RzClumpModel *clump, RzDrawableAtomicRenderFunc callback) {
    if (clump) {
        RzClumpModelEachAtomic(clump, SetCallback,
                               reinterpret_cast<void *>(callback ? callback : RzDrawableAtomicRenderDefault));
    }
}

RzDrawableAtomic *GetClumpFirstAtomic(RzClumpModel *clump) {
    RzDrawableAtomic *atomic = nullptr;
    if (clump) {
        RzClumpModelEachAtomic(clump, FirstAtomic, &atomic);
    }
    return atomic;
}

RzNamedTexture *GetClumpFirstTexture(RzClumpModel *clump) {
    RzNamedTexture *texture = nullptr;
    if (clump) {
        RzClumpModelEachAtomic(clump, FirstTexture, &texture);
    }
    return texture;
}

RzPolyGeometry *FindSkinnedGeometry(RzClumpModel *clump) {
    RzPolyGeometry *geometry = nullptr;
    if (clump) {
        RzClumpModelEachAtomic(clump, FirstSkinned, &geometry);
    }
    return geometry;
}

int CountProxyStrings(void *object) {
    long long sum = 0;
    if (RzFrame *frame = ObjectFrame(object)) {
        AddProxyStrings(frame, &sum);
    }
    return static_cast<int>(sum);
}

void MoveWorldObjects(RzBspWorld *from, RzBspWorld *to) {
    if (!from || !to || from == to) {
        return;
    }
    WorldContents contents;
    // The vectors grow inside the callbacks, so running out of memory surfaces here; the moves
    // below need no more room in them.
    try {
        RzBspWorldEachClump(from, CollectClump, &contents);
        RzBspWorldEachLight(from, CollectLight, &contents);
        RzBspWorldEachSector(from, CollectSector, &contents);
    } catch (const std::bad_alloc &) {
        return;  // nothing has moved yet
    }
    // An atomic can be met in several sectors, and std::unique drops only equal neighbours, hence
    // the sort. Pointers p, q, p become p, p, q and then p, q. A repeated p would be withdrawn
    // from a world it had already left.
    std::sort(contents.atomics.begin(), contents.atomics.end());
    contents.atomics.erase(std::unique(contents.atomics.begin(), contents.atomics.end()), contents.atomics.end());
    for (RzClumpModel *clump : contents.clumps) {
        RzBspWorldWithdrawClump(from, clump);
        RzBspWorldInsertClump(to, clump);
    }
    for (RzLightSource *light : contents.lights) {
        RzBspWorldWithdrawLight(from, light);
        RzBspWorldInsertLight(to, light);
    }
    for (RzDrawableAtomic *atomic : contents.atomics) {
        RzBspWorldWithdrawAtomic(from, atomic);
        RzBspWorldInsertAtomic(to, atomic);
    }
}

bool ProjectToRaster(RzV3d *out, const RzV3d *point) {
    // The order matters: ToCameraSpace is false without a main camera, so frameBuffer is read only
    // when there is one.
    if (!ToCameraSpace(out, point) || !MainCamera->frameBuffer) {
        return false;
    }
    const RzDeviceRaster *raster = MainCamera->frameBuffer;
    // x / z is a fraction of the raster's width: x = 2, z = 4, a width of 640 and an offset of 10
    // give 0.5 × 640 + 10 = 330.
    out->x = out->x / out->z * static_cast<RzReal>(raster->width) + static_cast<RzReal>(raster->offsetX);
    out->y = out->y / out->z * static_cast<RzReal>(raster->height) + static_cast<RzReal>(raster->offsetY);
    return true;
}

bool ProjectToViewPlane(RzV3d *out, const RzV3d *point) {
    if (!ToCameraSpace(out, point)) {
        return false;
    }
    // The result stays a fraction, so no raster is needed: x = 2 and z = 4 give 0.5.
    out->x = out->x / out->z;
    out->y = out->y / out->z;
    return true;
}
