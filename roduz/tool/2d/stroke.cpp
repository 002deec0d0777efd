// Strokes: a triangle strip along each sub-path's outline, drawn at once
// through immediate-mode 3D or written into an engine geometry.
#include "barendst.h"
#include "brush.h"

#include "baraster.h"
#include "batextur.h"
#include "bageomet.h"
#include "bamateri.h"
#include "gstate.h"
#include "path.h"

// Engine render states the stroke sets.

// A batch is drawn before a pair is added once this many vertices wait.
static const RzInt32 kBatchLimit = RZT2D_SHARED_VERTEX_COUNT - 2;

static void BindTexture(const Rzt2dBrush *brush) {
    const RzNamedTexture *texture = brush->texture;
    if (!texture) {
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
        return;
    }
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture->raster);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, static_cast<RzInt32>(texture->filterAddressing & RZ_TEXTURE_FILTER_MASK));
    RzUInt32 u = (texture->filterAddressing & RZ_TEXTURE_ADDRESS_U_MASK) >> 8;
    RzUInt32 v = (texture->filterAddressing & RZ_TEXTURE_ADDRESS_V_MASK) >> 12;
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, static_cast<RzInt32>(u == v ? u : 0));
}

// The stroke parameter of a vertex: its running length over the total. A
// zero total (a sub-path of one point) gives 0 rather than a NaN.
static RzReal Parameter(RzReal length, RzReal total) { return total > 0 ? length / total : 0.0f; }

// The two strip vertices of one path vertex: edge A at p − n·o, edge B at
// p + n·o′.
static void EmitPair(RzImmediateVertex *out, const Rzt2dPathVertex &p, const Rzt2dBrush *brush, RzReal o,
                     RzReal o2, RzReal total) {
    const RzReal t = Parameter(p.length, total);
    const RzReal z = Rzt2dLayerDepth;
    out[0].position = {p.x - p.nx * o, p.y - p.ny * o, z};
    out[0].colour = Rzt2dBrushEdgeColour(brush, brush->colourA, brush->colourDeltaA, t);
    out[1].position = {p.x + p.nx * o2, p.y + p.ny * o2, z};
    out[1].colour = Rzt2dBrushEdgeColour(brush, brush->colourB, brush->colourDeltaB, t);
    if (brush->flags & RZT2D_BRUSH_TEXTURED) {
        out[0].u = brush->uvA[0] + brush->uvDeltaA[0] * t;
        out[0].v = brush->uvA[1] + brush->uvDeltaA[1] * t;
        out[1].u = brush->uvB[0] + brush->uvDeltaB[0] * t;
        out[1].v = brush->uvB[1] + brush->uvDeltaB[1] * t;
    }
}

static void DrawBatch(RzInt32 count, const RzAffineMatrix *world, RzUInt32 flags) {
    if (count < 3) return;
    if (!RzImmediate3dSubmitVertices(Rzt2dSharedVertexBuffer, count, world, flags)) return;
    RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_STRIP, Rzt2dIdentityIndexList, count);
    RzImmediate3dFinish();
}

Rzt2dPath *Rzt2dPathStroke(Rzt2dPath *path, Rzt2dBrush *brush) {
    Rzt2dToolkitState *state = Rzt2dState();
    RzImmediateVertex *buffer = state->sharedVertexBuffer;
    if (!buffer) return path;
    const RzUInt32 flags = state->extraSubmissionFlags | (brush->texture ? RZ_IM3D_TEXTURED : 0u);
    for (Rzt2dPath *sub = path; sub; sub = sub->next) {
        const RzAffineMatrix *world = Rzt2dCTMWorldMatrix();
        const Rzt2dPath *source = sub;
        if (!sub->flat) {
            Rzt2dPath *scratch = Rzt2dScratchPathReset();
            if (!scratch || !Rzt2dPathFlatten(scratch, sub)) continue;
            source = scratch;
        }
        BindTexture(brush);
        RzInt32 n;
        const Rzt2dPathVertex *v = Rzt2dPathGetVertices(source, &n);
        if (!v || n < 1) continue;
        const RzReal o = brush->halfWidth + sub->inset;
        const RzReal o2 = brush->halfWidth - sub->inset;
        const RzReal total = v[n - 1].length;
        RzInt32 pending = 0;
        for (RzInt32 i = 0; i < n; ++i) {
            if (pending >= kBatchLimit) {
                DrawBatch(pending, world, flags);
                pending = 0;
                // The next strip starts again at the previous vertex so the
                // two strips join.
                EmitPair(buffer, v[i - 1], brush, o, o2, total);
                pending = 2;
            }
            EmitPair(buffer + pending, v[i], brush, o, o2, total);
            pending += 2;
        }
        DrawBatch(pending, world, flags);
    }
    return path;
}

// The material a geometry painter gives its triangles: the brush's cached one
// with a reference for the painter, or a new one cached in the brush.
RzSurfaceMaterial *Rzt2dBrushPaintMaterial(Rzt2dBrush *brush) {
    if (brush->material) return RzSurfaceMaterialRetain(brush->material);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!material) return nullptr;
    if (brush->texture) RzSurfaceMaterialSetTexture(material, brush->texture);
    if (brush->flags & RZT2D_BRUSH_GRADIENT) {
        material->colour = {255, 255, 255, 255};
    } else {
        material->colour = brush->packed;
    }
    brush->material = material;
    return material;
}

// Drops the painter's reference. The brush does not count its own: when no
// geometry took the material, it goes and the brush forgets it.
void Rzt2dBrushPaintMaterialDone(Rzt2dBrush *brush, RzSurfaceMaterial *material) {
    if (material->refCount <= 1 && brush->material == material) brush->material = nullptr;
    RzSurfaceMaterialRelease(material);
}

// The sub-paths of a ring, from ring->next round to ring itself; a chain that
// ends in null instead stops there.
template <typename Visit>
static void ForRing(Rzt2dPath *ring, Visit visit) {
    for (Rzt2dPath *sub = ring->next ? ring->next : ring; sub; sub = sub->next) {
        visit(sub);
        if (sub == ring) break;
    }
}

static void SetGeometryVertex(RzPolyGeometry *geometry, RzInt32 index, RzReal x, RzReal y, RzUInt32 argb,
                              const RzReal *uv) {
    RzV3d *positions = geometry->morphTargets ? geometry->morphTargets[0].positions : nullptr;
    if (positions) positions[index] = {x, y, Rzt2dLayerDepth};
    if (geometry->prelit) {
        geometry->prelit[index] = {static_cast<RzUInt8>(argb >> 16), static_cast<RzUInt8>(argb >> 8),
                                   static_cast<RzUInt8>(argb), static_cast<RzUInt8>(argb >> 24)};
    }
    if (uv && geometry->texCoords[0]) geometry->texCoords[0][index] = {uv[0], uv[1]};
}

Rzt2dPath *Rzt2dPathStrokeToGeometry(Rzt2dPath *ring, Rzt2dBrush *brush, RzPolyGeometry *geometry,
                                     RzInt32 *vertexBase, RzInt32 *triangleBase) {
    RzInt32 vertices = 0, triangles = 0;
    ForRing(ring, [&](Rzt2dPath *sub) {
        RzInt32 m = Rzt2dPathVertexCount(sub);
        if (m < 1) return;
        vertices += 2 * m;
        triangles += 2 * m - 2;
    });
    if (*vertexBase + vertices > geometry->vertexCount || *triangleBase + triangles > geometry->triangleCount) {
        return nullptr;
    }
    RzSurfaceMaterial *material = Rzt2dBrushPaintMaterial(brush);
    if (!material) return nullptr;

    // Without a gradient a geometry stroke is white: the material carries the
    // colour.
    Rzt2dBrush white = *brush;
    if (!(brush->flags & RZT2D_BRUSH_GRADIENT)) white.packed = {255, 255, 255, 255};
    const bool textured = (brush->flags & RZT2D_BRUSH_TEXTURED) != 0;
    RzInt32 base = *vertexBase;
    RzInt32 triangle = *triangleBase;
    ForRing(ring, [&](Rzt2dPath *sub) {
        RzInt32 m;
        const Rzt2dPathVertex *v = Rzt2dPathGetVertices(sub, &m);
        if (!v || m < 1) return;
        const RzReal o = brush->halfWidth + sub->inset;
        const RzReal o2 = brush->halfWidth - sub->inset;
        const RzReal total = v[m - 1].length;
        for (RzInt32 i = 0; i < m; ++i) {
            RzImmediateVertex pair[2] = {};
            EmitPair(pair, v[i], &white, o, o2, total);
            const RzReal uvA[2] = {pair[0].u, pair[0].v}, uvB[2] = {pair[1].u, pair[1].v};
            SetGeometryVertex(geometry, base + 2 * i, pair[0].position.x, pair[0].position.y, pair[0].colour,
                              textured ? uvA : nullptr);
            SetGeometryVertex(geometry, base + 2 * i + 1, pair[1].position.x, pair[1].position.y, pair[1].colour,
                              textured ? uvB : nullptr);
        }
        for (RzInt32 k = 0; k + 1 < m; ++k) {
            const RzUInt16 b = static_cast<RzUInt16>(base + 2 * k);
            RzPolyTriangle *t = &geometry->triangles[triangle++];
            RzPolyTriangleSetCorners(geometry, t, b, static_cast<RzUInt16>(b + 1), static_cast<RzUInt16>(b + 2));
            RzPolyGeometryAssignTriangleMaterial(geometry, t, material);
            t = &geometry->triangles[triangle++];
            RzPolyTriangleSetCorners(geometry, t, static_cast<RzUInt16>(b + 1), static_cast<RzUInt16>(b + 3),
                                     static_cast<RzUInt16>(b + 2));
            RzPolyGeometryAssignTriangleMaterial(geometry, t, material);
        }
        base += 2 * m;
    });
    *vertexBase += vertices;
    *triangleBase += triangles;
    Rzt2dBrushPaintMaterialDone(brush, material);
    return ring;
}
