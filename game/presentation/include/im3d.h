// The frame-wide immediate-mode 3D batcher. Game code records lines, thick
// lines, triangles, strips and fans into one vertex buffer and one command
// buffer during the frame; frame batches are drawn by Im3dRenderAll from
// the frame overlay, sorted batches go to the transparency list and draw
// there in depth order. Beside them wait at most 8 ribbons: textured strips
// that follow a line of points, turned towards the camera. The world render resets it all after
// each frame.
#ifndef IM3D_H
#define IM3D_H

#include <cstddef>
#include <cstdint>

#include "barendst.h"
#include "pipe/p2/baim3d.h"

struct RzAffineMatrix;
struct RzCamera;
struct RzDeviceRaster;
struct RzNamedTexture;

// Capacities; recording that does not fit drops the new primitive, batch or
// ribbon.
#define IM3D_MAX_VERTICES 8192
#define IM3D_MAX_COMMANDS 4096
#define IM3D_MAX_FRAME_BATCHES 1024
#define IM3D_MAX_SORTED_BATCHES 150
#define IM3D_MAX_RIBBONS 8

// Primitive types beside the engine's 1 to 5.
#define IM3D_THICK_LINE 0x8000
// Flags of Im3dBeginPrimitive beside the engine's: 1 textured, 0x10 vertex
// colours, 8 positions (always added).
#define IM3D_FLAG_POSITIONS 0x08u
#define IM3D_FLAG_COLOURS 0x10u
#define IM3D_FLAG_ADDITIVE 0x10000u

// One recorded command. Commands are typed records (a raster or a render
// state value is a pointer-sized field), not runs of 32-bit words.
struct Im3dCommand {
    std::uint32_t kind;  // 1..5 or IM3D_THICK_LINE: primitive; 0x8002 texture; 0x8003 state
    std::uint32_t flags;  // primitive flags; render state id
    std::int32_t count;   // primitive vertex count
    union {
        RzDeviceRaster *raster;  // 0x8002
        void *stateValue;        // 0x8003
    };
};

#define IM3D_CMD_TEXTURE 0x8002u
#define IM3D_CMD_RENDER_STATE 0x8003u

// One batch: where its commands and vertices start and where its commands
// end. Sorted batches carry their position first, for the transparency list.
struct Im3dBatch {
    float position[3];
    const Im3dCommand *firstCommand;
    const Im3dCommand *endCommand;
    RzImmediateVertex *firstVertex;
};

static_assert(offsetof(Im3dBatch, position) == 0, "the transparency list reads a batch's position first");

struct Im3dRibbon {
    std::uint32_t pointCount;
    const float *points;  // pointCount × 3 floats, kept by the caller
    float halfWidth;
    float vStep;          // texture v per segment
    std::uint8_t colour[4];  // r, g, b, a
    RzNamedTexture *texture;
};

// Recording. Begin/End pairs open and close a batch at the current write
// positions; a batch that does not fit is not counted (its geometry is not
// drawn).
void Im3dBatchBegin();
void Im3dBatchEnd();
void Im3dSortedBatchBegin();
// Stores the batch's position (null: its first vertex) and hands the batch
// to the transparency list as a one-shot node.
void Im3dSortedBatchEnd(const float *position);
// Appends a primitive of vertexCount vertices (a thick line has 2 points
// and takes 4). When the vertices or the command do not fit, the primitive
// is dropped: the vertex and attribute calls up to Im3dEndPrimitive record
// nothing. False when dropped.
bool Im3dBeginPrimitive(std::uint32_t type, std::uint32_t flags, std::int32_t vertexCount);
void Im3dVertex(const float *position);
void Im3dColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void Im3dTexCoord(float u, float v);
void Im3dWidth(float halfWidth);
void Im3dEndPrimitive();
// Null texture: nothing recorded.
void Im3dSetTexture(RzNamedTexture *texture);
// Records a render state set between the primitives; value is as
// RzRenderStateSet takes it (a pointer for the texture raster and the fog
// density).
void Im3dSetRenderState(RzRenderStateId state, void *value);
void Im3dSetRenderStateInt(RzRenderStateId state, std::int32_t value);
// Queues a ribbon while fewer than 8 are queued this frame; the points are
// not copied.
void Im3dQueueRibbon(std::uint32_t pointCount, const float *points, float width, float vStep,
                     const std::uint8_t colour[4], RzNamedTexture *texture);

// Drawing. V is the world-to-camera matrix, C the camera-to-world matrix
// (identity for null).
void Im3dRenderAll(RzCamera *camera, const RzAffineMatrix *view, const RzAffineMatrix *cameraMatrix);
void Im3dRenderCommands(RzCamera *camera, const RzAffineMatrix *view, const RzAffineMatrix *cameraMatrix,
                        const Im3dCommand *first, const Im3dCommand *end, RzImmediateVertex *vertices);
// The transparency list's render callback of a sorted batch (object: the
// Im3dBatch).
void *Im3dRenderSortedBatch(RzCamera *camera, void *batch);
void Im3dRenderRibbons(const RzAffineMatrix *view, RzCamera *camera, const RzAffineMatrix *cameraMatrix);

// Empties the buffers, batches and ribbons (after each world render).
void Im3dReset();
// Im3dReset at game start.
void Im3dStartup();
void Im3dClearRibbons();

// Views for tests and diagnostics.
int Im3dFrameBatchCount();
int Im3dSortedBatchCount();
const Im3dBatch *Im3dSortedBatch(int index);
int Im3dRibbonCount();
int Im3dVertexCount();
int Im3dCommandCount();

#endif
