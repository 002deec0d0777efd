// Palette quantiser: colour tree, box splitting and matching.
#include "palquant.h"

#include <cstring>

#include "baimage.h"
#include "plcore/baerr.h"

// Reduces the colours of one or more images to a palette and maps pixels to its entries. Colours
// gather as weighted moments in the leaves of a 16-way tree, one leaf per small cell of red,
// green, blue and alpha. Making the palette completes the moments once, then gives every leaf its
// own entry if they fit, or else splits the colour space into boxes. The chosen index is stored in
// the leaves, where matching reads it. The order is therefore init, add images, make the palette,
// match, destroy; no image can be added once a palette was made.
static const RzMemoryHint kNodeHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x411);
static const RzUInt32 kNodesPerBlock = 1024;
static const RzInt32 kDepth = RZ_PALQUANT_TREE_DEPTH;
static const RzInt32 kCells = 1 << RZ_PALQUANT_TREE_DEPTH;  // cell coordinates per axis
// Selects the low bits that a cell coordinate drops. With 6 levels that is the lowest 2 bits, mask
// 3: byte 203 lies in cell 50 with residue 3.
static const RzUInt32 kResidueMask = (1u << (8 - RZ_PALQUANT_TREE_DEPTH)) - 1;

static const RzReal kByteToUnit = 0.003921569f;
// Weights of red, green, blue and alpha in the colour distance.
static const RzReal kScale[4] = {0.5093697f, 1.0f, 0.19420783f, 1.0f};
// Their inverses, and the factor that turns a unit value back into a byte.
static const RzReal kUnscale[4] = {1.9632107f, 1.0f, 5.1491227f, 1.0f};
static const RzReal kUnitToByte = 255.99f;

// spread[v] has bit 5 - j of the 6-bit value v at bit 4j, so that one
// channel's bits land one per nibble, most significant first.
static RzUInt32 spreadTable[1 << RZ_PALQUANT_TREE_DEPTH];

// Must run before the first ColourKey: with a table of zeros every colour would land in the same
// leaf. Repeated runs write the same values.
static void FillSpreadTable(void) {
    for (RzUInt32 v = 0; v < static_cast<RzUInt32>(kCells); ++v) {
        RzUInt32 spread = 0;
        for (RzInt32 j = 0; j < kDepth; ++j) {
            // For example, v = 40 is 101000 in binary; its set bits are met at j = 0 and j = 2,
            // which gives 0x101.
            spread |= ((v >> (kDepth - 1 - j)) & 1u) << (4 * j);
        }
        spreadTable[v] = spread;
    }
}

// Key of a colour: nibble k (lowest first) is the child number at level k,
// red × 8 + green × 4 + blue × 2 + alpha.
static RzUInt32 ColourKey(const RzUInt8 *rgba) {
    const RzUInt32 shift = 8 - kDepth;
    // The doublings cannot carry into the next nibble, as each nibble holds 0 or 1 per channel and
    // the sum is at most 15. Opaque red (255, 0, 0, 255) gives 8 + 1 at each level, so its key is
    // 0x999999.
    return ((spreadTable[rgba[0] >> shift] * 2 + spreadTable[rgba[1] >> shift]) * 2 + spreadTable[rgba[2] >> shift]) *
               2 +
           spreadTable[rgba[3] >> shift];
}

// Moments are kept in this weighted unit scale, so plain squared distances between them already
// carry the channel weights. Colour undoes the scaling.
static RzReal Scaled(RzUInt32 value, RzInt32 channel) {
    return static_cast<RzReal>(value) * kByteToUnit * kScale[channel];
}

// Sums are weight times colour, and the variance is the total weighted squared deviation from the
// mean, not divided by the weight. That is why variances of separate sets can be added in Merge.
static void ClearMoments(RzPaletteQuantMoments *m) {
    m->weight = 0.0f;
    for (RzReal &sum : m->sums) {
        sum = 0.0f;
    }
    m->variance = 0.0f;
    m->index = 0;
}

// Squared distance of the means of two sets of moments (both weights > 0).
static RzReal MeanDistance2(const RzReal *sumsA, RzReal weightA, const RzReal *sumsB, RzReal weightB) {
    RzReal d2 = 0.0f;
    for (RzInt32 c = 0; c < 4; ++c) {
        const RzReal d = sumsA[c] / weightA - sumsB[c] / weightB;
        d2 += d * d;
    }
    return d2;
}

// A := A ∪ B.
static void Merge(RzPaletteQuantMoments *a, const RzPaletteQuantMoments *b) {
    RzReal variance = a->variance + b->variance;
    // An empty set has no mean, and dividing by its weight would fail. Otherwise the distance
    // between the means adds to the spread: two sets of weight 1 with means 0.2 apart add 0.04 / 2
    // = 0.02. This has to be worked out before the sums and weight of a change below.
    if (a->weight > 0.0f && b->weight > 0.0f) {
        variance += MeanDistance2(a->sums, a->weight, b->sums, b->weight) / (1.0f / a->weight + 1.0f / b->weight);
    }
    a->variance = variance;
    for (RzInt32 c = 0; c < 4; ++c) {
        a->sums[c] += b->sums[c];
    }
    a->weight += b->weight;
}

// ---------------------------------------------------------------------------
// Tree

static void FreeChildren(RzEntryPool *pool, RzPaletteQuantNode *node) {
    // Frees bottom-up, and clears the slot in the parent through the reference. The node passed in
    // is not freed itself, since the root is part of the quantiser and not of the pool.
    for (RzPaletteQuantNode *&child : node->children) {
        if (child != nullptr) {
            FreeChildren(pool, child);
            RzEntryPoolFree(pool, child);
            child = nullptr;
        }
    }
}

RzBool RzPaletteQuantInit(RzPaletteQuantizer *quantiser) {
    if (quantiser == nullptr) {
        return RzErrorFalse(RZ_ERR_NULL_ARGUMENT);
    }
    // Forgets any earlier tree without freeing it, so a quantiser in use has to be destroyed
    // before it is set up again.
    std::memset(quantiser, 0, sizeof *quantiser);
    FillSpreadTable();
    quantiser->pool = RzEntryPoolNew(sizeof(RzPaletteQuantNode), kNodesPerBlock, 0, kNodeHint);
    // On failure the pool stays null, which makes RzPaletteQuantAddImage refuse and
    // RzPaletteQuantDestroy return at once.
    return quantiser->pool != nullptr ? RZ_TRUE : RZ_FALSE;
}

void RzPaletteQuantDestroy(RzPaletteQuantizer *quantiser) {
    if (quantiser == nullptr || quantiser->pool == nullptr) {
        return;
    }
    FreeChildren(quantiser->pool, &quantiser->root);
    RzEntryPoolDelete(quantiser->pool);
    quantiser->pool = nullptr;
}

// The leaf of a colour, made with its path when missing; null when a node
// cannot be allocated.
static RzPaletteQuantNode *LeafFor(RzPaletteQuantizer *quantiser, RzUInt32 key) {
    RzPaletteQuantNode *node = &quantiser->root;
    for (RzInt32 level = 0; level < kDepth; ++level, key >>= 4) {
        // A reference to the slot, so that assigning a new node also links it into its parent.
        RzPaletteQuantNode *&child = node->children[key & 15u];
        if (child == nullptr) {
            child = static_cast<RzPaletteQuantNode *>(RzEntryPoolAlloc(quantiser->pool, kNodeHint));
            if (child == nullptr) {
                // Nodes already made for this path stay linked and are freed with the tree.
                return RzErrorNull<RzPaletteQuantNode>(RZ_ERR_NO_MEMORY);
            }
            // New nodes need null children and zero moments, because Accumulate adds to what is
            // there.
            std::memset(child, 0, sizeof *child);
        }
        node = child;
    }
    return node;
}

static void Accumulate(RzPaletteQuantNode *leaf, const RzUInt8 *rgba, RzReal weight) {
    RzReal squares = 0.0f;
    for (RzInt32 c = 0; c < 4; ++c) {
        // Just the residue is summed; the part shared by the whole cell is added once in Finish.
        // The small terms keep more of the float precision when many pixels fall into one leaf.
        const RzReal residue = Scaled(rgba[c] & kResidueMask, c);
        leaf->moments.sums[c] += weight * residue;
        squares += residue * residue;
    }
    leaf->moments.weight += weight;
    // Until Finish runs, a leaf's variance field holds the weighted sum of squares and not a
    // variance.
    leaf->moments.variance += weight * squares;
}

static bool AddColour(RzPaletteQuantizer *quantiser, const RzUInt8 *rgba, RzReal weight) {
    RzPaletteQuantNode *leaf = LeafFor(quantiser, ColourKey(rgba));
    if (leaf == nullptr) {
        return false;
    }
    Accumulate(leaf, rgba, weight);
    return true;
}

// The colour of pixel x of a row: the pixel itself for depth 32, else the
// palette entry of its index (a 4-bit index uses the low nibble only).
static const RzUInt8 *PixelColour(const RzPixelImage *image, const RzUInt8 *row, RzInt32 x) {
    if (image->depth == 32) {
        return row + 4 * x;
    }
    const RzUInt32 mask = image->depth == 4 ? 15u : 255u;
    // Indexed images hold one index per byte even at 4 bits, so x addresses the byte directly;
    // masking keeps the high nibble from reaching beyond 16 entries.
    return image->palette + 4 * (row[x] & mask);
}

static bool ImageReadable(const RzPixelImage *image) {
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
        return false;
    }
    // Rows are stepped by the stride, so a stride shorter than a row would make the last row run
    // past the pixels.
    if (image->pixels == nullptr || image->stride < RzPixelImageRowBytes(image)) {
        return false;
    }
    return image->depth == 32 || image->palette != nullptr;
}

RzPaletteQuantizer *RzPaletteQuantAddImage(RzPaletteQuantizer *quantiser, const RzPixelImage *image,
                                           RzReal weight) {
    // After Finish the leaves hold true variances and full sums; residues and squares added on top
    // would mix two meanings.
    if (quantiser == nullptr || image == nullptr || quantiser->pool == nullptr || quantiser->finished) {
        return nullptr;
    }
    // An image of another depth is passed over and counts as success, whereas one of a known depth
    // without usable pixels or palette fails below.
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
        return quantiser;
    }
    if (!ImageReadable(image)) {
        return nullptr;
    }
    for (RzInt32 y = 0; y < image->height; ++y) {
        const RzUInt8 *row = image->pixels + static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(y);
        for (RzInt32 x = 0; x < image->width; ++x) {
            // Each pixel adds the full weight, so larger images count for more. On failure the
            // pixels already added stay in the tree.
            if (!AddColour(quantiser, PixelColour(image, row, x), weight)) {
                return nullptr;
            }
        }
    }
    return quantiser;
}

// Turns leaf sums of squares into variances and residue sums into full
// colour sums, and gives every inner node the merge of its children.
static void Finish(RzPaletteQuantNode *node, RzInt32 level, const RzUInt32 *base) {
    RzPaletteQuantMoments *m = &node->moments;
    if (level == kDepth) {
        RzReal variance = 0.0f;
        // The variance is the sum of squares less the squared sums over the weight. Two pixels of
        // weight 1 with scaled residues 0 and 0.01 in one channel give 0.0001 - 0.0001 / 2 =
        // 0.00005. Working on residues is enough, as moving all colours by the same base leaves
        // the variance unchanged.
        if (m->weight > 0.0f) {
            RzReal sums2 = 0.0f;
            for (RzReal sum : m->sums) {
                sums2 += sum * sum;
            }
            variance = m->variance - sums2 / m->weight;
        }
        // Rounding can push a tiny variance below zero, so it is held at 0.
        m->variance = variance > 0.0f ? variance : 0.0f;
        for (RzInt32 c = 0; c < 4; ++c) {
            // Adds the cell's corner once per unit of weight. A second run would add it again,
            // which the finished flag prevents.
            m->sums[c] += m->weight * Scaled(base[c], c);
        }
        return;
    }
    ClearMoments(m);
    for (RzUInt32 i = 0; i < 16; ++i) {
        RzPaletteQuantNode *child = node->children[i];
        if (child == nullptr) {
            continue;
        }
        // Level 0 decides bit 7 of each channel and level 5 bit 2. Byte 200 is thus rebuilt as 128
        // + 64 + 8 on the way down, and the lowest two bits of the base stay 0.
        const RzUInt32 bit = 7u - static_cast<RzUInt32>(level);
        const RzUInt32 childBase[4] = {base[0] | ((i >> 3) & 1u) << bit, base[1] | ((i >> 2) & 1u) << bit,
                                       base[2] | ((i >> 1) & 1u) << bit, base[3] | (i & 1u) << bit};
        // The child has to be finished first, because Merge reads its final variance and sums.
        Finish(child, level + 1, childBase);
        Merge(m, &child->moments);
    }
}

// Counts occupied cells and not distinct colours: two colours that differ just in their lowest 2
// bits share a leaf.
static RzInt32 CountLeaves(const RzPaletteQuantNode *node, RzInt32 level) {
    if (level == kDepth) {
        return 1;
    }
    RzInt32 count = 0;
    for (const RzPaletteQuantNode *child : node->children) {
        if (child != nullptr) {
            count += CountLeaves(child, level + 1);
        }
    }
    return count;
}

static void Colour(RzUInt8 *rgba, const RzPaletteQuantMoments *m) {
    for (RzInt32 c = 0; c < 4; ++c) {
        RzReal value = 0.0f;
        if (m->weight > 0.0f) {
            value = m->sums[c] / m->weight * kUnscale[c] * kUnitToByte;
        }
        // The limit comes before the cast because converting a float outside the integer's range
        // is undefined. Zero or negative values give 0, and an empty set therefore becomes (0, 0,
        // 0, 0).
        RzInt32 byte = value > 0.0f ? static_cast<RzInt32>(value < 256.0f ? value : 256.0f) : 0;
        rgba[c] = static_cast<RzUInt8>(byte > 255 ? 255 : byte);
    }
}

// Numbers the leaves in tree order and writes their colours.
static void NumberLeaves(RzPaletteQuantNode *node, RzInt32 level, RzUInt8 *palette, RzInt32 *next) {
    // Writes without a bound of its own; RzPaletteQuantMakePalette calls it after checking that
    // the leaves fit the palette.
    if (level == kDepth) {
        node->moments.index = *next;
        Colour(palette + 4 * *next, &node->moments);
        ++*next;
        return;
    }
    for (RzPaletteQuantNode *child : node->children) {
        if (child != nullptr) {
            NumberLeaves(child, level + 1, palette, next);
        }
    }
}

// ---------------------------------------------------------------------------
// Boxes

enum BoxOverlap { kOutside, kInside, kPartial };

// How a node's cells (from lo, 2^(6 - level) wide on each axis) lie
// against the box.
static BoxOverlap Overlap(const RzPaletteQuantBox &box, const RzInt32 *lo, RzInt32 level) {
    const RzInt32 width = 1 << (kDepth - level);
    bool inside = true;
    for (RzInt32 c = 0; c < 4; ++c) {
        // Ranges include their lower end and exclude the upper. At level 2 a node is 16 cells
        // wide: one at 16 covers 16 to 31, so it is outside a box of 0 to 16 and partly inside one
        // of 0 to 24.
        const RzInt32 hi = lo[c] + width;
        if (hi <= box.minimum[c] || lo[c] >= box.maximum[c]) {
            return kOutside;
        }
        if (lo[c] < box.minimum[c] || hi > box.maximum[c]) {
            inside = false;
        }
    }
    return inside ? kInside : kPartial;
}

static void ChildCorner(RzInt32 *childLo, const RzInt32 *lo, RzUInt32 i, RzInt32 level) {
    // The child number is unpacked in the bit order of ColourKey. At level 0 the shift is 5, so
    // child 9 moves the corner by 32 in red and in alpha.
    const RzInt32 shift = kDepth - 1 - level;
    childLo[0] = lo[0] + (static_cast<RzInt32>((i >> 3) & 1u) << shift);
    childLo[1] = lo[1] + (static_cast<RzInt32>((i >> 2) & 1u) << shift);
    childLo[2] = lo[2] + (static_cast<RzInt32>((i >> 1) & 1u) << shift);
    childLo[3] = lo[3] + (static_cast<RzInt32>(i & 1u) << shift);
}

// Merges every cell inside the box; whole subtrees inside it merge at once.
static void GatherMoments(RzPaletteQuantMoments *out, const RzPaletteQuantNode *node, RzInt32 level,
                          const RzInt32 *lo, const RzPaletteQuantBox &box) {
    const BoxOverlap overlap = Overlap(box, lo, level);
    if (overlap == kOutside) {
        return;
    }
    if (overlap == kInside) {
        // Taking an inner node whole is possible because Finish has given it the merge of its
        // children.
        Merge(out, &node->moments);
        return;
    }
    // A leaf does not get here: it is one cell wide and box limits are whole cells, so it lies
    // either inside or outside.
    for (RzUInt32 i = 0; i < 16; ++i) {
        if (node->children[i] != nullptr) {
            RzInt32 childLo[4];
            ChildCorner(childLo, lo, i, level);
            GatherMoments(out, node->children[i], level + 1, childLo, box);
        }
    }
}

static void BoxMoments(RzPaletteQuantMoments *out, const RzPaletteQuantizer *quantiser,
                       const RzPaletteQuantBox &box) {
    ClearMoments(out);
    const RzInt32 origin[4] = {0, 0, 0, 0};
    GatherMoments(out, &quantiser->root, 0, origin, box);
}

static void IndexLeaves(RzPaletteQuantNode *node, RzInt32 level, const RzInt32 *lo, const RzPaletteQuantBox &box,
                        RzInt32 index) {
    if (Overlap(box, lo, level) == kOutside) {
        return;
    }
    // There is no shortcut for a node fully inside as in GatherMoments, because matching reads the
    // index from the leaves and each one has to be written.
    if (level == kDepth) {
        node->moments.index = index;
        return;
    }
    for (RzUInt32 i = 0; i < 16; ++i) {
        if (node->children[i] != nullptr) {
            RzInt32 childLo[4];
            ChildCorner(childLo, lo, i, level);
            IndexLeaves(node->children[i], level + 1, childLo, box, index);
        }
    }
}

// The cheapest cut of the box along one axis, halving the interval instead of
// trying every position. Returns the cost (the box's variance when no cut
// helps) and the cut position.
static RzReal BestCut(const RzPaletteQuantizer *quantiser, const RzPaletteQuantBox &box,
                      const RzPaletteQuantMoments &whole, RzReal boxVariance, RzInt32 axis, RzInt32 *cut) {
    RzReal best = boxVariance;
    RzInt32 lo = box.minimum[axis];
    RzInt32 hi = box.maximum[axis];
    *cut = lo;
    // The midpoint lies strictly between lo and hi, so neither part has zero width. A full axis of
    // 64 cells takes at most 6 trials. An interval one cell wide is not tried at all, and the cost
    // returned is then the box's own variance.
    while (hi - lo > 1) {
        const RzInt32 s = lo + (hi - lo) / 2;
        RzPaletteQuantBox lower = box;
        lower.maximum[axis] = s;
        RzPaletteQuantMoments below;
        BoxMoments(&below, quantiser, lower);
        const RzReal upperWeight = whole.weight - below.weight;
        // Nothing lies below s, so this cut would leave an empty box; a useful one has to be
        // higher. The next test handles an empty upper part the same way.
        if (below.weight <= 0.0f) {
            lo = s;
            continue;
        }
        if (upperWeight <= 0.0f) {
            hi = s;
            continue;
        }
        // The upper part is found by subtraction from the whole, which saves a second walk through
        // the tree.
        RzReal upperSums[4];
        for (RzInt32 c = 0; c < 4; ++c) {
            upperSums[c] = whole.sums[c] - below.sums[c];
        }
        // This is Merge solved for the second set: the variance of the whole, less that of the
        // lower part and less the term for the distance of the means.
        const RzReal upper = whole.variance - below.variance -
                             MeanDistance2(upperSums, upperWeight, below.sums, below.weight) /
                                 (1.0f / below.weight + 1.0f / upperWeight);
        const RzReal cost = below.variance + upper;
        if (cost < best) {
            best = cost;
            *cut = s;
        }
        // The search goes on in the side with more variance, which shrinks that side. Positions
        // skipped this way are not tested, so the result is the best cut among those tried.
        if (upper <= below.variance) {
            hi = s;
        } else {
            lo = s;
        }
    }
    return best;
}

// Splits boxes until n exist or none can be split; returns how many exist.
static RzInt32 SplitBoxes(RzPaletteQuantizer *quantiser, RzInt32 n) {
    RzPaletteQuantBox &first = quantiser->boxes[0];
    for (RzInt32 c = 0; c < 4; ++c) {
        first.minimum[c] = 0;
        first.maximum[c] = kCells;
    }
    // The first box spans all cells, so its moments are those of the root.
    BoxMoments(&quantiser->boxMoments[0], quantiser, first);
    quantiser->boxVariance[0] = quantiser->boxMoments[0].variance;
    RzInt32 boxes = 1;
    while (boxes < n) {
        RzInt32 chosen = -1;
        RzReal largest = 0.0f;
        for (RzInt32 i = 0; i < boxes; ++i) {
            // The strict test leaves out boxes of variance 0: those with a single colour and those
            // retired below. When no other box is left, chosen stays -1 and the splitting ends
            // early.
            if (quantiser->boxVariance[i] > largest) {
                largest = quantiser->boxVariance[i];
                chosen = i;
            }
        }
        if (chosen < 0) {
            break;
        }
        RzPaletteQuantBox &box = quantiser->boxes[chosen];
        RzInt32 bestAxis = 0;
        RzInt32 bestCut = 0;
        RzReal bestCost = 0.0f;
        for (RzInt32 axis = 0; axis < 4; ++axis) {
            RzInt32 cut = 0;
            const RzReal cost =
                BestCut(quantiser, box, quantiser->boxMoments[chosen], quantiser->boxVariance[chosen], axis, &cut);
            // Axis 0 is taken unconditionally to set the first cost; on a tie the earlier axis
            // stays.
            if (axis == 0 || cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestCut = cut;
            }
        }
        // No axis lowers the variance, so the box is retired by setting its entry to 0. Without
        // that the same box would be chosen again forever. Its moments are kept for the final
        // colour.
        if (!(bestCost < quantiser->boxVariance[chosen])) {
            quantiser->boxVariance[chosen] = 0.0f;
            continue;
        }
        RzPaletteQuantBox &added = quantiser->boxes[boxes];
        // The copy has to come before the limits change, since box refers to the array entry
        // itself. A range of 0 to 64 cut at 20 becomes 0 to 20 here and 20 to 64 in the new box,
        // with no cell in both or in neither.
        added = box;
        added.minimum[bestAxis] = bestCut;
        box.maximum[bestAxis] = bestCut;
        // Both halves are gathered afresh from the tree, so rounding errors of the subtraction in
        // BestCut do not carry over into later splits.
        BoxMoments(&quantiser->boxMoments[chosen], quantiser, box);
        quantiser->boxVariance[chosen] = quantiser->boxMoments[chosen].variance;
        BoxMoments(&quantiser->boxMoments[boxes], quantiser, added);
        quantiser->boxVariance[boxes] = quantiser->boxMoments[boxes].variance;
        ++boxes;
    }
    return boxes;
}

RzInt32 RzPaletteQuantMakePalette(RzUInt8 *palette, RzInt32 n, RzPaletteQuantizer *quantiser) {
    if (palette == nullptr || quantiser == nullptr || n <= 0) {
        return 0;
    }
    if (n > RZ_PALQUANT_MAX_COLOURS) {
        n = RZ_PALQUANT_MAX_COLOURS;
    }
    // Finishing happens once; a later call with another n reuses the tree and overwrites the
    // indices in the leaves.
    if (!quantiser->finished) {
        const RzUInt32 base[4] = {0, 0, 0, 0};
        Finish(&quantiser->root, 0, base);
        quantiser->finished = RZ_TRUE;
    }
    std::memset(palette, 0, 4 * static_cast<std::size_t>(n));

    RzInt32 made = 0;
    // If every occupied cell can have an entry, no splitting is needed. An empty tree has 0
    // leaves, takes this branch and yields 0 colours.
    if (CountLeaves(&quantiser->root, 0) <= n) {
        NumberLeaves(&quantiser->root, 0, palette, &made);
    } else {
        // Only the boxes actually made carry colours and indices: when the
        // splitting stops early the remaining entries stay 0.
        made = SplitBoxes(quantiser, n);
        const RzInt32 origin[4] = {0, 0, 0, 0};
        for (RzInt32 i = 0; i < made; ++i) {
            // The boxes do not overlap and together cover the whole space, so every leaf receives
            // exactly one index.
            IndexLeaves(&quantiser->root, 0, origin, quantiser->boxes[i], i);
            Colour(palette + 4 * i, &quantiser->boxMoments[i]);
        }
    }
    // The quantiser keeps its own copy of the entries, for colours that NearestEntry has to look
    // up during matching.
    quantiser->paletteCount = made;
    std::memcpy(quantiser->palette, palette, 4 * static_cast<std::size_t>(made));
    return made;
}

// ---------------------------------------------------------------------------
// Matching

// The palette entry closest to a colour, in the quantiser's own weighting of
// the channels; 0 when no palette was made.
static RzInt32 NearestEntry(const RzPaletteQuantizer *quantiser, const RzUInt8 *rgba) {
    RzInt32 best = 0;
    RzReal bestDistance = 0.0f;
    for (RzInt32 i = 0; i < quantiser->paletteCount; ++i) {
        const RzUInt8 *entry = quantiser->palette + 4 * i;
        RzReal distance = 0.0f;
        for (RzInt32 c = 0; c < 4; ++c) {
            // The bytes are not brought to the unit scale here; that common factor would not
            // change which entry is nearest.
            const RzReal d = (static_cast<RzReal>(rgba[c]) - static_cast<RzReal>(entry[c])) * kScale[c];
            distance += d * d;
        }
        // The first entry sets the starting distance, and on a tie the lower index stays.
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Follows the same path as LeafFor but makes no nodes. A missing node means that no added colour
// fell into this cell, so the palette is searched instead. A leaf that exists gives the index of
// its box, even if another entry happens to be closer.
static RzInt32 MatchColour(const RzPaletteQuantizer *quantiser, const RzUInt8 *rgba) {
    const RzPaletteQuantNode *node = &quantiser->root;
    RzUInt32 key = ColourKey(rgba);
    for (RzInt32 level = 0; level < kDepth; ++level, key >>= 4) {
        node = node->children[key & 15u];
        if (node == nullptr) {
            return NearestEntry(quantiser, rgba);
        }
    }
    return node->moments.index;
}

void RzPaletteQuantMatchImage(RzUInt8 *destination, RzInt32 stride, RzInt32 depth, RzBool pack,
                              const RzPaletteQuantizer *quantiser, const RzPixelImage *image) {
    if (destination == nullptr || quantiser == nullptr || image == nullptr || !ImageReadable(image)) {
        return;
    }
    // Packing applies at depth 4 only; otherwise each index takes a whole byte.
    const bool packed = depth == 4 && pack;
    for (RzInt32 y = 0; y < image->height; ++y) {
        const RzUInt8 *row = image->pixels + static_cast<std::size_t>(image->stride) * static_cast<std::size_t>(y);
        RzUInt8 *out = destination + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
        for (RzInt32 x = 0; x < image->width; ++x) {
            const RzUInt8 index = static_cast<RzUInt8>(MatchColour(quantiser, PixelColour(image, row, x)));
            if (!packed) {
                out[x] = index;
            } else if ((x & 1) == 0) {
                // The even pixel writes the whole byte and so clears the high nibble, which the
                // odd pixel then fills by OR. Indices 3 and 10 become 0xA3, and with an odd width
                // the last high nibble stays 0. Just 4 bits are kept, so a packed image needs a
                // palette of at most 16 entries.
                out[x / 2] = static_cast<RzUInt8>(index & 15u);
            } else {
                out[x / 2] = static_cast<RzUInt8>(out[x / 2] | ((index & 15u) << 4));
            }
        }
    }
}
