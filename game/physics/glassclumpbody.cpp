/*
 * Turns the triangles of a clump's geometry into glass shards that can be hit, broken, simulated
 * and drawn. Attach picks the geometry and allocates the shards, and Build fills them in world
 * space from the clump's frame; PlaceAt moves that frame and builds again. Bullets, blasts and
 * direct hits all end in Shatter, after which Step moves the shards and Render draws them in place
 * of the clump. The current index into each shard's vertices is shared by the tests, the stepping
 * and the drawing, and state 2 is needed for stepping.
 */
#include "glassclumpbody.h"

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "baworld.h"
#include "bulletmessage.h"
#include "collgeometry.h"
#include "collisionworld.h"
#include "colllasthit.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxquadnode.h"
#include "fysxqueries.h"
#include "gameutilities.h"
#include "glasspanebody.h"
#include "im3d.h"
#include "particleresponse.h"
#include "plcore/bamatrix.h"
#include "weapondef.h"

namespace {

RzDrawableAtomic *TakeFirstAtomic(RzDrawableAtomic *atomic, void *data) {
    RzDrawableAtomic **first = static_cast<RzDrawableAtomic **>(data);
    if (*first == nullptr) {
        *first = atomic;
    }
    return nullptr;  // one is enough
}

Vector3 Transformed(const RzAffineMatrix &m, const RzV3d &p) {
    return *AsVector3(&m.right) * p.x + *AsVector3(&m.up) * p.y + *AsVector3(&m.at) * p.z + *AsVector3(&m.pos);
}

// Clump glass collides its falling shards with the world and the static
// bodies.
bool ShardContact(void *, Vector3 *previous, Vector3 *current) {
    return FysxParticleCollide(previous, current, 0, true, FYSX_QUERY_WORLD | FYSX_QUERY_STATIC, 12);
}

const std::uint32_t kTriangleList = 3;
const std::uint32_t kTexturedColoured = 17;

struct ShardDraw {
    const std::uint8_t *colour;
    int current;
};

void EmitShard(void *context, const GlassShard &shard, std::uint8_t alpha) {
    const ShardDraw *draw = static_cast<const ShardDraw *>(context);
    for (int k = 0; k < 3; ++k) {
        Im3dColor(draw->colour[0], draw->colour[1], draw->colour[2], alpha);
        Im3dTexCoord(shard.uv[k][0], shard.uv[k][1]);
        Im3dVertex(&shard.vertices[draw->current][k].x);
    }
}

// Offers the shard twice, once for each side, so a query can meet the glass from either direction.
// A false from the callback ends the offer at once and is passed back to the caller.
bool OfferShard(const GlassShard &shard, int current, FysxTriangleCallback callback, void *context) {
    const Vector3 *v = shard.vertices[current];
    float plane[4] = {shard.normal.x, shard.normal.y, shard.normal.z, shard.d};
    FysxQueryTriangle triangle = {{&v[0], &v[1], &v[2]}, plane, static_cast<std::uint16_t>(kGlassSurface & 0xFFFF),
                                  static_cast<std::uint16_t>(kGlassSurface >> 16)};
    if (!callback(&triangle, context)) {
        return false;
    }
    float reversed[4] = {-plane[0], -plane[1], -plane[2], -plane[3]};
    // Swapping two corners reverses the winding, which has to agree with the negated plane.
    triangle.vertices[1] = &v[2];
    triangle.vertices[2] = &v[1];
    triangle.plane = reversed;
    return callback(&triangle, context);
}

} // namespace

GlassClumpBody::GlassClumpBody()
    : FysxCollider(&FysxGlassList), clump_(nullptr), geometry_(nullptr), texture_(nullptr),
      colour_{255, 255, 255, 255}, shards_(), breakSounds_() {}

GlassClumpBody::~GlassClumpBody() {
    FreeShards();
    breakSounds_.Clear();
}

// Clearing the pointers and the count lets this run repeatedly, as Attach and the destructor do,
// and makes the loops over the shards find nothing.
void GlassClumpBody::FreeShards() {
    MemFree(shards_.shards);
    MemFree(shards_.flags);
    shards_.shards = nullptr;
    shards_.flags = nullptr;
    shards_.count = 0;
}

// Replaces whatever was attached before. The clump gives the placement, while the model gives the
// triangles, and only its first atomic is used. On a false answer from here no usable shards are
// built; texture and colour keep their earlier values when the geometry has no first material.
bool GlassClumpBody::Attach(RzClumpModel *clump, RzClumpModel *model) {
    FreeShards();
    clump_ = clump;
    geometry_ = nullptr;
    RzDrawableAtomic *first = nullptr;
    if (model != nullptr) {
        RzClumpModelEachAtomic(model, TakeFirstAtomic, &first);
    }
    if (first == nullptr || first->geometry == nullptr) {
        return false;
    }
    geometry_ = first->geometry;
    if (geometry_->materials.count > 0 && geometry_->materials.materials[0] != nullptr) {
        const RzSurfaceMaterial *material = geometry_->materials.materials[0];
        texture_ = material->texture;
        colour_[0] = material->colour.red;
        colour_[1] = material->colour.green;
        colour_[2] = material->colour.blue;
        colour_[3] = material->colour.alpha;
    }
    // A negative triangle count is treated as zero, since the cast alone would turn it into a huge
    // allocation.
    const std::uint32_t count = geometry_->triangleCount > 0 ? static_cast<std::uint32_t>(geometry_->triangleCount) : 0;
    if (count == 0) {
        return false;
    }
    shards_.shards = static_cast<GlassShard *>(MemAlloc(count * sizeof(GlassShard)));
    shards_.flags = static_cast<std::uint8_t *>(MemAlloc(count));
    if (shards_.shards == nullptr || shards_.flags == nullptr) {
        FreeShards();
        return false;
    }
    shards_.count = count;
    return Build();
}

// Makes the glass whole again from the untouched geometry, so it can be called any number of times
// after Attach. Without a clump the model's own coordinates are used as world coordinates.
bool GlassClumpBody::Build() {
    if (geometry_ == nullptr || shards_.count == 0 || geometry_->morphTargets == nullptr ||
        geometry_->morphTargets[0].positions == nullptr) {
        return false;
    }
    RzAffineMatrix placement;
    RzAffineMatrixSetIdentity(&placement);
    if (clump_ != nullptr) {
        placement = *RzFrameWorldMatrix(RzClumpModelFrame(clump_));
    }
    const RzV3d *positions = geometry_->morphTargets[0].positions;
    const RzTexCoords *uvs = geometry_->texCoordSetCount > 0 ? geometry_->texCoords[0] : nullptr;
    float largest = 1.0f;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        const RzPolyTriangle &t = geometry_->triangles[i];
        Vector3 corners[3];
        float uv[3][2];
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t index = t.vertex[k];
            // An index beyond the vertex array is never read; that corner falls back to the world
            // origin with zero texture coordinates.
            const bool valid = static_cast<std::int32_t>(index) < geometry_->vertexCount;
            corners[k] = valid ? Transformed(placement, positions[index]) : Vector3{0.0f, 0.0f, 0.0f};
            uv[k][0] = valid && uvs != nullptr ? uvs[index].u : 0.0f;
            uv[k][1] = valid && uvs != nullptr ? uvs[index].v : 0.0f;
        }
        GlassShard &shard = shards_.shards[i];
        shard.Init(corners[0], corners[1], corners[2], uvs != nullptr ? uv : nullptr);
        shard.ComputePlane();
        for (float edge : shard.restLengths) {
            largest = edge > largest ? edge : largest;
        }
        shards_.flags[i] = GLASS_SHARD_HIDDEN;
    }
    // The search for the largest value starts at 1, so shardSize is never below 0.25; a largest
    // rest length of 8 gives 2.
    shards_.shardSize = largest * 0.25f;
    shards_.current = 0;
    shards_.broken = false;
    shards_.holdCount = 0;
    if (clump_ != nullptr) {
        // Shatter and the blast test both use these bounds, so they must follow the clump to its
        // new place.
        ClumpBoundingSphere(clump_, &bounds);
        SetClumpRenderCallback(clump_, nullptr);
    }
    SetState(2);
    return true;
}

// The order matters: Build reads the frame's world matrix, so the frame must move first, and the
// tree is updated last, once the bounds are renewed. A null node means the body is not in the tree
// yet and has to be inserted.
void GlassClumpBody::PlaceAt(const RzAffineMatrix *matrix) {
    if (clump_ != nullptr) {
        RzAffineMatrix copy = *matrix;
        SetFrameWorldMatrix(RzClumpModelFrame(clump_), &copy);
    }
    Build();
    if (node == nullptr) {
        FysxQuadRoot.Insert(this);
    } else {
        UpdateInTree();
    }
}

RzAffineMatrix *GlassClumpBody::GetMatrix() {
    return clump_ != nullptr ? RzFrameModellingMatrix(RzClumpModelFrame(clump_)) : nullptr;
}

// Breaks the shards around a point and answers true only when a break sound was started, not
// whenever glass broke. The sound stamp is shared by all clump glass, so one body's sound can hold
// back another's.
bool GlassClumpBody::Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) {
    if (shards_.count == 0) {
        return false;
    }
    // Only the first break has to switch the clump off; later hits find broken already set.
    if (!shards_.broken && clump_ != nullptr) {
        DisableClumpRender(clump_);
    }
    const bool holding = shards_.Shatter(point, velocity, radius, bounds.centre, bounds.radius);
    holdCount = static_cast<std::int32_t>(shards_.holdCount);
    if (!holding || !GlassBreakSoundDue(&GlassClumpBreakStamp, frame)) {
        return false;
    }
    // The modulo keeps the index within the list, so three names give 0 to 2. With no names -1 is
    // passed, which also avoids a division by zero.
    breakSounds_.Play(breakSounds_.count > 0 ? RandWrapper() % breakSounds_.count : -1, &point);
    return true;
}

void GlassClumpBody::Step() {
    if (state != 2 || !shards_.broken) {
        return;
    }
    // The bottom of the world's box is handed over as a floor height; without a world the flag
    // before it is false and the height is unused filler.
    const RzBspWorld *world = CollGetWorld();
    shards_.Step(FysxFragmentDamping, FysxGravityStep, 2, ShardContact, nullptr, world != nullptr,
                 world != nullptr ? world->box.minimum.y : 0.0f);
    holdCount = static_cast<std::int32_t>(shards_.holdCount);
}

void GlassClumpBody::Render(RzCamera *camera) {
    (void)camera;
    if (!shards_.broken) {
        return;
    }
    // The primitive needs its vertex count before the first vertex is emitted, so the drawable
    // shards are counted first; 10 of them make 30 vertices.
    std::uint32_t drawn = 0;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        drawn += (shards_.flags[i] & GLASS_SHARD_DRAWN) != 0 ? 1 : 0;
    }
    // Once no shard is left to draw, state 0 stops the stepping and makes the bullet test answer 0
    // until Build sets state 2 again.
    if (drawn == 0) {
        SetState(0);
        return;
    }
    Im3dSortedBatchBegin();
    Im3dSetRenderStateInt(12, 1);
    Im3dSetRenderStateInt(20, 1);
    Im3dSetTexture(texture_);
    if (Im3dBeginPrimitive(kTriangleList, kTexturedColoured, static_cast<std::int32_t>(3 * drawn))) {
        ShardDraw draw = {colour_, shards_.current};
        shards_.DrawWith(colour_[3], EmitShard, &draw);
        Im3dEndPrimitive();
    } else {
        shards_.DrawWith(colour_[3], nullptr, nullptr);
    }
    Im3dSetRenderStateInt(12, 0);
    Im3dSetRenderStateInt(20, 2);
    Im3dSortedBatchEnd(nullptr);
}

// Finds the nearest intact shard crossed by the segment, up to the given fraction of its length.
// Each hit lowers the limit for the shards that follow. The output values are written only on a
// hit, so callers must check the answer before using them.
bool GlassClumpBody::TestSegment(const Vector3 &start, const Vector3 &end, float limit, float *fraction,
                                 Vector3 *point, std::uint32_t *shard) const {
    bool hit = false;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const GlassShard &s = shards_.shards[i];
        const float ds = s.normal.Dot(start) - s.d;
        const float de = s.normal.Dot(end) - s.d;
        // The ends must lie on different sides of the plane, with a distance of exactly zero
        // counting as the front. Distances 3 and -1 cross at 3 / (3 + 1) = 0.75, while 2 and 0 do
        // not cross. Unequal distances also keep the division below from dividing by zero.
        if ((ds < 0.0f) == (de < 0.0f) || ds == de) {
            continue;
        }
        const float f = ds / (ds - de);
        if (f > limit) {
            continue;
        }
        const Vector3 p = start + (end - start) * f;
        const Vector3 *v = s.vertices[shards_.current];
        if (!GlassPointInTriangle(s.normal, v[0], v[1], v[2], p)) {
            continue;
        }
        // The nearest wins; a later shard wins a tie.
        limit = f;
        *fraction = f;
        *point = p;
        *shard = i;
        hit = true;
    }
    return hit;
}

// The fraction already in the query is the limit, so glass behind an earlier hit leaves the query
// unchanged, and a nearer shard overwrites every result field together.
bool GlassClumpBody::TestLine(FysxLineQuery *query) {
    if ((query->mask & kGlassExclusion) != 0) {
        return false;
    }
    float fraction = 0.0f;
    Vector3 point = {0.0f, 0.0f, 0.0f};
    std::uint32_t shard = 0;
    if (!TestSegment(*query->start, *query->end, query->fraction, &fraction, &point, &shard)) {
        return false;
    }
    query->fraction = fraction;
    query->hitPoint = point;
    Vector3 normal = shards_.shards[shard].normal;
    // A positive product means the normal points along the line, so it is turned to face the
    // start.
    if ((*query->end - *query->start).Dot(normal) > 0.0f) {
        normal *= -1.0f;
    }
    query->hitNormal = normal;
    // The packed surface value is split, with the low 16 bits as the type and the high 16 bits as
    // the flags.
    query->surfaceType = static_cast<std::uint16_t>(kGlassSurface & 0xFFFF);
    query->surfaceFlags = static_cast<std::uint16_t>(kGlassSurface >> 16);
    query->hitObject = this;
    return true;
}

// Hands each intact shard the sphere reaches to the query's callback. True means the scan ran to
// its end, even if nothing was near; false means the callback stopped it or the mask excludes
// glass.
bool GlassClumpBody::TestSphere(FysxSphereQuery *query) {
    if ((query->mask & kGlassExclusion) != 0) {
        return false;
    }
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const GlassShard &s = shards_.shards[i];
        if (GlassSphereReachesShard(s.normal, s.d, s.vertices[shards_.current], query->centre, query->radius) &&
            !OfferShard(s, shards_.current, query->callback, query->context)) {
            return false;
        }
    }
    return true;
}

// A blast is answered with 1, whether or not shards broke. A bullet is answered with 0 even when
// it breaks glass, so it never claims the hit.
int GlassClumpBody::TestBulletMessage(BulletMessage *message) {
    if (message->live == 0 || state == 0) {
        return 0;
    }
    if (message->sphere != 0) {
        Vector3 direction = bounds.centre - message->start;
        const float distance = direction.Length();
        direction.Normalize();
        // The push runs from the blast toward the centre of the glass at speed 25. The radius
        // passed on is what remains after that distance: a blast of radius 10 whose start is 4
        // from the centre gives 6.
        Shatter(message->start, direction * 25.0f, message->Radius() - distance, FrameCounter);
        return 1;
    }
    // The bullet flies on through the glass; the hit recorded so far stays.
    float fraction = 0.0f;
    Vector3 point;
    std::uint32_t shard = 0;
    // Limiting the test to the last recorded hit keeps a bullet from breaking glass behind what
    // has already stopped it.
    if (TestSegment(message->start, message->end, CollLastHit.fraction, &fraction, &point, &shard)) {
        // The bullet's path is scaled by the weapon's impulse times 120, so an impulse of 0.5
        // gives 60 times the path.
        const Vector3 velocity = (message->end - message->start) * (WeaponGetImpulse(message->weaponType) * 60.0f * 2.0f);
        Shatter(point, velocity, 0.0f, FrameCounter);
    }
    return 0;
}

// The break point comes from the last recorded collision, not from the hit point passed in. A
// missing velocity counts as zero, so the glass still breaks but gets no push.
void GlassClumpBody::TakeHit(const Vector3 *, const RzAffineMatrix *, const Vector3 *velocity, int weaponType,
                             void *) {
    const Vector3 v = velocity != nullptr ? *velocity * WeaponGetImpulse(weaponType) : Vector3{0.0f, 0.0f, 0.0f};
    Shatter(CollLastHit.Point(), v, 0.0f, FrameCounter);
}
