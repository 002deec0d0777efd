/*
 * Simulates small bodies of one to four particles (a point, a stick, a triangle or a tetrahedron)
 * by Verlet integration and writes the resulting pose into the frame matrix of a clump. Two
 * position buffers are flipped on each free step, and their difference is the velocity. After
 * integrating, a step pulls the particles back to their rest distances, collides them, and repeats
 * both after a contact. The weights solved at construction turn particle positions back into a
 * centre and axes. Callers place a body first, then set its velocity, then its spin, because each
 * of the earlier calls overwrites the motion set by the later ones. Bodies can also be built from
 * user data text found in the frame tree of a clump.
 */
#include "fysxsimplex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "collgeometry.h"
#include "collisionworld.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxqueries.h"
#include "gamerandom.h"
#include "gamesound.h"
#include "im3dmatrix.h"
#include "particleresponse.h"
#include "physhelpers.h"
#include "plcore/bamatrix.h"
#include "rzpusrdat.h"
#include "weaponreadings.h"

namespace {

// Large enough that taking one step's fraction of a second off it rounds back to the same float
// (neighbouring values here are 128 apart), so the countdown in Step leaves it unchanged.
const float kNever = 1.2345679e9f;
const float kQuarterPi = 0.785398163f;
// The sound category (its distances) the stick sound plays in.
const int kStickSoundCategory = 1;

// Stick pairs of the triangle and of the tetrahedron in satisfaction order.
const int kTriangleSticks[3][2] = {{0, 1}, {1, 2}, {2, 0}};
const int kTetraSticks[6][2] = {{0, 1}, {3, 0}, {1, 2}, {3, 1}, {2, 0}, {3, 2}};
// The tetrahedron keeps its squared lengths for the base's three edges
// first (0-1, 1-2, 2-0), then for the edges to the apex from points 0, 1
// and 2; this maps the satisfaction order onto them.
const int kTetraLengthOf[6] = {0, 3, 1, 4, 2, 5};

// Maps a generator draw onto a range centred on zero: a draw of 0 gives -a and a draw of 69984
// gives 0.
float Uniform(float a) { return -a + static_cast<float>(RandomNext()) * 2.0f * a / 139968.0f; }

// Leaves x alone, so the target (1, 0, 0) in BuildTriangle is the same before and after the turn.
// The copy is needed because z is computed from the old y.
void TurnAboutX(Vector3 *p, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 v = *p;
    p->y = c * v.y - s * v.z;
    p->z = s * v.y + c * v.z;
}

// Leaves y alone, which keeps the target (0, 1, 0) of the up solve valid for the unturned points
// too.
void TurnAboutY(Vector3 *p, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 v = *p;
    p->x = c * v.x + s * v.z;
    p->z = -s * v.x + c * v.z;
}

// Solves Σ wᵢ·(column i) = rhs for three unknowns, rows as given.
bool Solve3(const float rows[3][3], const float rhs[3], float *out) {
    // The solver takes one row-major array with the right-hand side as the last column of each
    // row, so three unknowns need 3 × 4 values.
    float m[12];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r * 4 + c] = rows[r][c];
        }
        m[r * 4 + 3] = rhs[r];
    }
    return SolveLinearSystemN(3, m, out);
}

// One body type for the four variants: n particles in two buffers.
class FysxSimplexBody : public FysxSimplex {
public:
    FysxSimplexBody(RzClumpModel *model, const Vector3 *restPositions, int count, float clumpRadius);

    void Step() override;
    void PlaceAt(const RzAffineMatrix *matrix) override;
    void SetVelocity(const Vector3 *velocity) override;
    void SetSpin(const Vector3 *spin) override;
    Vector3 *Current(int i) override { return &pos_[current][i]; }
    Vector3 *Previous(int i) override { return &pos_[1 - current][i]; }
    int ParticleCount() const override { return n_; }

private:
    void BuildStick(float clumpRadius);
    void BuildTriangle(float clumpRadius);
    void BuildTetra(float clumpRadius);
    void FinishBounds();
    Vector3 Centre(int buffer) const;
    void SatisfyAll(int times);
    bool CollisionPass(bool second, const Vector3 *saved);
    bool StickPass(bool second, const Vector3 *saved);
    void StickTo();
    void StuckStep();
    void WriteMatrix();

    // Number of particles, 1 to 4; it selects the variant in every method that differs between
    // them.
    int n_;
    // Rest positions in the clump's frame. The builders may swap or jitter them, so lengths and
    // weights must be derived from the final values.
    Vector3 rest_[4];
    // pos_[current] holds the newest positions and the other buffer the ones before. Equal buffers
    // mean no velocity.
    Vector3 pos_[2][4];
    int axis_ = 0;              // the stick's main axis
    // Squared rest lengths, as SatisfyStick expects them; a stick uses one, a triangle three, a
    // tetrahedron six.
    float lengths_[6] = {0, 0, 0, 0, 0, 0};
    // Weights that add up to 1 and give the body's centre as a weighted sum of its particles.
    float weights_[4] = {1, 0, 0, 0};
    // Weights that turn a triangle's offsets from its centre into the matrix's right axis;
    // upWeights_ does the same for up.
    float rightWeights_[3] = {0, 0, 0};
    float upWeights_[3] = {0, 0, 0};
    // Inverse of the tetrahedron's rest matrix; multiplied by the current offsets it gives the
    // three axes.
    float inverseRest_[16];
    Vector3 local_[3];          // a stuck triangle's positions in its object's frame
};

FysxSimplexBody::FysxSimplexBody(RzClumpModel *model, const Vector3 *restPositions, int count, float clumpRadius)
    : FysxSimplex(model), n_(count) {
    // Slots beyond count are zeroed. Both buffers start equal, so the body begins without motion.
    for (int i = 0; i < 4; ++i) {
        rest_[i] = i < count ? restPositions[i] : Vector3{0, 0, 0};
        pos_[0][i] = pos_[1][i] = rest_[i];
    }
    for (int i = 0; i < 16; ++i) {
        inverseRest_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    switch (count) {
    // A point has no extent of its own, so the whole clump radius becomes the query offset. The
    // other variants subtract what their particles already cover, and the result is not allowed
    // below 0.
    case 1: queryOffset = clumpRadius > 0.0f ? clumpRadius : 0.0f; break;
    case 2: BuildStick(clumpRadius); break;
    case 3: BuildTriangle(clumpRadius); break;
    default: BuildTetra(clumpRadius); break;
    }
    FinishBounds();
    // Moves the body to where the clump already stands. Without a clump or frame the particles
    // stay at their rest coordinates.
    if (clump && RzClumpModelFrame(clump)) {
        PlaceAt(RzFrameModellingMatrix(RzClumpModelFrame(clump)));
    }
}

void FysxSimplexBody::BuildStick(float clumpRadius) {
    // With ends at distance 1 from the origin k is sqrt(2 / 4), about 0.707, so a clump radius of
    // 1 leaves an offset of about 0.293.
    const float k = std::sqrt((rest_[0].LengthSquared() + rest_[1].LengthSquared()) / 4.0f);
    queryOffset = clumpRadius - k > 0.0f ? clumpRadius - k : 0.0f;
    const Vector3 d = rest_[1] - rest_[0];
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // Picks the coordinate along which the ends differ most. On a tie the later axis wins: equal x
    // and y differences above z give axis 1.
    if (ax > ay) {
        axis_ = ax > az ? 0 : 2;
    } else {
        axis_ = ay > az ? 1 : 2;
    }
    // Orders the ends so that point 1 minus point 0 points along the positive main axis;
    // WriteMatrix stores that difference as the axis row, which would otherwise be reversed.
    if ((&rest_[0].x)[axis_] > (&rest_[1].x)[axis_]) {
        const Vector3 t = rest_[0];
        rest_[0] = rest_[1];
        rest_[1] = t;
    }
    lengths_[0] = (rest_[1] - rest_[0]).LengthSquared();
    // Two equations: the weighted main-axis coordinates add up to 0 and the weights to 1. Ends at
    // -1 and 3 give weights 0.75 and 0.25. If there is no solution, the midpoint is used.
    float m[6] = {(&rest_[0].x)[axis_], (&rest_[1].x)[axis_], 0.0f, 1.0f, 1.0f, 1.0f};
    if (!SolveLinearSystemN(2, m, weights_)) {
        weights_[0] = weights_[1] = 0.5f;
    }
}

void FysxSimplexBody::BuildTriangle(float clumpRadius) {
    const float k = std::sqrt((rest_[0].LengthSquared() + rest_[1].LengthSquared() + rest_[2].LengthSquared()) / 9.0f);
    queryOffset = clumpRadius - k > 0.0f ? clumpRadius - k : 0.0f;
    // A fixed seed makes the angles and jitter the same for the same rest points. The generator
    // state is global, so draws made elsewhere afterwards continue from this sequence.
    GameRandomState = 42;
    bool solved = false;
    for (int attempt = 0; attempt < 3 && !solved; ++attempt) {
        const Vector3 *r = rest_;
        // Finds the weights that put the centre at the frame origin in x and y. The third row
        // makes them add up to 1, and z does not take part.
        const float centreRows[3][3] = {{r[0].x, r[1].x, r[2].x}, {r[0].y, r[1].y, r[2].y}, {1, 1, 1}};
        const float centreRhs[3] = {0, 0, 1};
        solved = Solve3(centreRows, centreRhs, weights_);
        if (solved) {
            Vector3 t[3] = {r[0], r[1], r[2]};
            const float angle = static_cast<float>(RandomNext()) * kQuarterPi / 139968.0f;
            for (Vector3 &p : t) {
                TurnAboutX(&p, angle);
            }
            const float rows[3][3] = {{t[0].x, t[1].x, t[2].x}, {t[0].y, t[1].y, t[2].y}, {t[0].z, t[1].z, t[2].z}};
            const float right[3] = {1, 0, 0};
            solved = Solve3(rows, right, rightWeights_);
        }
        if (solved) {
            Vector3 t[3] = {r[0], r[1], r[2]};
            const float angle = static_cast<float>(RandomNext()) * kQuarterPi / 139968.0f;
            for (Vector3 &p : t) {
                TurnAboutY(&p, angle);
            }
            const float rows[3][3] = {{t[0].x, t[1].x, t[2].x}, {t[0].y, t[1].y, t[2].y}, {t[0].z, t[1].z, t[2].z}};
            const float up[3] = {0, 1, 0};
            solved = Solve3(rows, up, upWeights_);
        }
        if (!solved) {
            // Any failed solve shifts the rest points a little and starts again with the centre
            // weights, since those depend on the points as well. With a largest |x| of 3.2 and |y|
            // of 6.4 at point 2, the limits are 0.1 for x and 0.2 for y.
            float maxX = 0.0f;
            for (int i = 0; i < 3; ++i) {
                maxX = std::fmax(maxX, std::fabs(rest_[i].x));
            }
            const float jx = maxX / 32.0f;
            const float jy = std::fmax(maxX, std::fabs(rest_[2].y)) / 32.0f;
            for (Vector3 &p : rest_) {
                p.x += Uniform(jx);
                p.z = 0.0f;
                p.y += Uniform(jy);
            }
        }
    }
    if (!solved) {
        // Three failed solves: equal centre weights, and the axes taken
        // from the edges p0→p1 and p0→p2.
        weights_[0] = weights_[1] = weights_[2] = 1.0f / 3.0f;
        const float right[3] = {-1, 1, 0}, up[3] = {-1, 0, 1};
        std::memcpy(rightWeights_, right, sizeof right);
        std::memcpy(upWeights_, up, sizeof up);
    }
    // Measured last because the jitter above may have moved the rest points; lengths taken earlier
    // would not match the weights.
    for (int s = 0; s < 3; ++s) {
        lengths_[s] = (rest_[kTriangleSticks[s][1]] - rest_[kTriangleSticks[s][0]]).LengthSquared();
    }
}

void FysxSimplexBody::BuildTetra(float clumpRadius) {
    float maxSquared = 0.0f;
    for (int i = 0; i < 4; ++i) {
        maxSquared = std::fmax(maxSquared, rest_[i].LengthSquared());
    }
    // Uses the farthest particle, where the stick and the triangle use a scaled root of the summed
    // squares.
    const float k = std::sqrt(maxSquared);
    queryOffset = clumpRadius - k > 0.0f ? clumpRadius - k : 0.0f;
    GameRandomState = 42;
    bool solved = false;
    for (int attempt = 0; attempt < 3 && !solved; ++attempt) {
        const Vector3 *r = rest_;
        // Four rows of five values: x, y and z of the weighted sum must be 0 and the weights must
        // add up to 1.
        float m[20] = {r[0].x, r[1].x, r[2].x, r[3].x, 0, r[0].y, r[1].y, r[2].y, r[3].y, 0,
                       r[0].z, r[1].z, r[2].z, r[3].z, 0, 1,      1,      1,      1,      1};
        solved = SolveLinearSystemN(4, m, weights_);
        if (solved) {
            // One row per particle, with a 1 in the last column for the apex alone. That column
            // keeps the apex out of the first three rows of the inverse, so the axes follow from
            // points 0 to 2.
            float a[16] = {r[0].x, r[0].y, r[0].z, 0, r[1].x, r[1].y, r[1].z, 0,
                           r[2].x, r[2].y, r[2].z, 0, r[3].x, r[3].y, r[3].z, 1};
            solved = InvertMatrixN(4, a, inverseRest_);
        }
        if (!solved) {
            float maxX = 0.0f;
            for (int i = 0; i < 4; ++i) {
                maxX = std::fmax(maxX, std::fabs(rest_[i].x));
            }
            const float jx = maxX / 32.0f;
            const float jy = std::fmax(maxX, std::fabs(rest_[3].y)) / 32.0f;
            const float jz = std::fmax(maxX, std::fabs(rest_[3].z)) / 32.0f;
            for (Vector3 &p : rest_) {
                p.x += Uniform(jx);
                p.y += Uniform(jy);
                p.z += Uniform(jz);
            }
        }
    }
    if (!solved) {
        // Three failed solves: equal weights and the identity as the rest
        // frame, so the body still moves as a whole.
        for (int i = 0; i < 4; ++i) {
            weights_[i] = 0.25f;
        }
        for (int i = 0; i < 16; ++i) {
            inverseRest_[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
    }
    // This order must agree with kTetraLengthOf: the stick {3, 0} is satisfied second but finds
    // its length at index 3.
    const int pairs[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
    for (int s = 0; s < 6; ++s) {
        lengths_[s] = (rest_[pairs[s][1]] - rest_[pairs[s][0]]).LengthSquared();
    }
}

// The radius reaches from the weighted centre to the farthest rest particle. A point keeps radius
// 0 and its centre is left to PlaceAt and WriteMatrix.
void FysxSimplexBody::FinishBounds() {
    if (n_ == 1) {
        bounds.radius = 0.0f;
        return;
    }
    Vector3 c = {0, 0, 0};
    for (int i = 0; i < n_; ++i) {
        c += rest_[i] * weights_[i];
    }
    float maxSquared = 0.0f;
    for (int i = 0; i < n_; ++i) {
        maxSquared = std::fmax(maxSquared, (rest_[i] - c).LengthSquared());
    }
    bounds.centre = c;
    bounds.radius = std::sqrt(maxSquared);
}

Vector3 FysxSimplexBody::Centre(int buffer) const {
    if (n_ == 1) {
        return pos_[buffer][0];
    }
    Vector3 c = {0, 0, 0};
    for (int i = 0; i < n_; ++i) {
        c += pos_[buffer][i] * weights_[i];
    }
    return c;
}

// Writes both buffers, so any velocity or spin is lost and the rest count starts over. A single
// point goes to the matrix's position whatever its rest coordinates are.
void FysxSimplexBody::PlaceAt(const RzAffineMatrix *matrix) {
    for (int i = 0; i < n_; ++i) {
        Vector3 p = n_ == 1 ? Vector3{0, 0, 0} : rest_[i];
        MatrixTransformPoint(matrix, &p);
        pos_[0][i] = pos_[1][i] = p;
    }
    restCount = 0;
    bounds.centre = Centre(current);
}

// Expresses velocity by moving the previous positions back: 60 units per second with a step of
// 1/60 puts them 1 unit behind. All particles get the same displacement, which erases an earlier
// spin.
void FysxSimplexBody::SetVelocity(const Vector3 *velocity) {
    for (int i = 0; i < n_; ++i) {
        *Previous(i) = *Current(i) - *velocity * kFysxStep;
    }
}

// Turns the previous positions about their own centre. The weights add up to 1, so that centre
// stays put and the linear velocity from SetVelocity survives.
void FysxSimplexBody::SetSpin(const Vector3 *spin) {
    if (n_ == 1 || (spin->x == 0.0f && spin->y == 0.0f && spin->z == 0.0f)) {
        return;
    }
    Vector3 s = *spin * kFysxStep;
    // The spin is given in the body's axes and is turned into world axes here; without a matrix it
    // is used as it is.
    RzAffineMatrix *m = GetMatrix();
    if (m) {
        MatrixRotateVectorInPlace(m, &s);
    }
    const Vector3 c = Centre(1 - current);
    for (int i = 0; i < n_; ++i) {
        Vector3 offset = *Previous(i) - c;
        RotateByRotationVector(&offset, &s);
        *Previous(i) = c + offset;
    }
}

// Works on the current buffer alone, so each correction also changes the velocity. Satisfying one
// stick disturbs its neighbours, which is why Step asks for more rounds on a tetrahedron. A point
// has no sticks.
void FysxSimplexBody::SatisfyAll(int times) {
    Vector3 *p = pos_[current];
    for (int t = 0; t < times; ++t) {
        if (n_ == 2) {
            SatisfyStick(&p[0], &p[1], lengths_[0]);
        } else if (n_ == 3) {
            for (int s = 0; s < 3; ++s) {
                SatisfyStick(&p[kTriangleSticks[s][0]], &p[kTriangleSticks[s][1]], lengths_[s]);
            }
        } else if (n_ == 4) {
            for (int s = 0; s < 6; ++s) {
                SatisfyStick(&p[kTetraSticks[s][0]], &p[kTetraSticks[s][1]], lengths_[kTetraLengthOf[s]]);
            }
        }
    }
}

// Points, triangles and tetrahedra: each particle's segment from its
// previous to its new position.
bool FysxSimplexBody::CollisionPass(bool second, const Vector3 *) {
    const std::int32_t queryFlags = ((flags & SIMPLEX_SWEPT_PROXIES) && n_ != 4) ? 44 : 12;
    bool contact = false;
    for (int i = 0; i < n_; ++i) {
        FysxLineQuery query;
        query.Init(Previous(i), Current(i), queryFlags, 12);
        query.verticalOffset = queryOffset;
        if (!FysxQueryLine(&query)) {
            continue;
        }
        // A sticky triangle settles instead of bouncing. If several particles hit, the last one
        // decides what it sticks to; a hit without an object stores None, which StickTo treats as
        // the world.
        if (n_ == 3 && (flags & SIMPLEX_STICKY)) {
            FysxParticleSettle(&query, 0);
            stuckTo = query.hitObject ? query.hitObject->Handle() : FysxHandle::None();
        } else {
            // After the response, friction moves the previous position towards the current one: a
            // displacement of 4 with friction 0.25 keeps 3.
            FysxParticleRespond(&query, contactSoundKind, n_ == 1 ? true : second);
            *Previous(i) += (*Current(i) - *Previous(i)) * contactFriction;
        }
        // Called for the first particle that hits in this pass, so a step with two passes can
        // report twice.
        if (!contact && contactCallback) {
            contactCallback(pos_[current], &query.hitNormal, callbackData);
        }
        contact = true;
    }
    return contact;
}

bool FysxSimplexBody::StickPass(bool second, const Vector3 *saved) {
    const std::int32_t queryFlags = (flags & SIMPLEX_SWEPT_PROXIES) ? 44 : 12;
    bool contact = false;
    // Taken before the loop so that both ends respond to the same axis, even if the first response
    // moves an end.
    const Vector3 axis = *Current(1) - *Current(0);
    for (int i = 0; i < 2; ++i) {
        FysxLineQuery query;
        query.Init(Previous(i), Current(i), queryFlags, 12);
        query.verticalOffset = queryOffset;
        if (!FysxQueryLine(&query)) {
            continue;
        }
        FysxStickEndRespond(&query, &axis, 0.9f, contactSoundKind, second);
        // Friction is applied in the first pass alone; applying it again in the second would slow
        // the stick twice in one step.
        if (!second) {
            *Previous(i) += (*Current(i) - *Previous(i)) * contactFriction;
        }
        if (!contact && contactCallback) {
            contactCallback(pos_[current], &query.hitNormal, callbackData);
        }
        contact = true;
    }
    // The end queries follow the two end points; this one sweeps the whole stick, so it can find a
    // contact between the ends. It does not invoke the contact callback.
    FysxThickLineQuery sweep;
    sweep.Init(Previous(0), Previous(1), Current(0), Current(1), FYSX_QUERY_WORLD, 12);
    if (FysxQueryThickLine(&sweep)) {
        FysxStickRespond(&sweep);
        contact = true;
    }
    // Last check, from the positions held before the first response to the final ones: the
    // responses and the length correction may have pushed an end through a surface.
    if (second && saved) {
        for (int i = 0; i < 2; ++i) {
            FysxLineQuery query;
            query.Init(&saved[i], Current(i), 12, 12);
            if (FysxQueryLine(&query)) {
                // Pulls the end back slightly beyond the hit. A fraction of 0.5 gives t = 0.515,
                // leaving the end at 0.485 of the way; a fraction of 0 gives 1.02, limited to 1,
                // which restores the saved position.
                float t = (1.0f - query.fraction) * 1.01f + 0.01f;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                *Current(i) -= (*Current(i) - saved[i]) * t;
                contact = true;
            }
        }
    }
    return contact;
}

void FysxSimplexBody::StickTo() {
    flags |= SIMPLEX_STUCK;
    const RzV3d at = ToRzV3d(*Current(0));
    PlaySoundByIdInCategory(ReadWeaponStickSound(), &at, kStickSoundCategory, 1.0f, 0);
    FysxObject *object = FysxObject::FromHandle(stuckTo);
    RzAffineMatrix *m = object ? object->GetMatrix() : nullptr;
    // The stuck flag stays set with an empty handle, and StuckStep then holds the triangle where
    // it is.
    if (!object) {
        stuckTo = FysxHandle::None();  // stuck to the world
        return;
    }
    // An object without a matrix gives no frame to follow, so the triangle is released again.
    if (!m) {
        stuckTo = FysxHandle::None();
        flags &= ~SIMPLEX_STUCK;
        return;
    }
    // Restores the edge lengths first, because the local positions are frozen here and reused on
    // each stuck step. The previous buffer then holds local coordinates too, so it must not be
    // read as a velocity while stuck.
    SatisfyAll(1);
    for (int i = 0; i < 3; ++i) {
        MatrixToLocal(m, Current(i), &local_[i]);
        *Previous(i) = local_[i];
    }
}

void FysxSimplexBody::StuckStep() {
    if (!stuckTo.IsNone()) {
        RzAffineMatrix *m = FysxObject::GetMatrixIfAlive(stuckTo);
        if (m) {
            for (int i = 0; i < 3; ++i) {
                Vector3 p = local_[i];
                MatrixTransformPoint(m, &p);
                *Current(i) = p;
            }
            return;
        }
        // The object is gone, parked or held: the body falls from here.
        stuckTo = FysxHandle::None();
        flags &= ~SIMPLEX_STUCK;
    }
    // Copying the newest positions into the other buffer leaves both equal, so a released body
    // starts falling from rest. It also overwrites the local coordinates that StickTo left there.
    const int old = current;
    current = 1 - current;
    for (int i = 0; i < n_; ++i) {
        pos_[current][i] = pos_[old][i];
    }
}

void FysxSimplexBody::Step() {
    if (state == 0) {
        return;
    }
    if (flags & SIMPLEX_STUCK) {
        StuckStep();
    } else {
        const int old = current;
        current = 1 - current;
        const float g = 1.0f - Fysx().simplexDamping;
        float moved = 0.0f;
        for (int i = 0; i < n_; ++i) {
            const Vector3 o = pos_[old][i];
            Vector3 &p = pos_[current][i];
            // After the flip p still holds the position from two steps ago, so it must be read
            // before it is replaced. With damping 0.01, positions 9 and then 10 lead to 10.99
            // before gravity.
            p = o + (o - p) * g;
            p.y += Fysx().FysxGravityStep;
            moved += (p - o).LengthSquared();
        }
        // The movement is measured before sticks and contacts and includes gravity, so a
        // motionless body scores the squared gravity step. The threshold has to be at least that
        // for it to count as resting.
        if (moved / static_cast<float>(n_) <= Fysx().simplexRestThreshold) {
            ++restCount;
        } else {
            restCount = 0;
        }
        // A body whose first particle is more than 300 below the world's box is sent straight to
        // the resting branch, which stops its fall.
        RzBspWorld *world = CollGetWorld();
        if (world && pos_[current][0].y < world->box.minimum.y - 300.0f) {
            restCount = Fysx().simplexRestSteps + (n_ == 1 ? 0u : 1u);
        }
        if (restCount < Fysx().simplexRestSteps) {
            Vector3 saved[2];
            if (n_ == 2) {
                // The lengths are corrected before the positions are saved, so the saved ends are
                // a valid stick for the second pass to fall back on.
                SatisfyAll(1);
                saved[0] = *Current(0);
                saved[1] = *Current(1);
                if (StickPass(false, nullptr)) {
                    SatisfyAll(1);
                    if (!(flags & SIMPLEX_STUCK)) {
                        StickPass(true, saved);
                    }
                }
            } else if (n_ == 1) {
                CollisionPass(true, nullptr);
            } else {
                SatisfyAll(n_ == 4 ? 2 : 1);
                const bool sticky = n_ == 3 && (flags & SIMPLEX_STICKY);
                if (CollisionPass(false, nullptr)) {
                    if (sticky) {
                        StickTo();
                    } else {
                        SatisfyAll(n_ == 4 ? 3 : 1);
                        CollisionPass(true, nullptr);
                    }
                }
            }
        } else {
            // Undoes this step's movement, gravity included, and leaves both buffers equal. State
            // 1 is still stepped, and larger movement resets the count and resumes collision.
            for (int i = 0; i < n_; ++i) {
                pos_[current][i] = pos_[old][i];
            }
            SetState(1);
        }
    }
    // Runs in the stuck and resting states as well. On expiry SetState takes the clump out of the
    // main world.
    lifetime -= kFysxStep;
    if (lifetime < 0.0f) {
        SetState(0);
    }
    // The frame is brought up to date on the last step alone; until then the matrix and bounds
    // centre lag behind the particles.
    if (Fysx().FysxLastStep) {
        WriteMatrix();
    }
}

void FysxSimplexBody::WriteMatrix() {
    const Vector3 c = Centre(current);
    bounds.centre = c;
    RzAffineMatrix *m = GetMatrix();
    if (!m) {
        return;
    }
    const Vector3 *p = pos_[current];
    // A stick fixes a single axis, so the other two rows keep their earlier direction until
    // MatrixRebuildAxes runs. A point leaves the orientation untouched.
    if (n_ == 2) {
        const Vector3 axis = p[1] - p[0];
        RzV3d *rows[3] = {&m->right, &m->up, &m->at};
        *rows[axis_] = ToRzV3d(axis);
    } else if (n_ == 3) {
        Vector3 right = {0, 0, 0}, up = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            right += (p[i] - c) * rightWeights_[i];
            up += (p[i] - c) * upWeights_[i];
        }
        const Vector3 at = right.Cross(up);
        m->right = ToRzV3d(right);
        m->up = ToRzV3d(up);
        m->at = ToRzV3d(at);
    } else if (n_ == 4) {
        // Multiplies the inverse rest matrix by the current offsets. The axes are not rebuilt
        // afterwards, so they carry any stretch left in the tetrahedron.
        float d[16];
        for (int i = 0; i < 4; ++i) {
            const Vector3 r = p[i] - c;
            d[i * 4 + 0] = r.x;
            d[i * 4 + 1] = r.y;
            d[i * 4 + 2] = r.z;
            d[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
        }
        RzV3d *rows[3] = {&m->right, &m->up, &m->at};
        for (int r = 0; r < 3; ++r) {
            float out[3] = {0, 0, 0};
            for (int col = 0; col < 3; ++col) {
                for (int k = 0; k < 4; ++k) {
                    out[col] += inverseRest_[r * 4 + k] * d[k * 4 + col];
                }
            }
            *rows[r] = {out[0], out[1], out[2]};
        }
    }
    m->pos = ToRzV3d(c);
    if (n_ == 2) {
        MatrixRebuildAxes(m, axis_);
    } else if (n_ == 3) {
        MatrixRebuildAxes(m, 2);
    }
    // Written in place: a frame that was the identity must not keep saying so.
    RzAffineMatrixMarkChanged(m);
    RzFrameMarkDirty(RzClumpModelFrame(clump));
}

// Depth-first search of the frame tree for the simplex user data.
struct ArtSearch {
    float clumpRadius;
    RzClumpModel *clump;
    // Set once a frame with both blocks is found; it ends the search at every level, even if the
    // text then yields no body.
    bool stop;
    FysxSimplex *body;
};

RzFrame *SearchFrame(RzFrame *frame, void *data) {
    ArtSearch *search = static_cast<ArtSearch *>(data);
    std::int32_t countValue = 0;
    const char *text = nullptr;
    const RzInt32 blocks = RzpUserDataFrameBlockCount(frame);
    for (RzInt32 i = 0; i < blocks; ++i) {
        const RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, i);
        if (!block || !block->name || !block->elements || block->count < 1) {
            continue;
        }
        // Both blocks must be on the same frame. The count merely has to be nonzero; the number of
        // points comes from the text.
        if (std::strstr(block->name, ".NumSimplexStrings") && block->format == RzpUserDataInteger) {
            countValue = block->elements[0].integer;
        } else if (std::strstr(block->name, ".CSimplexString") && block->format == RzpUserDataString) {
            text = block->elements[0].string;
        }
    }
    if (countValue != 0 && text) {
        search->stop = true;
        Vector3 points[4];
        const int n = ParseSimplexText(text, points);
        if (n > 0) {
            search->body = CreateSimplex(search->clump, points, n, search->clumpRadius);
        }
        return nullptr;
    }
    // The callback returns null to end the walk over siblings, so the flag is passed up as null
    // from each level.
    RzFrameEachChild(frame, SearchFrame, data);
    return search->stop ? nullptr : frame;
}

// Adds up the counts of the whole tree. It returns the frame every time, so no branch is cut
// short.
RzFrame *CountFrame(RzFrame *frame, void *data) {
    int *total = static_cast<int *>(data);
    const RzInt32 blocks = RzpUserDataFrameBlockCount(frame);
    for (RzInt32 i = 0; i < blocks; ++i) {
        const RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, i);
        if (block && block->name && block->elements && block->count >= 1 &&
            std::strstr(block->name, ".NumSimplexStrings") && block->format == RzpUserDataInteger) {
            *total += block->elements[0].integer;
        }
    }
    RzFrameEachChild(frame, CountFrame, data);
    return frame;
}

} // namespace

FysxSimplex::FysxSimplex(RzClumpModel *model) : FysxObject(&Fysx().simplexList), clump(model), lifetime(kNever) {}

// State 2 wakes the body and inserts its clump if no world owns it; state 0 withdraws it if the
// main world does. State 1 changes neither, so a resting body stays in the world. An expired
// lifetime is renewed on waking, or the next step would park the body again.
void FysxSimplex::SetState(int newState) {
    state = newState;
    if (newState == 2) {
        restCount = 0;
        if (lifetime < 0.0f) {
            lifetime = kNever;
        }
        if (clump && MainWorld && !RzClumpModelOwningWorld(clump)) {
            RzBspWorldInsertClump(MainWorld, clump);
        }
    } else if (newState == 0) {
        if (clump && MainWorld && RzClumpModelOwningWorld(clump) == MainWorld) {
            RzBspWorldWithdrawClump(MainWorld, clump);
        }
    }
}

RzAffineMatrix *FysxSimplex::GetMatrix() {
    RzFrame *frame = clump ? RzClumpModelFrame(clump) : nullptr;
    return frame ? RzFrameModellingMatrix(frame) : nullptr;
}

// Returns null for a count outside 1 to 4, for missing rest points and when memory runs out. The
// rest points are copied.
FysxSimplex *CreateSimplex(RzClumpModel *clump, const Vector3 *rest, int count, float clumpRadius) {
    if (count < 1 || count > 4 || !rest) {
        return nullptr;
    }
    return new (std::nothrow) FysxSimplexBody(clump, rest, count, clumpRadius);
}

// Reads a kind, a point count and three coordinates per point: "0 2 -1 0 0 1 0 0" gives two
// points. Returns 0 on a missing number, by which time some points may already be written. The
// array needs room for four.
int ParseSimplexText(const char *text, Vector3 *points) {
    if (!text) {
        return 0;
    }
    // Carriage returns and line feeds count as blanks.
    const char *at = text;
    char *end = nullptr;
    std::strtol(at, &end, 10);  // kind, not used
    if (end == at) {
        return 0;
    }
    at = end;
    const long n = std::strtol(at, &end, 10);
    if (end == at || n < 1) {
        return 0;
    }
    at = end;
    // More than four points build a tetrahedron from the first four; the
    // rest of the text is not read.
    const int count = n > 4 ? 4 : static_cast<int>(n);
    for (int i = 0; i < count; ++i) {
        float *c = &points[i].x;
        for (int k = 0; k < 3; ++k) {
            c[k] = std::strtof(at, &end);
            if (end == at) {
                return 0;
            }
            at = end;
        }
    }
    return count;
}

// Returns null without a frame, without the user data plugin, or when no usable text is found. The
// clump's bounding radius is passed on to set the query offset.
FysxSimplex *CreateSimplexFromClump(RzClumpModel *clump) {
    RzFrame *frame = clump ? RzClumpModelFrame(clump) : nullptr;
    if (!frame || RzEngineExtensionOffset(RZP_USERDATA_PLUGIN_ID) < 0) {
        return nullptr;
    }
    BoundingSphere sphere = {{0, 0, 0}, 0};
    ClumpBoundingSphere(clump, &sphere);
    ArtSearch search = {sphere.radius, clump, false, nullptr};
    SearchFrame(frame, &search);
    return search.body;
}

int CountSimplexStrings(RzClumpModel *clump) {
    RzFrame *frame = clump ? RzClumpModelFrame(clump) : nullptr;
    int total = 0;
    if (frame && RzEngineExtensionOffset(RZP_USERDATA_PLUGIN_ID) >= 0) {
        CountFrame(frame, &total);
    }
    return total;
}

// Approximates the length correction without a square root and splits it evenly between the ends.
// With a rest length of 2 and a distance of 2.2, e is about 0.0475 and the new distance about
// 1.99, so repeated calls converge.
void SatisfyStick(Vector3 *a, Vector3 *b, float restLengthSquared) {
    const Vector3 d = *b - *a;
    const float e = 0.5f - restLengthSquared / (restLengthSquared + d.Dot(d));
    *a += d * e;
    *b -= d * e;
}

// The vector's length is the angle in radians and its direction the axis. A zero vector has no
// direction, so it returns before the division.
void RotateByRotationVector(Vector3 *p, const Vector3 *v) {
    const float angle = v->Length();
    if (angle == 0.0f) {
        return;
    }
    p->RotateAroundAxis(angle, Vector3::Scaled(*v, 1.0f / angle));
}

// Applies the three axes but not the position, as suits a direction.
void MatrixRotateVectorInPlace(const RzAffineMatrix *m, Vector3 *v) {
    const Vector3 in = *v;
    *v = ToVector3(m->right) * in.x + ToVector3(m->up) * in.y + ToVector3(m->at) * in.z;
}

