/*
 * Holds a pane as a matrix, a plane and a set of world-space triangular shards, and answers
 * drawing and collision from them. Build derives the plane, bounds and shards from the stored
 * numbers; the grid and regularity setters have no effect until it runs. Line and sphere tests
 * look only at shards whose intact flag is set, through the vertex set that shards_.current
 * selects. Drawing uses a plain quad until the pane is broken, then the flash while its count
 * lasts, then the shards.
 */
#include "glasspanebody.h"

#include <cmath>
#include <cstring>

#include "argbcolour.h"
#include "baworld.h"
#include "batextur.h"
#include "bulletmessage.h"
#include "collisionworld.h"
#include "frameloop.h"
#include "im3d.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxquadnode.h"
#include "fysxqueries.h"
#include "particleresponse.h"
#include "fwmath.h"
#include "glasspanepattern.h"
#include "physhelpers.h"
#include "weaponreadings.h"

namespace {

// Below 1 so that inner grid points keep a small random part. On an exact grid the four corners of
// a cell share one circle, and the triangulation would have no single answer.
const float kMaxRegularity = 0.999f;

std::uint32_t FloatBits(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Squared distance from p to the segment a-b and the nearest point on it.
float SegmentDistanceSquared(const Vector3 &a, const Vector3 &b, const Vector3 &p) {
    const Vector3 ab = b - a;
    const float len = ab.LengthSquared();
    // A segment of zero length takes t = 0, which avoids dividing by zero and measures to a. The
    // clamp keeps the nearest point on the segment: from 0 to 4 with p at 6, t is 24 / 16 = 1.5,
    // cut to 1, and the squared distance is 4.
    float t = len > 0.0f ? (p - a).Dot(ab) / len : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (a + ab * t - p).LengthSquared();
}

} // namespace

bool GlassSphereReachesShard(const Vector3 &n, float d, const Vector3 *v, const Vector3 &centre, float radius) {
    // This is a true distance only if n has unit length, and the radius tests rely on that.
    const float distance = n.Dot(centre) - d;
    if (distance > radius || distance < -radius) {
        return false;
    }
    const float r2 = radius * radius;
    for (int i = 0; i < 3; ++i) {
        if ((v[i] - centre).LengthSquared() <= r2) {
            return true;
        }
    }
    // The centre on the plane, tested against each edge with the winding
    // that the normal gives.
    const Vector3 q = centre - n * distance;
    const Vector3 faceNormal = (v[1] - v[0]).Cross(v[2] - v[0]);
    // Shards may wind either way, because the triangulation stores corner indices in ascending
    // order. The sign makes a negative edge test mean outside for both windings.
    const float winding = faceNormal.Dot(n) < 0.0f ? -1.0f : 1.0f;
    // Squared distances are never negative, so -1 can stand for a centre that is outside no edge.
    float nearest = -1.0f;
    for (int i = 0; i < 3; ++i) {
        const Vector3 &a = v[i];
        const Vector3 &b = v[(i + 1) % 3];
        if ((b - a).Cross(q - a).Dot(n) * winding < 0.0f) {
            const float e = SegmentDistanceSquared(a, b, q);
            nearest = (nearest < 0.0f || e < nearest) ? e : nearest;
        }
    }
    if (nearest < 0.0f) {
        return true;
    }
    // The offset in the plane and the height above it are at right angles, so their squares add.
    // With nearest 9 and distance 4 the sum is 25, which a radius of 5 just reaches.
    return nearest + distance * distance <= r2;
}

GlassPaneBody::GlassPaneBody()
    : matrix_(), planeNormal_{0.0f, 0.0f, 1.0f}, planeD_(0.0f), paneTexture_(nullptr), shardTexture_(nullptr),
      width_(1.0f), height_(1.0f), columns_(0), rows_(0), regularity_(0.0f), flashCount_(0) {
    matrix_.right.x = 1.0f;
    matrix_.up.y = 1.0f;
    matrix_.at.z = 1.0f;
}

GlassPaneBody::~GlassPaneBody() {
    // Passing null through the setters releases whatever texture is held.
    SetPaneTexture(nullptr);
    SetShardTexture(nullptr);
}

// Moves the matrix, bounds and tree entry only. The plane and the shard vertices stay where they
// were until Build runs. A 6 by 8 pane has a bounding radius of sqrt(9 + 16) = 5.
void GlassPaneBody::PlaceAt(const RzAffineMatrix *matrix) {
    MatrixCopy(&matrix_, matrix);
    bounds.centre = ToVector3(matrix_.pos);
    const float w = width_ * 0.5f;
    const float h = height_ * 0.5f;
    bounds.radius = std::sqrt(h * h + w * w);
    // A null node means the pane has no place in the quadtree yet.
    if (node == nullptr) {
        Fysx().quadRoot.Insert(this);
    } else {
        UpdateInTree();
    }
}

void GlassPaneBody::SetRegularity(float value) {
    // Written as a negated test so that NaN also ends up as 0.
    if (!(value > 0.0f)) {
        regularity_ = 0.0f;
    } else {
        regularity_ = value > kMaxRegularity ? kMaxRegularity : value;
    }
}

void GlassPaneBody::SetColour(std::uint32_t argb) { ArgbToRgba(argb, colour_); }

// Takes over the caller's reference. The old one is released first, so handing in the texture
// already held needs a reference of its own.
void GlassPaneBody::SetPaneTexture(RzNamedTexture *texture) {
    if (paneTexture_ != nullptr) {
        RzNamedTextureRelease(paneTexture_);
    }
    paneTexture_ = texture;
}

void GlassPaneBody::SetShardTexture(RzNamedTexture *texture) {
    if (shardTexture_ != nullptr) {
        RzNamedTextureRelease(shardTexture_);
    }
    shardTexture_ = texture;
}

bool GlassPaneBody::Build() {
    // Must be checked before the old shards are freed. A first build finds none and sets no flash;
    // the count then waits until the pane is broken.
    if (shards_.shards != nullptr) {
        flashCount_ = 255;
    }
    FreeShards();
    shards_.broken = false;
    shards_.holdCount = 0;
    shards_.current = 0;
    shards_.shardSize = 1.0f;
    planeNormal_ = ToVector3(matrix_.at);
    const Vector3 position = ToVector3(matrix_.pos);
    // Points p on the pane satisfy normal · p = planeD_. A normal of (0, 0, 1) at height 7 gives
    // 7.
    planeD_ = planeNormal_.Dot(position);
    // Placing again brings the bounds up to date with a width or height set since the last
    // placement. The copy keeps PlaceAt from copying matrix_ onto itself.
    const RzAffineMatrix placement = matrix_;
    PlaceAt(&placement);

    const int columns = GlassPaneClampGrid(columns_);
    const int rows = GlassPaneClampGrid(rows_);
    const int pointCount = columns * rows;
    // A triangulation of n points in a plane has fewer than 2n triangles; a 16 by 16 grid has 256
    // points and room for 512.
    const int capacity = 2 * pointCount;
    GlassPanePoint *points = static_cast<GlassPanePoint *>(MemAlloc(sizeof(GlassPanePoint) * pointCount));
    GlassPaneTriangle *triangles =
        static_cast<GlassPaneTriangle *>(MemAlloc(sizeof(GlassPaneTriangle) * capacity));
    if (points == nullptr || triangles == nullptr) {
        MemFree(points);
        MemFree(triangles);
        return false;
    }
    // The same place cracks the same way.
    GameRandomState = FloatBits(position.LengthSquared());
    // Draws from the generator just seeded, so another draw in between would change the cracks.
    // Only the distance from the origin counts: panes at (3, 4, 0) and (5, 0, 0) both seed with
    // the bits of 25.
    GlassPaneGridPoints(columns, rows, regularity_, width_, height_, points);
    const int count = GlassPaneTriangulate(points, pointCount, triangles, capacity);

    // At least one element is requested, so a null result means lack of memory and not an empty
    // pattern.
    GlassShard *shards = static_cast<GlassShard *>(MemAlloc(sizeof(GlassShard) * (count > 0 ? count : 1)));
    std::uint8_t *flags = static_cast<std::uint8_t *>(MemAlloc(count > 0 ? count : 1));
    if (shards == nullptr || flags == nullptr) {
        MemFree(shards);
        MemFree(flags);
        MemFree(points);
        MemFree(triangles);
        return false;
    }
    float largest = 1.0f;
    for (int i = 0; i < count; ++i) {
        const int index[3] = {triangles[i].a, triangles[i].b, triangles[i].c};
        Vector3 world[3];
        float uv[3][2];
        for (int k = 0; k < 3; ++k) {
            const GlassPanePoint &p = points[index[k]];
            // Pattern points lie in the pane's own plane at z = 0 and are stored in world space,
            // which is why moving the pane calls for a rebuild.
            world[k] = {p.x, p.y, 0.0f};
            MatrixTransformPoint(&matrix_, &world[k]);
            uv[k][0] = p.u;
            uv[k][1] = p.v;
        }
        shards[i].Init(world[0], world[1], world[2], uv);
        // The shards share the pane's normal whatever their winding, so the tests can use one
        // plane for them all.
        shards[i].normal = planeNormal_;
        shards[i].d = planeD_;
        for (float edge : shards[i].restLengths) {
            largest = edge > largest ? edge : largest;
        }
        flags[i] = GLASS_SHARD_HIDDEN;
    }
    MemFree(points);
    MemFree(triangles);
    // The arrays are handed over only once they are filled, so an early return never leaves a
    // half-built set.
    shards_.shards = shards;
    shards_.flags = flags;
    shards_.count = static_cast<std::uint32_t>(count);
    // A quarter of the longest edge: 8 gives 2. As largest starts at 1, the result is at least
    // 0.25.
    shards_.shardSize = largest * 0.25f;
    return true;
}

bool GlassPaneBody::Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) {
    return ShatterShards(point, velocity, radius, frame, &Glass().paneBreakStamp);
}

bool GlassPaneBody::CrossIntact(const Vector3 &start, const Vector3 &end, float limit, float *fraction,
                                Vector3 *point, Vector3 *normal) const {
    *normal = planeNormal_;
    return TestSegment(start, end, limit, fraction, point);
}

bool GlassPaneBody::TestSegment(const Vector3 &start, const Vector3 &end, float limit, float *fraction,
                                Vector3 *point) const {
    const float ds = planeNormal_.Dot(start) - planeD_;
    const float de = planeNormal_.Dot(end) - planeD_;
    // Ends on the same side do not cross. A start exactly on the plane counts as the positive
    // side, so it hits at fraction 0 only when the end is on the negative side.
    if ((ds < 0.0f) == (de < 0.0f) || ds == de) {
        return false;
    }
    // The signs differ here, so the divisor is not zero. Distances 3 and -1 cross at 3 / 4 = 0.75.
    const float f = ds / (ds - de);
    if (f > limit) {
        return false;
    }
    const Vector3 p = start + (end - start) * f;
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const Vector3 *v = shards_.shards[i].vertices[shards_.current];
        if (GlassPointInTriangle(planeNormal_, v[0], v[1], v[2], p)) {
            *fraction = f;
            *point = p;
            return true;
        }
    }
    return false;
}

bool GlassPaneBody::VisitShardsInSphere(const Vector3 &centre, float radius, ShardVisit visit, void *context) const {
    for (std::uint32_t i = 0; i < shards_.count; ++i) {
        // The flag is read anew for each shard, so one that an earlier visit knocked out is passed
        // over.
        if ((shards_.flags[i] & GLASS_SHARD_INTACT) == 0) {
            continue;
        }
        const Vector3 *v = shards_.shards[i].vertices[shards_.current];
        if (GlassSphereReachesShard(planeNormal_, planeD_, v, centre, radius) && !visit(context, i)) {
            return false;
        }
    }
    return true;
}

namespace {

// Panes collide their falling shards with the world only, through the
// world's pass-through surfaces.
bool ShardContact(void *, Vector3 *previous, Vector3 *current) {
    return FysxParticleCollide(previous, current, 0, true, FYSX_QUERY_WORLD, 12);
}

struct SphereOffer {
    const GlassPaneBody *body;
    FysxSphereQuery *query;
};

// A false answer from the query's callback ends the visit and becomes the result of TestSphere.
bool OfferToSphere(void *context, std::uint32_t index) {
    SphereOffer *offer = static_cast<SphereOffer *>(context);
    return offer->body->OfferShard(index, offer->query->callback, offer->query->context);
}

} // namespace

void GlassPaneBody::Step() { StepShards(1, ShardContact); }

namespace {

const std::uint32_t kTriangleList = 3;
const std::uint32_t kTexturedColoured = 17;
const std::uint32_t kColoured = 16;

// t must stay within 0 to 1 for the result to fit a byte. The fraction is cut off: 100 to 255 at
// 0.5 gives 177.
std::uint8_t LerpByte(std::uint8_t from, std::uint8_t to, float t) {
    return static_cast<std::uint8_t>(static_cast<float>(from) * (1.0f - t) + static_cast<float>(to) * t);
}

} // namespace

void GlassPaneBody::Render(RzCamera *camera) {
    (void)camera;
    // This path needs no shards, so a pane whose Build ran out of memory still draws.
    if (!shards_.broken) {
        // The whole pane: two textured triangles over the rectangle.
        const Vector3 right = ToVector3(matrix_.right);
        const Vector3 up = ToVector3(matrix_.up);
        const Vector3 position = ToVector3(matrix_.pos);
        const Vector3 w = right * (width_ * 0.5f);
        const Vector3 h = up * (height_ * 0.5f);
        // The corners run in the same order as kUv, and the two triangles share the diagonal from
        // 0 to 2. As in the grid points, u grows along right and v along up.
        const Vector3 corners[4] = {position - w - h, position - w + h, position + w + h, position + w - h};
        static const float kUv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
        // Seen from either side, as its shards are: the world render may
        // cull back faces.
        Im3dSortedBatchBegin();
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
        Im3dSetTexture(paneTexture_);
        if (Im3dBeginPrimitive(kTriangleList, kTexturedColoured, 6)) {
            for (int i : kOrder) {
                Im3dColor(colour_[0], colour_[1], colour_[2], colour_[3]);
                Im3dTexCoord(kUv[i][0], kUv[i][1]);
                Im3dVertex(&corners[i].x);
            }
            Im3dEndPrimitive();
        }
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_CLOCKWISE);
        Im3dSortedBatchEnd(&position.x);
        return;
    }
    if (flashCount_ > 0) {
        // A rebuilt pane's break flashes: each shard's corners blend toward
        // red, green and blue.
        static const std::uint8_t kTargets[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        // Starts at 1, where the corners have the pure target colours, and falls with the count:
        // 51 gives 0.2. Alpha is not blended.
        const float t = static_cast<float>(flashCount_) / 255.0f;
        Im3dSortedBatchBegin();
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
        // The count covers every shard whatever its flags, and must match the vertices sent below.
        if (Im3dBeginPrimitive(kTriangleList, kColoured, static_cast<std::int32_t>(3 * shards_.count))) {
            for (std::uint32_t i = 0; i < shards_.count; ++i) {
                const Vector3 *v = shards_.shards[i].vertices[shards_.current];
                for (int k = 0; k < 3; ++k) {
                    Im3dColor(LerpByte(colour_[0], kTargets[k][0], t), LerpByte(colour_[1], kTargets[k][1], t),
                              LerpByte(colour_[2], kTargets[k][2], t), colour_[3]);
                    Im3dVertex(&v[k].x);
                }
            }
            Im3dEndPrimitive();
        }
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_CLOCKWISE);
        Im3dSortedBatchEnd(nullptr);
        // Drops once per call, not per frame, so a second camera would shorten the flash.
        DropFlash();
        return;
    }
    RenderShards(ShardTexture());
}

bool GlassPaneBody::TestLine(FysxLineQuery *query) { return AnswerLine(query); }

bool GlassPaneBody::TestSphere(FysxSphereQuery *query) {
    if ((query->mask & kGlassExclusion) != 0) {
        return true;  // unseen by this query, which goes on to other bodies
    }
    SphereOffer offer = {this, query};
    return VisitShardsInSphere(query->centre, query->radius, OfferToSphere, &offer);
}
