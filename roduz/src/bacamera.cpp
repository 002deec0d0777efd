// Cameras: creation, settings, view data, render bracketing and the camera
// module that owns the camera pool.
#include "bacamera.h"

#include <cmath>
#include <cstring>

#include "badevice.h"
#include "baraster.h"
#include "baframe.h"
#include "basync.h"
#include "rzmodules.h"

namespace {

// Per-engine state of the module, kept in the engine's extension data at cameraModuleOffset.
struct CameraModule {
    RzEntryPool *pool;
};

const RzMemoryHint kCameraPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, 0x05);
const RzMemoryHint kCameraHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x05);
const RzUInt32 kCameraAlignment = 16;

// Extension data follows the RzCamera in the same allocation. The pool takes its entry size from
// here when the module opens, so extensions have to be added before that.
RzExtensionRegistry cameraRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(RzCamera));
RzInt32 cameraModuleOffset = -1;
// Read only by CameraModuleOpen; a later change does not touch a pool that already exists.
RzInt32 poolEntriesPerBlock = 4;
RzInt32 poolPreallocatedBlocks = 1;

// Usable only while the module is open: before that the offset is -1 or there is no pool.
RzEntryPool *CameraPool() { return RZ_ENGINE_DATA(cameraModuleOffset, CameraModule)->pool; }

void *CameraModuleOpen(void *object, RzInt32 offset, RzInt32) {
    cameraModuleOffset = offset;
    CameraModule *module = RZ_EXT_DATA(object, offset, CameraModule);
    module->pool = RzEntryPoolNewInPlace(static_cast<RzUInt32>(cameraRegistry.currentSize),
                                         static_cast<RzUInt32>(poolEntriesPerBlock), kCameraAlignment,
                                         static_cast<RzUInt32>(poolPreallocatedBlocks), nullptr, kCameraPoolHint);
    if (!module->pool) return RzErrorNull(RZ_ERR_NO_MEMORY);
    return object;
}

// Cameras still alive go with the pool, without their destructors.
void *CameraModuleClose(void *object, RzInt32 offset, RzInt32) {
    CameraModule *module = RZ_EXT_DATA(object, offset, CameraModule);
    if (module->pool) RzEntryPoolDelete(module->pool);
    module->pool = nullptr;
    // The current camera may have lived in the pool just deleted, so the pointer must not outlive
    // it.
    static_cast<RzEngineContext *>(object)->curCamera = nullptr;
    return object;
}

// View data is not rebuilt here. Marking the frame leaves that to the next frame sync, which calls
// RzCameraFrameSync; a camera without a frame has nothing to mark.
RzCamera *MarkFrameDirty(RzCamera *camera) {
    if (RzFrame *frame = RzCameraFrame(camera)) RzFrameMarkDirty(frame);
    return camera;
}

// Shared refusal of the setters and of the default begin: sets the error and returns null, with
// the camera's settings unchanged.
RzCamera *Refuse() { return RzErrorNull<RzCamera>(RZ_ERR_BAD_ENUM); }

// Stores the plane as a unit normal and its distance from the origin. For normal (0, 0, -2)
// through (0, 0, 5), the normal becomes (0, 0, -1), the distance -5 and the flags 1, 1, 0. The
// flags come from the sign bit, so a component of -0 counts as negative.
void SetPlane(RzFrustumPlane *plane, const RzV3d *normal, const RzV3d *through) {
    RzV3dScale(&plane->normal, normal, RzFastInverseSqrt(RzV3dDot(normal, normal)));
    plane->distance = RzV3dDot(&plane->normal, through);
    plane->positive[0] = std::signbit(plane->normal.x) ? 0 : 1;
    plane->positive[1] = std::signbit(plane->normal.y) ? 0 : 1;
    plane->positive[2] = std::signbit(plane->normal.z) ? 0 : 1;
    plane->pad = 0;
}

// Normal (a − b) × (c − b).
RzV3d *CornerNormal(RzV3d *out, const RzV3d *a, const RzV3d *b, const RzV3d *c) {
    RzV3d ab, cb;
    // The argument order decides the side the normal points to: swapping a and c flips it.
    RzV3dSub(&ab, a, b);
    RzV3dSub(&cb, c, b);
    return RzV3dCross(out, &ab, &cb);
}

// Builds the matrix that takes world points to view-window coordinates. In perspective, with a 1
// by 1 window, no offset and the camera at the origin with identity axes, x becomes 0.5z - 0.5x,
// so at z = 1 the edges x = 1 and x = -1 land on 0 and 1. Points at other depths reach that range
// after division by z.
void BuildViewMatrix(RzCamera *camera, const RzAffineMatrix *world) {
    const RzV3d *R = &world->right;
    const RzV3d *U = &world->up;
    const RzV3d *A = &world->at;
    const RzV3d *P = &world->pos;
    RzReal ox = camera->viewOffset.x;
    RzReal oy = camera->viewOffset.y;
    RzReal e = -0.5f * camera->recipViewWindow.x;
    RzReal g = -0.5f * camera->recipViewWindow.y;
    RzReal f, h;
    if (camera->projection == RZ_CAMERA_PARALLEL) {
        // A parallel view has no depth term unless the view is offset; the 0.5 that centres the
        // window then goes into the position below.
        f = -e * ox;
        h = g * oy;
    } else {
        f = 0.5f - e * ox;
        h = 0.5f + g * oy;
    }
    RzV3d col0, col1;
    RzV3dScale(&col0, R, e);
    RzV3dIncrementScaled(&col0, A, f);
    RzV3dScale(&col1, U, g);
    RzV3dIncrementScaled(&col1, A, h);
    const RzV3d &col2 = *A;

    RzAffineMatrix *v = &camera->viewMatrix;
    // The three columns are spread across the rows, so transforming a point yields its dot product
    // with each column.
    RzV3dSet(&v->right, col0.x, col1.x, col2.x);
    RzV3dSet(&v->up, col0.y, col1.y, col2.y);
    RzV3dSet(&v->at, col0.z, col1.z, col2.z);
    // The 0.5 - f and 0.5 - h terms cancel the offset at depth 1, so a view offset shears the view
    // around that plane and leaves the window there in place.
    RzV3dSet(&v->pos, 0.5f - f - RzV3dDot(&col0, P), 0.5f - h - RzV3dDot(&col1, P), -RzV3dDot(A, P));
    RzAffineMatrixClassify(v, nullptr);
}

// Corners 0 to 3 lie on the near plane and 4 to 7 on the far plane, in the same order round the
// window, so i and i + 4 share an edge. BuildPlanes depends on this numbering.
void BuildCorners(RzCamera *camera, const RzAffineMatrix *world) {
    RzReal wx = camera->viewWindow.x;
    RzReal wy = camera->viewWindow.y;
    RzReal ox = camera->viewOffset.x;
    RzReal oy = camera->viewOffset.y;
    RzV3d *corners = camera->frustumCorners;
    static const RzReal kSignX[4] = {1, -1, -1, 1};
    static const RzReal kSignY[4] = {1, 1, -1, -1};

    if (camera->projection == RZ_CAMERA_PARALLEL) {
        RzV3d local[8];
        for (int i = 0; i < 8; ++i) {
            RzReal z = i < 4 ? camera->nearPlane : camera->farPlane;
            // The shear vanishes at z = 1, as in the view matrix. With wx = 1, ox = 0.2 and z =
            // 0.5, corner 0 gets x = 1 - 0.1 = 0.9.
            RzV3dSet(&local[i], kSignX[i & 3] * wx - ox * (1 - z), kSignY[i & 3] * wy + oy * (1 - z), z);
        }
        RzV3dApplyToPoints(corners, local, 8, world);
        return;
    }

    // Directions through the window corners at unit distance, from the eye,
    // which the view offset moves to P + o.
    RzV3d o;
    RzV3dScale(&o, &world->up, oy);
    RzV3dIncrementScaled(&o, &world->right, -ox);
    for (int i = 0; i < 4; ++i) {
        RzV3d c = world->at;
        RzV3dIncrementScaled(&c, &world->right, kSignX[i] * wx);
        RzV3dIncrementScaled(&c, &world->up, kSignY[i] * wy);
        // Taking o off the direction and adding it back through base makes the offset cancel at
        // distance 1, while the eye itself moves.
        RzV3dSub(&c, &c, &o);
        RzV3d base;
        RzV3dAdd(&base, &o, &world->pos);
        // The direction is deliberately not normalised: its component along the view axis is 1, so
        // scaling by a clip distance lands on that plane and not on a sphere around the eye.
        RzV3dScale(&corners[i], &c, camera->nearPlane);
        RzV3dAdd(&corners[i], &corners[i], &base);
        RzV3dScale(&corners[i + 4], &c, camera->farPlane);
        RzV3dAdd(&corners[i + 4], &corners[i + 4], &base);
    }
}

// Needs the corners from BuildCorners. Normals point out of the frustum, which
// RzCameraSphereVisibility relies on when it reads a positive distance as outside.
void BuildPlanes(RzCamera *camera, const RzAffineMatrix *world) {
    const RzV3d *c = camera->frustumCorners;
    RzFrustumPlane *planes = camera->frustumPlanes;
    RzV3d normal;
    SetPlane(&planes[RZ_FRUSTUM_FAR], &world->at, &c[4]);
    RzV3dNegate(&normal, &world->at);
    SetPlane(&planes[RZ_FRUSTUM_NEAR], &normal, &c[0]);
    SetPlane(&planes[RZ_FRUSTUM_LEFT], CornerNormal(&normal, &c[1], &c[5], &c[6]), &c[1]);
    SetPlane(&planes[RZ_FRUSTUM_TOP], CornerNormal(&normal, &c[4], &c[5], &c[1]), &c[1]);
    if (camera->projection == RZ_CAMERA_PARALLEL) {
        // Opposite sides of a parallel view share a direction, so the negated normal serves;
        // perspective sides converge and each needs its own cross product.
        SetPlane(&planes[RZ_FRUSTUM_RIGHT], RzV3dNegate(&normal, &planes[RZ_FRUSTUM_LEFT].normal), &c[3]);
        SetPlane(&planes[RZ_FRUSTUM_BOTTOM], RzV3dNegate(&normal, &planes[RZ_FRUSTUM_TOP].normal), &c[3]);
    } else {
        SetPlane(&planes[RZ_FRUSTUM_RIGHT], CornerNormal(&normal, &c[3], &c[7], &c[4]), &c[3]);
        SetPlane(&planes[RZ_FRUSTUM_BOTTOM], CornerNormal(&normal, &c[6], &c[7], &c[3]), &c[3]);
    }
}

}  // namespace

RzInt32 RzCameraModuleRegister(void) {
    cameraModuleOffset = RzEngineAddExtension(sizeof(CameraModule), RZ_ID_CAMERA_MODULE, CameraModuleOpen,
                                              CameraModuleClose);
    return cameraModuleOffset;
}

// Only records the values; the pool is created with them when the module opens.
RzBool RzCameraSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks) {
    poolEntriesPerBlock = entriesPerBlock;
    poolPreallocatedBlocks = preallocatedBlocks;
    return 1;
}

RzExtensionRegistry *RzCameraRegistry(void) { return &cameraRegistry; }

RzInt32 RzCameraAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                             RzExtensionDestructor destructor, RzExtensionCopy copy) {
    return RzExtensionRegistryAdd(&cameraRegistry, size, pluginId, constructor, destructor, copy);
}

RzInt32 RzCameraAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                  RzExtensionStreamSize getSize) {
    return RzExtensionRegistrySetStreamHandlers(&cameraRegistry, pluginId, read, write, getSize);
}

RzCamera *RzCameraNew(void) {
    RzEntryPool *pool = CameraPool();
    RzCamera *camera = static_cast<RzCamera *>(RzEntryPoolAlloc(pool, kCameraHint));
    if (!camera) return RzErrorNull<RzCamera>(RZ_ERR_NO_MEMORY);
    // Clears just the base structure; extension data behind it is left to the constructors.
    std::memset(static_cast<void *>(camera), 0, sizeof(RzCamera));
    RzFramedObjectInit(&camera->object, RZ_OBJECT_CAMERA, RzCameraFrameSync);
    camera->projection = RZ_CAMERA_PERSPECTIVE;
    camera->beginUpdate = RzCameraBeginUpdateDefault;
    camera->endUpdate = RzCameraEndUpdateDefault;
    camera->viewWindow = {1, 1};
    camera->recipViewWindow = {1, 1};
    camera->viewOffset = {0, 0};
    camera->nearPlane = 0.05f;
    camera->farPlane = 10;
    camera->fogPlane = 5;
    // Needs the clip planes and projection set above, and reads the device's depth range.
    RzCameraUpdateDepthScale(camera);
    if (!RzExtensionRegistryConstruct(&cameraRegistry, camera)) {
        // Gives back the bare pool entry, without running the destructors in RzCameraDelete.
        RzEntryPoolFree(pool, camera);
        return nullptr;
    }
    return camera;
}

RzBool RzCameraDelete(RzCamera *camera) {
    // Destructors run first, while the camera is still linked to its frame. The unlink has to come
    // before the free, or the frame would keep a pointer to a freed entry and sync it later.
    RzExtensionRegistryDestruct(&cameraRegistry, camera);
    RzFramedObjectUnlink(&camera->object);
    if (RzEngineInstance->curCamera == camera) RzEngineInstance->curCamera = nullptr;
    RzEntryPoolFree(CameraPool(), camera);
    return 1;
}

RzCamera *RzCameraSetViewExtent(RzCamera *camera, const RzV2d *window) {
    // Zero is refused because the reciprocals are stored for BuildViewMatrix. Negative extents are
    // accepted.
    if (window->x == 0 || window->y == 0) return Refuse();
    camera->viewWindow = *window;
    camera->recipViewWindow = {1 / window->x, 1 / window->y};
    return MarkFrameDirty(camera);
}

RzCamera *RzCameraSetViewShift(RzCamera *camera, const RzV2d *offset) {
    camera->viewOffset = *offset;
    return MarkFrameDirty(camera);
}

// Near and far are checked against each other only when the camera begins
// rendering, so callers may set them in either order.
RzCamera *RzCameraSetNearDistance(RzCamera *camera, RzReal distance) {
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // distances.
    if (!(distance > 0)) return Refuse();
    camera->nearPlane = distance;
    RzCameraUpdateDepthScale(camera);
    return MarkFrameDirty(camera);
}

RzCamera *RzCameraSetFarDistance(RzCamera *camera, RzReal distance) {
    if (!(distance > 0)) return Refuse();
    camera->farPlane = distance;
    RzCameraUpdateDepthScale(camera);
    return MarkFrameDirty(camera);
}

RzCamera *RzCameraSetProjectionKind(RzCamera *camera, RzInt32 kind) {
    if (kind != RZ_CAMERA_PERSPECTIVE && kind != RZ_CAMERA_PARALLEL) return Refuse();
    camera->projection = kind;
    // The depth mapping is linear in z for parallel views and in 1/z for perspective, so a change
    // of kind needs new factors.
    RzCameraUpdateDepthScale(camera);
    return MarkFrameDirty(camera);
}

// Solves for the scale and shift that take the near plane to the start of the device's depth range
// and the far plane to its end. Ignoring epsilon, perspective planes 1 and 2 on a range of 0 to 1
// give a = 1, b = 0.5, scale -2 and shift 2: 1/z = 1 maps to 0 and 1/z = 0.5 to 1.
RzCamera *RzCameraUpdateDepthScale(RzCamera *camera) {
    if (!(camera->nearPlane < camera->farPlane)) {
        return camera;  // no valid depth range yet; begin refuses the camera
    }
    RzReal zn = RzEngineInstance->device.zBufferNear;
    RzReal zf = RzEngineInstance->device.zBufferFar;
    // Keep depth values a hair inside the device's range at both planes.
    RzReal epsilon = (zf - zn) * 0.0001f;
    zn += epsilon;
    zf -= epsilon;
    RzReal a, b;
    if (camera->projection == RZ_CAMERA_PARALLEL) {
        a = camera->nearPlane;
        b = camera->farPlane;
    } else {
        a = 1 / camera->nearPlane;
        b = 1 / camera->farPlane;
    }
    camera->zScale = (zf - zn) / (b - a);
    camera->zShift = (zf + zn - camera->zScale * (a + b)) / 2;
    return camera;
}

RzFramedObjectHeader *RzCameraFrameSync(RzFramedObjectHeader *object) {
    // The cast relies on the framed-object header being at the start of the camera.
    RzCamera *camera = reinterpret_cast<RzCamera *>(object);
    RzFrame *frame = RzCameraFrame(camera);
    if (!frame) return object;
    const RzAffineMatrix *world = RzFrameWorldMatrix(frame);
    // The order matters: the planes and the bounding box are both derived from the corners.
    BuildViewMatrix(camera, world);
    BuildCorners(camera, world);
    BuildPlanes(camera, world);
    RzBoundBoxFromPoints(&camera->frustumBoundBox, camera->frustumCorners, 8);
    return object;
}

// Goes through the camera's own pointer, so a replaced beginUpdate runs instead of the default.
RzCamera *RzCameraStartRender(RzCamera *camera) { return camera->beginUpdate(camera); }

RzCamera *RzCameraFinishRender(RzCamera *camera) { return camera->endUpdate(camera); }

RzCamera *RzCameraBeginUpdateDefault(RzCamera *camera) {
    // Equal planes are refused too, as is a NaN distance.
    if (!(camera->nearPlane < camera->farPlane)) {
        RzEngineInstance->curCamera = nullptr;
        return Refuse();
    }
    RzEngineInstance->curCamera = camera;
    // Brings dirty frames, and through them this camera's view data, up to date before the device
    // is asked to begin.
    RzFrameSyncDirty();
    if (!RzEngineInstance->stdFunc.slots[RZ_STD_CAMERA_BEGIN_UPDATE](nullptr, camera, 0)) {
        // Nothing is drawn into a camera whose begin failed, and its end is
        // not called: it must not stay current.
        RzEngineInstance->curCamera = nullptr;
        return nullptr;
    }
    return camera;
}

RzCamera *RzCameraEndUpdateDefault(RzCamera *camera) {
    // On failure the camera stays current; it is cleared only once the device has ended the
    // update.
    if (!RzEngineInstance->stdFunc.slots[RZ_STD_CAMERA_END_UPDATE](nullptr, camera, 0)) return nullptr;
    RzEngineInstance->curCamera = nullptr;
    return camera;
}

RzCamera *RzCameraClearBuffers(RzCamera *camera, const RzRGBA *colour, RzInt32 flags) {
    // The slot takes an untyped non-const input, hence the cast.
    void *in = const_cast<RzRGBA *>(colour);
    if (!RzEngineInstance->stdFunc.slots[RZ_STD_CAMERA_CLEAR](camera, in, flags)) return nullptr;
    return camera;
}

RzCamera *RzCameraPresent(RzCamera *camera, void *window, RzInt32 flags) {
    if (!camera || !camera->frameBuffer) return RzErrorNull<RzCamera>(RZ_ERR_NULL_ARGUMENT);
    return RzDeviceRasterShow(camera->frameBuffer, window, flags) ? camera : nullptr;
}

// Compares the centre's signed distance from each plane with the radius. For radius 2, a distance
// of 3 is outside, 2 or 1 is boundary and -2 is inside. The planes are those of the last frame
// sync.
RzInt32 RzCameraSphereVisibility(const RzCamera *camera, const RzBoundSphere *sphere) {
    RzInt32 result = RZ_FRUSTUM_INSIDE;
    for (const RzFrustumPlane &plane : camera->frustumPlanes) {
        RzReal s = RzV3dDot(&plane.normal, &sphere->centre) - plane.distance;
        if (s > sphere->radius) return RZ_FRUSTUM_OUTSIDE;
        // A boundary result does not end the loop, because a later plane may still put the sphere
        // wholly outside.
        if (s > -sphere->radius) result = RZ_FRUSTUM_BOUNDARY;
    }
    return result;
}
