// FysxQuadNode: a node of the static quadtree over the level's x/z plane.
// A collider sits in the smallest node that wholly contains its x/z circle
// (no smaller than a side of 200); nodes are made only by insertions and
// freed only by Clear.
#ifndef FYSXQUADNODE_H
#define FYSXQUADNODE_H

#include "vector3.h"

class FysxCollider;
struct FysxLineQuery;
struct FysxThickLineQuery;
struct FysxSphereQuery;
struct FysxBoxQuery;
struct BulletMessage;
struct RzBspWorld;

struct FysxQuadNode {
    float minX, minZ, maxX, maxZ;
    float halfWidth, halfDepth, halfDiagonal;
    FysxCollider *first;
    FysxQuadNode *parent;
    FysxQuadNode *children[4];  // 0 low x low z, 1 low x high z, 2 high x low z, 3 high x high z

    // Sets the bounds and computes the halves.
    void SetBounds(float x0, float z0, float x1, float z1);
    // Touching counts as inside; y is ignored.
    bool ContainsSphere(const Vector3 &centre, float radius) const;
    // x/z tests of the walks.
    bool HitsSegment(const Vector3 &a, const Vector3 &b) const;
    bool HitsSphere(const Vector3 &centre, float radius) const;
    bool OverlapsBox(const Vector3 &min, const Vector3 &max) const;

    // Moves the collider into the smallest fitting node, from this node up
    // and down; a child that cannot be allocated stops it here.
    void Insert(FysxCollider *collider);
    // Links the collider at the front of this node's list (leaving its old
    // node first).
    void Link(FysxCollider *collider);
    // Unlinks every collider and frees every child depth-first; the bounds
    // stay.
    void Clear();

    bool QueryLine(FysxLineQuery *query);
    bool QueryThickLine(FysxThickLineQuery *query);
    bool QuerySphere(FysxSphereQuery *query);
    bool QueryBox(FysxBoxQuery *query);
    // ORs ShootableTarget::TestBulletMessage of the colliders the message's
    // ray or sphere reaches.
    int TestBulletMessage(BulletMessage *message);
};

// The root's bounds (Fysx().quadRoot) from the world's box (x and z of its
// corners).
void FysxSetQuadTreeBounds(const RzBspWorld *world);

#endif
