// How harm reaches the hero: bullets and blasts tested against its proxies,
// the take-hit call of the bullet module with its damage-direction arrow,
// explosion and gun-butt damage, and its feet's step events.
#include "hero.h"

#include <cmath>

#include "bacamera.h"
#include "baframe.h"
#include "bulletmessage.h"
#include "bulletprobes.h"
#include "collgeometry.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamesound.h"
#include "gameutilities.h"
#include "gameoptions.h"
#include "gamerandom.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "proxyclump.h"
#include "screenefx.h"
#include "surfacelist.h"
#include "weapondef.h"

namespace {

// The surface word a bullet claims when it stops in the hero: type 0 with
// the flag that marks a character hit.
const std::uint16_t kHeroHitSurfaceFlags = 0x400;
// The cylinder a line-of-fire probe must miss: radius² and height.
const float kFriendlyFireRadiusSquared = 163.84f;
const float kFriendlyFireHeight = 25.0f;
// A probe closer than this (squared) to its shooter does not count.
const float kFriendlyFireNearSquared = 400.0f;
// The sphere around a shot's origin that must be off screen for an arrow.
const float kArrowSphereRadius = 10.0f;
// The codes of "iMsgStartArrow": where the shot came from.
const std::int32_t kArrowLeft = 1;
const std::int32_t kArrowRight = 2;
const std::int32_t kArrowBehind = 4;
const std::int32_t kArrowTop = 8;
// The gun-butt hit on the hero: its animation, its share of health, its push.
const int kHitBackAnim = 230;
const float kMeleeDamageShare = 0.25f;
const float kMeleeLift = 0.02f;
const float kMeleePushScale = 250.0f;
// Bones that a shot may touch without harm while the hero blind-fires from
// cover (arms, hands, head, legs).
bool BlindFireSparesBone(int bone) { return bone == 9 || bone == 10 || bone == 13 || bone == 16 || bone >= 19; }

std::uint32_t scopePainId = 0;
std::uint32_t startArrowId = 0;

float DamageScale() { return 1.0f + static_cast<float>(GameOptions.hardDifficulty); }

// Sends an event whose id is looked up on first use.
void SendNamedEvent(std::uint32_t *id, const char *name, void *data) {
    if (*id == 0) {
        GameEventIdFromName(id, name);
    }
    SendGameEvent(id, data);
}

} // namespace

int hero::HitOnProxies(const BulletMessage *message, ShotHit *hit) {
    const int r = proxies ? TestBulletAgainstProxies(message, proxies, hit) : 0;
    if (r == 2 && message->live && hit) {
        int bone = HERO_BONE_COUNT;
        for (int i = 0; i < HERO_BONE_COUNT; ++i) {
            if (boneIds[i] == hit->hitPart) {
                bone = i;
                break;
            }
        }
        if (HeroIsBlindFiring(this) && bone < HERO_BONE_COUNT && BlindFireSparesBone(bone)) {
            return 1;
        }
    }
    return r;
}

ShotHit hero::AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) {
    if (shot.shooter == this) {
        return nearest;
    }
    ShotHit hit = nearest;
    if (question == SHOT_QUESTION_LINE_OF_FIRE) {
        const Vector3 base = HeroModelPosition();
        Vector3 offset = {};
        if (CollSegmentNearCylinder(&shot.start, &shot.end, &base, kFriendlyFireRadiusSquared, kFriendlyFireHeight,
                                    &offset)) {
            const Vector3 closest = base + offset;
            const float distanceSquared = (closest - shot.start).LengthSquared();
            const float fraction = shot.length > 0.0f ? std::sqrt(distanceSquared) / shot.length : 0.0f;
            if (fraction < hit.fraction && distanceSquared > kFriendlyFireNearSquared) {
                hit.fraction = fraction;
                hit.surfaceType = 0;
                hit.surfaceFlags = kHeroHitSurfaceFlags;
                hit.target = this;
            }
        }
        return hit;
    }
    const int r = HitOnProxies(&shot, &hit);
    if (r == 2) {
        hit.surfaceType = 0;
        hit.surfaceFlags = kHeroHitSurfaceFlags;
        hit.target = this;
    } else if (r == 1 && shot.live) {
        const Vector3 fromBody = shot.end - Position();
        if (fromBody.Dot(shot.end) > 0.0f) {
            hit.nearMiss = true;
        }
    }
    return hit;
}

BlastReach hero::AnswerBlast(BlastQuestion question, const BulletMessage &blast) {
    BlastReach reach;
    if (HitOnProxies(&blast, nullptr) != 2) {
        return reach;
    }
    if (question == BLAST_QUESTION_FIRST) {
        reach.hero = proxies && proxies->HasClearLineFrom(blast.end);
    } else {
        reach.hero = !blast.live;
    }
    return reach;
}

bool hero::OnBulletEvent(std::uint32_t id, void *data) {
    if (id == 0 || !data) {
        return false;
    }
    BulletMessage *message = static_cast<BulletMessage *>(data);
    if (id == bulletEvents.collision || id == bulletEvents.explosion) {
        return true;
    }
    if (id == bulletEvents.explosionFirst) {
        if (message->live && HitOnProxies(message, nullptr) == 2 && proxies && proxies->HasClearLineFrom(message->end)) {
            TakeExplosion(message);
        }
        return true;
    }
    return false;
}

ShotHit hero::TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *, int weaponType,
                      const BulletShooter *) {
    if (scopeOn) {
        SendNamedEvent(&scopePainId, "SniperScopePainEfx", nullptr);
    }
    // The bullet module hands the point the shot was fired from: an arrow
    // shows its side when it lies off screen.
    if (!noDamage && !HeroInvulnerable && controls.moveStickEnabled && origin && MainCamera) {
        const Vector3 &from = *origin;
        const RzBoundSphere sphere = {ToRzV3d(from), kArrowSphereRadius};
        if (RzCameraSphereVisibility(MainCamera, &sphere) == RZ_FRUSTUM_OUTSIDE) {
            RzV3d onPlane = {};
            const RzV3d point = ToRzV3d(from);
            std::int32_t code = 0;
            if (!ProjectToViewPlane(&onPlane, &point)) {
                code = kArrowBehind;
            } else if (onPlane.x < 0.0f) {
                code = kArrowLeft;
            } else if (onPlane.x > 1.0f) {
                code = kArrowRight;
            } else if (onPlane.y < 0.0f) {
                code = kArrowTop;
            }
            if (code) {
                SendNamedEvent(&startArrowId, "iMsgStartArrow", &code);
            }
        }
    }
    TakeDamage(WeaponGetHitFalloff(weaponType, -1.0f) * DamageScale());
    return hit;
}

void hero::TakeExplosion(const BulletMessage *message) {
    const float distance = (ChestPoint() - message->start).Length();
    if (scopeOn) {
        SendNamedEvent(&scopePainId, "SniperScopePainEfx", nullptr);
    }
    const float radius = message->Radius();
    if (!(radius > 0.0f)) {
        return;
    }
    const float r = distance / radius;
    if (r > 0.0f && r <= 1.0f) {
        TakeDamage((1.0f - r * r) * DamageScale() * WeaponGetHitFalloff(message->weaponType, -1.0f) * 10.0f);
    }
}

void hero::TakeMeleeHit(Vector3 *push, int damaging) {
    push->y += kMeleeLift;
    if (damaging) {
        TakeDamage(kMeleeDamageShare * maxHealth);
        PlaySound(soundGunbutt, Position());
        const bool standing =
            state == HERO_STATE_IDLE || state == HERO_STATE_NORMAL || state == HERO_STATE_CROUCHING;
        if (standing && animController && !(animController->blendRemaining > 0.0f)) {
            animRate = 1.0f;
            HeroPlayAnim(animController, kHitBackAnim);
        }
    } else {
        knockVelocity += *push * kMeleePushScale;
    }
}

namespace {

// The end of a burst of static: the next comes a fresh period later.
void StaticEnded(void *data) {
    hero *h = static_cast<hero *>(data);
    h->staticRunning = 0;
    h->staticTimer = 0.0f;
    h->staticPeriod = 2.0f * h->staticPeriodBase +
                      h->staticPeriodBase * h->staticPeriodSpread * (2.0f * RandomFloat() - 1.0f);
}

const int kStaticOnly = 2;

} // namespace

void hero::LowHealthStatic() {
    if (health > 0.0f && health <= lowHealthLevel) {
        if (staticTimer >= staticPeriod) {
            if (!staticRunning) {
                staticRunning = 1;
                if (!ScreenEfxStartTvStatic(staticValues[0], staticValues[1], staticValues[2], StaticEnded, this,
                                            kStaticOnly, 0)) {
                    staticRunning = 0;
                    staticTimer = 0.0f;
                }
            }
        } else {
            staticTimer += frameTime;
        }
    } else {
        staticTimer = staticPeriod;
        staticRunning = 0;
    }
    for (std::int32_t handle : footstepHandles) {
        if (handle != -1) {
            SetSoundPosition(handle, nullptr);
        }
    }
}

void hero::OnFootStep(bool right, RzFrame *foot) {
    const RzAffineMatrix *m = foot ? RzFrameWorldMatrix(foot) : nullptr;
    if (!m) {
        return;
    }
    const Vector3 at = ToVector3(m->pos);
    const unsigned type = groundSurface & 0xFFFFu;
    footstepHandles[right ? 0 : 1] = SurfaceList::PlaySound(type, 4, right ? 1 : 0, &at);
    if (SurfaceList::GetStepEffect(type) == 1) {
        Vector3 record[2] = {at, {0.0f, 1.0f, 0.0f}};
        SendGameEventAt(&hashedOnly_[2], record, m->pos);
    }
}
