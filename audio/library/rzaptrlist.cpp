/*
 * Keeps item pointers in rings of small nodes, all taken from one free list that the lists share.
 * Adding links a node on the head's next side while the searches walk from its prev side, so a
 * search meets items in the order they were added. RzaPtrListModuleOpen must run before the first
 * add, since it makes the free list that nodes come from and go back to. The items themselves are
 * neither read nor freed.
 */
#include "rzaptrlist.h"

#include "rzafreelist.h"

static RzaFreeList *nodeList = nullptr;
static RzUInt64 searchSteps = 0;

static RzaPtrListNode *NodeOf(RzListNode *link) { return RZ_CONTAINER(link, RzaPtrListNode, link); }

void RzaPtrListInit(RzaPtrListNode *head) {
    RzListInit(&head->link);
    head->item = nullptr;
}

RzaPtrListNode *RzaPtrListAdd(RzaPtrListNode *head, void *item) {
    if (nodeList == nullptr) return nullptr;
    RzaPtrListNode *node =
        static_cast<RzaPtrListNode *>(RzaFreeListAlloc(nodeList, RZA_MEMHINT_EVENT(RZA_MODULE_PTRLISTS)));
    if (node == nullptr) return nullptr;
    node->item = item;
    RzListAddHead(&head->link, &node->link);
    return node;
}

// Items are compared as pointers. With A, B, A added, the A added first goes and the later one
// stays.
RzaPtrListNode *RzaPtrListRemove(RzaPtrListNode *head, void *item) {
    for (RzListNode *link = head->link.prev; link != &head->link; link = link->prev) {
        ++searchSteps;
        if (NodeOf(link)->item != item) continue;
        RzListRemove(link);
        RzaFreeListFree(nodeList, NodeOf(link));
        return head;
    }
    return nullptr;
}

void RzaPtrListRemoveNode(RzaPtrListNode *head, RzaPtrListNode *node) {
    if (node == nullptr || node == head) return;
    RzListRemove(&node->link);
    RzaFreeListFree(nodeList, node);
}

RzaPtrListNode *RzaPtrListNodeAt(RzaPtrListNode *head, RzInt32 i) {
    if (i < 0) return nullptr;
    if (RzListEmpty(&head->link)) return i == 0 ? head : nullptr;
    // With A, B, C added, position 0 is A and two steps reach C; a third step lands on the head
    // and gives null.
    RzListNode *link = head->link.prev;
    for (; i > 0 && link != &head->link; --i) {
        link = link->prev;
        ++searchSteps;
    }
    return link == &head->link ? nullptr : NodeOf(link);
}

void *RzaPtrListNodeItem(const RzaPtrListNode *node) { return node->item; }

RzInt32 RzaPtrListIndexOf(RzaPtrListNode *head, void *item) {
    RzInt32 index = 0;
    for (RzListNode *link = head->link.prev; link != &head->link; link = link->prev, ++index) {
        ++searchSteps;
        if (NodeOf(link)->item == item) return index;
    }
    return -1;
}

void RzaPtrListClear(RzaPtrListNode *head) {
    while (!RzListEmpty(&head->link)) {
        RzListNode *link = head->link.next;
        RzListRemove(link);
        RzaFreeListFree(nodeList, NodeOf(link));
    }
}

RzUInt64 RzaPtrListSearchSteps(void) { return searchSteps; }

RzInt32 RzaRingCount(RzListNode *head, RzaRingPredicate predicate, void *data) {
    RzInt32 count = 0;
    // The next link is read after the predicate returns, so the predicate must not unlink or free
    // its node.
    for (RzListNode *node = head->next; node != head; node = node->next) {
        if (predicate == nullptr || predicate(node, data)) ++count;
    }
    return count;
}

RzBool RzaPtrListModuleOpen(void) {
    searchSteps = 0;
    nodeList = RzaFreeListCreate(sizeof(RzaPtrListNode), 32, alignof(RzaPtrListNode), 0, nullptr, RZA_MEMHINT_GLOBAL(RZA_MODULE_PTRLISTS));
    return nodeList != nullptr;
}

void RzaPtrListModuleClose(void) {
    RzaFreeList *nodes = nodeList;
    // Cleared first, so that a later add answers null instead of drawing from a destroyed list.
    nodeList = nullptr;
    RzaFreeListDestroy(nodes);
}
