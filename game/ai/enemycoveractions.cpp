// The actions an enemy runs at its cover point: settling in, aiming and
// checking the cover, popping out to fire, peeking, blind fire, the cover
// fight loop and holding cover while the hero looks this way; and the burst
// of fire the other scripts use too. They run inside the enemy's script
// task: nothing here keeps an object with a destructor across a yield.
#include <cmath>

#include "animcontroller.h"
#include "cover.h"
#include "crc32table.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "heroquery.h"
#include "wrapangle.h"
#include "plcore/bamatrix.h"
#include "rzphanim.h"
#include "scripttask.h"

namespace {

constexpr std::int32_t kCoverCeasefireGesture = 4;
constexpr float kCoverSensedLately = 3.0f;   // seconds: the hero counts as seen recently below
constexpr float kCoverGrenadeWindow = 5.0f;  // grenades between 3 and this many seconds
constexpr float kCoverWatchLimit = 15.0f;
constexpr float kCoverWatchMovedSquared = 225.0f;
constexpr float kCoverPeekMovedSquared = 10.89f;  // 3.3 units
constexpr float kCoverSlowFrame = 0.022222223f;   // 1/45 s
constexpr float kCoverProneTurnTolerance = 0.15707964f;

enum CoverAnimation : std::int32_t {
    COVER_ANIM_STANCE = 1,
    COVER_ANIM_STANCE_BACK = 3,
    COVER_ANIM_STAND_IDLE = 8,
    COVER_ANIM_CROUCH_IDLE = 25,
    COVER_ANIM_CROUCH_COVER_IDLE = 29,
    COVER_ANIM_PRONE_IDLE = 48,
    COVER_ANIM_PRONE_SHOOT = 49,
    COVER_ANIM_DUCK_IDLE = 61,
    COVER_ANIM_ATTENTION = 76,
    COVER_ANIM_FLAT_LEFT_IDLE = 78,
    COVER_ANIM_FLAT_RIGHT_IDLE = 85,
};

cover *CovHeldCover(const Cenemy1 *enemy) { return enemy->coverPoint; }

float CovRandom() { return RandomFloat(); }

bool CovCoinToss() { return (RandWrapper() & 8) != 0; }

bool CovInGrenadeWindow(const Cenemy1 *enemy) {
    return enemy->timeSinceHeroSensed >= kCoverSensedLately && enemy->timeSinceHeroSensed < kCoverGrenadeWindow;
}

void CovTryGrenadeInWindow(Cenemy1 *enemy) {
    if (CovInGrenadeWindow(enemy)) {
        enemy->TryGrenade();
    }
}

void CovReloadWhenEmpty(Cenemy1 *enemy) {
    if (enemy->IsClipEmpty()) {
        enemy->Reload(1);
    }
}

float CovDistanceSquared(const Vector3 &a, const Vector3 &b) {
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The cover facing as a heading.
float CovFacingHeading(const cover *c) {
    const Vector3 f = c->GetFacing();
    return std::atan2(f.x, f.z);
}

// This enemy's turn to check its cover: one frame in 16 (in 15 when frames
// run slow), spread over the enemies by their index.
bool CovIsCheckFrame(const Cenemy1 *enemy) {
    const std::uint32_t mask = FrameTime > kCoverSlowFrame ? 14u : 15u;
    return ((FrameCounter - static_cast<std::uint32_t>(enemy->Index())) & mask) == 0;
}

// The waits turn the enemy toward the cover's facing when it hides behind
// the cover; otherwise it turns freely.
void CovApplyFacingRule(Cenemy1 *enemy) {
    cover *c = CovHeldCover(enemy);
    const std::int32_t kind = enemy->GetCoverKind();
    if (c != nullptr &&
        (kind < 4 || (kind > 5 && enemy->coverMode == COVER_SHIELD_HIDDEN) || enemy->coverMode == COVER_SHIELD_EXPOSED)) {
        enemy->turnWhileWaiting = true;
        enemy->turnTarget = CovFacingHeading(c);
    } else {
        enemy->turnWhileWaiting = false;
    }
}

// T: the waits turn toward the cover's facing in cover modes 1 and 2.
void CovTurnToCoverInMode(Cenemy1 *enemy) {
    cover *c = CovHeldCover(enemy);
    if (c != nullptr && (enemy->coverMode == 1 || enemy->coverMode == 2)) {
        enemy->turnWhileWaiting = true;
        enemy->turnTarget = CovFacingHeading(c);
    }
}

// The world position of the spine bone, false without a posed body.
bool CovSpinePoint(const Cenemy1 *enemy, Vector3 *out) {
    const RzAffineMatrix *m = EnemyBodyBoneMatrix(enemy->BodySlot(), EnemyBoneNames[ENEMY_BONE_SPINE1]);
    if (m == nullptr) {
        return false;
    }
    *out = {m->pos.x, m->pos.y, m->pos.z};
    return true;
}

// M: the spot's fire point becomes where the weapon's muzzle is now.
void CovRecordMuzzle(Cenemy1 *enemy, cover *c, int spot) {
    RzAffineMatrix m;
    enemy->GetShotMatrix(&m);
    const Vector3 muzzle = {m.pos.x, m.pos.y, m.pos.z};
    c->SetSpotPoint(&muzzle, spot);
}

// A firing spot at random: false when the cover has none (the pick would
// divide by zero).
bool CovPickSpot(cover *c, int *index, std::int32_t *kind, Vector3 *point) {
    const int count = c->SpotCount();
    if (count <= 0) {
        return false;
    }
    *index = RandWrapper() % count;
    *kind = c->GetSpot(point, *index);
    return true;
}

void CovD(Cenemy1 *e, std::int32_t id) { e->AnimStateDispatch(id); }
void CovP(Cenemy1 *e, std::int32_t id) { e->PlayAnim(id); }

// The burst of the pop-out sequences: F, or S: F.
void CovBurst(Cenemy1 *enemy) { enemy->FireBurst(0, CovRandom(), 0); }
void CovBurstWhenSeen(Cenemy1 *enemy) {
    if (EnemySawHeroRecently(enemy)) {
        CovBurst(enemy);
    }
}

// Stand cover: wait for the hero to show again, or fire at once.
void CovWaitOrBurst(Cenemy1 *enemy) {
    if (enemy->timeSinceHeroSensed >= kCoverSensedLately) {
        float left = 1.0f + 1.5f * CovRandom();
        while (left > 0.0f && enemy->timeSinceHeroSensed > kCoverSensedLately) {
            TaskYield();
            left -= FrameTime;
        }
    } else {
        CovBurst(enemy);
    }
}

// The lean-out and shot of one cover kind at one spot kind.
void CovPopOutSequence(Cenemy1 *e, cover *c, std::int32_t kind, int k, std::int32_t spot, const Vector3 &spotPoint) {
    switch (kind) {
    case 0:
        if (spot == COVER_SPOT_RIGHT) {
            CovD(e, 34), e->WaitForAnimEnd(), CovD(e, 35), CovRecordMuzzle(e, c, k);
            if (EnemySawHeroRecently(e)) {
                CovD(e, 36), CovBurst(e);
            }
            CovD(e, 35), e->WatchTargetPoint(), CovTurnToCoverInMode(e), CovD(e, 37), e->WaitForAnimEnd(), CovD(e, 29);
        } else if (spot == COVER_SPOT_LEFT) {
            CovD(e, 30), e->WaitForAnimEnd(), CovD(e, 32), CovRecordMuzzle(e, c, k), CovBurstWhenSeen(e);
            CovD(e, 31), e->WatchTargetPoint(), CovTurnToCoverInMode(e), CovD(e, 33), e->WaitForAnimEnd(), CovD(e, 29);
        } else if (spot == COVER_SPOT_TOP) {
            CovD(e, 38), e->WaitForAnimEnd(), CovD(e, 40), CovRecordMuzzle(e, c, k), CovBurst(e);
            CovD(e, 39), e->WatchTargetPoint(), CovTurnToCoverInMode(e), CovD(e, 41), e->WaitForAnimEnd(), CovD(e, 29);
        }
        return;
    case 1: {
        static const std::int32_t kDuck[4][5] = {{}, {71, 73, 72, 74}, {67, 69, 68, 70}, {62, 64, 63, 65}};
        if (spot < COVER_SPOT_RIGHT || spot > COVER_SPOT_TOP) {
            return;
        }
        const std::int32_t *a = kDuck[spot];
        CovD(e, a[0]), e->WaitForAnimEnd(), CovD(e, a[1]);
        if (spot == COVER_SPOT_LEFT) {
            e->WaitForBlend();
        }
        CovRecordMuzzle(e, c, k), CovBurst(e), CovD(e, a[2]), e->WatchTargetPoint(), CovTurnToCoverInMode(e);
        CovD(e, a[3]), e->WaitForAnimEnd(), CovD(e, COVER_ANIM_DUCK_IDLE);
        return;
    }
    case 2:
        if (spot == COVER_SPOT_RIGHT || spot == COVER_SPOT_LEFT) {
            const bool right = spot == COVER_SPOT_RIGHT;
            CovD(e, right ? 12 : 9), e->WaitForAnimEnd(), CovD(e, right ? 13 : 10), e->WaitForAnimEnd();
            CovRecordMuzzle(e, c, k), CovWaitOrBurst(e);
            CovD(e, right ? 14 : 11), e->WaitForAnimEnd(), CovD(e, COVER_ANIM_STAND_IDLE);
        }
        return;
    case 3:
        if (spot == COVER_SPOT_RIGHT) {
            CovD(e, 85), e->WaitForBlend(), CovP(e, 86), e->WaitForAnimEnd(), CovP(e, 87), e->WaitForBlend();
            CovRecordMuzzle(e, c, k);
            if (EnemySawHeroRecently(e)) {
                CovP(e, 88), CovBurst(e);
            }
            CovP(e, 87), e->WatchTargetPoint(), CovTurnToCoverInMode(e), CovP(e, 89), e->WaitForAnimEnd(), CovP(e, 85);
        } else if (spot == COVER_SPOT_LEFT) {
            CovD(e, 78), e->WaitForBlend(), CovP(e, 79), e->WaitForAnimEnd(), CovP(e, 80), e->WaitForBlend();
            CovRecordMuzzle(e, c, k);
            if (EnemySawHeroRecently(e)) {
                CovP(e, 81), CovBurst(e);
            }
            CovP(e, 80), e->WatchTargetPoint(), CovTurnToCoverInMode(e), CovP(e, 82), CovP(e, 78);
        }
        return;
    case 4:
        if (spot == COVER_SPOT_RIGHT || spot == COVER_SPOT_LEFT) {
            e->GoToPoint(&spotPoint, 0, &e->targetPoint);
            CovRecordMuzzle(e, c, k);
            float t = e->FaceHeroAndPlay(0, 2.0f);
            CovD(e, COVER_ANIM_STANCE);
            while (t < 2.0f) {
                TaskYield();
                t += FrameTime;
            }
            CovD(e, COVER_ANIM_STANCE_BACK);
            e->GoToPoint(c->StandPoint(), 0, nullptr);
        }
        return;
    case 5:
        if (spot == COVER_SPOT_RIGHT || spot == COVER_SPOT_LEFT) {
            e->crouched = true;
            e->GoToPoint(&spotPoint, 0, &e->targetPoint);
            CovRecordMuzzle(e, c, k), CovD(e, COVER_ANIM_CROUCH_IDLE), CovBurst(e);
        } else if (spot == COVER_SPOT_TOP) {
            CovP(e, 60), e->WaitForAnimEnd(), CovP(e, 61), e->WaitForBlend(), CovP(e, 62), e->WaitForAnimEnd(), CovD(e, 64);
            CovRecordMuzzle(e, c, k), CovBurst(e), CovD(e, 63), e->WatchTargetPoint(), CovTurnToCoverInMode(e);
            CovP(e, 65), e->WaitForAnimEnd(), CovP(e, 61), e->WaitForBlend(), CovP(e, 66), CovP(e, 65), CovD(e, 25);
        }
        return;
    case 6:
        e->FaceHeroAndPlay(0, 2.0f);
        return;
    case 7:
        if (EnemySawHeroRecently(e)) {
            CovD(e, COVER_ANIM_PRONE_SHOOT), e->WaitForBlend(), CovRecordMuzzle(e, c, k), CovBurst(e);
        }
        CovP(e, COVER_ANIM_PRONE_IDLE), e->WatchTargetPoint(), CovP(e, COVER_ANIM_PRONE_IDLE);
        return;
    default:
        return;
    }
}

// A look from the head toward the target point.
void CovLook(Cenemy1 *enemy) {
    Vector3 seen;
    const Vector3 head = enemy->GetHeadPoint();
    enemy->CanSeeHero(head, &seen);
}

// The waits of a lean-out to the side: D, E, D, E.
void CovLeanAndLook(Cenemy1 *e, std::int32_t out, std::int32_t back, std::int32_t idle, bool dispatchIdle) {
    CovD(e, out), e->WaitForAnimEnd(), CovLook(e), CovD(e, back), e->WaitForAnimEnd();
    if (dispatchIdle) {
        CovD(e, idle);
    } else {
        CovP(e, idle);
    }
}

} // namespace

// --- cover kinds and the idle posture ---

std::int32_t Cenemy1::GetCoverKind() const {
    const cover *c = CovHeldCover(this);
    if (c == nullptr) {
        return -1;
    }
    if (coverMode == COVER_SHIELD_BEHIND) {
        if (c->kind >= 2 && c->kind <= 4) {
            return 4;
        }
        if (c->kind <= 5) {
            return 5;
        }
    }
    return c->kind;
}

std::int32_t Cenemy1::CoverIdleAnim(std::int32_t kind) const {
    switch (kind) {
    case 0: return COVER_ANIM_CROUCH_COVER_IDLE;
    case 1: return COVER_ANIM_DUCK_IDLE;
    case 2: return COVER_ANIM_STAND_IDLE;
    case 3:
        if (CurrentAnimationKind() == 7) {
            return COVER_ANIM_FLAT_LEFT_IDLE;
        }
        return CurrentAnimationKind() == 8 ? COVER_ANIM_FLAT_RIGHT_IDLE : COVER_ANIM_ATTENTION;
    case 5: return COVER_ANIM_CROUCH_IDLE;
    case 7: return COVER_ANIM_PRONE_IDLE;
    default: return COVER_ANIM_STANCE;
    }
}

bool Cenemy1::IsClipEmpty() const { return weapon != nullptr && weapon->GetRounds() <= 0; }

bool Cenemy1::HiddenAtCover() const { return coverPoint != nullptr && inCover && coverMode == COVER_SHIELD_HIDDEN; }

float Cenemy1::FaceHeroAndPlay(std::int32_t word, float extra) {
    FaceIfNeeded(&HeroPosition, &position);
    AnimStateDispatch(EnemyPostureAnimation(this, 6));
    WaitForBlend();
    return FireBurst(word, extra, 0);
}

// --- the burst and the watch ---

float Cenemy1::FireBurst(std::int32_t, float extra, int keepFiring) {
    if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
        RearmWeapon();
        if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
            PerformGesture(0, 0, kCoverCeasefireGesture, 1, 0, nullptr);
            return 0.0f;
        }
    }
    if (weapon == nullptr) {
        return 0.0f;
    }
    const float burstTime = EnemyRankBurstTime(rank);
    const float duration = extra + burstTime + 0.02f * CovRandom();
    float t = 0.0f;
    while (t < duration) {
        if (IsClipEmpty() || (timeSinceHeroSensed >= kCoverSensedLately && keepFiring == 0)) {
            break;
        }
        const std::int32_t playing = CurrentAnimId();
        if (EnemyAnimIsLocomotion(playing) == 0 && IsDownAnimation(playing) == 0) {
            FaceIfNeeded(&targetPoint, &position);
        }
        FaceTarget();
        t += FrameTime;
        if (keepFiring != 0) {
            ShootAtTarget(0.5f + 0.5f * CovRandom(), 0.9f);
        } else if (burstTime > 0.0f) {
            ShootAtTarget(t / burstTime, 1.0f);
        } else {
            ShootAtTarget(1.0f, 1.0f);
        }
        TaskYield();
    }
    CovTryGrenadeInWindow(this);
    return t;
}

int Cenemy1::HeroFacesMe() {
    if (sightFlag) {
        return 0;
    }
    Vector3 toTarget = targetPoint - position;
    const float length = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    if (length > 0.0f) {
        toTarget = toTarget * (1.0f / length);
    }
    const float h = HeroHeading();
    const float dot = std::sin(h) * toTarget.x + std::cos(h) * toTarget.z;
    return dot <= 0.0f ? 1 : 0;
}

void Cenemy1::WatchTargetPoint() {
    if (timeSinceHeroSensed < kCoverSensedLately || timeSinceHeroSensed > kCoverWatchLimit) {
        return;
    }
    if (weapon != nullptr && weapon->GetRounds() <= 0) {
        return;
    }
    const Vector3 watched = targetPoint;
    bool hit = false;
    while (timeSinceHeroSensed <= kCoverWatchLimit) {
        FaceTarget();
        TaskYield();
        if (hitThisFrame) {
            hit = true;
            break;
        }
        if (timeSinceHeroSensed < kCoverSensedLately) {
            break;
        }
    }
    if (!hit && CovDistanceSquared(targetPoint, watched) < kCoverWatchMovedSquared) {
        ShootWithLead();
        FireBurst(0, CovRandom(), 0);
    }
}

// --- the cover actions ---

int Cenemy1::SettleIntoCover() {
    cover *c = CovHeldCover(this);
    if (c == nullptr) {
        return 0;
    }
    moveRequest = {0.0f, 0.0f, 0.0f};
    inCover = true;
    if (c->arrivalEventId != 0) {
        SendGameEvent(&c->arrivalEventId, this);
    }
    if (c->kind == 7) {
        const Vector3 facing = c->GetFacing();
        const float target = std::atan2(facing.x, facing.z);
        while (std::fabs(WrapAngle(heading - target)) > kCoverProneTurnTolerance) {
            TurnToward(&facing, FrameTime);
            TaskYield();
        }
    }
    CovApplyFacingRule(this);
    AnimStateDispatch(CoverIdleAnim(GetCoverKind()));
    inCover = true;
    WaitForBlend();
    Vector3 spine;
    if (CovSpinePoint(this, &spine)) {
        c->SetAimOrigin(&spine);
    }
    return 1;
}

void Cenemy1::AimFromCover() {
    throwingGrenade = false;
    CovApplyFacingRule(this);
    if (IsClipEmpty()) {
        Reload(CurrentAnimationKind() == 1 ? 1 : 0);
    }
    const std::int32_t idleAnimation = CoverIdleAnim(GetCoverKind());
    if (CurrentAnimId() != idleAnimation) {
        AnimStateDispatch(idleAnimation);
    }
    cover *c = CovHeldCover(this);
    if (c != nullptr) {
        const Vector3 *stand = c->StandPoint();
        moveRequest = {0.1f * (stand->x - position.x), 0.0f, 0.1f * (stand->z - position.z)};
    } else {
        moveRequest = {0.0f, 0.0f, 0.0f};
    }
    if (!CovIsCheckFrame(this)) {
        return;
    }
    if (c != nullptr && c->TargetSide(&targetPoint) == COVER_SHIELD_HIDDEN && c->CanShootFrom(&targetPoint) == 0) {
        return;
    }
    ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr);
}

void Cenemy1::PopOutAndShoot(int suppress) {
    turnWhileWaiting = false;
    if (weapon == nullptr) {
        return;
    }
    // A cover without firing spots (none prepared, or nothing to fire
    // from) gives the enemy nothing to lean out of.
    cover *c = CovHeldCover(this);
    if (c == nullptr || c->SpotCount() == 0) {
        return;
    }
    if (c->TargetSide(&targetPoint) == COVER_SHIELD_BEHIND) {
        if (suppress == 0 && !heroNear) {
            FaceHeroAndPlay(0, CovRandom());
        } else {
            while (!IsClipEmpty() && weapon != nullptr) {
                FaceHeroAndPlay(0, CovRandom());
            }
        }
        if (!IsClipEmpty()) {
            AnimStateDispatch(EnemyPostureAnimation(this, 0));
            WatchTargetPoint();
        } else {
            ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
            Reload(1);
        }
        return;
    }
    int k = 0;
    std::int32_t spot = COVER_SPOT_NONE;
    Vector3 spotPoint = {0.0f, 0.0f, 0.0f};
    if (!CovPickSpot(c, &k, &spot, &spotPoint)) {
        return;
    }
    CovPopOutSequence(this, c, GetCoverKind(), k, spot, spotPoint);
    if (EnemySawHeroRecently(this) && (RandWrapper() & 7) == 0) {
        EnemySay(this, 9);  // a taunt
    }
    if (IsClipEmpty()) {
        ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
        Reload(1);
    }
}

int Cenemy1::PeekFromCover() {
    cover *c = CovHeldCover(this);
    if (c == nullptr || c->SpotCount() == 0) {
        return 0;
    }
    if (c->TargetSide(&targetPoint) == COVER_SHIELD_BEHIND) {
        return 1;
    }
    int k = 0;
    std::int32_t spot = COVER_SPOT_NONE;
    Vector3 spotPoint;
    if (!CovPickSpot(c, &k, &spot, &spotPoint)) {
        return 0;
    }
    switch (GetCoverKind()) {
    case 0:
        if (spot >= COVER_SPOT_RIGHT && spot <= COVER_SPOT_TOP) {
            static const std::int32_t kOut[4] = {0, 34, 30, 38};
            static const std::int32_t kBack[4] = {0, 37, 33, 41};
            CovD(this, kOut[spot]), WaitForAnimEnd(), CovD(this, kBack[spot]), WaitForAnimHalf(), CovLook(this);
            CovD(this, COVER_ANIM_CROUCH_COVER_IDLE);
        }
        break;
    case 1:
        if (spot >= COVER_SPOT_RIGHT && spot <= COVER_SPOT_TOP) {
            static const std::int32_t kOut[4] = {0, 114, 112, 116};
            CovLeanAndLook(this, kOut[spot], kOut[spot] + 1, COVER_ANIM_DUCK_IDLE, true);
        }
        break;
    case 3:
        if (spot == COVER_SPOT_RIGHT) {
            CovLeanAndLook(this, 120, 121, COVER_ANIM_FLAT_RIGHT_IDLE, false);
        } else if (spot == COVER_SPOT_LEFT) {
            CovLeanAndLook(this, 118, 119, COVER_ANIM_FLAT_LEFT_IDLE, false);
        }
        break;
    case 5:
        if (spot == COVER_SPOT_TOP) {
            CovD(this, COVER_ANIM_STANCE), CovLook(this), CovD(this, COVER_ANIM_CROUCH_IDLE);
        }
        break;
    default:
        break;
    }
    return 0;
}

int Cenemy1::BlindFireFromCover() {
    cover *c = CovHeldCover(this);
    if (c == nullptr || c->SpotCount() == 0) {
        return 0;
    }
    if (c->CanShootFrom(&targetPoint) == 0) {
        FaceHeroAndPlay(0, CovRandom());
        PlayAnim(EnemyPostureAnimation(this, 0));
        WatchTargetPoint();
        return 1;
    }
    int k = 0;
    std::int32_t spot = COVER_SPOT_NONE;
    Vector3 spotPoint;
    if (!CovPickSpot(c, &k, &spot, &spotPoint)) {
        return 0;
    }
    const std::int32_t kind = GetCoverKind();
    switch (kind) {
    case 1:
    case 3: {
        // Out, fire, back, the way home: per spot kind (0: none).
        static const std::int32_t kDuck[4][4] = {{}, {104, 106, 107, 61}, {100, 102, 103, 61}, {108, 110, 111, 61}};
        static const std::int32_t kFlat[4][4] = {{}, {96, 98, 99, 85}, {92, 94, 95, 78}, {}};
        if (spot < COVER_SPOT_RIGHT || spot > COVER_SPOT_TOP) {
            return 1;
        }
        const std::int32_t *a = kind == 1 ? kDuck[spot] : kFlat[spot];
        if (a[0] != 0) {
            CovD(this, a[0]), WaitForAnimEnd(), CovD(this, a[1]), FireBurst(0, CovRandom(), 1);
            CovD(this, a[2]), WaitForAnimEnd(), CovP(this, a[3]);
        }
        return 1;
    }
    case 2:
    case 4:
    case 5: {
        float t = 0.0f;
        while (t < 0.5f) {
            AimFromCover();
            TaskYield();
            t += FrameTime;
        }
        PopOutAndShoot(0);
        return 1;
    }
    default:
        return 0;
    }
}

void Cenemy1::FightFromCover(float waitTime, int suppress) {
    RandomNext();
    bool fighting = SettleIntoCover() != 0;
    while (fighting) {
        cover *c = CovHeldCover(this);
        if (c == nullptr) {
            break;
        }
        if (c->TargetSide(&targetPoint) == COVER_SHIELD_BEHIND || (CovCoinToss() && c->CanShootFrom(&targetPoint) == 0)) {
            CovTryGrenadeInWindow(this);
            if (ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr) == 0) {
                if (!EnemySawHeroRecently(this)) {
                    if (suppress == 0 && !heroNear) {
                        AimFromCover();
                    }
                    if (GetCoverKind() != 6) {
                        PopOutAndShoot(suppress);
                    }
                } else {
                    CovReloadWhenEmpty(this);
                    FaceHeroAndPlay(0, 1.0f);
                }
            }
            break;
        }
        const float extra = timeSinceHeroSensed >= kCoverSensedLately ? CovRandom() : 0.0f;
        if (suppress == 0 && GetCoverKind() != 6) {
            float t = 0.0f;
            while (t < waitTime + extra && !heroNear) {
                t = hitThisFrame ? 0.0f : t + FrameTime;
                AimFromCover();
                TaskYield();
            }
        }
        c = CovHeldCover(this);
        if (c == nullptr || c->TargetSide(&targetPoint) == COVER_SHIELD_BEHIND || c->CanShootFrom(&targetPoint) == 0) {
            CovTryGrenadeInWindow(this);
            ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr);
            break;
        }
        const Vector3 remembered = targetPoint;
        bool popOut = suppress != 0;
        if (!popOut) {
            PeekFromCover();
            popOut = timeSinceHeroSensed >= kCoverSensedLately ||
                     CovDistanceSquared(targetPoint, remembered) >= kCoverPeekMovedSquared || BlindFireFromCover() == 0;
        }
        if (popOut) {
            c = CovHeldCover(this);
            if (c != nullptr && c->TargetSide(&targetPoint) != COVER_SHIELD_BEHIND && c->CanShootFrom(&targetPoint) == 1) {
                if (suppress == 0 && !heroNear) {
                    float t = 0.0f;
                    const float aim = 0.75f - 0.5f * CovRandom();
                    while (t < aim) {
                        AimFromCover();
                        TaskYield();
                        t += FrameTime;
                    }
                }
                PopOutAndShoot(suppress);
                if (CovCoinToss()) {
                    break;
                }
            } else {
                CovTryGrenadeInWindow(this);
                ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr);
                break;
            }
        }
        fighting = SettleIntoCover() == 1;
    }
    if (cover *c = CovHeldCover(this)) {
        c->NoteUsed(EnemyClockMs());
    }
}

void Cenemy1::HoldCover() {
    cover *c = CovHeldCover(this);
    if (c == nullptr ||
        (CovIsCheckFrame(this) && (c->TargetSide(&targetPoint) != COVER_SHIELD_HIDDEN || c->CanShootFrom(&targetPoint) == 0))) {
        CovReloadWhenEmpty(this);
        CovTryGrenadeInWindow(this);
        ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr);
        return;
    }
    if (SettleIntoCover() == 0) {
        return;
    }
    while (HeroFacesMe() != 0) {
        CovReloadWhenEmpty(this);
        AimFromCover();
        TaskYield();
    }
    PopOutAndShoot(0);
    CovReloadWhenEmpty(this);
}
