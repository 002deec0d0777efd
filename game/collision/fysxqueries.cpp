/*
 * Sends a query to the sources its flags select, in a fixed order: the proxy clump list, the quad
 * tree and, for the two line kinds only, the world. Line and thick line queries return true for a
 * hit, whereas sphere and box queries return false when a source ended them early. Init clears
 * earlier results, so a line query can be reused.
 */
#include "fysxqueries.h"

#include "collisionworld.h"
#include "fysxquadnode.h"
#include "fysxstate.h"

void FysxLineQuery::Init(const Vector3 *from, const Vector3 *to, std::int32_t queryFlags,
                         std::uint32_t exclusionMask) {
    // Only the pointers are kept, so both points must outlive the query. A later change to them
    // changes the segment tested.
    start = const_cast<Vector3 *>(from);
    end = const_cast<Vector3 *>(to);
    flags = queryFlags;
    mask = exclusionMask;
    verticalOffset = 0.0f;
    hitPoint = {0.0f, 0.0f, 0.0f};
    fraction = kFysxNoHit;
    hitNormal = {0.0f, 0.0f, 0.0f};
    surfaceType = 0;
    surfaceFlags = 0;
    hitObject = nullptr;
    moving = 0;
}

void FysxThickLineQuery::Init(Vector3 *stickA0, Vector3 *stickA1, Vector3 *stickB0, Vector3 *stickB1,
                              std::int32_t queryFlags, std::uint32_t exclusionMask) {
    *this = FysxThickLineQuery{};
    a0 = stickA0;
    a1 = stickA1;
    b0 = stickB0;
    b1 = stickB1;
    flags = queryFlags;
    mask = exclusionMask;
    // These start values replace the zeros of the reset above, so they must be set after it.
    contactParameter = kFysxNoHit;
    frontFraction = kFysxNoHit;
    backValue = -kFysxNoHit;
    frontTriangle = -1;
    backTriangle = -1;
}

bool FysxQueryLine(FysxLineQuery *query) {
    bool hit = false;
    const bool first = (query->flags & FYSX_QUERY_FIRST_HIT) != 0;
    if (query->flags & (FYSX_QUERY_PROXY_CLUMPS | FYSX_QUERY_MOVING_PROXIES)) {
        hit = Fysx().proxyClumpList.QueryLine(query);
        if (hit && first) {
            return true;
        }
    }
    if (query->flags & FYSX_QUERY_STATIC) {
        // The call stands left of || so that the tree is asked even when a proxy was already hit;
        // the other way round it would be skipped.
        hit = Fysx().quadRoot.QueryLine(query) || hit;
        if (hit && first) {
            return true;
        }
    }
    if (query->flags & FYSX_QUERY_WORLD) {
        hit = WorldQueryLine(query) || hit;
    }
    return hit;
}

// Unlike FysxQueryLine, this stops at the first source that reports a hit, whatever the flags say.
bool FysxQueryThickLine(FysxThickLineQuery *query) {
    if ((query->flags & (FYSX_QUERY_PROXY_CLUMPS | FYSX_QUERY_MOVING_PROXIES)) &&
        Fysx().proxyClumpList.QueryThickLine(query)) {
        return true;
    }
    if ((query->flags & FYSX_QUERY_STATIC) && Fysx().quadRoot.QueryThickLine(query)) {
        return true;
    }
    return (query->flags & FYSX_QUERY_WORLD) && WorldQueryThickLine(query);
}

bool FysxQuerySphere(FysxSphereQuery *query) {
    if ((query->flags & (FYSX_QUERY_PROXY_CLUMPS | FYSX_QUERY_MOVING_PROXIES)) &&
        !Fysx().proxyClumpList.QuerySphere(query)) {
        return false;
    }
    // An unselected tree counts as a completed walk, so a query with no source selected returns
    // true.
    return !(query->flags & FYSX_QUERY_STATIC) || Fysx().quadRoot.QuerySphere(query);
}

bool FysxQueryBox(FysxBoxQuery *query) {
    if ((query->flags & (FYSX_QUERY_PROXY_CLUMPS | FYSX_QUERY_MOVING_PROXIES)) &&
        !Fysx().proxyClumpList.QueryBox(query)) {
        return false;
    }
    return !(query->flags & FYSX_QUERY_STATIC) || Fysx().quadRoot.QueryBox(query);
}
