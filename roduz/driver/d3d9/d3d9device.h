// The Direct3D 9 device: the driver's one static state, the device-request
// handler the engine drives it through, the camera begin, end and clear and
// raster show standard functions, the lost-device and resize recovery, and
// the binding caches every draw goes through (render targets, depth-stencil,
// declarations, shaders, index buffer, streams, transforms, lights) with the
// shared vertex declarations and the draw calls.
//
// A process holds a single driver with a single device, used from the game
// thread alone.
// Every Direct3D call goes through the interface pointers kept here, which
// come from the seam in d3d9seam.h, so tests can stand a proxy in between.
#ifndef D3D9DEVICE_H
#define D3D9DEVICE_H

#include <d3d9.h>

#include "badevice.h"
#include "plcore/bamatrix.h"

struct RzCamera;
struct RzDeviceRaster;
struct RzBoundBox;

// ---------------------------------------------------------------------------
// Records

// One entry of the video-mode list. Entry 0 is the desktop mode (flags 0,
// windowed) when the desktop format is one the driver draws to; every other
// entry is a full-screen mode (flags bit 0).
struct RzD3D9VideoMode {
    RzUInt32 width;
    RzUInt32 height;
    RzUInt32 refreshRate;
    RzUInt32 format;  // D3DFORMAT
    RzUInt32 flags;
};
#define RZ_D3D9_MODE_FULLSCREEN 0x1u

// The selected mode; width and height always hold the back buffer in use.
struct RzD3D9CurrentMode {
    RzUInt32 width;
    RzUInt32 height;
    RzUInt32 refreshRate;
    D3DFORMAT format;
    RzInt32 depth;  // 32, 16 or 0 (format not drawn to)
    RzUInt32 flags;
};

struct RzD3D9LightRecord {
    D3DLIGHT9 light;
    RzUInt32 enabled;
};

struct RzD3D9StreamBinding {
    IDirect3DVertexBuffer9 *buffer;
    RzUInt32 offset;
    RzUInt32 stride;
};

// A vertex stream of an instance record: buffer, byte offset of the first
// vertex, stride, a mask of the vertex parts it holds (positions 0x02,
// normals 0x04, prelight 0x08, texture set j 0x10 << j), 1 when the buffer
// is a range of a shared static buffer, 1 when the buffer belongs to someone
// else.
struct RzD3D9VertexStream {
    IDirect3DVertexBuffer9 *vertexBuffer;
    RzUInt32 offset;
    RzUInt32 stride;
    RzUInt16 elementMask;
    RzUInt8 managed;
    RzUInt8 notOwned;
};

struct RzD3D9SharedDeclaration {
    IDirect3DVertexDeclaration9 *declaration;  // null once released to zero
    RzUInt32 elementCount;                     // with the end element
    D3DVERTEXELEMENT9 *elements;               // copy of the element list
};

typedef void (*RzD3D9RestoreCallback)(void);

#define RZ_D3D9_TRANSFORM_SLOTS 260
#define RZ_D3D9_RENDER_TARGETS 4
#define RZ_D3D9_STREAMS 4

// The driver's static state.
struct RzD3D9DriverState {
    HWND window;
    IDirect3D9 *direct3D;  // null before open and after close
    RzUInt32 adapter;
    D3DDEVTYPE deviceType;
    IDirect3DDevice9 *device;        // null while not started
    IDirect3DSurface9 *backBuffer;   // kept without a reference
    IDirect3DSurface9 *deviceDepth;  // kept without a reference
    RzBool copyPending;
    RzBool started;
    RzBool stencilPresent;
    RzD3D9VideoMode *videoModes;
    RzInt32 videoModeCount;
    RzInt32 totalModeCount;
    RzBool softwareTransform;
    RzBool inScene;
    RzInt32 currentModeIndex;
    RzD3D9CurrentMode currentMode;
    RzInt32 zBufferDepth;
    D3DCAPS9 caps;
    D3DPRESENT_PARAMETERS present;
    RzCamera *currentCamera;
    D3DMATRIX viewMatrix;
    D3DMATRIX projectionMatrix;
    const D3DMATRIX *viewProjection;  // null when stale
    RzBool cpuMmx;
    RzBool cpuSse;
    RzBool cpuSse2;
    RzBool cpu3dNow;
    RzD3D9RestoreCallback restoreCallback;
    RzUInt32 savedFpuControlWord;

    // Binding caches.
    IDirect3DSurface9 *depthStencilCache;
    IDirect3DSurface9 *renderTargetCache[RZ_D3D9_RENDER_TARGETS];
    IDirect3DVertexDeclaration9 *declarationCache;
    IDirect3DVertexShader9 *vertexShaderCache;
    IDirect3DPixelShader9 *pixelShaderCache;
    IDirect3DIndexBuffer9 *indexBufferCache;
    RzD3D9StreamBinding streamCache[RZ_D3D9_STREAMS];
    D3DMATRIX *transformCache[RZ_D3D9_TRANSFORM_SLOTS];
    D3DVIEWPORT9 viewportCache;
    RzBool viewportKnown;  // 0 until a viewport was set through the cache
    RzEntryPool *transformPool;
    RzBool worldIsIdentity;
    RzD3D9LightRecord *lights;
    RzInt32 lightCount;
    RzD3D9SharedDeclaration *sharedDeclarations;
    RzInt32 sharedDeclarationCount;
    RzInt32 sharedDeclarationCapacity;
};

extern RzD3D9DriverState RzD3D9State;

// The value a binding cache holds after a reset or a failed bind: it never
// equals a real interface, so the next bind always reaches the device.
template <typename T>
inline T *RzD3D9Unset(void) {
    return reinterpret_cast<T *>(~static_cast<RzUIntPtr>(0));
}

// ---------------------------------------------------------------------------
// Driver entry points

// The device block the engine copies at open (request 4).
RzDeviceBlock *RzD3D9DeviceBlockTemplate(void);
// The driver record for RzEngineSetDriver: the device block and the boot step
// (which registers the raster extension).
const RzDeviceDriver *RzD3D9Driver(void);
// Installs this driver as the engine's driver.
void RzD3D9InstallDriver(void);

// Answers device request `request` (RzDeviceRequestId); 1 when handled and
// successful, else 0.
RzBool RzD3D9DeviceRequestHandler(RzInt32 request, void *out, void *inOut, RzInt32 n);

// Stores the flag for the next device start: 1 asks for software vertex
// processing even on hardware that could do it.
void RzD3D9SelectSoftwareTransform(RzBool flag);

// Standard functions 1, 10, 21 and 20 (out, in, n): each 1 on success, 0 on
// failure. Begin and end take the camera as `in`; clear takes the camera as
// `out`, a pointer to the four colour bytes (red, green, blue, alpha) as `in`
// and the flags (colour 1, depth 2, stencil 4) as `n`; show takes
// the raster as `out` and the flags (bit 0 wait for the vertical retrace) as
// `n`.
RzBool RzD3D9CameraBeginUpdate(void *out, void *camera, RzInt32 n);
RzBool RzD3D9CameraEndUpdate(void *out, void *camera, RzInt32 n);
RzBool RzD3D9CameraClear(void *camera, void *colour, RzInt32 flags);
RzBool RzD3D9RasterShow(void *raster, void *window, RzInt32 flags);

// Recovers a lost device and opens a scene: 1 once the device can draw inside
// an open scene, else 0.
RzBool RzD3D9RestoreDevice(void);
// Releases what a reset needs released (binding caches, default-pool
// resources). Returns 1.
RzBool RzD3D9ReleaseDeviceResources(void);
// Gives a camera its own swap chain on another window (windowed device only,
// never the device's own window). 1 or 0.
RzBool RzD3D9CameraSwapChainNew(RzCamera *camera, HWND window);
// Makes an additional swap chain on a window of the given size (0 gives a
// 1-pixel back buffer) and fetches its back buffer and description. Returns
// 1 with one reference on each, or 0 holding nothing.
RzBool RzD3D9NewWindowSwapChain(HWND window, LONG width, LONG height, IDirect3DSwapChain9 **swapChain,
                                IDirect3DSurface9 **backBuffer, D3DSURFACE_DESC *desc);

// The function called after every device restore (null: none).
void RzD3D9SetDeviceRestoreCallback(RzD3D9RestoreCallback callback);
RzD3D9RestoreCallback RzD3D9GetDeviceRestoreCallback(void);

// The driver's capability copy (without hardware transform and declaration
// types when software vertex processing was asked for).
const D3DCAPS9 *RzD3D9DeviceCapabilities(void);
// 1 when the device does vertex processing in hardware (the cached caps'
// hardware transform bit; clear with software vertex processing).
RzBool RzD3D9HasHardwareVertexProcessing(void);

// ---------------------------------------------------------------------------
// Binding caches. Each one skips the device call when the value equals what
// it holds; each returns 1 when the value is unchanged or was set.

// Render target `index` (0-3). A failed set unsets the cache entry, so a
// retry reaches the device.
RzBool RzD3D9BindRenderTarget(RzUInt32 index, IDirect3DSurface9 *surface);
RzBool RzD3D9BindDepthStencil(IDirect3DSurface9 *surface);
// Binds the raster's surface (cube face or level 0 of its top-level raster's
// texture) as render target `index`; null unbinds. 0 when the raster has no
// surface or the bind failed.
RzBool RzD3D9BindRasterRenderTarget(RzUInt32 index, RzDeviceRaster *raster);
IDirect3DSurface9 *RzD3D9CachedRenderTarget(RzUInt32 index);
RzBool RzD3D9BindVertexDeclaration(IDirect3DVertexDeclaration9 *declaration);
RzBool RzD3D9BindVertexShader(IDirect3DVertexShader9 *shader);
RzBool RzD3D9BindPixelShader(IDirect3DPixelShader9 *shader);
RzBool RzD3D9BindIndexBuffer(IDirect3DIndexBuffer9 *buffer);
RzBool RzD3D9BindStreamSource(RzUInt32 stream, IDirect3DVertexBuffer9 *buffer, RzUInt32 offset, RzUInt32 stride);
// Viewport := *viewport, sent only when it differs from the one the cache set
// last. Binding another render target 0 makes the device reset its viewport,
// and a reset forgets it: both make the next viewport reach the device, as
// does RzD3D9ForgetViewport (for code that sets one on the device directly).
RzBool RzD3D9ApplyViewport(const D3DVIEWPORT9 *viewport);
void RzD3D9ForgetViewport(void);
// Streams 0 and 1 of an instance record; with useOffsets 0 the offsets are
// taken as 0. An entry without a buffer unbinds its stream.
RzBool RzD3D9BindStreamPair(const RzD3D9VertexStream *streams, RzBool useOffsets);

// Transform `state` (0-259, D3DTRANSFORMSTATETYPE) := matrix (null: the
// identity). Nothing is sent when the slot already holds the same 16 words.
// 0 when the device refused it or the slot could not be allocated.
RzBool RzD3D9ApplyTransform(RzUInt32 state, const D3DMATRIX *matrix);
// Copies the slot's matrix (identity when never set) into out (nothing for null).
void RzD3D9CachedTransform(RzUInt32 state, D3DMATRIX *out);
// World transform from an engine matrix (null or identity-flagged: identity).
RzBool RzD3D9ApplyWorldMatrix(const RzAffineMatrix *matrix);

// Light `index` := light. An index at or beyond the count grows the cache
// (new records disabled) and always sets the light; one inside is sent only
// when it differs. 0 for an index outside 0..RZ_D3D9_MAX_LIGHTS-1, when the
// cache cannot grow or when the device refuses.
#define RZ_D3D9_MAX_LIGHTS 1024
RzBool RzD3D9ApplyLight(RzInt32 index, const D3DLIGHT9 *light);
// Ignored (1) for an index beyond the cache; the device is called only when
// the stored flag changes.
RzBool RzD3D9EnableLight(RzInt32 index, RzBool enable);
// 1 when the two lights look the same on the device for their type (type,
// diffuse colour, and position/direction/range/cone as the type uses them).
RzBool RzD3D9LightsEqual(const D3DLIGHT9 *a, const D3DLIGHT9 *b);

// Draws after flushing the queued render and stage states. Return 1 when the
// device drew.
RzBool RzD3D9DrawIndexed(D3DPRIMITIVETYPE type, RzInt32 baseVertex, RzUInt32 minIndex, RzUInt32 vertexCount,
                         RzUInt32 startIndex, RzUInt32 primitiveCount);
RzBool RzD3D9DrawVertices(D3DPRIMITIVETYPE type, RzUInt32 startVertex, RzUInt32 primitiveCount);

// Shared vertex declarations. `elements` ends with the element of type
// D3DDECLTYPE_UNUSED. Acquire: 1 when *out holds the declaration (one more
// reference); 0 with *out null when it could not be created. Release returns
// the count left (0 for a declaration not in the list).
RzBool RzD3D9AcquireVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **out);
RzInt32 RzD3D9ReleaseVertexDeclaration(IDirect3DVertexDeclaration9 *declaration);

// Creation helpers: 1 when Direct3D created the object.
RzBool RzD3D9NewIndexBuffer16(RzUInt32 indexCount, IDirect3DIndexBuffer9 **out);
RzBool RzD3D9NewIndexBuffer32(RzUInt32 indexCount, IDirect3DIndexBuffer9 **out);
RzBool RzD3D9NewVertexShader(const DWORD *byteCode, IDirect3DVertexShader9 **out);
RzBool RzD3D9NewPixelShader(const DWORD *byteCode, IDirect3DPixelShader9 **out);
// The count `Release` returned (0 for null).
RzUInt32 RzD3D9ReleaseInterface(IUnknown *object);

// Frustum tests against the camera's six planes: 1 when the sphere {centre
// x, y, z, radius} / the box lies wholly inside.
RzBool RzD3D9SphereInsideFrustum(const RzCamera *camera, const RzReal *sphere);
RzBool RzD3D9BoxInsideFrustum(const RzCamera *camera, const RzBoundBox *box);

// Cache resets.
void RzD3D9ResetBindingCaches(void);
// Empties the transform cache; the world slot then holds the identity. 0 when
// the transform pool could not be made.
RzBool RzD3D9ResetTransformCache(void);
// Empties the light cache.
void RzD3D9ResetLightCache(void);
// Resets the target, binding, transform and light caches and returns the
// device (null while not started; the transform cache is then left alone).
IDirect3DDevice9 *RzD3D9ResetCachesGetDevice(void);

// Switches off on the device every light the cache marks enabled, leaving
// the marks for the resend (the release before a reset, and stop). Wine's
// device keeps, across a reset, the active-light slots of the lights that
// were on, and after a few resets has none left to give: every light then
// reads back as enabled and lights nothing.
void RzD3D9SwitchOffLights(void);
// Sends every cached light again and enables those marked enabled (restore
// after a reset). 1 when the last enable succeeded (or there is no light).
RzBool RzD3D9ResendLights(void);
// Unbinds textures 0-7, indices, streams 0-3, shaders and the declaration on
// the device (stop and the release before a reset).
void RzD3D9UnbindAll(void);
// Releases the one reference left on each shared declaration (debug builds
// check that it is the last) and frees the list (stop).
void RzD3D9SharedDeclarationsDestroy(void);
// Frees the transform pool and every cached transform (stop).
void RzD3D9TransformCacheDestroy(void);

#endif
