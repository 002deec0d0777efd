// World collision queries: a line, a box or a sphere walks the world's BSP
// tree and, in every sector it reaches that has a collision tree, that tree;
// each triangle it touches goes to the caller's callback. Fixed stacks, no
// allocation; the callback may stop the whole query.
#include "rzpcollis.h"

#include "baclump.h"
#include "basector.h"
#include "baworld.h"
#include "rztintsec.h"

namespace {

// Runs two nested walks, the world's splits down to sectors and then a sector's tree down to runs
// of triangle positions. A line carries the fraction of itself still in play and narrows it at the
// splits; a box or sphere carries a mask of the faces that may still cut the subtree, and an empty
// mask lets whole runs skip the walk. The Reporter is shared by both levels: once the callback
// returns null, its stopped flag ends the inner and the outer loops. Node indices are followed
// unchecked, so a tree must have passed RzpCollisTreeValid first.
const RzReal kRangeSlack = 0.00001f;
// Rejects triangles seen from behind, whose determinant is negative, along with edge-on and
// degenerate ones. The determinant grows with the line's length and the triangle's area, so this
// is no pure angle limit.
const RzReal kMinDeterminant = 1e-8f;
// The cube inside a sphere of radius 1 (a little less than 1/sqrt(3)).
const RzReal kInnerCube = 0.57f;

// Enough for the deepest world the reader accepts and the deepest tree the
// tree readers accept: a walk keeps at most one pending sibling per level.
const RzInt32 kWorldStack = RZ_BSP_MAX_DEPTH + 2;
const RzInt32 kTreeStack = RZP_COLLIS_MAX_DEPTH + 2;

// A vector component by the axis byte offset (0 x, 4 y, 8 z).
inline RzReal Axis(const RzV3d &v, RzInt32 axis) { return axis == 0 ? v.x : axis == 4 ? v.y : v.z; }

// Gives the byte offset that Axis expects. Only the left reference is consulted for the axis of a
// split.
inline RzInt32 NodeAxis(const RzpCollisNode &node) { return node.left.axis & RZP_COLLIS_AXIS_MASK; }

// The primitive and data are handed to the callback as they came. Once stopped is set, nothing
// clears it for the rest of the query.
struct Reporter {
    RzpIntersectPrimitive *primitive;
    RzpCollisTriangleCallback callback;
    void *data;
    bool stopped;
};

// A sector without a tree, triangles or positions is passed over silently and does not end the
// query.
bool SectorQueryable(const RzBspSector *sector, const RzpCollisTree *tree) {
    return tree != nullptr && sector->triangles != nullptr && sector->positions != nullptr;
}

// A missing slot and an empty slot both come back as null.
RzpCollisTree *SectorTree(RzBspSector *sector) {
    RzpCollisTree **slot = RzpCollisSectorTreeSlot(sector);
    return slot != nullptr ? *slot : nullptr;
}

// Fills the triangle record of the triangle at a position; the normal is left
// to the caller.
void LoadTriangle(RzBspSector *sector, const RzpCollisTree *tree, RzUInt32 position, RzpCollisTriangle *t) {
    // Leaves speak of positions, and the map turns these into sector triangles: if entry 7 holds
    // 42, position 7 is triangle 42. Without a map the two are the same.
    const RzInt32 index = tree->triangleMap != nullptr ? tree->triangleMap[position] : static_cast<RzInt32>(position);
    const RzPolyTriangle &triangle = sector->triangles[index];
    t->index = index;
    for (int k = 0; k < 3; ++k) {
        // These point into the sector's own positions, so the record is good only while that array
        // stays in place; point is a copy.
        t->vertices[k] = &sector->positions[triangle.vertex[k]];
    }
    t->point = *t->vertices[0];
}

// The unit normal of the triangle's winding; zero when it is degenerate.
void ComputeNormal(RzpCollisTriangle *t) {
    RzV3d e1;
    RzV3d e2;
    RzV3dSub(&e1, t->vertices[1], t->vertices[0]);
    RzV3dSub(&e2, t->vertices[2], t->vertices[0]);
    RzV3dCross(&t->normal, &e1, &e2);
    const RzReal n2 = RzV3dDot(&t->normal, &t->normal);
    // The squared length is tested first so that a triangle without area does not reach the
    // inverse root. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
    if (n2 > 0.0f) {
        RzV3dScale(&t->normal, &t->normal, RzFastInverseSqrt(n2));
    } else {
        RzV3dSet(&t->normal, 0.0f, 0.0f, 0.0f);
    }
}

// False means stop. Leaf and tree walks pass it up, while the world walks look at the stopped flag
// instead.
bool Report(Reporter *r, RzBspSector *sector, RzpCollisTriangle *t, RzReal distance) {
    if (r->callback(r->primitive, sector, t, distance, r->data) == nullptr) {
        r->stopped = true;
    }
    return !r->stopped;
}

// The positions an inner node's leaves span: they start where its leftmost
// leaf starts and stop where its rightmost leaf stops.
void SubtreeRun(const RzpCollisTree *tree, RzpCollisNodeRef ref, RzUInt32 *first, RzUInt32 *end) {
    // Relies on the leaves being numbered from left to right without gaps. If the leftmost leaf
    // starts at 4 and the rightmost is kind 3 at index 10, the run is [4, 13). The step limit ends
    // the descent even if no leaf is met.
    RzpCollisNodeRef left = ref;
    for (RzInt32 i = 0; left.kind == RZP_COLLIS_KIND_INNER && i <= RZP_COLLIS_MAX_DEPTH; ++i) {
        left = tree->nodes[left.index].left;
    }
    RzpCollisNodeRef right = ref;
    for (RzInt32 i = 0; right.kind == RZP_COLLIS_KIND_INNER && i <= RZP_COLLIS_MAX_DEPTH; ++i) {
        right = tree->nodes[right.index].right;
    }
    *first = left.index;
    *end = static_cast<RzUInt32>(right.index) + (right.kind == RZP_COLLIS_KIND_INNER ? 0u : right.kind);
}

// The root of a tree as a reference: inner node 0, or without nodes one leaf
// over every position.
void RootRef(const RzpCollisTree *tree, RzpCollisNodeRef *ref, RzUInt32 *leafCount) {
    ref->axis = 0;
    ref->index = 0;
    if (tree->nodeCount != 0) {
        ref->kind = RZP_COLLIS_KIND_INNER;
        *leafCount = 0;
    } else {
        // The count is returned separately because a tree without nodes may hold up to 65535
        // triangles, more than the 8-bit kind can express.
        ref->kind = 0;
        *leafCount = tree->triangleCount;
    }
}

// ---------------------------------------------------------------------------
// Line

struct LineQuery {
    Reporter reporter;
    RzV3d start;
    // Not normalized, so positions along the line are fractions: 0 at the start, 1 at the end.
    RzV3d delta;
    RzV3d inverse;  // per axis 1 / delta, 0 where delta is 0
};

// A stretch of the line as two fractions, f0 nearer the start. It may reach slightly past the true
// crossing points because of the slack.
struct Range {
    RzReal f0;
    RzReal f1;
};

// Chooses the children of a split for the part [f0, f1] of the line. Returns
// how many (1 or 2); first is visited before second. The child nearer the
// line's start comes first.
int SplitLine(const LineQuery &q, RzInt32 axis, RzReal leftBound, RzReal rightBound, Range range, bool *leftFirst,
              Range *first, Range *second) {
    // The left child reaches up to leftBound and the right child begins at rightBound; the two may
    // overlap or leave a gap. c0 and c1 are the line's coordinates on this axis at both ends of
    // the range.
    const RzReal d = Axis(q.delta, axis);
    const RzReal inv = Axis(q.inverse, axis);
    const RzReal s = Axis(q.start, axis);
    const RzReal c0 = s + d * range.f0;
    const RzReal c1 = s + d * range.f1;
    *first = range;
    *second = range;
    // The line runs upwards, so left comes first. From 0 to 10 with leftBound 6 and rightBound 4,
    // both children are entered: left with fractions 0 to 0.6, right with 0.4 to 1, each widened
    // by the slack.
    if (d > 0.0f) {
        if (c1 < rightBound) {
            *leftFirst = true;
            return 1;
        }
        if (leftBound < c0) {
            *leftFirst = false;
            return 1;
        }
        *leftFirst = true;
        if (leftBound < c1) {
            // The slack keeps a triangle lying right at the boundary from being lost to rounding.
            first->f1 = range.f1 + (leftBound - c1) * inv + kRangeSlack;
        }
        if (rightBound > c0) {
            second->f0 = range.f0 + (rightBound - c0) * inv - kRangeSlack;
        }
        return 2;
    }
    // The line runs downwards or parallel to the split. When it is parallel, c0 equals c1, and
    // past these two tests neither of the cuts below can apply, so the zero inverse is not used.
    if (leftBound < c1) {
        *leftFirst = false;
        return 1;
    }
    if (rightBound > c0) {
        *leftFirst = true;
        return 1;
    }
    *leftFirst = false;
    if (rightBound > c1) {
        // Here the right child comes first and is cut where the line passes rightBound. From 10
        // down to 0 with bounds 6 and 4, right gets 0 to 0.6 and left 0.4 to 1, before the slack.
        first->f1 = range.f1 + (rightBound - c1) * inv + kRangeSlack;
    }
    if (leftBound < c0) {
        second->f0 = range.f0 + (leftBound - c0) * inv - kRangeSlack;
    }
    return 2;
}

// The line against one triangle; only a triangle facing the line's start
// counts. Products are compared with the determinant instead of dividing.
bool LineHitsTriangle(const LineQuery &q, const RzpCollisTriangle &t, RzReal *fraction) {
    RzV3d e1;
    RzV3d e2;
    RzV3dSub(&e1, t.vertices[1], t.vertices[0]);
    RzV3dSub(&e2, t.vertices[2], t.vertices[0]);
    RzV3d p;
    RzV3dCross(&p, &q.delta, &e2);
    const RzReal det = RzV3dDot(&e1, &p);
    // Written as a negated comparison so that a NaN determinant is rejected too.
    if (!(det > kMinDeterminant)) {
        return false;
    }
    // The limits are scaled by the determinant because u, v and along still carry it as a factor.
    // With a determinant of 2, u may run from -0.00002 to 2.00002.
    const RzReal low = -kRangeSlack * det;
    const RzReal high = (1.0f + kRangeSlack) * det;
    RzV3d tv;
    RzV3dSub(&tv, &q.start, t.vertices[0]);
    const RzReal u = RzV3dDot(&tv, &p);
    if (u < low || u > high) {
        return false;
    }
    RzV3d qv;
    RzV3dCross(&qv, &tv, &e1);
    const RzReal v = RzV3dDot(&q.delta, &qv);
    // The sum covers the third edge. The slack on all edges lets a line through a shared edge hit
    // at least one neighbour despite rounding, and it may report both.
    if (v < low || u + v > high) {
        return false;
    }
    const RzReal along = RzV3dDot(&e2, &qv);
    // Compared with the whole line and not with the leaf's range; the narrowed ranges serve only
    // to choose children. The reported fraction can therefore lie a slack outside 0 to 1.
    if (along < low || along > high) {
        return false;
    }
    *fraction = along / det;
    return true;
}

bool LineLeaf(LineQuery *q, RzBspSector *sector, const RzpCollisTree *tree, RzUInt32 first, RzUInt32 count) {
    for (RzUInt32 p = first; p < first + count && p < tree->triangleCount; ++p) {
        RzpCollisTriangle t;
        LoadTriangle(sector, tree, p, &t);
        RzReal fraction;
        if (LineHitsTriangle(*q, t, &fraction)) {
            // The normal is worked out for hits only, since the test itself does not need it.
            ComputeNormal(&t);
            if (!Report(&q->reporter, sector, &t, fraction)) {
                return false;
            }
        }
    }
    return true;
}

// Starts from the range the world walk arrived with, so stretches already ruled out there are not
// searched again. Returns false when the callback has stopped the query.
bool LineTree(LineQuery *q, RzBspSector *sector, const RzpCollisTree *tree, Range range) {
    struct Entry {
        RzpCollisNodeRef ref;
        Range range;
    };
    Entry stack[kTreeStack];
    RzInt32 top = 0;
    RzUInt32 rootLeaf;
    RzpCollisNodeRef root;
    RootRef(tree, &root, &rootLeaf);
    if (root.kind != RZP_COLLIS_KIND_INNER) {
        return LineLeaf(q, sector, tree, 0, rootLeaf);
    }
    stack[top++] = Entry{root, range};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.ref.kind != RZP_COLLIS_KIND_INNER) {
            if (!LineLeaf(q, sector, tree, e.ref.index, e.ref.kind)) {
                return false;
            }
            continue;
        }
        const RzpCollisNode &node = tree->nodes[e.ref.index];
        bool leftFirst;
        Range first;
        Range second;
        const int n = SplitLine(*q, NodeAxis(node), node.leftValue, node.rightValue, e.range, &leftFirst, &first,
                                &second);
        if (top + n > kTreeStack) {
            continue;  // deeper than any tree the readers accept
        }
        // The second child goes on the stack first, so the nearer one is popped next. Hits thus
        // come roughly from the start of the line onwards, but they are not sorted within a leaf
        // or between overlapping children.
        if (n == 2) {
            stack[top++] = Entry{leftFirst ? node.right : node.left, second};
        }
        stack[top++] = Entry{leftFirst ? node.left : node.right, first};
    }
    return true;
}

// ---------------------------------------------------------------------------
// Box and sphere

struct RegionQuery {
    Reporter reporter;
    RzBoundBox walk;  // chooses children: the box, or the box around the sphere
    RzBoundBox inner; // drives the masks: the box, or the cube inside the sphere
    bool sphere;
    RzBoundSphere ball;
};

// Boxes that merely touch count as overlapping.
bool Overlaps(const RzpCollisTree *tree, const RzBoundBox &box) {
    return tree->boxMin.x <= box.maximum.x && tree->boxMin.y <= box.maximum.y && tree->boxMin.z <= box.maximum.z &&
           tree->boxMax.x >= box.minimum.x && tree->boxMax.y >= box.minimum.y && tree->boxMax.z >= box.minimum.z;
}

// Distance from a coordinate to an interval, 0 inside it: from 2 to [5, 9] it is 3.
RzReal Gap(RzReal c, RzReal lo, RzReal hi) {
    if (c < lo) {
        return lo - c;
    }
    if (c > hi) {
        return c - hi;
    }
    return 0.0f;
}

// The three gaps lead to the nearest point of the tree's box, and comparing squares saves the
// root. Gaps of 3, 4 and 0 are just reached by a radius of 5, as 25 <= 25.
bool SphereReachesTree(const RegionQuery &q, const RzpCollisTree *tree) {
    const RzReal gx = Gap(q.ball.centre.x, tree->boxMin.x, tree->boxMax.x);
    const RzReal gy = Gap(q.ball.centre.y, tree->boxMin.y, tree->boxMax.y);
    const RzReal gz = Gap(q.ball.centre.z, tree->boxMin.z, tree->boxMax.z);
    return gx * gx + gy * gy + gz * gz <= q.ball.radius * q.ball.radius;
}

// The faces of the inner box that cut the tree's box: bit 2k when the tree
// reaches below the inner box on axis k, bit 2k + 1 when above.
RzUInt32 RootMask(const RegionQuery &q, const RzpCollisTree *tree) {
    // A mask of 0 means the whole tree lies inside the inner box. A tree that sticks out only
    // below it on y gives bit 2, a mask of 4.
    RzUInt32 mask = 0;
    for (RzInt32 k = 0; k < 3; ++k) {
        if (Axis(tree->boxMin, 4 * k) < Axis(q.inner.minimum, 4 * k)) {
            mask |= 1u << (2 * k);
        }
        if (Axis(tree->boxMax, 4 * k) > Axis(q.inner.maximum, 4 * k)) {
            mask |= 1u << (2 * k + 1);
        }
    }
    return mask;
}

// Reports the triangles of positions [first, end), testing each unless the
// region they come from lies inside the inner box (mask 0).
bool RegionRun(RegionQuery *q, RzBspSector *sector, const RzpCollisTree *tree, RzUInt32 first, RzUInt32 end,
               RzUInt32 mask) {
    for (RzUInt32 p = first; p < end && p < tree->triangleCount; ++p) {
        RzpCollisTriangle t;
        LoadTriangle(sector, tree, p, &t);
        RzReal distance = 0.0f;
        // For a box the distance reported stays 0, whether or not the triangle had to be tested.
        if (!q->sphere) {
            if (mask != 0 && !RztIntSecBoxTriangle(&q->walk, t.vertices[0], t.vertices[1], t.vertices[2])) {
                continue;
            }
            ComputeNormal(&t);
        } else if (mask == 0) {
            ComputeNormal(&t);
            RzV3d toCentre;
            RzV3dSub(&toCentre, &q->ball.centre, t.vertices[0]);
            // Signed distance of the centre from the triangle's plane, as a share of the radius: 2
            // units in front with radius 4 gives 0.5, and behind the winding it is negative.
            distance = RzV3dDot(&toCentre, &t.normal) / q->ball.radius;
        } else {
            if (!RztIntSecSphereTriangle(&q->ball, t.vertices[0], t.vertices[1], t.vertices[2], &t.normal,
                                         &distance)) {
                continue;
            }
            // Brought to the same scale as in the untested case, so the callback sees one meaning
            // for spheres.
            distance /= q->ball.radius;
        }
        if (!Report(&q->reporter, sector, &t, distance)) {
            return false;
        }
    }
    return true;
}

// Bits are cleared on the way down as splits show that a face of the inner box can no longer cut
// the child. Bits are not set again, so a subtree that reaches 0 needs no more tests.
bool RegionTree(RegionQuery *q, RzBspSector *sector, const RzpCollisTree *tree) {
    struct Entry {
        RzpCollisNodeRef ref;
        RzUInt32 mask;
    };
    Entry stack[kTreeStack];
    RzInt32 top = 0;
    RzUInt32 rootLeaf;
    RzpCollisNodeRef root;
    RootRef(tree, &root, &rootLeaf);
    const RzUInt32 rootMask = RootMask(*q, tree);
    if (root.kind != RZP_COLLIS_KIND_INNER) {
        return RegionRun(q, sector, tree, 0, rootLeaf, rootMask);
    }
    stack[top++] = Entry{root, rootMask};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.ref.kind != RZP_COLLIS_KIND_INNER) {
            if (!RegionRun(q, sector, tree, e.ref.index, static_cast<RzUInt32>(e.ref.index) + e.ref.kind, e.mask)) {
                return false;
            }
            continue;
        }
        if (e.mask == 0) {
            // The whole subtree lies inside: its positions run contiguously.
            RzUInt32 first;
            RzUInt32 end;
            SubtreeRun(tree, e.ref, &first, &end);
            if (!RegionRun(q, sector, tree, first, end, 0)) {
                return false;
            }
            continue;
        }
        const RzpCollisNode &node = tree->nodes[e.ref.index];
        const RzInt32 axis = NodeAxis(node);
        // Turns the axis offset into the bit pair of RootMask: axis 4 gives pair 1, so lowBit is 4
        // and highBit is 8.
        const RzUInt32 lowBit = 1u << (2 * (axis >> 2));
        const RzUInt32 highBit = lowBit << 1;
        if (top + 2 > kTreeStack) {
            continue;  // deeper than any tree the readers accept
        }
        // The region ends before the right child begins, so only the left one is entered. Its mask
        // is passed on unchanged, which can cost extra tests but loses no triangle.
        if (Axis(q->walk.maximum, axis) < node.rightValue) {
            stack[top++] = Entry{node.left, e.mask};
            continue;
        }
        // Nothing in the right child lies below rightValue, so if the inner box starts at or
        // before it, the lower face cannot cut this child. On x, a mask of 3 becomes 2.
        const RzUInt32 rightMask = Axis(q->inner.minimum, axis) <= node.rightValue ? e.mask & ~lowBit : e.mask;
        stack[top++] = Entry{node.right, rightMask};
        if (Axis(q->walk.minimum, axis) <= node.leftValue) {
            // The mirror case: nothing in the left child lies above leftValue, so an inner box
            // that reaches that far makes the upper face irrelevant. Left is pushed last and
            // therefore visited first.
            const RzUInt32 leftMask = Axis(q->inner.maximum, axis) >= node.leftValue ? e.mask & ~highBit : e.mask;
            stack[top++] = Entry{node.left, leftMask};
        }
    }
    return true;
}

void RegionWorld(RzBspWorld *world, RegionQuery *q) {
    if (world->root == nullptr) {
        return;
    }
    RzBspNode *stack[kWorldStack];
    RzInt32 top = 0;
    stack[top++] = world->root;
    while (top > 0 && !q->reporter.stopped) {
        RzBspNode *node = stack[--top];
        // Goes down one branch without using the stack, which holds just the right-hand siblings
        // put aside on the way.
        while (node != nullptr && !q->reporter.stopped) {
            if (RzBspNodeIsSector(node)) {
                RzBspSector *sector = RzBspNodeSector(node);
                const RzpCollisTree *tree = SectorTree(sector);
                // Cheap rejections before the tree is walked. The sphere needs the second one
                // because the box around it can overlap a tree at a corner that the sphere itself
                // does not reach.
                if (SectorQueryable(sector, tree) && Overlaps(tree, q->walk) &&
                    (!q->sphere || SphereReachesTree(*q, tree))) {
                    RegionTree(q, sector, tree);
                }
                node = nullptr;
            } else if (RzBspNodeIsSplit(node)) {
                const RzBspSplit *split = RzBspNodeSplit(node);
                // Same choice as in RegionTree, with the split's extents in the role of the node
                // values; no mask is kept at this level.
                if (Axis(q->walk.maximum, split->axis) < split->rightExtent) {
                    node = split->left;
                } else if (Axis(q->walk.minimum, split->axis) <= split->leftExtent && top < kWorldStack) {
                    stack[top++] = split->right;
                    node = split->left;
                } else {
                    node = split->right;
                }
            } else {
                node = nullptr;
            }
        }
    }
}

}  // namespace

// The world comes back whether or not anything was hit, so the callback is the only source of
// results. With a null argument nothing is queried.
RzBspWorld *RzpCollisLineQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                               RzpCollisTriangleCallback callback, void *data) {
    if (world == nullptr || primitive == nullptr || callback == nullptr) {
        return world;
    }
    LineQuery q;
    q.reporter = Reporter{primitive, callback, data, false};
    q.start = primitive->t.line.start;
    RzV3dSub(&q.delta, &primitive->t.line.end, &q.start);
    // An axis along which the line does not move gets 0 in place of a division by zero; SplitLine
    // does not use the inverse in that case.
    q.inverse.x = q.delta.x != 0.0f ? 1.0f / q.delta.x : 0.0f;
    q.inverse.y = q.delta.y != 0.0f ? 1.0f / q.delta.y : 0.0f;
    q.inverse.z = q.delta.z != 0.0f ? 1.0f / q.delta.z : 0.0f;
    if (world->root == nullptr) {
        return world;
    }
    struct Entry {
        RzBspNode *node;
        Range range;
    };
    Entry stack[kWorldStack];
    RzInt32 top = 0;
    // The walk starts slightly before the line and ends slightly after it, matching the tolerance
    // of the triangle test.
    stack[top++] = Entry{world->root, Range{-kRangeSlack, 1.0f + kRangeSlack}};
    while (top > 0 && !q.reporter.stopped) {
        Entry e = stack[--top];
        while (e.node != nullptr && !q.reporter.stopped) {
            if (RzBspNodeIsSector(e.node)) {
                RzBspSector *sector = RzBspNodeSector(e.node);
                const RzpCollisTree *tree = SectorTree(sector);
                if (SectorQueryable(sector, tree)) {
                    // The result can be ignored because both loops look at the stopped flag.
                    LineTree(&q, sector, tree, e.range);
                }
                e.node = nullptr;
            } else if (RzBspNodeIsSplit(e.node)) {
                const RzBspSplit *split = RzBspNodeSplit(e.node);
                bool leftFirst;
                Range first;
                Range second;
                const int n = SplitLine(q, split->axis, split->leftExtent, split->rightExtent, e.range, &leftFirst,
                                        &first, &second);
                if (n == 2 && top < kWorldStack) {
                    stack[top++] = Entry{leftFirst ? split->right : split->left, second};
                }
                // Carries straight on with the nearer child and its narrowed range; the farther
                // one waits on the stack.
                e = Entry{leftFirst ? split->left : split->right, first};
            } else {
                e.node = nullptr;
            }
        }
    }
    return world;
}

RzBspWorld *RzpCollisBoxQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                              RzpCollisTriangleCallback callback, void *data) {
    if (world == nullptr || primitive == nullptr || callback == nullptr) {
        return world;
    }
    RegionQuery q;
    q.reporter = Reporter{primitive, callback, data, false};
    q.walk = primitive->t.box;
    // For a box the two regions coincide, so any subtree found inside it is reported without
    // triangle tests.
    q.inner = primitive->t.box;
    q.sphere = false;
    q.ball = RzBoundSphere{{0.0f, 0.0f, 0.0f}, 0.0f};
    RegionWorld(world, &q);
    return world;
}

// The sphere is passed separately from the primitive, which goes only to the callback. An atomic
// query can thus search with the atomic's sphere while the callback still receives the atomic
// primitive.
RzBspWorld *RzpCollisSphereQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive, const RzBoundSphere *sphere,
                                 RzpCollisTriangleCallback callback, void *data) {
    if (world == nullptr || primitive == nullptr || sphere == nullptr || callback == nullptr) {
        return world;
    }
    RegionQuery q;
    q.reporter = Reporter{primitive, callback, data, false};
    q.sphere = true;
    q.ball = *sphere;
    const RzV3d &c = sphere->centre;
    const RzReal r = sphere->radius;
    // The cube has to fit inside the sphere, or triangles outside it would be reported untested.
    // With radius 10 the half side is 5.7 and a corner lies about 9.87 from the centre.
    const RzReal h = kInnerCube * r;
    q.walk.maximum = RzV3d{c.x + r, c.y + r, c.z + r};
    q.walk.minimum = RzV3d{c.x - r, c.y - r, c.z - r};
    q.inner.maximum = RzV3d{c.x + h, c.y + h, c.z + h};
    q.inner.minimum = RzV3d{c.x - h, c.y - h, c.z - h};
    RegionWorld(world, &q);
    return world;
}

// Chooses the query by primitive type; an unknown type returns the world without calling back. The
// callback is checked for null in the query that is chosen.
RzBspWorld *RzpCollisWorldQuery(RzBspWorld *world, RzpIntersectPrimitive *primitive,
                                RzpCollisTriangleCallback callback, void *data) {
    if (world == nullptr || primitive == nullptr) {
        return world;
    }
    switch (primitive->type) {
        case RZP_INTERSECT_LINE:
            return RzpCollisLineQuery(world, primitive, callback, data);
        case RZP_INTERSECT_SPHERE:
            return RzpCollisSphereQuery(world, primitive, &primitive->t.sphere, callback, data);
        case RZP_INTERSECT_BOX:
            return RzpCollisBoxQuery(world, primitive, callback, data);
        case RZP_INTERSECT_ATOMIC: {
            if (primitive->t.atomic == nullptr) {
                return world;
            }
            // Copied before the walk, so the region stays fixed even if the callback moves the
            // atomic.
            const RzBoundSphere sphere = *RzDrawableAtomicWorldSphere(primitive->t.atomic);
            return RzpCollisSphereQuery(world, primitive, &sphere, callback, data);
        }
        default:
            return world;
    }
}
