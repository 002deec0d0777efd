/*
 * Ties a body to a quadtree node as well as to its list. The node holds its colliders in a doubly
 * linked chain, which the destructor leaves before the base class leaves the list.
 */
#include "fysxcollider.h"

#include "fysxquadnode.h"
#include "fysxstate.h"

FysxCollider::FysxCollider(FysxList *list, FysxQuadNode *startNode) : FysxObject(list) {
    if (startNode) {
        startNode->Link(this);
    }
}

FysxCollider::~FysxCollider() { UnlinkFromNode(); }

void FysxCollider::SetState(int newState) {
    // The old state is read before the base call, so only a switch from off to on records the
    // blast walk flag.
    if (state == 0 && newState != 0) {
        switchedOnInBlastWalk = Fysx().blastWalkUnderWay;
    }
    FysxObject::SetState(newState);
}

ShotHit FysxCollider::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int, const BulletShooter *) {
    return hit;
}

void FysxCollider::UpdateInTree() {
    if (node) {
        node->Insert(this);
    }
}

void FysxCollider::UnlinkFromNode() {
    // The first collider has no predecessor, so the node's head must move on to the next one.
    if (node && node->first == this) {
        node->first = nextInNode;
    }
    if (prevInNode) {
        prevInNode->nextInNode = nextInNode;
    }
    if (nextInNode) {
        nextInNode->prevInNode = prevInNode;
    }
    node = nullptr;
    prevInNode = nullptr;
    nextInNode = nullptr;
}

void FysxMakeProxyClumpStatic(FysxCollider *collider) {
    if (!collider) {
        return;
    }
    collider->MoveToList(&Fysx().staticList);
    Fysx().quadRoot.Link(collider);
}
