// Immediate-mode 3D (see baim3d.h).
#include "pipe/p2/baim3d.h"

#include <cstring>

#include "badevice.h"
#include "pipe/p2/p2core.h"
#include "rzmodules.h"

namespace {

// Render pipelines are kept per primitive type in this order: triangle list,
// fan, strip, line list, polyline.
constexpr RzInt32 kRenderSlots = 5;
// The position in this array is the slot number used by both pipeline arrays: type 3 (triangle
// list) is slot 0 and type 2 (polyline) is slot 4.
constexpr RzInt32 kSlotTypes[kRenderSlots] = {RZ_PRIMITIVE_TRIANGLE_LIST, RZ_PRIMITIVE_TRIANGLE_FAN,
                                              RZ_PRIMITIVE_TRIANGLE_STRIP, RZ_PRIMITIVE_LINE_LIST,
                                              RZ_PRIMITIVE_POLYLINE};
static_assert(sizeof(kSlotTypes) / sizeof(kSlotTypes[0]) == kRenderSlots, "one slot per primitive type");

// Kept in the engine's extension block, not in statics. The current pipelines may belong to the
// caller; the default ones are owned here. All five default render entries hold the same pointer,
// so that pipeline must be deleted once, not once per slot.
struct Im3DModuleData {
    RzRenderPipeline *transformPipeline;
    RzRenderPipeline *renderPipelines[kRenderSlots];
    RzRenderPipeline *defaultTransformPipeline;
    RzRenderPipeline *defaultRenderPipelines[kRenderSlots];
    RzImmediate3dRecord record;
};

// Negative until the module is registered or opened. It stays set after a close, so on its own it
// does not show that the data is usable.
RzInt32 gModuleOffset = -1;
// Set as the last step of a successful open and cleared as the first step of a close, so the
// public functions treat a module that is half built or half torn down as closed.
bool gModuleOpen = false;
// The default render pipeline's device objects exist (release them at close).
bool gDeviceObjects = false;

// --- Built-in node source: accepts every record and draws nothing ----------

RzBool AcceptBody(RzRenderNode *, const RzRenderCallParams *) { return RZ_TRUE; }

RzRenderNodeDef gBuiltInTransformDef = {"ImmInstance.csl", AcceptBody, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};
RzRenderNodeDef gBuiltInRenderDef = {"ImmDrawNothing.csl", AcceptBody, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0};

RzRenderNodeDef *BuiltInTransformDef(void) { return &gBuiltInTransformDef; }
RzRenderNodeDef *BuiltInRenderDef(void) { return &gBuiltInRenderDef; }

const RzImmediate3dNodeSource kBuiltInSource = {BuiltInTransformDef, BuiltInRenderDef, nullptr, nullptr};
// Only the next open reads this. Replacing it while the module is open does not change which
// release callback the close will run, because that comes from gOpenSource.
const RzImmediate3dNodeSource *gSource = &kBuiltInSource;
// The source the open module was built from (its device objects go with it).
const RzImmediate3dNodeSource *gOpenSource = &kBuiltInSource;

// --- Helpers ----------------------------------------------------------------

// The module's data while it is open, else null.
Im3DModuleData *Data(void) {
    if (!gModuleOpen || gModuleOffset < 0) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(gModuleOffset, Im3DModuleData);
}

// Gives -1 for a type without a slot, RZ_PRIMITIVE_NONE included. The result must be tested before
// it is used as an index.
RzInt32 SlotOf(RzInt32 primitiveType) {
    for (RzInt32 i = 0; i < kRenderSlots; i++) {
        if (kSlotTypes[i] == primitiveType) {
            return i;
        }
    }
    return -1;
}

// Zeroing makes the vertices pointer null, which is how the draws and the finish recognise that
// nothing is submitted. The stride is put back at once because it has to hold even in an empty
// record.
void ClearRecord(RzImmediate3dRecord *record) {
    std::memset(record, 0, sizeof(*record));
    record->stride = static_cast<RzInt32>(sizeof(RzImmediateVertex));
}

// A missing callback and a callback that returns null end the same way: OneNodePipeline raises the
// null argument error.
RzRenderNodeDef *SourceDef(RzRenderNodeDef *(*get)(void)) { return get != nullptr ? get() : nullptr; }

// A closed pipeline of one node made from `def`; null when any step fails
// (what was made is deleted).
RzRenderPipeline *OneNodePipeline(RzRenderNodeDef *def) {
    if (def == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_NULL_ARGUMENT);
    }
    RzRenderPipeline *pipeline = RzRenderPipelineNew();
    if (pipeline == nullptr) {
        return nullptr;
    }
    // The three calls run strictly in this order and stop at the first null, so a node is appended
    // only while the pipeline is open for editing.
    if (RzRenderPipelineOpenEdit(pipeline) == nullptr ||
        RzRenderPipelineAppendNodes(pipeline, nullptr, def) == nullptr ||
        RzRenderPipelineCloseEdit(pipeline) == nullptr) {
        RzRenderPipelineDelete(pipeline);
        return nullptr;
    }
    return pipeline;
}

// Module close, and the undo of a failed open: releases the device objects,
// returns the current pipelines to the defaults and deletes the defaults.
void TearDown(Im3DModuleData *data) {
    // The flag keeps the release callback from running when the open failed before it reached the
    // device objects. This comes before the pipelines are deleted, since the objects belong to the
    // render node inside them.
    if (gDeviceObjects) {
        if (gOpenSource->releaseDeviceObjects != nullptr) {
            gOpenSource->releaseDeviceObjects();
        }
        gDeviceObjects = false;
    }
    // One slot is enough to find the shared default pipeline. It is saved here because the loop
    // below empties the slots.
    RzRenderPipeline *render = data->defaultRenderPipelines[0];
    for (RzInt32 i = 0; i < kRenderSlots; i++) {
        // Dropping the current pointer without deleting it leaves a pipeline set by the caller in
        // the caller's hands.
        data->renderPipelines[i] = data->defaultRenderPipelines[i];
        data->defaultRenderPipelines[i] = nullptr;
    }
    RzRenderPipelineDelete(render);
    RzRenderPipelineDelete(data->defaultTransformPipeline);
    std::memset(data, 0, sizeof(*data));
}

void *Im3DModuleOpen(void *object, RzInt32 offset, RzInt32) {
    gModuleOffset = offset;
    Im3DModuleData *data = RZ_EXT_DATA(object, offset, Im3DModuleData);
    // Starts from null pointers, so that a teardown after an early failure does not read leftover
    // values.
    std::memset(data, 0, sizeof(*data));
    ClearRecord(&data->record);
    gDeviceObjects = false;
    // Fixes the source for this open, so that the node definitions and both device callbacks come
    // from the same one.
    gOpenSource = gSource;

    data->defaultTransformPipeline = OneNodePipeline(SourceDef(gOpenSource->transformNodeDef));
    if (data->defaultTransformPipeline == nullptr) {
        TearDown(data);
        return nullptr;
    }
    data->transformPipeline = data->defaultTransformPipeline;

    RzRenderPipeline *render = OneNodePipeline(SourceDef(gOpenSource->renderNodeDef));
    if (render == nullptr) {
        TearDown(data);
        return nullptr;
    }
    for (RzInt32 i = 0; i < kRenderSlots; i++) {
        data->defaultRenderPipelines[i] = render;
        data->renderPipelines[i] = render;
    }

    // Set before the create callback runs, so that when creation fails the teardown still calls
    // the release callback, which must therefore cope with objects that were only partly made.
    gDeviceObjects = true;
    if (gOpenSource->createDeviceObjects != nullptr && !gOpenSource->createDeviceObjects()) {
        TearDown(data);
        return nullptr;
    }
    gModuleOpen = true;
    return object;
}

void *Im3DModuleClose(void *object, RzInt32 offset, RzInt32) {
    gModuleOffset = offset;
    // Comes before the teardown, so a release callback that calls back into this module finds it
    // closed.
    gModuleOpen = false;
    TearDown(RZ_EXT_DATA(object, offset, Im3DModuleData));
    return object;
}

// Runs the current render pipeline of the type on the record. Indices are
// either null (all vertices in order) or already checked.
RzBool Draw(Im3DModuleData *data, RzInt32 type, const RzUInt16 *indices, RzInt32 count) {
    RzImmediate3dRecord &record = data->record;
    record.indices = indices;
    record.primitiveType = type;
    record.indexCount = count;
    record.renderPipeline = data->renderPipelines[SlotOf(type)];
    return RzRenderPipelineRun(record.renderPipeline, &record, RZ_FALSE) != nullptr ? RZ_TRUE : RZ_FALSE;
}

// The checks every draw makes first: an open module with vertices submitted
// and a known primitive type. The data, or null with the reason raised.
Im3DModuleData *DrawableData(RzInt32 type) {
    Im3DModuleData *data = Data();
    if (data == nullptr) {
        return RzErrorNull<Im3DModuleData>(RZ_ERR_BAD_STATE);
    }
    // Tests the pointer and not the count: a submission of 0 vertices counts as submitted, and its
    // draws run the pipeline with a count of 0.
    if (data->record.vertices == nullptr) {
        return RzErrorNullModule<Im3DModuleData>(RZ_PLUGIN_CORE, RZ_CORE_ERR_IM3D_NO_VERTICES);
    }
    if (SlotOf(type) < 0) {
        return RzErrorNullModule<Im3DModuleData>(RZ_PLUGIN_CORE, RZ_CORE_ERR_IM3D_PRIMITIVE);
    }
    return data;
}

}  // namespace

RzInt32 RzIm3DModuleRegister(void) {
    gModuleOffset = RzEngineAddExtension(sizeof(Im3DModuleData), RZ_ID_IM3D_MODULE, Im3DModuleOpen, Im3DModuleClose);
    return gModuleOffset;
}

const RzImmediate3dNodeSource *RzImmediate3dSetNodeSource(const RzImmediate3dNodeSource *source) {
    const RzImmediate3dNodeSource *previous = gSource;
    gSource = source != nullptr ? source : &kBuiltInSource;
    return previous;
}

RzImmediateVertex *RzImmediate3dSubmitVertices(RzImmediateVertex *vertices, RzInt32 count,
                                               const RzAffineMatrix *matrix, RzUInt32 flags) {
    Im3DModuleData *data = Data();
    if (data == nullptr) {
        return RzErrorNull<RzImmediateVertex>(RZ_ERR_BAD_STATE);
    }
    // The record holds the count in 16 bits, where 65536 would wrap to 0. These checks come before
    // the record is cleared, so a rejected call leaves the previous submission drawable.
    if (count < 0 || count > RZ_IM3D_MAX_VERTICES) {
        return RzErrorNullModule<RzImmediateVertex>(RZ_PLUGIN_CORE, RZ_CORE_ERR_IM3D_TOO_MANY);
    }
    if (vertices == nullptr) {
        return RzErrorNull<RzImmediateVertex>(RZ_ERR_NULL_ARGUMENT);
    }
    RzImmediate3dRecord &record = data->record;
    ClearRecord(&record);
    record.vertexCount = static_cast<RzUInt16>(count);
    record.vertices = vertices;
    // Only the pointer is stored, so the matrix has to stay valid for as long as any node may read
    // it through the record.
    record.matrix = matrix;
    // The transformed bits are set before the transform pipeline runs, so its nodes already see
    // them: flags of 0x01 become 0x19.
    record.flags = flags | RZ_IM3D_TRANSFORMED;
    if (RzRenderPipelineRun(data->transformPipeline, &record, RZ_TRUE) == nullptr) {
        // Nothing half-transformed may be drawn.
        ClearRecord(&record);
        return nullptr;
    }
    return vertices;
}

RzBool RzImmediate3dDrawIndexed(RzInt32 primitiveType, const RzUInt16 *indices, RzInt32 count) {
    Im3DModuleData *data = DrawableData(primitiveType);
    if (data == nullptr) {
        return RZ_FALSE;
    }
    if (indices == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    if (count < 0) {
        return RzErrorFalse(RZ_ERR_BAD_ENUM);
    }
    // Cutting comes before the range check, so dropped indices are not tested: 7 indices of a
    // triangle list become 6, and the seventh may hold any value. Strips, fans and polylines keep
    // their count. A count cut to 0 still runs the pipeline.
    if (primitiveType == RZ_PRIMITIVE_LINE_LIST) {
        count -= count % 2;
    } else if (primitiveType == RZ_PRIMITIVE_TRIANGLE_LIST) {
        count -= count % 3;
    }
    // Every index must name a submitted vertex: the render nodes read the
    // vertices through them.
    const RzUInt16 vertexCount = data->record.vertexCount;
    for (RzInt32 i = 0; i < count; i++) {
        if (indices[i] >= vertexCount) {
            return RzErrorFalse(RZ_ERR_BAD_ENUM);
        }
    }
    return Draw(data, primitiveType, indices, count);
}

RzBool RzImmediate3dDrawVertices(RzInt32 primitiveType) {
    Im3DModuleData *data = DrawableData(primitiveType);
    if (data == nullptr) {
        return RZ_FALSE;
    }
    // No list trimming happens here: 7 vertices drawn as a triangle list reach the nodes with an
    // index count of 7.
    return Draw(data, primitiveType, nullptr, data->record.vertexCount);
}

RzBool RzImmediate3dFinish(void) {
    Im3DModuleData *data = Data();
    // Raises no error, so finishing twice or on a closed module just returns false.
    if (data == nullptr || data->record.vertices == nullptr) {
        return RZ_FALSE;
    }
    ClearRecord(&data->record);
    return RZ_TRUE;
}

RzRenderPipeline *RzImmediate3dSetTransformPipeline(RzRenderPipeline *pipeline) {
    Im3DModuleData *data = Data();
    if (data == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_BAD_STATE);
    }
    // The pipeline is not checked or copied; the caller has to keep it alive while it is current.
    // Passing null before deleting it restores the default.
    data->transformPipeline = pipeline != nullptr ? pipeline : data->defaultTransformPipeline;
    return data->transformPipeline;
}

RzRenderPipeline *RzImmediate3dSetRenderPipeline(RzRenderPipeline *pipeline, RzInt32 primitiveType) {
    Im3DModuleData *data = Data();
    if (data == nullptr) {
        return RzErrorNull<RzRenderPipeline>(RZ_ERR_BAD_STATE);
    }
    const RzInt32 slot = SlotOf(primitiveType);
    if (slot < 0) {
        return RzErrorNullModule<RzRenderPipeline>(RZ_PLUGIN_CORE, RZ_CORE_ERR_IM3D_PRIMITIVE);
    }
    data->renderPipelines[slot] = pipeline != nullptr ? pipeline : data->defaultRenderPipelines[slot];
    return data->renderPipelines[slot];
}

RzRenderPipeline *RzImmediate3dGetTransformPipeline(void) {
    Im3DModuleData *data = Data();
    return data != nullptr ? data->transformPipeline : nullptr;
}

RzRenderPipeline *RzImmediate3dGetRenderPipeline(RzInt32 primitiveType) {
    Im3DModuleData *data = Data();
    const RzInt32 slot = SlotOf(primitiveType);
    // Unlike the setter, this reports a closed module or an unknown type by null alone, without
    // raising an error.
    return data != nullptr && slot >= 0 ? data->renderPipelines[slot] : nullptr;
}

RzInt32 RzPrimitiveCount(RzInt32 primitiveType, RzInt32 n) {
    RzInt32 count;
    switch (primitiveType) {
    case RZ_PRIMITIVE_LINE_LIST: count = n / 2; break;
    case RZ_PRIMITIVE_POLYLINE: count = n - 1; break;
    case RZ_PRIMITIVE_TRIANGLE_LIST: count = n / 3; break;
    case RZ_PRIMITIVE_TRIANGLE_STRIP:
    case RZ_PRIMITIVE_TRIANGLE_FAN: count = n - 2; break;
    default: count = 0; break;
    }
    // Small counts go negative above, for example a strip of 1 gives -1 and an empty polyline
    // gives -1, and both end as 0. Incomplete list primitives are dropped by the division: 7 / 3
    // is 2.
    return count > 0 ? count : 0;
}
