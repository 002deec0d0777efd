// FysxRopeBody: the particle chain of a hanging rope, up to 32 particles
// pinned at the top (particle 0 is the anchor), position Verlet with two
// buffers, sticks kept squared (no square root in the passes), an optional
// load hanging on one segment, and the rest rule that stops a rope that no
// longer moves. Drawn as a textured ribbon.
#ifndef FYSXROPEBODY_H
#define FYSXROPEBODY_H

#include <cstdint>

#include "fysxobject.h"
#include "vector3.h"

struct RzCamera;
struct RzNamedTexture;

// The physics constants one rope step reads.
struct RopeTuning {
    float damping;            // 0..1 of the velocity lost per step
    float restThreshold;      // mean squared motion per particle counted as still
    std::uint32_t restSteps;  // still steps before the rope rests (0: at once)
    float gravityStep;        // per-step displacement added to y
};

// Pulls the ends toward the rest length (given squared) along their
// difference b − a, both by the same amount: the share of the difference
// each end moves is stiffness × (½ − rest² / (rest² + |b − a|²)), which
// needs no square root.
void RopeStick(Vector3 *a, Vector3 *b, float restSquared, float stiffness);
// As RopeStick with a full correction of stiffness × (1 − 2 rest² / (rest² +
// |b − a|²)) split by mass: each end takes the other end's share of the
// total mass, so the heavier one moves less.
void RopeWeightedStick(Vector3 *a, Vector3 *b, float massA, float massB, float restSquared, float stiffness);

class FysxRopeBody : public FysxObject {
public:
    static const std::uint32_t kMaxParticles = 32;
    static const std::uint32_t kMinParticles = 2;

    // In the "Rope" list: two particles at the origin, length 1, width 0.1,
    // no texture, state 0.
    FysxRopeBody();
    // Releases the texture.
    ~FysxRopeBody() override;
    FysxRopeBody(const FysxRopeBody &) = delete;
    FysxRopeBody &operator=(const FysxRopeBody &) = delete;

    // Stores the state; 2 (live) starts the rest count again.
    void SetState(int newState) override;
    std::int32_t State() const { return state; }
    // One step with the manager's rope tuning, colliding with the world and
    // the static bodies when asked to.
    void Step() override;
    // The ribbon, when a texture is set.
    void Render(RzCamera *camera) override;
    // The anchor goes to the matrix position.
    void PlaceAt(const RzAffineMatrix *matrix) override;
    RzAffineMatrix *GetMatrix() override { return nullptr; }
    // The collision pass: every particle from its previous to its current
    // position against the world and the static bodies, sliding (pass 0) or
    // bouncing (pass 1). True when any particle hit.
    static bool CollideAll(FysxRopeBody *rope, int pass);

    // Parameter t (0 top .. 1 bottom particle, clamped) as segment k and the
    // fraction f within it (f 0 on the bottom particle).
    void ParamToSegment(float t, std::uint32_t *k, float *f) const;
    // The point of the current buffer at parameter t.
    Vector3 GetPointAt(float t) const;
    // t + frameTime × speed / length, clamped to 0..1.
    float AdvanceSlide(float t, float speed, float frameTime) const;
    // Hangs a load of positive weight at t (weight ≤ 0 detaches it) and
    // clears the load force. A load at the bottom particle sits at the end
    // of the last segment.
    void AttachLoad(float weight, float t);
    void AddLoadForce(const Vector3 &force) { loadForce_ += force; }

    // The anchor and particle 0 of both buffers; an inactive rope hangs
    // straight again; the rest count restarts; bounds.
    void SetAnchor(const Vector3 &position);
    // n particles (clamped to 2..32) in equal segments along the length;
    // when the count or the segment length changed they hang straight again.
    void SetSegmentCount(std::uint32_t n);
    void ResetHanging();
    // The particles on a circle of one segment around the anchor, at its
    // height, so the rope falls open from the top.
    void ResetCoiled();
    void UpdateBounds();

    void SatisfyConstraints();
    void SatisfyBending();
    // One step with the tuning given; the world collision passes run through
    // collide (may be null) when the rope collides with the world.
    void StepWith(const RopeTuning &tuning, bool (*collide)(FysxRopeBody *rope, int pass));

    void SetLength(float length) { length_ = length; }
    void SetWidth(float width) { width_ = width; }
    void SetBendStiffness(float stiffness) { bendStiffness_ = stiffness; }
    void SetTextureRepeat(float repeat) { textureRepeat_ = repeat; }
    void SetColour(std::uint32_t argb);
    // Takes the texture; the one held before is released.
    void SetTexture(RzNamedTexture *texture);
    void SetCollideWithWorld(bool on) { collideWithWorld_ = on; }

    float Length() const { return length_; }
    float Width() const { return width_; }
    float SegmentLength() const { return segmentLength_; }
    float TextureRepeat() const { return textureRepeat_; }
    std::uint32_t ParticleCount() const { return particleCount_; }
    int Current() const { return current_; }
    Vector3 *Particles(int buffer) { return buffers_[buffer]; }
    const Vector3 &Particle(std::uint32_t i) const { return buffers_[current_][i]; }
    const Vector3 &Anchor() const { return anchor_; }
    bool LoadAttached() const { return loadAttached_ != 0; }
    std::uint32_t LoadSegment() const { return loadSegment_; }
    float LoadFraction() const { return loadFraction_; }
    const Vector3 &LoadForce() const { return loadForce_; }
    const Vector3 &BoundsCentre() const { return bounds.centre; }
    float BoundsRadius() const { return bounds.radius; }
    RzNamedTexture *Texture() const { return texture_; }
    const std::uint8_t *Colour() const { return colour_; }
    bool CollidesWithWorld() const { return collideWithWorld_; }

private:
    RzNamedTexture *texture_;
    std::uint8_t colour_[4];
    float textureRepeat_;
    float length_;
    float width_;
    float segmentLength_;
    float segmentLengthSquared_;
    float bendStiffness_;
    std::uint32_t restCount_;
    Vector3 anchor_;
    std::uint32_t particleCount_;
    int current_;
    Vector3 buffers_[2][kMaxParticles];
    bool collideWithWorld_;
    std::int32_t loadAttached_;
    Vector3 loadForce_;
    std::uint32_t loadSegment_;
    float loadFraction_;
    float loadMass_;
};

#endif
