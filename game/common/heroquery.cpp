/*
 * Answers hero queries and passes on requests through one registered record that holds both kinds
 * of callback. Each of those calls fetches the record through LiveHero, which requires self to
 * return a hero, then tests the slot it wants before calling it. The stored model and published
 * positions have their own setters and getters and do not depend on the record.
 */
#include "heroquery.h"

namespace {
// Only the pointer is kept, so the record's owner must keep it alive while registered.
const HeroQuery *registeredQuery = nullptr;
// Where the player put the hero last: kept when the hero goes, so that
// followers do not jump between heroes.
struct HeroPlace {
    Vector3 model = {0.0f, 0.0f, 0.0f};
    Vector3 published = {0.0f, 0.0f, 0.0f};
};

HeroPlace heroPlace;

// The record, only while it is registered and its hero exists.
const HeroQuery *LiveHero() {
    // Calls self on each query, so the answer follows the hero's coming and going without a new
    // registration. A record without self counts as having no hero.
    return registeredQuery && registeredQuery->self && registeredQuery->self() ? registeredQuery : nullptr;
}
} // namespace

void SetHeroQuery(const HeroQuery *query) { registeredQuery = query; }

const HeroQuery *GetHeroQuery() { return registeredQuery; }

bool HeroQueryExists() { return LiveHero() != nullptr; }

bool HeroQueryIsShooter(const BulletShooter *shooter) {
    const HeroQuery *q = LiveHero();
    // self is called a second time here for its address; a null shooter is refused before the
    // comparison.
    return q && shooter && shooter == q->self();
}

bool HeroQueryCameraViewAngle(float *out) {
    const HeroQuery *q = LiveHero();
    // Both failures return before out is written; callers must supply a valid out, since it is not
    // tested.
    if (!q || !q->cameraViewAngle) {
        return false;
    }
    *out = q->cameraViewAngle();
    return true;
}

bool HeroQueryCanMove() {
    const HeroQuery *q = LiveHero();
    // Any non-zero answer becomes true; a missing slot means false, the opposite of
    // HeroMovementEnabled's fallback.
    return q && q->movementEnabled && q->movementEnabled() != 0;
}

bool HeroQueryInScope() {
    const HeroQuery *q = LiveHero();
    return q && q->scopeOn && q->scopeOn() != 0;
}

bool HeroQueryBlindFiring() {
    const HeroQuery *q = LiveHero();
    return q && q->blindFiring && q->blindFiring() != 0;
}

bool HeroQueryDiveTimes(float *dive, float *noDive) {
    const HeroQuery *q = LiveHero();
    if (!q || !q->diveTimes) {
        return false;
    }
    // The outputs are filled by the callback alone, with no defaults written first.
    q->diveTimes(dive, noDive);
    return true;
}

void HeroQueryTakeMeleeHit(Vector3 *push, int damaging) {
    const HeroQuery *q = LiveHero();
    // Without a hero or slot the blow is dropped, and push is not touched here.
    if (q && q->takeMeleeHit) {
        q->takeMeleeHit(push, damaging);
    }
}

void HeroQueryTakeAwayControls() {
    const HeroQuery *q = LiveHero();
    if (q && q->takeAwayControls) {
        q->takeAwayControls();
    }
}

void HeroQueryVibrate(std::int32_t strength, float duration) {
    const HeroQuery *q = LiveHero();
    if (q && q->vibrate) {
        q->vibrate(strength, duration);
    }
}

bool HeroQueryAddHealth(float fraction) {
    const HeroQuery *q = LiveHero();
    // The callback runs only once the earlier tests pass, and its answer decides the result.
    return q && q->addHealth && q->addHealth(fraction);
}

bool HeroQueryAddItemCharge(float fraction) {
    const HeroQuery *q = LiveHero();
    return q && q->addItemCharge && q->addItemCharge(fraction);
}

bool HeroQueryAddWeaponOrAmmo(std::int32_t weaponType, std::int32_t count) {
    const HeroQuery *q = LiveHero();
    return q && q->addWeaponOrAmmo && q->addWeaponOrAmmo(weaponType, count);
}

void SetHeroModelPosition(const Vector3 &position) { heroPlace.model = position; }

void SetPublishedHeroPosition(const Vector3 &position) { heroPlace.published = position; }

Vector3 HeroModelPosition() { return heroPlace.model; }

void GetHeroPosition(Vector3 *out) {
    // A null out is ignored; otherwise the last stored position is copied, even with no hero.
    if (out) {
        *out = heroPlace.published;
    }
}

int HeroGetTargetPoint(int index, Vector3 *point) {
    const HeroQuery *q = LiveHero();
    // Index 3 is the last one accepted: -1 and 4 both return 0 without reaching the callback or
    // writing point.
    if (!q || !q->targetPoint || !point || index < 0 || index > 3) {
        return 0;
    }
    return q->targetPoint(index, point);
}

void GetHeroVelocity(Vector3 *out) {
    if (!out) {
        return;
    }
    const HeroQuery *q = LiveHero();
    *out = {0.0f, 0.0f, 0.0f};
    // The callback runs after out is zeroed, so it must write the whole velocity rather than add
    // to an old value.
    if (q && q->velocity) {
        q->velocity(out);
    }
}

float HeroHeading() {
    const HeroQuery *q = LiveHero();
    // A heading of 0 is also a valid angle, so callers that must tell it from no hero need
    // HeroQueryExists.
    return q && q->heading ? q->heading() : 0.0f;
}

// Relies on HeroQueryInScope for the hero and slot tests, so both agree.
std::int32_t IsHeroAiming() { return HeroQueryInScope() ? 1 : 0; }

int HeroMovementEnabled() {
    const HeroQuery *q = LiveHero();
    // Falls back to 1, so callers are not held up when nobody can answer.
    return q && q->movementEnabled ? q->movementEnabled() : 1;
}

int HeroIsHidden() {
    const HeroQuery *q = LiveHero();
    // With no hero or slot the answer is 0; otherwise the callback's number is returned
    // unnormalised.
    return q && q->hidden ? q->hidden() : 0;
}

int HeroInCoverAnimation() {
    const HeroQuery *q = LiveHero();
    return q && q->inCoverAnimation ? q->inCoverAnimation() : 0;
}
