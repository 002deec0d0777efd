// Level-of-detail atomics: up to ten alternative geometries per atomic,
// levels 0 to 9, of which a selector picks one every time the atomic is
// drawn. The plug-in takes over the atomic's render callback: it asks the
// selector for the level, puts that level's geometry on the atomic and then
// calls the render callback the atomic had before. The levels travel in the
// atomic's extension chunk.
#ifndef RZPLODATM_H
#define RZPLODATM_H

#include "rztypes.h"
#include "baclump.h"

struct RzByteStream;
struct RzCamera;
struct RzPolyGeometry;

#define RZP_LODATM_PLUGIN_ID 0x112
#define RZP_LODATM_LEVELS 10
// Struct chunk body of the atomic sub-chunk: sixteen 32-bit words.
#define RZP_LODATM_STRUCT_BYTES 64

// Level chooser: the level to draw, a negative value keeping the current one;
// levels above 9 draw level 9.
typedef RzInt32 (*RzpLodAtmSelector)(RzDrawableAtomic *atomic);

struct RzpLodAtmRecord {
    RzInt32 hooked;  // 1 while the atomic's render callback is replaced
    RzDrawableAtomicRenderFunc savedRender;
    RzpLodAtmSelector selector;
    RzReal range;         // kept and streamed; the selection does not use it
    RzReal inverseRange;  // levels per unit of distance for the default selector
    RzInt32 currentLevel; // -1 until the atomic is first drawn
    RzPolyGeometry *geometries[RZP_LODATM_LEVELS];  // one reference each, or null
};

// Registers the engine data (the record pool lives from the engine's open to
// its close), the atomic data and its stream callbacks, and clears the LOD
// camera. Call after the world module is attached and before the engine
// opens. 1 / 0.
RzBool RzpLodAtmAttach(void);

// The atomic's record, or null when it has none.
RzpLodAtmRecord *RzpLodAtmGetRecord(const RzDrawableAtomic *atomic);

// Gives a level (0-9) a geometry (null: none), retaining it before releasing
// the level's old one, and hooks the render callback. The first call makes
// the record, whose level 0 takes the atomic's current geometry. The atomic,
// or null: a level outside 0-9 (0x80000003) or no record could be made
// (0x80000013).
RzDrawableAtomic *RzpLodAtmSetGeometry(RzDrawableAtomic *atomic, RzInt32 level, RzPolyGeometry *geometry);
// Sets the selector (null: the default) and hooks; makes the record as
// above. The atomic or null.
RzDrawableAtomic *RzpLodAtmSetSelector(RzDrawableAtomic *atomic, RzpLodAtmSelector selector);
// Puts the plug-in's render callback on the atomic, keeping the one it
// replaces. Null for an atomic without a record.
RzDrawableAtomic *RzpLodAtmHookRender(RzDrawableAtomic *atomic);
// Puts the kept render callback back. Null for an atomic without a record;
// an atomic that is not hooked is returned unchanged.
RzDrawableAtomic *RzpLodAtmUnhookRender(RzDrawableAtomic *atomic);
// Stores the LOD camera (the default selector measures from the engine's
// current camera).
void RzpLodAtmSetCamera(RzCamera *camera);
RzCamera *RzpLodAtmGetCamera(void);

// The render callback while hooked: selects the level, swaps the geometry
// and draws through the kept callback. Null when nothing was drawn (no
// record, an empty level, no level chosen yet) or the kept callback failed.
RzDrawableAtomic *RzpLodAtmRender(RzDrawableAtomic *atomic);
// The default selector: distance from the engine's current camera along its
// view direction times the inverse range, truncated and kept within 0-9;
// -1 without a record, 0 when there is no current camera or either has no
// frame.
RzInt32 RzpLodAtmSelectDefault(RzDrawableAtomic *atomic);

// Plug-in callbacks of the atomic data.
void *RzpLodAtmFree(void *atomic, RzInt32 offset, RzInt32 size);
void *RzpLodAtmCopy(void *dst, const void *src, RzInt32 offset, RzInt32 size);
// Stream callbacks of sub-chunk 0x112. Reading fails (null) when the struct
// chunk is missing or short, the current level is outside -1..9, a level's
// geometry chunk is corrupt, or memory runs out; the atomic is then left
// without a record.
RzByteStream *RzpLodAtmChunkRead(RzByteStream *stream, RzInt32 length, void *atomic, RzInt32 offset, RzInt32 size);
RzByteStream *RzpLodAtmChunkWrite(RzByteStream *stream, RzInt32 length, const void *atomic, RzInt32 offset,
                                  RzInt32 size);
RzInt32 RzpLodAtmChunkSize(const void *atomic, RzInt32 offset, RzInt32 size);

#endif
