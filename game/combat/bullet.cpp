/*
 * Moves bullets and rockets through the world and draws short-lived sparks. Launch sets the
 * starting state, then each Update advances the head, tests the path just covered and draws the
 * trail and muzzle flash. Ricochet and Refract either change the velocity or call End, which stops
 * the flight. A stopped bullet lingers for a few updates while its trail fades, and Update returns
 * false once it is finished.
 */
#include "bullet.h"

#include "gameevents.h"
#include "gameoptions.h"

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "bulletmanager.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "shootabletarget.h"
#include "weapondef.h"
#include "weaponeffects.h"

Bullet::Bullet() {}

Bullet::~Bullet() { ReplaceProjectileModel(nullptr); }

void Bullet::Release() {}

// Null only drops the current model, which is how the destructor uses it. The definition is copied
// and stays with its owner.
void Bullet::ReplaceProjectileModel(RzClumpModel *definitionModel) {
    if (projectileModel) {
        DestroyClumpInWorld(projectileModel);
        projectileModel = nullptr;
    }
    if (definitionModel) {
        projectileModel = RzClumpModelCopy(definitionModel);
        if (projectileModel && MainWorld) {
            RzBspWorldInsertClump(MainWorld, projectileModel);
        }
    }
}

void Bullet::Launch(const RzAffineMatrix *m, float speed, float accelerationValue, std::int32_t muzzleTicksValue) {
    matrix.right = m->right;
    matrix.up = m->up;
    matrix.at = m->at;
    matrix.flags = m->flags;
    const Vector3 at = ToVector3(m->at);
    velocity = at * speed;
    matrix.pos = m->pos;
    origin = Head();
    tail = origin;
    fadeTicks = 4;
    acceleration = at * accelerationValue;
    muzzleTicks = muzzleTicksValue;
}

bool Bullet::Update(float step) {
    muzzleFlashDrawn = 0;
    // Age is checked before moving, so an expired bullet ends where it stands and starts fading in
    // this same call.
    if (WeaponGetBulletLife(weaponType) < age) {
        const Vector3 zero{0, 0, 0};
        const Vector3 head = Head();
        End(&zero, &head);
    }
    if (!flying) {
        // Launch allows four fading updates; the next one returns false. The tail creeps on at a
        // twentieth of the flight speed. Rockets wait just as long but draw nothing.
        if (fadeTicks > 0) {
            if (!IsRocket()) {
                const Vector3 head = Head();
                WeaponCallTrail(weaponType, &head, &tail, this);
            }
            tail += velocity * (0.05f * step);
            --fadeTicks;
            return true;
        }
        --fadeTicks;
        return false;
    }
    age += step;
    const Vector3 old = Head();
    // The move uses the velocity from before this call. With step 1, velocity 10, acceleration 2
    // and damping 0.5, the head moves 10 and the next velocity is (10 + 2) * 0.5 = 6.
    SetHead(old + velocity * step);
    velocity += acceleration;
    velocity *= WeaponGetDamping(weaponType);
    TestPath(old);
    // End destroys the model and clears the pointer, so this check has to come after the path
    // test.
    if (projectileModel) {
        RzFrame *frame = RzClumpModelFrame(projectileModel);
        if (frame) {
            RzAffineMatrixCopy(RzFrameModellingMatrix(frame), &matrix);
            RzAffineMatrixMarkChanged(RzFrameModellingMatrix(frame));
            RzFrameMarkDirty(frame);
        }
    }
    if (flying || !IsRocket()) {
        const Vector3 head = Head();
        WeaponCallTrail(weaponType, &head, &old, this);
    }
    if (muzzleTicks > 0) {
        if (!(IsHeroShooter(shooter) && IsHeroInSniperScope())) {
            if (WeaponCallMuzzleFlash(weaponType, age, &origin, &matrix)) {
                muzzleFlashDrawn = 1;
            }
        }
        --muzzleTicks;
    }
    tail = old;
    return true;
}

void Bullet::End(const Vector3 *normal, const Vector3 *point) {
    flying = 0;
    if (GameOptions.endPointReport) {
        Vector3 report[2] = {*point, *normal};
        // Zero means the event id has not been looked up yet.
        if (bulletEvents.gyrojetPistol == 0) {
            GameEventIdFromName(&bulletEvents.gyrojetPistol, "gyrojet_pistol");
        }
        SendGameEventAt(&bulletEvents.gyrojetPistol, report, ToRzV3d(*point));
    }
    if (IsRocket()) {
        SendRpgBoom(point);
    }
    if (projectileModel) {
        DestroyClumpInWorld(projectileModel);
        projectileModel = nullptr;
    }
    SetHead(*point);
}

void Bullet::Ricochet(const Vector3 *point, const Vector3 *normal) {
    // Both tested bits must be clear for the bullet to go on.
    if (RandWrapper() & 0x30) {
        End(normal, point);
        return;
    }
    const float speed = velocity.Length();
    // c is the cosine between flight and normal; below -0.3 the hit is too direct to bounce. A
    // bullet at rest gets 0, which avoids dividing by zero.
    const float c = speed != 0.0f ? velocity.Dot(*normal) / speed : 0.0f;
    if (c < -0.3f) {
        End(normal, point);
        return;
    }
    Vector3 d = velocity;
    d.Normalize();
    // Mirrors the velocity at the surface: (4,-1,0) on normal (0,1,0) becomes (4,1,0). Each axis
    // then draws its own factor, so the direction scatters too.
    velocity -= *normal * (2.0f * velocity.Dot(*normal));
    velocity.x *= 0.5f + 0.5f * RandomFloat();
    velocity.y *= 0.5f + 0.5f * RandomFloat();
    velocity.z *= 0.5f + 0.5f * RandomFloat();
    SetHead(*point + d * 0.1f);
    shooter = nullptr;
    tracerOn = 1;
}

void BulletSpark::Release() {}

// Uses the same draw as Ricochet, but slows the bullet without mirroring it or moving its head.
void Bullet::Refract(ShootableTarget *target, const Vector3 *point, const Vector3 *normal) {
    if (RandWrapper() & 0x30) {
        End(normal, point);
        return;
    }
    velocity.x *= 0.2f + 0.5f * RandomFloat();
    velocity.y *= 0.2f + 0.5f * RandomFloat();
    velocity.z *= 0.2f + 0.5f * RandomFloat();
    shooter = target;
    tracerOn = 1;
}

// Position is computed from the start and the age, not accumulated. At age 0.1 the head has moved
// by one velocity and fallen 56.25 * 0.01 = 0.5625. The tail is the same path 0.025 earlier.
bool BulletSpark::Update(float step) {
    age += step;
    static const std::uint8_t kHead[4] = {255, 255, 255, 255};
    static const std::uint8_t kTail[4] = {255, 255, 0, 0};
    Vector3 head = start + velocity * (10.0f * age);
    head.y -= 56.25f * age * age;
    const float tailAge = age - 0.025f;
    Vector3 tailPoint = start + velocity * (10.0f * tailAge);
    tailPoint.y -= 56.25f * tailAge * tailAge;
    DrawLine3d(&head, &tailPoint, kHead, kTail);
    return age < 0.25f;
}
