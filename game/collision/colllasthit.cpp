#include "colllasthit.h"

#include "collisionworld.h"
#include "fysxobject.h"
#include "fysxqueries.h"
#include "baworld.h"

CollisionState &Collision() {
    static CollisionState state;
    return state;
}

void CollisionLevelReset() { Collision().CollLastHit = CollLastHitRecord(); }

void CollResetLastHit() {
    CollLastHitRecord &hit = Collision().CollLastHit;
    hit.triangleIndex = -1;
    hit.fraction = kFysxNoHit;
    hit.hitPart = 0;
    hit.ownerFrame = nullptr;
    hit.target = nullptr;
    hit.surfaceType = 0;
    hit.surfaceFlags = 0;
}

void CollStoreLastHit(const FysxLineQuery *query) { CollLastHitFromShot(CollShotHitOfQuery(query, CollLastHitAsShot())); }

ShotHit CollLastHitAsShot() {
    const CollLastHitRecord &last = Collision().CollLastHit;
    ShotHit hit;
    hit.normal = last.normal;
    hit.point = last.point;
    hit.fraction = last.fraction;
    hit.hitPart = last.hitPart;
    hit.ownerFrame = last.ownerFrame;
    hit.target = last.target;
    hit.surfaceType = last.surfaceType;
    hit.surfaceFlags = last.surfaceFlags;
    return hit;
}

void CollLastHitFromShot(const ShotHit &hit) {
    CollLastHitRecord &last = Collision().CollLastHit;
    last.normal = hit.normal;
    last.point = hit.point;
    last.fraction = hit.fraction;
    last.hitPart = hit.hitPart;
    last.ownerFrame = hit.ownerFrame;
    last.target = hit.target;
    last.surfaceType = hit.surfaceType;
    last.surfaceFlags = hit.surfaceFlags;
}

ShotHit CollShotLineWorld(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    CollLineHitsWorld(start, end, mask);
    return CollLastHitAsShot();
}

ShotHit CollShotHitOfQuery(const FysxLineQuery *query, const ShotHit &base) {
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

int CollClipLineToScenery(const Vector3 *start, Vector3 *target) {
    if (!CollLineHitsScenery(start, target, 0)) {
        return 0;
    }
    *target = *start + (*target - *start) * Collision().CollLastHit.fraction;
    return 1;
}

namespace {

CollWorldHit WorldHitOfRecord() {
    const CollLastHitRecord &last = Collision().CollLastHit;
    CollWorldHit hit;
    hit.hit = true;
    hit.point = last.point;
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

CollLastHitRecord CollSceneryLineRecord(const Vector3 *start, const Vector3 *end, std::uint32_t mask) {
    CollResetLastHit();
    CollLineHitsScenery(start, end, mask);
    return Collision().CollLastHit;
}

int CollProbeGround(const Vector3 *point, Vector3 *out) {
    RzBspWorld *world = CollGetWorld();
    if (!world) {
        return 0;
    }
    const Vector3 from = {point->x, point->y + 15.0f, point->z};
    const Vector3 to = {point->x, world->box.minimum.y, point->z};
    CollLineHitsWorld(&from, &to, 0);
    if (!(Collision().CollLastHit.fraction < kFysxNoHit)) {
        return 0;
    }
    if (out) {
        *out = Collision().CollLastHit.Point();
    }
    return 1;
}
