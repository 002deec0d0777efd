// FysxShrapnel: bursts of fragments, at most 16 flat triangles and 16
// tetrahedra, thrown from one point; they fall and tumble, bounce on the
// world, fade and are drawn as see-through textured triangles. Slots are reused in
// ring order, so a burst takes over the oldest fragments; nothing is
// allocated per burst. Breakable objects embed one; "ShrapnelBomb" wraps one
// that a game event sets off.
#ifndef FYSXSHRAPNEL_H
#define FYSXSHRAPNEL_H

#include <cstdint>

#include "fysxobject.h"
#include "shrapnelfragment.h"
#include "vector3.h"

struct RzAffineMatrix;
struct RzCamera;
struct RzNamedTexture;

class FysxShrapnel : public FysxObject {
public:
    static const std::uint32_t kMaxFragments = 16;

    // In the "Shrapnel" list, parked (state 0), white opaque colour, size
    // 1 ± 1, speed scale 1, spread 0, no fragment configured or active.
    FysxShrapnel();
    // Releases the fragment texture.
    ~FysxShrapnel() override;
    FysxShrapnel(const FysxShrapnel &) = delete;
    FysxShrapnel &operator=(const FysxShrapnel &) = delete;

    // Fragments of each kind per burst, limited to 16; every fragment of
    // that kind gets a new shape from the game generator.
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
    void PlaceAt(const RzAffineMatrix *matrix) override;
    // None: fragments have no matrix.
    RzAffineMatrix *GetMatrix() override { return nullptr; }
    // Parks the body: no fragment active, all moved to the origin, radius 0.
    void Reset();
    // Sets off one burst along direction at speed × speed scale (see the
    // source), taking over the oldest slots, and makes the body live (2).
    void Explode(const Vector3 &direction, float speed);
    // One 1/60 s step of the live body: motion, fading, edges, world contacts,
    // bounds. A parked body does nothing.
    void Step() override;
    // Draws the active fragments as two sorted translucent batches; a
    // fragment whose fade reached the alpha is drawn once at alpha 0 and
    // deactivated.
    void Render(RzCamera *camera) override;
    // Sends eventId with {first point, (0, 1, 0)} for every active fragment
    // still visible: triangles first, then tetrahedra. An id of 0 sends none.
    void SendFragmentEvents(std::uint32_t eventId) const;

    std::int32_t State() const { return state; }
    const Vector3 &Origin() const { return bounds.centre; }
    float Radius() const { return bounds.radius; }
    int CurrentBuffer() const { return current_; }
    std::uint32_t ActiveTriangles() const { return activeTriangles_; }
    std::uint32_t ActiveTetras() const { return activeTetras_; }
    const ShrapnelTriangle &Triangle(int slot) const { return triangles_[slot]; }
    const ShrapnelTetra &Tetra(int slot) const { return tetras_[slot]; }
    // Colour bytes R, G, B, A.
    const std::uint8_t *Colour() const { return colour_; }

    // Collides one point moving from previous to current with the world and
    // answers true on a contact (current may be moved by the response).
    typedef bool (*PointContact)(Vector3 *previous, Vector3 *current);

    // The step's parts, with the physics constants passed in: Verlet motion
    // with damping d and the per-step gravity, then per fragment removal
    // below bottomY − 300 (no test when hasBottom is false), fading, edge
    // restoration and world contacts through contact (none when null), then
    // the bounds.
    void StepWith(float damping, float gravityStep, bool hasBottom, float bottomY, PointContact contact);

    // The alpha a fragment with this fade count is drawn with: the colour's
    // alpha less the fade, 0 once the fade has reached it.
    std::uint8_t FadedAlpha(std::uint32_t fade) const;
    // Draws through the batch callbacks below (Render passes the immediate
    // batcher's): deactivates the fragments that faded out after giving them
    // to the draw once at alpha 0.
    typedef void (*DrawFragment)(void *context, const Vector3 *points, int count, std::uint8_t alpha);
    void DrawWith(DrawFragment draw, void *context);

private:
    // The per-kind halves of drawing, events and bursts (Fragment is
    // ShrapnelTriangle or ShrapnelTetra).
    template <class Fragment>
    void DrawKind(const Fragment *fragments, std::uint32_t *active, DrawFragment draw, void *context);
    template <class Fragment>
    void SendKindEvents(const Fragment *fragments, std::uint32_t active, std::uint32_t eventId) const;
    // count fragments from slot *next on, ring-wise, placed at the origin
    // and moving; *velocity carries the chain on to the next kind.
    template <class Fragment>
    void Burst(Fragment *fragments, std::uint32_t count, std::uint32_t *next, std::uint32_t *active, Vector3 *velocity,
               const Vector3 &lo, const Vector3 &ext);
    void UpdateBounds();
    // Next burst velocity of the chain: lo + ext × (last two draws, new draw).
    Vector3 NextVelocity(const Vector3 &lo, const Vector3 &ext);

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
