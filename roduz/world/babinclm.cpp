// Reading clumps (chunk 16) with their frame list (14), geometry list (26),
// atomics (20), lights (18) and cameras (5), and atomics on their own. Every
// child is found inside its container's bounds, and every frame and geometry
// index is checked against its table before it is used.
#include "baclump.h"

#include "babincam.h"
#include "babinfrm.h"
#include "baframe.h"
#include "bachkbnd.h"
#include "bageomet.h"
#include "balight.h"
#include "barights.h"
#include "rzwldids.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamemory.h"
#include "plcore/batkbin.h"

namespace {

const RzMemoryHint kGeometryTableHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, rzID_POLYGEOMETRY);
const RzUInt32 kClumpStructSize = 12;
const RzUInt32 kAtomicStructSize = 16;
const RzUInt32 kIndexStructSize = 4;
const RzUInt32 kGeometryListStructSize = 4;

RzDrawableAtomicPostReadFunc postReadHandler = nullptr;

struct GeometryTable {
    RzPolyGeometry **geometries = nullptr;
    RzInt32 count = 0;
};

// Drops the reader's reference of every geometry read so far and the table.
void GeometryTableFree(GeometryTable *table) {
    for (RzInt32 i = 0; i < table->count; ++i) RzPolyGeometryRelease(table->geometries[i]);
    if (table->geometries) RzEngineFree(table->geometries);
    table->geometries = nullptr;
    table->count = 0;
}

// Frees the frames of a table that no clump owns yet: every root's tree.
void FrameTableDestroy(RzFrameTable *table) {
    for (RzInt32 i = table->count; i-- > 0;) {
        RzFrame *frame = table->frames[i];
        if (RzFrameRootOf(frame) == frame) RzFrameDeleteTree(frame);
    }
    RzFrameTableFree(table);
}

// Finds the next child of the type and opens a bound over its body.
bool SeekChild(RzChunkBound *container, RzUInt32 type, RzChunkBound *child) {
    RzUInt32 length = 0;
    if (!RzChunkBoundSeek(container, type, &length, nullptr)) return false;
    *child = RzChunkBoundMake(container->stream, length);
    return true;
}

// Reads a struct chunk whose body must be exactly n bytes.
bool ReadExactStruct(RzChunkBound *container, RzUInt8 *record, RzUInt32 n) {
    RzChunkBound body;
    if (!SeekChild(container, rzID_STRUCTBLOCK, &body)) return false;
    if (body.remaining != RZ_CHUNK_UNBOUNDED && body.remaining != n) return RzErrorFalse(RZ_ERR_STREAM_READ);
    return RzChunkBoundRead(&body, record, n) != 0;
}

// Runs a reader that finds its own chunks on a window over a child's body,
// then skips what it left of the body.
template <typename Reader>
bool ReadInWindow(RzChunkBound *child, Reader read) {
    RzChunkWindow window;
    RzByteStream *stream = RzChunkWindowOpen(&window, child);
    if (!stream) return false;
    bool ok = read(stream);
    RzChunkWindowClose(&window, child);
    return ok && RzChunkBoundSkipRest(child);
}

bool ReadGeometryList(RzChunkBound *container, GeometryTable *table) {
    RzChunkBound list;
    RzUInt8 record[kGeometryListStructSize];
    if (!SeekChild(container, rzID_GEOMETRYARRAY, &list) || !ReadExactStruct(&list, record, sizeof record)) {
        return false;
    }
    const RzInt32 count = RzLoadLEInt32(record);
    // Every geometry needs at least its chunk header: a count the list
    // cannot hold is refused before anything is allocated for it.
    if (count < 0 || static_cast<RzUInt64>(count) * RZ_CHUNK_HEADER_SIZE > RzChunkBoundAvailable(&list)) {
        return RzErrorFalse(RZ_ERR_STREAM_READ);
    }
    if (count > 0) {
        table->geometries = static_cast<RzPolyGeometry **>(
            RzMalloc(static_cast<std::size_t>(count) * sizeof(RzPolyGeometry *), kGeometryTableHint));
        if (!table->geometries) return RzErrorFalse(RZ_ERR_NO_MEMORY);
    }
    for (RzInt32 i = 0; i < count; ++i) {
        RzChunkBound body;
        if (!SeekChild(&list, rzID_POLYGEOMETRY, &body)) return false;
        RzPolyGeometry *geometry = RzPolyGeometryChunkReadBody(body.stream, body.remaining);
        if (!geometry) return false;
        table->geometries[table->count++] = geometry;
    }
    return RzChunkBoundSkipRest(&list) != 0;
}

// Reads a struct chunk holding a frame index and checks it against the table.
bool ReadFrameIndex(RzChunkBound *container, const RzFrameTable *frames, RzFrame **frame) {
    RzUInt8 record[kIndexStructSize];
    if (!ReadExactStruct(container, record, sizeof record)) return false;
    const RzInt32 index = RzLoadLEInt32(record);
    if (index < 0 || index >= frames->count) return RzErrorFalse(RZ_ERR_STREAM_READ);
    *frame = frames->frames[index];
    return true;
}

// Reads an atomic chunk's body. With an empty frame table the atomic gets no
// frame; with an empty geometry table its geometry chunk follows inline.
RzDrawableAtomic *ReadAtomic(RzChunkBound *container, const RzFrameTable *frames, const GeometryTable *geometries) {
    RzChunkBound body;
    if (!SeekChild(container, rzID_STRUCTBLOCK, &body)) return nullptr;
    RzUInt8 record[kAtomicStructSize] = {};
    const RzUInt32 take = body.remaining < kAtomicStructSize ? body.remaining : kAtomicStructSize;
    if (!RzChunkBoundRead(&body, record, take) || !RzChunkBoundSkipRest(&body)) return nullptr;
    const RzInt32 frameIndex = RzLoadLEInt32(record + 0);
    const RzInt32 geometryIndex = RzLoadLEInt32(record + 4);
    if (frames->count > 0 && (frameIndex < 0 || frameIndex >= frames->count)) {
        return RzErrorNull<RzDrawableAtomic>(RZ_ERR_STREAM_READ);
    }
    if (geometries->count > 0 && (geometryIndex < 0 || geometryIndex >= geometries->count)) {
        return RzErrorNull<RzDrawableAtomic>(RZ_ERR_STREAM_READ);
    }

    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    if (!atomic) return nullptr;
    atomic->object.object.flags = static_cast<RzUInt8>(RzLoadLE32(record + 8) & 0xFF);
    if (frames->count > 0) RzDrawableAtomicAttachFrame(atomic, frames->frames[frameIndex]);

    bool ok = true;
    if (geometries->count == 0) {
        RzChunkBound geometryBody;
        RzPolyGeometry *geometry = nullptr;
        ok = SeekChild(container, rzID_POLYGEOMETRY, &geometryBody) &&
             (geometry = RzPolyGeometryChunkReadBody(geometryBody.stream, geometryBody.remaining)) != nullptr;
        if (ok) {
            RzDrawableAtomicUseGeometry(atomic, geometry, 0);
            RzPolyGeometryRelease(geometry);
        }
    } else {
        RzDrawableAtomicUseGeometry(atomic, geometries->geometries[geometryIndex], 0);
    }

    if (ok) {
        RzPipelineRightsClear(RZ_RIGHTS_ATOMIC);
        ok = ReadInWindow(container, [atomic](RzByteStream *stream) {
            return RzExtensionChunkRead(RzDrawableAtomicRegistry(), stream, atomic) != nullptr;
        });
        if (ok) {
            RzPipelineRightsApply(RZ_RIGHTS_ATOMIC, RzDrawableAtomicRegistry(), atomic);
        } else {
            RzPipelineRightsClear(RZ_RIGHTS_ATOMIC);
        }
    }
    if (!ok) {
        RzDrawableAtomicDelete(atomic);
        return nullptr;
    }
    if (postReadHandler) postReadHandler(atomic);
    return atomic;
}

// Reads the parts of a clump after its struct; false leaves what was made
// in the clump (and the tables) for the caller to destroy.
bool ReadClumpParts(RzChunkBound *container, RzClumpModel *clump, const RzInt32 counts[3], RzFrameTable *frames,
                    GeometryTable *geometries) {
    RzChunkBound frameList;
    if (!SeekChild(container, RZ_CHUNK_FRAME_LIST, &frameList)) return false;
    bool framesRead = ReadInWindow(&frameList, [frames](RzByteStream *stream) {
        return RzFrameTableChunkRead(stream, frames) != nullptr;
    });
    if (!framesRead) {
        // A table read whole but not followed by a clean end still owns frames.
        if (frames->count > 0) FrameTableDestroy(frames);
        return false;
    }
    // Every frame must hang below frame 0, the clump's root: a second root
    // would belong to no one.
    for (RzInt32 i = 1; i < frames->count; ++i) {
        if (RzFrameRootOf(frames->frames[i]) != frames->frames[0]) {
            FrameTableDestroy(frames);
            return RzErrorFalse(RZ_ERR_STREAM_READ);
        }
    }
    if (frames->count > 0) RzClumpModelSetFrame(clump, frames->frames[0]);

    if (!ReadGeometryList(container, geometries)) return false;

    for (RzInt32 i = 0; i < counts[0]; ++i) {
        RzChunkBound body;
        if (!SeekChild(container, rzID_ATOMIC, &body)) return false;
        RzDrawableAtomic *atomic = ReadAtomic(&body, frames, geometries);
        if (!atomic) return false;
        RzClumpModelAddAtomic(clump, atomic);
        if (!RzChunkBoundSkipRest(&body)) return false;
    }

    for (RzInt32 i = 0; i < counts[1]; ++i) {
        RzFrame *frame = nullptr;
        RzChunkBound body;
        if (!ReadFrameIndex(container, frames, &frame) || !SeekChild(container, rzID_LIGHTSOURCE, &body)) {
            return false;
        }
        RzLightSource *light = RzLightSourceChunkReadBody(body.stream, body.remaining);
        if (!light) return false;
        RzLightSourceAttachFrame(light, frame);
        if (!RzClumpModelAddLight(clump, light)) {
            RzLightSourceDelete(light);
            return false;
        }
    }

    for (RzInt32 i = 0; i < counts[2]; ++i) {
        RzFrame *frame = nullptr;
        RzChunkBound body;
        if (!ReadFrameIndex(container, frames, &frame) || !SeekChild(container, RZ_CHUNK_CAMERA, &body)) {
            return false;
        }
        RzCamera *camera = nullptr;
        bool ok = ReadInWindow(&body, [&camera](RzByteStream *stream) {
            camera = RzCameraChunkRead(stream);
            return camera != nullptr;
        });
        if (!ok) {
            if (camera) RzCameraDelete(camera);
            return false;
        }
        RzFramedObjectAttach(&camera->object, frame);
        if (!RzClumpModelAddCamera(clump, camera)) {
            RzCameraDelete(camera);
            return false;
        }
    }
    return true;
}

}  // namespace

RzBool RzDrawableAtomicAddPostReadHandler(RzDrawableAtomicPostReadFunc handler) {
    postReadHandler = handler;
    return RZ_TRUE;
}

void RzDrawableAtomicResetPostReadHandler(void) { postReadHandler = nullptr; }

RzDrawableAtomic *RzDrawableAtomicChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    RzChunkBound container = RzChunkBoundMake(stream, length);
    const RzFrameTable frames = {nullptr, 0};
    const GeometryTable geometries;
    RzDrawableAtomic *atomic = ReadAtomic(&container, &frames, &geometries);
    if (atomic && !RzChunkBoundSkipRest(&container)) {
        RzDrawableAtomicDelete(atomic);
        return nullptr;
    }
    return atomic;
}

RzDrawableAtomic *RzDrawableAtomicChunkRead(RzByteStream *stream) {
    return RzDrawableAtomicChunkReadBody(stream, RZ_CHUNK_UNBOUNDED);
}

RzClumpModel *RzClumpModelChunkReadBody(RzByteStream *stream, RzUInt32 length) {
    RzChunkBound container = RzChunkBoundMake(stream, length);
    RzUInt8 record[kClumpStructSize];
    if (!ReadExactStruct(&container, record, sizeof record)) return nullptr;
    const RzInt32 counts[3] = {RzLoadLEInt32(record), RzLoadLEInt32(record + 4), RzLoadLEInt32(record + 8)};
    if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0) return RzErrorNull<RzClumpModel>(RZ_ERR_STREAM_READ);

    RzClumpModel *clump = RzClumpModelNew();
    if (!clump) return nullptr;
    RzFrameTable frames = {nullptr, 0};
    GeometryTable geometries;
    bool ok = ReadClumpParts(&container, clump, counts, &frames, &geometries);
    // The atomics hold their own geometry references; the frames belong to
    // the clump's tree (or were destroyed on failure).
    GeometryTableFree(&geometries);
    RzFrameTableFree(&frames);
    if (ok) {
        ok = ReadInWindow(&container, [clump](RzByteStream *window) {
            return RzExtensionChunkRead(RzClumpModelRegistry(), window, clump) != nullptr;
        });
    }
    if (!ok) {
        RzClumpModelDelete(clump);
        return nullptr;
    }
    return clump;
}

RzClumpModel *RzClumpModelChunkRead(RzByteStream *stream) {
    return RzClumpModelChunkReadBody(stream, RZ_CHUNK_UNBOUNDED);
}
