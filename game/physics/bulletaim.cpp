// Aim spread, the hero queries of the bullets, and the path test of a
// flying bullet.
#include <cmath>
#include <cstdlib>

#include "bulletmanager.h"

namespace {

void Spread(RzAffineMatrix *out, const RzAffineMatrix *muzzle, const Vector3 &aim, float accuracy) {
    const float s = 1.0f - accuracy;
    const Vector3 a = *AsVector3(&muzzle->at);
    Vector3 p{-a.z, 0.0f, a.x};
    if (p.Length() != 0.0f) {
        p.Normalize();
    }
    p *= (static_cast<float>(std::rand()) / 32767.0f) * s;
    p.RotateAroundAxis((static_cast<float>(std::rand()) / 32767.0f - 0.5f) * 6.2831855f, a);
    out->pos = muzzle->pos;
    Vector3 at = aim + p;
    at.Normalize();
    Vector3 right{-at.z, 0.0f, at.x};
    right.Normalize();
    *AsVector3(&out->at) = at;
    *AsVector3(&out->right) = right;
    *AsVector3(&out->up) = Vector3{0.0f, at.z * right.x - at.x * right.z, 0.0f};
    RzAffineMatrixMarkChanged(out);
}

} // namespace

void ApplyAimSpread(RzAffineMatrix *out, const RzAffineMatrix *muzzle, float accuracy) {
    Spread(out, muzzle, *AsVector3(&muzzle->at), accuracy);
}

void ApplyAimSpreadTowards(RzAffineMatrix *out, const RzAffineMatrix *muzzle, const Vector3 *direction,
                           float accuracy) {
    const Vector3 a = *AsVector3(&muzzle->at);
    Spread(out, muzzle, a + (a - *direction), accuracy);
}

// There is no hero yet: nobody is in the sniper scope and no shooter is the
// hero.
int IsHeroInSniperScope() { return 0; }
bool IsHeroShooter(const void *) { return false; }

// The world and the receivers are not part of the game yet: a bullet meets
// nothing on its path.
void Bullet::TestPath(const Vector3 &) {}
