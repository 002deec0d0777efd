/*
 * Sorts colliders into a quad tree over the x-z plane and walks that tree to answer queries.
 * Insert links a collider at the deepest node whose bounds hold its whole bounding sphere and
 * makes child nodes on the way down, so a collider astride a dividing line stays at the larger
 * node. A query therefore tests a node's own list first and then enters the children its shape
 * reaches. Colliders with state 0 stay linked but are passed over. A collider that moves has to go
 * through Insert again, since the walks trust the node it is linked to.
 */
#include "fysxquadnode.h"

#include <cmath>
#include <new>

#include "baworld.h"
#include "bulletmessage.h"
#include "fwmath.h"
#include "fysxcollider.h"
#include "fysxqueries.h"
#include "fysxstate.h"

namespace {

// Quadrant bounds of a node.
void QuadrantBounds(const FysxQuadNode *node, int quadrant, float *out) {
    // Bit 1 of quadrant picks the high x half, bit 0 the high z half. For a node from 0 to 400 on
    // both axes, quadrant 1 is x 0 to 200 and z 200 to 400.
    const float midX = node->minX + node->halfWidth;
    const float midZ = node->minZ + node->halfDepth;
    const bool highX = quadrant >= 2;
    const bool highZ = quadrant & 1;
    out[0] = highX ? midX : node->minX;
    out[1] = highZ ? midZ : node->minZ;
    out[2] = highX ? node->maxX : midX;
    out[3] = highZ ? node->maxZ : midZ;
}

// Touching an edge counts as inside. With bounds 0 to 200 and r 10 the centre may lie from 10 to
// 190 on either axis; height plays no part.
bool BoundsContain(const float *b, const Vector3 &c, float r) {
    return b[0] + r <= c.x && b[1] + r <= c.z && c.x <= b[2] - r && c.z <= b[3] - r;
}

// Successive quadrants share an edge here. When a query ends at its first hit, this order can
// decide which hit that is.
const int kLineOrder[4] = {0, 1, 3, 2};
const int kAreaOrder[4] = {0, 1, 2, 3};

// One blast walk through a node and its children. An answer may switch
// colliders on, such as a breakable's next stage, and move them in the tree;
// those the walk meets later were not there when the blast step struck, so
// it passes over every collider switched on during it or during a walk
// begun inside it (their serials are this walk's or higher).
int AskBlastInNode(FysxQuadNode *node, BulletMessage *message, std::uint64_t walk) {
    int answer = 0;
    for (FysxCollider *c = node->first; c; c = c->nextInNode) {
        const float reach = c->bounds.radius + message->Radius();
        // If walk 6 begins inside walk 5, a collider switched on in walk 6 fails 6 < 5 once walk 5
        // goes on, and is passed over.
        if (c->state != 0 && c->switchedOnInBlastWalk < walk &&
            (c->bounds.centre - message->start).LengthSquared() <= reach * reach) {
            // The cast requires the colliders linked in the tree to be ShootableTargets.
            answer |= static_cast<ShootableTarget *>(c)->TestBulletMessage(message);
        }
    }
    for (int q : kAreaOrder) {
        FysxQuadNode *child = node->children[q];
        if (child && child->HitsSphere(message->start, message->Radius())) {
            answer |= AskBlastInNode(child, message, walk);
        }
    }
    return answer;
}

} // namespace

void FysxQuadNode::SetBounds(float x0, float z0, float x1, float z1) {
    minX = x0;
    minZ = z0;
    maxX = x1;
    maxZ = z1;
    halfWidth = (x1 - x0) * 0.5f;
    halfDepth = (z1 - z0) * 0.5f;
    // HitsSphere uses this as the radius of the circle round the node: sides of 600 and 800 give
    // halves of 300 and 400 and a half diagonal of 500.
    halfDiagonal = std::sqrt(halfWidth * halfWidth + halfDepth * halfDepth);
}

bool FysxQuadNode::ContainsSphere(const Vector3 &c, float r) const {
    const float b[4] = {minX, minZ, maxX, maxZ};
    return BoundsContain(b, c, r);
}

bool FysxQuadNode::HitsSegment(const Vector3 &a, const Vector3 &b) const {
    const auto inside = [this](const Vector3 &p) { return minX <= p.x && p.x <= maxX && minZ <= p.z && p.z <= maxZ; };
    if (inside(a) || inside(b)) {
        return true;
    }
    if ((a.x < minX && b.x < minX) || (a.x > maxX && b.x > maxX) || (a.z < minZ && b.z < minZ) ||
        (a.z > maxZ && b.z > maxZ)) {
        return false;
    }
    // One crossing decides: the low-x edge when an end lies below it, else
    // the low-z edge when an end lies below that, else the high-x edge.
    const bool lowX = a.x < minX || b.x < minX;
    if (lowX || !(a.z < minZ || b.z < minZ)) {
        const float edgeX = lowX ? minX : maxX;
        if (b.x == a.x) {
            return false;
        }
        // With bounds 0 to 100, a segment from x -10, z 20 to x 30, z 120 has t = 10 / 40 = 0.25
        // and z = 45, so it crosses the low-x edge inside the node.
        const float t = (edgeX - a.x) / (b.x - a.x);
        const float z = a.z + (b.z - a.z) * t;
        return minZ <= z && z <= maxZ;
    }
    if (b.z == a.z) {
        return false;
    }
    const float t = (minZ - a.z) / (b.z - a.z);
    const float x = a.x + (b.x - a.x) * t;
    return minX <= x && x <= maxX;
}

bool FysxQuadNode::HitsSphere(const Vector3 &c, float r) const {
    if (minX - r > c.x || minZ - r > c.z || maxX + r < c.x || maxZ + r < c.z) {
        return false;
    }
    // The grown rectangle alone would let in spheres that lie off a corner. With halves 300 and
    // 400 and r 50, a centre 345 and 445 away from the middle passes it, but its distance of about
    // 563 exceeds the reach of 550.
    const float dx = c.x - (minX + halfWidth);
    const float dz = c.z - (minZ + halfDepth);
    const float reach = r + halfDiagonal;
    return dx * dx + dz * dz < reach * reach;
}

bool FysxQuadNode::OverlapsBox(const Vector3 &min, const Vector3 &max) const {
    return !(min.x > maxX || max.x < minX || max.z < minZ || min.z > maxZ);
}

// Climbs from this node until the sphere fits or the root is reached, then descends, so the call
// may start at any node. A sphere that sticks out of the root fits no quadrant either and stays at
// the root.
void FysxQuadNode::Insert(FysxCollider *collider) {
    const Vector3 &c = collider->bounds.centre;
    const float r = collider->bounds.radius;
    FysxQuadNode *at = this;
    for (;;) {
        while (at->parent && !at->ContainsSphere(c, r)) {
            at = at->parent;
        }
        // Nodes whose shorter side is 200 or less are not divided. A square root of 1000 gives
        // sides of 500, 250 and 125, and the descent ends there.
        if (std::fmin(at->maxX - at->minX, at->maxZ - at->minZ) <= 200.0f) {
            break;
        }
        int entered = -1;
        float b[4];
        for (int q = 0; q < 4; ++q) {
            if (at->children[q]) {
                const FysxQuadNode *child = at->children[q];
                b[0] = child->minX;
                b[1] = child->minZ;
                b[2] = child->maxX;
                b[3] = child->maxZ;
            } else {
                QuadrantBounds(at, q, b);
            }
            if (BoundsContain(b, c, r)) {
                entered = q;
                break;
            }
        }
        if (entered < 0) {
            break;
        }
        if (!at->children[entered]) {
            FysxQuadNode *child = static_cast<FysxQuadNode *>(MemAlloc(sizeof(FysxQuadNode)));
            // Without memory for the child the collider stays at the larger node. Queries still
            // find it there, only with less culling.
            if (!child) {
                break;
            }
            *child = FysxQuadNode{0, 0, 0, 0, 0, 0, 0, nullptr, at, {nullptr, nullptr, nullptr, nullptr}};
            child->SetBounds(b[0], b[1], b[2], b[3]);
            at->children[entered] = child;
        }
        at = at->children[entered];
    }
    // A collider that stays in its node keeps its place in the list, so a small move costs no
    // relinking.
    if (collider->node != at) {
        at->Link(collider);
    }
}

void FysxQuadNode::Link(FysxCollider *collider) {
    // Must come before the new links are written, because it needs the old node and neighbours to
    // take the collider out of its former list.
    collider->UnlinkFromNode();
    collider->node = this;
    collider->nextInNode = first;
    if (first) {
        first->prevInNode = collider;
    }
    first = collider;
}

// Unlinks the colliders without freeing them and frees the child nodes, but not the node itself.
// The null pointers let Insert build new children afterwards.
void FysxQuadNode::Clear() {
    while (first) {
        first->UnlinkFromNode();
    }
    for (int q = 3; q >= 0; --q) {
        if (children[q]) {
            children[q]->Clear();
            MemFree(children[q]);
            children[q] = nullptr;
        }
    }
}

bool FysxQuadNode::QueryLine(FysxLineQuery *query) {
    bool hit = false;
    for (FysxCollider *c = first; c; c = c->nextInNode) {
        if (c->state != 0 && c->bounds.HitsSegment(*query->start, *query->end) && c->TestLine(query)) {
            hit = true;
            // Without this flag the walk goes on after a hit, so the remaining colliders in reach
            // can still update the query.
            if (query->flags & FYSX_QUERY_FIRST_HIT) {
                return true;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        FysxQuadNode *child = children[kLineOrder[i]];
        if (child && child->HitsSegment(*query->start, *query->end) && child->QueryLine(query)) {
            hit = true;
            if (query->flags & FYSX_QUERY_FIRST_HIT) {
                return true;
            }
        }
    }
    return hit;
}

bool FysxQuadNode::QueryThickLine(FysxThickLineQuery *query) {
    for (FysxCollider *c = first; c; c = c->nextInNode) {
        if (c->state != 0 && c->bounds.HitsSegment(*query->b0, *query->b1) && c->TestThickLine(query)) {
            return true;
        }
    }
    for (int i = 0; i < 4; ++i) {
        FysxQuadNode *child = children[kLineOrder[i]];
        if (child && child->HitsSegment(*query->b0, *query->b1) && child->QueryThickLine(query)) {
            return true;
        }
    }
    return false;
}

// The result has the opposite sense to QueryLine: false means a collider ended the query, and true
// means the walk ran to its end, whether or not anything was touched.
bool FysxQuadNode::QuerySphere(FysxSphereQuery *query) {
    for (FysxCollider *c = first; c; c = c->nextInNode) {
        const float reach = c->bounds.radius + query->radius;
        if (c->state != 0 && (c->bounds.centre - query->centre).LengthSquared() <= reach * reach &&
            !c->TestSphere(query)) {
            return false;
        }
    }
    for (int q : kAreaOrder) {
        FysxQuadNode *child = children[q];
        if (child && child->HitsSphere(query->centre, query->radius) && !child->QuerySphere(query)) {
            return false;
        }
    }
    return true;
}

bool FysxQuadNode::QueryBox(FysxBoxQuery *query) {
    // Colliders are culled by a sphere round the box's middle, children by the box itself.
    // query->radius must therefore reach from the middle to the corners, or colliders near a
    // corner would be missed.
    const Vector3 middle = Vector3::Scaled(query->min + query->max, 0.5f);
    for (FysxCollider *c = first; c; c = c->nextInNode) {
        const float reach = c->bounds.radius + query->radius;
        if (c->state != 0 && (c->bounds.centre - middle).LengthSquared() <= reach * reach && !c->TestBox(query)) {
            return false;
        }
    }
    for (int q : kAreaOrder) {
        FysxQuadNode *child = children[q];
        if (child && child->OverlapsBox(query->min, query->max) && !child->QueryBox(query)) {
            return false;
        }
    }
    return true;
}

int FysxQuadNode::TestBulletMessage(BulletMessage *message) {
    if (!message->sphere) {
        return 0;
    }
    FysxState &fysx = Fysx();
    // Walks can nest when an answer sets off another blast. The serial counter only goes up, while
    // the walk under way is put back at the end: walk 6 inside walk 5 leaves 5 current again.
    const std::uint64_t outer = fysx.blastWalkUnderWay;
    const std::uint64_t walk = ++fysx.blastWalksBegun;
    fysx.blastWalkUnderWay = walk;
    const int answer = AskBlastInNode(this, message, walk);
    fysx.blastWalkUnderWay = outer;
    return answer;
}

// The best hit so far is handed from target to target, so each must return the one it was given
// when it has nothing better. If the ray meets no target, nearest comes back unchanged.
ShotHit FysxQuadNode::AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
    ShotHit hit = nearest;
    for (FysxCollider *c = first; c; c = c->nextInNode) {
        if (c->state != 0 && c->bounds.HitsSegment(ray.start, ray.end)) {
            hit = static_cast<ShootableTarget *>(c)->AnswerBulletRay(ray, hit);
        }
    }
    for (int q : kAreaOrder) {
        FysxQuadNode *child = children[q];
        if (child && child->HitsSegment(ray.start, ray.end)) {
            hit = child->AnswerBulletRay(ray, hit);
        }
    }
    return hit;
}

void FysxSetQuadTreeBounds(const RzBspWorld *world) {
    if (!world) {
        return;
    }
    FysxQuadNode &root = Fysx().quadRoot;
    root.SetBounds(world->box.minimum.x, world->box.minimum.z, world->box.maximum.x, world->box.maximum.z);
    // A level's objects are made before its world arrives: until now the
    // root had no area, and those in the tree wait at the root. Each now
    // goes down to the node that holds it in this level's bounds.
    for (FysxCollider *c = root.first; c;) {
        // Read before Insert, which may move c to a child's list and overwrite its nextInNode.
        FysxCollider *next = c->nextInNode;
        root.Insert(c);
        c = next;
    }
}
