// The morph plug-in: interpolator chains on geometries, the interpolator an
// atomic plays, and the geometry sub-chunk that carries the chains.
#include "rzpmorph.h"

#include <cstring>

#include "badevice.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

namespace {

const RzMemoryHint kArrayHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_MORPH_PLUGIN_ID);
// Five four-byte fields, little-endian. The targets are 16-bit in memory but take four bytes each
// here. The reader, the writer and the size callback all rely on this number, so a change to the
// record layout must reach all three.
const RzInt32 kRecordBytes = 20;
// Interpolation flag: leave the frame alone when the fields change.
const RzUInt32 kInterpKeepFrame = 0x04;

// Raised and lowered by the engine open and close callbacks. The two offsets below stay at -1
// until the attach registers the data, and the public getters test for that.
RzInt32 openCount = 0;
RzInt32 geometryOffset = -1;
RzInt32 atomicOffset = -1;

// The const_cast lets one helper serve the callbacks that get a const object as well as those that
// write. Callers pass the offset, so a registered callback uses the one it was handed and not the
// static.
RzpMorphGeometryData *GeometryData(const void *geometry, RzInt32 offset) {
    return RZ_EXT_DATA(const_cast<void *>(geometry), offset, RzpMorphGeometryData);
}

RzpMorphAtomicData *AtomicData(const void *atomic, RzInt32 offset) {
    return RZ_EXT_DATA(const_cast<void *>(atomic), offset, RzpMorphAtomicData);
}

void *EngineOpen(void *instance, RzInt32, RzInt32) {
    openCount++;
    return instance;
}

void *EngineClose(void *instance, RzInt32, RzInt32) {
    openCount--;
    return instance;
}

// Gives every new geometry a usable end callback even while it has no chain.
void *GeometryConstruct(void *geometry, RzInt32 offset, RzInt32) {
    RzpMorphGeometryData *data = GeometryData(geometry, offset);
    data->count = 0;
    data->endCallback = RzpMorphStepDefault;
    data->interpolators = nullptr;
    return geometry;
}

// Clearing the pointer and count after the free makes a second call harmless. The stream reader
// also uses this to drop an old chain, and the end callback is left as it was.
void *GeometryDestruct(void *geometry, RzInt32 offset, RzInt32) {
    RzpMorphGeometryData *data = GeometryData(geometry, offset);
    if (data->interpolators != nullptr) {
        RzEngineFree(data->interpolators);
    }
    data->interpolators = nullptr;
    data->count = 0;
    return geometry;
}

// The copy gets its own array; successors keep their places in it. When
// memory runs out the copy has no interpolators.
void *GeometryCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzpMorphGeometryData *from = GeometryData(src, offset);
    RzpMorphGeometryData *to = GeometryData(dst, offset);
    to->endCallback = from->endCallback;
    // A source without a chain still passes on its end callback, set just above.
    if (from->count < 1 || from->interpolators == nullptr) {
        return dst;
    }
    RzpMorphInterpolator *array = static_cast<RzpMorphInterpolator *>(
        RzMalloc(sizeof(RzpMorphInterpolator) * static_cast<std::size_t>(from->count), kArrayHint));
    if (array == nullptr) {
        return RzErrorNullModule(RZP_MORPH_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
    }
    for (RzInt32 i = 0; i < from->count; ++i) {
        array[i] = from->interpolators[i];
        // A plain copy of the link would point into the source's array, which is freed with the
        // source geometry. The link is turned into an index and applied to the new array: a
        // successor at source element 2 becomes array + 2.
        const RzpMorphInterpolator *next = from->interpolators[i].next;
        array[i].next = next != nullptr ? array + (next - from->interpolators) : nullptr;
    }
    to->count = from->count;
    to->interpolators = array;
    return dst;
}

// Zeroed data means the atomic plays nothing and has no geometry recorded.
void *AtomicConstruct(void *atomic, RzInt32 offset, RzInt32) {
    std::memset(AtomicData(atomic, offset), 0, sizeof(RzpMorphAtomicData));
    return atomic;
}

// Sets the atomic's interpolation fields from an interpolator: the fields
// are dirty, and the frame is told unless the atomic asks otherwise.
void ApplyInterpolator(RzDrawableAtomic *atomic, const RzpMorphInterpolator *interpolator, RzReal position) {
    RzMorphInterpolation &in = atomic->interpolation;
    in.startTarget = static_cast<RzUInt16>(interpolator->startTarget);
    in.endTarget = static_cast<RzUInt16>(interpolator->endTarget);
    in.duration = interpolator->duration;
    // Computed from the duration here; the interpolator's own recipDuration is not used.
    in.recipDuration = 1.0f / interpolator->duration;
    in.position = position;
    in.flags |= RZ_INTERP_DIRTY | RZ_INTERP_SPHERE_DIRTY;
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    // The keep-frame bit is read from the atomic's flags, which the line above only adds to, so a
    // caller's choice survives. An atomic without a frame still gets its fields set.
    if ((in.flags & kInterpKeepFrame) == 0 && frame != nullptr) {
        RzFrameMarkDirty(frame);
    }
}

// Index of an interpolator in its array, -1 for none.
RzInt32 IndexOf(const RzpMorphGeometryData *data, const RzpMorphInterpolator *interpolator) {
    // Pointer difference, so the interpolator must lie in this geometry's array. The result is
    // what the stream stores in place of an address.
    return interpolator != nullptr ? static_cast<RzInt32>(interpolator - data->interpolators) : -1;
}

}  // namespace

RzBool RzpMorphAttach(void) {
    // Size 0: the engine gets no data of its own, only the open and close callbacks that keep the
    // count.
    if (RzEngineAddExtension(0, RZP_MORPH_PLUGIN_ID, EngineOpen, EngineClose) < 0) {
        return RZ_FALSE;
    }
    // The constructor also serves as destructor, because an atomic only borrows its interpolator
    // from the geometry's array and has nothing to free.
    atomicOffset = RzDrawableAtomicAddExtension(sizeof(RzpMorphAtomicData), RZP_MORPH_PLUGIN_ID, AtomicConstruct,
                                                AtomicConstruct, RzpMorphAtomicCopy);
    geometryOffset = RzPolyGeometryAddExtension(sizeof(RzpMorphGeometryData), RZP_MORPH_PLUGIN_ID, GeometryConstruct,
                                                GeometryDestruct, GeometryCopy);
    if (atomicOffset < 0 || geometryOffset < 0) {
        return RZ_FALSE;
    }
    return RzPolyGeometryAddStreamHandlers(RZP_MORPH_PLUGIN_ID, RzpMorphGeometryStreamRead,
                                           RzpMorphGeometryStreamWrite, RzpMorphGeometryStreamSize) >= 0;
}

RzInt32 RzpMorphOpenCount(void) { return openCount; }

RzpMorphGeometryData *RzpMorphGeometryGetData(const RzPolyGeometry *geometry) {
    return geometry != nullptr && geometryOffset >= 0 ? GeometryData(geometry, geometryOffset) : nullptr;
}

RzpMorphAtomicData *RzpMorphAtomicGetData(const RzDrawableAtomic *atomic) {
    return atomic != nullptr && atomicOffset >= 0 ? AtomicData(atomic, atomicOffset) : nullptr;
}

RzReal RzpMorphStepDefault(RzDrawableAtomic *atomic, RzReal position) {
    RzpMorphAtomicData *data = RzpMorphAtomicGetData(atomic);
    if (data == nullptr || data->current == nullptr) {
        return 0.0f;
    }
    // Must be worked out before current moves on, since it needs the finished step's duration.
    // Position 1.25 with duration 1.0 leaves 0.25; position 0.75 would give -0.25 and is raised to
    // 0.
    RzReal remaining = position - data->current->duration;
    if (remaining < 0.0f) {
        remaining = 0.0f;
    }
    // A null successor ends the chain, and later calls then return 0. Neither the stored position
    // nor the atomic's interpolation fields are changed here.
    data->current = data->current->next;
    return remaining;
}

void *RzpMorphAtomicCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    const RzDrawableAtomic *source = static_cast<const RzDrawableAtomic *>(src);
    const RzpMorphAtomicData *from = AtomicData(src, offset);
    RzpMorphAtomicData *to = AtomicData(dst, offset);
    // A mismatch means the source atomic now has another geometry than the one its interpolator
    // came from, so the copy must not take over that pointer.
    if (from->geometry != source->geometry) {
        std::memset(to, 0, sizeof *to);
        return dst;
    }
    *to = *from;
    // The copy resumes at the source's position and shares its interpolator, which stays owned by
    // the geometry.
    if (to->current != nullptr) {
        ApplyInterpolator(static_cast<RzDrawableAtomic *>(dst), to->current, to->position);
    }
    return dst;
}

RzByteStream *RzpMorphGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *geometry, RzInt32 offset,
                                         RzInt32) {
    RzInt32 count;
    if (RzByteStreamReadInt32(stream, &count) == nullptr) {
        return nullptr;
    }
    // A count of zero or below is accepted and leaves the geometry's present chain untouched.
    if (count < 1) {
        return stream;
    }
    // The records must lie inside the sub-chunk.
    if (static_cast<RzInt64>(count) * kRecordBytes > static_cast<RzInt64>(length) - 4) {
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    RzpMorphGeometryData *data = GeometryData(geometry, offset);
    // The old chain goes before the new one is read, so a failure from here on leaves the geometry
    // with no interpolators.
    GeometryDestruct(geometry, offset, 0);
    RzpMorphInterpolator *array = static_cast<RzpMorphInterpolator *>(
        RzCalloc(static_cast<std::size_t>(count), sizeof(RzpMorphInterpolator), kArrayHint));
    if (array == nullptr) {
        return RzErrorNullModule<RzByteStream>(RZP_MORPH_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
    }
    for (RzInt32 i = 0; i < count; ++i) {
        RzUInt8 record[kRecordBytes];
        if (RzByteStreamReadRequired(stream, record, kRecordBytes) == nullptr) {
            // The array is not yet attached to the geometry, so each failure inside the loop has
            // to free it.
            RzEngineFree(array);
            return nullptr;
        }
        const RzInt32 next = RzLoadLEInt32(record + 16);
        // A successor outside the array would point anywhere.
        if (next < -1 || next >= count) {
            RzEngineFree(array);
            return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
        }
        RzpMorphInterpolator &out = array[i];
        out.flags = RzLoadLEInt32(record);
        out.startTarget = static_cast<RzInt16>(RzLoadLEInt32(record + 4));
        out.endTarget = static_cast<RzInt16>(RzLoadLEInt32(record + 8));
        out.duration = RzLoadLEReal(record + 12);
        out.recipDuration = 1.0f / out.duration;
        // A link may point forward to a record not yet read, since the whole array is already
        // allocated and only the address is taken.
        out.next = next >= 0 ? array + next : nullptr;
    }
    // Attached only once every record has been read and its link checked.
    data->count = count;
    data->interpolators = array;
    return stream;
}

RzByteStream *RzpMorphGeometryStreamWrite(RzByteStream *stream, RzInt32, const void *geometry, RzInt32 offset,
                                          RzInt32) {
    const RzpMorphGeometryData *data = GeometryData(geometry, offset);
    if (data->count < 1 || data->interpolators == nullptr) {
        return stream;
    }
    if (RzByteStreamWriteInt32(stream, data->count) == nullptr) {
        return nullptr;
    }
    for (RzInt32 i = 0; i < data->count; ++i) {
        const RzpMorphInterpolator &in = data->interpolators[i];
        RzUInt8 record[kRecordBytes];
        RzStoreLE32(record, static_cast<RzUInt32>(in.flags));
        // Widened through a signed type, so a target of -1 is stored as 0xFFFFFFFF and narrows
        // back to -1 on reading. recipDuration is not stored; the reader recomputes it.
        RzStoreLE32(record + 4, static_cast<RzUInt32>(static_cast<RzInt32>(in.startTarget)));
        RzStoreLE32(record + 8, static_cast<RzUInt32>(static_cast<RzInt32>(in.endTarget)));
        RzStoreLEReal(record + 12, in.duration);
        RzStoreLE32(record + 16, static_cast<RzUInt32>(IndexOf(data, in.next)));
        if (RzByteStreamWrite(stream, record, kRecordBytes) == nullptr) {
            return nullptr;
        }
    }
    return stream;
}

RzInt32 RzpMorphGeometryStreamSize(const void *geometry, RzInt32 offset, RzInt32) {
    const RzpMorphGeometryData *data = GeometryData(geometry, offset);
    // Uses the same emptiness test as the writer, so size and output agree: nothing without a
    // chain, 64 bytes for three interpolators.
    return data->count < 1 || data->interpolators == nullptr ? 0 : 4 + kRecordBytes * data->count;
}
