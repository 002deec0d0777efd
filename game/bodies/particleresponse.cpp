/*
 * Corrects particle, stick end and stick positions in place once a query has found a hit.
 * FysxParticleCollide runs the query itself and passes a hit to FysxParticleRespond; the other
 * responders expect a query that has already hit. The single-point responders end by sending a
 * strength to SurfaceImpactSound, while the stick response only moves its two ends.
 */
#include "particleresponse.h"

#include "fysxqueries.h"
#include "surfacelist.h"
#include "vector3.h"

namespace {

const float kLimit = 0.99999f;

// The cap leaves at least 0.00001 of the motion when the current position is pulled back, so the
// pull cannot reach or pass the start.
float Limited(float o) { return o >= kLimit ? kLimit : o; }

} // namespace

void FysxParticleRespond(FysxLineQuery *query, int list, bool bounce) {
    Vector3 &p = *query->start;
    Vector3 &c = *query->end;
    const Vector3 d = c - p;
    const Vector3 &n = query->hitNormal;
    const float t = query->fraction;
    const std::uint32_t word = query->SurfaceWord();
    float strength;
    if (query->moving) {
        c = query->hitPoint + n * query->verticalOffset;
        strength = 0.0f;
    } else if (bounce) {
        // Pulls the end back along its own path, without using the normal. With bounce 0.5 and a
        // hit at t = 0.6, o is 1.51 * 0.4 + 0.01 = 0.614, leaving the end at 0.386 of the motion;
        // with bounce 0 it stays at 0.586, just short of the hit.
        const float o = Limited((SurfaceList::GetBounce(word & 0xffffu) + 1.01f) * (1.0f - t) + 0.01f);
        c -= d * o;
        strength = o;
    } else {
        const float f = SurfaceList::GetFriction(word & 0xffffu);
        const float b = SurfaceList::GetBounce(word & 0xffffu);
        p += d * (0.99f * t - 0.01f);
        const float e = d.Dot(n);
        // Friction shortens the sliding part and bounce turns the normal part outward. For d = (1,
        // -2, 0), n = (0, 1, 0), friction 0.25 and bounce 0.5, e is -2 and c becomes p + (0.75, 1,
        // 0).
        c = p + (d - n * e) * (1.0f - f) - n * (e * b);
        strength = -e * b;
    }
    SurfaceImpactSound(list, strength, word, &query->hitPoint);
}

void FysxParticleSettle(FysxLineQuery *query, int list) {
    Vector3 &c = *query->end;
    const Vector3 d = c - *query->start;
    const Vector3 &n = query->hitNormal;
    float strength;
    if (query->moving) {
        c = query->hitPoint + n * query->verticalOffset;
        strength = 1.0f;
    } else {
        const float o = Limited(1.01f * (1.0f - query->fraction) + 0.01f);
        c -= d * o;
        c += n * query->verticalOffset;
        strength = o;
    }
    SurfaceImpactSound(list, strength, query->SurfaceWord(), &query->hitPoint);
}

void FysxStickEndRespond(FysxLineQuery *query, const Vector3 *axis, float axisWeight, int list, bool bounce) {
    if (query->moving || bounce) {
        FysxParticleRespond(query, list, bounce);
        return;
    }
    Vector3 &p = *query->start;
    Vector3 &c = *query->end;
    const Vector3 d = c - p;
    const Vector3 &n = query->hitNormal;
    const std::uint32_t word = query->SurfaceWord();
    const float f = SurfaceList::GetFriction(word & 0xffffu);
    const float b = SurfaceList::GetBounce(word & 0xffffu);
    p += d * (0.99f * query->fraction - 0.01f);
    const float e = d.Dot(n);
    Vector3 tangent = d - n * e;
    Vector3 unitTangent = tangent;
    Vector3 unitAxis = *axis;
    FastNormalize(&unitTangent);
    FastNormalize(&unitAxis);
    float along = unitTangent.Dot(unitAxis);
    along = along < 0.0f ? -along : along;
    // Axis weight 0 gives the plain particle friction. With weight 1 the friction scales with how
    // far the slide follows the axis: at f = 0.4 a slide along it keeps 0.6, one across it keeps
    // everything.
    const float factor = 1.0f - (1.0f + axisWeight * (along - 1.0f)) * f;
    c = p + tangent * factor - n * (e * b);
    SurfaceImpactSound(list, -e * b, word, &query->hitPoint);
}

void FysxStickRespond(FysxThickLineQuery *query) {
    Vector3 &b0 = *query->b0;
    Vector3 &b1 = *query->b1;
    const float h = query->contactParameter;
    const Vector3 l = query->contactPoint - (b0 + (b1 - b0) * h);
    // This scale makes the stick's point at h land exactly on the contact point. At h = 0.25, s is
    // 1.6, so b0 moves by 1.2 l and b1 by 0.4 l, and 0.75 * 1.2 + 0.25 * 0.4 = 1. The divisor is
    // at least 0.5 for every h.
    const float s = 1.0f / (h * h + (1.0f - h) * (1.0f - h));
    b0 += l * ((1.0f - h) * s);
    b1 += l * (h * s);
    b0 += query->contactNormal * 0.01f;
    b1 += query->contactNormal * 0.01f;
}

bool FysxParticleCollide(Vector3 *previous, Vector3 *current, int list, bool bounce, std::int32_t flags,
                         std::uint32_t mask) {
    FysxLineQuery query;
    query.Init(previous, current, flags, mask);
    if (!FysxQueryLine(&query)) {
        return false;
    }
    FysxParticleRespond(&query, list, bounce);
    return true;
}
