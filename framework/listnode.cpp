/*
 * Links nodes into rings whose neighbour pointers are never null, so insertion and removal need no
 * end cases. Removal can also wait: a node joins one of two stacks through its own queue link, and
 * the flush empties the unlink stack before the delete stack.
 */
#include "listnode.h"

namespace {
ListNode *unlinkQueue = nullptr;
ListNode *deleteQueue = nullptr;
} // namespace

ListNode::~ListNode() {
    next_->previous_ = previous_;
    previous_->next_ = next_;
}

void ListNode::Release() { delete this; }

void ListNode::Unlink() {
    next_->previous_ = previous_;
    previous_->next_ = next_;
    next_ = this;
    previous_ = this;
}

void ListNode::InsertAfter(ListNode *node) {
    // Must come before next_ is read: if node already follows this one, unlinking it changes
    // next_.
    node->Unlink();
    node->previous_ = this;
    node->next_ = next_;
    next_->previous_ = node;
    next_ = node;
}

void ListNode::InsertBefore(ListNode *node) {
    node->Unlink();
    node->next_ = this;
    node->previous_ = previous_;
    previous_->next_ = node;
    previous_ = node;
}

void ListNode::QueueUnlink() {
    if (queued_ != QUEUED_NONE) {
        return;
    }
    targetList_ = nullptr;
    queueLink_ = unlinkQueue;
    unlinkQueue = this;
    queued_ = QUEUED_UNLINK;
}

void ListNode::QueueDelete() {
    if (queued_ == QUEUED_UNLINK) {
        // The single queue link already serves the unlink stack, so only the state changes here.
        queued_ = QUEUED_UNLINK_THEN_DELETE;
        return;
    }
    if (queued_ != QUEUED_NONE) {
        return;
    }
    queueLink_ = deleteQueue;
    deleteQueue = this;
    queued_ = QUEUED_DELETE;
}

void ProcessDeferredListOps() {
    ListNode *node = unlinkQueue;
    unlinkQueue = nullptr;
    while (node) {
        ListNode *next = node->queueLink_;
        node->queueLink_ = nullptr;
        const bool thenDelete = node->queued_ == ListNode::QUEUED_UNLINK_THEN_DELETE;
        node->queued_ = ListNode::QUEUED_NONE;
        node->Unlink();
        if (node->targetList_) {
            node->targetList_->InsertAfter(node);
        }
        if (thenDelete) {
            // The state was reset above, so the node is accepted and released by the loop below,
            // in this same flush.
            node->QueueDelete();
        }
        node = next;
    }
    while (deleteQueue) {
        ListNode *top = deleteQueue;
        deleteQueue = top->queueLink_;
        top->queueLink_ = nullptr;
        // Cleared before Release, which may delete the node.
        top->queued_ = ListNode::QUEUED_NONE;
        top->Unlink();
        top->Release();
    }
}
