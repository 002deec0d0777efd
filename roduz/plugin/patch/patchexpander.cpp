// The patch expander: plans batches, evaluates patches by forward
// differences and writes their triangle strips.
#include "patchexpander.h"

#include <cstring>

#include "bacamera.h"
#include "bageomet.h"
#include "bamesh.h"
#include "bezquad.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "patchpriv.h"

// Most indices one batch's strip may hold (16-bit, 0xFFFF itself unused as
// some devices take it for a strip cut).
static const RzUInt32 kBatchIndexLimit = 0xFFFFu;
// Largest vertex range the tessellation may ask for.
static const RzUInt64 kMaxVertexBytes = 0x7FFFFFFFu;
// A cubic triangle has rows of 4, 3, 2 and 1 control points. In the index array it still takes
// RZP_PATCH_INDICES slots, of which the first ten are used.
static const RzUInt32 kTriControlPoints = 10;

// The counts, strips and evaluators all clamp through here, so a count always describes what is
// written for the same LOD.
static RzInt32 ClampLod(RzInt32 lod) {
    if (lod < RZP_PATCH_MIN_LOD) return RZP_PATCH_MIN_LOD;
    if (lod > RZP_PATCH_MAX_LOD) return RZP_PATCH_MAX_LOD;
    return lod;
}

RzUInt32 RzpPatchQuadVertexCount(RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    // A square grid with n + 1 vertices a side: LOD 4 gives 25.
    return (n + 1) * (n + 1);
}
RzUInt32 RzpPatchTriVertexCount(RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    // Rows shrink from n + 1 vertices to 1, so LOD 4 gives 5 + 4 + 3 + 2 + 1 = 15.
    return (n + 1) * (n + 2) / 2;
}
RzUInt32 RzpPatchQuadIndexCount(RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    // Each of the n rows lists n + 1 vertex pairs: LOD 2 gives 2 * 2 * 3 = 12.
    return 2 * n * (n + 1);
}
RzUInt32 RzpPatchTriIndexCount(RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    // A row of width w takes 2w + 1 indices, which adds up to n(n + 2), and an odd LOD adds one
    // repeat. LOD 2 gives 8 and LOD 3 gives 15 + 1 = 16. The total is thus even, which the joins
    // in Expand rely on.
    return n * (n + 2) + (n & 1u);
}

// ---------------------------------------------------------------------------
// Strips

// Writes a row's indices forwards, or the same sequence reversed.
static RzUInt32 EmitRow(RzUInt16 *out, const RzUInt32 *row, RzUInt32 count, bool backwards) {
    // The cast keeps 16 bits, so vertex numbers must be relative to the batch and not to the whole
    // table.
    for (RzUInt32 k = 0; k < count; ++k) out[k] = static_cast<RzUInt16>(backwards ? row[count - 1 - k] : row[k]);
    return count;
}

RzUInt32 RzpPatchQuadStripIndices(RzUInt16 *out, RzUInt32 firstVertex, RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    RzUInt32 written = 0;
    RzUInt32 row[2 * (RZP_PATCH_MAX_LOD + 1)];
    for (RzUInt32 i = 0; i < n; ++i) {
        RzUInt32 k = 0;
        // Each vertex is paired with the one below it in the next row. At LOD 2 from vertex 0, the
        // first row is 0 3 1 4 2 5.
        for (RzUInt32 v = firstVertex + i * (n + 1); v <= firstVertex + i * (n + 1) + n; ++v) {
            row[k++] = v;
            row[k++] = v + n + 1;
        }
        // Odd rows run backwards, so the strip snakes on from the side where the last row ended.
        // At LOD 2 the second row comes out as 8 5 7 4 6 3.
        written += EmitRow(out + written, row, k, (i & 1u) != 0);
    }
    return written;
}

RzUInt32 RzpPatchTriStripIndices(RzUInt16 *out, RzUInt32 firstVertex, RzInt32 lod) {
    const RzUInt32 n = static_cast<RzUInt32>(ClampLod(lod));
    RzUInt32 written = 0;
    RzUInt32 row[2 * (RZP_PATCH_MAX_LOD + 1) + 1];
    RzUInt32 rowStart = firstVertex;
    for (RzUInt32 i = 0; i < n; ++i) {
        const RzUInt32 width = n - i;  // vertices of the row minus one
        RzUInt32 k = 0;
        for (RzUInt32 v = rowStart; v < rowStart + width; ++v) {
            row[k++] = v;
            // The next row starts width + 1 vertices later. At LOD 2 the first row is 0 3 1 4 2
            // and the second, reversed, 4 5 3.
            row[k++] = v + width + 1;
        }
        // The row's last vertex has no partner, as the next row is one vertex shorter.
        row[k++] = rowStart + width;
        written += EmitRow(out + written, row, k, (i & 1u) != 0);
        rowStart += width + 1;
    }
    // An odd LOD leaves the strip on the other winding: one repeat restores it.
    if (n & 1u) {
        // At LOD 1 the strip 0 2 1 becomes 0 2 1 1, the four indices that RzpPatchTriIndexCount
        // promises.
        out[written] = out[written - 1];
        ++written;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Evaluators

static void EvaluateNet(void *out, RzInt32 stride, RztBezNet *net, int comps, RzInt32 lod, bool triangular,
                        RztBezEmitFunc emit) {
    const RzInt32 n = ClampLod(lod);
    RztBezNet basis, diff;
    // The net is turned into polynomial form and then into a table of differences, so the walk can
    // step from vertex to vertex by additions instead of evaluating the polynomial at each one.
    RztBezNetPowerBasis(&basis, net, comps);
    // This needs the smallest LOD to be at least 1, or it would divide by zero.
    const RzReal step = 1.0f / static_cast<RzReal>(n);
    RztBezNetDiffTable(&diff, &basis, comps, step, step);
    // The walk must write exactly the planned number of vertices, as the next patch's vertices
    // follow directly.
    RztBezNetWalk(out, stride, &diff, comps, n, triangular ? RZ_TRUE : RZ_FALSE, emit);
}

// Rewrites the ten-point triangle as a 16-point net, so both patch kinds go through the same
// evaluator.
static void TriNet(RztBezNet *out, const RztBezNet *tri, int comps) { RztBezNetTriangleToQuad(out, tri->p, comps); }

// EvaluateGeometry also uses this for normals, with out moved to the normal's offset.
void RzpPatchEvalQuadPositions(void *out, RzInt32 stride, const RzV3d control[16], RzInt32 lod) {
    RztBezNet net;
    RztBezNetFromV3d(&net, control, 16);
    EvaluateNet(out, stride, &net, 3, lod, false, nullptr);
}

void RzpPatchEvalTriPositions(void *out, RzInt32 stride, const RzV3d control[10], RzInt32 lod) {
    RztBezNet tri, net;
    RztBezNetFromV3d(&tri, control, static_cast<int>(kTriControlPoints));
    // The triangle is converted first, and the walk is then told to keep to the triangle's shorter
    // rows.
    TriNet(&net, &tri, 3);
    EvaluateNet(out, stride, &net, 3, lod, true, nullptr);
}

// Colours are evaluated as B, G, R, A reals and stored as the bytes of a
// Direct3D colour word; values drift slightly under forward differencing,
// so they are rounded and held to 0..255.
static void EmitColour(void *dst, const RzReal *value) {
    RzUInt8 *bytes = static_cast<RzUInt8 *>(dst);
    for (int k = 0; k < 4; ++k) {
        RzReal v = value[k];
        // Written as a negated test so that a NaN also becomes 0.
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
        // Adding a half rounds to the nearest byte: 254.6 becomes 255, and the upper limit gives
        // 255.5, which still truncates to 255.
        bytes[k] = static_cast<RzUInt8>(v + 0.5f);
    }
}

static void ColourNet(RztBezNet *net, const RzRGBA *control, int count) {
    // A triangle fills ten points, so the rest of the net is zeroed and not left undefined.
    std::memset(net, 0, sizeof *net);
    for (int i = 0; i < count; ++i) {
        // Blue goes first because a Direct3D colour word lies in memory as B, G, R, A; EmitColour
        // stores the components in this order.
        net->p[i][0] = control[i].blue;
        net->p[i][1] = control[i].green;
        net->p[i][2] = control[i].red;
        net->p[i][3] = control[i].alpha;
    }
}

void RzpPatchEvalQuadColours(void *out, RzInt32 stride, const RzRGBA control[16], RzInt32 lod) {
    RztBezNet net;
    ColourNet(&net, control, 16);
    EvaluateNet(out, stride, &net, 4, lod, false, EmitColour);
}

void RzpPatchEvalTriColours(void *out, RzInt32 stride, const RzRGBA control[10], RzInt32 lod) {
    RztBezNet tri, net;
    ColourNet(&tri, control, static_cast<int>(kTriControlPoints));
    TriNet(&net, &tri, 4);
    EvaluateNet(out, stride, &net, 4, lod, true, EmitColour);
}

static void StoreUv(RzUInt8 *dst, RzReal u, RzReal v) {
    // Copying bytes avoids any demand on the alignment of the vertex address.
    std::memcpy(dst, &u, 4);
    std::memcpy(dst + 4, &v, 4);
}

void RzpPatchEvalQuadTexCoords(void *out, RzInt32 stride, const RzTexCoords corners[4], RzInt32 lod) {
    const RzInt32 n = ClampLod(lod);
    const RzReal step = 1.0f / static_cast<RzReal>(n);
    RzUInt8 *dst = static_cast<RzUInt8 *>(out);
    for (RzInt32 i = 0; i <= n; ++i) {
        const RzReal s = static_cast<RzReal>(i) * step;
        // Texture coordinates are blended linearly between corners, not along the cubic. This
        // finds the row's start, between corners 0 and 2, and its end, between 1 and 3.
        const RzReal su = corners[0].u + (corners[2].u - corners[0].u) * s;
        const RzReal sv = corners[0].v + (corners[2].v - corners[0].v) * s;
        const RzReal eu = corners[1].u + (corners[3].u - corners[1].u) * s;
        const RzReal ev = corners[1].v + (corners[3].v - corners[1].v) * s;
        for (RzInt32 j = 0; j <= n; ++j) {
            const RzReal t = static_cast<RzReal>(j) * step;
            // At LOD 2 the middle vertex has s = t = 0.5 and gets the average of all four corners.
            StoreUv(dst, su + (eu - su) * t, sv + (ev - sv) * t);
            dst += stride;
        }
    }
}

void RzpPatchEvalTriTexCoords(void *out, RzInt32 stride, const RzTexCoords corners[3], RzInt32 lod) {
    const RzInt32 n = ClampLod(lod);
    const RzReal step = 1.0f / static_cast<RzReal>(n);
    RzUInt8 *dst = static_cast<RzUInt8 *>(out);
    for (RzInt32 i = 0; i <= n; ++i) {
        for (RzInt32 k = 0; k <= n - i; ++k) {
            // The weights are named after the corners' control points 0, 3 and 9, and add up to 1.
            // At LOD 2 with i = 0 and k = 1 they are 0.5, 0.5 and 0, halfway between the first two
            // corners.
            const RzReal w0 = static_cast<RzReal>(n - i - k) * step;
            const RzReal w3 = static_cast<RzReal>(k) * step;
            const RzReal w9 = static_cast<RzReal>(i) * step;
            StoreUv(dst, w0 * corners[0].u + w3 * corners[1].u + w9 * corners[2].u,
                    w0 * corners[0].v + w3 * corners[1].v + w9 * corners[2].v);
            dst += stride;
        }
    }
}

// ---------------------------------------------------------------------------
// Planning

RzBool RzpPatchIsTriangle(const RzPolyGeometry *geometry, const RzUInt16 *indices) {
    // Without a first texture set there is nowhere to hold the mark, so the patch counts as a
    // quad.
    if (geometry->texCoordSetCount < 1 || !geometry->texCoords[0]) return RZ_FALSE;
    // The patch kind is marked in the u of its sixth control point. That point is not a corner, so
    // its texture coordinates are never used for the surface. The caller must already have checked
    // that indices[5] is within the vertices.
    return geometry->texCoords[0][indices[5]].u != 0.0f ? RZ_TRUE : RZ_FALSE;
}

static RzUInt32 PatchCount(const RzMaterialMesh *mesh) {
    // The division ignores a trailing group too short to make a patch.
    return mesh->indices ? mesh->indexCount / RZP_PATCH_INDICES : 0;
}

// Walks the patches as the tessellation will, counting batches, indices and
// vertices. 0 when an index lies outside the vertices.
struct PatchPlan {
    RzUInt32 quads;
    RzUInt32 tris;
    RzUInt64 vertices;
    RzUInt64 indices;
    RzUInt32 batches;
};

static RzBool PlanPatches(const RzPolyGeometry *geometry, RzInt32 lod, PatchPlan *plan) {
    std::memset(plan, 0, sizeof *plan);
    const RzMeshSet *set = geometry->meshSet;
    const RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    const RzUInt32 vertexCount = static_cast<RzUInt32>(geometry->vertexCount);
    for (RzUInt32 m = 0; m < set->meshCount; ++m) {
        const RzUInt32 patches = PatchCount(&meshes[m]);
        RzUInt32 batchIndices = 0;
        // A batch has one material, so every mesh starts with none open.
        bool open = false;
        for (RzUInt32 p = 0; p < patches; ++p) {
            const RzUInt16 *idx = meshes[m].indices + RZP_PATCH_INDICES * p;
            // Checked ahead of the others because RzpPatchIsTriangle reads through this index.
            if (idx[5] >= vertexCount) return RZ_FALSE;
            const bool tri = RzpPatchIsTriangle(geometry, idx) != 0;
            // The unused slots of a triangle are not checked, and may hold anything.
            const RzUInt32 used = tri ? kTriControlPoints : RZP_PATCH_INDICES;
            for (RzUInt32 k = 0; k < used; ++k)
                if (idx[k] >= vertexCount) return RZ_FALSE;
            const RzUInt32 ni = tri ? RzpPatchTriIndexCount(lod) : RzpPatchQuadIndexCount(lod);
            // Joining a strip to an open batch costs two more indices: three LOD 2 quads take 12 +
            // 14 + 14 = 40. From LOD 1 up a patch has no more vertices than indices, so this limit
            // also keeps batch-relative vertex numbers within 16 bits.
            if (open && batchIndices + 2 + ni <= kBatchIndexLimit) {
                batchIndices += 2 + ni;
                plan->indices += 2 + ni;
            } else {
                open = true;
                ++plan->batches;
                batchIndices = ni;
                plan->indices += ni;
            }
            // The totals are 64-bit so that a huge mesh set is caught by the size checks and does
            // not wrap.
            plan->vertices += tri ? RzpPatchTriVertexCount(lod) : RzpPatchQuadVertexCount(lod);
            if (tri)
                ++plan->tris;
            else
                ++plan->quads;
        }
    }
    return RZ_TRUE;
}

RzpPatchBatchTable *RzpPatchBatchTableNew(const RzPolyGeometry *geometry, RzInt32 lod) {
    // Null stands both for nothing to tessellate and for data that does not fit; just a failed
    // allocation raises an error here.
    if (!geometry || geometry->vertexCount <= 0 || !geometry->meshSet || geometry->meshSet->meshCount == 0)
        return nullptr;
    const RzpPatchMesh *mesh = RzpPatchGeometryGetMesh(geometry);
    if (!mesh || geometry->morphTargetCount < 1 || !geometry->morphTargets || !geometry->morphTargets[0].positions)
        return nullptr;
    lod = ClampLod(lod);
    const RzUInt32 flags = mesh->definition.flags;
    const RzInt32 texSets = static_cast<RzInt32>(mesh->definition.texCoordSets);
    // The mesh definition decides the layout, so each array it promises must exist before the
    // tessellation reads it.
    if ((flags & RZP_PATCH_MESH_NORMALS) && !geometry->morphTargets[0].normals) return nullptr;
    if ((flags & RZP_PATCH_MESH_PRELIT) && !geometry->prelit) return nullptr;
    if (texSets > geometry->texCoordSetCount) return nullptr;
    for (RzInt32 s = 0; s < texSets; ++s)
        if (!geometry->texCoords[s]) return nullptr;
    PatchPlan plan;
    if (!PlanPatches(geometry, lod, &plan) || plan.batches == 0) return nullptr;

    // Positions take 12 bytes. With normals, colours and one texture set the stride is 12 + 12 + 4
    // + 8 = 36.
    RzUInt32 stride = 12;
    RzUInt32 normalOffset = 0, colourOffset = 0;
    if (flags & RZP_PATCH_MESH_NORMALS) {
        normalOffset = stride;
        stride += 12;
    }
    if (flags & RZP_PATCH_MESH_PRELIT) {
        colourOffset = stride;
        stride += 4;
    }
    const RzUInt32 texOffset = stride;
    stride += 8u * static_cast<RzUInt32>(texSets);
    // Both products are 64-bit, and the limit lets the byte counts be held in 32 bits later.
    if (plan.vertices * stride > kMaxVertexBytes || plan.indices * 2 > kMaxVertexBytes) return nullptr;

    // Table, batches and indices share one allocation, so a single free releases them. The head is
    // rounded up to a multiple of 8 to align the batches behind it.
    const std::size_t head = (sizeof(RzpPatchBatchTable) + 7u) & ~static_cast<std::size_t>(7u);
    const std::size_t batchBytes = sizeof(RzpPatchBatch) * plan.batches;
    const std::size_t bytes = head + batchBytes + 2u * static_cast<std::size_t>(plan.indices);
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(bytes, RZP_PATCH_SCRATCH_HINT));
    if (!block) return RzErrorNull<RzpPatchBatchTable>(RZ_ERR_NO_MEMORY);
    // The indices are not cleared, and hold nothing useful until a full expansion. The vertex
    // pointer starts null, and the caller must set it before expanding.
    std::memset(block, 0, head + batchBytes);
    RzpPatchBatchTable *table = reinterpret_cast<RzpPatchBatchTable *>(block);
    table->stride = stride;
    table->layout = flags & (RZP_PATCH_MESH_NORMALS | RZP_PATCH_MESH_PRELIT);
    table->texSets = texSets;
    table->normalOffset = normalOffset;
    table->colourOffset = colourOffset;
    table->texOffset = texOffset;
    table->lod = lod;
    table->quadPatches = plan.quads;
    table->triPatches = plan.tris;
    table->vertexCount = static_cast<RzUInt32>(plan.vertices);
    table->indexCount = static_cast<RzUInt32>(plan.indices);
    table->batchCount = plan.batches;
    table->batches = reinterpret_cast<RzpPatchBatch *>(block + head);
    table->indices = reinterpret_cast<RzUInt16 *>(block + head + batchBytes);
    return table;
}

// Runs the same plan as the batch table but allocates nothing, so it can be asked on each draw. It
// returns 0 for an empty geometry, an index out of range or a total past 32 bits.
RzUInt32 RzpPatchVertexTotal(const RzPolyGeometry *geometry, RzInt32 lod) {
    if (!geometry || geometry->vertexCount <= 0 || !geometry->meshSet || geometry->meshSet->meshCount == 0) return 0;
    PatchPlan plan;
    if (!PlanPatches(geometry, ClampLod(lod), &plan) || plan.vertices > 0xFFFFFFFFu) return 0;
    return static_cast<RzUInt32>(plan.vertices);
}

void RzpPatchBatchTableFree(RzpPatchBatchTable *table) {
    // The vertices are not freed, as they belong to whoever set the pointer.
    if (table) RzEngineFree(table);
}

// ---------------------------------------------------------------------------
// Tessellation

template <typename T>
static void Gather(T *out, const T *source, const RzUInt16 *idx, RzUInt32 count) {
    for (RzUInt32 k = 0; k < count; ++k) out[k] = source[idx[k]];
}

// Positions and normals of one patch at `dst`.
static void EvaluateGeometry(const RzpPatchBatchTable *table, const RzPolyGeometry *geometry, const RzUInt16 *idx,
                             bool tri, RzUInt8 *dst) {
    // Tessellation reads the first morph target alone.
    const RzMorphShape &shape = geometry->morphTargets[0];
    const RzInt32 stride = static_cast<RzInt32>(table->stride);
    RzV3d control[RZP_PATCH_INDICES];
    const RzUInt32 count = tri ? kTriControlPoints : RZP_PATCH_INDICES;
    Gather(control, shape.positions, idx, count);
    if (tri)
        RzpPatchEvalTriPositions(dst, stride, control, table->lod);
    else
        RzpPatchEvalQuadPositions(dst, stride, control, table->lod);
    if (table->layout & RZP_PATCH_MESH_NORMALS) {
        // Normals go through the same cubic as positions and are not brought back to unit length
        // here.
        Gather(control, shape.normals, idx, count);
        if (tri)
            RzpPatchEvalTriPositions(dst + table->normalOffset, stride, control, table->lod);
        else
            RzpPatchEvalQuadPositions(dst + table->normalOffset, stride, control, table->lod);
    }
}

static void EvaluateSurface(const RzpPatchBatchTable *table, const RzPolyGeometry *geometry, const RzUInt16 *idx,
                            bool tri, RzUInt8 *dst) {
    const RzInt32 stride = static_cast<RzInt32>(table->stride);
    if (table->layout & RZP_PATCH_MESH_PRELIT) {
        RzRGBA colours[RZP_PATCH_INDICES];
        // A triangle fills the first ten entries and its evaluator reads no further.
        Gather(colours, geometry->prelit, idx, tri ? kTriControlPoints : RZP_PATCH_INDICES);
        if (tri)
            RzpPatchEvalTriColours(dst + table->colourOffset, stride, colours, table->lod);
        else
            RzpPatchEvalQuadColours(dst + table->colourOffset, stride, colours, table->lod);
    }
    for (RzInt32 s = 0; s < table->texSets; ++s) {
        const RzTexCoords *uv = geometry->texCoords[s];
        RzUInt8 *out = dst + table->texOffset + 8u * static_cast<RzUInt32>(s);
        if (tri) {
            // These are the ends of the triangle's first row and its tip, in the order the weights
            // expect.
            const RzTexCoords corners[3] = {uv[idx[0]], uv[idx[3]], uv[idx[9]]};
            RzpPatchEvalTriTexCoords(out, stride, corners, table->lod);
        } else {
            // The four corners of the 4 by 4 control grid.
            const RzTexCoords corners[4] = {uv[idx[0]], uv[idx[3]], uv[idx[12]], uv[idx[15]]};
            RzpPatchEvalQuadTexCoords(out, stride, corners, table->lod);
        }
    }
}

static bool MeshHasVertexAlpha(const RzPolyGeometry *geometry, const RzMaterialMesh *mesh) {
    // A single control point with alpha below 255 marks the mesh, and Expand passes the answer to
    // each of its batches.
    if (!geometry->prelit) return false;
    const RzUInt32 patches = PatchCount(mesh);
    for (RzUInt32 p = 0; p < patches; ++p) {
        const RzUInt16 *idx = mesh->indices + RZP_PATCH_INDICES * p;
        const RzUInt32 used = RzpPatchIsTriangle(geometry, idx) ? kTriControlPoints : RZP_PATCH_INDICES;
        for (RzUInt32 k = 0; k < used; ++k)
            if (geometry->prelit[idx[k]].alpha < 255) return true;
    }
    return false;
}

// Walks the patches in plan order; `full` also writes colours, texture
// coordinates, batches and strips.
static RzBool Expand(RzpPatchBatchTable *table, const RzPolyGeometry *geometry, RzInt32 lod, bool full) {
    // The table was sized for one LOD, so expanding at another would not fit it.
    if (!table || !geometry || !table->vertices || ClampLod(lod) != table->lod) return RZ_FALSE;
    PatchPlan plan;
    // Planning again catches a geometry that changed after the table was made. The writes below
    // have no bounds checks of their own and rely on these totals.
    if (!PlanPatches(geometry, table->lod, &plan) || plan.batches != table->batchCount ||
        plan.vertices != table->vertexCount || plan.indices != table->indexCount)
        return RZ_FALSE;
    const RzMeshSet *set = geometry->meshSet;
    const RzMaterialMesh *meshes = RzMeshSetMeshes(set);
    RzUInt32 vertex = 0, index = 0, batchNo = 0;
    RzpPatchBatch *batch = nullptr;
    for (RzUInt32 m = 0; m < set->meshCount; ++m) {
        const RzUInt32 patches = PatchCount(&meshes[m]);
        const bool alpha = full && patches && (table->layout & RZP_PATCH_MESH_PRELIT) && MeshHasVertexAlpha(geometry, &meshes[m]);
        bool open = false;
        for (RzUInt32 p = 0; p < patches; ++p) {
            const RzUInt16 *idx = meshes[m].indices + RZP_PATCH_INDICES * p;
            const bool tri = RzpPatchIsTriangle(geometry, idx) != 0;
            const RzUInt32 ni = tri ? RzpPatchTriIndexCount(lod) : RzpPatchQuadIndexCount(lod);
            const RzUInt32 nv = tri ? RzpPatchTriVertexCount(lod) : RzpPatchQuadVertexCount(lod);
            // Widened before multiplying, so the byte offset is computed in size_t.
            RzUInt8 *dst = table->vertices + static_cast<std::size_t>(vertex) * table->stride;
            EvaluateGeometry(table, geometry, idx, tri, dst);
            if (full) {
                EvaluateSurface(table, geometry, idx, tri, dst);
                // This must stay the same test as in PlanPatches; if the two drifted apart,
                // batchNo could run past the batches allocated.
                if (!open || batch->indexCount + 2 + ni > kBatchIndexLimit) {
                    batch = &table->batches[batchNo++];
                    batch->firstIndex = index;
                    batch->indexCount = 0;
                    batch->firstVertex = vertex;
                    batch->vertexCount = 0;
                    batch->material = meshes[m].material;
                    batch->mesh = static_cast<RzInt32>(m);
                    batch->vertexAlpha = alpha ? RZ_TRUE : RZ_FALSE;
                    open = true;
                }
                RzUInt16 *out = table->indices + index;
                // The strip is numbered from the batch's first vertex: a patch at vertex 75 in a
                // batch starting at 50 begins with index 25.
                const RzUInt32 first = vertex - batch->firstVertex;
                if (batch->indexCount > 0) {
                    // Join: repeat the last index, then the strip's first.
                    out[0] = out[-1];
                    // The strip is written two places on, leaving room for the join. Strip lengths
                    // are even, so with the two join indices it starts at an even place and keeps
                    // its winding.
                    RzUInt32 written = tri ? RzpPatchTriStripIndices(out + 2, first, lod)
                                           : RzpPatchQuadStripIndices(out + 2, first, lod);
                    // The new strip's first index is known only once it is written. For two LOD 2
                    // quads the join reads 6 3 3 9 9 12, where the repeats make four triangles of
                    // no area.
                    out[1] = out[2];
                    written += 2;
                    batch->indexCount += written;
                    index += written;
                } else {
                    const RzUInt32 written =
                        tri ? RzpPatchTriStripIndices(out, first, lod) : RzpPatchQuadStripIndices(out, first, lod);
                    batch->indexCount += written;
                    index += written;
                }
                batch->vertexCount += nv;
            }
            // The vertex position advances in both modes, so a refresh lands on the same vertices
            // as the full pass.
            vertex += nv;
        }
    }
    return RZ_TRUE;
}

RzBool RzpPatchD3D9Tessellate(RzpPatchBatchTable *table, const RzPolyGeometry *geometry, RzInt32 lod) {
    // The caller must have pointed table->vertices at room for vertexCount times stride bytes;
    // batches and indices go to the table's own memory.
    return Expand(table, geometry, lod, true);
}

RzBool RzpPatchD3D9UpdatePositions(RzpPatchBatchTable *table, const RzPolyGeometry *geometry, RzInt32 lod) {
    // Colours and texture coordinates already in the vertices are left alone, and the table's
    // batches and indices stay unwritten.
    return Expand(table, geometry, lod, false);
}
