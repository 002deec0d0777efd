// 2D brush records, their pool and chunk, and the brush module.
#include "brush.h"

#include "babintex.h"
#include "badevice.h"
#include "baraster.h"
#include "batextur.h"
#include "gstate.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "bageomet.h"

// Stores the paint description that path and text drawing sample, and manages the life of those
// records. Opening the module puts a shared vertex buffer and a record pool in the toolkit state;
// brushes are taken from that pool and returned to it, so they must be gone before the module
// closes. The setters and the chunk reader turn corner values into a start and a delta for each
// edge, together with flags and a packed colour. Rzt2dBrushEdgeColour later rebuilds colours from
// them, so packed colour, deltas and gradient flag have to change together.
static const RzMemoryHint kBrushHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_BRUSH);
static const RzMemoryHint kBrushPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_BRUSH);
static const RzMemoryHint kVertexBufferHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_TOOLKIT);

// The texture chunk type, and the addressing nibbles (clamp in U and V)
// given to textures whose size is not a power of two.
static const RzUInt32 kTextureChunk = 6;
static const RzUInt32 kClampAddressing = 0x3300u;

// The negated test also catches NaN, for which the comparison is false. Clamping comes before the
// cast because converting a float outside the byte's range is undefined; 127.9 becomes 127.
RzUInt8 Rzt2dColourByte(RzReal value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<RzUInt8>(value);
}

RzUInt32 Rzt2dBrushEdgeColour(const Rzt2dBrush *brush, const RzReal *colour, const RzReal *delta, RzReal t) {
    RzUInt8 c[4];
    if (brush->flags & RZT2D_BRUSH_GRADIENT) {
        for (int i = 0; i < 4; ++i) c[i] = Rzt2dColourByte(colour[i] + delta[i] * t);
    } else {
        c[0] = brush->packed.red;
        c[1] = brush->packed.green;
        c[2] = brush->packed.blue;
        c[3] = brush->packed.alpha;
    }
    // The bytes are widened to unsigned 32 bits before the shift, since alpha 255 shifted left by
    // 24 does not fit a signed int.
    return static_cast<RzUInt32>(c[3]) << 24 | static_cast<RzUInt32>(c[0]) << 16 |
           static_cast<RzUInt32>(c[1]) << 8 | static_cast<RzUInt32>(c[2]);
}

static void PackColourA(Rzt2dBrush *brush) {
    brush->packed.red = Rzt2dColourByte(brush->colourA[0]);
    brush->packed.green = Rzt2dColourByte(brush->colourA[1]);
    brush->packed.blue = Rzt2dColourByte(brush->colourA[2]);
    brush->packed.alpha = Rzt2dColourByte(brush->colourA[3]);
}

Rzt2dBrush *Rzt2dBrushCreate(void) {
    RzEntryPool *pool = Rzt2dState()->brushPool;
    if (!pool) {
        RzErrorSetCommon(0x80000001);
        return nullptr;
    }
    Rzt2dBrush *brush = static_cast<Rzt2dBrush *>(RzEntryPoolAlloc(pool, kBrushHint));
    if (!brush) return RzErrorNull<Rzt2dBrush>(RZ_ERR_NO_MEMORY);
    *brush = Rzt2dBrush{};
    const RzRGBA white = {255, 255, 255, 255};
    // The setters run on a zeroed record and also settle both flags: equal colours and constant
    // coordinates leave them clear.
    Rzt2dBrushSetRGBA(brush, &white, &white, &white, &white);
    const RzTexCoords zero = {0, 0};
    Rzt2dBrushSetUV(brush, &zero, &zero, &zero, &zero);
    brush->halfWidth = 0.5f;
    brush->refCount = 1;
    return brush;
}

RzBool Rzt2dBrushDestroy(Rzt2dBrush *brush) {
    if (!brush) return RZ_FALSE;
    if (--brush->refCount >= 1) return RZ_FALSE;
    if (brush->texture) RzNamedTextureRelease(brush->texture);
    RzEntryPoolFree(Rzt2dState()->brushPool, brush);
    return RZ_TRUE;
}

static void SetColour(RzReal *to, const RzRGBA *c) {
    to[0] = c->red;
    to[1] = c->green;
    to[2] = c->blue;
    to[3] = c->alpha;
}

static void SetColourDelta(RzReal *to, const RzRGBA *end, const RzRGBA *start) {
    to[0] = static_cast<RzReal>(end->red) - start->red;
    to[1] = static_cast<RzReal>(end->green) - start->green;
    to[2] = static_cast<RzReal>(end->blue) - start->blue;
    to[3] = static_cast<RzReal>(end->alpha) - start->alpha;
}

static bool SameColour(const RzRGBA *a, const RzRGBA *b) {
    return a->red == b->red && a->green == b->green && a->blue == b->blue && a->alpha == b->alpha;
}

// An edge is stored as its start and the difference to its end: with c4 red 255 and c3 red 55,
// edge A keeps 255 and -200, which gives 55 again at parameter 1.
Rzt2dBrush *Rzt2dBrushSetRGBA(Rzt2dBrush *brush, const RzRGBA *c1, const RzRGBA *c2, const RzRGBA *c3,
                              const RzRGBA *c4) {
    SetColour(brush->colourA, c4);
    SetColourDelta(brush->colourDeltaA, c3, c4);
    SetColour(brush->colourB, c1);
    SetColourDelta(brush->colourDeltaB, c2, c1);
    brush->packed = *c4;
    if (SameColour(c1, c2) && SameColour(c2, c3) && SameColour(c3, c4)) {
        brush->flags &= ~RZT2D_BRUSH_GRADIENT;
    } else {
        brush->flags |= RZT2D_BRUSH_GRADIENT;
    }
    return brush;
}

Rzt2dBrush *Rzt2dBrushSetUV(Rzt2dBrush *brush, const RzTexCoords *t1, const RzTexCoords *t2, const RzTexCoords *t3,
                            const RzTexCoords *t4) {
    brush->uvA[0] = t4->u;
    brush->uvA[1] = t4->v;
    brush->uvDeltaA[0] = t3->u - t4->u;
    brush->uvDeltaA[1] = t3->v - t4->v;
    brush->uvB[0] = t1->u;
    brush->uvB[1] = t1->v;
    brush->uvDeltaB[0] = t2->u - t1->u;
    brush->uvDeltaB[1] = t2->v - t1->v;
    // Only the deltas count: four corners at (0.5, 0.5) leave the flag clear although the
    // coordinates are not zero.
    if (brush->uvDeltaA[0] != 0 || brush->uvDeltaA[1] != 0 || brush->uvDeltaB[0] != 0 || brush->uvDeltaB[1] != 0) {
        brush->flags |= RZT2D_BRUSH_TEXTURED;
    } else {
        brush->flags &= ~RZT2D_BRUSH_TEXTURED;
    }
    return brush;
}

// A power of two has a single bit set, so n & (n - 1) is 0: 64 & 63 is 0, while 96 & 95 is 64.
static bool PowerOfTwo(RzInt32 n) { return n > 0 && (n & (n - 1)) == 0; }

Rzt2dBrush *Rzt2dBrushReadStream(Rzt2dBrush *brush, RzByteStream *stream) {
    RzUInt8 body[RZT2D_BRUSH_BODY_SIZE];
    // The body is read whole and then decoded at fixed offsets: version at 0, 24 reals in bytes 4
    // to 99, flags at 100, half width at 104 and the texture marker at 108.
    if (!RzByteStreamReadRequired(stream, body, sizeof body)) return nullptr;
    if (RzLoadLEInt32(body) != RZT2D_BRUSH_VERSION) return nullptr;
    RzReal values[24];
    for (int i = 0; i < 24; ++i) values[i] = RzLoadLEReal(body + 4 + 4 * i);
    RzReal *fields[8] = {brush->colourA, brush->uvA, brush->colourDeltaA, brush->uvDeltaA,
                         brush->colourB, brush->uvB, brush->colourDeltaB, brush->uvDeltaB};
    const int sizes[8] = {4, 2, 4, 2, 4, 2, 4, 2};
    // v moves on by the size of the field just copied, because the left side of the comma runs
    // before ++f; the sizes add up to the 24 values.
    for (int f = 0, v = 0; f < 8; v += sizes[f], ++f) {
        for (int i = 0; i < sizes[f]; ++i) fields[f][i] = values[v + i];
    }
    PackColourA(brush);
    // The stored gradient bit is dropped and worked out again from the colours, so a brush whose
    // colours vary is not painted with its packed colour alone.
    RzUInt32 flags = RzLoadLE32(body + 100) & ~RZT2D_BRUSH_GRADIENT;
    for (int i = 0; i < 4; ++i) {
        if (brush->colourDeltaA[i] != 0 || brush->colourDeltaB[i] != 0 || brush->colourA[i] != brush->colourB[i]) {
            flags |= RZT2D_BRUSH_GRADIENT;
        }
    }
    brush->flags = flags;
    brush->halfWidth = RzLoadLEReal(body + 104);
    if (RzLoadLEInt32(body + 108) == 0) return brush;

    if (!RzByteStreamSeekChunk(stream, kTextureChunk, nullptr, nullptr)) return nullptr;
    RzNamedTexture *texture = RzNamedTextureChunkRead(stream);
    if (texture && texture->raster && (!PowerOfTwo(texture->raster->width) || !PowerOfTwo(texture->raster->height))) {
        texture->filterAddressing = (texture->filterAddressing & ~(RZ_TEXTURE_ADDRESS_U_MASK | RZ_TEXTURE_ADDRESS_V_MASK)) |
                                    kClampAddressing;
    }
    // The brush holds one texture at a time: a texture it had before goes.
    if (brush->texture) RzNamedTextureRelease(brush->texture);
    brush->texture = texture;
    brush->flags |= RZT2D_BRUSH_TEXTURED;
    return brush;
}

RzBool Rzt2dBrushModuleOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->sharedVertexBuffer = static_cast<RzImmediateVertex *>(
        RzCalloc(RZT2D_SHARED_VERTEX_COUNT, sizeof(RzImmediateVertex), kVertexBufferHint));
    if (!state->sharedVertexBuffer) return RZ_FALSE;
    state->brushPool = RzEntryPoolNew(sizeof(Rzt2dBrush), RZT2D_BRUSH_POOL_BLOCK, RZT2D_BRUSH_POOL_ALIGN, kBrushPoolHint);
    if (!state->brushPool) {
        RzEngineFree(state->sharedVertexBuffer);
        state->sharedVertexBuffer = nullptr;
        return RZ_FALSE;
    }
    return RZ_TRUE;
}

void Rzt2dBrushModuleClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    RzEntryPoolDelete(state->brushPool);
    // With the pool pointer cleared, a later Rzt2dBrushCreate reports an error instead of using a
    // deleted pool.
    state->brushPool = nullptr;
    if (state->sharedVertexBuffer) RzEngineFree(state->sharedVertexBuffer);
    state->sharedVertexBuffer = nullptr;
}
