// The shared core of the hero's collision probes: a probe is a box whose
// axes are the rows of an engine matrix, so it may stand turned in the
// world. One box pass collects every collision triangle of the level that
// touches it, from the collision world and from the static physics objects,
// moves each into the box's axes and hands it to the query's triangle
// callback, which builds the answer in the query's context. Also here: the
// box pass's two triangle adapters, the world bounds of a turned box, and a
// direction moved between the world's and a frame's axes.
//
// Probe frames: local x along the matrix's right row, y along up (height),
// z along at (forward); the rows are taken as orthonormal.
#ifndef PROBECONTEXT_H
#define PROBECONTEXT_H

#include <cstdint>

#include "babbox.h"
#include "fysxqueries.h"
#include "plcore/bamatrix.h"
#include "rzpcollis.h"
#include "vector3.h"

struct RzBspSector;

// A box in a probe frame: the largest corner first, as the engine's boxes.
struct ProbeLocalBox {
    Vector3 max;
    Vector3 min;
};

struct ProbeContext;

// Called for each triangle that touches the box: local holds the
// triangle's corners, same order, moved into the probe's axes; triangle is the
// engine's record of it (its normal is the world normal, not of unit length;
// it belongs to this call and the callback may normalise the normal in
// place); surface points at its 32-bit surface word (type in the low 16
// bits, flags in the high 16).
typedef void (*ProbeTriangleFn)(const Vector3 *local, ProbeContext *context, RzpCollisTriangle *triangle,
                                const std::uint32_t *surface);

// One query run's record, built on the caller's stack. A query derives its
// own context from it to add its parameters, working values and results,
// and its callback casts the context back to that type.
struct ProbeContext {
    RzAffineMatrix frame{};
    ProbeTriangleFn callback = nullptr;
    ProbeLocalBox box{};
    // Surface flags (the high half of the surface word, shifted down) that
    // make the queries that honour it pass a triangle over.
    std::uint32_t mask = 0;
};

// A segment with half its length: the box pass fills the first fields of a
// static-object box query from one (the world box's corners and its
// bounding radius about the middle).
struct ProbeSegment {
    Vector3 start;
    Vector3 end;
    float halfLength;

    void Init(const Vector3 &from, const Vector3 &to);
};

// The world box (maximum corner first) that holds the context's oriented
// box: the component-wise extremes of its eight corners in world axes.
void ProbeBoxWorldBounds(RzBoundBox *out, const ProbeContext *context);

// Fills the context (frame copied with its flags word, callback, box; the
// query's own fields are the caller's) and hands the callback every
// triangle that touches the box: first those of the collision world (the
// main world when the level set none; no world, no world part), then those
// of the static physics objects whose bounds reach the box. Triangles whose
// surface type marks them degenerate never reach the callback; world
// triangles of a sector without surface data come with the word 0. Moving
// characters' proxies are not asked. Returns the static-object walk's
// answer, which is always true since the adapter never stops it.
bool ProbeBoxPass(ProbeContext *context, const RzAffineMatrix *frame, const Vector3 &min, const Vector3 &max,
                  ProbeTriangleFn callback);

// The world query's triangle callback of the box pass (data: the probe
// context). Returns the triangle: the walk always goes on.
RzpCollisTriangle *ProbeWorldTriangle(RzpIntersectPrimitive *primitive, RzBspSector *sector,
                                      RzpCollisTriangle *triangle, RzReal distance, void *data);
// The static objects' triangle callback of the box pass (context: the probe
// context). The query gets a triangle record made on the stack with the
// object's face normal, its first corner as the point, index −1 and
// pointers to copies of its corners; and the object's surface type and
// flags as one word. True: the walk always goes on.
bool ProbeProxyTriangle(const FysxQueryTriangle *triangle, void *context);

// A world direction moved into the frame's axes (dot products with its
// right, up and at rows; no translation).
Vector3 ProbeDirToLocal(const RzAffineMatrix *frame, const Vector3 &direction);

// A direction in the frame's axes moved into world axes (x along right, y
// along up, z along at; no translation).
Vector3 ProbeDirToWorld(const RzAffineMatrix *frame, const Vector3 &direction);

#endif
