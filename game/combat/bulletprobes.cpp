/*
 * Answers what a shot or blast would meet without firing a bullet. CheckLineOfFire and
 * BroadcastExplosion build a probe message and put it to the targets through AskShot and AskBlast,
 * while the two TestBullet functions judge one message against one physics body. A hit is held as
 * a fraction of the segment from start to end.
 */
#include "bulletprobes.h"

#include <cmath>

#include "collgeometry.h"
#include "fysxobject.h"
#include "fysxqueries.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"
#include "shootabletarget.h"

namespace {

// A probe of the fields every probe shares: kind, no shooter, not live,
// the explosion source.
BulletMessage ProbeMessage(std::int32_t kind) {
    BulletMessage m{};
    m.kind = kind;
    m.sphere = kind == BULLET_KIND_SPHERE ? 1 : 0;
    m.source = BULLET_SOURCE_EXPLOSION;
    return m;
}

std::uint32_t *CachedId(std::uint32_t *id, const char *name) {
    if (*id == 0) {
        GameEventIdFromName(id, name);
    }
    return id;
}

} // namespace

int CheckLineOfFire(const Vector3 *start, Vector3 *end, const BulletShooter *shooter) {
    BulletMessage m = ProbeMessage(BULLET_KIND_RAY);
    m.start = *start;
    m.end = *end;
    m.shooter = shooter;
    m.direction = *end - *start;
    m.length = m.direction.Length();
    const ShotHit hit = AskShot(SHOT_QUESTION_LINE_OF_FIRE, m, ShotHit());
    if (hit.target == nullptr) {
        return 4;
    }
    *end = *start + m.direction * hit.fraction;
    return hit.target->GetTargetType();
}

BlastReach BroadcastExplosion(const Vector3 *centre, float radius) {
    BulletMessage m = ProbeMessage(BULLET_KIND_SPHERE);
    m.start = *centre;
    // A sphere message carries its radius in end.x, not an end point.
    m.end = Vector3{radius, 0.0f, 0.0f};
    // The targets are asked before the event goes out, so the reach returned is settled before a
    // listener can react to the blast.
    const BlastReach reach = AskBlast(BLAST_QUESTION_PROBE, m);
    SendGameEventAt(CachedId(&bulletEvents.explosion, "BulletExplosion"), &m, ToRzV3d(m.start));
    return reach;
}

int TestBulletAgainstProxies(const BulletMessage *message, FysxObject *body, ShotHit *hit) {
    if (!message || !body) {
        return 0;
    }
    const RzAffineMatrix *matrix = body->GetMatrix();
    if (!matrix) {
        return 0;
    }
    const Vector3 position = ToVector3(matrix->pos);
    const std::int32_t claim = 1 + (message->heavy != 0 ? 1 : 0);
    if (message->kind == BULLET_KIND_SPHERE) {
        const Vector3 d = position - message->start;
        const float r = message->Radius();
        // Height counts double, which makes the blast half as tall as it is wide: radius 100
        // reaches just under 100 units sideways but just under 50 up or down.
        return r * r > d.x * d.x + 4.0f * d.y * d.y + d.z * d.z ? 2 : 0;
    }
    Vector3 offset;
    if (!CollSegmentNearCylinder(&message->start, &message->end, &position, 100.0f, 20.0f, &offset)) {
        return 0;
    }
    ShotHit nothing;
    if (!hit) {
        hit = &nothing;
    }
    // The offset runs from the segment's closest point to the body.
    const Vector3 closest = position - offset;
    const float distanceSquared = (message->start - closest).LengthSquared();
    if (message->length > 0.0f) {
        const float f = std::sqrt(distanceSquared) / message->length;
        // Applies beyond 20 units from the start, and only when the body is nearer than the hit so
        // far: 50 units along a 200-unit segment gives 0.25. Live bullets and close probes go on
        // to the exact line test.
        if (hit->fraction > f && message->live == 0 && distanceSquared > 400.0f) {
            // A far probe is told about the body by its cylinder alone.
            hit->fraction = f;
            return claim;
        }
    }
    Vector3 start = message->start;
    Vector3 end = message->end;
    if (!body->bounds.HitsSegment(start, end)) {
        return 1;
    }
    FysxLineQuery query;
    query.Init(&start, &end, 12, 0);
    query.fraction = hit->fraction;
    if (!body->TestLine(&query)) {
        return 1;
    }
    hit->fraction = query.fraction;
    if (query.hitObject) {
        hit->hitPart = query.hitObject->user;
    }
    return claim;
}

// The factor multiplies the squared radius, so a factor of 4 doubles the radius tested.
bool TestBulletAgainstBounds(const BulletMessage *message, const FysxObject *body, float factor) {
    if (!message || !body) {
        return false;
    }
    Vector3 offset;
    const float r = body->bounds.radius;
    return CollSegmentNearSphere(&message->start, &message->end, &body->bounds.centre, r * r * factor, &offset);
}
