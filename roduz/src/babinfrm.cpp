// Reading of frame-list chunks.
#include "babinfrm.h"

#include "plcore/baerr.h"
#include "plcore/babinary.h"
#include "plcore/bamemory.h"
#include "plcore/batkbin.h"

namespace {

const RzMemoryHint kFrameTableHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZ_CHUNK_FRAME_LIST);
// A stored rotation counts as orthonormal and right-handed within these.
const RzReal kRotationTolerance = 0.01f;
const RzReal kMinRotationDeterminant = 0.99f;

// Undoes a read that failed part-way: destroys the frames made so far and the
// array. Frames are destroyed last first; every frame's children come after
// it in the list, so each one goes as a leaf.
RzFrameTable *FailRead(RzFrameTable *table, RzInt32 made) {
    for (RzInt32 i = made; i-- > 0;) RzFrameDelete(table->frames[i]);
    if (table->frames) RzEngineFree(table->frames);
    table->frames = nullptr;
    table->count = 0;
    return nullptr;
}

// Copies a record's rotation and position into the modelling matrix and sets
// its flags: 3 for an orthonormal right-handed rotation, else 0.
void LoadModelling(RzAffineMatrix *m, const RzUInt8 *record) {
    RzReal v[12];
    for (int i = 0; i < 12; ++i) v[i] = RzLoadLEReal(record + 4 * i);
    RzV3dSet(&m->right, v[0], v[1], v[2]);
    RzV3dSet(&m->up, v[3], v[4], v[5]);
    RzV3dSet(&m->at, v[6], v[7], v[8]);
    RzV3dSet(&m->pos, v[9], v[10], v[11]);
    bool rotation = RzAffineMatrixNormalError(m) <= kRotationTolerance &&
                    RzAffineMatrixOrthogonalError(m) <= kRotationTolerance &&
                    RzAffineMatrixDeterminant(m) >= kMinRotationDeterminant;
    m->flags = rotation ? RZ_MATRIX_TYPE_ORTHONORMAL : 0u;
}

}  // namespace

RzFrameTable *RzFrameTableChunkRead(RzByteStream *stream, RzFrameTable *table) {
    table->frames = nullptr;
    table->count = 0;

    RzUInt32 length = 0;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_STRUCT, &length, nullptr)) return nullptr;
    RzInt32 count = 0;
    if (length < 4 || !RzByteStreamReadInt32(stream, &count)) return RzErrorNull<RzFrameTable>(RZ_ERR_STREAM_READ);
    // The records must lie inside the struct body: this bounds the count
    // before anything is allocated for it. A header may claim more than the
    // stream holds: records past its end fail as a short read would.
    RzUInt64 recordBytes = static_cast<RzUInt64>(count) * RZ_FRAME_LIST_RECORD_SIZE;
    if (count < 0 || recordBytes > length - 4u) return RzErrorNull<RzFrameTable>(RZ_ERR_STREAM_READ);
    const RzUInt32 held = RzByteStreamAvailable(stream);
    if (held != RZ_STREAM_UNKNOWN_SIZE && recordBytes > held) {
        RzErrorSet(RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM);
        return nullptr;
    }

    if (count > 0) {
        std::size_t bytes = static_cast<std::size_t>(count) * sizeof(RzFrame *);
        table->frames = static_cast<RzFrame **>(RzMalloc(bytes, kFrameTableHint));
        if (!table->frames) return RzErrorNull<RzFrameTable>(RZ_ERR_NO_MEMORY);
    }

    for (RzInt32 i = 0; i < count; ++i) {
        RzUInt8 record[RZ_FRAME_LIST_RECORD_SIZE];
        if (!RzByteStreamReadRequired(stream, record, sizeof record)) return FailRead(table, i);
        RzInt32 parent = RzLoadLEInt32(record + 48);
        if (parent < -1 || parent >= i) {
            RzErrorSetCommon(RZ_ERR_STREAM_READ);
            return FailRead(table, i);
        }
        RzFrame *frame = RzFrameNew();
        if (!frame) return FailRead(table, i);
        LoadModelling(&frame->modelling, record);
        table->frames[i] = frame;
        if (parent >= 0) RzFrameAddChild(table->frames[parent], frame);
    }
    RzUInt32 rest = static_cast<RzUInt32>(length - 4u - recordBytes);
    if (rest > 0 && !RzByteStreamSkip(stream, rest)) return FailRead(table, count);

    for (RzInt32 i = 0; i < count; ++i) {
        RzFrame *frame = table->frames[i];
        if (!RzExtensionChunkRead(RzFrameRegistry(), stream, frame)) return FailRead(table, count);
        if (RzFrameRootOf(frame) == frame) RzFrameMarkDirty(frame);
    }
    table->count = count;
    return table;
}

RzFrameTable *RzFrameTableFree(RzFrameTable *table) {
    if (table->count != 0) RzEngineFree(table->frames);
    table->frames = nullptr;
    table->count = 0;
    return table;
}
