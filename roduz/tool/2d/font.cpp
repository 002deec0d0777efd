// 2D typefaces: records, the font cache, the metrics-file readers, the
// typeface stream, width measurement and the two renderers.
#include "barendst.h"
#include "font.h"

#include <cstring>

#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "brush.h"
#include "gstate.h"
#include "path.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bafsys.h"
#include "plcore/rzstring.h"

// Builds typefaces from metrics files or streams, keeps them by name and draws text with them.
// Rzt2dTypefaceFind searches the cache list first and otherwise calls the loader held in the
// toolkit state. While a metrics file is read, codes of 128 and up wait in a shared scratch, which
// FinishCodes turns into the high table; drawing and measuring then reach glyphs through
// Rzt2dTypefaceGlyph. Pools, cache, scratch and search path live in the toolkit state, so the
// module must be open before a typeface is made, and bitmap text also needs the brush module's
// vertex buffer.
static const RzMemoryHint kFontPoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_FONT);
static const RzMemoryHint kFontHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_FONT);
static const RzMemoryHint kCachePoolHint = RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_TOOLKIT);
static const RzMemoryHint kObjectHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_TOOLKIT);
static const RzMemoryHint kPathBufferHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZT2D_HINT_TOOLKIT);

static const RzInt32 kFontPoolBlock = 8;
static const RzInt32 kCachePoolBlock = 16;
static const RzInt32 kLineSize = 256;
static const RzInt32 kMaskNameSize = 80;
static const RzInt32 kSavedImagePathSize = 128;
static const RzInt32 kCodeScratchStep = 32;
// Codes a typeface can hold: 16 bits.
static const RzInt32 kCodeLimit = 0x10000;
// Engine render states of bitmap text.
// Bitmap text batches: indices pending before a flush, flags of a submission.
static const RzInt32 kQuadBatchIndexLimit = 378;
static const RzUInt32 kBitmapSubmitFlags = RZ_IM3D_TEXTURED | RZ_IM3D_NO_CLIPPING;

static RzStringRoutineTable *Str(void) { return RzEngineStringTable(); }

// ---------------------------------------------------------------------------
// Records

static Rzt2dGlyph *GlyphAt(const Rzt2dTypeface *typeface, RzInt32 i) {
    // There is no range check here; callers pass an index from 0 up to the glyph count minus 1.
    return static_cast<Rzt2dGlyph *>(RzGrowArrayAt(typeface->glyphs, i));
}

Rzt2dTypeface *Rzt2dTypefaceNew(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    if (!state->fontPool) {
        RzErrorSetCommon(0x80000001);
        return nullptr;
    }
    Rzt2dTypeface *typeface = static_cast<Rzt2dTypeface *>(RzEntryPoolAlloc(state->fontPool, kFontHint));
    if (!typeface) return nullptr;
    *typeface = Rzt2dTypeface{};
    typeface->kind = RZT2D_TYPEFACE_OUTLINE;
    typeface->height = 1.0f;
    // Zeroing alone would map the low codes to glyph 0, so empty entries are set to -1, which
    // Rzt2dTypefaceGlyph takes as no glyph.
    for (RzInt16 &entry : typeface->lowCodes) entry = -1;
    typeface->renderer = Rzt2dTypefaceShowBitmap;
    typeface->glyphs = RzGrowArrayNew(sizeof(Rzt2dGlyph), kObjectHint);
    // Only the pool record exists at this point, so it goes straight back to the pool.
    if (!typeface->glyphs) {
        RzEntryPoolFree(state->fontPool, typeface);
        return nullptr;
    }
    return typeface;
}

// Frees the glyph paths, the glyph array, the high table, the page references and last the record
// itself. It also takes a half-built typeface, which is why the readers hang a resource on the
// record as soon as they have it. Bitmap glyphs merely point at their page; its reference is
// released once, from the page table. A typeface in the cache must be unlinked first, since the
// list is not touched here.
RzBool Rzt2dTypefaceDestroy(Rzt2dTypeface *typeface) {
    if (!typeface) return RZ_FALSE;
    if (typeface->glyphs) {
        for (RzInt32 i = 0; i < RzGrowArrayCount(typeface->glyphs); ++i) {
            Rzt2dGlyph *glyph = GlyphAt(typeface, i);
            if (glyph->path) Rzt2dPathDestroy(glyph->path);
        }
        RzGrowArrayDelete(typeface->glyphs);
    }
    if (typeface->highCodes) RzEngineFree(typeface->highCodes);
    for (RzNamedTexture *&page : typeface->pages) {
        if (page) RzNamedTextureRelease(page);
        page = nullptr;
    }
    RzEntryPoolFree(Rzt2dState()->fontPool, typeface);
    return RZ_TRUE;
}

RzBool Rzt2dTypefaceIsWide(const Rzt2dTypeface *typeface) {
    return (typeface->flags & RZT2D_TYPEFACE_WIDE) ? RZ_TRUE : RZ_FALSE;
}

// Low codes index a direct table, others a table that begins at highFirst. With highFirst 200 and
// highCount 101, code 300 reads entry 100 and code 301 has no glyph. Null also covers entries of
// -1 and indices past the glyph array, so callers must test the result.
Rzt2dGlyph *Rzt2dTypefaceGlyph(const Rzt2dTypeface *typeface, RzInt32 code) {
    RzInt32 index = -1;
    if (code >= 0 && code < RZT2D_TYPEFACE_LOW_CODES) {
        index = typeface->lowCodes[code];
    } else if (typeface->highCodes && code >= typeface->highFirst && code - typeface->highFirst < typeface->highCount) {
        index = typeface->highCodes[code - typeface->highFirst];
    }
    if (index < 0 || index >= RzGrowArrayCount(typeface->glyphs)) return nullptr;
    return GlyphAt(typeface, index);
}

// Steps through the codes of a string: one byte each, or two (low first) for
// wide typefaces. 0 at the end.
struct CodeReader {
    const RzUInt8 *at;
    bool wide;
    // The position stays on the terminator, so further calls keep giving 0. In a wide string the
    // bytes 0x41 0x30 give 0x3041, and one zero byte alone does not end the text: both bytes of a
    // code must be 0.
    RzInt32 Next() {
        RzInt32 code;
        if (wide) {
            code = at[0] | at[1] << 8;
            if (code) at += 2;
        } else {
            code = at[0];
            if (code) at += 1;
        }
        return code;
    }
};

static CodeReader Codes(const Rzt2dTypeface *typeface, const RzChar *string) {
    return CodeReader{reinterpret_cast<const RzUInt8 *>(string), Rzt2dTypefaceIsWide(typeface) != 0};
}

// Widths are added in units of the text height and scaled once at the end. The intergap follows
// each glyph found, the last one included: two glyphs of advance 0.5 with intergap 0.1 at height
// 20 measure 24. Codes without a glyph add nothing.
RzReal Rzt2dTypefaceStringWidth(const Rzt2dTypeface *typeface, const RzChar *string, RzReal height) {
    RzReal width = 0;
    CodeReader codes = Codes(typeface, string);
    for (RzInt32 code = codes.Next(); code; code = codes.Next()) {
        const Rzt2dGlyph *glyph = Rzt2dTypefaceGlyph(typeface, code);
        if (glyph) width += glyph->advance + typeface->intergap;
    }
    return width * height;
}

// ---------------------------------------------------------------------------
// Renderers

static void BeginText(const Rzt2dTypeface *typeface, RzReal height, const RzV2d *anchor) {
    // Sets up a matrix in which one unit is the text height and the baseline lies on the anchor.
    // The baseline is a fraction of the height, so it is subtracted after the scale: height 20 and
    // baseline 0.25 lower the text by 5. The renderer that calls this must pop the matrix again.
    Rzt2dCTMPush();
    Rzt2dCTMTranslate(anchor->x, anchor->y);
    Rzt2dCTMScale(height, height);
    Rzt2dCTMTranslate(0, -typeface->baseline);
}

// Strokes a glyph's path at the current origin, then moves the matrix on by the advance, so that
// paths are drawn in their own coordinates. A glyph without a path only advances, as a space does;
// glyphs that have a bitmap page are passed over without advancing.
Rzt2dTypeface *Rzt2dTypefaceShowOutline(Rzt2dTypeface *typeface, const RzChar *string, RzReal height, RzV2d *anchor,
                                        Rzt2dBrush *brush) {
    BeginText(typeface, height, anchor);
    CodeReader codes = Codes(typeface, string);
    for (RzInt32 code = codes.Next(); code; code = codes.Next()) {
        const Rzt2dGlyph *glyph = Rzt2dTypefaceGlyph(typeface, code);
        if (!glyph || glyph->page) continue;
        if (glyph->path) Rzt2dPathStroke(glyph->path, brush);
        Rzt2dCTMTranslate(glyph->advance + typeface->intergap, 0);
    }
    Rzt2dCTMPop();
    return typeface;
}

// Drawing and finishing run only after the vertices were accepted. The index list describes quads
// counted from vertex 0, so a batch has to start at the front of the shared buffer.
static void FlushQuads(RzInt32 vertices, RzInt32 indices, const RzAffineMatrix *world) {
    if (indices <= 0) return;
    if (!RzImmediate3dSubmitVertices(Rzt2dSharedVertexBuffer, vertices, world, kBitmapSubmitFlags)) return;
    RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, Rzt2dQuadIndexList, indices);
    RzImmediate3dFinish();
}

// Lays the text out in units of its height. The world matrix is read once, after BeginText has put
// anchor and height into it, and run carries the pen position, so many glyphs can share one
// submission. A batch ends when the page changes or the batch is full. Afterwards the anchor has
// moved to the end of the text; without a shared vertex buffer nothing is drawn and the anchor
// stays.
Rzt2dTypeface *Rzt2dTypefaceShowBitmap(Rzt2dTypeface *typeface, const RzChar *string, RzReal height, RzV2d *anchor,
                                       Rzt2dBrush *brush) {
    RzImmediateVertex *buffer = Rzt2dSharedVertexBuffer;
    if (!buffer) return typeface;
    BeginText(typeface, height, anchor);
    const RzAffineMatrix *world = Rzt2dCTMWorldMatrix();
    const RzReal total = Rzt2dTypefaceStringWidth(typeface, string, 1.0f);
    const RzReal z = Rzt2dLayerDepth;
    RzReal run = 0;
    RzInt32 vertices = 0, indices = 0;
    const RzNamedTexture *current = nullptr;
    CodeReader codes = Codes(typeface, string);
    for (RzInt32 code = codes.Next(); code; code = codes.Next()) {
        const Rzt2dGlyph *glyph = Rzt2dTypefaceGlyph(typeface, code);
        if (!glyph) continue;
        if (glyph->page != current || indices > kQuadBatchIndexLimit) {
            // The pending quads belong to the page used so far, so they are drawn before the
            // texture states change.
            FlushQuads(vertices, indices, world);
            vertices = indices = 0;
            if (glyph->page != current) {
                current = glyph->page;
                if (current) {
                    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, static_cast<RzInt32>(current->filterAddressing & RZ_TEXTURE_FILTER_MASK));
                    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, current->raster);
                }
            }
            if (brush->texture) brush->flags &= ~RZT2D_BRUSH_TEXTURED;
        }
        // Gradient parameters of the glyph's left and right sides, as fractions of the whole text:
        // run 1 and advance 0.5 in a total of 4 give 0.25 and 0.375. A total of 0 gives 0 instead
        // of a division by zero.
        const RzReal t0 = total > 0 ? run / total : 0.0f;
        const RzReal t1 = total > 0 ? (run + glyph->advance) / total : 0.0f;
        RzImmediateVertex *q = buffer + vertices;
        const RzUInt32 bottom0 = Rzt2dBrushEdgeColour(brush, brush->colourB, brush->colourDeltaB, t0);
        const RzUInt32 top0 = Rzt2dBrushEdgeColour(brush, brush->colourA, brush->colourDeltaA, t0);
        const RzUInt32 bottom1 = Rzt2dBrushEdgeColour(brush, brush->colourB, brush->colourDeltaB, t1);
        const RzUInt32 top1 = Rzt2dBrushEdgeColour(brush, brush->colourA, brush->colourDeltaA, t1);
        // The corner order is bottom left, top left, bottom right, top right; the index list
        // filled in Rzt2dFontModuleOpen depends on it.
        q[0] = RzImmediateVertex{{run, 0, z}, {0, 0, 0}, bottom0, glyph->uL, glyph->vB};
        q[1] = RzImmediateVertex{{run, 1, z}, {0, 0, 0}, top0, glyph->uL, glyph->vT};
        q[2] = RzImmediateVertex{{run + glyph->advance, 0, z}, {0, 0, 0}, bottom1, glyph->uR, glyph->vB};
        q[3] = RzImmediateVertex{{run + glyph->advance, 1, z}, {0, 0, 0}, top1, glyph->uR, glyph->vT};
        vertices += 4;
        indices += 6;
        run += glyph->advance + typeface->intergap;
    }
    FlushQuads(vertices, indices, world);
    anchor->x += run * height;
    Rzt2dCTMPop();
    return typeface;
}

// ---------------------------------------------------------------------------
// Building typefaces: glyphs, code tables

// Remembers the code of glyph i for the high table (codes of 128 and up).
static bool ScratchSetCode(RzInt32 glyph, RzInt32 code) {
    Rzt2dToolkitState *state = Rzt2dState();
    // The scratch grows in steps of 32 until the index fits: glyph 70 with no scratch yet makes 96
    // entries. New entries start at -1, so glyphs with low codes, which write nothing here, are
    // not taken for high ones.
    if (glyph >= state->codeScratchCapacity) {
        RzInt32 capacity = state->codeScratchCapacity;
        while (capacity <= glyph) capacity += kCodeScratchStep;
        RzInt32 *grown = static_cast<RzInt32 *>(
            RzRealloc(state->codeScratch, sizeof(RzInt32) * capacity, kObjectHint | RZ_MEMHINT_RESIZABLE));
        if (!grown) return RzErrorFalse(RZ_ERR_NO_MEMORY);
        for (RzInt32 i = state->codeScratchCapacity; i < capacity; ++i) grown[i] = -1;
        // Pointer and capacity change only after the allocation succeeded, so they stay in step
        // with each other.
        state->codeScratch = grown;
        state->codeScratchCapacity = capacity;
    }
    state->codeScratch[glyph] = code;
    return true;
}

// The scratch is shared by all loads; codes left from one typeface would otherwise turn up in the
// high table of the next.
static void ScratchReset(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    for (RzInt32 i = 0; i < state->codeScratchCapacity; ++i) state->codeScratch[i] = -1;
}

// Appends a glyph for the code: codes below 128 go to the low table, others
// make the typeface wide and wait in the scratch for the high table.
static Rzt2dGlyph *AddGlyph(Rzt2dTypeface *typeface, RzInt32 code) {
    const RzInt32 index = RzGrowArrayCount(typeface->glyphs);
    if (index > 0x7FFF) return nullptr;  // glyph indices are 16-bit
    if (code >= RZT2D_TYPEFACE_LOW_CODES) {
        // The code is noted before the glyph exists. If the push below fails, the load is given up
        // and Rzt2dTypefaceLoadMetrics resets the scratch.
        if (!ScratchSetCode(index, code)) return nullptr;
        typeface->flags |= RZT2D_TYPEFACE_WIDE;
    }
    Rzt2dGlyph *glyph = static_cast<Rzt2dGlyph *>(RzGrowArrayPush(typeface->glyphs, kObjectHint));
    if (!glyph) return nullptr;
    *glyph = Rzt2dGlyph{};
    // When a code comes twice the later glyph wins and the earlier one stays in the array without
    // a table entry. High codes behave the same, because FinishCodes fills its table in glyph
    // order.
    if (code < RZT2D_TYPEFACE_LOW_CODES) typeface->lowCodes[code] = static_cast<RzInt16>(index);
    return glyph;
}

// Glyph count, and the high table from the scratch; the scratch is reset.
static bool FinishCodes(Rzt2dTypeface *typeface) {
    Rzt2dToolkitState *state = Rzt2dState();
    typeface->glyphCount = RzGrowArrayCount(typeface->glyphs);
    // low starts above the largest code and high below the smallest, so without high codes high
    // stays under low and no table is made.
    RzInt32 low = kCodeLimit, high = 0;
    const RzInt32 n = typeface->glyphCount < state->codeScratchCapacity ? typeface->glyphCount : state->codeScratchCapacity;
    for (RzInt32 i = 0; i < n; ++i) {
        const RzInt32 code = state->codeScratch[i];
        if (code <= 0) continue;
        if (code < low) low = code;
        if (code > high) high = code;
    }
    bool ok = true;
    if (high >= low) {
        // The table spans the whole range and gaps hold -1: codes 200 and 300 make 101 entries,
        // with the two glyphs at 0 and 100.
        const RzInt32 count = high - low + 1;
        RzInt16 *table = static_cast<RzInt16 *>(RzMalloc(sizeof(RzInt16) * count, kObjectHint));
        if (table) {
            for (RzInt32 i = 0; i < count; ++i) table[i] = -1;
            for (RzInt32 i = 0; i < n; ++i) {
                if (state->codeScratch[i] > 0) table[state->codeScratch[i] - low] = static_cast<RzInt16>(i);
            }
            if (typeface->highCodes) RzEngineFree(typeface->highCodes);
            typeface->highCodes = table;
            typeface->highFirst = low;
            typeface->highCount = count;
        } else {
            ok = RzErrorFalse(RZ_ERR_NO_MEMORY);
        }
    }
    ScratchReset();
    return ok;
}

// Decodes one UTF-8 character of 1 to 6 bytes at text; -1 for an invalid
// lead byte, a character cut short by the end of the text or a code above
// 0xFFFF. *length receives the bytes used.
static RzInt32 DecodeUtf8(const RzUInt8 *text, RzInt32 *length) {
    // The lead byte tells how many bytes follow and gives the first bits of the code; a following
    // byte adds six more. 0xC3 0xA9 gives 3 << 6 | 0x29, which is 233, with length 2. On -1 the
    // length is left untouched.
    const RzUInt8 lead = text[0];
    RzInt32 extra;
    RzInt32 code;
    if (lead < 0x80) {
        extra = 0;
        code = lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        extra = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
        code = lead & 0x07;
    } else if (lead >= 0xF8 && lead < 0xFC) {
        extra = 4;
        code = lead & 0x03;
    } else if (lead >= 0xFC && lead < 0xFE) {
        extra = 5;
        code = lead & 0x01;
    } else {
        return -1;
    }
    for (RzInt32 i = 1; i <= extra; ++i) {
        if (text[i] == 0) return -1;
        code = code << 6 | (text[i] & 0x3F);
        // Testing inside the loop stops the long forms before further shifts could overflow 32
        // bits.
        if (code >= kCodeLimit) return -1;
    }
    *length = extra + 1;
    return code;
}

// ---------------------------------------------------------------------------
// Metrics files

namespace {

// A metrics file open for line reading through the file table.
struct MetricsFile {
    RzFileIoTable *files;
    void *file;
    // Holds at most 255 characters and is overwritten by the following Next(), so a caller must
    // finish with a line, or copy it, before reading on.
    RzChar line[kLineSize];
    // The next line, or null at the end of the file.
    RzChar *Next() { return files->gets(line, kLineSize, file); }
};

// Makes the font dictionary current and the image search path the font
// path while page textures load; puts the previous dictionary back.
struct PageLoading {
    // The old dictionary comes back when the object leaves its scope, so the readers keep it in a
    // small block around the texture load. The image search path is not put back here;
    // Rzt2dTypefaceFind saves and restores it around the loader.
    RzTextureDictionary *previous;
    PageLoading() {
        previous = RzTextureDictionaryCurrent();
        RzTextureDictionaryMakeCurrent(Rzt2dState()->fontDictionary);
        RzPixelImageSetSearchPath(Rzt2dState()->fontSearchPath);
    }
    ~PageLoading() { RzTextureDictionaryMakeCurrent(previous); }
};

}  // namespace

// Reads a single-page bitmap typeface: a line with the image and an optional mask, a line with the
// baseline in pixels, then one line per glyph with its code and pixel box. Pixel values are
// divided by the page size for texture coordinates and by the glyph height for advance and
// baseline.
static bool ReadMetrics1(Rzt2dTypeface *typeface, MetricsFile &in) {
    RzStringRoutineTable *str = Str();
    RzChar image[kLineSize] = "";
    RzChar mask[kMaskNameSize] = "";
    if (!in.Next()) return false;
    const RzInt32 names = str->sscanf(in.line, "%255s %79s\n", image, mask);
    if (names < 1) return false;
    if (names == 1) {
        // A mask is used when "m" + image exists beside the fonts.
        RzChar probe[RZT2D_FONT_SEARCH_PATH_SIZE + kLineSize + 2];
        str->sprintf(probe, "%.*sm%s", RZT2D_FONT_SEARCH_PATH_SIZE - 1, Rzt2dState()->fontSearchPath, image);
        // At most 77 characters are taken from the image name, so that with the leading m and the
        // terminator they fit the 80 bytes of mask.
        if (in.files->exists && in.files->exists(probe)) str->sprintf(mask, "m%.77s", image);
    }
    RzNamedTexture *page;
    {
        PageLoading loading;
        page = RzNamedTextureLoad(image, mask[0] ? mask : nullptr);
    }
    if (!page) return false;
    // The page goes into the typeface before its raster is checked, so that destroying the
    // typeface releases it when the check fails.
    typeface->pages[0] = page;
    if (!page->raster || page->raster->width <= 0 || page->raster->height <= 0) return false;
    const RzReal w = static_cast<RzReal>(page->raster->width);
    const RzReal h = static_cast<RzReal>(page->raster->height);

    RzInt32 baseline = 0;
    if (!in.Next()) return false;
    str->sscanf(in.line, "%d", &baseline);
    RzInt32 lastHeight = -1;
    while (in.Next()) {
        RzInt32 code, left, top, right, bottom;
        // %i accepts decimal, octal and hexadecimal, so 0x41 and 65 name the same character. Lines
        // with fewer than five numbers are passed over rather than refused.
        if (str->sscanf(in.line, "%i %i %i %i %i\n", &code, &left, &top, &right, &bottom) < 5) continue;
        if (code < 0 || code >= kCodeLimit) return false;
        Rzt2dGlyph *glyph = AddGlyph(typeface, code);
        if (!glyph) return false;
        glyph->page = page;
        glyph->pageIndex = 0;
        // Half a texel is added so that the coordinates hit texel centres: left 4 on a page 64
        // wide gives 4.5 / 64.
        glyph->uL = (static_cast<RzReal>(left) + 0.5f) / w;
        glyph->vT = (static_cast<RzReal>(top) + 0.5f) / h;
        glyph->uR = (static_cast<RzReal>(right) + 0.5f) / w;
        glyph->vB = (static_cast<RzReal>(bottom) + 0.5f) / h;
        // The advance is the box width in units of its height: 12 wide and 16 high gives 0.75.
        glyph->advance = static_cast<RzReal>(right - left) / static_cast<RzReal>(bottom - top);
        lastHeight = bottom - top;
    }
    typeface->kind = RZT2D_TYPEFACE_BITMAP;
    // The last glyph's box height becomes the typeface height, and the pixel baseline is divided
    // by it: 4 over 16 gives 0.25. Without glyph lines the values set by Rzt2dTypefaceNew stay.
    if (lastHeight >= 0) {
        typeface->height = static_cast<RzReal>(lastHeight);
        typeface->baseline = static_cast<RzReal>(baseline) / typeface->height;
    }
    typeface->intergap = 0;
    typeface->renderer = Rzt2dTypefaceShowBitmap;
    return true;
}

// The text of a METRICS2 page: characters decoded one by one across lines.
struct PageText {
    MetricsFile &in;
    RzChar text[2 * kLineSize];
    RzInt32 at = 0;
    bool ended = false;
    explicit PageText(MetricsFile &file) : in(file) { text[0] = 0; }
    // The next character's code, 0 when the file ended, -1 on bad UTF-8.
    RzInt32 Next() {
        // Line ends are not characters of the page. They are skipped, and once the buffer is used
        // up the next line replaces it, so blank lines and line breaks do not shift the match
        // between characters and boxes.
        for (;;) {
            while (text[at] == '\n' || text[at] == '\r') ++at;
            if (text[at]) break;
            if (ended || !in.Next()) {
                ended = true;
                return 0;
            }
            std::strncpy(text, in.line, kLineSize);
            text[kLineSize - 1] = 0;
            at = 0;
        }
        // A character split across the end of the buffer: append the next
        // line behind the unread rest.
        if (at > 127) {
            // With at 200 in a piece of 255 bytes, the last 55 move to the front and the next line
            // follows them, which joins a character cut in two by the line buffer. memmove is
            // needed because the two ranges can overlap.
            const size_t rest = std::strlen(text + at);
            std::memmove(text, text + at, rest + 1);
            at = 0;
            if (!ended && in.Next()) {
                std::strncat(text, in.line, sizeof text - rest - 1);
            } else {
                // The end of the file is only noted here; what is left in the buffer is still
                // decoded before Next gives 0.
                ended = true;
            }
        }
        RzInt32 length = 0;
        const RzInt32 code = DecodeUtf8(reinterpret_cast<const RzUInt8 *>(text + at), &length);
        if (code < 0) return -1;
        at += length;
        return code;
    }
};

static bool SamePixel(const RzPixelImage *image, RzInt32 x, RzInt32 y, const RzUInt8 *marker) {
    // All four bytes of a 32-bit pixel are compared, alpha included. Rows are found through the
    // image's stride, which need not equal width * 4.
    return std::memcmp(image->pixels + y * image->stride + x * 4, marker, 4) == 0;
}

// Finds glyph boxes from marker pixels in the page image itself. A page has a name line, a
// baseline line and text whose characters are matched with the boxes from left to right and top to
// bottom. A missing or unusable name line simply ends the list of pages; other failures clear ok.
// The loop is left by break and not by return, so that the work image is deleted at the end.
// Height and baseline are those of the last page read.
static bool ReadMetrics2(Rzt2dTypeface *typeface, MetricsFile &in) {
    RzStringRoutineTable *str = Str();
    RzPixelImage *image = nullptr;
    bool ok = true;
    typeface->kind = RZT2D_TYPEFACE_BITMAP;
    typeface->renderer = Rzt2dTypefaceShowBitmap;
    for (RzInt32 p = 0; p < RZT2D_TYPEFACE_PAGES && ok; ++p) {
        RzChar name[kLineSize] = "";
        RzChar mask[kMaskNameSize] = "";
        if (!in.Next()) break;
        const RzInt32 names = str->sscanf(in.line, "%255s %79s\n", name, mask);
        if (names != 1 && names != 2) break;
        RzNamedTexture *page;
        {
            PageLoading loading;
            page = RzNamedTextureLoad(name, names == 2 ? mask : nullptr);
        }
        if (!page || !page->raster || page->raster->width < 2 || page->raster->height < 2) {
            // The page is not in the typeface's table yet, so destroying the typeface would not
            // release it.
            if (page) RzNamedTextureRelease(page);
            ok = false;
            break;
        }
        typeface->pages[p] = page;
        const RzInt32 w = page->raster->width, h = page->raster->height;
        // The work image is kept from page to page while the sizes match and made anew when they
        // differ.
        if (image && (image->width != w || image->height != h)) {
            RzPixelImageDelete(image);
            image = nullptr;
        }
        if (!image) {
            image = RzPixelImageNewWithPixels(w, h, 32);
            if (!image) {
                ok = false;
                break;
            }
        }
        if (!RzPixelImageFromRaster(image, page->raster)) {
            ok = false;
            break;
        }
        RzUInt8 marker[4];
        // The top left pixel of the page sets the marker colour for that page.
        std::memcpy(marker, image->pixels, 4);
        RzInt32 baseline = 0;
        if (!in.Next()) {
            ok = false;
            break;
        }
        str->sscanf(in.line, "%d", &baseline);
        RzInt32 cell = 0;
        // The cell height is the distance down the left column to the next marker. It must be
        // above 3, because cell - 3 is the glyph height and a divisor below.
        for (RzInt32 y = 1; y < h && !cell; ++y) {
            if (SamePixel(image, 0, y, marker)) cell = y;
        }
        if (!cell || cell <= 3) {
            ok = false;
            break;
        }
        // The text reader is made anew for a page, so unread characters in its buffer are dropped
        // and the next page starts with the file's next line.
        PageText text(in);
        for (RzInt32 y0 = 0; y0 < h && ok; y0 += cell) {
            RzInt32 from = 0;
            for (RzInt32 x = 1; x < w; ++x) {
                if (!SamePixel(image, x, y0, marker)) continue;
                // A marker right beside the previous one ends the row: after a box that closed at
                // 30, a marker at 31 stops the scan.
                if (x == from + 1) break;
                // When the file has no more text this gives 0, and the remaining boxes become
                // glyphs of code 0, which no string can ask for because 0 ends it.
                const RzInt32 code = text.Next();
                if (code < 0) {
                    ok = false;
                    break;
                }
                Rzt2dGlyph *glyph = AddGlyph(typeface, code);
                if (!glyph) {
                    ok = false;
                    break;
                }
                glyph->page = page;
                glyph->pageIndex = static_cast<RzUInt8>(p);
                // The glyph's texels run from from + 2 to x - 1, inside the markers. With from 10,
                // x 25 and a cell of 27, the centres are 12.5 and 24.5 and the advance is 12 / 24
                // = 0.5.
                glyph->uL = (static_cast<RzReal>(from) + 2.5f) / w;
                glyph->vT = (static_cast<RzReal>(y0) + 2.5f) / h;
                glyph->uR = (static_cast<RzReal>(x) - 0.5f) / w;
                glyph->vB = (static_cast<RzReal>(y0 + cell) - 0.5f) / h;
                glyph->advance = static_cast<RzReal>(x - from - 3) / static_cast<RzReal>(cell - 3);
                from = x;
            }
        }
        typeface->height = static_cast<RzReal>(cell - 3);
        typeface->baseline = static_cast<RzReal>(baseline) / typeface->height;
        typeface->intergap = 0;
    }
    if (image) RzPixelImageDelete(image);
    return ok;
}

// Reads outlines as small path programs: a line naming the character, then begin, path operators
// and end. The loop's state is in two variables: code below 0 means that a character line is due,
// and path is set between begin and end. Coordinates are used as they stand, in units of the text
// height, so the height is 1.
static bool ReadMetrics3(Rzt2dTypeface *typeface, MetricsFile &in) {
    RzStringRoutineTable *str = Str();
    typeface->kind = RZT2D_TYPEFACE_OUTLINE;
    typeface->height = 1.0f;
    typeface->baseline = 0;
    typeface->intergap = 0;
    typeface->renderer = Rzt2dTypefaceShowOutline;
    RzChar ignored[kLineSize];
    // This line is only read past. A file that ends here gives a typeface without glyphs, not a
    // failure.
    if (!in.Next() || str->sscanf(in.line, "%255[^\n]", ignored) < 1) return true;
    RzInt32 code = -1;
    Rzt2dPath *path = nullptr;
    RzReal advance = 0;
    bool ok = true;
    while (ok && in.Next()) {
        const RzChar *line = in.line;
        RzReal a[6];
        if (code < 0) {
            RzInt32 length = 0;
            // The character is decoded from the second byte of its line; the first is skipped.
            code = line[0] ? DecodeUtf8(reinterpret_cast<const RzUInt8 *>(line + 1), &length) : -1;
            if (code < 0) ok = false;
        } else if (str->strcmp(line, "begin\n") == 0) {
            // A second begin before the end discards the outline so far and starts the same
            // character again.
            if (path) Rzt2dPathDestroy(path);
            path = Rzt2dPathCreate();
            if (!path) ok = false;
        } else if (str->strcmp(line, "end\n") == 0) {
            if (!path) continue;
            // A null path is accepted from here on: the glyph then has an advance and no outline.
            path = Rzt2dPathDropEmptySubPaths(path);
            if (path) Rzt2dPathLock(path);
            Rzt2dGlyph *glyph = AddGlyph(typeface, code);
            if (!glyph) {
                ok = false;
                break;
            }
            glyph->path = path;
            glyph->advance = advance;
            // The glyph owns the path now. Clearing the local keeps the release after the loop
            // from freeing it a second time, while a failure above leaves it set so that it is
            // freed there.
            path = nullptr;
            code = -1;
        } else if (!path) {
            continue;
        } else if (str->sscanf(line, "moveto %f %f\n", &a[0], &a[1]) == 2) {
            // The x given here is kept as the advance, so a last moveto to 0.6 0 before end sets
            // an advance of 0.6 without adding a line.
            advance = a[0];
            ok = Rzt2dPathMoveto(path, a[0], a[1]) != nullptr;
        } else if (str->sscanf(line, "lineto %f %f\n", &a[0], &a[1]) == 2) {
            advance = a[0];
            ok = Rzt2dPathLineto(path, a[0], a[1]) != nullptr;
        } else if (str->sscanf(line, "curveto %f %f %f %f %f %f\n", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) == 6) {
            advance = a[0];
            ok = Rzt2dPathCurveto(path, a[0], a[1], a[2], a[3], a[4], a[5]) != nullptr;
        } else if (str->strcmp(line, "closepath\n") == 0) {
            ok = Rzt2dPathClose(path) != nullptr;
        }
    }
    if (path) Rzt2dPathDestroy(path);
    return ok;
}

// Tries the name in the entries of the font search path, chooses a reader by the file's first line
// and then builds the code tables. A failure at any of these steps destroys the typeface together
// with what the reader had hung on it. The result is not in the cache yet; Rzt2dTypefaceFind,
// which calls this through the state's loader pointer, enters it.
Rzt2dTypeface *Rzt2dTypefaceLoadMetrics(const RzChar *name) {
    RzFileIoTable *files = RzEngineFileIoTable();
    RzStringRoutineTable *str = Str();
    if (!files || !files->gets || !files->open || !name) return nullptr;
    const RzChar *searchPath = Rzt2dState()->fontSearchPath;
    if (!searchPath) return nullptr;
    Rzt2dTypeface *typeface = Rzt2dTypefaceNew();
    if (!typeface) return nullptr;

    MetricsFile in{files, nullptr, {}};
    const size_t nameLength = str->strlen(name);
    // Room for the longest path entry, the name, and five bytes for .met with its terminator.
    RzChar *candidate = static_cast<RzChar *>(
        RzMalloc(RZT2D_FONT_SEARCH_PATH_SIZE + nameLength + 5, RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZT2D_HINT_FONT)));
    if (!candidate) {
        // Not "no such font": the caller must see that memory ran out.
        Rzt2dTypefaceDestroy(typeface);
        return RzErrorNull<Rzt2dTypeface>(RZ_ERR_NO_MEMORY);
    }
    for (const RzChar *entry = searchPath; !in.file;) {
        const RzChar *end = RzStringFindChar(entry, ';');
        const size_t length = end ? static_cast<size_t>(end - entry) : str->strlen(entry);
        // Entry and name are joined with nothing between them, so an entry must end in its own
        // separator: the path a/;b/ with the name x tries a/x.met, then b/x.met.
        std::memcpy(candidate, entry, length);
        std::memcpy(candidate + length, name, nameLength);
        std::memcpy(candidate + length + nameLength, ".met", 5);
        in.file = files->open(candidate, "r");
        if (!end) break;
        entry = end + 1;
    }
    if (candidate) RzEngineFree(candidate);

    bool ok = false;
    if (in.file) {
        if (in.Next()) {
            if (str->strcmp(in.line, "METRICS1\n") == 0) {
                ok = ReadMetrics1(typeface, in);
            } else if (str->strcmp(in.line, "METRICS2\n") == 0) {
                ok = ReadMetrics2(typeface, in);
            } else if (str->strcmp(in.line, "METRICS3\n") == 0) {
                ok = ReadMetrics3(typeface, in);
            }
        }
        files->close(in.file);
    }
    if (ok) ok = FinishCodes(typeface);
    // FinishCodes resets the scratch itself, but it is not reached when a reader fails after
    // noting some codes.
    ScratchReset();
    if (!ok) {
        Rzt2dTypefaceDestroy(typeface);
        return nullptr;
    }
    return typeface;
}

// ---------------------------------------------------------------------------
// Font cache

Rzt2dFontCacheEntry *Rzt2dTypefaceFind(const RzChar *name) {
    // A name already in the list gives the shared entry, which the cache keeps owning. Only
    // successful loads are entered, so a name that failed is tried again on the next call.
    Rzt2dToolkitState *state = Rzt2dState();
    RzStringRoutineTable *str = Str();
    if (!name || !state->fontCachePool) return nullptr;
    for (Rzt2dFontCacheEntry *entry = state->fontCache; entry; entry = entry->next) {
        if (str->strcmp(entry->name, name) == 0) return entry;
    }
    if (!state->fontLoader) return nullptr;
    RzChar saved[kSavedImagePathSize];
    // Loading page textures changes the image search path, so its text is copied first and put
    // back afterwards. strncpy writes no terminator when it has to cut, hence the line below.
    str->strncpy(saved, RzPixelImageSearchPath(), kSavedImagePathSize - 1);
    saved[kSavedImagePathSize - 1] = 0;
    Rzt2dTypeface *typeface = state->fontLoader(name);
    RzPixelImageSetSearchPath(saved);
    if (!typeface) return nullptr;

    Rzt2dFontCacheEntry *entry = static_cast<Rzt2dFontCacheEntry *>(RzEntryPoolAlloc(state->fontCachePool, kObjectHint));
    const size_t length = str->strlen(name);
    RzChar *copy = entry ? static_cast<RzChar *>(RzMalloc(length + 1, kObjectHint)) : nullptr;
    // copy is null when either allocation failed. The typeface is in no list yet, so it has to be
    // destroyed here.
    if (!copy) {
        if (entry) RzEntryPoolFree(state->fontCachePool, entry);
        Rzt2dTypefaceDestroy(typeface);
        // A failed pool entry has raised this already, a failed copy not.
        return RzErrorNull<Rzt2dFontCacheEntry>(RZ_ERR_NO_MEMORY);
    }
    std::memcpy(copy, name, length + 1);
    entry->name = copy;
    entry->typeface = typeface;
    entry->next = state->fontCache;
    state->fontCache = entry;
    return entry;
}

// Puts a finished typeface into the cache under its own copy of the name, for example one from
// Rzt2dTypefaceReadStream. On success the cache owns the typeface and Rzt2dFontModuleClose
// destroys it. On null, which includes a name already taken, it stays with the caller.
Rzt2dFontCacheEntry *Rzt2dTypefaceEnter(const RzChar *name, Rzt2dTypeface *typeface) {
    Rzt2dToolkitState *state = Rzt2dState();
    RzStringRoutineTable *str = Str();
    if (!state->fontCachePool) return RzErrorNull<Rzt2dFontCacheEntry>(RZ_ERR_BAD_STATE);
    if (!name || !typeface) return nullptr;
    for (Rzt2dFontCacheEntry *entry = state->fontCache; entry; entry = entry->next) {
        if (str->strcmp(entry->name, name) == 0) return nullptr;
    }
    Rzt2dFontCacheEntry *entry = static_cast<Rzt2dFontCacheEntry *>(RzEntryPoolAlloc(state->fontCachePool, kObjectHint));
    const size_t length = str->strlen(name);
    RzChar *copy = entry ? static_cast<RzChar *>(RzMalloc(length + 1, kObjectHint)) : nullptr;
    if (!copy) {
        if (entry) RzEntryPoolFree(state->fontCachePool, entry);
        return RzErrorNull<Rzt2dFontCacheEntry>(RZ_ERR_NO_MEMORY);
    }
    std::memcpy(copy, name, length + 1);
    entry->name = copy;
    entry->typeface = typeface;
    entry->next = state->fontCache;
    state->fontCache = entry;
    return entry;
}

// ---------------------------------------------------------------------------
// Typeface stream

static bool ReadInt32(RzByteStream *stream, RzInt32 *value) { return RzByteStreamReadInt32(stream, value) != nullptr; }
static bool ReadReal(RzByteStream *stream, RzReal *value) { return RzByteStreamReadReal(stream, value) != nullptr; }

static bool ReadOutlineGlyph(RzByteStream *stream, Rzt2dGlyph *glyph) {
    RzInt32 ignored, tag;
    if (!ReadInt32(stream, &ignored) || !ReadReal(stream, &glyph->advance) || !ReadInt32(stream, &tag)) return false;
    if (tag == 5) {
        if (!RzByteStreamSeekChunk(stream, RZT2D_CHUNK_PATH, nullptr, nullptr)) return false;
        // The path is stored in the glyph before the next integer is read, so that a stream ending
        // here still has it freed with the typeface.
        glyph->path = Rzt2dPathStreamRead(stream);
        if (!glyph->path || !ReadInt32(stream, &ignored)) return false;
    }
    return ReadInt32(stream, &ignored);
}

static bool ReadBitmapGlyph(RzByteStream *stream, Rzt2dGlyph *glyph) {
    // Five reals of 4 bytes and one byte for the page number make 21.
    RzUInt8 raw[21];
    if (!RzByteStreamReadRequired(stream, raw, sizeof raw)) return false;
    glyph->uL = RzLoadLEReal(raw);
    glyph->vT = RzLoadLEReal(raw + 4);
    glyph->uR = RzLoadLEReal(raw + 8);
    glyph->vB = RzLoadLEReal(raw + 12);
    glyph->advance = RzLoadLEReal(raw + 16);
    glyph->pageIndex = raw[20];
    // ReadPages uses this number as an index into the page table, so it is bounded before the
    // glyph is accepted.
    return glyph->pageIndex < RZT2D_TYPEFACE_PAGES;
}

static bool ReadPages(RzByteStream *stream, Rzt2dTypeface *typeface) {
    RzInt32 count;
    if (!ReadInt32(stream, &count) || count < 0 || count > RZT2D_TYPEFACE_PAGES) return false;
    for (RzInt32 p = 0; p < count; ++p) {
        RzChar name[RZT2D_TYPEFACE_PAGE_NAME_SIZE + 1];
        if (!RzByteStreamReadRequired(stream, name, RZT2D_TYPEFACE_PAGE_NAME_SIZE)) return false;
        name[RZT2D_TYPEFACE_PAGE_NAME_SIZE] = 0;
        PageLoading loading;
        typeface->pages[p] = RzNamedTextureLoad(name, nullptr);
        if (!typeface->pages[p]) return false;
    }
    // The glyphs come before the pages in the stream, so their page numbers can become pointers
    // only now. A number at or beyond count meets a null entry and fails the read.
    for (RzInt32 i = 0; i < RzGrowArrayCount(typeface->glyphs); ++i) {
        Rzt2dGlyph *glyph = GlyphAt(typeface, i);
        glyph->page = typeface->pages[glyph->pageIndex];
        if (!glyph->page || !glyph->page->raster) return false;
    }
    return true;
}

// Reads the header, the code tables and the glyphs in stream order, then the pages of a bitmap
// typeface. It returns false at the first bad value without cleaning up, since
// Rzt2dTypefaceReadStream destroys the partial typeface; allocations are therefore attached to the
// typeface before they are filled.
static bool ReadTypefaceBody(RzByteStream *stream, Rzt2dTypeface *typeface) {
    RzUInt32 version;
    RzInt32 glyphCount, highCount;
    if (!RzByteStreamReadUInt32(stream, &version) || (version >> 24) == 0) return false;
    RzInt32 kind;
    if (!ReadInt32(stream, &kind) || !ReadReal(stream, &typeface->height) || !ReadReal(stream, &typeface->baseline) ||
        !ReadReal(stream, &typeface->intergap) || !RzByteStreamReadUInt32(stream, &typeface->flags) ||
        !ReadInt32(stream, &typeface->highFirst) || !ReadInt32(stream, &glyphCount) ||
        !ReadInt32(stream, &highCount)) {
        return false;
    }
    typeface->kind = kind;
    // Counts are those of 16-bit tables.
    if (glyphCount < 0 || glyphCount > 0x8000 || highCount < 0 || highCount > kCodeLimit) return false;
    // A high table covers codes from 128 up to the 16-bit limit: any other
    // first code would send the glyph lookup outside the table.
    if (highCount > 0 &&
        (typeface->highFirst < RZT2D_TYPEFACE_LOW_CODES || typeface->highFirst > kCodeLimit - highCount))
        return false;
    if (highCount > 0) {
        typeface->highCodes = static_cast<RzInt16 *>(RzMalloc(sizeof(RzInt16) * highCount, kObjectHint));
        if (!typeface->highCodes) return false;
        typeface->highCount = highCount;
        for (RzInt32 i = 0; i < highCount; ++i) {
            RzUInt16 entry;
            if (!RzByteStreamReadUInt16(stream, &entry)) return false;
            typeface->highCodes[i] = static_cast<RzInt16>(entry);
        }
    }
    for (RzInt16 &entry : typeface->lowCodes) {
        RzUInt16 value;
        if (!RzByteStreamReadUInt16(stream, &value)) return false;
        entry = static_cast<RzInt16>(value);
    }
    // Every table entry names a glyph of the stream or none.
    for (RzInt32 i = 0; i < RZT2D_TYPEFACE_LOW_CODES + highCount; ++i) {
        const RzInt16 entry = i < RZT2D_TYPEFACE_LOW_CODES ? typeface->lowCodes[i]
                                                          : typeface->highCodes[i - RZT2D_TYPEFACE_LOW_CODES];
        // glyphCount is still only a promise here, but a glyph that cannot be read fails the whole
        // typeface, so accepted entries do have their glyph.
        if (entry < -1 || entry >= glyphCount) return false;
    }
    for (RzInt32 i = 0; i < glyphCount; ++i) {
        Rzt2dGlyph *glyph = static_cast<Rzt2dGlyph *>(RzGrowArrayPush(typeface->glyphs, kObjectHint));
        if (!glyph) return false;
        *glyph = Rzt2dGlyph{};
        // Any kind other than the bitmap one is read as outlines, and the choice of renderer below
        // uses the same test, so that data and renderer agree.
        const bool read = kind != RZT2D_TYPEFACE_BITMAP ? ReadOutlineGlyph(stream, glyph) : ReadBitmapGlyph(stream, glyph);
        if (!read) return false;
    }
    typeface->glyphCount = glyphCount;
    if (kind != RZT2D_TYPEFACE_BITMAP) {
        typeface->renderer = Rzt2dTypefaceShowOutline;
        return true;
    }
    typeface->renderer = Rzt2dTypefaceShowBitmap;
    return ReadPages(stream, typeface);
}

// The typeface returned is in no cache; the caller owns it until Rzt2dTypefaceEnter accepts it or
// Rzt2dTypefaceDestroy frees it.
Rzt2dTypeface *Rzt2dTypefaceReadStream(RzByteStream *stream) {
    Rzt2dTypeface *typeface = Rzt2dTypefaceNew();
    if (!typeface) return nullptr;
    if (!ReadTypefaceBody(stream, typeface)) {
        Rzt2dTypefaceDestroy(typeface);
        return nullptr;
    }
    return typeface;
}

// ---------------------------------------------------------------------------
// Module

RzBool Rzt2dFontModuleOpen(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    state->fontPool = RzEntryPoolNew(sizeof(Rzt2dTypeface), kFontPoolBlock, alignof(Rzt2dTypeface), kFontPoolHint);
    state->fontCachePool =
        RzEntryPoolNew(sizeof(Rzt2dFontCacheEntry), kCachePoolBlock, alignof(Rzt2dFontCacheEntry), kCachePoolHint);
    state->fontSearchPath = static_cast<RzChar *>(RzMalloc(RZT2D_FONT_SEARCH_PATH_SIZE, kPathBufferHint));
    if (!state->fontPool || !state->fontCachePool || !state->fontSearchPath) {
        Rzt2dFontModuleClose();
        return RZ_FALSE;
    }
    state->fontSearchPathSize = RZT2D_FONT_SEARCH_PATH_SIZE;
    std::memcpy(state->fontSearchPath, RZT2D_FONT_SEARCH_PATH, sizeof RZT2D_FONT_SEARCH_PATH);
    // Quad k covers vertices 4k to 4k + 3 as two triangles that share the diagonal from bottom
    // left to top right: quad 1 gives 4, 6, 7 and 4, 7, 5. The list never changes afterwards, so
    // bitmap batches only pass how many indices they use.
    for (RzInt32 k = 0; k < RZT2D_QUAD_INDEX_COUNT / 6; ++k) {
        const RzUInt16 base = static_cast<RzUInt16>(4 * k);
        const RzUInt16 quad[6] = {base, static_cast<RzUInt16>(base + 2), static_cast<RzUInt16>(base + 3),
                                  base, static_cast<RzUInt16>(base + 3), static_cast<RzUInt16>(base + 1)};
        for (RzInt32 i = 0; i < 6; ++i) state->quadIndexList[6 * k + i] = quad[i];
    }
    state->fontCache = nullptr;
    state->fontDictionary = RzTextureDictionaryNew();
    state->codeScratch = nullptr;
    state->codeScratchCapacity = 0;
    // Rzt2dTypefaceFind loads through this pointer, so replacing it changes where fonts that are
    // not cached come from.
    state->fontLoader = Rzt2dTypefaceLoadMetrics;
    return RZ_TRUE;
}

// The order matters. Cached typefaces go first, because destroying them releases page textures and
// returns records to the font pool; the dictionary and the pools follow. Typefaces outside the
// cache must be destroyed before this call. The cleared pool pointers make Rzt2dTypefaceNew and
// Rzt2dTypefaceFind return null afterwards.
void Rzt2dFontModuleClose(void) {
    Rzt2dToolkitState *state = Rzt2dState();
    while (Rzt2dFontCacheEntry *entry = state->fontCache) {
        // The list moves on before the entry is freed, since next is read from the entry itself.
        state->fontCache = entry->next;
        RzEngineFree(entry->name);
        Rzt2dTypefaceDestroy(entry->typeface);
        RzEntryPoolFree(state->fontCachePool, entry);
    }
    if (state->fontDictionary) RzTextureDictionaryDelete(state->fontDictionary);
    state->fontDictionary = nullptr;
    RzEntryPoolDelete(state->fontPool);
    state->fontPool = nullptr;
    RzEntryPoolDelete(state->fontCachePool);
    state->fontCachePool = nullptr;
    if (state->codeScratch) RzEngineFree(state->codeScratch);
    state->codeScratch = nullptr;
    state->codeScratchCapacity = 0;
    if (state->fontSearchPath) RzEngineFree(state->fontSearchPath);
    state->fontSearchPath = nullptr;
    state->fontSearchPathSize = 0;
    state->fontLoader = nullptr;
}
