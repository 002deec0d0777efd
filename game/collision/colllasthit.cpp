/*
 * Runs line tests through FysxQueryLine and keeps the answer in one record shared by its callers.
 * A hit passes from the query through CollStoreLastHit into that record, and the outer calls copy
 * it out into values of their own. A later hit overwrites the record, so an answer has to be read
 * before the next line is tested. A miss stores nothing, so what the record then holds depends on
 * whether the call reset it first.
 */
#include "colllasthit.h"

#include "collisionstate.h"
#include "collisionworld.h"
#include "colllasthitrecord.h"
#include "fysxobject.h"
#include "fysxqueries.h"
#include "baworld.h"

CollisionState &Collision() {
    static CollisionState state;
    return state;
}

CollLastHitRecord &CollLastHit() {
    static CollLastHitRecord record;
    return record;
}

// Replaces the whole record, including the sector and triangle vertex pointers that
// CollResetLastHit leaves alone, so none of them is carried into the next level.
void CollisionLevelReset() { CollLastHit() = CollLastHitRecord(); }

// The normal and point keep their old values, so after a reset the fraction decides whether they
// mean anything.
void CollResetLastHit() {
    CollLastHitRecord &hit = CollLastHit();
    hit.triangleIndex = -1;
    hit.fraction = kFysxNoHit;
    hit.ownerFrame = nullptr;
    hit.surfaceType = 0;
    hit.surfaceFlags = 0;
}

void CollStoreLastHit(const FysxLineQuery *query) {
    CollLastHitRecord &last = CollLastHit();
    last.normal = query->hitNormal;
    last.point = query->hitPoint;
    last.fraction = query->fraction;
    last.surfaceType = query->surfaceType;
    last.surfaceFlags = query->surfaceFlags;
    last.ownerFrame = query->hitObject ? query->hitObject->GetOwner() : nullptr;
}

// The return value of the line test is dropped: a miss shows as a fraction of kFysxNoHit, with the
// normal and point still those of an earlier hit.
ShotHit CollShotLineWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    CollLineHitsWorld(start, end, mask);
    const CollLastHitRecord &last = CollLastHit();
    ShotHit hit;
    hit.normal = last.normal;
    hit.point = last.point;
    hit.fraction = last.fraction;
    hit.ownerFrame = last.ownerFrame;
    hit.surfaceType = last.surfaceType;
    hit.surfaceFlags = last.surfaceFlags;
    return hit;
}

ShotHit CollShotHitOfQuery(const FysxLineQuery *query, const ShotHit &base) {
    // Copying base first carries over whatever the assignments below do not replace.
    ShotHit hit = base;
    hit.normal = query->hitNormal;
    hit.point = query->hitPoint;
    hit.fraction = query->fraction;
    hit.surfaceType = query->surfaceType;
    hit.surfaceFlags = query->surfaceFlags;
    hit.ownerFrame = query->hitObject ? query->hitObject->GetOwner() : nullptr;
    return hit;
}

namespace {

int LineAndStore(const Vector3 *start, const Vector3 *end, std::uint32_t mask, std::int32_t flags) {
    FysxLineQuery query;
    query.Init(start, end, flags, mask);
    if (!FysxQueryLine(&query)) {
        return 0;
    }
    CollStoreLastHit(&query);
    return 1;
}

} // namespace

int CollLineHitsWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    CollResetLastHit();
    return LineAndStore(start, end, mask, FYSX_QUERY_WORLD);
}

int CollLineHitsScenery(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    return LineAndStore(start, end, mask, FYSX_QUERY_WORLD | FYSX_QUERY_STATIC);
}

int CollLineBlocked(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    return LineAndStore(start, end, mask, FYSX_QUERY_FIRST_HIT | FYSX_QUERY_WORLD | FYSX_QUERY_STATIC);
}

// The fraction belongs to the segment as it was passed in, so it is applied to the old target
// before that is overwritten. From 0 to 10 with a hit at 0.25, the target becomes 2.5; a miss
// leaves it unchanged.
int CollClipLineToScenery(const Vector3 *start, Vector3 *target) {
    if (!CollLineHitsScenery(start, target, 0)) {
        return 0;
    }
    *target = *start + (*target - *start) * CollLastHit().fraction;
    return 1;
}

namespace {

// Marks the result as a hit without checking, so it may be called only after a query that reported
// one.
CollWorldHit WorldHitOfRecord() {
    const CollLastHitRecord &last = CollLastHit();
    CollWorldHit hit;
    hit.hit = true;
    hit.point = last.point;
    hit.normal = last.normal;
    hit.surfaceType = last.surfaceType;
    hit.surfaceFlags = last.surfaceFlags;
    return hit;
}

} // namespace

CollWorldHit CollWorldLineHit(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    return CollLineHitsWorld(start, end, mask) != 0 ? WorldHitOfRecord() : CollWorldHit{};
}

CollWorldHit CollGroundHit(const Vector3 *point) {
    return CollProbeGround(point, nullptr) != 0 ? WorldHitOfRecord() : CollWorldHit{};
}

CollSceneryHit CollSceneryLineHit(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    // CollStoreLastHit does not write triangleIndex, so without this reset the index of an earlier
    // query could be returned.
    CollResetLastHit();
    CollSceneryHit hit;
    if (CollLineHitsScenery(start, end, mask)) {
        const CollLastHitRecord &last = CollLastHit();
        hit.fraction = last.fraction;
        hit.point = last.point;
        hit.normal = last.normal;
        hit.triangleIndex = last.triangleIndex;
        hit.surfaceType = last.surfaceType;
        hit.surfaceFlags = last.surfaceFlags;
    }
    return hit;
}

int CollProbeGround(const Vector3 *point, Vector3 *out) {
    RzBspWorld *world = CollGetWorld();
    if (!world) {
        return 0;
    }
    const Vector3 from = {point->x, point->y + 15.0f, point->z};
    const Vector3 to = {point->x, world->box.minimum.y, point->z};
    CollLineHitsWorld(&from, &to, 0);
    // The reset in CollLineHitsWorld makes this test valid: the fraction is below kFysxNoHit only
    // if this line hit.
    if (!(CollLastHit().fraction < kFysxNoHit)) {
        return 0;
    }
    if (out) {
        *out = CollLastHit().point;
    }
    return 1;
}
