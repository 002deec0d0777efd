// Immediate-mode 3D: an array of vertices is submitted once (transformed by
// the current transform pipeline), drawn any number of times as lines or
// triangles through the current render pipeline of each primitive type, and
// finished. Both kinds of pipeline can be replaced and restored. Engine
// module 0x40A; its default pipelines are built from the node definitions of
// the installed node source (the Direct3D 9 driver installs its own).
#ifndef BAIM3D_H
#define BAIM3D_H

#include "rztypes.h"
#include "plcore/bavector.h"

struct RzAffineMatrix;
struct RzRenderPipeline;
struct RzRenderNodeDef;

enum RzPrimitiveType : RzInt32 {
    RZ_PRIMITIVE_NONE = 0,
    RZ_PRIMITIVE_LINE_LIST = 1,
    RZ_PRIMITIVE_POLYLINE = 2,
    RZ_PRIMITIVE_TRIANGLE_LIST = 3,
    RZ_PRIMITIVE_TRIANGLE_STRIP = 4,
    RZ_PRIMITIVE_TRIANGLE_FAN = 5,
};

// The vertex callers submit (36 bytes).
struct RzImmediateVertex {
    RzV3d position;
    RzV3d normal;
    RzUInt32 colour;  // A8R8G8B8
    RzReal u;
    RzReal v;
};
static_assert(sizeof(RzImmediateVertex) == 36, "an immediate vertex is nine 32-bit words");

// Submission flags given by the caller; the submit adds RZ_IM3D_TRANSFORMED.
#define RZ_IM3D_TEXTURED 0x01u
#define RZ_IM3D_NO_VERTEX_ALPHA 0x02u
#define RZ_IM3D_NO_CLIPPING 0x04u
#define RZ_IM3D_TRANSFORMED 0x18u

// The largest vertex count one submission holds (the record keeps 16 bits).
#define RZ_IM3D_MAX_VERTICES 65535

// The record the pipelines run on: filled by the submit and the draws,
// emptied by the finish.
struct RzImmediate3dRecord {
    RzUInt16 vertexCount;
    RzImmediateVertex *vertices;  // the caller's array; null when nothing is submitted
    RzInt32 stride;               // always sizeof(RzImmediateVertex)
    RzUInt32 flags;
    const RzAffineMatrix *matrix;  // null: the vertices are in world space
    RzUInt32 transformData[4];     // free for the transform pipeline's nodes
    RzRenderPipeline *renderPipeline;
    RzInt32 primitiveType;
    const RzUInt16 *indices;  // null for an unindexed draw
    RzInt32 indexCount;
};

// What the default pipelines are built from: the transform node, the render
// node, and the render node's device objects, made once the render pipeline
// exists (1 / 0) and released before it goes. The two callbacks may be null.
struct RzImmediate3dNodeSource {
    RzRenderNodeDef *(*transformNodeDef)(void);
    RzRenderNodeDef *(*renderNodeDef)(void);
    RzBool (*createDeviceObjects)(void);
    void (*releaseDeviceObjects)(void);
};

// Installs the node source the next module open uses (an open module keeps
// the one it was built from). Null installs the built-in one, whose nodes
// accept every record and draw nothing (engines without a driver that
// draws). Returns the previous source. A source without node definitions
// fails the module open (0x80000016).
const RzImmediate3dNodeSource *RzImmediate3dSetNodeSource(const RzImmediate3dNodeSource *source);

// Submits `count` vertices, optionally with a transform matrix, and runs the
// current transform pipeline on them (heap reset). Returns the vertices, or
// null: more than 65535 vertices (or a negative count) raise 50 (core), a null
// array 0x80000016, a module that is not open 0x80000001; a failed transform
// leaves nothing submitted. The caller keeps the array alive until finish.
RzImmediateVertex *RzImmediate3dSubmitVertices(RzImmediateVertex *vertices, RzInt32 count,
                                               const RzAffineMatrix *matrix, RzUInt32 flags);

// Draws the submitted vertices through `count` indices (a line list is cut
// down to an even count, a triangle list to a multiple of 3) with the current
// render pipeline of the type. 1 when it ran; 0 with 35 (core) when nothing
// is submitted, 37 (core) for an unknown type, 0x80000016 for null indices,
// 0x80000003 for a negative count or an index at or beyond the vertex count
// (nothing is drawn).
RzBool RzImmediate3dDrawIndexed(RzInt32 primitiveType, const RzUInt16 *indices, RzInt32 count);

// Draws all submitted vertices in order; the same results as the indexed draw.
RzBool RzImmediate3dDrawVertices(RzInt32 primitiveType);

// Ends the submission (clears the record). 1, or 0 when nothing was submitted.
RzBool RzImmediate3dFinish(void);

// Makes a pipeline current for transforms (null: the default one). Returns the
// current one; null when the module is not open (0x80000001).
RzRenderPipeline *RzImmediate3dSetTransformPipeline(RzRenderPipeline *pipeline);
// Makes a pipeline current for a primitive type (null: the type's default).
// Returns it; null for an unknown type (37, core) or a closed module
// (0x80000001). The module never deletes pipelines the caller set.
RzRenderPipeline *RzImmediate3dSetRenderPipeline(RzRenderPipeline *pipeline, RzInt32 primitiveType);

// The current pipelines (null for an unknown type or a closed module).
RzRenderPipeline *RzImmediate3dGetTransformPipeline(void);
RzRenderPipeline *RzImmediate3dGetRenderPipeline(RzInt32 primitiveType);

// Primitives drawn from n vertices or indices: line list n / 2, polyline
// n - 1, triangle list n / 3, strip and fan n - 2; 0 for other types and for
// counts too small to make one.
RzInt32 RzPrimitiveCount(RzInt32 primitiveType, RzInt32 n);

#endif
