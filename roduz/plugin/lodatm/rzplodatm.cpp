// The level-of-detail plug-in: records from its pool, level geometries, the
// render callback that swaps them, the default selector and the atomic
// sub-chunk.
#include "rzplodatm.h"

#include <cstring>

#include "badevice.h"
#include "bacamera.h"
#include "baframe.h"
#include "bageomet.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rzwldids.h"

namespace {

// Every pool allocation of this plug-in carries this one hint, the pool itself included, so its
// memory can be told apart by plug-in id.
const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_LODATM_PLUGIN_ID);
const RzUInt32 kRecordsPerBlock = 64;

// Stays -1 until RzpLodAtmAttach has registered the atomic data; RzpLodAtmGetRecord tests for that
// before it touches a slot.
RzInt32 atomicOffset = -1;
RzEntryPool *recordPool = nullptr;
// Counts the records handed out and not yet freed. EngineClose and DeleteRecord decide from it
// when the pool may go.
RzInt32 liveRecords = 0;
// The plug-in closed while atomics still held records (atomics that modules
// closing after it destroy): the pool goes with the last record.
bool poolOrphaned = false;
// Only stored and handed back; neither the render callback nor the default selector reads it.
RzCamera *lodCamera = nullptr;

// Gives the address of the record pointer inside the atomic's extension data, so callers can
// replace it as well as read it. The const is cast away because the copy source and the stream
// writers come in as const.
RzpLodAtmRecord **RecordSlot(const void *atomic) {
    return RZ_EXT_DATA(const_cast<void *>(atomic), atomicOffset, RzpLodAtmRecord *);
}

// Brings a record to its neutral state without releasing anything: references still held in
// geometries would be lost, so the owner releases them first.
void ResetRecord(RzpLodAtmRecord *record) {
    record->hooked = 0;
    record->savedRender = nullptr;
    record->selector = RzpLodAtmSelectDefault;
    record->range = -1.0f;
    record->inverseRange = -1.0f;
    record->currentLevel = -1;
    for (RzPolyGeometry *&g : record->geometries) g = nullptr;
}

// Takes a record from the pool in its reset state. An orphaned pool hands out no more, because it
// only waits for its last record to come back.
RzpLodAtmRecord *NewRecord(void) {
    if (!recordPool || poolOrphaned) return RzErrorNull<RzpLodAtmRecord>(RZ_ERR_BAD_STATE);
    RzpLodAtmRecord *record = static_cast<RzpLodAtmRecord *>(RzEntryPoolAlloc(recordPool, kRecordHint));
    if (!record) return nullptr;
    // Counted only once the allocation has succeeded, so a failed one cannot keep the pool alive
    // after close.
    ++liveRecords;
    ResetRecord(record);
    return record;
}

// Returns the record to the pool. With two records left at close, the first call takes the count
// from 2 to 1 and the pool stays; the second takes it to 0 and deletes the pool.
void DeleteRecord(RzpLodAtmRecord *record) {
    ResetRecord(record);
    RzEntryPoolFree(recordPool, record);
    if (--liveRecords == 0 && poolOrphaned) {
        RzEntryPoolDelete(recordPool);
        recordPool = nullptr;
        poolOrphaned = false;
    }
}

// Undoes what a record did to its atomic and frees it: the kept render
// callback goes back, the level geometries are released.
void FreeRecordOf(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord **slot = RecordSlot(atomic);
    RzpLodAtmRecord *record = *slot;
    if (!record) return;
    // After an unhook the atomic's callback may have been set anew by its user, so the kept one
    // goes back only while hooked.
    if (record->hooked && record->savedRender) atomic->render = record->savedRender;
    for (RzPolyGeometry *g : record->geometries) RzPolyGeometryRelease(g);
    DeleteRecord(record);
    *slot = nullptr;
}

// The atomic's record, made when missing: level 0 then holds the atomic's
// geometry.
RzpLodAtmRecord *RecordOrNew(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord **slot = RecordSlot(atomic);
    if (*slot) return *slot;
    RzpLodAtmRecord *record = NewRecord();
    if (!record) return nullptr;
    // Level 0 takes a reference of its own beside the atomic's, so the geometry survives when
    // rendering puts another level on the atomic.
    if (atomic->geometry) record->geometries[0] = RzPolyGeometryRetain(atomic->geometry);
    *slot = record;
    return record;
}

// Puts the plug-in's callback on the atomic once. Without the early return a second call would
// find RzpLodAtmRender there and overwrite the true kept callback with the default one.
void Hook(RzDrawableAtomic *atomic, RzpLodAtmRecord *record) {
    if (record->hooked) return;
    // An atomic that already draws through this plug-in (a copy whose record
    // could not be made) must not call itself from its kept callback.
    record->savedRender = atomic->render == RzpLodAtmRender ? RzDrawableAtomicRenderDefault : atomic->render;
    atomic->render = RzpLodAtmRender;
    record->hooked = 1;
}

// Makes the record pool when the engine opens; null reports that no pool could be made.
void *EngineOpen(void *engine, RzInt32, RzInt32) {
    if (recordPool) {
        // Left over from a close while records lived: those still belong to
        // it, and so do the new ones.
        poolOrphaned = false;
        return engine;
    }
    recordPool = RzEntryPoolNewInPlace(sizeof(RzpLodAtmRecord), kRecordsPerBlock, 0, 1, nullptr, kRecordHint);
    return recordPool ? engine : nullptr;
}

// Deletes the pool at once when no record is out, else leaves that to DeleteRecord.
void *EngineClose(void *engine, RzInt32, RzInt32) {
    if (liveRecords > 0) {
        poolOrphaned = true;
    } else {
        RzEntryPoolDelete(recordPool);
        recordPool = nullptr;
    }
    return engine;
}

// A new atomic starts with no record; the null is what FreeRecordOf and RecordOrNew test for.
void *AtomicConstruct(void *atomic, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(atomic, offset, RzpLodAtmRecord *) = nullptr;
    return atomic;
}

}  // namespace

// Registers in three steps and stops at the first that fails. The statics are reset by hand
// because they outlive an engine, and a stale pool pointer would make EngineOpen reuse memory that
// is gone.
RzBool RzpLodAtmAttach(void) {
    lodCamera = nullptr;
    // A pool orphaned by the previous engine went with that engine's memory.
    recordPool = nullptr;
    liveRecords = 0;
    poolOrphaned = false;
    if (RzEngineAddExtension(0, RZP_LODATM_PLUGIN_ID, EngineOpen, EngineClose) < 0) return RZ_FALSE;
    atomicOffset = RzDrawableAtomicAddExtension(sizeof(RzpLodAtmRecord *), RZP_LODATM_PLUGIN_ID, AtomicConstruct,
                                                RzpLodAtmFree, RzpLodAtmCopy);
    if (atomicOffset < 0) return RZ_FALSE;
    return RzDrawableAtomicAddStreamHandlers(RZP_LODATM_PLUGIN_ID, RzpLodAtmChunkRead, RzpLodAtmChunkWrite,
                                             RzpLodAtmChunkSize) >= 0;
}

RzpLodAtmRecord *RzpLodAtmGetRecord(const RzDrawableAtomic *atomic) {
    return atomic && atomicOffset >= 0 ? *RecordSlot(atomic) : nullptr;
}

// The level is checked before RecordOrNew runs, so a refused call leaves the atomic with neither
// record nor hook. The atomic keeps showing its present geometry until the next render swaps it.
RzDrawableAtomic *RzpLodAtmSetGeometry(RzDrawableAtomic *atomic, RzInt32 level, RzPolyGeometry *geometry) {
    if (!atomic) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_NULL_ARGUMENT);
    if (level < 0 || level >= RZP_LODATM_LEVELS) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_BAD_ENUM);
    RzpLodAtmRecord *record = RecordOrNew(atomic);
    if (!record) return nullptr;
    // Passing the geometry the level already holds takes its count from 1 to 2 and back to 1;
    // releasing first would drop it to 0 and destroy it.
    if (geometry) RzPolyGeometryRetain(geometry);
    RzPolyGeometryRelease(record->geometries[level]);
    record->geometries[level] = geometry;
    Hook(atomic, record);
    return atomic;
}

RzDrawableAtomic *RzpLodAtmSetSelector(RzDrawableAtomic *atomic, RzpLodAtmSelector selector) {
    if (!atomic) return RzErrorNull<RzDrawableAtomic>(RZ_ERR_NULL_ARGUMENT);
    RzpLodAtmRecord *record = RecordOrNew(atomic);
    if (!record) return nullptr;
    // The selector is never left null, since RzpLodAtmRender calls it without a test.
    record->selector = selector ? selector : RzpLodAtmSelectDefault;
    Hook(atomic, record);
    return atomic;
}

RzDrawableAtomic *RzpLodAtmHookRender(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    if (!record) return nullptr;
    Hook(atomic, record);
    return atomic;
}

// The record and its levels stay, so RzpLodAtmHookRender can take up again where this left off.
RzDrawableAtomic *RzpLodAtmUnhookRender(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    if (!record) return nullptr;
    if (record->hooked) {
        if (record->savedRender) atomic->render = record->savedRender;
        record->hooked = 0;
    }
    return atomic;
}

void RzpLodAtmSetCamera(RzCamera *camera) { lodCamera = camera; }
RzCamera *RzpLodAtmGetCamera(void) { return lodCamera; }

RzDrawableAtomic *RzpLodAtmRender(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    if (!record) return nullptr;
    // A selector returning 12 ends at level 9; one returning -1 keeps the level of the last draw,
    // or draws nothing while that is still -1.
    RzInt32 level = record->selector(atomic);
    if (level < 0) level = record->currentLevel;
    // Nothing chosen yet and nothing to keep: not drawn.
    if (level < 0) return nullptr;
    if (level >= RZP_LODATM_LEVELS) level = RZP_LODATM_LEVELS - 1;
    RzPolyGeometry *g = record->geometries[level];
    // Skipped when the geometry is already in place. The record's own reference keeps the geometry
    // that comes off the atomic alive for a later switch back.
    if (g != atomic->geometry) RzDrawableAtomicUseGeometry(atomic, g, 0);
    // Recorded even for an empty level, so that a later negative selection keeps that empty level
    // and draws nothing.
    record->currentLevel = level;
    if (!g) return nullptr;
    RzDrawableAtomicRenderFunc draw = record->savedRender ? record->savedRender : RzDrawableAtomicRenderDefault;
    return draw(atomic);
}

RzInt32 RzpLodAtmSelectDefault(RzDrawableAtomic *atomic) {
    RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    if (!record) return -1;
    RzCamera *camera = RzEngineInstance->curCamera;
    RzFrame *atomicFrame = RzDrawableAtomicFrame(atomic);
    RzFrame *cameraFrame = camera ? RzCameraFrame(camera) : nullptr;
    if (!atomicFrame || !cameraFrame) return 0;
    const RzAffineMatrix *a = RzFrameWorldMatrix(atomicFrame);
    const RzAffineMatrix *c = RzFrameWorldMatrix(cameraFrame);
    // Projects the offset from camera to atomic onto the camera's view direction, so moving
    // sideways does not change the level. Camera at z 10 looking along z, atomic at z 35: d is 25.
    RzReal d = (a->pos.x - c->pos.x) * c->at.x + (a->pos.y - c->pos.y) * c->at.y + (a->pos.z - c->pos.z) * c->at.z;
    // With an inverse range of 0.1, d = 25 gives 2.5 and so level 2. A new record's -1 makes the
    // product negative for an atomic in front of the camera, which yields level 0.
    RzReal scaled = d * record->inverseRange;
    // Compared as reals first so that far or undefined distances stay in range.
    if (!(scaled > 0.0f)) return 0;
    // Settled before the cast, because converting a real too large for the integer type is
    // undefined.
    if (scaled >= static_cast<RzReal>(RZP_LODATM_LEVELS - 1)) return RZP_LODATM_LEVELS - 1;
    return static_cast<RzInt32>(scaled);
}

void *RzpLodAtmFree(void *atomic, RzInt32, RzInt32) {
    FreeRecordOf(static_cast<RzDrawableAtomic *>(atomic));
    return atomic;
}

// Gives the copy a record of its own with one more reference to each filled level. It leaves the
// copy's render callback alone, so the copied hooked flag relies on that callback being copied
// along with the atomic.
void *RzpLodAtmCopy(void *dst, const void *src, RzInt32, RzInt32) {
    const RzpLodAtmRecord *from = *RecordSlot(src);
    if (!from) return dst;
    RzpLodAtmRecord **slot = RecordSlot(dst);
    RzpLodAtmRecord *to = *slot;
    if (!to) {
        to = NewRecord();
        if (!to) return nullptr;
        *slot = to;
    } else {
        // The target's old references are released here, before the loop at the end overwrites the
        // pointers.
        for (RzPolyGeometry *&g : to->geometries) {
            RzPolyGeometryRelease(g);
            g = nullptr;
        }
    }
    to->hooked = from->hooked;
    to->savedRender = from->savedRender;
    to->selector = from->selector;
    to->range = from->range;
    to->inverseRange = from->inverseRange;
    to->currentLevel = from->currentLevel;
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l)
        to->geometries[l] = from->geometries[l] ? RzPolyGeometryRetain(from->geometries[l]) : nullptr;
    return dst;
}

// ---------------------------------------------------------------------------
// Streams

RzInt32 RzpLodAtmChunkSize(const void *atomic, RzInt32, RzInt32) {
    // The size must match what RzpLodAtmChunkWrite produces, so both leave out the same levels.
    // The sub-chunk's own header is not counted, as the writer does not write it either.
    const RzpLodAtmRecord *record = *RecordSlot(atomic);
    if (!record) return 0;
    RzInt32 size = static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE) + RZP_LODATM_STRUCT_BYTES;
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l)
        if (record->geometries[l] && l != record->currentLevel)
            size += static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE + RzPolyGeometryChunkSize(record->geometries[l]));
    return size;
}

RzByteStream *RzpLodAtmChunkWrite(RzByteStream *stream, RzInt32, const void *atomic, RzInt32, RzInt32) {
    const RzpLodAtmRecord *record = *RecordSlot(atomic);
    if (!record) return stream;
    RzUInt8 body[RZP_LODATM_STRUCT_BYTES];
    // Sixteen words: hooked, two zero words, range, inverse range, current level, then ten level
    // flags from byte 24 on, which end at 24 + 40 = 64.
    RzStoreLE32(body + 0, static_cast<RzUInt32>(record->hooked));
    // The two callback words mean nothing outside this process.
    RzStoreLE32(body + 4, 0);
    RzStoreLE32(body + 8, 0);
    RzStoreLEReal(body + 12, record->range);
    RzStoreLEReal(body + 16, record->inverseRange);
    RzStoreLE32(body + 20, static_cast<RzUInt32>(record->currentLevel));
    // The current level is flagged too although no chunk follows for it; the reader fills it from
    // the atomic's own geometry.
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l) RzStoreLE32(body + 24 + 4 * l, record->geometries[l] ? 1u : 0u);
    if (!RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, RZP_LODATM_STRUCT_BYTES) ||
        !RzByteStreamWrite(stream, body, sizeof body))
        return nullptr;
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l)
        if (record->geometries[l] && l != record->currentLevel &&
            !RzPolyGeometryChunkWrite(record->geometries[l], stream))
            return nullptr;
    return stream;
}

namespace {

// Reads a chunk header inside what is left of the sub-chunk; its body must
// fit there too.
bool ReadHeaderWithin(RzByteStream *stream, RzInt32 *left, RzUInt32 *type, RzUInt32 *length) {
    // left holds the bytes of the sub-chunk not yet consumed and never goes below zero, which
    // makes the unsigned comparison further down valid.
    if (*left < static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE)) return false;
    RzUInt32 version = 0;
    if (!RzByteStreamReadChunkHeader(stream, type, length, &version, nullptr)) return false;
    *left -= static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE);
    if (*length > static_cast<RzUInt32>(*left)) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return false;
    }
    if (!RzChunkVersionAccepted(version)) {
        RzErrorSetCommon(RZ_ERR_BAD_VERSION);
        return false;
    }
    return true;
}

// Callers pass at most what is left, so the count cannot turn negative.
bool SkipWithin(RzByteStream *stream, RzInt32 *left, RzUInt32 n) {
    if (n > 0 && !RzByteStreamSkip(stream, n)) return false;
    *left -= static_cast<RzInt32>(n);
    return true;
}

// Used once the record is in the atomic's slot: frees it together with the levels read so far.
RzByteStream *FailRead(RzDrawableAtomic *atomic) {
    FreeRecordOf(atomic);
    return nullptr;
}

}  // namespace

RzByteStream *RzpLodAtmChunkRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32, RzInt32) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    // A second sub-chunk replaces what the first one gave.
    FreeRecordOf(atomic);
    RzInt32 left = length;
    RzUInt32 type = 0, bodyLength = 0;
    // Passes over other chunks until the struct turns up. Each turn uses up at least a header, so
    // the loop ends when left runs out.
    for (;;) {
        if (!ReadHeaderWithin(stream, &left, &type, &bodyLength)) return nullptr;
        if (type == RZ_CHUNK_STRUCT) break;
        if (!SkipWithin(stream, &left, bodyLength)) return nullptr;
    }
    if (bodyLength < RZP_LODATM_STRUCT_BYTES) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    RzUInt8 body[RZP_LODATM_STRUCT_BYTES];
    if (!RzByteStreamReadRequired(stream, body, sizeof body)) return nullptr;
    left -= RZP_LODATM_STRUCT_BYTES;
    // A longer struct from a later version: the rest is not this record's.
    if (!SkipWithin(stream, &left, bodyLength - RZP_LODATM_STRUCT_BYTES)) return nullptr;
    // Checked before a record exists because it later serves as an index into geometries; -1 is
    // the one negative value allowed.
    const RzInt32 current = RzLoadLEInt32(body + 20);
    if (current < -1 || current >= RZP_LODATM_LEVELS) return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);

    RzpLodAtmRecord *record = NewRecord();
    if (!record) return nullptr;
    *RecordSlot(atomic) = record;
    record->range = RzLoadLEReal(body + 12);
    record->inverseRange = RzLoadLEReal(body + 16);
    record->currentLevel = current;
    // Geometry chunks carry no level number and are matched to the flagged levels in rising order:
    // flags 3 and 6 with a single chunk fill level 3 and leave 6 empty.
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l) {
        if (RzLoadLE32(body + 24 + 4 * l) == 0 || l == current) continue;
        // A level whose chunk is missing stays empty.
        if (left < static_cast<RzInt32>(RZ_CHUNK_HEADER_SIZE)) continue;
        if (!ReadHeaderWithin(stream, &left, &type, &bodyLength)) return FailRead(atomic);
        // A chunk of another type takes this level's turn: it is skipped and the level stays
        // empty.
        if (type != rzID_POLYGEOMETRY) {
            if (!SkipWithin(stream, &left, bodyLength)) return FailRead(atomic);
            continue;
        }
        RzPolyGeometry *g = RzPolyGeometryChunkReadBody(stream, bodyLength);
        if (!g) return FailRead(atomic);
        left -= static_cast<RzInt32>(bodyLength);
        // The reference that came with the new geometry passes to the record, so there is no extra
        // retain.
        record->geometries[l] = g;
    }
    // The atomic must have its own geometry by now, which means before its extensions are read.
    if (current >= 0 && atomic->geometry) record->geometries[current] = RzPolyGeometryRetain(atomic->geometry);
    // Function pointers do not travel, so the default selector is set and the streamed hooked word
    // is ignored. Zero here lets Hook keep the callback the atomic has now.
    record->selector = RzpLodAtmSelectDefault;
    record->hooked = 0;
    Hook(atomic, record);
    // Consumes whatever trails the last level, so the stream stands at the end of the sub-chunk
    // for the next reader.
    if (!SkipWithin(stream, &left, static_cast<RzUInt32>(left))) return FailRead(atomic);
    return stream;
}
