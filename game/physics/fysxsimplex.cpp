/*
 * Small vector and matrix helpers for simplex bodies, together with a FysxSimplex that only stores
 * a clump, a lifetime and a state. The body registers itself in FysxSimplexList on construction
 * and answers no matrix, and CreateSimplexFromClump makes none, so callers must cope with null.
 */
#include "fysxsimplex.h"

#include "baclump.h"
#include "baframe.h"
#include "fysxlist.h"

namespace {

int NoStickSound() { return -1; }

} // namespace

int (*SimplexStickSoundId)() = NoStickSound;

FysxSimplex::FysxSimplex(RzClumpModel *model) : FysxObject(&FysxSimplexList), clump(model), lifetime(1.2345679e9f) {}

void FysxSimplex::SetState(int newState) { state = newState; }

RzAffineMatrix *FysxSimplex::GetMatrix() { return nullptr; }

FysxSimplex *CreateSimplexFromClump(RzClumpModel *) { return nullptr; }
int CountSimplexStrings(RzClumpModel *) { return 0; }

// Moves both ends equally toward the rest length without a square root. With a squared rest length
// of 1 and ends 1.1 apart, e is about 0.0475 and the new distance about 0.995. The two squared
// lengths must not both be zero.
void SatisfyStick(Vector3 *a, Vector3 *b, float restLengthSquared) {
    const Vector3 d = *b - *a;
    const float e = 0.5f - restLengthSquared / (restLengthSquared + d.Dot(d));
    *a += d * e;
    *b -= d * e;
}

void RotateByRotationVector(Vector3 *p, const Vector3 *v) {
    const float angle = v->Length();
    if (angle == 0.0f) {
        return;
    }
    p->RotateAroundAxis(angle, Vector3::Scaled(*v, 1.0f / angle));
}

void MatrixRotateVectorInPlace(const RzAffineMatrix *m, Vector3 *v) {
    const Vector3 in = *v;
    *v = *AsVector3(&m->right) * in.x + *AsVector3(&m->up) * in.y + *AsVector3(&m->at) * in.z;
}

// Dot products undo the rotation only while the three axes are unit length and perpendicular.
void MatrixToLocal(const RzAffineMatrix *m, const Vector3 *point, Vector3 *out) {
    const Vector3 d = *point - *AsVector3(&m->pos);
    *out = {d.Dot(*AsVector3(&m->right)), d.Dot(*AsVector3(&m->up)), d.Dot(*AsVector3(&m->at))};
}
