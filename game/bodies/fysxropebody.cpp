/*
 * Simulates a rope as a chain of particles hung from an anchor, with previous and current
 * positions in two buffers whose difference is the velocity. StepWith swaps the buffers, moves the
 * particles, adds the push of an attached load, then restores segment lengths, straightens bends
 * and optionally collides. A rope that hardly moves for enough steps goes to state 1 and is held
 * still, but it is still stepped, so a push can set it moving. Methods that lay the rope out write
 * both buffers, since writing one would give it a sudden speed.
 */
#include "fysxropebody.h"

#include <cmath>

#include "argbcolour.h"
#include "batextur.h"
#include "fysxlist.h"
#include "im3d.h"
#include "fysxmanager.h"
#include "fysxqueries.h"
#include "particleresponse.h"
#include "plcore/bamatrix.h"

namespace {

// Over-relaxation of the rope's sticks.
const float kStickStiffness = 1.25f;
const float kStepSeconds = 1.0f / 60.0f;

float Clamp01(float t) {
    if (t < 0.0f) {
        return 0.0f;
    }
    return t > 1.0f ? 1.0f : t;
}

} // namespace

// Moves both ends equally along the stick, using squared lengths so that no root is needed. At
// rest length the factor is 0. With rest 1, length 2 and stiffness 1 it is 0.5 - 1 / 5 = 0.3: each
// end moves 0.6 and the gap becomes 0.8.
void RopeStick(Vector3 *a, Vector3 *b, float restSquared, float stiffness) {
    const Vector3 d = *b - *a;
    const float e = (0.5f - restSquared / (restSquared + d.LengthSquared())) * stiffness;
    *a += d * e;
    *b -= d * e;
}

// The heavier end moves less: with masses 3 and 1, a takes a quarter of the correction and b three
// quarters. Equal masses give the same result as RopeStick.
void RopeWeightedStick(Vector3 *a, Vector3 *b, float massA, float massB, float restSquared, float stiffness) {
    const float g = massA / (massA + massB);
    const Vector3 d = *b - *a;
    const float l = (1.0f - 2.0f * restSquared / (restSquared + d.LengthSquared())) * stiffness;
    *a += d * (l * (1.0f - g));
    *b -= d * (l * g);
}

FysxRopeBody::FysxRopeBody()
    : FysxObject(&Fysx().ropeList), texture_(nullptr),
      colour_{255, 255, 255, 255}, textureRepeat_(1.0f), length_(1.0f), width_(0.1f), segmentLength_(1.0f),
      segmentLengthSquared_(1.0f), bendStiffness_(0.0f), restCount_(0), anchor_{0.0f, 0.0f, 0.0f},
      particleCount_(kMinParticles), current_(0), buffers_(), collideWithWorld_(false), loadAttached_(0),
      loadForce_{0.0f, 0.0f, 0.0f}, loadSegment_(0), loadFraction_(0.0f), loadMass_(1.0f) {}

FysxRopeBody::~FysxRopeBody() {
    if (texture_ != nullptr) {
        RzNamedTextureRelease(texture_);
    }
}

void FysxRopeBody::SetState(int newState) {
    state = newState;
    if (newState == 2) {
        restCount_ = 0;
    }
}

// Maps 0..1, from anchor to bottom, onto a particle and the fraction towards the next. With five
// particles t = 0.3 scales to 1.2, so k = 1 and f = 0.2; t = 1 gives k = 4 and f = 0.
void FysxRopeBody::ParamToSegment(float t, std::uint32_t *k, float *f) const {
    const float scaled = Clamp01(t) * static_cast<float>(particleCount_ - 1);
    *k = static_cast<std::uint32_t>(scaled);
    if (*k >= particleCount_ - 1) {
        // The bottom particle (rounding never takes k past it).
        *k = particleCount_ - 1;
        *f = 0.0f;
    } else {
        *f = scaled - static_cast<float>(*k);
    }
}

Vector3 FysxRopeBody::GetPointAt(float t) const {
    std::uint32_t k = 0;
    float f = 0.0f;
    ParamToSegment(t, &k, &f);
    const Vector3 *p = buffers_[current_];
    if (f == 0.0f) {
        return p[k];
    }
    return p[k] + (p[k + 1] - p[k]) * f;
}

float FysxRopeBody::AdvanceSlide(float t, float speed, float frameTime) const {
    return Clamp01(t + frameTime * speed / length_);
}

void FysxRopeBody::AttachLoad(float weight, float t) {
    std::uint32_t k = 0;
    float f = 0.0f;
    ParamToSegment(t, &k, &f);
    // A load on the bottom particle hangs at the end of the last segment:
    // segment k always has its lower particle k + 1.
    if (k > particleCount_ - 2) {
        // With five particles t = 1 arrives as k = 4, f = 0 and leaves as k = 3, f = 1, which is
        // the same point.
        k = particleCount_ - 2;
        f = 1.0f;
    }
    loadAttached_ = weight > 0.0f ? 1 : 0;
    loadSegment_ = k;
    loadFraction_ = f;
    loadForce_ = {0.0f, 0.0f, 0.0f};
}

void FysxRopeBody::SetAnchor(const Vector3 &position) {
    anchor_ = position;
    buffers_[0][0] = position;
    buffers_[1][0] = position;
    // A rope in state 0 is not stepped, so it has to be laid out under the new anchor here;
    // otherwise the sticks drag the particles after it.
    if (state == 0) {
        ResetHanging();
    }
    restCount_ = 0;
    UpdateBounds();
}

void FysxRopeBody::SetSegmentCount(std::uint32_t n) {
    if (n < kMinParticles) {
        n = kMinParticles;
    } else if (n > kMaxParticles) {
        n = kMaxParticles;
    }
    // The negated test also catches a length that is not a number.
    if (!(length_ >= 0.01f)) {
        length_ = 0.01f;
    }
    // The spacing comes from the new count, and any change of the spacing or
    // the count lays the particles out again: whichever of the length and
    // the count a level sets last, the rope hangs in equal segments along
    // the whole length.
    const float spacing = length_ / static_cast<float>(n - 1);
    const bool changed = n != particleCount_ || spacing != segmentLength_;
    particleCount_ = n;
    segmentLength_ = spacing;
    segmentLengthSquared_ = spacing * spacing;
    if (changed) {
        ResetHanging();
    }
}

void FysxRopeBody::ResetHanging() {
    for (std::uint32_t i = 0; i < particleCount_; ++i) {
        const Vector3 p = anchor_ - Vector3{0.0f, static_cast<float>(i) * segmentLength_, 0.0f};
        buffers_[0][i] = p;
        buffers_[1][i] = p;
    }
}

void FysxRopeBody::ResetCoiled() {
    buffers_[0][0] = anchor_;
    buffers_[1][0] = anchor_;
    for (std::uint32_t i = 1; i < particleCount_; ++i) {
        // Particle i sits i radians round a level circle of one segment's radius. Neighbours are
        // then 2 sin(0.5), about 0.96 segments, apart, so the sticks start nearly at rest.
        const float angle = static_cast<float>(i);
        const Vector3 p = {anchor_.x + segmentLength_ * std::sin(angle), anchor_.y,
                           anchor_.z + segmentLength_ * std::cos(angle)};
        buffers_[0][i] = p;
        buffers_[1][i] = p;
    }
}

void FysxRopeBody::UpdateBounds() {
    const Vector3 *p = buffers_[current_];
    bounds.centre = p[particleCount_ / 2];
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < particleCount_; ++i) {
        const float d = (p[i] - bounds.centre).LengthSquared();
        largest = d > largest ? d : largest;
    }
    bounds.radius = std::sqrt(largest);
}

void FysxRopeBody::SatisfyConstraints() {
    buffers_[0][0] = anchor_;
    buffers_[1][0] = anchor_;
    Vector3 *p = buffers_[current_];
    const std::uint32_t last = particleCount_ - 1;
    if (loadAttached_ == 0) {
        for (std::uint32_t i = 0; i < last; ++i) {
            RopeStick(&p[i + 1], &p[i], segmentLengthSquared_, kStickStiffness);
        }
        return;
    }
    const std::uint32_t k = loadSegment_;
    // Masses of particles k − 1 .. k + 2 (index = particle − k + 1); the
    // load shares itself between the two ends of its segment.
    const float masses[4] = {1.0f, 1.0f + (1.0f - loadFraction_) * loadMass_, 1.0f + loadFraction_ * loadMass_,
                             1.0f};
    // Only the load's segment and its neighbours need masses: k = 3 of ten segments weights 2, 3
    // and 4. For k = 0 the subtraction would wrap, hence the 0.
    const std::uint32_t weightedFrom = k >= 1 ? k - 1 : 0;
    const std::uint32_t weightedTo = k + 2 < last ? k + 2 : last;
    for (std::uint32_t i = 0; i < weightedFrom; ++i) {
        RopeStick(&p[i + 1], &p[i], segmentLengthSquared_, kStickStiffness);
    }
    for (std::uint32_t i = weightedFrom; i < weightedTo; ++i) {
        RopeWeightedStick(&p[i + 1], &p[i], masses[i + 2 - k], masses[i + 1 - k], segmentLengthSquared_,
                          kStickStiffness);
    }
    for (std::uint32_t i = weightedTo; i < last; ++i) {
        RopeStick(&p[i + 1], &p[i], segmentLengthSquared_, kStickStiffness);
    }
}

void FysxRopeBody::SatisfyBending() {
    buffers_[0][0] = anchor_;
    buffers_[1][0] = anchor_;
    Vector3 *p = buffers_[current_];
    // A stick across two segments has a rest length of two segments, whose square is 4 times the
    // segment's. A bend shortens that span, so it is pushed straight. Stiffness 0 changes nothing,
    // and two particles give no pass.
    for (std::uint32_t i = 0; i + 2 < particleCount_; ++i) {
        RopeStick(&p[i + 2], &p[i], 4.0f * segmentLengthSquared_, bendStiffness_);
    }
}

void FysxRopeBody::StepWith(const RopeTuning &tuning, bool (*collide)(FysxRopeBody *rope, int pass)) {
    if (state == 0) {
        return;
    }
    const float g = 1.0f - tuning.damping;
    const int old = current_;
    current_ ^= 1;
    Vector3 *next = buffers_[current_];
    const Vector3 *was = buffers_[old];
    float moved = 0.0f;
    // With damping 0.25, a particle that went from 4 to 5 goes on to 5.75 before gravity. Particle
    // 0 is the anchor and is not moved here.
    for (std::uint32_t i = 1; i < particleCount_; ++i) {
        // next[i] holds the previous position until it is overwritten.
        Vector3 p = was[i] + (was[i] - next[i]) * g;
        p.y += tuning.gravityStep;
        moved += (p - was[i]).LengthSquared();
        next[i] = p;
    }
    if (loadAttached_ != 0) {
        loadForce_.y += tuning.gravityStep;
        const Vector3 upper = loadForce_ * (kStepSeconds * (1.0f - loadFraction_));
        const Vector3 lower = loadForce_ * (kStepSeconds * loadFraction_);
        next[loadSegment_] += upper;
        next[loadSegment_ + 1] += lower;
        // A push on the load is motion too: it wakes a resting rope, which
        // would otherwise take its old place back and lose the push.
        moved += upper.LengthSquared() + lower.LengthSquared();
        loadForce_ = {0.0f, 0.0f, 0.0f};
    }
    if (moved / static_cast<float>(particleCount_) <= tuning.restThreshold) {
        ++restCount_;
    } else {
        restCount_ = 0;
    }
    // The bending pass disturbs the segment lengths, so they are restored after it too. Collision
    // does the same, so the sticks run again between its passes, and pass 1 catches particles they
    // pulled back into the world.
    if (restCount_ < tuning.restSteps) {
        SatisfyConstraints();
        SatisfyBending();
        SatisfyConstraints();
        if (collideWithWorld_ && collide != nullptr) {
            collide(this, 0);
            SatisfyConstraints();
            collide(this, 1);
        }
        UpdateBounds();
    } else {
        // Taking the old positions back makes the buffers equal for these particles, so the
        // resting rope keeps no velocity.
        for (std::uint32_t i = 1; i < particleCount_; ++i) {
            next[i] = was[i];
        }
        SetState(1);
    }
}

void FysxRopeBody::SetColour(std::uint32_t argb) { ArgbToRgba(argb, colour_); }

// Takes over the caller's reference: none is added here, and the held one is released on
// replacement or destruction.
void FysxRopeBody::SetTexture(RzNamedTexture *texture) {
    if (texture_ != nullptr) {
        RzNamedTextureRelease(texture_);
    }
    texture_ = texture;
}

void FysxRopeBody::Step() {
    const RopeTuning tuning = {Fysx().ropeDamping, Fysx().ropeRestThreshold, Fysx().ropeRestSteps, Fysx().FysxGravityStep};
    StepWith(tuning, CollideAll);
}

void FysxRopeBody::Render(RzCamera *camera) {
    (void)camera;
    if (texture_ != nullptr) {
        // The queue is given a pointer to the live particles, so they must outlast its use.
        Im3dQueueRibbon(particleCount_, &buffers_[current_][0].x, width_, segmentLength_ * textureRepeat_, colour_,
                        texture_);
    }
}

void FysxRopeBody::PlaceAt(const RzAffineMatrix *matrix) { SetAnchor(ToVector3(matrix->pos)); }

bool FysxRopeBody::CollideAll(FysxRopeBody *rope, int pass) {
    Vector3 *now = rope->buffers_[rope->current_];
    Vector3 *before = rope->buffers_[rope->current_ ^ 1];
    bool hit = false;
    for (std::uint32_t i = 0; i < rope->particleCount_; ++i) {
        FysxLineQuery query;
        // The query runs from the last position to the new one, so a fast particle is tested along
        // its path and not just at the end.
        query.Init(&before[i], &now[i], FYSX_QUERY_WORLD | FYSX_QUERY_STATIC, 0);
        query.verticalOffset = rope->width_ * 0.5f;
        if (FysxQueryLine(&query) && query.fraction != kFysxNoHit) {
            // The rope slides or bounds on the default surface, silently.
            query.surfaceType = 0;
            query.surfaceFlags = 0;
            FysxParticleRespond(&query, 0, pass == 1);
            hit = true;
        }
    }
    return hit;
}
