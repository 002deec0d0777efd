// 2D fonts ("typefaces"): bitmap typefaces, whose glyphs are rectangles on
// up to four texture pages, and outline typefaces, whose glyphs are paths
// stroked with a brush. A typeface is loaded by name from a text metrics
// file ("METRICS1", "METRICS2" or "METRICS3", extension ".met") found along
// the font search path, or read from a stream; loaded typefaces are kept in
// a font cache by name. Strings are runs of 8-bit codes, or of 16-bit codes
// (low byte first) for typefaces with codes of 128 and more, ending with a
// zero code.
#ifndef FONT_H
#define FONT_H

#include "rztypes.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"
#include "plcore/bavector.h"

struct RzNamedTexture;
struct Rzt2dPath;
struct Rzt2dBrush;
struct Rzt2dTypeface;

#define RZT2D_TYPEFACE_BITMAP 0
#define RZT2D_TYPEFACE_OUTLINE 1
// Typeface flags.
#define RZT2D_TYPEFACE_WIDE 0x2u  // some code is 128 or more: strings are 16-bit
#define RZT2D_TYPEFACE_PAGES 4
#define RZT2D_TYPEFACE_LOW_CODES 128
// Bytes of a page name in a typeface stream.
#define RZT2D_TYPEFACE_PAGE_NAME_SIZE 32
// Bytes of the font search path buffer, and the path it starts with.
#define RZT2D_FONT_SEARCH_PATH_SIZE 81
#define RZT2D_FONT_SEARCH_PATH "fonts\\"

struct Rzt2dGlyph {
    RzReal advance;         // in units of the height
    RzNamedTexture *page;   // bitmap glyphs: the page texture (not counted: the typeface holds it)
    RzReal uL, vT, uR, vB;  // texture rectangle: left and right u, top and bottom v
    Rzt2dPath *path;        // outline glyphs: the locked outline, or null
    RzUInt8 pageIndex;
};

// Draws a string with its baseline origin at the anchor, glyph cells
// `height` units tall. Returns the typeface.
typedef Rzt2dTypeface *(*Rzt2dTypefaceRenderer)(Rzt2dTypeface *typeface, const RzChar *string, RzReal height,
                                               RzV2d *anchor, Rzt2dBrush *brush);

struct Rzt2dTypeface {
    RzInt32 kind;      // RZT2D_TYPEFACE_BITMAP or _OUTLINE
    RzReal height;     // glyph cell height (pixels for bitmap metrics files, 1 for outlines)
    RzReal baseline;   // from the cell's bottom, as a fraction of the height
    RzReal intergap;   // extra advance after every glyph, as a fraction of the height
    RzUInt32 flags;    // RZT2D_TYPEFACE_*
    RzNamedTexture *pages[RZT2D_TYPEFACE_PAGES];  // one reference each
    RzInt16 lowCodes[RZT2D_TYPEFACE_LOW_CODES];    // glyph of codes 0..127, -1 none
    RzInt32 highFirst;  // code of highCodes[0]
    RzInt32 highCount;
    RzInt16 *highCodes;  // glyph of codes highFirst.., -1 none; null when empty
    RzInt32 glyphCount;
    RzGrowArray *glyphs;  // of Rzt2dGlyph
    Rzt2dTypefaceRenderer renderer;
};

struct Rzt2dFontCacheEntry {
    RzChar *name;  // own copy
    Rzt2dTypeface *typeface;
    Rzt2dFontCacheEntry *next;
};

// The font module: typeface and cache pools, the search path "fonts\", the
// quad index list, an empty cache, the font texture dictionary, the loader
// hook. Open returns 0 when a pool or the path cannot be made (nothing is
// left then). Close destroys every cached typeface, the dictionary (with its
// textures), the pools, the code scratch and the path.
RzBool Rzt2dFontModuleOpen(void);
void Rzt2dFontModuleClose(void);

// An empty outline typeface: height 1, no glyphs, every code without one,
// the bitmap renderer. Null when the module is not open (0x80000001) or
// memory ran out.
Rzt2dTypeface *Rzt2dTypefaceNew(void);
// Destroys the glyph paths and arrays, releases the pages, frees the record.
// 0 for null.
RzBool Rzt2dTypefaceDestroy(Rzt2dTypeface *typeface);
// The cache entry of the name (case-sensitive); else the typeface the loader
// hook makes of it (the image search path is kept across the load) is cached
// under the name, newest first. Null when nothing loads.
Rzt2dFontCacheEntry *Rzt2dTypefaceFind(const RzChar *name);
// Enters a typeface into the cache under a copy of the name, at the front,
// unless the name (case-sensitive) is listed already. The new entry, which
// owns the typeface from then on (destroyed when the module closes); null
// when the name is null or listed, the module is not open (0x80000001) or
// memory ran out (0x80000013): the typeface stays the caller's then.
Rzt2dFontCacheEntry *Rzt2dTypefaceEnter(const RzChar *name, Rzt2dTypeface *typeface);
// The default loader hook: the first of search path entry + name + ".met"
// that opens, read by the reader its first line names. Null when no file
// opens, the first line names no format or the reader fails.
Rzt2dTypeface *Rzt2dTypefaceLoadMetrics(const RzChar *name);
// A typeface from a stream positioned at its body. Null on a short read, a
// version word with a zero top byte, inconsistent glyph indices or page
// numbers, a page texture that does not load or a failed allocation
// (nothing is left then).
Rzt2dTypeface *Rzt2dTypefaceReadStream(RzByteStream *stream);

// Flag RZT2D_TYPEFACE_WIDE.
RzBool Rzt2dTypefaceIsWide(const Rzt2dTypeface *typeface);
// height × Σ (advance + intergap) over the codes of the string that have a
// glyph.
RzReal Rzt2dTypefaceStringWidth(const Rzt2dTypeface *typeface, const RzChar *string, RzReal height);
// The two renderers: outline glyphs stroked with the brush (the anchor
// stays), bitmap glyphs as textured quads coloured by the brush's gradient
// across the string, in batches of up to 64 (the anchor moves past the
// string).
Rzt2dTypeface *Rzt2dTypefaceShowOutline(Rzt2dTypeface *typeface, const RzChar *string, RzReal height, RzV2d *anchor,
                                        Rzt2dBrush *brush);
Rzt2dTypeface *Rzt2dTypefaceShowBitmap(Rzt2dTypeface *typeface, const RzChar *string, RzReal height, RzV2d *anchor,
                                       Rzt2dBrush *brush);
// Draws through the typeface's renderer.
inline Rzt2dTypeface *Rzt2dTypefaceShow(Rzt2dTypeface *typeface, const RzChar *string, RzReal height, RzV2d *anchor,
                                        Rzt2dBrush *brush) {
    return typeface->renderer(typeface, string, height, anchor, brush);
}

// The glyph of a code, or null.
Rzt2dGlyph *Rzt2dTypefaceGlyph(const Rzt2dTypeface *typeface, RzInt32 code);

#endif
