// The morph plug-in (id 0x105): a chain of interpolators between a
// geometry's morph targets, kept on the geometry and streamed with it, and
// on each atomic the interpolator it is playing. The atomic's own
// interpolation fields carry start target, end target, duration and
// position.
#ifndef RZPMORPH_H
#define RZPMORPH_H

#include "rztypes.h"

struct RzByteStream;
struct RzDrawableAtomic;
struct RzPolyGeometry;

#define RZP_MORPH_PLUGIN_ID 0x105

// One step of a chain: from the start target to the end target over the
// duration; the successor is another interpolator of the same geometry (or
// null).
struct RzpMorphInterpolator {
    RzInt32 flags;
    RzInt16 startTarget;
    RzInt16 endTarget;
    RzReal duration;
    RzReal recipDuration;
    RzpMorphInterpolator *next;
};

// Called when an atomic's position passes the end of its interpolator:
// moves the atomic on and returns the time left over.
typedef RzReal (*RzpMorphEndCallback)(RzDrawableAtomic *atomic, RzReal position);

// The plug-in's data on every geometry: the interpolators (owned) and the
// end callback.
struct RzpMorphGeometryData {
    RzInt32 count;
    RzpMorphEndCallback endCallback;
    RzpMorphInterpolator *interpolators;
};

// The plug-in's data on every atomic: the interpolator it plays, its
// position, and the geometry that interpolator belongs to.
struct RzpMorphAtomicData {
    RzpMorphInterpolator *current;
    RzReal position;
    RzPolyGeometry *geometry;
};

// Registers the plug-in's engine, geometry and atomic data and the geometry
// stream handlers; before the engine opens. 1 / 0.
RzBool RzpMorphAttach(void);
// Number of engines the plug-in is open in.
RzInt32 RzpMorphOpenCount(void);

// The plug-in's data on a geometry / atomic, or null before the attach.
RzpMorphGeometryData *RzpMorphGeometryGetData(const RzPolyGeometry *geometry);
RzpMorphAtomicData *RzpMorphAtomicGetData(const RzDrawableAtomic *atomic);

// The default end callback: moves the atomic on to the interpolator after
// the one that finished and answers by how much position overran its
// duration, never below 0; 0 for an atomic playing nothing.
RzReal RzpMorphStepDefault(RzDrawableAtomic *atomic, RzReal position);

// Copy callback of the atomic data: the copy plays what the source plays
// (and its interpolation fields are set from the interpolator) when the
// source's interpolator belongs to the source's geometry, else nothing.
void *RzpMorphAtomicCopy(void *dst, const void *src, RzInt32 offset, RzInt32 size);

// The stream body of the geometry data (sub-chunk 0x105): count, then 20
// bytes per interpolator {flags, start target, end target, duration,
// successor index (-1 for none)}. Size 0 without interpolators.
RzByteStream *RzpMorphGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *geometry, RzInt32 offset,
                                         RzInt32 size);
RzByteStream *RzpMorphGeometryStreamWrite(RzByteStream *stream, RzInt32 length, const void *geometry, RzInt32 offset,
                                          RzInt32 size);
RzInt32 RzpMorphGeometryStreamSize(const void *geometry, RzInt32 offset, RzInt32 size);

#endif
