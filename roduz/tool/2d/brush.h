// 2D brushes: how a path is painted. A brush holds a colour and texture
// coordinates at the four corners of a gradient (edge A "top", edge B
// "bottom", each from parameter 0 to 1), an optional texture and the half
// width of strokes. Three painters use a brush: a stroke drawn at once
// through immediate-mode 3D, a stroke written into an engine geometry and a
// triangulated fill written into an engine geometry. A brush travels in a
// stream as one chunk of type 0x1A2, optionally followed by a texture chunk.
#ifndef BRUSH_H
#define BRUSH_H

#include "rztypes.h"
#include "bacamera.h"
#include "plcore/bastream.h"

struct RzNamedTexture;
struct RzSurfaceMaterial;
struct RzPolyGeometry;
struct RzTexCoords;
struct Rzt2dPath;

#define RZT2D_CHUNK_BRUSH 0x1A2u
#define RZT2D_BRUSH_VERSION 1
// Bytes of a brush chunk body (a texture chunk may follow it).
#define RZT2D_BRUSH_BODY_SIZE 112u

// Brush flags.
#define RZT2D_BRUSH_GRADIENT 0x1u  // the colours vary
#define RZT2D_BRUSH_TEXTURED 0x2u  // the texture coordinates vary, or the brush has a texture

// Pool of brush records: entries per block and alignment.
#define RZT2D_BRUSH_POOL_BLOCK 8
#define RZT2D_BRUSH_POOL_ALIGN 16

struct Rzt2dBrush {
    RzReal colourA[4];       // r, g, b, a (0..255) of edge A at parameter 0
    RzReal uvA[2];           // u, v of edge A at parameter 0
    RzReal colourDeltaA[4];  // edge A at parameter 1 minus colourA
    RzReal uvDeltaA[2];
    RzReal colourB[4];       // edge B
    RzReal uvB[2];
    RzReal colourDeltaB[4];
    RzReal uvDeltaB[2];
    RzRGBA packed;                // colourA truncated to bytes: every vertex's colour without a gradient
    RzUInt32 flags;               // RZT2D_BRUSH_*
    RzNamedTexture *texture;      // one reference held, or null
    RzSurfaceMaterial *material;  // made by the first geometry painter; not counted (the geometries hold it)
    RzReal halfWidth;             // half the stroke width in 2D units
    RzInt32 refCount;
};

// A new brush: opaque white everywhere, texture coordinates (0, 0), no
// texture, half width 0.5, one reference. Null when the brush module is not
// open (0x80000001) or no record is left (0x80000013).
Rzt2dBrush *Rzt2dBrushCreate(void);
// Drops one reference; the last one releases the texture and frees the
// record (1). 0 while other references remain, and for null.
RzBool Rzt2dBrushDestroy(Rzt2dBrush *brush);
// Colours counter-clockwise from the bottom-left corner of a left-to-right
// run: c1 and c2 the start and end of edge B, c3 and c4 the end and start of
// edge A. The packed colour becomes c4; the gradient flag is set unless all
// four are equal. Returns brush.
Rzt2dBrush *Rzt2dBrushSetRGBA(Rzt2dBrush *brush, const RzRGBA *c1, const RzRGBA *c2, const RzRGBA *c3,
                              const RzRGBA *c4);
// Texture coordinates at the same corners; the textured flag is set when any
// of them varies, cleared otherwise. Returns brush.
Rzt2dBrush *Rzt2dBrushSetUV(Rzt2dBrush *brush, const RzTexCoords *t1, const RzTexCoords *t2,
                            const RzTexCoords *t3, const RzTexCoords *t4);
// Reads a brush chunk body (the stream is at the body) into brush, and the
// texture chunk that follows when the body says so (a texture that cannot be
// loaded leaves the brush without one, textured flag set). A texture whose
// size is not a power of two is clamped in U and V. Null on a short read, a
// version other than 1 or a missing texture chunk (the brush then keeps
// what was read before).
Rzt2dBrush *Rzt2dBrushReadStream(Rzt2dBrush *brush, RzByteStream *stream);

// Draws every sub-path of the path as a triangle strip along its outline,
// edge A on the side of the negative normals, through immediate-mode 3D with
// the toolkit's world matrix. Never allocates: strips of at most 256
// vertices go through the shared vertex buffer. Returns path.
Rzt2dPath *Rzt2dPathStroke(Rzt2dPath *path, Rzt2dBrush *brush);
// Writes strokes of the flat sub-paths of a ring (linked through next,
// walked from ring->next back to ring) into the geometry from vertex
// *vertexBase and triangle *triangleBase on: 2m vertices and 2m − 2
// triangles per sub-path of m vertices; both counters grow by what was
// written. Null when the brush's material cannot be made, or when the
// geometry has no room for the ring (nothing written then).
Rzt2dPath *Rzt2dPathStrokeToGeometry(Rzt2dPath *ring, Rzt2dBrush *brush, RzPolyGeometry *geometry,
                                     RzInt32 *vertexBase, RzInt32 *triangleBase);
// Writes the triangulated fills of the closed flat sub-paths of a ring: m
// vertices and m − 3 triangles per sub-path of m vertices (the last
// repeating the first). Null when the index scratch cannot grow (the
// geometry is then partly written), the material cannot be made or the
// geometry has no room for the ring.
Rzt2dPath *Rzt2dPathFillToGeometry(Rzt2dPath *ring, Rzt2dBrush *brush, RzPolyGeometry *geometry,
                                   RzInt32 *vertexBase, RzInt32 *triangleBase);

// The brush module: the shared vertex buffer and the brush pool. Open
// returns 1, or 0 when either cannot be made (nothing is left then); close
// frees both.
RzBool Rzt2dBrushModuleOpen(void);
void Rzt2dBrushModuleClose(void);

// Shared by the painters and the text renderers: a colour channel in 0..255
// truncated to a byte (values outside clamp, NaN gives 0), and a brush
// colour at parameter t of an edge as 0xAARRGGBB / as bytes.
RzUInt8 Rzt2dColourByte(RzReal value);
RzUInt32 Rzt2dBrushEdgeColour(const Rzt2dBrush *brush, const RzReal *colour, const RzReal *delta, RzReal t);
// The material the geometry painters give their triangles: the brush's
// cached one with one more reference, or a new one (the brush's texture;
// white with a gradient, else the packed colour) cached in the brush. Null
// when it cannot be made. Done drops the painter's reference; a material no
// geometry took then goes, and the brush forgets it.
RzSurfaceMaterial *Rzt2dBrushPaintMaterial(Rzt2dBrush *brush);
void Rzt2dBrushPaintMaterialDone(Rzt2dBrush *brush, RzSurfaceMaterial *material);

#endif
