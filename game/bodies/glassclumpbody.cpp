/*
 * Makes one shard from each triangle of a model's geometry and answers line and sphere queries
 * against them. Attach picks the geometry and allocates the shards, and Build places them with the
 * clump's world matrix, so Build has nothing to work on until Attach has succeeded. The clump
 * draws itself until Shatter hides it; from then on Step and Render handle the shards. Another
 * Build makes the glass whole again without allocating.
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
#include "weaponreadings.h"

namespace {

// Returning null ends the walk over the atomics, so only the first one is kept.
RzDrawableAtomic *TakeFirstAtomic(RzDrawableAtomic *atomic, void *data) {
    RzDrawableAtomic **first = static_cast<RzDrawableAtomic **>(data);
    if (*first == nullptr) {
        *first = atomic;
    }
    return nullptr;  // one is enough
}

// The matrix holds its axes as vectors: the point's x, y and z scale right, up and at, and pos is
// added last.
Vector3 Transformed(const RzAffineMatrix &m, const RzV3d &p) {
    return ToVector3(m.right) * p.x + ToVector3(m.up) * p.y + ToVector3(m.at) * p.z + ToVector3(m.pos);
}

// Clump glass collides its falling shards with the world and the static
// bodies.
bool ShardContact(void *, Vector3 *previous, Vector3 *current) {
    return FysxParticleCollide(previous, current, 0, true, FYSX_QUERY_WORLD | FYSX_QUERY_STATIC, 12);
}

} // namespace

GlassClumpBody::GlassClumpBody() : clump_(nullptr), geometry_(nullptr), texture_(nullptr) {}

// The geometry and texture are borrowed from the model, which must outlive this attachment.
// Passing two nulls drops the shards and the clump, which an owner needs before destroying the
// clump.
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
    // A negative triangle count is treated as zero, so it cannot turn into a huge allocation.
    const std::uint32_t count = geometry_->triangleCount > 0 ? static_cast<std::uint32_t>(geometry_->triangleCount) : 0;
    if (count == 0) {
        return false;
    }
    shards_.shards = static_cast<GlassShard *>(MemAlloc(count * sizeof(GlassShard)));
    shards_.flags = static_cast<std::uint8_t *>(MemAlloc(count));
    // One allocation may have succeeded, and FreeShards releases it and leaves the set empty.
    if (shards_.shards == nullptr || shards_.flags == nullptr) {
        FreeShards();
        return false;
    }
    // Set only once both arrays exist, since the loops over shards trust this count.
    shards_.count = count;
    return Build();
}

bool GlassClumpBody::Build() {
    if (geometry_ == nullptr || shards_.count == 0 || geometry_->morphTargets == nullptr ||
        geometry_->morphTargets[0].positions == nullptr) {
        return false;
    }
    RzAffineMatrix placement;
    RzAffineMatrixSetIdentity(&placement);
    if (clump_ != nullptr) {
        // The world matrix puts the shards in world space, so they do not follow the clump's frame
        // when it moves; they have to be built again.
        placement = *RzFrameWorldMatrix(RzClumpModelFrame(clump_));
    }
    const RzV3d *positions = geometry_->morphTargets[0].positions;
    const RzTexCoords *uvs = geometry_->texCoordSetCount > 0 ? geometry_->texCoords[0] : nullptr;
    // Starting at 1 gives shardSize a lower bound of 0.25. A longest edge of 6 gives 1.5.
    float largest = 1.0f;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        const RzPolyTriangle &t = geometry_->triangles[i];
        Vector3 corners[3];
        float uv[3][2];
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t index = t.vertex[k];
            // An index past the vertex array is never read; that corner falls back to the origin
            // with zero texture coordinates.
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
    shards_.shardSize = largest * 0.25f;
    shards_.current = 0;
    shards_.broken = false;
    shards_.holdCount = 0;
    if (clump_ != nullptr) {
        // The bounds come from the visible clump even when another model supplied the shards.
        ClumpBoundingSphere(clump_, &bounds);
        // Undoes the DisableClumpRender of an earlier break, so the clump draws itself again.
        SetClumpRenderCallback(clump_, nullptr);
    }
    SetState(2);
    return true;
}

void GlassClumpBody::PlaceAt(const RzAffineMatrix *matrix) {
    if (clump_ != nullptr) {
        // The matrix comes in as const, so a local copy is handed to the frame call.
        RzAffineMatrix copy = *matrix;
        SetFrameWorldMatrix(RzClumpModelFrame(clump_), &copy);
    }
    // Build comes before the tree work so that the bounds already belong to the new place. It also
    // mends broken glass.
    Build();
    if (node == nullptr) {
        Fysx().quadRoot.Insert(this);
    } else {
        UpdateInTree();
    }
}

RzAffineMatrix *GlassClumpBody::GetMatrix() {
    return clump_ != nullptr ? RzFrameModellingMatrix(RzClumpModelFrame(clump_)) : nullptr;
}

bool GlassClumpBody::Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) {
    if (shards_.count == 0) {
        return false;
    }
    // Read before ShatterShards runs, while the flag still tells whether the glass was whole when
    // this hit arrived.
    if (!shards_.broken && clump_ != nullptr) {
        DisableClumpRender(clump_);
    }
    return ShatterShards(point, velocity, radius, frame, &Glass().clumpBreakStamp);
}

void GlassClumpBody::Step() { StepShards(2, ShardContact); }

void GlassClumpBody::Render(RzCamera *camera) {
    (void)camera;
    if (shards_.broken) {
        RenderShards(texture_);
    }
}

// Writes fraction, point and shard only when it answers true. The limit shrinks with each hit, so
// one pass over the shards finds the nearest.
bool GlassClumpBody::TestSegment(const Vector3 &start, const Vector3 &end, float limit, float *fraction,
                                 Vector3 *point, std::uint32_t *shard) const {
    bool hit = false;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const GlassShard &s = shards_.shards[i];
        // Signed distances of both ends from the shard's plane; different signs mean the segment
        // crosses it. Zero counts as the front side, so a segment coming from the front that stops
        // exactly on the plane does not cross, while one from behind does.
        const float ds = s.normal.Dot(start) - s.d;
        const float de = s.normal.Dot(end) - s.d;
        if ((ds < 0.0f) == (de < 0.0f) || ds == de) {
            continue;
        }
        // With ds 3 and de -1 the crossing is at 3 / 4 = 0.75 of the way. The signs differ here,
        // so the divisor is not zero.
        const float f = ds / (ds - de);
        if (f > limit) {
            continue;
        }
        const Vector3 p = start + (end - start) * f;
        const Vector3 *v = s.vertices[shards_.current];
        // The plane has no edges, so the crossing point must also lie inside the triangle.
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

bool GlassClumpBody::CrossIntact(const Vector3 &start, const Vector3 &end, float limit, float *fraction,
                                 Vector3 *point, Vector3 *normal) const {
    // Gives AnswerLine and AnswerBulletRay the shard's stored normal as it is; AnswerLine turns it
    // towards the start itself.
    std::uint32_t shard = 0;
    if (!TestSegment(start, end, limit, fraction, point, &shard)) {
        return false;
    }
    *normal = shards_.shards[shard].normal;
    return true;
}

bool GlassClumpBody::TestLine(FysxLineQuery *query) { return AnswerLine(query); }

bool GlassClumpBody::TestSphere(FysxSphereQuery *query) {
    if ((query->mask & kGlassExclusion) != 0) {
        return true;  // unseen by this query, which goes on to other bodies
    }
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const GlassShard &s = shards_.shards[i];
        // OfferShard runs only for shards within reach, and its false travels straight out to stop
        // the query.
        if (GlassSphereReachesShard(s.normal, s.d, s.vertices[shards_.current], query->centre, query->radius) &&
            !OfferShard(i, query->callback, query->context)) {
            return false;
        }
    }
    return true;
}
