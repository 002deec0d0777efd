// Materials: shared, reference-counted surface descriptions (texture,
// colour, lighting coefficients, optional pipeline) with plug-in data, taken
// from the material module's pool, and their chunk (type 7).
#ifndef BAMATERI_H
#define BAMATERI_H

#include "rztypes.h"
#include "bacamera.h"
#include "plcore/batkreg.h"

struct RzNamedTexture;
struct RzRenderPipeline;
struct RzByteStream;

struct RzSurfaceLighting {
    RzReal ambient;
    RzReal specular;
    RzReal diffuse;
};

struct RzSurfaceMaterial {
    RzNamedTexture *texture;  // holds one texture reference, or null
    RzRGBA colour;
    RzRenderPipeline *pipeline;
    RzSurfaceLighting lighting;
    RzInt16 refCount;
};

// A new material: opaque white, no texture, no pipeline, all three
// lighting coefficients 1, reference count 1, plug-in constructors run. Null
// when no entry is left (0x80000013), the module is not open (0x80000001) or
// a constructor failed.
RzSurfaceMaterial *RzSurfaceMaterialNew(void);
// Adds a reference. Returns the material.
RzSurfaceMaterial *RzSurfaceMaterialRetain(RzSurfaceMaterial *material);
// Drops a reference; dropping the last destroys the plug-in data, lets the
// texture go and frees the record into the pool. Null is ignored. 1.
RzBool RzSurfaceMaterialRelease(RzSurfaceMaterial *material);
// References the new texture (null: none) before releasing the old one.
// Returns the material.
RzSurfaceMaterial *RzSurfaceMaterialSetTexture(RzSurfaceMaterial *material, RzNamedTexture *texture);
// True when drawing the material needs blending: its texture's raster has a
// pixel format with alpha (1555, 4444, 8888) or its colour's alpha is not 255.
RzBool RzSurfaceMaterialNeedsBlend(const RzSurfaceMaterial *material);

// Plug-in data on materials.
RzExtensionRegistry *RzSurfaceMaterialRegistry(void);
RzInt32 RzSurfaceMaterialAddExtension(RzInt32 size, RzInt32 pluginId, RzExtensionConstructor constructor,
                                      RzExtensionDestructor destructor, RzExtensionCopy copy);
RzInt32 RzSurfaceMaterialAddStreamHandlers(RzInt32 pluginId, RzExtensionStreamRead read,
                                           RzExtensionStreamWrite write, RzExtensionStreamSize size);

// Body length of the material's chunk (its header not included).
RzUInt32 RzSurfaceMaterialChunkSize(const RzSurfaceMaterial *material);
// Writes the material chunk (struct, texture chunk when textured, extension
// chunk). The material or null.
const RzSurfaceMaterial *RzSurfaceMaterialChunkWrite(const RzSurfaceMaterial *material, RzByteStream *stream);
// Reads a material chunk's body (the stream is after its header). A texture
// that cannot be found leaves the material untextured, and no error pending.
// The caller owns the one reference. Null on failure: bad version
// 0x80000004, missing or overrunning chunks 0x8000001a, out of memory
// 0x80000013; nothing is left allocated.
RzSurfaceMaterial *RzSurfaceMaterialChunkRead(RzByteStream *stream);

#endif
