/*
 * Runs a thrown or launched grenade from its creation to its boom event. The constructor copies
 * the weapon's model, gives it a physics body and predicts where it will land. Elapsed time, a
 * contact or a hit can each bring the fuse to zero, but the explosion itself happens in Tick, so
 * there is one place where a grenade ends. Explode then sends the events for its weapon type and
 * asks for deletion later.
 */
#include "grenade.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "bulletmessage.h"
#include "collgeometry.h"
#include "enemyalerts.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "heroface.h"
#include "im3dmatrix.h"
#include "lightbox.h"
#include "fysxqueries.h"
#include "fysxsimplex.h"
#include "plcore/bamatrix.h"
#include "surfacelist.h"
#include "weapondef.h"

GrenadeEventIds grenadeEvents;

namespace {

constexpr std::uint32_t kWorldOnly = 4;        // line queries against world geometry only
constexpr float kBodyFlagAge = 1.0f / 6.0f;    // from then the body meets moving proxies
// Enemies are warned once the grenade is older than this: at first of the predicted landing point,
// and from kWarnLandingUntil on of its real position.
constexpr float kWarnAge = 1.0f;
constexpr float kWarnLandingUntil = 2.0f;
// A distance of 80, squared.
constexpr float kWarnRadiusSquared = 6400.0f;
// The longest fuse left to a grenade caught in another blast, so that a chain of grenades goes off
// one after another.
constexpr float kBlastFuse = 0.2f;

// An id that is already set is kept, so repeated calls cost no second lookup.
void LookUp(std::uint32_t *id, const char *name) {
    if (!*id) {
        GameEventIdFromName(id, name);
    }
}

// True when a world-only line from a to b meets nothing.
bool LineClear(const Vector3 &a, const Vector3 &b, std::uint32_t mask, Vector3 *hit) {
    // The query gets the addresses of local copies, which live until it has run. The hit point is
    // written only when the line is blocked.
    Vector3 from = a;
    Vector3 to = b;
    FysxLineQuery query;
    query.Init(&from, &to, kWorldOnly, mask);
    if (FysxQueryLine(&query)) {
        if (hit) {
            *hit = query.hitPoint;
        }
        return false;
    }
    return true;
}

} // namespace

// Explode sends with these ids and does not look them up itself, so this has to run before a
// grenade goes off.
void LookUpGrenadeMessageIds() {
    LookUp(&grenadeEvents.minigrenadeBoom, "Minigrenade_Boom");
    LookUp(&grenadeEvents.stickygrenadeBoom, "Stickygrenade_Boom");
    LookUp(&grenadeEvents.grenadeBoom, "Grenade_Boom");
    LookUp(&grenadeEvents.flashbangBoom, "Flashbang_Boom");
    LookUp(&grenadeEvents.wentOff, "GrenadeWentOff");
    LookUp(&grenadeEvents.m203Boom, "M203_Boom");
}

Grenade::Grenade(std::int32_t type, const Vector3 *start, const Vector3 *velocity, float fuseSeconds)
    : fuse(fuseSeconds), weaponType(type), start_(*start) {
    const WeaponDef *def = WeaponGetDef(type);
    RzClumpModel *source = type == WEAPON_TYPE_LAUNCHER ? def->projectileModel : def->model;
    // A copy, because each grenade moves its model and deletes it in the end.
    model = source ? RzClumpModelCopy(source) : nullptr;

    if (model) {
        // The at-axis is the difference of the two vectors, as throwers have
        // always placed grenades.
        RzAffineMatrix matrix{};
        matrix.at = {velocity->x - start->x, velocity->y - start->y, velocity->z - start->z};
        matrix.up = {0.0f, 1.0f, 0.0f};
        matrix.right = {1.0f, 0.0f, 0.0f};
        // If no axes can be built from that direction, the grenade starts with the identity
        // orientation.
        if (!MatrixRebuildAxes(&matrix, 2)) {
            matrix.right = {1.0f, 0.0f, 0.0f};
            matrix.up = {0.0f, 1.0f, 0.0f};
            matrix.at = {0.0f, 0.0f, 1.0f};
        }
        matrix.pos = {start->x, start->y, start->z};
        SetFrameWorldMatrix(RzClumpModelFrame(model), &matrix);
        if (MainWorld) {
            RzBspWorldInsertClump(MainWorld, model);
        }
        LightBoxAttachClump(model, &lightRecord);
        body = CreateSimplexFromClump(model);
    }

    if (body) {
        const float g = def->grenadeSpin;
        Vector3 spin;
        // Each axis gets its own random spin within plus or minus the weapon's limit; a limit of 0
        // leaves the spin unset.
        spin.x = RandomRange(-g, g);
        spin.y = RandomRange(-g, g);
        spin.z = RandomRange(-g, g);
        body->contactSoundKind = 2;
        body->SetVelocity(velocity);
        if (spin.x != 0.0f || spin.y != 0.0f || spin.z != 0.0f) {
            body->SetSpin(&spin);
        }
        body->contactFriction = def->grenadeFriction;
        if (type == WEAPON_TYPE_STICKY) {
            body->flags |= SIMPLEX_STICKY;
        }
        // A launcher grenade goes off at its first contact and meets moving proxies from the
        // start, where other types wait for kBodyFlagAge.
        if (type == WEAPON_TYPE_LAUNCHER) {
            body->contactCallback = GrenadeContactCallback;
            body->callbackData = this;
            body->flags |= SIMPLEX_SWEPT_PROXIES;
        }
        body->SetState(2);
    }

    MakeBallisticCurve(start, velocity, &pathA, &pathB, &pathC);
    float r1 = 0.0f;
    float r2 = 0.0f;
    // Solves for the times at which the curve is at height 1; walls in between are not considered.
    // With y = -4t² + 8t + 13 the roots are -1 and 3, and the larger one is taken as the way down.
    // Without a root landingTime keeps its initial value.
    const int roots = SolveQuadratic(pathA.y, pathB.y, pathC.y - 1.0f, &r1, &r2);
    if (roots >= 2) {
        landingTime = r1 > r2 ? r1 : r2;
    } else if (roots == 1) {
        landingTime = r1;
    }
    const float t = landingTime;
    landingPoint = pathA * (t * t) + pathB * t + pathC;

    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
    RegisterBulletTarget(this);
}

Grenade::~Grenade() {
    // Withdrawn only if it is in this world, and before the model is deleted.
    if (model && MainWorld && RzClumpModelOwningWorld(model) == MainWorld) {
        RzBspWorldWithdrawClump(MainWorld, model);
    }
    delete body;
    body = nullptr;
    if (model) {
        RzClumpModelDelete(model);
        model = nullptr;
    }
    // A grenade that exploded was already unsubscribed in Tick; this covers one deleted earlier.
    UnsubscribeGameEvent(this, &runTickId_);
    UnregisterBulletTarget(this);
}

Vector3 Grenade::Position() const {
    if (model) {
        const RzAffineMatrix *m = RzFrameWorldMatrix(RzClumpModelFrame(model));
        return Vector3{m->pos.x, m->pos.y, m->pos.z};
    }
    // Without a model the grenade has no place of its own and stays at its start.
    return start_;
}

// Ends the fuse and leaves the explosion to Tick. The callback is removed so that further contacts
// do not report again.
void Grenade::OnContact() {
    if (body) {
        body->contactCallback = nullptr;
        body->callbackData = nullptr;
    }
    fuse = 0.0f;
}

void GrenadeContactCallback(Vector3 *, const Vector3 *, void *grenade) {
    static_cast<Grenade *>(grenade)->OnContact();
}

// Returns 1 if the message reaches the grenade, else 0. A message that is not live asks the
// question without changing the fuse. A grenade with a spent fuse no longer answers.
int Grenade::TestBulletMessage(BulletMessage *m) {
    if (fuse <= 0.0f || !body) {
        return 0;
    }
    const bool live = m->live == 1;
    const Vector3 centre = body->bounds.centre;
    if (m->sphere) {
        const float radius = m->Radius();
        if (radius * radius > (centre - m->start).LengthSquared()) {
            // A blast shortens the fuse but does not lengthen it: 3 s becomes 0.2 s, while 0.1 s
            // stays. World geometry in between protects the fuse, though the result is still 1.
            if (live && fuse > kBlastFuse && LineClear(m->start, centre, 0, nullptr)) {
                fuse = kBlastFuse;
            }
            return 1;
        }
        return 0;
    }
    // Direct shots count only when they come from the hero.
    if (m->source != BULLET_SOURCE_HERO || !body->bounds.HitsSegment(m->start, m->end)) {
        return 0;
    }
    if (live) {
        fuse = 0.0f;
    }
    return 1;
}

// The first point is the flash itself; the other seven are ends of random lines around and above
// it, cut short where they meet the world.
void FlashbangRaysBuild(const Vector3 &point, FlashbangRays *rays) {
    rays->points[0] = point;
    for (int i = 1; i < 8; ++i) {
        const float dz = RandomRange(-10.0f, 10.0f);
        const float dy = RandomScaled(20.0f);
        const float dx = RandomRange(-10.0f, 10.0f);
        const Vector3 end = point + Vector3{dx, dy, dz};
        Vector3 hit;
        rays->points[i] = LineClear(point, end, SURFACE_SIGHT_THRU, &hit) ? end : hit;
    }
}

void Grenade::Explode() {
    GrenadeBoomRecord record{Position(), {0.0f, 1.0f, 0.0f}};
    const RzV3d place = ToRzV3d(record.point);
    switch (weaponType) {
    case WEAPON_TYPE_LAUNCHER:
        SendGameEventAt(&grenadeEvents.m203Boom, &record, place);
        break;
    case WEAPON_TYPE_GRENADE:
        SendGameEventAt(&grenadeEvents.grenadeBoom, &record, place);
        break;
    case WEAPON_TYPE_STICKY:
        SendGameEventAt(&grenadeEvents.stickygrenadeBoom, &record, place);
        break;
    // The flashbang sends its ray points in place of the plain record, and it is the one type that
    // reports its noise here.
    case WEAPON_TYPE_FLASHBANG: {
        FlashbangRays rays;
        FlashbangRaysBuild(record.point, &rays);
        SendGameEventAt(&grenadeEvents.flashbangBoom, &rays, place);
        TellEnemiesOfNoise(&record.point, nullptr);
        break;
    }
    case WEAPON_TYPE_MINIGRENADE:
        SendGameEventAt(&grenadeEvents.minigrenadeBoom, &record, place);
        break;
    default:
        break;
    }
    SendGameEventAt(&grenadeEvents.wentOff, &record, place);
    // Deferred, because Tick and the event dispatch are still running on this object.
    DeleteLater();
}

void Grenade::Tick() {
    age += FrameTime;
    if (body && age > kBodyFlagAge) {
        body->flags |= SIMPLEX_SWEPT_PROXIES;
    }
    if (age > kWarnAge) {
        const Vector3 point = age < kWarnLandingUntil ? landingPoint : Position();
        TellEnemiesOfGrenade(&point, kWarnRadiusSquared, this);
    }
    // While the hero cannot move, a spent grenade waits and goes off on the first tick on which he
    // can.
    if (fuse <= 0.0f && HeroQueryCanMove()) {
        // Unsubscribed at once so that no later tick reaches a grenade that
        // waits for deletion.
        UnsubscribeGameEvent(this, &runTickId_);
        UnregisterBulletTarget(this);
        Explode();
        return;
    }
    fuse -= FrameTime;
}

// The result of the bullet test is dropped, as a real hit has already changed the fuse.
void Grenade::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        Tick();
    } else if (data && (*eventId == bulletEvents.collision || *eventId == bulletEvents.explosion)) {
        TestBulletMessage(static_cast<BulletMessage *>(data));
    }
}

Grenade *GrenadeCreate(std::int32_t weaponType, const Vector3 *start, const Vector3 *velocity, float fuse) {
    // Gives null when the memory cannot be had.
    return new (std::nothrow) Grenade(weaponType, start, velocity, fuse);
}
