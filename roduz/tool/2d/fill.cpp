// Fills: closed flat sub-paths triangulated into an engine geometry, the
// brush's gradient laid bilinearly over each sub-path's bounding box.
#include "brush.h"

#include "bageomet.h"
#include "bamateri.h"
#include "gstate.h"
#include "path.h"
#include "plcore/bamemory.h"
#include "tri.h"

// Turns closed flat sub-paths into geometry triangles. A first walk over the ring adds up vertices
// and triangles, so that the room check comes before anything is written; a second walk writes
// positions, colours and texture coordinates, then has Rzt2dTriangulate fill an index scratch from
// which the triangles are made. That scratch lives in the toolkit state and is reused between
// calls. The caller's two counters move only after the whole ring has succeeded, so several calls
// can append to one geometry.
static const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT);

// Triangles of a fill sub-path of m vertices (the last repeating the first).
static RzInt32 FillTriangles(RzInt32 m) { return m > 3 ? m - 3 : 0; }

// Grows the index scratch to hold `count` entries; it never shrinks.
static bool ReserveIndices(RzInt32 count) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (count <= state->fillIndexCapacity) return true;
    if (state->fillIndexScratch) RzEngineFree(state->fillIndexScratch);
    // The capacity goes to 0 before the allocation, so a failure does not leave the old size
    // beside a null pointer. Old contents are not carried over.
    state->fillIndexCapacity = 0;
    state->fillIndexScratch = static_cast<RzUInt32 *>(RzMalloc(sizeof(RzUInt32) * count, kScratchHint));
    if (!state->fillIndexScratch) return false;
    state->fillIndexCapacity = count;
    return true;
}

static RzReal Lerp(RzReal a, RzReal b, RzReal t) { return a + (b - a) * t; }

// (value − low) / (high − low), 0 across an empty extent.
static RzReal Fraction(RzReal value, RzReal low, RzReal high) {
    return high > low ? (value - low) / (high - low) : 0.0f;
}

Rzt2dPath *Rzt2dPathFillToGeometry(Rzt2dPath *ring, Rzt2dBrush *brush, RzPolyGeometry *geometry,
                                   RzInt32 *vertexBase, RzInt32 *triangleBase) {
    RzInt32 vertices = 0, triangles = 0, largest = 0;
    // The walk starts at ring->next and ends with ring itself; a path without a next link is its
    // own only element.
    for (Rzt2dPath *sub = ring->next ? ring->next : ring; sub; sub = sub->next) {
        const RzInt32 m = Rzt2dPathVertexCount(sub);
        vertices += m;
        triangles += FillTriangles(m);
        // The scratch is sized once for the largest sub-path, three indices per triangle: 7
        // vertices make 4 triangles and need 12 indices.
        if (FillTriangles(m) > largest) largest = FillTriangles(m);
        if (sub == ring) break;
    }
    if (*vertexBase + vertices > geometry->vertexCount || *triangleBase + triangles > geometry->triangleCount) {
        return nullptr;
    }
    RzSurfaceMaterial *material = Rzt2dBrushPaintMaterial(brush);
    if (!material) return nullptr;

    Rzt2dPath *result = ring;
    const bool gradient = (brush->flags & RZT2D_BRUSH_GRADIENT) != 0;
    RzV3d *positions = geometry->morphTargets ? geometry->morphTargets[0].positions : nullptr;
    RzTexCoords *uvs = brush->texture ? geometry->texCoords[0] : nullptr;
    RzInt32 base = *vertexBase;
    RzInt32 triangle = *triangleBase;
    for (Rzt2dPath *sub = ring->next ? ring->next : ring; sub; sub = sub->next) {
        RzInt32 m;
        const Rzt2dPathVertex *v = Rzt2dPathGetVertices(sub, &m);
        if (v && m > 0) {
            if (!ReserveIndices(3 * largest)) {
                result = nullptr;
                break;
            }
            RzUInt32 *indices = Rzt2dFillIndexScratch;
            // Entries the triangulation does not fill stay 0, so their triangles collapse onto the
            // sub-path's first vertex instead of using indices left from an earlier sub-path.
            for (RzInt32 i = 0; i < 3 * largest; ++i) indices[i] = 0;

            Rzt2dBBox box = {v[0].x, v[0].y, v[0].x, v[0].y};
            Rzt2dPathBoundingBox(sub, &box);
            for (RzInt32 i = 0; i < m; ++i) {
                // The point is moved against its normal by the sub-path's inset before its place
                // in the box is worked out.
                const RzReal x = v[i].x - v[i].nx * sub->inset;
                const RzReal y = v[i].y - v[i].ny * sub->inset;
                const RzReal s = Fraction(x, box.x0, box.x1);
                const RzReal t = Fraction(y, box.y0, box.y1);
                const RzInt32 index = base + i;
                if (positions) positions[index] = {x, y, Rzt2dLayerDepth};
                if (geometry->prelit) {
                    // Vertices stay white without a gradient because the material then carries the
                    // packed colour.
                    RzRGBA c = {255, 255, 255, 255};
                    if (gradient) {
                        RzReal channel[4];
                        for (int k = 0; k < 4; ++k) {
                            const RzReal bottom = brush->colourB[k] + brush->colourDeltaB[k] * s;
                            const RzReal top = brush->colourA[k] + brush->colourDeltaA[k] * s;
                            // Edge B lies along the low y side of the box and edge A along the
                            // high one: 100 on B and 200 on A at this s give 150 at t 0.5.
                            channel[k] = Lerp(bottom, top, t);
                        }
                        c = {Rzt2dColourByte(channel[0]), Rzt2dColourByte(channel[1]), Rzt2dColourByte(channel[2]),
                             Rzt2dColourByte(channel[3])};
                    }
                    geometry->prelit[index] = c;
                }
                if (uvs) {
                    const RzReal bottomU = brush->uvB[0] + brush->uvDeltaB[0] * s;
                    const RzReal bottomV = brush->uvB[1] + brush->uvDeltaB[1] * s;
                    const RzReal topU = brush->uvA[0] + brush->uvDeltaA[0] * s;
                    const RzReal topV = brush->uvA[1] + brush->uvDeltaA[1] * s;
                    uvs[index] = {Lerp(bottomU, topU, t), Lerp(bottomV, topV, t)};
                }
            }

            Rzt2dTriangulation made = {0};
            const bool ok = Rzt2dTriangulate(sub, &made, indices) != nullptr;
            const RzInt32 count = FillTriangles(m);
            for (RzInt32 k = 0; k < count; ++k) {
                RzPolyTriangle *tri = &geometry->triangles[triangle++];
                // The triangulation counts from the sub-path's own first vertex, so base is added:
                // with base 10, index 3 means vertex 13. Corners are stored as 16-bit numbers.
                RzPolyTriangleSetCorners(geometry, tri, static_cast<RzUInt16>(base + indices[3 * k]),
                                         static_cast<RzUInt16>(base + indices[3 * k + 1]),
                                         static_cast<RzUInt16>(base + indices[3 * k + 2]));
                RzPolyGeometryAssignTriangleMaterial(geometry, tri, material);
            }
            if (!ok) {
                result = nullptr;
                break;
            }
            base += m;
        }
        if (sub == ring) break;
    }
    if (result) {
        *vertexBase += vertices;
        *triangleBase += triangles;
    }
    // Both breaks in the loop above also arrive here, so the reference taken by
    // Rzt2dBrushPaintMaterial is dropped on failure too.
    Rzt2dBrushPaintMaterialDone(brush, material);
    return result;
}
