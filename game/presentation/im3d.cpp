/*
 * Records immediate-mode primitives, texture changes and render state changes into fixed command
 * and vertex pools, then replays them. A batch is the span of both pools between a begin and an
 * end call: plain batches wait for Im3dRenderAll, while sorted ones go to the transparency list
 * and are replayed from there. Ribbons have a separate queue, drawn after the plain batches. All
 * of it shares one static state, so only one batch and one primitive can be open at a time.
 * Drawing does not empty the pools; they stay filled until Im3dReset.
 */
#include "im3d.h"

#include <cmath>
#include <cstring>

#include "bacamera.h"
#include "badevice.h"
#include "barendst.h"
#include "batextur.h"
#include "gameevents.h"
#include "im3dmatrix.h"
#include "plcore/bamatrix.h"
#include "transnode.h"

namespace {

// The pools never grow: recording drops what no longer fits, and the pointers that batches hold
// into the arrays stay valid.
struct Im3dState {
    RzImmediateVertex vertices[IM3D_MAX_VERTICES];
    Im3dCommand commands[IM3D_MAX_COMMANDS];
    int nextCommand;
    int nextVertex;
    // The primitive being recorded: its first vertex, its reserved vertex
    // count and the three attribute cursors; dropping while it did not fit.
    int primitiveStart;
    // Can exceed the count given by the caller, because a thick line reserves two more.
    int primitiveVertices;
    int colourCursor;
    int texCursor;
    int widthCursor;
    bool recording;
    bool dropping;
    std::uint32_t primitiveType;
    RzDeviceRaster *raster;
    // The matrices of the latest Im3dRenderAll. Thick lines and ribbons are built with the first
    // and submitted with the second; sorted batches, which are drawn outside that call, read them
    // from here.
    RzAffineMatrix view;
    RzAffineMatrix camera;
    int frameBatchCount;
    Im3dBatch frameBatches[IM3D_MAX_FRAME_BATCHES];
    int sortedBatchCount;
    Im3dBatch sortedBatches[IM3D_MAX_SORTED_BATCHES];
    // The batch being recorded (its start), or -1.
    int openCommand;
    int openVertex;
    std::uint32_t ribbonCount;
    Im3dRibbon ribbons[IM3D_MAX_RIBBONS];
};

Im3dState im;
// The ribbon drawer's v: runs on from ribbon to ribbon.
float ribbonV = -4.0f;

// Widens through intptr_t so that a negative value keeps its sign in a 64-bit pointer.
void *IntValue(std::int32_t value) { return reinterpret_cast<void *>(static_cast<std::intptr_t>(value)); }

// Null when the pool is full; callers then drop their command.
Im3dCommand *NewCommand() { return im.nextCommand < IM3D_MAX_COMMANDS ? &im.commands[im.nextCommand++] : nullptr; }

void Transform(const RzAffineMatrix *m, const RzV3d &in, RzV3d *out) {
    const float p[3] = {in.x, in.y, in.z};
    float q[3];
    MatrixTransformPointInto(m, p, q);
    *out = {q[0], q[1], q[2]};
}

// Texture and additive handling of one drawn primitive; the states it
// changed are put back by RestoreBlend.
void DrawSubmitted(std::int32_t type, std::uint32_t flags, RzDeviceRaster *texture, RzDeviceRaster **lastRaster,
                   bool *untexturedSet, std::int32_t entryDestination, std::int32_t entryAlpha) {
    // The raster is set only when it differs from the previous primitive's. Both trackers start
    // out unset in Im3dRenderCommands, so the first primitive of a batch sets it in either case,
    // whatever was bound before.
    if (texture && (flags & RZ_IM3D_TEXTURED)) {
        if (*lastRaster != texture) {
            RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture);
            *lastRaster = texture;
            *untexturedSet = false;
        }
    } else if (!*untexturedSet) {
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
        *untexturedSet = true;
        *lastRaster = nullptr;
    }
    if (flags & IM3D_FLAG_ADDITIVE) {
        RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
    }
    RzImmediate3dDrawVertices(type);
    RzImmediate3dFinish();
    // Put back after each drawn primitive, additive or not. A queued state command for either of
    // these two states therefore lasts only until the next primitive has been drawn.
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, entryDestination);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, entryAlpha);
}

// Passes on the textured bit alone; the module's own bits, such as the additive one, are handled
// in DrawSubmitted.
std::uint32_t SubmitFlags(std::uint32_t flags, RzDeviceRaster *texture) {
    return texture ? (flags & RZ_IM3D_TEXTURED) : 0u;
}

// Zero until the first sorted batch is submitted; the name is looked up then and the id kept.
std::uint32_t addTransparentNodeId = 0;

// Adapts Im3dRenderSortedBatch, which returns a pointer, to the callback type of the node.
void RenderSortedBatch(RzCamera *camera, void *batch) { Im3dRenderSortedBatch(camera, batch); }

// The batch's position is its first field.
RzV3d *BatchPosition(void *batch) { return reinterpret_cast<RzV3d *>(static_cast<Im3dBatch *>(batch)->position); }

// Hands a closed sorted batch to the transparency list, drawn once there in
// depth order (the list copies the node).
void Im3dSubmitSortedBatch(Im3dBatch *batch) {
    if (addTransparentNodeId == 0) {
        GameEventIdFromName(&addTransparentNodeId, "AddTransparentNodeToTransList");
    }
    TransNode node = {TRANS_NODE_ONE_SHOT, batch, RenderSortedBatch, BatchPosition, nullptr};
    SendGameEvent(&addTransparentNodeId, &node);
}

// Closes the span opened by Im3dBatchBegin. The end pointer is one past the last command, so with
// nothing recorded first and end are equal and the replay loop does not run.
void EndBatch(Im3dBatch *batch) {
    batch->firstCommand = &im.commands[im.openCommand];
    batch->endCommand = &im.commands[im.nextCommand];
    batch->firstVertex = &im.vertices[im.openVertex];
}

} // namespace

// Also clears the batches themselves. The transparency list's nodes point at entries of
// sortedBatches, so those nodes must have been drawn before this runs.
void Im3dReset() {
    im.nextCommand = 0;
    im.nextVertex = 0;
    im.primitiveStart = 0;
    im.primitiveVertices = 0;
    im.colourCursor = im.texCursor = im.widthCursor = 0;
    im.recording = false;
    im.dropping = false;
    im.primitiveType = 0;
    im.raster = nullptr;
    std::memset(&im.view, 0, sizeof im.view);
    std::memset(&im.camera, 0, sizeof im.camera);
    std::memset(im.frameBatches, 0, sizeof im.frameBatches);
    std::memset(im.sortedBatches, 0, sizeof im.sortedBatches);
    im.frameBatchCount = 0;
    im.sortedBatchCount = 0;
    im.openCommand = im.openVertex = 0;
    im.ribbonCount = 0;
}

void Im3dStartup() { Im3dReset(); }

void Im3dClearRibbons() { im.ribbonCount = 0; }

// Remembers only where the two pools stand now. A second begin before the end moves the start
// forward, and what was recorded in between then belongs to no batch.
void Im3dBatchBegin() {
    im.openCommand = im.nextCommand;
    im.openVertex = im.nextVertex;
}

// With the batch table full the recorded commands stay in the pool but are not drawn.
void Im3dBatchEnd() {
    if (im.frameBatchCount >= IM3D_MAX_FRAME_BATCHES) {
        return;
    }
    EndBatch(&im.frameBatches[im.frameBatchCount++]);
}

// Uses the same open position as a plain batch, so the two kinds cannot be nested.
void Im3dSortedBatchBegin() { Im3dBatchBegin(); }

void Im3dSortedBatchEnd(const float *position) {
    // An empty batch draws nothing and has no first vertex to sort by (past
    // the last vertex when the buffer is full): it is not submitted.
    if (im.sortedBatchCount >= IM3D_MAX_SORTED_BATCHES || im.nextCommand == im.openCommand) {
        return;
    }
    // The slot is counted only after the submit below, and the node keeps its address: the batch
    // must stay in the static array, not in a local.
    Im3dBatch *batch = &im.sortedBatches[im.sortedBatchCount];
    EndBatch(batch);
    const RzV3d &first = batch->firstVertex->position;
    // The depth sort uses the caller's point or, for null, the first recorded vertex of the batch.
    batch->position[0] = position ? position[0] : first.x;
    batch->position[1] = position ? position[1] : first.y;
    batch->position[2] = position ? position[2] : first.z;
    Im3dSubmitSortedBatch(batch);
    ++im.sortedBatchCount;
}

// Starts a primitive by reserving its command and all its vertices at once. On failure recording
// stays on in dropping mode, so the caller may still issue the attribute calls and the end, which
// then write nothing.
bool Im3dBeginPrimitive(std::uint32_t type, std::uint32_t flags, std::int32_t vertexCount) {
    // A thick line's two points take four vertices when drawn.
    const std::int32_t reserve = type == IM3D_THICK_LINE ? vertexCount + 2 : vertexCount;
    im.recording = true;
    // Tests the command pool as well, so NewCommand below cannot return null. Comparing with the
    // space left means a thick line of 2 points needs 4 free vertices: with 3 left it is dropped.
    im.dropping = vertexCount < 0 || reserve > IM3D_MAX_VERTICES - im.nextVertex || im.nextCommand >= IM3D_MAX_COMMANDS;
    if (im.dropping) {
        return false;
    }
    Im3dCommand *command = NewCommand();
    command->kind = type;
    command->flags = flags | IM3D_FLAG_POSITIONS;
    command->count = vertexCount;
    command->raster = nullptr;
    im.primitiveType = type;
    im.primitiveStart = im.nextVertex;
    im.primitiveVertices = reserve;
    // Each attribute has its own cursor from the same first vertex, so colours, coordinates,
    // widths and positions may be written in any order or interleaved.
    im.colourCursor = im.texCursor = im.widthCursor = im.nextVertex;
    // The pool is reused, so old contents must go: an attribute the caller does not write reads as
    // zero, not as a value from an earlier recording.
    std::memset(&im.vertices[im.nextVertex], 0, sizeof(RzImmediateVertex) * static_cast<std::size_t>(reserve));
    return true;
}

// Attribute writes stay inside the vertices the primitive reserved.
static bool InPrimitive(int index) {
    // The cursors start at the primitive's first vertex and only move up, so testing the upper end
    // is enough.
    return im.recording && !im.dropping && index < im.primitiveStart + im.primitiveVertices;
}

// The position cursor is nextVertex itself, which Im3dEndPrimitive later moves to the end of the
// reserved range.
void Im3dVertex(const float *position) {
    if (!InPrimitive(im.nextVertex)) {
        return;
    }
    im.vertices[im.nextVertex++].position = {position[0], position[1], position[2]};
}

// Colours exactly one vertex, the next one without a colour; it does not set a current colour for
// those that follow. Packed as 0xAARRGGBB: r 255, g 128, b 0, a 255 becomes 0xFFFF8000.
void Im3dColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (!InPrimitive(im.colourCursor)) {
        return;
    }
    im.vertices[im.colourCursor++].colour = (static_cast<std::uint32_t>(a) << 24) |
                                            (static_cast<std::uint32_t>(r) << 16) |
                                            (static_cast<std::uint32_t>(g) << 8) | b;
}

void Im3dTexCoord(float u, float v) {
    if (!InPrimitive(im.texCursor)) {
        return;
    }
    im.vertices[im.texCursor].u = u;
    im.vertices[im.texCursor++].v = v;
}

// The half width travels in the x of the vertex normal, where the thick line drawing picks it up.
void Im3dWidth(float halfWidth) {
    if (!InPrimitive(im.widthCursor)) {
        return;
    }
    im.vertices[im.widthCursor++].normal.x = halfWidth;
}

void Im3dEndPrimitive() {
    if (im.recording && !im.dropping) {
        // Whatever was written, the primitive owns exactly what it reserved.
        im.nextVertex = im.primitiveStart + im.primitiveVertices;
    }
    im.recording = false;
    im.dropping = false;
}

// Applies to primitives begun after this call in the same batch, as the replay starts each batch
// without a texture. Null is ignored and keeps the texture set before. The raster pointer is taken
// now, so the raster must live until the batch has been drawn.
void Im3dSetTexture(RzNamedTexture *texture) {
    if (!texture) {
        return;
    }
    Im3dCommand *command = NewCommand();
    if (!command) {
        return;
    }
    im.raster = texture->raster;
    command->kind = IM3D_CMD_TEXTURE;
    command->flags = 0;
    command->count = 0;
    command->raster = texture->raster;
}

// The state id is stored in the flags field, and the replay casts it back. The value is kept as
// given, so anything it points to must outlive the drawing.
void Im3dSetRenderState(RzRenderStateId state, void *value) {
    Im3dCommand *command = NewCommand();
    if (!command) {
        return;
    }
    command->kind = IM3D_CMD_RENDER_STATE;
    command->flags = static_cast<std::uint32_t>(state);
    command->count = 0;
    command->stateValue = value;
}

void Im3dSetRenderStateInt(RzRenderStateId state, std::int32_t value) { Im3dSetRenderState(state, IntValue(value)); }

// Keeps the pointer to the points, three floats each, and does not copy them: the array must stay
// valid as long as the ribbon is queued. The full width is halved here because drawing offsets to
// both sides.
void Im3dQueueRibbon(std::uint32_t pointCount, const float *points, float width, float vStep,
                     const std::uint8_t colour[4], RzNamedTexture *texture) {
    if (im.ribbonCount >= IM3D_MAX_RIBBONS) {
        return;
    }
    Im3dRibbon &ribbon = im.ribbons[im.ribbonCount++];
    ribbon.pointCount = pointCount;
    ribbon.points = points;
    ribbon.halfWidth = width * 0.5f;
    ribbon.vStep = vStep;
    std::memcpy(ribbon.colour, colour, 4);
    ribbon.texture = texture;
}

// Draws the plain batches in recording order, then the ribbons. Sorted batches are not drawn here,
// but the matrices stored first are the ones they use.
void Im3dRenderAll(RzCamera *camera, const RzAffineMatrix *view, const RzAffineMatrix *cameraMatrix) {
    RzAffineMatrix identity;
    RzAffineMatrixSetIdentity(&identity);
    MatrixCopyNoFlags(&im.view, view ? view : &identity);
    MatrixCopyNoFlags(&im.camera, cameraMatrix ? cameraMatrix : &identity);
    // The states of the frame's drawing, saved first and put back after.
    struct FrameState {
        RzRenderStateId id;
        std::int32_t value;
    };
    static const FrameState kStates[] = {
        {RZ_RS_SHADE_MODE, RZ_SHADE_GOURAUD},
        {RZ_RS_DEPTH_TEST, RZ_TRUE},
        {RZ_RS_DEPTH_WRITE, RZ_TRUE},
        {RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA},
        {RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA},
        {RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR},
        {RZ_RS_TEXTURE_RASTER, 0},  // no raster
        {RZ_RS_CULL_MODE, RZ_CULL_NONE},
        {RZ_RS_FOG_ENABLE, RZ_FALSE},
    };
    constexpr std::size_t count = sizeof kStates / sizeof kStates[0];
    // Kept pointer-sized: the raster as a pointer, the others widened with
    // their sign.
    void *saved[count];
    for (std::size_t i = 0; i < count; ++i) {
        saved[i] = nullptr;
        if (kStates[i].id == RZ_RS_TEXTURE_RASTER) {
            RzRenderStateGet(kStates[i].id, &saved[i]);
        } else {
            saved[i] = IntValue(RzRenderStateGetInt(kStates[i].id));
        }
    }
    // Kept apart from the table since the frame's drawing does not set it up front;
    // Im3dRenderRibbons changes it. Wrap is the value put back when the state cannot be read.
    RzInt32 addressing = RZ_TEXTURE_ADDRESS_WRAP;
    if (!RzRenderStateGet(RZ_RS_TEXTURE_ADDRESS, &addressing)) {
        addressing = RZ_TEXTURE_ADDRESS_WRAP;
    }
    for (const FrameState &state : kStates) {
        RzRenderStateSetInt(state.id, state.value);
    }
    // States set by one batch's commands carry over into the next, whereas its texture does not.
    for (int i = 0; i < im.frameBatchCount; ++i) {
        const Im3dBatch &batch = im.frameBatches[i];
        Im3dRenderCommands(camera, &im.view, &im.camera, batch.firstCommand, batch.endCommand, batch.firstVertex);
    }
    Im3dRenderRibbons(&im.view, camera, &im.camera);
    for (std::size_t i = 0; i < count; ++i) {
        RzRenderStateSet(kStates[i].id, saved[i]);
    }
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, addressing);
}

// Replays commands in order while v walks the vertices alongside. Commands hold no vertex index,
// so each primitive must advance v by exactly what Im3dBeginPrimitive reserved, or all later ones
// read the wrong vertices.
void Im3dRenderCommands(RzCamera *, const RzAffineMatrix *view, const RzAffineMatrix *cameraMatrix,
                        const Im3dCommand *first, const Im3dCommand *end, RzImmediateVertex *vertices) {
    const std::int32_t entryDestination = RzRenderStateGetInt(RZ_RS_DESTINATION_BLEND);
    const std::int32_t entryAlpha = RzRenderStateGetInt(RZ_RS_VERTEX_ALPHA);
    RzDeviceRaster *texture = nullptr;
    RzDeviceRaster *lastRaster = nullptr;
    bool untexturedSet = false;
    RzImmediateVertex *v = vertices;
    for (const Im3dCommand *c = first; c < end; ++c) {
        if (c->kind >= RZ_PRIMITIVE_LINE_LIST && c->kind <= RZ_PRIMITIVE_TRIANGLE_FAN) {
            // Without a texture the textured bit is dropped, so the primitive is drawn untextured
            // instead of with whatever raster was last bound.
            const std::uint32_t flags = texture ? c->flags : (c->flags & ~RZ_IM3D_TEXTURED);
            if (c->count > 0 && RzImmediate3dSubmitVertices(v, c->count, nullptr, SubmitFlags(flags, texture))) {
                DrawSubmitted(static_cast<std::int32_t>(c->kind), flags, texture, &lastRaster, &untexturedSet,
                              entryDestination, entryAlpha);
            }
            // Advances even when the submit failed, to stay in step with the next primitive.
            v += c->count > 0 ? c->count : 0;
        } else if (c->kind == IM3D_THICK_LINE) {
            // Points 0 and 1 widen into a camera-facing band of four
            // vertices, built in camera space and drawn through C.
            RzImmediateVertex quad[4] = {v[0], v[0], v[1], v[1]};
            RzV3d t0;
            RzV3d t1;
            Transform(view, v[0].position, &t0);
            Transform(view, v[1].position, &t1);
            float dx = t0.x - t1.x;
            float dy = t0.y - t1.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Two points that coincide on screen axes leave dx and dy at zero, so the band
            // collapses to no width instead of dividing by zero.
            if (length > 0.0f) {
                dx /= length;
                dy /= length;
            }
            const float w0 = v[0].normal.x;
            const float w1 = v[1].normal.x;
            // Offsets each end along (dy, -dx), perpendicular to the line in the camera's xy
            // plane. For ends (0, 0) and (10, 0) with half widths 0.5, dx is -1 and dy 0, giving
            // corners (0, 0.5), (0, -0.5), (10, 0.5) and (10, -0.5).
            quad[0].position = {t0.x + dy * w0, t0.y - dx * w0, t0.z};
            quad[1].position = {t0.x - dy * w0, t0.y + dx * w0, t0.z};
            quad[2].position = {t1.x + dy * w1, t1.y - dx * w1, t1.z};
            quad[3].position = {t1.x - dy * w1, t1.y + dx * w1, t1.z};
            const std::uint32_t flags = texture ? c->flags : (c->flags & ~RZ_IM3D_TEXTURED);
            if (flags & RZ_IM3D_TEXTURED) {
                // The texture's v spans the band's width, replacing any recorded v; u still comes
                // from the two points.
                quad[0].v = 0.0f;
                quad[1].v = 1.0f;
                quad[2].v = 0.0f;
                quad[3].v = 1.0f;
            }
            if (RzImmediate3dSubmitVertices(quad, 4, cameraMatrix, SubmitFlags(flags, texture))) {
                DrawSubmitted(RZ_PRIMITIVE_TRIANGLE_STRIP, flags, texture, &lastRaster, &untexturedSet,
                              entryDestination, entryAlpha);
            }
            // The two points plus the two extra vertices reserved for a thick line.
            v += 4;
        } else if (c->kind == IM3D_CMD_TEXTURE) {
            texture = c->raster;
        } else if (c->kind == IM3D_CMD_RENDER_STATE) {
            RzRenderStateSet(static_cast<RzRenderStateId>(c->flags), c->stateValue);
        }
    }
}

void *Im3dRenderSortedBatch(RzCamera *camera, void *object) {
    const Im3dBatch *batch = static_cast<const Im3dBatch *>(object);
    Im3dRenderCommands(camera, &im.view, &im.camera, batch->firstCommand, batch->endCommand, batch->firstVertex);
    return object;
}

// Draws each ribbon as separate four-vertex strips that face the camera, built in camera space.
// Ribbons of fewer than 3 points are skipped.
void Im3dRenderRibbons(const RzAffineMatrix *view, RzCamera *, const RzAffineMatrix *cameraMatrix) {
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_WRAP);
    RzImmediateVertex strip[4];
    std::memset(strip, 0, sizeof strip);
    strip[0].u = 0.0f;
    strip[1].u = 1.0f;
    strip[2].u = 0.0f;
    strip[3].u = 1.0f;
    // Restarted on each call, so drawing the same queue again for a second view gives the same
    // texture positions.
    ribbonV = -4.0f;
    const std::uint32_t count = im.ribbonCount < IM3D_MAX_RIBBONS ? im.ribbonCount : IM3D_MAX_RIBBONS;
    for (std::uint32_t r = 0; r < count; ++r) {
        const Im3dRibbon &ribbon = im.ribbons[r];
        const std::uint32_t n = ribbon.pointCount;
        if (n < 3 || !ribbon.points) {
            continue;
        }
        const std::uint32_t colour = (static_cast<std::uint32_t>(ribbon.colour[3]) << 24) |
                                     (static_cast<std::uint32_t>(ribbon.colour[0]) << 16) |
                                     (static_cast<std::uint32_t>(ribbon.colour[1]) << 8) | ribbon.colour[2];
        for (RzImmediateVertex &vertex : strip) {
            vertex.colour = colour;
        }
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, ribbon.texture ? ribbon.texture->raster : nullptr);
        auto point = [&](std::uint32_t k) {
            const float *p = ribbon.points + 3 * k;
            RzV3d out;
            Transform(view, RzV3d{p[0], p[1], p[2]}, &out);
            return out;
        };
        // Offset at P(k): the half width along the perpendicular of the
        // neighbours (P(0) and P(1) at the start).
        auto offset = [&](const RzV3d &a, const RzV3d &b) {
            // The direction from a to b turned by a quarter: from (0, 0) to (2, 0) it is (0, 1),
            // scaled to the half width. Coinciding points give no offset.
            float px = a.y - b.y;
            float py = b.x - a.x;
            const float length = std::sqrt(px * px + py * py);
            if (length > 0.0f) {
                px /= length;
                py /= length;
            }
            return RzV3d{px * ribbon.halfWidth, py * ribbon.halfWidth, 0.0f};
        };
        RzV3d previous = point(0);
        RzV3d p0 = previous;
        RzV3d p1 = point(1);
        // The last point only steers the band and is not reached by it: with 5 points the strips
        // run P0 to P1, P1 to P2 and P2 to P3.
        for (std::uint32_t k = 0; k + 2 < n; ++k) {
            const RzV3d p2 = point(k + 2);
            // The far edge of one strip and the near edge of the next use the same two neighbours,
            // so consecutive strips meet without a gap.
            const RzV3d o0 = offset(previous, p1);
            const RzV3d o1 = offset(p0, p2);
            float h = ribbonV;
            float next = h + ribbon.vStep;
            // Keeps v from growing along a long ribbon. Both ends move by 8 whole repeats, which
            // wrap addressing makes invisible: 3.5 with a step of 1 becomes -4.5 to -3.5.
            if (next >= 4.0f) {
                h -= 8.0f;
                next -= 8.0f;
            }
            strip[0].position = {p0.x - o0.x, p0.y - o0.y, p0.z};
            strip[1].position = {p0.x + o0.x, p0.y + o0.y, p0.z};
            strip[2].position = {p1.x - o1.x, p1.y - o1.y, p1.z};
            strip[3].position = {p1.x + o1.x, p1.y + o1.y, p1.z};
            strip[0].v = strip[1].v = h;
            strip[2].v = strip[3].v = next;
            ribbonV = next;
            if (RzImmediate3dSubmitVertices(strip, 4, cameraMatrix, RZ_IM3D_TEXTURED)) {
                RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_STRIP);
                RzImmediate3dFinish();
            }
            previous = p0;
            p0 = p1;
            p1 = p2;
        }
    }
    // The queue stays until the world render's reset: a second view drawn
    // in the frame (a corner view's overlay runs between the physics
    // recording its ropes and the next world render) would otherwise take
    // the ropes away from the world's own overlay.
}

int Im3dFrameBatchCount() { return im.frameBatchCount; }
int Im3dSortedBatchCount() { return im.sortedBatchCount; }
// Null for an index outside the closed sorted batches; the pointer leads into the static table,
// which Im3dReset clears.
const Im3dBatch *Im3dSortedBatch(int index) {
    return index >= 0 && index < im.sortedBatchCount ? &im.sortedBatches[index] : nullptr;
}
int Im3dRibbonCount() { return static_cast<int>(im.ribbonCount); }
int Im3dVertexCount() { return im.nextVertex; }
int Im3dCommandCount() { return im.nextCommand; }
