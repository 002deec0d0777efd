// The actions that interrupt an enemy: flinching at a hit, taking up the
// gun, the flashbang stun and dying (with the fall of an enemy killed on a
// rope). Each runs as the enemy's only script task and ends it itself; no
// local here owns anything across a yield.
#include <cmath>

#include "animcontroller.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "crc32table.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gamesound.h"
#include "grenade.h"
#include "heroface.h"
#include "wrapangle.h"
#include "rzphanim.h"
#include "scripttask.h"
#include "shadowsystem.h"
#include "stationaryweapon.h"

namespace {

constexpr std::int32_t kDroppedGrenadeType = 14;
constexpr float kDroppedGrenadeFuse = 3.0f;
constexpr float kShortWaitSeconds = 0.2f;
constexpr float kDeathCullRadiusScale = 1.6f;
constexpr std::uint32_t kStairsFlag = 0x80000000u;
constexpr float kStunLoopSeconds = 4.5f;
constexpr float kTowerDrop = -20.0f;
constexpr float kHighestRise = 12.0f;
constexpr float kSlideRate = 1.6f;
// Frames a fall may last before it is taken as landed (no ground below).
constexpr int kLongestFallFrames = 600;

enum : std::int32_t {
    kAnimDuckIdle = 61,
    kAnimCeasefireLoop = 128,
    kAnimGunAttach = 155,
    kAnimTowerFall1 = 215,
    kAnimTowerFall2 = 216,
    kAnimTowerFall3 = 217,
};

// The variant counters every enemy shares for the whole run.
int stunVariant = 0;
int bodyDeaths = 0;
int chestDeaths = 0;
int headDeaths = 0;

std::uint32_t manDownId = 0;

// The body's clip, or null when its slot shows none.
bool ShowsClip(const AnimController *c) {
    return c != nullptr && c->currentSlot != nullptr && c->currentSlot->animation != nullptr &&
           c->mainSkeleton != nullptr && c->mainSkeleton->interpolator != nullptr &&
           c->mainSkeleton->interpolator->clip != nullptr;
}

// Whether the playing animation has ended; a body without a clip has
// nothing to wait for.
bool AnimDone(const Cenemy1 *enemy) {
    return !ShowsClip(enemy->BodyAnimation()) || enemy->IsAnimEnding() != 0;
}

Vector3 BonePoint(const Cenemy1 *enemy, int bone) {
    if (const RzAffineMatrix *m = EnemyBodyBoneMatrix(enemy->BodySlot(), EnemyBoneNames[bone])) {
        return {m->pos.x, m->pos.y, m->pos.z};
    }
    // Without a skeleton: fixed heights over the feet.
    const float height = bone == ENEMY_BONE_HEAD ? 15.0f : bone == ENEMY_BONE_SPINE1 ? 10.0f : 12.0f;
    return {enemy->position.x, enemy->position.y + height, enemy->position.z};
}

constexpr int kBoneSpine3 = 9;

// The ids unsubscribed when an enemy dies: what comrades and the hero say.
const char *const kDeathDroppedNames[] = {"ImRunningToCover", "Engage", "ISeeHim", "ManDown", "HeroBashing",
                                          "HeroIsDead", "Flashbang_Boom", "shit!"};

} // namespace

void EnemyResetDeathVariants() {
    stunVariant = 0;
    bodyDeaths = 0;
    chestDeaths = 0;
    headDeaths = 0;
}

std::int32_t EnemyDeathAnimation(std::int32_t hit, bool *box) {
    *box = true;
    switch (hit) {
    case 47:
    case 48:
    case 49:
    case 51:
    case 138:
        *box = false;
        return ENEMY_ANIM_SPLAT_TWITCH;
    case 167:
    case 217:
        *box = false;
        return hit;
    case 52:
        return 53;
    case 189:
    case 190:
    case 191:
        return hit + 20;
    case 192:
    case 193:
    case 194:
        return hit + 20;
    case 196:
    case 197:
    case ENEMY_ANIM_BLAST_DEATH_A:
    case ENEMY_ANIM_BLAST_DEATH_B:
        return hit;
    case 185: {
        headDeaths = headDeaths >= 2 ? 0 : headDeaths + 1;
        static const std::int32_t heads[3] = {198, 207, 199};
        return heads[headDeaths];
    }
    case 181:
    case 184: {
        static const std::int32_t chests[3] = {202, 204, 206};
        const std::int32_t pick = chests[chestDeaths % 3];
        ++chestDeaths;
        return pick;
    }
    default: {
        ++bodyDeaths;
        static const std::int32_t bodies[3] = {203, 200, 201};
        return bodies[bodyDeaths % 3];
    }
    }
}

// Waits a random moment of up to a fifth of a second, yielding at least
// once: staggers enemies struck by the same blast.
void WaitRandomShort() {
    float left = kShortWaitSeconds * RandomFloat();
    do {
        TaskYield();
        left -= FrameTime;
    } while (left > 0.0f && TaskCurrent() != 0);
}

void Cenemy1::DropThrownGrenade() {
    if (!throwingGrenade) {
        return;
    }
    throwingGrenade = false;
    Vector3 hand = position;
    if (const RzAffineMatrix *m = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_LEFT_HAND])) {
        hand = {m->pos.x, m->pos.y, m->pos.z};
    }
    --grenadeCount;
    // A live grenade is made by the main program (its tick, from the
    // reaction scripts that drop it), not on a script task's small stack.
    if (TaskCurrent() != 0) {
        grenadeDropPending = true;
        grenadeDropPoint = hand;
        return;
    }
    MakeDroppedGrenade(hand);
}

void Cenemy1::MakeDroppedGrenade(const Vector3 &at) {
    grenadeDropPending = false;
    Vector3 from = at;
    const Vector3 up = {0.0f, 1.0f, 0.0f};
    if (GrenadeCreate(kDroppedGrenadeType, &from, &up, kDroppedGrenadeFuse) == nullptr) {
        LogPrintf(LOG_WARNING, "Cenemy1 %d: no memory for the dropped grenade", static_cast<int>(enemyIndex));
    }
}

void Cenemy1::LetGoOfMountedGun() {
    if (weapon == nullptr || weapon->IsStationary() == 0) {
        return;
    }
    static_cast<CStationaryWeapon *>(weapon)->Release();
    weapon = nullptr;
    weaponType = kEnemyNoWeapon;
}

void Cenemy1::HitReactionScript() {
    if (bodySlot == nullptr) {
        actionRunning = false;
        TaskExit(&taskHandle);
        return;
    }
    LetGoOfMountedGun();
    actionRunning = true;
    if ((groundSurface & kStairsFlag) != 0) {
        velocity = {0.0f, 0.0f, 0.0f};
    } else {
        pushed = true;
    }
    collides = true;
    const std::int32_t remembered = CurrentAnimId();
    DropThrownGrenade();
    AnimStateDispatch(hitAnimation);
    animSpeed = 1.0f;
    WaitForAnimHalf();
    actionRunning = false;
    pushed = false;
    ResetMovement();
    AnimStateDispatch(remembered);
    TaskYield();
    TaskExit(&taskHandle);
}

void Cenemy1::AttachWeaponAction() {
    actionRunning = true;
    ArmWeapon();
    AnimStateDispatch(kAnimGunAttach);
    WaitForAnimEnd();
    actionRunning = false;
    TaskYield();
    TaskExit(&taskHandle);
}

void Cenemy1::StunnedReaction() {
    LetGoOfMountedGun();
    actionRunning = true;
    pushed = true;
    collides = true;
    const int variant = stunVariant;
    stunVariant = stunVariant >= 2 ? 0 : stunVariant + 1;
    const std::int32_t first = 168 + 3 * variant;
    // The flash and the blinding leave the finger on the trigger; the bang
    // does not, and an unarmed enemy has nothing to fire.
    const bool firesBlind = variant != 1 && weaponType != kEnemyNoWeapon && weaponType != kEnemyLostWeapon;
    DropThrownGrenade();
    WaitRandomShort();
    AnimStateDispatch(first);
    animSpeed = 1.0f + 0.1f * (RandomFloat() - 0.5f);
    WaitForBlend();
    while (TaskCurrent() != 0 && !AnimDone(this)) {
        contactTime = 0.0f;
        TaskYield();
    }
    AnimStateDispatch(first + 1);
    for (float left = kStunLoopSeconds; left > 0.0f && TaskCurrent() != 0; left -= FrameTime) {
        contactTime = 0.0f;
        if (firesBlind && (weapon == nullptr || !IsClipEmpty())) {
            ShootAtTarget(0.0f, 1.0f);
        }
        TaskYield();
    }
    AnimStateDispatch(first + 2);
    WaitForBlend();
    while (TaskCurrent() != 0 && !AnimDone(this)) {
        contactTime = 0.0f;
        TaskYield();
    }
    actionRunning = false;
    pushed = false;
    ResetMovement();
    AnimStateDispatch(weaponType == kEnemyLostWeapon ? kAnimCeasefireLoop : kAnimDuckIdle);
    WaitForBlend();
    ReactToStimulus(ENEMY_STIMULUS_STUN_OVER, nullptr);
    TaskYield();
    TaskExit(&taskHandle);
}

void Cenemy1::FallToDeath() {
    AnimStateDispatch(kAnimTowerFall2);
    grounded = false;
    int slowFrames = 0;
    for (int frame = 0; frame < kLongestFallFrames && bodySlot != nullptr && slowFrames < 11; ++frame) {
        const float dt = FrameTime;
        velocity.y -= dt * 9.8f;
        Vector3 step = {dt * 9.8f * velocity.x * 0.9998f, dt * 9.8f * velocity.y, dt * 9.8f * velocity.z * 0.9998f};
        const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
        int parts = 1;
        if (speedSquared > 40000.0f) {
            const float scale = 200.0f / std::sqrt(speedSquared);
            velocity = {velocity.x * scale, velocity.y * scale, velocity.z * scale};
            parts = 161;
        } else if (speedSquared > 1.25f) {
            parts = 1 + static_cast<int>(0.8f * std::sqrt(speedSquared));
        }
        const float startY = position.y;
        bool landed = false;
        for (int k = 0; k < parts && !landed; ++k) {
            const Vector3 previous = position;
            Vector3 next = {position.x + step.x / static_cast<float>(parts),
                            position.y + step.y / static_cast<float>(parts),
                            position.z + step.z / static_cast<float>(parts)};
            const Vector3 sub = {next.x - previous.x, next.y - previous.y, next.z - previous.z};
            if (Move(&next, &previous, &sub, 0.4f * 5.0f, 1.0f, nullptr, true, dt) != 0) {
                position = next;
            } else {
                landed = true;
            }
            if (grounded && collides) {
                landed = true;
            }
        }
        if (startY - position.y < 0.1f) {
            ++slowFrames;
        }
        UpdateBody(dt);
        TaskYield();
        if (landed) {
            break;
        }
    }
    const Vector3 top = {position.x, position.y + 15.0f, position.z};
    const Vector3 bottom = {position.x, position.y - 25.0f, position.z};
    const CollWorldHit ground = CollWorldLineHit(&top, &bottom, 0xFFFFFFFFu);
    if (ground.hit) {
        position = ground.point;
    }
    // The landing plays out with the body advanced here: a dying enemy's
    // update only resumes this task, so a plain wait for the blend would
    // never see it end.
    AnimStateDispatch(kAnimTowerFall3);
    while (TaskCurrent() != 0 && !AnimDone(this)) {
        animSpeed = 1.0f;
        UpdateBody(FrameTime);
        TaskYield();
    }
}

void Cenemy1::DeathScript() {
    const Vector3 head = bodySlot != nullptr ? BonePoint(this, ENEMY_BONE_HEAD) : position;
    if (deathEventId != 0) {
        Vector3 sent = head;
        SendGameEventAt(&deathEventId, &sent, ToRzV3d(sent));
    }
    // The falling body reaches further than the standing one: its view
    // test widens so that it is not culled while part of it shows.
    EnemyBodySetCullRadiusScale(bodySlot, kDeathCullRadiusScale);
    EnemyBodySetShadowMode(bodySlot, SHADOW_MODE_FALLING);
    for (const char *name : kDeathDroppedNames) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        UnsubscribeGameEvent(this, &id);
    }
    // The dead body no longer stands in anyone's line of fire.
    answersLineOfFire = false;
    DropWeapons();
    if (EnemySoundEnabled() && speechHandle != -1) {
        StopSound(speechHandle);
        speechHandle = -1;
    }
    actionRunning = true;
    collides = true;
    animSpeed = 1.0f;
    DropThrownGrenade();
    if (rope != nullptr) {
        // The body falls from the rope: its weight leaves the rope with it.
        LetGoOfRope();
        while (TaskCurrent() != 0 && !AnimDone(this)) {
            animSpeed = 1.0f;
            UpdateBody(FrameTime);
            TaskYield();
        }
        FallToDeath();
        actionRunning = false;
        state = ENEMY_STATE_SETTLING;
        EnemyBodySetShadowMode(bodySlot, SHADOW_MODE_LYING);
        ++TheEnemies.deadBodies;
        TaskExit(&taskHandle);
        return;
    }
    bool withBox = false;
    const std::int32_t death = EnemyDeathAnimation(hitAnimation, &withBox);
    bool blast = death == ENEMY_ANIM_BLAST_DEATH_A || death == ENEMY_ANIM_BLAST_DEATH_B;
    AnimStateDispatch(death);
    const Vector3 start = position;
    Vector3 end = start;
    if (death != ENEMY_ANIM_SPLAT_TWITCH) {
        end = {end.x + 30.0f * velocity.x, end.y + 30.0f * velocity.y, end.z + 30.0f * velocity.z};
    }
    float endHeading = heading;
    float lift = 0.0f;
    if (deathFall) {
        blast = false;
    } else if (blast) {
        lift = std::fmin(std::fmax(4.0f * (end.y - start.y), 0.0f), 100.0f);
    }
    const Vector3 *box = withBox ? EnemyDeathBox(death) : nullptr;
    if (box != nullptr) {
        const Vector3 bones[3] = {BonePoint(this, ENEMY_BONE_HEAD), BonePoint(this, ENEMY_BONE_SPINE1),
                                  BonePoint(this, kBoneSpine3)};
        restingGround = FitDeathPlacement(bones, &end, &endHeading, box);
    } else {
        // No box to fit: the body still ends on the ground under its end
        // point, sought from above where it starts, so that a body killed in
        // the air comes down and one carried below a floor stays on it.
        const Vector3 over = {end.x, std::fmax(start.y, end.y), end.z};
        restingGround = EnemyGroundBelow(over);
        if (restingGround.hit) {
            end.y = restingGround.point.y;
        }
    }
    restingGroundSought = true;
    Vector3 offset = {end.x - start.x, end.y - start.y, end.z - start.z};
    state = ENEMY_STATE_DYING;
    if (offset.y > kHighestRise) {
        offset.y = 0.0f;
    }
    if (offset.y < kTowerDrop) {
        if (const Vector3 *tower = EnemyDeathBox(kAnimTowerFall1)) {
            const Vector3 here[3] = {position, position, position};
            restingGround = FitDeathPlacement(here, &end, &endHeading, tower);
            offset = {end.x - start.x, end.y - start.y, end.z - start.z};
        }
        if (offset.x != 0.0f || offset.z != 0.0f) {
            endHeading = std::atan2(offset.x, offset.z);
        }
        float verticalSpeed = 0.0f;
        if (blast) {
            AnimStateDispatch(ENEMY_ANIM_BLAST_DEATH_B);
            verticalSpeed = 3.0f;
        } else {
            AnimStateDispatch(kAnimTowerFall1);
        }
        float u = 0.0f;
        const float startHeading = heading;
        const float targetY = start.y + offset.y;
        for (int frame = 0; position.y > targetY && frame < kLongestFallFrames && TaskCurrent() != 0; ++frame) {
            const float dt = FrameTime;
            if (AnimDone(this)) {
                const std::int32_t now = CurrentAnimId();
                if (now == kAnimTowerFall1) {
                    AnimStateDispatch(kAnimTowerFall2);
                } else if (now == ENEMY_ANIM_BLAST_DEATH_A || now == ENEMY_ANIM_BLAST_DEATH_B) {
                    AnimStateDispatch(now == ENEMY_ANIM_BLAST_DEATH_A ? ENEMY_ANIM_BLAST_DEATH_B : ENEMY_ANIM_BLAST_DEATH_A);
                }
            }
            if (u < 0.2f) {
                position.x = start.x + offset.x * 5.0f * u;
                position.z = start.z + offset.z * 5.0f * u;
                heading = WrapAngle(heading + dt * WrapAngle(endHeading - startHeading));
                u += dt;
            } else {
                position.x = start.x + offset.x;
                position.z = start.z + offset.z;
                position.y = std::fmax(position.y + dt * verticalSpeed * 20.0f, targetY);
                verticalSpeed -= dt * 9.8f;
            }
            animSpeed = 1.0f;
            UpdateBody(dt);
            TaskYield();
        }
        position.y = std::fmin(position.y, targetY);
        AnimStateDispatch(kAnimTowerFall3);
        while (TaskCurrent() != 0 && !AnimDone(this)) {
            UpdateBody(FrameTime);
            TaskYield();
        }
    } else {
        float rate = kSlideRate;
        if (blast && lift > 0.0f) {
            rate = std::fmin(0.8f / (lift * 0.010204081f), kSlideRate);
            animSpeed = rate;
        }
        const float startHeading = heading;
        const float turn = WrapAngle(endHeading - startHeading);
        float u = 0.0f;
        for (int frame = 0; TaskCurrent() != 0 && frame < kLongestFallFrames; ++frame) {
            const float dt = FrameTime;
            if (u < 1.0f) {
                const float rise = (0.25f - (0.5f - u) * (0.5f - u)) * lift;
                position = {start.x + offset.x * u, start.y + offset.y * u + rise, start.z + offset.z * u};
                heading = WrapAngle(heading + rate * dt * turn);
                u += rate * dt;
            }
            if (u >= 1.0f) {
                position = {start.x + offset.x, start.y + offset.y, start.z + offset.z};
                if (AnimDone(this)) {
                    break;
                }
            }
            UpdateBody(dt);
            TaskYield();
        }
    }
    if (manDownId == 0) {
        GameEventIdFromName(&manDownId, "ManDown");
    }
    SendGameEvent(&manDownId, this);
    actionRunning = false;
    TaskYield();
    state = ENEMY_STATE_SETTLING;
    EnemyBodySetShadowMode(bodySlot, SHADOW_MODE_LYING);
    ++TheEnemies.deadBodies;
    TaskExit(&taskHandle);
}
