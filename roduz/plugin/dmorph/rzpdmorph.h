// The delta-morph plug-in (id 0x122): sparse delta targets on a geometry,
// streamed with it, and on each atomic one weight per target. Ahead of a
// draw, any weight altered since the previous draw is folded into the
// geometry's base arrays (positions and normals of morph target 0,
// prelit colours, texture coordinates of set 0).
#ifndef RZPDMORPH_H
#define RZPDMORPH_H

#include "bacamera.h"
#include "baclump.h"
#include "bageomet.h"
#include "rztypes.h"

#define RZP_DMORPH_PLUGIN_ID 0x122

// What a target changes (data flags).
#define RZP_DMORPH_POSITIONS 0x02u
#define RZP_DMORPH_TEXCOORDS 0x04u
#define RZP_DMORPH_PRELIT 0x08u
#define RZP_DMORPH_NORMALS 0x10u

// One delta target. The mask is a list of runs starting at vertex 0: the
// low seven bits of each byte count vertices, which take successive delta
// points when bit 7 is on and are passed over when it is off. The delta arrays the data flags
// select lie in one block, in the order positions, normals, prelit,
// texture coordinates.
struct RzpDMorphTarget {
    RzPolyGeometry *geometry;  // owner
    RzChar *name;              // owned, or null
    RzUInt32 dataFlags;
    RzUInt32 lockFlags;  // opened with when applied; added to the geometry's usage flags
    RzUInt8 *mask;       // owned
    RzUInt32 maskLength;
    RzUInt32 pointCount;
    void *block;  // owned: the delta arrays
    RzV3d *positions;
    RzV3d *normals;
    RzRGBA *prelit;
    RzTexCoords *texCoords;
    RzBoundSphere sphere;
};

// The geometry's delta data: the targets, then the weights last applied
// (zero at first), both in the record's own allocation.
struct RzpDMorphGeometryData {
    RzUInt32 targetCount;
    RzpDMorphTarget *targets;
    RzReal *lastWeights;
};

// The atomic's data. The weights hold weightCount entries; targets past
// them are left alone.
struct RzpDMorphAtomicData {
    RzReal *weights;  // owned, or null
    void *spare;      // owned; freed with the atomic, never filled
    RzDrawableAtomicRenderFunc savedRender;
    RzUInt32 weightCount;
};

// Registers the engine data, the geometry data with its stream handlers, the
// atomic data, the atomic post-read handler and the atomic rights handler;
// before the engine opens. 1 / 0.
RzBool RzpDMorphAttach(void);
RzInt32 RzpDMorphOpenCount(void);

// The geometry's delta data (null without), and the number of its targets.
RzpDMorphGeometryData *RzpDMorphGeometryGetData(const RzPolyGeometry *geometry);
RzUInt32 RzpDMorphTargetCount(const RzPolyGeometry *geometry);
// The atomic's data, or null before the attach.
RzpDMorphAtomicData *RzpDMorphAtomicGetData(const RzDrawableAtomic *atomic);

// Frees a geometry's delta data (names, masks, delta blocks and the record)
// and clears the slot: the geometry-data destructor.
void *RzpDMorphGeometryFree(void *geometry, RzInt32 offset, RzInt32 size);

// Applies a weight change d = w - w0 of one target to its geometry's arrays
// inside an edit opened with the target's lock flags. Mask entries past the
// vertices or the delta points are not walked. Returns the target.
RzpDMorphTarget *RzpDMorphTargetApply(RzpDMorphTarget *target, RzReal lastWeight, RzReal weight);

// Applies the weights that changed since the last draw, then draws through
// the saved render callback (the default one when none was saved): its
// result.
RzDrawableAtomic *RzpDMorphRender(RzDrawableAtomic *atomic);
// Post-read handler: an atomic whose geometry has delta targets draws
// through RzpDMorphRender, its own callback saved. Returns the atomic.
RzDrawableAtomic *RzpDMorphAtomicHook(RzDrawableAtomic *atomic);

// The stream body of the geometry data (sub-chunk 0x122).
RzByteStream *RzpDMorphGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *geometry, RzInt32 offset,
                                          RzInt32 size);
RzByteStream *RzpDMorphGeometryStreamWrite(RzByteStream *stream, RzInt32 length, const void *geometry,
                                           RzInt32 offset, RzInt32 size);
RzInt32 RzpDMorphGeometryStreamSize(const void *geometry, RzInt32 offset, RzInt32 size);

// Bytes per delta point for a set of data flags.
RzUInt32 RzpDMorphPointBytes(RzUInt32 dataFlags);

#endif
