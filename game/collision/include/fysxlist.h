// FysxList: an intrusive list of physics bodies, newest first, and the
// walks over it. The physics state holds the eight lists (fysxstate.h).
#ifndef FYSXLIST_H
#define FYSXLIST_H

#include "fysxobject.h"

class FysxList {
public:
    explicit FysxList(const char *name) : name_(name) {}
    FysxList(const FysxList &) = delete;
    FysxList &operator=(const FysxList &) = delete;

    const char *Name() const { return name_; }
    FysxObject *First() const { return first_; }
    // The object after the cursor (the first one for a null cursor); with
    // skipInactive, objects in state 0 are passed over.
    FysxObject *NextObject(const FysxObject *cursor, bool skipInactive) const;
    // Number of linked objects, active or not.
    unsigned long Count() const;

    // Steps every active object; the next object is fetched first, so an
    // object may delete itself in its own step.
    void StepAll();
    // Renders each active object whose sphere the camera may see.
    void RenderVisible(RzCamera *camera);
    // Deletes every object, active or not.
    void DeleteAll();

    // Line walk: each active object whose sphere the segment touches; ORs
    // the TestLine answers; with query flag 1 returns at the first hit.
    bool QueryLine(FysxLineQuery *query);
    // Stick walk: the query's current stick; stops at the first hit.
    bool QueryThickLine(FysxThickLineQuery *query);
    // Sphere and box walks: false as soon as a test answered false.
    bool QuerySphere(FysxSphereQuery *query);
    bool QueryBox(FysxBoxQuery *query);

private:
    friend class FysxObject;
    FysxObject *first_ = nullptr;
    const char *name_;
};

#endif
