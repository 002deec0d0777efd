#include "fysxshrapnel.h"

#include <cstddef>

#include "argbcolour.h"
#include "baworld.h"
#include "batextur.h"
#include "collisionworld.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxqueries.h"
#include "fysxsimplex.h"
#include "particleresponse.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "im3d.h"
#include "plcore/bamatrix.h"

namespace {

// World triangles marked "LargePassThru" or "InvisibleWall" let fragments
// through.
const std::uint32_t kShrapnelExclusion = 12;

// Distance below the collision world's box at which a fragment is dropped.
const float kFallLimit = 300.0f;

// A size value a + b (2u − 1) from the game generator.
float SizeValue(float a, float b) { return a + b * (2.0f * RandomFloat() - 1.0f); }

// Verlet step of n points: the new position goes into the buffer that held
// the previous one.
void MovePoints(Vector3 *current, Vector3 *previous, int n, float damping, float gravityStep) {
    for (int i = 0; i < n; ++i) {
        Vector3 next = current[i] * (2.0f - damping) - previous[i] * (1.0f - damping);
        next.y += gravityStep;
        previous[i] = next;
    }
}

// Edges restored each step: point a, point b, index of the rest length.
struct FragmentEdge {
    int a;
    int b;
    int rest;
};
const FragmentEdge kTriangleEdges[] = {{1, 0, 0}, {2, 1, 1}, {0, 2, 2}};
const FragmentEdge kTetraEdges[] = {{1, 0, 0}, {3, 0, 3}, {2, 1, 1}, {3, 1, 4}, {0, 2, 2}, {3, 2, 5}};

// Restores the edges of one fragment and collides its points with the
// world from previous to current; true when any point touched it.
bool FragmentContacts(Vector3 *previous, Vector3 *current, int n, const float *restLengths,
                      const FragmentEdge *edges, int edgeCount, FysxShrapnel::PointContact contact) {
    for (int e = 0; e < edgeCount; ++e) {
        SatisfyStick(&current[edges[e].a], &current[edges[e].b], restLengths[edges[e].rest]);
    }
    bool touched = false;
    if (contact != nullptr) {
        for (int i = 0; i < n; ++i) {
            touched = contact(&previous[i], &current[i]) || touched;
        }
    }
    return touched;
}

// One step of one active fragment: motion, then, unless it fell below
// floorY (when there is a bottom), fading, edges and contacts; a first
// contact starts the fade. False when the fragment is to be dropped.
template <class Fragment, std::size_t E>
bool StepFragment(Fragment &t, int previous, int current, const FragmentEdge (&edges)[E], float damping,
                  float gravityStep, bool hasBottom, float floorY, FysxShrapnel::PointContact contact) {
    const int n = Fragment::kPoints;
    // The new positions overwrite the buffer of the previous ones.
    MovePoints(t.points[previous], t.points[current], n, damping, gravityStep);
    if (hasBottom && t.points[current][0].y < floorY) {
        return false;
    }
    if (t.fade != 0) {
        t.fade += 2;
    }
    if (FragmentContacts(t.points[previous], t.points[current], n, t.restLengths, edges, static_cast<int>(E),
                         contact) &&
        t.fade == 0) {
        t.fade = 1;
    }
    return true;
}

// A new shape for every fragment of one kind.
template <class Fragment, std::size_t N> void MakeShapes(Fragment (&fragments)[N], float size, float variation) {
    for (Fragment &t : fragments) {
        const float l = SizeValue(size, variation);
        const float m = SizeValue(size, variation);
        const float o = SizeValue(size, variation);
        t.Init(l, m, o);
    }
}

// The largest squared distance from the centre to a point of the active
// fragments of one kind, or largest when none is farther.
template <class Fragment, std::size_t N>
float FarthestSquared(const Fragment (&fragments)[N], std::uint32_t active, int current, const Vector3 &centre,
                      float largest) {
    for (std::uint32_t slot = 0; slot < N; ++slot) {
        if ((active & (1u << slot)) != 0) {
            for (const Vector3 &p : fragments[slot].points[current]) {
                const float d = (p - centre).LengthSquared();
                largest = d > largest ? d : largest;
            }
        }
    }
    return largest;
}

// A world-only line query of one point; on a contact the point bounces.
bool WorldContact(Vector3 *previous, Vector3 *current) {
    FysxLineQuery query;
    query.Init(previous, current, FYSX_QUERY_WORLD, kShrapnelExclusion);
    if (!FysxQueryLine(&query) || query.fraction == kFysxNoHit) {
        return false;
    }
    FysxParticleRespond(&query, 0, true);
    return true;
}

// The game event record of a fragment: its first point and up.
struct FragmentEventData {
    Vector3 position;
    Vector3 direction;
};

} // namespace

FysxShrapnel::FysxShrapnel()
    : FysxObject(&Fysx().shrapnelList), texture_(nullptr), colour_{255, 255, 255, 255},
      fragmentSize_(1.0f), sizeVariation_(1.0f), speedScale_(1.0f), spread_(0.0f), current_(0), nextTriangle_(0),
      nextTetra_(0), trianglesPerBurst_(0), tetrasPerBurst_(0), activeTriangles_(0), activeTetras_(0),
      draws_{0.0f, 0.0f, 0.0f}, triangles_(), tetras_() {}

FysxShrapnel::~FysxShrapnel() {
    if (texture_ != nullptr) {
        RzNamedTextureRelease(texture_);
    }
}

void FysxShrapnel::SetTriangleCount(std::uint32_t n) {
    trianglesPerBurst_ = n > kMaxFragments ? kMaxFragments : n;
    MakeShapes(triangles_, fragmentSize_, sizeVariation_);
}

void FysxShrapnel::SetTetraCount(std::uint32_t n) {
    tetrasPerBurst_ = n > kMaxFragments ? kMaxFragments : n;
    MakeShapes(tetras_, fragmentSize_, sizeVariation_);
}

void FysxShrapnel::SetFragmentSize(float a) {
    fragmentSize_ = a;
    MakeShapes(triangles_, fragmentSize_, sizeVariation_);
    MakeShapes(tetras_, fragmentSize_, sizeVariation_);
}

void FysxShrapnel::SetSizeVariation(float b) {
    sizeVariation_ = b;
    MakeShapes(triangles_, fragmentSize_, sizeVariation_);
    MakeShapes(tetras_, fragmentSize_, sizeVariation_);
}

void FysxShrapnel::SetColour(std::uint32_t argb) { ArgbToRgba(argb, colour_); }

void FysxShrapnel::SetTexture(RzNamedTexture *texture) {
    if (texture_ != nullptr) {
        RzNamedTextureRelease(texture_);
    }
    texture_ = texture;
}

void FysxShrapnel::PlaceAt(const RzAffineMatrix *matrix) { bounds.centre = ToVector3(matrix->pos); }

void FysxShrapnel::Reset() {
    state = 0;
    activeTriangles_ = 0;
    activeTetras_ = 0;
    for (ShrapnelTriangle &t : triangles_) {
        t.PlaceAt(bounds.centre);
    }
    for (ShrapnelTetra &t : tetras_) {
        t.PlaceAt(bounds.centre);
    }
    bounds.radius = 0.0f;
}

Vector3 FysxShrapnel::NextVelocity(const Vector3 &lo, const Vector3 &ext) {
    draws_[0] = draws_[1];
    draws_[1] = draws_[2];
    draws_[2] = RandomFloat();
    return {lo.x + ext.x * draws_[0], lo.y + ext.y * draws_[1], lo.z + ext.z * draws_[2]};
}

void FysxShrapnel::Explode(const Vector3 &direction, float speed) {
    const float k = speed * speedScale_;
    const float r = k * (1.0f - spread_);
    const float c = k * spread_;
    const Vector3 centre = direction * c;
    const Vector3 lo = centre - Vector3{r, r, r};
    const Vector3 hi = centre + Vector3{r, r, r};
    const Vector3 ext = hi - lo;

    // The velocity chain: V0 takes three draws, each later one the last two
    // draws of the one before and one new draw, so neighbouring fragments
    // share a velocity.
    draws_[1] = RandomFloat();
    draws_[2] = RandomFloat();
    Vector3 v = NextVelocity(lo, ext);
    Burst(triangles_, trianglesPerBurst_, &nextTriangle_, &activeTriangles_, &v, lo, ext);
    Burst(tetras_, tetrasPerBurst_, &nextTetra_, &activeTetras_, &v, lo, ext);
    FysxObject::SetState(2);
}

template <class Fragment>
void FysxShrapnel::Burst(Fragment *fragments, std::uint32_t count, std::uint32_t *next, std::uint32_t *active,
                         Vector3 *velocity, const Vector3 &lo, const Vector3 &ext) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t slot = (*next + i) % kMaxFragments;
        Fragment &t = fragments[slot];
        t.PlaceAt(bounds.centre);
        // Even points take the chain's velocity, odd ones the next, which
        // the next fragment's even points take in turn.
        const Vector3 following = NextVelocity(lo, ext);
        Vector3 *p = t.points[current_];
        for (int k = 0; k < Fragment::kPoints; ++k) {
            p[k] += k % 2 == 0 ? *velocity : following;
        }
        *velocity = following;
        *active |= 1u << slot;
    }
    *next = (*next + count) % kMaxFragments;
}

void FysxShrapnel::UpdateBounds() {
    float largest = FarthestSquared(triangles_, activeTriangles_, current_, bounds.centre, 0.0f);
    largest = FarthestSquared(tetras_, activeTetras_, current_, bounds.centre, largest);
    bounds.radius = largest > 0.0f ? Vector3{largest, 0.0f, 0.0f}.Length() : 0.0f;
}

void FysxShrapnel::Step() {
    const RzBspWorld *world = CollGetWorld();
    const float bottom = world != nullptr ? world->box.minimum.y : 0.0f;
    StepWith(Fysx().fragmentDamping, Fysx().FysxGravityStep, world != nullptr, bottom, WorldContact);
}

namespace {

// Immediate-mode primitive: a textured, coloured triangle list.
const std::uint32_t kTriangleList = 3;
const std::uint32_t kTexturedColoured = 17;

struct BatchDraw {
    const std::uint8_t *colour;
};

// The faces of a fragment: a tetrahedron's four, a triangle's one, each
// vertex with the texture coordinates of its point number.
void EmitFragment(void *context, const Vector3 *points, int count, std::uint8_t alpha) {
    static const int kTetraFaces[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 0, 3}, {0, 1, 3}};
    static const int kTriangleFace[1][3] = {{0, 1, 2}};
    static const float kUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    const BatchDraw *draw = static_cast<const BatchDraw *>(context);
    const int (*faces)[3] = count == 4 ? kTetraFaces : kTriangleFace;
    const int faceCount = count == 4 ? 4 : 1;
    for (int f = 0; f < faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
            const int i = faces[f][k];
            Im3dColor(draw->colour[0], draw->colour[1], draw->colour[2], alpha);
            Im3dTexCoord(kUv[i][0], kUv[i][1]);
            Im3dVertex(&points[i].x);
        }
    }
}

int CountBits(std::uint32_t mask) {
    int n = 0;
    for (; mask != 0; mask &= mask - 1) {
        ++n;
    }
    return n;
}

} // namespace

void FysxShrapnel::Render(RzCamera *camera) {
    (void)camera;
    BatchDraw draw = {colour_};
    for (int kind = 0; kind < 2; ++kind) {
        const std::uint32_t mask = kind == 0 ? activeTetras_ : activeTriangles_;
        if (mask == 0) {
            continue;
        }
        const int verticesPerFragment = kind == 0 ? 12 : 3;
        Im3dSortedBatchBegin();
        Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
        Im3dSetTexture(texture_);
        if (Im3dBeginPrimitive(kTriangleList, kTexturedColoured, CountBits(mask) * verticesPerFragment)) {
            if (kind == 0) {
                DrawKind(tetras_, &activeTetras_, EmitFragment, &draw);
            } else {
                DrawKind(triangles_, &activeTriangles_, EmitFragment, &draw);
            }
            Im3dEndPrimitive();
        }
        Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
        Im3dSetRenderStateInt(RZ_RS_CULL_MODE, RZ_CULL_CLOCKWISE);
        Im3dSortedBatchEnd(nullptr);
    }
}

std::uint8_t FysxShrapnel::FadedAlpha(std::uint32_t fade) const {
    return fade >= colour_[3] ? 0 : static_cast<std::uint8_t>(colour_[3] - fade);
}

void FysxShrapnel::DrawWith(DrawFragment draw, void *context) {
    // Tetrahedra first, then triangles, as two batches.
    DrawKind(tetras_, &activeTetras_, draw, context);
    DrawKind(triangles_, &activeTriangles_, draw, context);
}

template <class Fragment>
void FysxShrapnel::DrawKind(const Fragment *fragments, std::uint32_t *active, DrawFragment draw, void *context) {
    for (std::uint32_t slot = 0; slot < kMaxFragments; ++slot) {
        const std::uint32_t bit = 1u << slot;
        if ((*active & bit) != 0) {
            const Fragment &t = fragments[slot];
            if (t.fade >= colour_[3]) {
                *active &= ~bit;
            }
            draw(context, t.points[current_], Fragment::kPoints, FadedAlpha(t.fade));
        }
    }
}

void FysxShrapnel::SendFragmentEvents(std::uint32_t eventId) const {
    if (eventId == 0) {
        return;
    }
    SendKindEvents(triangles_, activeTriangles_, eventId);
    SendKindEvents(tetras_, activeTetras_, eventId);
}

template <class Fragment>
void FysxShrapnel::SendKindEvents(const Fragment *fragments, std::uint32_t active, std::uint32_t eventId) const {
    for (std::uint32_t slot = 0; slot < kMaxFragments; ++slot) {
        const Fragment &t = fragments[slot];
        if ((active & (1u << slot)) != 0 && t.fade < colour_[3]) {
            FragmentEventData data = {t.points[current_][0], {0.0f, 1.0f, 0.0f}};
            SendGameEventAt(&eventId, &data, ToRzV3d(data.position));
        }
    }
}

void FysxShrapnel::StepWith(float damping, float gravityStep, bool hasBottom, float bottomY, PointContact contact) {
    if (state != 2) {
        return;
    }
    const int previous = current_;
    current_ ^= 1;
    const float floorY = bottomY - kFallLimit;
    for (std::uint32_t slot = 0; slot < kMaxFragments; ++slot) {
        const std::uint32_t bit = 1u << slot;
        if ((activeTriangles_ & bit) != 0 && !StepFragment(triangles_[slot], previous, current_, kTriangleEdges,
                                                           damping, gravityStep, hasBottom, floorY, contact)) {
            activeTriangles_ &= ~bit;
        }
        if ((activeTetras_ & bit) != 0 && !StepFragment(tetras_[slot], previous, current_, kTetraEdges, damping,
                                                        gravityStep, hasBottom, floorY, contact)) {
            activeTetras_ &= ~bit;
        }
    }
    UpdateBounds();
}
