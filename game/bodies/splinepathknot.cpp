/*
 * Ties an entity to one knot of a named spline path. The entity holds no pointer to the path or
 * the knot: it looks the path up by name and the knot by its own position each time, so its matrix
 * and the knot must move together. The matrix lives in the clump's frame, or in ownMatrix_ when
 * there is no clump or frame. Joining creates the path when needed, and the destructor deletes it
 * once its last knot is gone.
 */
#include "splinepathknot.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "plcore/bastream.h"
#include "splinepath.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateSplinePathKnot(const CCommandPacket &packet) {
    return new (std::nothrow) SplinePathKnot(packet);
}

const CEntityClassRegistration registration("SplinePathKnot", CreateSplinePathKnot);

} // namespace

SplinePathKnot::SplinePathKnot(const CCommandPacket &packet) {
    std::memset(&ownMatrix_, 0, sizeof ownMatrix_);
    // Ones on the diagonal of the zeroed matrix make an identity at the origin, so GetMatrix has a
    // usable answer when there is no clump.
    ownMatrix_.right.x = ownMatrix_.up.y = ownMatrix_.at.z = 1.0f;
    RzAffineMatrixClassify(&ownMatrix_, nullptr);
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    if (clump_) {
        if (RzBspWorld *world = RzClumpModelOwningWorld(clump_)) {
            // The clump is taken out of the world but kept, since its frame still holds the
            // entity's matrix.
            RzBspWorldWithdrawClump(world, clump_);
        }
    }
}

SplinePathKnot::~SplinePathKnot() {
    // The knot has to go first: finding it needs the path name and the clump's matrix, both
    // released below.
    if (SplinePath *path = GetPath()) {
        RzAffineMatrix m;
        GetMatrix(&m);
        path->RemoveKnotNear(ToVector3(m.pos));
        if (path->GetKnotCount() == 0) {
            DeleteSplinePath(path);
        }
    }
    MemFree(pathName_);
    DestroyClump(clump_);
}

SplinePath *SplinePathKnot::GetPath() const { return pathName_ ? FindSplinePath(pathName_) : nullptr; }

// The output is filled in either way; the result only tells whether it came from the clump's
// frame.
bool SplinePathKnot::GetMatrix(RzAffineMatrix *out) const {
    if (!clump_ || !RzClumpModelFrame(clump_)) {
        *out = ownMatrix_;
        return false;
    }
    *out = *RzFrameWorldMatrix(RzClumpModelFrame(clump_));
    return true;
}

bool SplinePathKnot::SetMatrix(const RzAffineMatrix *matrix) {
    if (!clump_ || !RzClumpModelFrame(clump_)) {
        ownMatrix_ = *matrix;
        return false;
    }
    // SetObjectWorldMatrix may overwrite its argument with the local form.
    RzAffineMatrix copy = *matrix;
    SetObjectWorldMatrix(clump_, &copy);
    return true;
}

SplineKnot *SplinePathKnot::FindOwnKnot() const {
    SplinePath *path = GetPath();
    if (!path) {
        return nullptr;
    }
    RzAffineMatrix m;
    GetMatrix(&m);
    // A search that finds nothing gives -1, which becomes the largest unsigned number; GetKnot
    // rejects it as out of range and returns null.
    return path->GetKnot(static_cast<unsigned>(path->FindNearestKnot(ToVector3(m.pos))));
}

void SplinePathKnot::JoinPath(const char *name) {
    RzAffineMatrix m;
    // The same matrix serves to find the knot on the old path and to place the new one.
    GetMatrix(&m);
    if (pathName_) {
        // The old path keeps its place in the list even when left empty.
        if (SplinePath *old = GetPath()) {
            old->RemoveKnotNear(ToVector3(m.pos));
        }
        MemFree(pathName_);
        pathName_ = nullptr;
    }
    pathName_ = MemCopyText(name);
    if (!pathName_) {
        return;
    }
    SplinePath *path = FindSplinePath(pathName_);
    if (!path) {
        path = CreateSplinePath(pathName_);
    }
    if (!path) {
        // The name stays stored although there is no path; GetPath then returns null and the other
        // methods skip their path work.
        return;
    }
    // Value and event id come from the entity's own fields, so commands that arrived before the
    // path name still reach the knot.
    if (SplineKnot *added = path->AddKnot(&m, value_)) {
        added->eventId = eventId_;
    } else if (path->GetKnotCount() == 0) {
        // A path that no knot joined would never be freed.
        DeleteSplinePath(path);
    }
}

void SplinePathKnot::ApplyCommands(const CCommandPacket &packet) {
    // The matrix section is read first, so a path named in the same packet gets its knot at the
    // new position.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        RzAffineMatrix next;
        if (e.GetCommand() != SYSTEM_MATRIX || !ReadCommandMatrix(e, &next)) {
            continue;
        }
        RzAffineMatrixClassify(&next, nullptr);
        if (SplinePath *path = GetPath()) {
            RzAffineMatrix current;
            GetMatrix(&current);
            // The path's knot moves before the entity does, because it is found by the entity's
            // current position; after SetMatrix that position would be lost.
            path->MoveKnot(&current, &next);
        }
        SetMatrix(&next);
    }
    for (CCommandPacketReader r(packet, "SplinePathKnot"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        switch (e.GetCommand()) {
        case SPLINE_PATH_KNOT_PATH:
            if (const char *name = e.GetString()) {
                JoinPath(name);
            }
            break;
        case SPLINE_PATH_KNOT_CLOSED: {
            std::int32_t closed = 0;
            SplinePath *path = GetPath();
            if (path && e.GetInt32(&closed)) {
                // The flag belongs to the whole path, so any of its knots can open or close it and
                // the last command wins. It is not stored in the entity, so the path must be
                // joined before this command arrives.
                path->SetClosed(closed != 0);
            }
            break;
        }
        case SPLINE_PATH_KNOT_VALUE: {
            float value = 0.0f;
            if (!e.GetFloat(&value)) {
                break;
            }
            // Kept even without a path, for the knot that JoinPath adds later.
            value_ = value;
            if (SplinePath *path = GetPath()) {
                RzAffineMatrix m;
                GetMatrix(&m);
                path->SetKnotValue(&m, value);
            }
            break;
        }
        case SPLINE_PATH_KNOT_EVENT:
            GameEventIdFromName(&eventId_, e.GetString());
            // An existing knot is updated at once; with no path yet, the stored id waits for
            // JoinPath.
            if (SplineKnot *own = FindOwnKnot()) {
                own->eventId = eventId_;
            }
            break;
        default:
            break;
        }
    }
}
