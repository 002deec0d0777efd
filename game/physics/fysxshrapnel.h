// FysxShrapnel: a burst of up to 16 flat triangles and 16 small tetrahedra
// that fly from a point, tumble under gravity, bounce off the world, fade
// out and are drawn as textured, translucent triangles. Slots are reused in
// ring order, so a burst takes over the oldest fragments; nothing is
// allocated per burst. Breakable objects embed one; "ShrapnelBomb" wraps one
// that a game event sets off.
#ifndef FYSXSHRAPNEL_H
#define FYSXSHRAPNEL_H

#include <cstdint>

#include "shrapnelfragment.h"
#include "vector3.h"

struct RzAffineMatrix;
struct RzCamera;
struct RzNamedTexture;

class FysxShrapnel {
public:
    static const std::uint32_t kMaxFragments = 16;

    // Parked (state 0), white opaque colour, size 1 ± 1, speed scale 1,
    // spread 0, no fragment configured or active.
    FysxShrapnel();
    // Releases the fragment texture.
    ~FysxShrapnel();
    FysxShrapnel(const FysxShrapnel &) = delete;
    FysxShrapnel &operator=(const FysxShrapnel &) = delete;

    // Fragments of each kind per burst, limited to 16; the shapes of all 16
    // fragments of that kind are made anew from the game generator.
    void SetTriangleCount(std::uint32_t n);
    void SetTetraCount(std::uint32_t n);
    // Size a and variation b: each shape edge is a + b (2u − 1). All 32
    // shapes are made anew.
    void SetFragmentSize(float a);
    void SetSizeVariation(float b);
    void SetSpeedScale(float scale) { speedScale_ = scale; }
    void SetSpread(float spread) { spread_ = spread; }
    // Colour from 0xAARRGGBB; the alpha is also the fade length in steps × 2.
    void SetColour(std::uint32_t argb);
    // Takes the texture (null = untextured); the one held before is released.
    void SetTexture(RzNamedTexture *texture);

    // The burst origin becomes the matrix's position.
    void PlaceAt(const RzAffineMatrix *matrix);
    // Parks the body: no fragment active, all moved to the origin, radius 0.
    void Reset();
    // Sets off one burst along direction at speed × speed scale (see the
    // source), taking over the oldest slots, and makes the body live (2).
    void Explode(const Vector3 &direction, float speed);
    // One 1/60 s step of the live body: motion, fading, edges, world contacts,
    // bounds. A parked body does nothing.
    void Step();
    // Draws the active fragments as two sorted translucent batches; a
    // fragment whose fade reached the alpha is drawn once at alpha 0 and
    // deactivated.
    void Render(RzCamera *camera);
    // Sends eventId with {first point, (0, 1, 0)} for every active fragment
    // still visible: triangles first, then tetrahedra. An id of 0 sends none.
    void SendFragmentEvents(std::uint32_t eventId) const;

    std::int32_t State() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }
    const Vector3 &Origin() const { return origin_; }
    float Radius() const { return radius_; }
    int CurrentBuffer() const { return current_; }
    std::uint32_t ActiveTriangles() const { return activeTriangles_; }
    std::uint32_t ActiveTetras() const { return activeTetras_; }
    const ShrapnelTriangle &Triangle(int slot) const { return triangles_[slot]; }
    const ShrapnelTetra &Tetra(int slot) const { return tetras_[slot]; }
    // Colour bytes R, G, B, A.
    const std::uint8_t *Colour() const { return colour_; }

    // The step's parts, with the physics constants passed in: Verlet motion
    // with damping d and the per-step gravity, then per fragment removal
    // below bottomY − 300 (no test when hasBottom is false), fading, edge
    // restoration and (with collide) world contacts, then the bounds.
    void StepWith(float damping, float gravityStep, bool hasBottom, float bottomY, bool collide);

private:
    void MakeTriangleShapes();
    void MakeTetraShapes();
    void UpdateBounds();
    // Next burst velocity of the chain: lo + ext × (last two draws, new draw).
    Vector3 NextVelocity(const Vector3 &lo, const Vector3 &ext);

    std::int32_t state_;
    Vector3 origin_;
    float radius_;
    RzNamedTexture *texture_;
    std::uint8_t colour_[4];
    float fragmentSize_;
    float sizeVariation_;
    float speedScale_;
    float spread_;
    int current_;
    std::uint32_t nextTriangle_;
    std::uint32_t nextTetra_;
    std::uint32_t trianglesPerBurst_;
    std::uint32_t tetrasPerBurst_;
    std::uint32_t activeTriangles_;
    std::uint32_t activeTetras_;
    float draws_[3];
    ShrapnelTriangle triangles_[kMaxFragments];
    ShrapnelTetra tetras_[kMaxFragments];
};

#endif
