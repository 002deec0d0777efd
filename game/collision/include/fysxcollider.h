// FysxCollider: a body that queries and bullets can hit. It carries the
// ShootableTarget interface and may sit in a node of the static quadtree.
#ifndef FYSXCOLLIDER_H
#define FYSXCOLLIDER_H

#include <cstdint>

#include "fysxobject.h"
#include "shootabletarget.h"

struct FysxQuadNode;

class FysxCollider : public FysxObject, public ShootableTarget {
public:
    // FysxObject part in the list; linked to the node when one is given.
    FysxCollider(FysxList *list, FysxQuadNode *node = nullptr);
    // Leaves the node first.
    ~FysxCollider() override;

    // Stores the state; a collider switched on while a blast walks the tree
    // remembers that walk, which then passes it over (see
    // FysxQuadNode::TestBulletMessage).
    void SetState(int newState) override;

    // Does nothing here and answers the hit as it came; targets that react
    // to bullets override it.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;

    // When in the tree: re-inserts from the current node (after a move).
    void UpdateInTree();
    // Leaves the node's object list; the three links are cleared.
    void UnlinkFromNode();

    FysxQuadNode *node = nullptr;
    FysxCollider *prevInNode = nullptr;
    FysxCollider *nextInNode = nullptr;
    // The serial of the blast walk under way when it was last switched on;
    // 0 when that happened outside every blast walk.
    std::uint64_t switchedOnInBlastWalk = 0;
};

// Moves the collider to the front of "Static" and links it to the quadtree
// root (the next UpdateInTree moves it down).
void FysxMakeProxyClumpStatic(FysxCollider *collider);

#endif
