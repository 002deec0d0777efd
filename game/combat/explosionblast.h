// ExplosionBlast: the growing blast sphere of an explosion. Over its
// duration it sends one "BulletExplosion" per 1/60 s (the radius growing
// linearly to the maximum), and "BulletExplosionFirst" until a receiver sets
// answer A, both at the centre; then it deletes itself ("CleanUpLevel"
// deletes it at once).
#ifndef EXPLOSIONBLAST_H
#define EXPLOSIONBLAST_H

#include <cstdint>

#include "gameeventlistener.h"
#include "vector3.h"

class ExplosionBlast final : public CGameEventListener {
public:
    ExplosionBlast(const Vector3 *centre, float maximumRadius, std::int32_t weaponType, float duration);
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

private:
    ~ExplosionBlast();
    void SendSteps();

    Vector3 centre_;
    float duration_;
    float elapsed_ = 0.0f;
    float maximumRadius_;
    std::int32_t weaponType_;
    std::int32_t answered_ = 0;
    std::uint32_t runTickId_ = 0;
    std::uint32_t cleanUpId_ = 0;
};

// Makes a blast (it deletes itself); null when it cannot be allocated.
ExplosionBlast *ExplosionBlastCreate(const Vector3 *centre, float maximumRadius, std::int32_t weaponType,
                                     float duration);

#endif
