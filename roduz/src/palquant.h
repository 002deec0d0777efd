// Palette quantiser: picks up to 16 or 256 colours that serve one or more
// images and rewrites their pixels as indices into them. Colours are bucketed in a
// tree of 6 bits per channel (red, green, blue, alpha); the palette comes
// from the tree's leaves when they are few enough, else from splitting the
// colour space into boxes of least variance.
//
// Calling order: init; add one or more images; make the palette once; match
// each image; destroy.
#ifndef PALQUANT_H
#define PALQUANT_H

#include "rztypes.h"
#include "plcore/bamemory.h"

struct RzPixelImage;

#define RZ_PALQUANT_TREE_DEPTH 6
#define RZ_PALQUANT_MAX_COLOURS 256

// Weight, weighted sums of the scaled channels and the variance (while
// colours are added, a leaf keeps the weighted sum of squares there).
struct RzPaletteQuantMoments {
    RzReal weight;
    RzReal sums[4];
    RzReal variance;
    RzInt32 index;
};

struct RzPaletteQuantNode {
    RzPaletteQuantMoments moments;
    RzPaletteQuantNode *children[16];  // none on leaves
};

// Cell coordinates 0..64 per axis; a box covers minimum <= c < maximum.
struct RzPaletteQuantBox {
    RzInt32 minimum[4];
    RzInt32 maximum[4];
};

struct RzPaletteQuantizer {
    RzPaletteQuantBox boxes[RZ_PALQUANT_MAX_COLOURS];
    RzReal boxVariance[RZ_PALQUANT_MAX_COLOURS];
    RzPaletteQuantMoments boxMoments[RZ_PALQUANT_MAX_COLOURS];
    RzPaletteQuantNode root;
    RzEntryPool *pool;
    // The palette made, kept to match colours that were never added.
    RzInt32 paletteCount;
    RzUInt8 palette[4 * RZ_PALQUANT_MAX_COLOURS];
    RzBool finished;
};

// Sets up the spreading table, the node pool and an empty tree. 1, or 0 when
// the pool cannot be made.
RzBool RzPaletteQuantInit(RzPaletteQuantizer *quantiser);
// Counts the image's colours with the weight: each pixel's own at depth 32,
// each pixel's palette entry at depth 4 or 8 (other depths add nothing). The
// quantiser, or null when a tree node could not be allocated (0x80000013),
// the image has no pixels or palette, or the palette was made already.
RzPaletteQuantizer *RzPaletteQuantAddImage(RzPaletteQuantizer *quantiser, const RzPixelImage *image,
                                           RzReal weight);
// Writes up to n RGBA entries (n at most 256) and returns how many were made;
// the other n entries are 0. Finishes the tree: call it once.
RzInt32 RzPaletteQuantMakePalette(RzUInt8 *palette, RzInt32 n, RzPaletteQuantizer *quantiser);
// Writes each pixel's palette index at the destination (rows at the given
// stride); with depth 4 and the pack flag two indices share a byte, the left
// pixel of each pair taking bits 0-3. A colour that was never added gets the
// nearest palette entry.
void RzPaletteQuantMatchImage(RzUInt8 *destination, RzInt32 stride, RzInt32 depth, RzBool pack,
                              const RzPaletteQuantizer *quantiser, const RzPixelImage *image);
// Frees every node and the pool.
void RzPaletteQuantDestroy(RzPaletteQuantizer *quantiser);

#endif
