// Cameras: every draw goes through one. A camera sits on a frame and holds
// its target rasters (colour and depth), its view window, clip range and
// projection; from the frame's world matrix it works out the view matrix,
// the frustum's six planes, eight corners and bounding box. A render starts
// and ends through two callbacks that can be swapped; the stock start makes
// the camera the current one, settles every dirty frame and begins a frame
// on the device.
#ifndef BACAMERA_H
#define BACAMERA_H

#include "rztypes.h"
#include "babbox.h"
#include "baobject.h"
#include "plcore/bamatrix.h"
#include "plcore/batkreg.h"

struct RzDeviceRaster;
struct RzCamera;

enum RzCameraProjection : RzInt32 {
    RZ_CAMERA_PERSPECTIVE = 1,
    RZ_CAMERA_PARALLEL = 2,
};

// Buffers that RzCameraClearBuffers clears.
#define RZ_CAMERA_CLEAR_IMAGE 0x1
#define RZ_CAMERA_CLEAR_DEPTH 0x2
#define RZ_CAMERA_CLEAR_STENCIL 0x4

// A colour as four bytes in memory order red, green, blue, alpha.
struct RzRGBA {
    RzUInt8 red;
    RzUInt8 green;
    RzUInt8 blue;
    RzUInt8 alpha;
};

struct RzBoundSphere {
    RzV3d centre;
    RzReal radius;
};

// A frustum plane: unit normal pointing out of the frustum and distance from
// the origin (normal · point on the plane); positive[i] is 1 where normal
// component i is not negative (its sign bit is clear), else 0.
struct RzFrustumPlane {
    RzV3d normal;
    RzReal distance;
    RzUInt8 positive[3];
    RzUInt8 pad;
};

// Indices of the frustum planes.
enum RzFrustumPlaneIndex {
    RZ_FRUSTUM_FAR = 0,
    RZ_FRUSTUM_NEAR = 1,
    RZ_FRUSTUM_LEFT = 2,    // bounds the −right side of the view window
    RZ_FRUSTUM_TOP = 3,     // the +up side
    RZ_FRUSTUM_RIGHT = 4,   // the +right side
    RZ_FRUSTUM_BOTTOM = 5,  // the −up side
};

// Answers of RzCameraSphereVisibility.
enum RzFrustumTestResult : RzInt32 {
    RZ_FRUSTUM_OUTSIDE = 0,
    RZ_FRUSTUM_BOUNDARY = 1,
    RZ_FRUSTUM_INSIDE = 2,
};

typedef RzCamera *(*RzCameraRenderFunc)(RzCamera *camera);

// The camera record; the camera registry's plug-in data follows it.
struct RzCamera {
    RzFramedObjectHeader object;  // type 4, sync callback RzCameraFrameSync
    RzInt32 projection;           // RzCameraProjection
    RzCameraRenderFunc beginUpdate;
    RzCameraRenderFunc endUpdate;
    RzAffineMatrix viewMatrix;
    RzDeviceRaster *frameBuffer;  // colour raster, null at creation
    RzDeviceRaster *zBuffer;      // depth raster, null at creation
    RzV2d viewWindow;             // half width, half height at distance 1
    RzV2d recipViewWindow;
    RzV2d viewOffset;
    RzReal nearPlane;
    RzReal farPlane;
    RzReal fogPlane;
    RzReal zScale;  // depth value = zShift + zScale / d (perspective) or + zScale · d (parallel)
    RzReal zShift;
    RzFrustumPlane frustumPlanes[6];  // RzFrustumPlaneIndex order
    RzBoundBox frustumBoundBox;
    // Near plane 0-3, far plane 4-7; each four go round the view window from
    // its (+x, +y) corner to (−x, +y), (−x, −y) and (+x, −y).
    RzV3d frustumCorners[8];
};

inline RzFrame *RzCameraFrame(const RzCamera *camera) { return RzFramedObjectFrame(&camera->object); }

// Pool parameters for the camera pool made at engine start (defaults 4
// entries per block, 1 preallocated block). Takes effect at the next start.
// Returns 1.
RzBool RzCameraSetPoolParameters(RzInt32 entriesPerBlock, RzInt32 preallocatedBlocks);

// The registry of camera plug-in data.
RzExtensionRegistry *RzCameraRegistry(void);
// Reserves plug-in data in every camera: offset, or -1 (see batkreg.h).
RzInt32 RzCameraAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                             RzExtensionDestructor destructor, RzExtensionCopy copy);
// Stream callbacks of already registered camera plug-in data: offset or -1.
RzInt32 RzCameraAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read, RzExtensionStreamWrite write,
                                  RzExtensionStreamSize getSize);

// A new perspective camera without frame or rasters: window 1 × 1, offset 0,
// near 0.05, far 10, fog 5, default begin and end callbacks. Null when the
// pool has no entry (0x80000013) or a plug-in constructor failed (then no
// destructor runs). Started engine only.
RzCamera *RzCameraNew(void);
// Plug-in destructors, out of its frame's object list, back to the pool (a
// camera that is current stops being current). Returns 1.
RzBool RzCameraDelete(RzCamera *camera);

// Setters. Each updates what follows from the value and, for a camera on a
// frame, flags that frame dirty so the next synchronisation rebuilds the
// view data. A refused value raises 0x80000003, returns null and
// changes nothing.
// The view window's half extents one unit in front of the camera (a zero
// in either is refused).
RzCamera *RzCameraSetViewExtent(RzCamera *camera, const RzV2d *window);
RzCamera *RzCameraSetViewShift(RzCamera *camera, const RzV2d *offset);
// Refused unless 0 < near < far.
RzCamera *RzCameraSetNearDistance(RzCamera *camera, RzReal distance);
// Refused unless far > near.
RzCamera *RzCameraSetFarDistance(RzCamera *camera, RzReal distance);
// 1 perspective or 2 parallel; another kind is refused and the projection
// stays as it was.
RzCamera *RzCameraSetProjectionKind(RzCamera *camera, RzInt32 kind);
inline RzCamera *RzCameraSetFogDistance(RzCamera *camera, RzReal distance) {
    camera->fogPlane = distance;
    return camera;
}

// Recomputes the depth scale and shift from the clip distances, the
// projection and the device's depth range. Returns camera.
RzCamera *RzCameraUpdateDepthScale(RzCamera *camera);
// The camera's sync callback: rebuilds the view matrix, frustum corners,
// planes and box from the frame's world matrix. Returns object.
RzFramedObjectHeader *RzCameraFrameSync(RzFramedObjectHeader *object);

// Through the camera's begin / end callbacks: their result.
RzCamera *RzCameraStartRender(RzCamera *camera);
RzCamera *RzCameraFinishRender(RzCamera *camera);
// Default begin: makes the camera current, synchronises every dirty frame and
// calls the device's camera begin (standard slot 1). Null when the device
// refuses; the camera is then not current.
RzCamera *RzCameraBeginUpdateDefault(RzCamera *camera);
// Default end: the device's camera end (slot 10), then no camera is current.
// Null when the device refuses.
RzCamera *RzCameraEndUpdateDefault(RzCamera *camera);

// Clears the camera's buffers (RZ_CAMERA_CLEAR_* flags) through the device's
// camera clear (slot 21). Camera or null when the device refuses.
RzCamera *RzCameraClearBuffers(RzCamera *camera, const RzRGBA *colour, RzInt32 flags);
// Shows the camera's colour raster in the window (deviceData as the
// driver's raster show takes it; flags as that show takes them), which also
// moves the resource arena on a frame. Camera, or null when the camera has no
// colour raster or the device refuses.
RzCamera *RzCameraPresent(RzCamera *camera, void *window, RzInt32 flags);

// Where a sphere lies against the frustum: 0 outside (beyond some plane by
// more than its radius), 1 crossing a plane, 2 inside.
RzInt32 RzCameraSphereVisibility(const RzCamera *camera, const RzBoundSphere *sphere);

#endif
