/*
 * Routes questions and requests about the hero to one registered record of callbacks. Most calls
 * go through LiveReads or LiveCommands, which check anew that a hero exists, and then test the
 * slot they need; an empty slot gives the same fallback as no hero. The pad calls test only the
 * record and their slot. The two stored positions are kept outside the record, so they can be read
 * with no record or hero at all.
 */
#include "heroface.h"

namespace {
// Borrowed: the record must stay alive until it is replaced or taken back with null.
const HeroFace *registeredFace = nullptr;
// Where the player put the hero last: kept when the hero goes, so that
// followers do not jump between heroes.
struct HeroPlace {
    Vector3 model = {0.0f, 0.0f, 0.0f};
    Vector3 published = {0.0f, 0.0f, 0.0f};
};

HeroPlace heroPlace;

// The hero's reads, only while the record is registered and its hero
// exists; its commands under the same condition.
const HeroReads *LiveReads() {
    // The order matters: record, then slot, then the call. Nothing is cached, so a hero that
    // appears or goes is noticed at the next query.
    return registeredFace && registeredFace->reads.self && registeredFace->reads.self() ? &registeredFace->reads
                                                                                       : nullptr;
}

// Commands depend on reads.self too: a record that fills its commands but not self gets none of
// the calls made through here.
const HeroCommands *LiveCommands() { return LiveReads() ? &registeredFace->commands : nullptr; }
} // namespace

void SetHeroFace(const HeroFace *face) { registeredFace = face; }

const HeroFace *GetHeroFace() { return registeredFace; }

bool HeroQueryExists() { return LiveReads() != nullptr; }

bool HeroQueryIsShooter(const BulletShooter *shooter) {
    const HeroReads *q = LiveReads();
    // Compares addresses only. The null test keeps a shot without a shooter, such as an explosion,
    // from matching.
    return q && shooter && shooter == q->self();
}

bool HeroQueryCameraViewAngle(float *out) {
    const HeroReads *q = LiveReads();
    // Leaves before the write, so out keeps its value on false. out itself is not tested and must
    // be valid.
    if (!q || !q->cameraViewAngle) {
        return false;
    }
    *out = q->cameraViewAngle();
    return true;
}

bool HeroQueryCanMove() {
    const HeroReads *q = LiveReads();
    // An empty slot counts as unable to move here, whereas HeroMovementEnabled answers 1 in the
    // same case.
    return q && q->movementEnabled && q->movementEnabled() != 0;
}

bool HeroQueryInScope() {
    const HeroReads *q = LiveReads();
    return q && q->scopeOn && q->scopeOn() != 0;
}

bool HeroQueryBlindFiring() {
    const HeroReads *q = LiveReads();
    return q && q->blindFiring && q->blindFiring() != 0;
}

bool HeroQueryDiveTimes(float *dive, float *noDive) {
    const HeroReads *q = LiveReads();
    if (!q || !q->diveTimes) {
        return false;
    }
    // Both pointers go to the callback unchecked; true means only that it was called.
    q->diveTimes(dive, noDive);
    return true;
}

void HeroQueryTakeMeleeHit(Vector3 *push, int damaging) {
    const HeroCommands *q = LiveCommands();
    if (q && q->takeMeleeHit) {
        q->takeMeleeHit(push, damaging);
    }
}

void HeroQueryTakeAwayControls() {
    const HeroCommands *q = LiveCommands();
    if (q && q->takeAwayControls) {
        q->takeAwayControls();
    }
}

void HeroQueryVibrate(std::int32_t strength, float duration) {
    const HeroCommands *q = LiveCommands();
    if (q && q->vibrate) {
        q->vibrate(strength, duration);
    }
}

bool HeroQueryAddHealth(float fraction) {
    const HeroCommands *q = LiveCommands();
    // False covers no hero, an empty slot and a refusal alike, so a caller cannot tell them apart.
    return q && q->addHealth && q->addHealth(fraction);
}

bool HeroQueryAddItemCharge(float fraction) {
    const HeroCommands *q = LiveCommands();
    return q && q->addItemCharge && q->addItemCharge(fraction);
}

bool HeroQueryAddWeaponOrAmmo(std::int32_t weaponType, std::int32_t count) {
    const HeroCommands *q = LiveCommands();
    return q && q->addWeaponOrAmmo && q->addWeaponOrAmmo(weaponType, count);
}

void SetHeroModelPosition(const Vector3 &position) { heroPlace.model = position; }

void SetPublishedHeroPosition(const Vector3 &position) { heroPlace.published = position; }

Vector3 HeroModelPosition() { return heroPlace.model; }

void GetHeroPosition(Vector3 *out) {
    if (out) {
        *out = heroPlace.published;
    }
}

int HeroGetTargetPoint(int index, Vector3 *point) {
    const HeroReads *q = LiveReads();
    // All tests come before the call, so the callback gets only indexes 0 to 3 and a non-null
    // point; its own result is returned as it is.
    if (!q || !q->targetPoint || !point || index < 0 || index > 3) {
        return 0;
    }
    return q->targetPoint(index, point);
}

void GetHeroVelocity(Vector3 *out) {
    if (!out) {
        return;
    }
    const HeroReads *q = LiveReads();
    *out = {0.0f, 0.0f, 0.0f};
    // The zero written above remains the answer when there is no hero or no velocity slot.
    if (q && q->velocity) {
        q->velocity(out);
    }
}

float HeroHeading() {
    const HeroReads *q = LiveReads();
    return q && q->heading ? q->heading() : 0.0f;
}

// Reduces the scope slot's non-zero answer to exactly 1.
std::int32_t IsHeroAiming() { return HeroQueryInScope() ? 1 : 0; }

int HeroMovementEnabled() {
    const HeroReads *q = LiveReads();
    // Passes the slot's number on unchanged; the fallback is 1, unlike the 0 of the hidden and
    // cover queries.
    return q && q->movementEnabled ? q->movementEnabled() : 1;
}

int HeroIsHidden() {
    const HeroReads *q = LiveReads();
    return q && q->hidden ? q->hidden() : 0;
}

int HeroInCoverAnimation() {
    const HeroReads *q = LiveReads();
    return q && q->inCoverAnimation ? q->inCoverAnimation() : 0;
}

bool InputOwnerPosition(Vector3 *out) {
    // Bypasses LiveReads, so it can succeed while self answers null. out is passed on without a
    // null test.
    return registeredFace && registeredFace->reads.padHolderPosition && registeredFace->reads.padHolderPosition(out);
}

void InputOwnerSetDisabledGroups(std::int32_t groups) {
    // Needs no living hero either, so groups can be shut or opened while self answers null.
    if (registeredFace && registeredFace->commands.setDisabledInputGroups) {
        registeredFace->commands.setDisabledInputGroups(groups);
    }
}

void InputOwnerReadPad() {
    if (registeredFace && registeredFace->commands.readPad) {
        registeredFace->commands.readPad();
    }
}
