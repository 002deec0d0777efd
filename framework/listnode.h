// Intrusive circular doubly linked list node with deferred unlink and
// deferred delete. A list is a sentinel node whose ring holds the members; a
// node alone points to itself. Queued operations run in
// ProcessDeferredListOps, once per tick after the tick event and at level
// unload.
#ifndef LISTNODE_H
#define LISTNODE_H

class ListNode {
public:
    ListNode() : next_(this), previous_(this) {}
    ListNode(const ListNode &) = delete;
    ListNode &operator=(const ListNode &) = delete;
    virtual ~ListNode();

    // Called by the delete flush after the node left its ring; this version
    // deletes the node.
    virtual void Release();

    // Takes the node out of its ring and makes it point to itself. A queued
    // node stays queued.
    void Unlink();
    // Unlinks node, then inserts it right after this one (the front of a list
    // when this is its sentinel).
    void InsertAfter(ListNode *node);
    // Unlinks node, then inserts it right before this one (the tail).
    void InsertBefore(ListNode *node);
    // Queues the node to leave its ring at the next flush. A node already
    // queued is not queued again.
    void QueueUnlink();
    // Queues the node to be unlinked and released at the next flush. A node
    // queued for deletion is not queued again; one queued for unlink is
    // released after its unlink.
    void QueueDelete();

    ListNode *Next() const { return next_; }
    ListNode *Previous() const { return previous_; }
    bool IsAlone() const { return next_ == this; }
    bool IsQueued() const { return queued_ != QUEUED_NONE; }

private:
    friend void ProcessDeferredListOps();

    enum Queued { QUEUED_NONE, QUEUED_UNLINK, QUEUED_DELETE, QUEUED_UNLINK_THEN_DELETE };

    ListNode *next_;
    ListNode *previous_;
    ListNode *queueLink_ = nullptr;   // next node of the queue the node stands in
    ListNode *targetList_ = nullptr;  // list a queued unlink moves the node to
    Queued queued_ = QUEUED_NONE;     // which queue holds the node
};

// Runs the queued unlinks (most recently queued first), then the queued
// deletions (most recently queued first; releases may queue more, which are
// handled in the same loop).
void ProcessDeferredListOps();

#endif
