/*
 * Turns hits on breakable glass into loose shards, then moves, draws and finally retires them.
 * Bullet rays, direct hits and blasts all end in the virtual Shatter, and ShatterShards does the
 * knocking out and the sound for it. StepShards then moves the broken shards and RenderShards
 * draws them until none is left. Box queries work on intact shards and report them through
 * OfferShard, while line queries are answered in the query's own fields. Both sides read the same
 * shard set and its current vertex set.
 */
#include "glassbody.h"

#include "baworld.h"
#include "bulletmessage.h"
#include "collgeometry.h"
#include "collisionworld.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxqueries.h"
#include "im3d.h"
#include "weaponreadings.h"

namespace {

const std::uint32_t kTriangleList = 3;
const std::uint32_t kTexturedColoured = 17;
// The sound category (its distances) the break sounds play in.
const int kBreakSoundCategory = 2;

// Borrows the body's colour bytes and notes which vertex set is in use, so it is only good for the
// duration of one draw.
struct ShardDraw {
    const std::uint8_t *colour;
    int current;
};

// Red, green and blue come from the body, but alpha arrives with each call, so shards can differ
// in how far they have faded.
void EmitShard(void *context, const GlassShard &shard, std::uint8_t alpha) {
    const ShardDraw *draw = static_cast<const ShardDraw *>(context);
    for (int k = 0; k < 3; ++k) {
        Im3dColor(draw->colour[0], draw->colour[1], draw->colour[2], alpha);
        Im3dTexCoord(shard.uv[k][0], shard.uv[k][1]);
        Im3dVertex(&shard.vertices[draw->current][k].x);
    }
}

} // namespace

GlassState &Glass() {
    // Built on the first call, so other static objects can use it whatever order they are
    // constructed in.
    static GlassState state;
    return state;
}

GlassBody::GlassBody() : FysxCollider(&Fysx().glassList), colour_{255, 255, 255, 255}, shards_(), breakSounds_() {}

GlassBody::~GlassBody() {
    FreeShards();
    breakSounds_.Clear();
}

void GlassBody::SetBreakSounds(const char *text) { breakSounds_.Parse(text, kBreakSoundCategory); }

// Can run more than once for a body. Clearing the pointers stops a second run from freeing the
// same blocks, and the zero count keeps the shard loops from touching them.
void GlassBody::FreeShards() {
    MemFree(shards_.shards);
    MemFree(shards_.flags);
    shards_.shards = nullptr;
    shards_.flags = nullptr;
    shards_.count = 0;
}

bool GlassBody::ShatterShards(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame,
                              GlassBreakStamp *stamp) {
    const bool holding = shards_.Shatter(point, velocity, radius, bounds.centre, bounds.radius);
    // The collider has its own signed copy of the count, which must be refreshed whenever the
    // shard set may have changed it.
    holdCount = static_cast<std::int32_t>(shards_.holdCount);
    // A break that holds nothing ends at the first test, so the stamp is not consulted for it.
    if (!holding || !GlassBreakSoundDue(stamp, frame)) {
        return false;
    }
    // An empty list gives index -1 and avoids a remainder by zero. With 3 sounds, a random 7 picks
    // index 1.
    breakSounds_.Play(breakSounds_.count > 0 ? RandWrapper() % breakSounds_.count : -1, &point);
    return true;
}

void GlassBody::StepShards(std::int32_t fadeStep, GlassShardSet::VertexContact contact) {
    if (state != 2 || !shards_.broken) {
        return;
    }
    const RzBspWorld *world = CollGetWorld();
    // The floor is the bottom of the world's box. Without a world the flag is false and the 0.0 is
    // only a filler.
    shards_.Step(Fysx().fragmentDamping, Fysx().FysxGravityStep, fadeStep, contact, nullptr, world != nullptr,
                 world != nullptr ? world->box.minimum.y : 0.0f);
    holdCount = static_cast<std::int32_t>(shards_.holdCount);
}

void GlassBody::RenderShards(RzNamedTexture *texture) {
    std::uint32_t drawn = 0;
    // The primitive needs its vertex count before any vertex is sent, so the drawn shards are
    // counted first: 5 of them ask for 15 vertices.
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        drawn += (shards_.flags[i] & GLASS_SHARD_DRAWN) != 0 ? 1 : 0;
    }
    if (drawn == 0) {
        SetState(0);
        return;
    }
    Im3dSortedBatchBegin();
    Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    Im3dSetTexture(texture);
    if (Im3dBeginPrimitive(kTriangleList, kTexturedColoured, static_cast<std::int32_t>(3 * drawn))) {
        ShardDraw draw = {colour_, shards_.current};
        shards_.DrawWith(colour_[3], EmitShard, &draw);
        Im3dEndPrimitive();
    } else {
        shards_.DrawWith(colour_[3], nullptr, nullptr);
    }
    // These go back to fixed values, not to whatever was set before the call.
    Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
    Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_CLOCKWISE);
    Im3dSortedBatchEnd(nullptr);
}

bool GlassBody::AnswerLine(FysxLineQuery *query) {
    if ((query->mask & kGlassExclusion) != 0) {
        return false;
    }
    if ((query->flags & FYSX_QUERY_PROXY_SPHERES) != 0) {
        if (!SphereTestLine(&bounds, query, nullptr)) {
            return false;
        }
    } else {
        float fraction = 0.0f;
        Vector3 point = {0.0f, 0.0f, 0.0f};
        Vector3 normal = {0.0f, 0.0f, 1.0f};
        // The query's fraction goes in as the limit and comes out as the new crossing, so a body
        // tested later with the same query cannot win from farther away.
        if (!CrossIntact(*query->start, *query->end, query->fraction, &fraction, &point, &normal)) {
            return false;
        }
        query->fraction = fraction;
        query->hitPoint = point;
        // A positive dot product means the normal points along the line's travel, so it is turned
        // to face the start.
        if ((*query->end - *query->start).Dot(normal) > 0.0f) {
            normal *= -1.0f;
        }
        query->hitNormal = normal;
    }
    // One 32-bit constant holds both values: 0x00030012 would give type 0x12 and flags 3.
    query->surfaceType = static_cast<std::uint16_t>(kGlassSurface & 0xFFFF);
    query->surfaceFlags = static_cast<std::uint16_t>(kGlassSurface >> 16);
    query->hitObject = this;
    return true;
}

// The triangle points into the shard's vertices and at plane arrays on this stack, so the callback
// must copy whatever it wants to keep. A refusal of the front side skips the reversed one.
bool GlassBody::OfferShard(std::uint32_t index, FysxTriangleCallback callback, void *context) const {
    const GlassShard &shard = shards_.shards[index];
    const Vector3 *v = shard.vertices[shards_.current];
    float plane[4] = {shard.normal.x, shard.normal.y, shard.normal.z, shard.d};
    FysxQueryTriangle triangle = {{&v[0], &v[1], &v[2]}, plane, static_cast<std::uint16_t>(kGlassSurface & 0xFFFF),
                                  static_cast<std::uint16_t>(kGlassSurface >> 16)};
    if (!callback(&triangle, context)) {
        return false;
    }
    // Negating all four numbers keeps the same plane facing the other way: normal (0, 0, 1) with d
    // 5 becomes (0, 0, -1) with -5. Swapping two corners turns the winding to match.
    float reversed[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    triangle.vertices[1] = &v[2];
    triangle.vertices[2] = &v[1];
    triangle.plane = reversed;
    return callback(&triangle, context);
}

namespace {

// Lets the box test reach a shard through plain function pointers. It lives on TestBox's stack for
// one shard's test.
struct ShardPolygon {
    const GlassShard *shard;
    const Vector3 *v;
};

const Vector3 &ShardCorner(const void *context, int k) { return static_cast<const ShardPolygon *>(context)->v[k]; }

bool ShardContains(const void *context, const Vector3 &point) {
    const ShardPolygon *p = static_cast<const ShardPolygon *>(context);
    return GlassPointInTriangle(p->shard->normal, p->v[0], p->v[1], p->v[2], point);
}

} // namespace

bool GlassBody::TestBox(FysxBoxQuery *query) {
    // Ending the whole query here would hide every body after the glass
    // from a query that only meant to ignore glass.
    if ((query->mask & kGlassExclusion) != 0) {
        return true;
    }
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const GlassShard &shard = shards_.shards[i];
        ShardPolygon context = {&shard, shard.vertices[shards_.current]};
        BoxPolygon polygon;
        polygon.context = &context;
        polygon.n = 3;
        polygon.corner = ShardCorner;
        polygon.inside = ShardContains;
        polygon.normal = shard.normal;
        polygon.d = shard.d;
        // The shard is offered only after it is found to touch the box, and a refusal ends the
        // whole query.
        if (PolygonTouchesBox(polygon, query->min, query->max) && !OfferShard(i, query->callback, query->context)) {
            return false;
        }
    }
    return true;
}

int GlassBody::TestBulletMessage(BulletMessage *message) {
    if (message->live == 0 || state == 0 || message->sphere == 0) {
        return 0;
    }
    Vector3 direction = bounds.centre - message->start;
    // Taken before Normalize, which loses the length.
    const float distance = direction.Length();
    direction.Normalize();
    Shatter(message->start, direction * 25.0f, message->Radius() - distance, FrameCounter);
    return 1;
}

ShotHit GlassBody::AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
    if (ray.live == 0 || state == 0) {
        return nearest;
    }
    // The bullet flies on: the glass breaks where it crosses, pushed along
    // the ray by the weapon's impulse, and the nearest hit stays as it is.
    float fraction = 0.0f;
    Vector3 point;
    Vector3 normal;
    // The nearest hit's fraction is the limit, so glass behind whatever the bullet has already hit
    // does not break.
    if (CrossIntact(ray.start, ray.end, nearest.fraction, &fraction, &point, &normal)) {
        // Scales with the ray's length as well as the impulse: a ray 2 long with impulse 0.5 gives
        // 2 * 0.5 * 120 = 120.
        const Vector3 velocity = (ray.end - ray.start) * (ReadWeaponImpulse(ray.weaponType) * 60.0f * 2.0f);
        Shatter(point, velocity, 0.0f, FrameCounter);
    }
    return nearest;
}

ShotHit GlassBody::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *velocity, int weaponType,
                           const BulletShooter *) {
    // Without a velocity the glass still breaks, but the shards get no push.
    const Vector3 v = velocity != nullptr ? *velocity * ReadWeaponImpulse(weaponType) : Vector3{0.0f, 0.0f, 0.0f};
    Shatter(hit.point, v, 0.0f, FrameCounter);
    return hit;
}
