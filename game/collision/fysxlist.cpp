/*
 * Walks the linked bodies of one list to step, draw, delete or query them. Apart from counting and
 * deleting, the walks go through NextObject and pass over bodies in state 0. Queries compare
 * bounding spheres first and call a body's own test only when these can touch.
 */
#include "fysxlist.h"

#include "bacamera.h"
#include "fysxqueries.h"

// A null cursor starts at the head; null comes back at the end.
FysxObject *FysxList::NextObject(const FysxObject *cursor, bool skipInactive) const {
    FysxObject *object = cursor ? cursor->next_ : first_;
    while (object && skipInactive && object->state == 0) {
        object = object->next_;
    }
    return object;
}

unsigned long FysxList::Count() const {
    unsigned long count = 0;
    for (FysxObject *object = first_; object; object = object->next_) {
        ++count;
    }
    return count;
}

void FysxList::StepAll() {
    FysxObject *object = NextObject(nullptr, true);
    while (object) {
        // The successor is fetched before the step, so a body may unlink or delete itself while
        // stepping.
        FysxObject *following = NextObject(object, true);
        object->Step();
        object = following;
    }
}

void FysxList::RenderVisible(RzCamera *camera) {
    for (FysxObject *object = NextObject(nullptr, true); object; object = NextObject(object, true)) {
        RzBoundSphere sphere;
        sphere.centre = ToRzV3d(object->bounds.centre);
        sphere.radius = object->bounds.radius;
        if (RzCameraSphereVisibility(camera, &sphere) != 0) {
            object->Render(camera);
        }
    }
}

void FysxList::DeleteAll() {
    while (first_) {
        delete first_;  // the destructor unlinks it
    }
}

bool FysxList::QueryLine(FysxLineQuery *query) {
    bool hit = false;
    for (FysxObject *object = NextObject(nullptr, true); object; object = NextObject(object, true)) {
        if (object->bounds.HitsSegment(*query->start, *query->end) && object->TestLine(query)) {
            hit = true;
            // Without this flag the walk goes on, and a body can still replace the hit with a
            // nearer one by comparing against the query's fraction.
            if (query->flags & FYSX_QUERY_FIRST_HIT) {
                return true;
            }
        }
    }
    return hit;
}

bool FysxList::QueryThickLine(FysxThickLineQuery *query) {
    for (FysxObject *object = NextObject(nullptr, true); object; object = NextObject(object, true)) {
        if (object->bounds.HitsSegment(*query->b0, *query->b1) && object->TestThickLine(query)) {
            return true;
        }
    }
    return false;
}

// True means the walk ran to its end, not that something was touched; false means a body's test
// asked to stop.
bool FysxList::QuerySphere(FysxSphereQuery *query) {
    for (FysxObject *object = NextObject(nullptr, true); object; object = NextObject(object, true)) {
        const float reach = object->bounds.radius + query->radius;
        if ((object->bounds.centre - query->centre).LengthSquared() <= reach * reach && !object->TestSphere(query)) {
            return false;
        }
    }
    return true;
}

bool FysxList::QueryBox(FysxBoxQuery *query) {
    for (FysxObject *object = NextObject(nullptr, true); object; object = NextObject(object, true)) {
        const Vector3 middle = Vector3::Scaled(query->min + query->max, 0.5f);
        // The box is culled as a sphere about its middle, so query->radius has to reach its
        // corners.
        const float reach = object->bounds.radius + query->radius;
        if ((object->bounds.centre - middle).LengthSquared() <= reach * reach && !object->TestBox(query)) {
            return false;
        }
    }
    return true;
}
