// The 2D toolkit's state: the one record every 2D module shares (transform
// stack, camera binding, derived matrices, flattening tolerance, pools and
// scratch buffers), and the current-transform operations on it.
//
// 2D coordinates: take the identity on the stack, a view window of w/2 by
// h/2 and s = min(w, h). Then (x, y) lands at camera-space x' = a(w/2 − sx),
// y' = a(sy − h/2), z unchanged, a being 1 for a parallel camera and the
// layer depth for a perspective one. The origin is the view's
// bottom-left corner, x grows to the right, one unit is the shorter side of
// the view, and at the layer depth the perspective division cancels the
// scale by a.
#ifndef GSTATE_H
#define GSTATE_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "pipe/p2/baim3d.h"

struct RzCamera;
struct Rzt2dPath;
struct Rzt2dTypeface;
struct Rzt2dFontCacheEntry;
struct RzTextureDictionary;

// Plug-in id of the 2D toolkit, and the object ids its memory hints carry.
#define RZT2D_PLUGIN_ID 0x190
#define RZT2D_HINT_TOOLKIT 0x190  // the toolkit and its scratch memory
#define RZT2D_HINT_FONT 0x199
#define RZT2D_HINT_PATH 0x1A1
#define RZT2D_HINT_BRUSH 0x1A2
#define RZT2D_HINT_OBJECT 0x1A3
#define RZT2D_HINT_SHAPE_NODE 0x1A4
#define RZT2D_HINT_STRING_TEXT 0x1A7

// Entries of the transform stack; the top is at most entry 31.
#define RZT2D_STACK_SIZE 32
// Sizes of the shared index lists and of the shared vertex buffer.
#define RZT2D_IDENTITY_INDEX_COUNT 256
#define RZT2D_QUAD_INDEX_COUNT 384
#define RZT2D_SHARED_VERTEX_COUNT 256

// What open sets, and no operation changes.
#define RZT2D_LAYER_DEPTH 1.0f
#define RZT2D_TOLERANCE 0.5f  // pixels
#define RZT2D_CURVE_SUBDIVISION_LIMIT 7

struct Rzt2dToolkitState {
    // Entry 0 lives from open to close; an entry above 0 is allocated the
    // first time a push reaches it and kept for reuse until close.
    RzAffineMatrix *transformStack[RZT2D_STACK_SIZE];
    RzInt32 depth;  // index of the top entry
    RzReal viewWidth;  // twice the bound camera's view window
    RzReal viewHeight;
    RzReal rasterWidth;  // the bound camera's colour raster, in pixels
    RzReal rasterHeight;
    RzAffineMatrix viewMatrix;         // 2D (top of the stack applied) to camera space
    RzAffineMatrix inverseViewMatrix;
    RzAffineMatrix worldMatrix;        // view matrix, then the camera frame's world matrix
    RzBool viewValid;                  // view matrix and its inverse are up to date
    RzReal toleranceSquared;           // cached flatness tolerance, in 2D units squared
    RzBool toleranceValid;
    RzReal layerDepth;                 // camera-space depth at which 2D is drawn
    RzReal tolerance;                  // flattening tolerance in pixels
    RzInt32 curveSubdivisionLimit;
    RzCamera *camera;                  // the bound camera (not owned), or null
    RzUInt32 extraSubmissionFlags;     // OR-ed into the flags of stroke submissions
    RzUInt16 identityIndexList[RZT2D_IDENTITY_INDEX_COUNT];  // 0..255
    RzUInt16 quadIndexList[RZT2D_QUAD_INDEX_COUNT];          // filled by the font module
    RzImmediateVertex *sharedVertexBuffer;  // 256 vertices, owned by the brush module
    RzUInt32 *fillIndexScratch;             // grown by the fill builder, freed at close
    RzInt32 fillIndexCapacity;              // entries of fillIndexScratch

    // Path module: the record pool and the scratch path strokes flatten into.
    RzEntryPool *pathPool;
    Rzt2dPath *scratchPath;
    // Triangulation module: ring nodes and polygons.
    RzEntryPool *triNodePool;
    RzEntryPool *triPolygonPool;
    // Brush module: the brush pool (the shared vertex buffer is above).
    RzEntryPool *brushPool;
    // Font module: typeface and cache-entry pools, the cache (newest first),
    // the font search path, the dictionary every font texture is loaded
    // into, the code scratch of the metrics readers and the loader hook.
    RzEntryPool *fontPool;
    RzEntryPool *fontCachePool;
    Rzt2dFontCacheEntry *fontCache;
    RzChar *fontSearchPath;
    RzInt32 fontSearchPathSize;  // bytes of fontSearchPath
    RzTextureDictionary *fontDictionary;
    RzInt32 *codeScratch;        // per glyph: its code, -1 unused
    RzInt32 codeScratchCapacity;
    Rzt2dTypeface *(*fontLoader)(const RzChar *name);
    // Object module: the pool of scene, shape, pick-region and string records.
    RzEntryPool *objectPool;
};

// The one state record (all zero before the first open).
extern Rzt2dToolkitState Rzt2dGlobalState;
inline Rzt2dToolkitState *Rzt2dState(void) { return &Rzt2dGlobalState; }

// The shared names by which the 2D modules reach parts of the state.
#define Rzt2dTransformStack (Rzt2dState()->transformStack)
#define Rzt2dLayerDepth (Rzt2dState()->layerDepth)
#define Rzt2dCurveSubdivisionLimit (Rzt2dState()->curveSubdivisionLimit)
#define Rzt2dIdentityIndexList (Rzt2dState()->identityIndexList)
#define Rzt2dQuadIndexList (Rzt2dState()->quadIndexList)
#define Rzt2dSharedVertexBuffer (Rzt2dState()->sharedVertexBuffer)
#define Rzt2dFillIndexScratch (Rzt2dState()->fillIndexScratch)

// Resets the transform and drawing state for a new open: depth 0, entry 0 a
// new pool matrix set to the identity, entries above null, layer depth 1,
// tolerance 0.5 pixels, at most 7 subdivisions, neither cache valid, index
// list i -> i for 0..255, no camera, no fill scratch. Started engine only. 1, or
// 0 (0x80000013) when entry 0 cannot be allocated; every CTM operation needs
// entry 0, so the toolkit does not open then.
RzBool Rzt2dStateOpen(void);
// Frees every stack entry (back to the matrix pool) and the fill index
// scratch; depth 0, capacity 0, no camera.
void Rzt2dStateClose(void);

// Pushes a copy of the top entry. 0 when the top is entry 31 already, or
// (0x80000013) when the new entry cannot be allocated; the stack is then
// unchanged. The caches stay valid: the top's value is unchanged.
RzBool Rzt2dCTMPush(void);
// Drops the top entry (kept allocated for the next push); ignored at depth 0.
void Rzt2dCTMPop(void);
// The top entry becomes the identity. Returns 1.
RzBool Rzt2dCTMSetIdentity(void);
// Scales / translates the top entry in its own axes (combine mode before).
// Return 1.
RzBool Rzt2dCTMScale(RzReal x, RzReal y);
RzBool Rzt2dCTMTranslate(RzReal x, RzReal y);

// The matrix drawing submits: the view matrix (rebuilt from the top of the
// stack and the bound camera when stale) followed by the camera frame's world
// matrix, recomputed on every call. A camera without a frame counts as one at
// the origin. Points into the state; valid until the next call.
RzAffineMatrix *Rzt2dCTMWorldMatrix(void);

// The flattening tolerance squared in current 2D units: half a pixel across
// at the layer depth, mapped back through the inverse view matrix. Cached
// until the transform or the camera changes.
RzReal Rzt2dFlatnessToleranceSquared(void);

#endif
