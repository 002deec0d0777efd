// Patch geometries built in tests: control points, one mesh per material
// listing 16 control indices per patch, and a patch mesh; plus the direct
// Bernstein forms the tessellation is checked against.
#ifndef PATCHFIXTURE_H
#define PATCHFIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "baworld.h"
#include "fxpatch.h"
#include "plcore/bastream.h"
#include "rzppatch.h"
#include "rztestsupport.h"

namespace patchtest {

struct GeometryDesc {
    RzInt32 vertexCount = 32;
    bool normals = false;
    bool prelit = false;
    RzInt32 texSets = 0;
    // Per mesh (material), its control indices, 16 per patch.
    std::vector<std::vector<RzUInt16>> meshes;
    RzUInt32 quadPatches = 0;
    RzUInt32 triPatches = 0;
};

inline RzV3d ControlPosition(int v) {
    return RzV3d{static_cast<RzReal>(v % 4) + 0.1f * static_cast<RzReal>(v % 3),
                 static_cast<RzReal>(v / 4) * 1.5f, static_cast<RzReal>((v * 7) % 5) - 2.0f};
}
inline RzRGBA ControlColour(int v) {
    return RzRGBA{static_cast<RzUInt8>(v * 8), static_cast<RzUInt8>(255 - v * 4), static_cast<RzUInt8>(100 + v),
                  255};
}

// The description's meshes as a mesh set (material i for mesh i).
inline RzMeshSet *BuildMeshSet(const GeometryDesc &desc, const RzMaterialArray *materials) {
    return rzfix::IndexListMeshSet(desc.meshes, materials, 0x10000);
}

// A geometry with control points ControlPosition(v) (normals: the same
// values scaled by 0.5), colours ControlColour(v), texture set s at
// (v + 1 + s, v * 0.5): so no vertex has u = 0 and every patch is a
// triangle patch once texture coordinates are there, unless `quadU0` lists
// control points whose u is 0.
inline RzPolyGeometry *BuildGeometry(const GeometryDesc &desc, const std::vector<RzUInt16> &quadU0 = {}) {
    RzUInt32 flags = RZ_GEOMETRY_POSITIONS;
    if (desc.normals) flags |= RZ_GEOMETRY_NORMALS;
    if (desc.prelit) flags |= RZ_GEOMETRY_PRELIT;
    flags |= static_cast<RzUInt32>(desc.texSets) << RZ_GEOMETRY_TEXCOORD_SETS_SHIFT;
    RzPolyGeometry *g = RzPolyGeometryNew(desc.vertexCount, 0, flags);
    if (!g) return nullptr;
    for (int v = 0; v < desc.vertexCount; ++v) {
        g->morphTargets[0].positions[v] = ControlPosition(v);
        if (desc.normals) {
            const RzV3d p = ControlPosition(v);
            g->morphTargets[0].normals[v] = RzV3d{p.x * 0.5f, p.y * 0.5f, p.z * 0.5f};
        }
        if (desc.prelit) g->prelit[v] = ControlColour(v);
        for (int s = 0; s < desc.texSets; ++s)
            g->texCoords[s][v] = RzTexCoords{static_cast<RzReal>(v + 1 + s), static_cast<RzReal>(v) * 0.5f};
    }
    for (RzUInt16 v : quadU0)
        if (desc.texSets > 0) g->texCoords[0][v].u = 0.0f;
    for (std::size_t i = 0; i < desc.meshes.size(); ++i) {
        RzSurfaceMaterial *m = RzSurfaceMaterialNew();
        RzMaterialArrayAppend(&g->materials, m);
        RzSurfaceMaterialRelease(m);
    }
    g->meshSet = BuildMeshSet(desc, &g->materials);
    RzpPatchMeshDefinition def = {RZP_PATCH_MESH_POSITIONS, static_cast<RzUInt32>(desc.vertexCount), desc.triPatches,
                                  desc.quadPatches, static_cast<RzUInt32>(desc.texSets)};
    if (desc.normals) def.flags |= RZP_PATCH_MESH_NORMALS;
    if (desc.prelit) def.flags |= RZP_PATCH_MESH_PRELIT;
    def.flags |= static_cast<RzUInt32>(desc.texSets) << RZP_PATCH_MESH_TEXSETS_SHIFT;
    RzpPatchMesh *mesh = RzpPatchMeshNew(&def);
    RzpPatchGeometrySetMesh(g, mesh);
    RzpPatchMeshDrop(mesh);
    return g;
}

// Consecutive control indices first .. first + 15.
inline std::vector<RzUInt16> PatchIndices(RzUInt16 first) {
    std::vector<RzUInt16> out;
    for (RzUInt16 k = 0; k < 16; ++k) out.push_back(static_cast<RzUInt16>(first + k));
    return out;
}

inline double Bernstein3(int i, double x) {
    static const double kBinomial[4] = {1, 3, 3, 1};
    return kBinomial[i] * std::pow(x, i) * std::pow(1.0 - x, 3 - i);
}

// value(k) of the control point at index position k; quad patch at (s, t).
template <typename F>
double QuadDirect(F value, double s, double t) {
    double sum = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) sum += Bernstein3(r, s) * Bernstein3(c, t) * value(4 * r + c);
    return sum;
}

// Triangle patch (10 points in rows of 4, 3, 2, 1) at row weight s, column
// weight t.
template <typename F>
double TriangleDirect(F value, double s, double t) {
    static const int kRowStart[4] = {0, 4, 7, 9};
    static const double kFact[4] = {1, 1, 2, 6};
    double sum = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; r + c <= 3; ++c) {
            const int k = 3 - r - c;
            sum += 6.0 / (kFact[r] * kFact[c] * kFact[k]) * std::pow(s, r) * std::pow(t, c) *
                   std::pow(1.0 - s - t, k) * value(kRowStart[r] + c);
        }
    return sum;
}

}  // namespace patchtest

#endif
