// Aim spread, the hero queries of the bullets, and what a flying bullet
// meets on its path.
#include <cmath>

#include <cstdio>

#include "fwmath.h"
#include "baframe.h"
#include "bulletmanager.h"
#include "heroface.h"
#include "bullethole.h"
#include "colllasthit.h"
#include "fysxqueries.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "shootabletarget.h"
#include "shothit.h"
#include "gamesound.h"
#include "surfacelist.h"
#include "weaponeffects.h"

namespace {

// The plaster surface type.
const std::uint32_t kSurfacePlaster = 8;

// A hit's surface type and flags as one word, the flags in the high half.
std::uint32_t SurfaceWord(const ShotHit &hit) {
    // Type 8 with flags 2 packs to 0x00020008. Impact splits the word again with & 0xFFFF and >>
    // 16, so a type must fit in 16 bits.
    return hit.surfaceType | (static_cast<std::uint32_t>(hit.surfaceFlags) << 16);
}

// Adds a random offset p, at right angles to the muzzle's at, to the aim. Its length scales with 1
// - accuracy: accuracy 1 leaves the aim direction as given, while 0.9 moves the tip of a unit aim
// by 0.1, about 5.7 degrees, for a draw of 32767.
void Spread(RzAffineMatrix *out, const RzAffineMatrix *muzzle, const Vector3 &aim, float accuracy) {
    const float s = 1.0f - accuracy;
    const Vector3 a = ToVector3(muzzle->at);
    Vector3 p{-a.z, 0.0f, a.x};
    // A muzzle pointing straight up or down gives a zero p, which has no direction to normalise.
    if (p.Length() != 0.0f) {
        p.Normalize();
    }
    p *= (static_cast<float>(RandWrapper()) / 32767.0f) * s;
    // The turn about the muzzle's axis spans a full circle, from -pi to pi. The radius is drawn
    // evenly rather than by area, so shots gather towards the middle.
    p.RotateAroundAxis((static_cast<float>(RandWrapper()) / 32767.0f - 0.5f) * 6.2831855f, a);
    out->pos = muzzle->pos;
    Vector3 at = aim + p;
    at.Normalize();
    Vector3 right{-at.z, 0.0f, at.x};
    right.Normalize();
    out->at = ToRzV3d(at);
    out->right = ToRzV3d(right);
    out->up = RzV3d{0.0f, at.z * right.x - at.x * right.z, 0.0f};
    RzAffineMatrixMarkChanged(out);
}

} // namespace

void ApplyAimSpread(RzAffineMatrix *out, const RzAffineMatrix *muzzle, float accuracy) {
    Spread(out, muzzle, ToVector3(muzzle->at), accuracy);
}

void ApplyAimSpreadTowards(RzAffineMatrix *out, const RzAffineMatrix *muzzle, const Vector3 *direction,
                           float accuracy) {
    const Vector3 a = ToVector3(muzzle->at);
    Spread(out, muzzle, a + (a - *direction), accuracy);
}

int IsHeroInSniperScope() { return HeroQueryInScope() ? 1 : 0; }

bool IsHeroShooter(const BulletShooter *shooter) { return HeroQueryIsShooter(shooter); }

void Bullet::TestPath(const Vector3 &old) {
    const Vector3 head = Head();
    const ShotHit world = CollShotLineWorld(&old, &head, SURFACE_NO_SHOOT);
    BulletMessage m{};
    m.start = old;
    m.end = head;
    m.kind = BULLET_KIND_RAY;
    m.shooter = shooter;
    m.live = 1;
    m.direction = head - old;
    m.length = m.direction.Length();
    m.weaponType = weaponType;
    m.heavy = heavy;
    m.source = source;
    const ShotHit hit = AskShot(SHOT_QUESTION_BULLET, m, world);
    // An id of 0 means the name has not been looked up yet.
    if (!bulletEvents.collision) {
        GameEventIdFromName(&bulletEvents.collision, "BulletCollision");
    }
    // Sent for each tested path, whether or not something was hit.
    SendGameEventAt(&bulletEvents.collision, &m, ToRzV3d(m.start));
    if (hit.nearMiss && !nearMissPlayed) {
        // The mask gives 0 to 7, so the names run from "Near Miss 1" to "Near Miss 8"; 11
        // characters and the terminator fit in 16.
        const int i = RandWrapper() & 7;
        if (SoundIsEnabled()) {
            char name[16];
            std::snprintf(name, sizeof name, "Near Miss %d", i + 1);
            const RzV3d at = ToRzV3d(head);
            PlaySoundByNameInCategory(name, &at, 0, 1.0f, 0);
        }
        // Set even when sound is disabled, so a flight gets one near miss at most. Fire clears it
        // when the record is launched again.
        nearMissPlayed = 1;
    }
    if (!hit.Hit()) {
        return;
    }
    // The fraction is the share of this tick's path before the hit: from x = 0 to x = 10, 0.3
    // gives x = 3.
    const Vector3 p = old + (head - old) * hit.fraction;
    ShootableTarget *target = hit.target;
    if (target) {
        // A rocket ends here without TakeHit or Impact being called.
        if (IsRocket()) {
            const Vector3 zero{0, 0, 0};
            End(&zero, &p);
            return;
        }
        // The impact uses the hit as the target leaves it: taking it may
        // change what the bullet met (a shot that kills an enemy ends at
        // its point with the surface of the ground its body falls to).
        ShotHit struck = hit;
        struck.point = p;
        const ShotHit met = target->TakeHit(struck, &origin, &velocity, weaponType, shooter);
        // A target with an owner frame can move. Impact then adds no hole, because a hole is
        // placed once in world space and would stay behind.
        const RzAffineMatrix *moving = met.ownerFrame ? RzFrameWorldMatrix(met.ownerFrame) : nullptr;
        Impact(target, &p, &met.normal, SurfaceWord(met), moving);
        return;
    }
    std::uint32_t word = SurfaceWord(hit);
    if (IsRocket()) {
        End(&hit.normal, &p);
        return;
    }
    // World geometry without a surface of its own behaves as plaster.
    if ((word & 0xFFFFu) == 0) {
        // Only the low half changes, so the flags survive: 0x00020000 becomes 0x00020008. A
        // target's type 0 does not pass here and stays 0.
        word |= kSurfacePlaster;
    }
    Impact(nullptr, &p, &hit.normal, word, nullptr);
}

void Bullet::Impact(ShootableTarget *target, const Vector3 *point, const Vector3 *normal, std::uint32_t surface,
                    const RzAffineMatrix *moving) {
    const unsigned type = surface & 0xFFFFu;
    const std::uint32_t flags = surface >> 16;
    if (!(flags & SURFACE_NO_DECAL) && !moving && SurfaceList::HasHole(type)) {
        BulletHoleAdd(point, normal, static_cast<std::int32_t>(type));
    }
    if (SurfaceList::HasPuff(type)) {
        WeaponSmokePuff(point, nullptr);
    }
    SurfaceList::SendEvent(type, *point, *normal);
    if (SurfaceList::HasSparks(type) && TheBulletManager) {
        for (int i = 0; i < 16; ++i) {
            const float u1 = RandomFloat();
            const float u2 = RandomFloat();
            const float u3 = RandomFloat();
            // Each component is a quarter of the normal's plus a random part: with normal x = 1,
            // u1 = 0.5 gives 0.25 and u1 = 1 gives 2.75.
            const Vector3 v{0.25f * (normal->x + 20.0f * (u1 - 0.5f)), 0.25f * (normal->y + 20.0f * (u2 - 0.5f)),
                            0.25f * (normal->z + 20.0f * (u3 - 0.5f))};
            TheBulletManager->AddSpark(point, &v);
        }
    }
    SurfaceList::PlayRandomSound(type, 1, point);
    // One response is chosen, and ricochet wins when refraction is flagged too. A surface with
    // none of these flags stops the bullet.
    if (flags & SURFACE_SHOT_RICOCHET) {
        Ricochet(point, normal);
    } else if (flags & SURFACE_SHOT_REFRACTED) {
        Refract(target, point, normal);
    } else if (flags & SURFACE_SHOT_STEERING) {
        // no-shoot or pass-through: flies on, the head is already beyond the point
    } else {
        const Vector3 zero{0, 0, 0};
        End(&zero, point);
    }
}
