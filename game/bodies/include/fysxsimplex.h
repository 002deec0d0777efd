// FysxSimplex: a rigid body of one to four particles (Verlet integration
// held together by sticks) that moves one clump. The particles come from
// the clump's ".NumSimplexStrings" and ".CSimplexString" user data.
#ifndef FYSXSIMPLEX_H
#define FYSXSIMPLEX_H

#include <cstdint>

#include "fysxobject.h"
#include "physhelpers.h"
#include "vector3.h"

struct RzClumpModel;
struct RzAffineMatrix;

enum : std::uint32_t {
    SIMPLEX_SWEPT_PROXIES = 0x01,
    SIMPLEX_STICKY = 0x04,
    SIMPLEX_STUCK = 0x08,
    SIMPLEX_TEST_FLAG = 0x10,
};

typedef void (*FysxSimplexContactFunc)(Vector3 *positions, const Vector3 *normal, void *data);

class FysxSimplex : public FysxObject {
public:
    // In the "Simplex" list, state 0, clump stored (not owned).
    explicit FysxSimplex(RzClumpModel *clump);

    // 2 activates (clump into the main world), 0 parks (clump out of it).
    void SetState(int newState) override;
    void Render(RzCamera *) override {}
    RzAffineMatrix *GetMatrix() override;
    // Units per second: previous = current − velocity / 60.
    virtual void SetVelocity(const Vector3 *velocity) = 0;
    // Radians per second about the body's own axes; zero does nothing.
    virtual void SetSpin(const Vector3 *spin) = 0;

    RzClumpModel *clump;
    std::int32_t current = 0;
    float queryOffset = 0.0f;
    std::uint32_t restCount = 0;
    float contactFriction = 0.0f;
    std::int32_t contactSoundKind = 0;
    float lifetime;
    FysxHandle stuckTo = FysxHandle::None();
    std::uint32_t flags = 0;
    FysxSimplexContactFunc contactCallback = nullptr;
    void *callbackData = nullptr;  // pointer-sized

    // The current and previous position of particle i.
    virtual Vector3 *Current(int i) = 0;
    virtual Vector3 *Previous(int i) = 0;
    virtual int ParticleCount() const = 0;
};

// A body of count (1 to 4) particles at the rest positions (clump frame)
// on the clump (may be null), whose bounding radius is clumpRadius;
// inactive. Null for a count outside 1..4 or no memory.
FysxSimplex *CreateSimplex(RzClumpModel *clump, const Vector3 *rest, int count, float clumpRadius);
// A body from the clump's simplex user data (inactive), or null.
FysxSimplex *CreateSimplexFromClump(RzClumpModel *clump);
// Reads a simplex text ("kind n x y z …", line breaks ignored) into at
// most four points; the number of points read, 0 when the text fails to
// give two integers, n is below 1 or a point is missing.
int ParseSimplexText(const char *text, Vector3 *points);
// Sum of the ".NumSimplexStrings" values of the clump's frame tree.
int CountSimplexStrings(RzClumpModel *clump);
// Moves both ends symmetrically toward the squared rest length.
void SatisfyStick(Vector3 *a, Vector3 *b, float restLengthSquared);
// p turned by |v| radians about v.
void RotateByRotationVector(Vector3 *p, const Vector3 *v);
// v := x right + y up + z at (no translation).
void MatrixRotateVectorInPlace(const RzAffineMatrix *matrix, Vector3 *v);

#endif
