// FysxQuadNode: a node of the static quadtree over the level's x/z plane.
// Each collider is kept in the deepest node whose rectangle holds its whole
// circle on x/z (nodes stop dividing at a side of 200); nodes come into
// being only when a collider is inserted and go only with Clear.
#ifndef FYSXQUADNODE_H
#define FYSXQUADNODE_H

#include "shothit.h"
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
    FysxQuadNode *children[4];  // index 2 × (upper x half) + (upper z half)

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
    // ORs ShootableTarget::TestBulletMessage of the colliders an explosion
    // sphere reaches; 0 for a ray. Each collider that was on when the walk
    // began is asked once: one that an answer switches on waits for the
    // next walk, wherever in the tree it lands.
    int TestBulletMessage(BulletMessage *message);
    // Asks the colliders whose bounds a bullet's ray crosses, in the walk's
    // order, each from the nearest hit the ones before it returned
    // (ShootableTarget::AnswerBulletRay); returns the last answer.
    ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest);
};

// The root's bounds (Fysx().quadRoot) from the world's box (x and z of its
// corners); the colliders waiting at the root then go down to their nodes.
void FysxSetQuadTreeBounds(const RzBspWorld *world);

#endif
