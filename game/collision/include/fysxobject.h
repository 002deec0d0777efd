// FysxObject: the base of every physics body. A body sits in one of the
// eight physics lists (fysxlist.h), keeps a bounding sphere that every walk
// tests before the exact test, and is reached from outside through a
// generation handle, so that a body deleted (and its address reused) never
// reads as alive.
#ifndef FYSXOBJECT_H
#define FYSXOBJECT_H

#include <cstdint>

#include "boundingsphere.h"

struct RzAffineMatrix;
struct RzCamera;
struct RzFrame;
class FysxList;
struct FysxLineQuery;
struct FysxThickLineQuery;
struct FysxSphereQuery;
struct FysxBoxQuery;

// A weak reference to a body: the slot of the handle table and the
// generation the slot had when the body took it. A handle of a deleted body
// never resolves again, even when a new body takes the same address or slot.
struct FysxHandle {
    std::int32_t slot;
    std::uint32_t generation;

    static FysxHandle None() { return {-1, 0}; }
    bool IsNone() const { return slot < 0; }
};

class FysxObject {
public:
    // Links the body at the front of the list (none when null), inactive,
    // not held, its bounds a point at the origin; takes a handle slot (a
    // body that cannot get one has the none handle).
    explicit FysxObject(FysxList *list);
    FysxObject(const FysxObject &) = delete;
    FysxObject &operator=(const FysxObject &) = delete;
    // Gives the handle slot back (its handles stop resolving) and unlinks
    // the body from its list.
    virtual ~FysxObject();

    virtual void SetState(int newState) { state = newState; }
    // One 1/60 s step.
    virtual void Step() = 0;
    virtual void Render(RzCamera *camera) { (void)camera; }
    virtual void PlaceAt(const RzAffineMatrix *matrix) = 0;
    virtual RzAffineMatrix *GetMatrix() = 0;
    // The frame a proxy follows; null for every other body.
    virtual RzFrame *GetOwner() { return nullptr; }
    // Exact tests; the line tests write their hit into the query.
    virtual bool TestThickLine(FysxThickLineQuery *query) {
        (void)query;
        return false;
    }
    virtual bool TestLine(FysxLineQuery *query) {
        (void)query;
        return false;
    }
    // False stops the whole query.
    virtual bool TestBox(FysxBoxQuery *query) {
        (void)query;
        return true;
    }
    virtual bool TestSphere(FysxSphereQuery *query) {
        (void)query;
        return true;
    }

    FysxHandle Handle() const { return handle_; }
    FysxList *OwningList() const { return list_; }
    // The body after this one in its list (newer bodies come first).
    FysxObject *NextInList() const { return next_; }

    // Moves the body to the front of another list (none when null).
    void MoveToList(FysxList *list);

    // The body a handle names, or null once that body is gone.
    static FysxObject *FromHandle(FysxHandle handle);
    // Null for a handle whose body is gone, a body in state 0 or a body with
    // a nonzero hold count; else its GetMatrix. The gone body is never read.
    static RzAffineMatrix *GetMatrixIfAlive(FysxHandle handle);

    std::int32_t state = 0;      // 0 inactive: skipped by every walk but deletion
    std::int32_t holdCount = 0;  // glass holds; nonzero hides the matrix
    std::int32_t user = 0;       // free for subclasses
    BoundingSphere bounds = {{0.0f, 0.0f, 0.0f}, 0.0f};

private:
    friend class FysxList;
    void Unlink();
    void LinkFront(FysxList *list);

    FysxObject *next_ = nullptr;
    FysxObject **prevNext_ = nullptr;  // the word that points at this body
    FysxList *list_ = nullptr;
    FysxHandle handle_;
};

// Number of bodies holding a handle slot (for tests and diagnostics).
int FysxLiveHandleCount();

#endif
