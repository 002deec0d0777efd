// Converters between the engine's float vertex data and the Direct3D 9 vertex
// declaration types, written into (or read from) locked vertex streams, and
// the choice of a compact type for texture coordinates. Portable: the type
// numbers are Direct3D 9's D3DDECLTYPE values, declared here without the
// Direct3D headers.
#ifndef D3D9VERTEXDECLARATION_H
#define D3D9VERTEXDECLARATION_H

#include "rztypes.h"
#include "plcore/bavector.h"

enum RzD3D9DeclType : RzInt32 {
    RZ_DECLTYPE_FLOAT1 = 0,
    RZ_DECLTYPE_FLOAT2 = 1,
    RZ_DECLTYPE_FLOAT3 = 2,
    RZ_DECLTYPE_FLOAT4 = 3,
    RZ_DECLTYPE_D3DCOLOR = 4,
    RZ_DECLTYPE_UBYTE4 = 5,
    RZ_DECLTYPE_SHORT2 = 6,
    RZ_DECLTYPE_SHORT4 = 7,
    RZ_DECLTYPE_UBYTE4N = 8,
    RZ_DECLTYPE_SHORT2N = 9,
    RZ_DECLTYPE_SHORT4N = 10,
    RZ_DECLTYPE_USHORT2N = 11,
    RZ_DECLTYPE_USHORT4N = 12,
    RZ_DECLTYPE_UDEC3 = 13,
    RZ_DECLTYPE_DEC3N = 14,
    RZ_DECLTYPE_FLOAT16_2 = 15,
    RZ_DECLTYPE_FLOAT16_4 = 16,
    RZ_DECLTYPE_COUNT = 17
};

// The device's DeclTypes capability bits (D3DDTCAPS_*).
#define RZ_DTCAPS_UBYTE4 0x001u
#define RZ_DTCAPS_UBYTE4N 0x002u
#define RZ_DTCAPS_SHORT2N 0x004u
#define RZ_DTCAPS_SHORT4N 0x008u
#define RZ_DTCAPS_USHORT2N 0x010u
#define RZ_DTCAPS_USHORT4N 0x020u
#define RZ_DTCAPS_UDEC3 0x040u
#define RZ_DTCAPS_DEC3N 0x080u
#define RZ_DTCAPS_FLOAT16_2 0x100u
#define RZ_DTCAPS_FLOAT16_4 0x200u

// Byte size of one element of a declaration type; 0 for an unknown type.
RzInt32 RzD3D9DeclTypeSize(RzInt32 type);

// Each packer writes count elements, one per vertex, the destination
// advancing by stride bytes per vertex, and returns the type's size. Values
// round to the nearest integer and are clamped to the type's range. Where the
// type has more components than the source, a missing z is 0 and a missing w
// the type's one.
// The half-float types (15, 16) and unknown types write nothing.
RzInt32 RzD3D9PackVectors(RzInt32 type, void *dst, const RzV3d *src, RzInt32 count, RzInt32 stride);
// a + f (b - a) per vertex.
RzInt32 RzD3D9PackMorphVectors(RzInt32 type, void *dst, const RzV3d *a, const RzV3d *b, RzReal f, RzInt32 count,
                               RzInt32 stride);
// Sector normals: signed bytes x, y, z and an ignored fourth byte; each / 128.
RzInt32 RzD3D9PackSectorNormals(RzInt32 type, void *dst, const RzUInt8 *src, RzInt32 count, RzInt32 stride);
// (u, v) pairs written as (u, v, 0, one).
RzInt32 RzD3D9PackTexCoords(RzInt32 type, void *dst, const RzV2d *src, RzInt32 count, RzInt32 stride);
// RGBA bytes written as D3DCOLOR; 1 when some alpha is not 255, else
// 0.
RzBool RzD3D9PackColours(void *dst, const RzUInt8 *rgba, RzInt32 count, RzInt32 stride);
// Four weights per vertex; the normalised forms make their components add up
// to the type's one.
RzInt32 RzD3D9PackWeights(RzInt32 type, void *dst, const RzReal *weights, RzInt32 count, RzInt32 stride);
// Four byte indices per vertex through a remap table; D3DCOLOR, UBYTE4,
// SHORT2 and SHORT4 only (others write nothing and return 0).
RzInt32 RzD3D9PackBoneIndices(RzInt32 type, void *dst, const RzUInt8 *indices, const RzUInt8 *remap,
                              RzInt32 count, RzInt32 stride);

// One element back to floats (normalised types divided by their scale;
// components the type lacks are 0). Return the number of components read.
RzInt32 RzD3D9UnpackVector(RzInt32 type, const void *src, RzReal out[4]);
RzInt32 RzD3D9UnpackTexCoord(RzInt32 type, const void *src, RzV2d *out);

// Smallest and largest u and v of a set.
void RzD3D9TexCoordBounds(const RzV2d *uv, RzInt32 count, RzV2d *min, RzV2d *max);
// The most compact type that keeps a set's precision on a device with these
// DeclTypes capabilities: FLOAT2 when any coordinate is above 1; for
// coordinates in [0, 1] USHORT2N, else SHORT2N, else DEC3N, else FLOAT2; for
// coordinates in [-1, 1] SHORT2N, else DEC3N, else FLOAT2.
RzInt32 RzD3D9PickTexCoordType(const RzV2d *uv, RzInt32 count, RzUInt32 declTypeCaps);

// Tangents. Each triangle of a list (primitive type 4: indices in threes) or
// strip (type 5: every consecutive triple, the first two swapped at odd
// positions, triangles with two equal corners skipped) adds its u direction
// in object space to the sums of its three corners; a triangle whose
// texture coordinates are degenerate adds nothing. Indices are relative to
// minVertex; a triangle with a corner outside the vertexCount vertices is
// skipped.
void RzD3D9AccumulateTangents(RzV3d *sums, RzInt32 vertexCount, const RzV3d *positions, const RzV2d *uv,
                              const RzUInt16 *indices, RzUInt32 indexCount, RzUInt32 primitiveType,
                              RzUInt32 minVertex);
// Normalises each sum in place (a zero sum stays zero) and packs them as
// vectors. Returns the type's size.
RzInt32 RzD3D9PackTangents(RzInt32 type, void *dst, RzV3d *sums, RzInt32 count, RzInt32 stride);

#endif
