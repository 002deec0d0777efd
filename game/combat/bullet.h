// One projectile of the bullet manager's ring: launched by a gun, moved once
// per tick, ended by its life span, a hit, or its record being taken over.
// After it ends the tracer's tail catches up with the head for four ticks.
#ifndef BULLET_H
#define BULLET_H

#include <cstdint>

#include "plcore/bamatrix.h"
#include "bulletmessage.h"
#include "listnode.h"
#include "vector3.h"

class ShootableTarget;
struct RzClumpModel;

struct Bullet : public ListNode {
    Bullet();
    // Withdraws and deletes the projectile model.
    ~Bullet() override;
    // Nothing: records belong to the manager's block.
    void Release() override;

    // Sets the rows of the matrix from m, velocity m.at × speed, head, origin
    // and tail at m's position, fade ticks 4, the acceleration vector and the
    // muzzle ticks.
    void Launch(const RzAffineMatrix *m, float speed, float accelerationValue, std::int32_t muzzleTicksValue);
    // One tick of step seconds: life span, fading, moving, the world and
    // receivers, the hit, the projectile model, trail and muzzle flash.
    // False once the faded bullet is to leave the active list (the manager
    // unlinks it in its own walk).
    bool Update(float step);
    // Stops flying at the point; a rocket sends "RPG_Boom"; the projectile
    // model goes.
    void End(const Vector3 *normal, const Vector3 *point);
    // Surface effects of a hit and the response by the surface flags.
    void Impact(ShootableTarget *target, const Vector3 *point, const Vector3 *normal, std::uint32_t surface,
                const RzAffineMatrix *moving);
    void Ricochet(const Vector3 *point, const Vector3 *normal);
    void Refract(ShootableTarget *target, const Vector3 *point, const Vector3 *normal);
    // Destroys the model held, then copies the definition's model (null:
    // none) into the main world.
    void ReplaceProjectileModel(RzClumpModel *definitionModel);
    // The tick's part after the move: the world, the receivers, near misses
    // and the hit, for the path from old to the head.
    void TestPath(const Vector3 &old);
    bool IsRocket() const { return weaponType == 2; }
    // The head: the matrix's position row.
    Vector3 Head() const { return ToVector3(matrix.pos); }
    void SetHead(const Vector3 &head) { matrix.pos = ToRzV3d(head); }

    const BulletShooter *shooter = nullptr;
    std::int32_t weaponType = 0;
    Vector3 velocity{0, 0, 0};
    Vector3 origin{0, 0, 0};
    Vector3 tail{0, 0, 0};
    std::int32_t fadeTicks = 0;
    RzAffineMatrix matrix{};
    std::int32_t muzzleFlashDrawn = 0;
    float age = 0.0f;
    std::int32_t tracerOn = 0;
    std::int32_t flying = 0;
    std::int32_t nearMissPlayed = 0;
    std::int32_t heavy = 0;
    RzClumpModel *projectileModel = nullptr;
    Vector3 acceleration{0, 0, 0};
    std::int32_t muzzleTicks = 0;
    float tracerWidth = 0.01f;
    std::int32_t tracerLevel = 0;
    std::int32_t source = BULLET_SOURCE_OTHER;
};

// A spark streak of an impact: 0.25 s of a falling line.
struct BulletSpark : public ListNode {
    // Nothing: records belong to the manager's block.
    void Release() override;
    // Ages the spark and draws its streak; true while it lives (under 0.25 s).
    bool Update(float step);

    Vector3 velocity{0, 0, 0};
    Vector3 start{0, 0, 0};
    float age = 0.0f;
};

#endif
