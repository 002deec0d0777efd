#include "pillarcover.h"

#include <cmath>

#include "baworld.h"
#include "collisionworld.h"
#include "coverframe.h"
#include "covermove.h"
#include "coverprobes.h"
#include "hero.h"
#include "heroanimdef.h"
#include "message.h"
#include "probecover.h"
#include "probeground.h"
#include "surfacelist.h"

namespace {

// The ground under a pillar cover: a cylinder of radius 1 from 100 below to
// 10 above the feet.
const float kGroundRadius = 1.0f;
const float kGroundLowest = -100.0f;
const float kGroundHighest = 10.0f;

float HeightAbove(const CoverPillar &pillar, const Vector3 &p) { return pillar.centre.y - p.y; }

} // namespace

bool PillarSearch(hero &h, const Vector3 &p, float yaw, float range, float coneAngle) {
    CMessageRef &ref = h.msgRefs[HERO_MSG_SEARCH_CYLINDRICAL_COVER];
    if (!ref.IsRegistered()) {
        return false;
    }
    PillarSearchRecord record = {p, CoverForward(yaw), std::cos(coneAngle), range, &h.cover.pillar};
    BroadcastMessage(ref, &record);
    return record.bestDistance < range;
}

bool PillarFitsStand(const CoverPillar *pillar, const Vector3 &p) {
    if (!pillar) {
        return false;
    }
    const float up = HeightAbove(*pillar, p);
    return up + pillar->halfHeight >= 17.0f && up <= 10.0f;
}

bool PillarFitsCrouch(const CoverPillar *pillar, const Vector3 &p) {
    if (!pillar) {
        return false;
    }
    const float up = HeightAbove(*pillar, p);
    return up + pillar->halfHeight >= 10.0f && up <= 5.0f;
}

bool PillarPopUpFits(const CoverPillar *pillar, const Vector3 &p, float yaw) {
    if (!pillar || HeightAbove(*pillar, p) + pillar->halfHeight > 13.0f) {
        return false;
    }
    // The pop-up test's box over the cover ahead: anything higher than 13
    // there stands in the way.
    const Vector3 f = CoverForward(yaw);
    const CoverBox box(p, kCoverUp, f, {CoverRight(yaw), -1.0f, 1.0f}, {kCoverUp, 0.0f, 16.0f}, {f, -5.0f, 10.0f});
    return ProbeHighestSurface(&box.frame, box.min, box.max, SURFACE_NO_SHOOT) <= 13.0f;
}

Vector3 PillarDirectionTo(const CoverPillar &pillar, const Vector3 &q) {
    Vector3 d = {q.x - pillar.centre.x, 0.0f, q.z - pillar.centre.z};
    const float length = d.Length();
    return length > 0.0f ? d * (1.0f / length) : d;
}

float PillarOrbitMove(hero &h, const CoverProbeParams &) {
    Vector3 p = h.Position();
    // The common start of the cover moves: the body box's reach eased
    // toward −2, 0.3 of the way every 1/60 s (and back to 2 once there),
    // still rows keep no drive.
    const float b = h.bodyBoxAhead;
    h.bodyBoxAhead = b > -2.0f ? b + (1.0f - std::pow(0.7f, h.frameSteps)) * (-b - 2.0f) : 2.0f;
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    const std::int32_t motion = row ? row->motionClass : 0;
    if ((motion & 1) == 0) {
        h.totalAccel.x = 0.0f;
        h.totalAccel.z = 0.0f;
    }
    const Vector3 d = CoverIntegrateKnockVelocity(h);
    if (const RzBspWorld *world = CollGetWorld()) {
        p.x = std::fmin(std::fmax(p.x, world->box.minimum.x), world->box.maximum.x);
        p.z = std::fmin(std::fmax(p.z, world->box.minimum.z), world->box.maximum.z);
    }
    p += d;
    // The orbit needs the pillar the search found; a hero in these states
    // without one (set by hand, or the pillar gone) only moves.
    if (motion != 0 && h.cover.pillar) {
        const CoverPillar &pillar = *h.cover.pillar;
        const Vector3 out = PillarDirectionTo(pillar, p);
        h.cover.normal = out;
        h.cover.heading = std::atan2(-out.x, -out.z);
        const float distance = std::sqrt((p.x - pillar.centre.x) * (p.x - pillar.centre.x) +
                                         (p.z - pillar.centre.z) * (p.z - pillar.centre.z));
        p += out * (-0.5f * (distance - pillar.radius));
    }
    RzAffineMatrix frame = CoverHeadingFrame(p, 0.0f);
    const float ground = ProbeGroundInCylinder(&frame, kGroundRadius, kGroundLowest, kGroundHighest, &h.groundSample);
    float g = -ground;
    h.UpdateShadowLevel(h.groundSample.surface);
    if (g < 0.0f) {
        if (!(h.knockVelocity.y < 0.0f)) {
            g *= 0.5f;
        }
        h.knockVelocity.y = 0.0f;
        p.y -= g;
    }
    h.PlaceInCover(p);
    return g;
}
