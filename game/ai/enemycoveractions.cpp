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
#include "heroface.h"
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
    const CoverKind kind = enemy->GetCoverKind();
    // Crouch, duck, stand and flat cover hide behind what is ahead; the fire
    // point and prone cover face it only while hidden there.
    const bool behindCover = kind < CoverKind::OpenPoint;
    const bool facesWhileHidden = kind > CoverKind::LowPoint && enemy->coverMode == COVER_SHIELD_HIDDEN;
    if (c != nullptr && (behindCover || facesWhileHidden || enemy->coverMode == COVER_SHIELD_EXPOSED)) {
        enemy->turnWhileWaiting = true;
        enemy->turnTarget = CovFacingHeading(c);
    } else {
        enemy->turnWhileWaiting = false;
    }
}

// The waits turn toward the cover's facing while the cover shelters the
// enemy from its target (cover modes 1 and 2).
void CovTurnToCoverInMode(Cenemy1 *enemy) {
    cover *c = CovHeldCover(enemy);
    if (c != nullptr && (enemy->coverMode == COVER_SHIELD_EXPOSED || enemy->coverMode == COVER_SHIELD_HIDDEN)) {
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

// A firing spot of the held cover: its place in the cover's list, where it
// shoots from (right, left or over the top) and its base point.
struct CovSpot {
    int index = 0;
    std::int32_t kind = COVER_SPOT_NONE;
    Vector3 point = {0.0f, 0.0f, 0.0f};
};

// The spot's fire point becomes where the weapon's muzzle is now.
void CovRecordMuzzle(Cenemy1 *enemy, cover *c, const CovSpot &spot) {
    RzAffineMatrix m;
    enemy->GetShotMatrix(&m);
    const Vector3 muzzle = {m.pos.x, m.pos.y, m.pos.z};
    c->SetSpotPoint(&muzzle, spot.index);
}

// A firing spot at random: false when the cover has none (the pick would
// divide by zero).
bool CovPickSpot(cover *c, CovSpot *spot) {
    const int count = c->SpotCount();
    if (count <= 0) {
        return false;
    }
    spot->index = RandWrapper() % count;
    spot->kind = c->GetSpot(&spot->point, spot->index);
    return true;
}

// The burst of the pop-out sequences, and the one fired only when the hero
// was sensed lately.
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

// The lean-out and shot from crouch cover: out at the side or up over the
// top, fire, watch, back down.
void CovPopOutOfCrouchCover(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (spot.kind == COVER_SPOT_RIGHT) {
        e->AnimStateDispatch(ENEMY_ANIM_CC_TO_POKE_RIGHT);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CC_RIGHTPOKE_IDLE);
        CovRecordMuzzle(e, c, spot);
        if (EnemySawHeroRecently(e)) {
            e->AnimStateDispatch(ENEMY_ANIM_CC_RIGHTPOKE_SHOOT);
            CovBurst(e);
        }
        e->AnimStateDispatch(ENEMY_ANIM_CC_RIGHTPOKE_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_RIGHT_TO_CC_IDLE);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CROUCH_COVER_IDLE);
    } else if (spot.kind == COVER_SPOT_LEFT) {
        e->AnimStateDispatch(ENEMY_ANIM_CC_CC_TO_POKE_LEFT);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CC_LEFTPOKE_SHOOT);
        CovRecordMuzzle(e, c, spot);
        CovBurstWhenSeen(e);
        e->AnimStateDispatch(ENEMY_ANIM_CC_LEFTPOKE_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_LEFT_TO_CC_IDLE);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CROUCH_COVER_IDLE);
    } else if (spot.kind == COVER_SPOT_TOP) {
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_UP);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_UP_SHOOT);
        CovRecordMuzzle(e, c, spot);
        CovBurst(e);
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_UP_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->AnimStateDispatch(ENEMY_ANIM_CC_POKE_UP_TO_DOWN);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_CROUCH_COVER_IDLE);
    }
}

// The four animations of a lean out of a duck: out, firing, aiming, back.
struct CovDuckLean {
    std::int32_t out;
    std::int32_t shoot;
    std::int32_t aim;
    std::int32_t back;
};

// The lean-out and shot from a duck: to the right, the left or up.
void CovPopOutOfDuck(Cenemy1 *e, cover *c, const CovSpot &spot) {
    static const CovDuckLean kRight = {ENEMY_ANIM_DUCK_TO_LEAN_RIGHT, ENEMY_ANIM_DUCK_RIGHT_SHOOT,
                                       ENEMY_ANIM_DUCK_RIGHT_IDLE, ENEMY_ANIM_LEAN_RIGHT_TO_DUCK};
    static const CovDuckLean kLeft = {ENEMY_ANIM_DUCK_TO_LEAN_LEFT, ENEMY_ANIM_DUCK_LEFT_SHOOT, ENEMY_ANIM_DUCK_LEFT_IDLE,
                                      ENEMY_ANIM_LEAN_LEFT_TO_DUCK};
    static const CovDuckLean kUp = {ENEMY_ANIM_DUCK_TO_LEANUP, ENEMY_ANIM_LEANUP_SHOOT, ENEMY_ANIM_LEANUP_IDLE,
                                    ENEMY_ANIM_LEAUP_TO_DUCK};
    const CovDuckLean *lean = spot.kind == COVER_SPOT_RIGHT  ? &kRight
                              : spot.kind == COVER_SPOT_LEFT ? &kLeft
                              : spot.kind == COVER_SPOT_TOP  ? &kUp
                                                             : nullptr;
    if (lean == nullptr) {
        return;
    }
    e->AnimStateDispatch(lean->out);
    e->WaitForAnimEnd();
    e->AnimStateDispatch(lean->shoot);
    if (spot.kind == COVER_SPOT_LEFT) {
        e->WaitForBlend();
    }
    CovRecordMuzzle(e, c, spot);
    CovBurst(e);
    e->AnimStateDispatch(lean->aim);
    e->WatchTargetPoint();
    CovTurnToCoverInMode(e);
    e->AnimStateDispatch(lean->back);
    e->WaitForAnimEnd();
    e->AnimStateDispatch(ENEMY_ANIM_DUCK_IDLE);
}

// The poke out and shot from stand cover, at either side: a hero unseen
// for a while is waited for before the shot.
void CovPopOutOfStandCover(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (spot.kind != COVER_SPOT_RIGHT && spot.kind != COVER_SPOT_LEFT) {
        return;
    }
    const bool right = spot.kind == COVER_SPOT_RIGHT;
    e->AnimStateDispatch(right ? ENEMY_ANIM_SC_TO_POKE_RIGHT : ENEMY_ANIM_SC_TO_POKE_LEFT);
    e->WaitForAnimEnd();
    e->AnimStateDispatch(right ? ENEMY_ANIM_SC_POKE_RIGHT_SHOOT : ENEMY_ANIM_SC_POKE_LEFT_SHOOT);
    e->WaitForAnimEnd();
    CovRecordMuzzle(e, c, spot);
    CovWaitOrBurst(e);
    e->AnimStateDispatch(right ? ENEMY_ANIM_SC_POKE_RIGHT_TO_WALL_IDLE : ENEMY_ANIM_SC_POKE_LEFT_TO_WALL_IDLE);
    e->WaitForAnimEnd();
    e->AnimStateDispatch(ENEMY_ANIM_SC_WALL_IDLE);
}

// The lean round the wall's end and shot from flat cover. The way back from
// the left lean does not wait for its end.
void CovPopOutOfFlatCover(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (spot.kind == COVER_SPOT_RIGHT) {
        e->AnimStateDispatch(ENEMY_ANIM_F_COVER_RIGHT_IDLE);
        e->WaitForBlend();
        e->PlayAnim(ENEMY_ANIM_F_COVER_RIGHT_TO_LEAN_RIGHT);
        e->WaitForAnimEnd();
        e->PlayAnim(ENEMY_ANIM_LEAN_RIGHT_IDLE);
        e->WaitForBlend();
        CovRecordMuzzle(e, c, spot);
        if (EnemySawHeroRecently(e)) {
            e->PlayAnim(ENEMY_ANIM_LEAN_RIGHT_SHOOT);
            CovBurst(e);
        }
        e->PlayAnim(ENEMY_ANIM_LEAN_RIGHT_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->PlayAnim(ENEMY_ANIM_LEAN_RIGHT_TO_F_COVER_RIGHT);
        e->WaitForAnimEnd();
        e->PlayAnim(ENEMY_ANIM_F_COVER_RIGHT_IDLE);
    } else if (spot.kind == COVER_SPOT_LEFT) {
        e->AnimStateDispatch(ENEMY_ANIM_F_COVER_LEFT_IDLE);
        e->WaitForBlend();
        e->PlayAnim(ENEMY_ANIM_F_COVER_LEFT_TO_LEAN_LEFT);
        e->WaitForAnimEnd();
        e->PlayAnim(ENEMY_ANIM_LEAN_LEFT_IDLE);
        e->WaitForBlend();
        CovRecordMuzzle(e, c, spot);
        if (EnemySawHeroRecently(e)) {
            e->PlayAnim(ENEMY_ANIM_LEAN_LEFT_SHOOT);
            CovBurst(e);
        }
        e->PlayAnim(ENEMY_ANIM_LEAN_LEFT_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->PlayAnim(ENEMY_ANIM_LEAN_LEFT_TO_F_COVER_LEFT);
        e->PlayAnim(ENEMY_ANIM_F_COVER_LEFT_IDLE);
    }
}

// From an open point the enemy walks out to the side spot, fires there for
// two seconds and runs back to the point.
void CovPopOutOfOpenPoint(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (spot.kind != COVER_SPOT_RIGHT && spot.kind != COVER_SPOT_LEFT) {
        return;
    }
    e->GoToPoint(&spot.point, 0, &e->targetPoint);
    CovRecordMuzzle(e, c, spot);
    float t = e->FaceHeroAndPlay(0, 2.0f);
    e->AnimStateDispatch(ENEMY_ANIM_STANCE);
    while (t < 2.0f) {
        TaskYield();
        t += FrameTime;
    }
    e->AnimStateDispatch(ENEMY_ANIM_RUNBACK);
    e->GoToPoint(c->StandPoint(), 0, nullptr);
}

// From a low point the enemy crouches at a side spot and fires, or ducks
// and rises over the top to fire.
void CovPopOutOfLowPoint(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (spot.kind == COVER_SPOT_RIGHT || spot.kind == COVER_SPOT_LEFT) {
        e->crouched = true;
        e->GoToPoint(&spot.point, 0, &e->targetPoint);
        CovRecordMuzzle(e, c, spot);
        e->AnimStateDispatch(ENEMY_ANIM_C_IDLE);
        CovBurst(e);
    } else if (spot.kind == COVER_SPOT_TOP) {
        e->PlayAnim(ENEMY_ANIM_CROUCH_TO_DUCK_IDLE);
        e->WaitForAnimEnd();
        e->PlayAnim(ENEMY_ANIM_DUCK_IDLE);
        e->WaitForBlend();
        e->PlayAnim(ENEMY_ANIM_DUCK_TO_LEANUP);
        e->WaitForAnimEnd();
        e->AnimStateDispatch(ENEMY_ANIM_LEANUP_SHOOT);
        CovRecordMuzzle(e, c, spot);
        CovBurst(e);
        e->AnimStateDispatch(ENEMY_ANIM_LEANUP_IDLE);
        e->WatchTargetPoint();
        CovTurnToCoverInMode(e);
        e->PlayAnim(ENEMY_ANIM_LEAUP_TO_DUCK);
        e->WaitForAnimEnd();
        e->PlayAnim(ENEMY_ANIM_DUCK_IDLE);
        e->WaitForBlend();
        e->PlayAnim(ENEMY_ANIM_DUCK_TO_CROUCH);
        e->PlayAnim(ENEMY_ANIM_LEAUP_TO_DUCK);
        e->AnimStateDispatch(ENEMY_ANIM_C_IDLE);
    }
}

// Lying at prone cover the enemy fires only at a hero sensed lately, then
// lies watching.
void CovFireFromProneCover(Cenemy1 *e, cover *c, const CovSpot &spot) {
    if (EnemySawHeroRecently(e)) {
        e->AnimStateDispatch(ENEMY_ANIM_PRONE_SHOOT);
        e->WaitForBlend();
        CovRecordMuzzle(e, c, spot);
        CovBurst(e);
    }
    e->PlayAnim(ENEMY_ANIM_PRONE_IDLE);
    e->WatchTargetPoint();
    e->PlayAnim(ENEMY_ANIM_PRONE_IDLE);
}

// The lean-out and shot of one cover kind at one firing spot.
void CovPopOutSequence(Cenemy1 *e, cover *c, CoverKind kind, const CovSpot &spot) {
    switch (kind) {
    case CoverKind::CrouchCover:
        CovPopOutOfCrouchCover(e, c, spot);
        return;
    case CoverKind::Duck:
        CovPopOutOfDuck(e, c, spot);
        return;
    case CoverKind::StandCover:
        CovPopOutOfStandCover(e, c, spot);
        return;
    case CoverKind::FlatCover:
        CovPopOutOfFlatCover(e, c, spot);
        return;
    case CoverKind::OpenPoint:
        CovPopOutOfOpenPoint(e, c, spot);
        return;
    case CoverKind::LowPoint:
        CovPopOutOfLowPoint(e, c, spot);
        return;
    case CoverKind::FirePoint:
        e->FaceHeroAndPlay(0, 2.0f);
        return;
    case CoverKind::ProneCover:
        CovFireFromProneCover(e, c, spot);
        return;
    case CoverKind::None:
        return;
    }
}

// A look from the head toward the target point.
void CovLook(Cenemy1 *enemy) {
    Vector3 seen;
    const Vector3 head = enemy->GetHeadPoint();
    enemy->CanSeeHero(head, &seen);
}

// A peek: out, a look while out, back, and the idle posture (dispatched
// through the posture change, or played at once).
void CovLeanAndLook(Cenemy1 *e, std::int32_t out, std::int32_t back, std::int32_t idle, bool dispatchIdle) {
    e->AnimStateDispatch(out);
    e->WaitForAnimEnd();
    CovLook(e);
    e->AnimStateDispatch(back);
    e->WaitForAnimEnd();
    if (dispatchIdle) {
        e->AnimStateDispatch(idle);
    } else {
        e->PlayAnim(idle);
    }
}

// A peek from crouch cover: out at the side or up, and on the way back
// down, halfway, a look.
void CovPeekFromCrouchCover(Cenemy1 *e, std::int32_t spotKind) {
    std::int32_t out = 0;
    std::int32_t back = 0;
    if (spotKind == COVER_SPOT_RIGHT) {
        out = ENEMY_ANIM_CC_TO_POKE_RIGHT;
        back = ENEMY_ANIM_CC_POKE_RIGHT_TO_CC_IDLE;
    } else if (spotKind == COVER_SPOT_LEFT) {
        out = ENEMY_ANIM_CC_CC_TO_POKE_LEFT;
        back = ENEMY_ANIM_CC_POKE_LEFT_TO_CC_IDLE;
    } else if (spotKind == COVER_SPOT_TOP) {
        out = ENEMY_ANIM_CC_POKE_UP;
        back = ENEMY_ANIM_CC_POKE_UP_TO_DOWN;
    } else {
        return;
    }
    e->AnimStateDispatch(out);
    e->WaitForAnimEnd();
    e->AnimStateDispatch(back);
    e->WaitForAnimHalf();
    CovLook(e);
    e->AnimStateDispatch(ENEMY_ANIM_CROUCH_COVER_IDLE);
}

// The four steps of a blind fire over or round the cover: out, firing,
// back, and the posture it ends in.
struct CovBlindFire {
    std::int32_t out;
    std::int32_t shoot;
    std::int32_t back;
    std::int32_t home;
};

// The blind fire of a duck or flat cover at the spot kind; null for a spot
// it has none at.
const CovBlindFire *CovBlindFireAt(CoverKind kind, std::int32_t spotKind) {
    static const CovBlindFire kDuckRight = {ENEMY_ANIM_DUCK_TO_C_BLINDFIRE_RIGHT, ENEMY_ANIM_C_BLINDFIRE_RIGHT_SHOOT,
                                            ENEMY_ANIM_C_BLINDFIRE_RIGHT_TO_DUCK, ENEMY_ANIM_DUCK_IDLE};
    static const CovBlindFire kDuckLeft = {ENEMY_ANIM_DUCK_TO_C_BLINDFIRE_LEFT, ENEMY_ANIM_C_BLINDFIRE_LEFT_SHOOT,
                                           ENEMY_ANIM_C_BLINDFIRE_LEFT_TO_DUCK, ENEMY_ANIM_DUCK_IDLE};
    static const CovBlindFire kDuckTop = {ENEMY_ANIM_DUCK_TO_C_BLINDFIRE_MID, ENEMY_ANIM_C_BLINDFIRE_MID_SHOOT,
                                          ENEMY_ANIM_C_BLINDFIRE_MID_TO_DUCK, ENEMY_ANIM_DUCK_IDLE};
    static const CovBlindFire kFlatRight = {ENEMY_ANIM_F_COVER_RIGHT_TO_S_BLINDFIRE_RIGHT,
                                            ENEMY_ANIM_S_BLINDFIRE_RIGHT_SHOOT,
                                            ENEMY_ANIM_S_BLINDFIRE_RIGHT_TO_F_COVER_RIGHT, ENEMY_ANIM_F_COVER_RIGHT_IDLE};
    static const CovBlindFire kFlatLeft = {ENEMY_ANIM_F_COVER_LEFT_TO_S_BLINDFIRE_LEFT, ENEMY_ANIM_S_BLINDFIRE_LEFT_SHOOT,
                                           ENEMY_ANIM_S_BLINDFIRE_LEFT_TO_F_COVER_LEFT, ENEMY_ANIM_F_COVER_LEFT_IDLE};
    const bool duck = kind == CoverKind::Duck;
    switch (spotKind) {
    case COVER_SPOT_RIGHT: return duck ? &kDuckRight : &kFlatRight;
    case COVER_SPOT_LEFT: return duck ? &kDuckLeft : &kFlatLeft;
    case COVER_SPOT_TOP: return duck ? &kDuckTop : nullptr;
    default: return nullptr;
    }
}

} // namespace

// --- cover kinds and the idle posture ---

CoverKind Cenemy1::GetCoverKind() const {
    const cover *c = CovHeldCover(this);
    if (c == nullptr) {
        return CoverKind::None;
    }
    const CoverKind kind = c->Kind();
    if (coverMode == COVER_SHIELD_BEHIND) {
        // The target stands behind the cover line: the cover hides nothing,
        // and the enemy fights from beside it.
        if (kind >= CoverKind::StandCover && kind <= CoverKind::OpenPoint) {
            return CoverKind::OpenPoint;
        }
        if (kind <= CoverKind::LowPoint) {
            return CoverKind::LowPoint;
        }
    }
    return kind;
}

std::int32_t Cenemy1::CoverIdleAnim(CoverKind kind) const {
    switch (kind) {
    case CoverKind::CrouchCover: return ENEMY_ANIM_CROUCH_COVER_IDLE;
    case CoverKind::Duck: return ENEMY_ANIM_DUCK_IDLE;
    case CoverKind::StandCover: return ENEMY_ANIM_SC_WALL_IDLE;
    case CoverKind::FlatCover:
        // Flat against the wall on the side it leaned to last; else at
        // attention before it.
        if (CurrentAnimationKind() == AnimStateFlatCoverLeft) {
            return ENEMY_ANIM_F_COVER_LEFT_IDLE;
        }
        return CurrentAnimationKind() == AnimStateFlatCoverRight ? ENEMY_ANIM_F_COVER_RIGHT_IDLE : ENEMY_ANIM_ATTN_IDLE;
    case CoverKind::LowPoint: return ENEMY_ANIM_C_IDLE;
    case CoverKind::ProneCover: return ENEMY_ANIM_PRONE_IDLE;
    default: return ENEMY_ANIM_STANCE;
    }
}

bool Cenemy1::IsClipEmpty() const { return weapon != nullptr && weapon->GetRounds() <= 0; }

bool Cenemy1::HiddenAtCover() const { return coverPoint != nullptr && inCover && coverMode == COVER_SHIELD_HIDDEN; }

float Cenemy1::FaceHeroAndPlay(std::int32_t word, float extra) {
    const Vector3 hero = HeroModelPosition();
    FaceIfNeeded(&hero, &position);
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
    if (c->Kind() == CoverKind::ProneCover) {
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
    CovSpot spot;
    if (!CovPickSpot(c, &spot)) {
        return;
    }
    CovPopOutSequence(this, c, GetCoverKind(), spot);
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
    CovSpot spot;
    if (!CovPickSpot(c, &spot)) {
        return 0;
    }
    switch (GetCoverKind()) {
    case CoverKind::CrouchCover:
        CovPeekFromCrouchCover(this, spot.kind);
        break;
    case CoverKind::Duck:
        if (spot.kind == COVER_SPOT_RIGHT) {
            CovLeanAndLook(this, ENEMY_ANIM_DUCK_TO_PEEK_RIGHT, ENEMY_ANIM_PEEK_RIGHT_TO_DUCK, ENEMY_ANIM_DUCK_IDLE, true);
        } else if (spot.kind == COVER_SPOT_LEFT) {
            CovLeanAndLook(this, ENEMY_ANIM_DUCK_TO_PEEK_LEFT, ENEMY_ANIM_PEEK_LEFT_TO_DUCK, ENEMY_ANIM_DUCK_IDLE, true);
        } else if (spot.kind == COVER_SPOT_TOP) {
            CovLeanAndLook(this, ENEMY_ANIM_DUCK_TO_PEEK_UP, ENEMY_ANIM_PEEK_UP_TO_DUCK, ENEMY_ANIM_DUCK_IDLE, true);
        }
        break;
    case CoverKind::FlatCover:
        if (spot.kind == COVER_SPOT_RIGHT) {
            CovLeanAndLook(this, ENEMY_ANIM_F_COVER_RIGHT_TO_PEEK_RIGHT, ENEMY_ANIM_PEEK_RIGHT_TO_F_COVER_RIGHT,
                           ENEMY_ANIM_F_COVER_RIGHT_IDLE, false);
        } else if (spot.kind == COVER_SPOT_LEFT) {
            CovLeanAndLook(this, ENEMY_ANIM_F_COVER_LEFT_TO_PEEK_LEFT, ENEMY_ANIM_PEEK_LEFT_TO_F_COVER_LEFT,
                           ENEMY_ANIM_F_COVER_LEFT_IDLE, false);
        }
        break;
    case CoverKind::LowPoint:
        if (spot.kind == COVER_SPOT_TOP) {
            AnimStateDispatch(ENEMY_ANIM_STANCE);
            CovLook(this);
            AnimStateDispatch(ENEMY_ANIM_C_IDLE);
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
    CovSpot spot;
    if (!CovPickSpot(c, &spot)) {
        return 0;
    }
    const CoverKind kind = GetCoverKind();
    switch (kind) {
    case CoverKind::Duck:
    case CoverKind::FlatCover:
        if (const CovBlindFire *fire = CovBlindFireAt(kind, spot.kind)) {
            AnimStateDispatch(fire->out);
            WaitForAnimEnd();
            AnimStateDispatch(fire->shoot);
            FireBurst(0, CovRandom(), 1);
            AnimStateDispatch(fire->back);
            WaitForAnimEnd();
            PlayAnim(fire->home);
        }
        return 1;
    case CoverKind::StandCover:
    case CoverKind::OpenPoint:
    case CoverKind::LowPoint: {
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
                    if (GetCoverKind() != CoverKind::FirePoint) {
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
        if (suppress == 0 && GetCoverKind() != CoverKind::FirePoint) {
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
