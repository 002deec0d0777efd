// What enemies notice: the stimulus filter, sight and distance, gunfire and
// noise, grenade warnings.
#include <cmath>

#include "colllasthit.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "fwclock.h"
#include "fwlog.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamepi.h"
#include "gamerandom.h"
#include "aimath.h"
#include "fysxqueries.h"
#include "heroface.h"
#include "wrapangle.h"
#include "proxyclump.h"
#include "herotargeting.h"
#include "worldrenderstate.h"

// Turns what an enemy sees, hears or is aimed at into stimuli for its current strategy. The
// per-enemy sense step measures the distance to the hero and, on staggered frames, casts sight
// lines. The alert functions instead walk the enemy list and pass on gunfire, noise and grenades.
// The stimuli raised here go through one filter that applies odds, a cooldown and an optional
// delay before the strategy acts. The senses share the timer since the hero was last sensed, the
// alerted flag and the target point, so a sighting changes how later gunfire and grenades are
// judged.
int (*EnemyHeroTargetPoint)(int index, Vector3 *point) = HeroGetTargetPoint;
std::uint32_t (*EnemyClockMs)() = TickTimeMs;

namespace {

constexpr std::uint32_t kStimulusCooldownMs = 2000;
constexpr float kEyeHeight = 15.0f;
constexpr float kNearSquared = 40.0f * 40.0f;
constexpr float kMeleeSquared = 15.0f * 15.0f;
constexpr float kAllAroundSquared = 20.0f * 20.0f;
constexpr float kCloseTargetSquared = 100.0f * 100.0f;
constexpr float kWideView = kPi / 2.0f;
// Both view limits are half angles: 10 degrees to each side gives a 20 degree sweep, while the
// wide view covers the whole half circle in front.
constexpr float kNarrowView = kPi / 18.0f;  // 10 degrees
constexpr std::uint32_t kSightMask = 0x100;
constexpr int kHeroPointCount = 4;
constexpr float kGunfireDeafTime = 1.0f;     // seconds since the hero was sensed
// Kept just above the 3 s limits in SenseHero and WarnEnemiesOfGrenade, so a heard shot does not
// count as a fresh sighting there.
constexpr float kGunfireSensedCap = 3.1f;
constexpr std::uint32_t kTargetingLineFlags = 12;

Vector3 Minus(const Vector3 &a, const Vector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The enemy's eye for the distance senses: its position raised by 15.
Vector3 EyeOf(const Cenemy1 &enemy) {
    return {enemy.position.x, enemy.position.y + kEyeHeight, enemy.position.z};
}

// Where the head looks: the yaw and pitch of the head bone's at axis; an
// enemy without a posed body looks level along its heading.
void HeadFacing(const Cenemy1 &enemy, float *yaw, float *pitch) {
    if (const RzAffineMatrix *head = EnemyBodyBoneMatrix(enemy.BodySlot(), EnemyBoneNames[ENEMY_BONE_HEAD])) {
        // Both angles come from atan2 on component ratios, so the axis need not have unit length.
        const float flat = std::sqrt(head->at.x * head->at.x + head->at.z * head->at.z);
        *yaw = std::atan2(head->at.x, head->at.z);
        *pitch = std::atan2(head->at.y, flat);
        return;
    }
    *yaw = enemy.Heading();
    *pitch = 0.0f;
}

// Whether the direction from the enemy (d = enemy side − target side) lies in
// the view cone about where the head looks.
bool InViewCone(const Cenemy1 &enemy, const Vector3 &d) {
    // The same half angle limits yaw and pitch separately, so the view is a box in angles rather
    // than a round cone.
    const float limit = EnemyViewHalfAngle(&enemy);
    float headYaw = 0.0f;
    float headPitch = 0.0f;
    HeadFacing(enemy, &headYaw, &headPitch);
    const float yaw = std::atan2(-d.x, -d.z);
    // The difference is wrapped before the comparison: yaws of 3.1 and -3.1 differ by 6.2 as
    // numbers but by only about 0.08 as directions.
    if (std::fabs(WrapAngle(yaw - headYaw)) > limit) {
        return false;
    }
    const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    return std::fabs(WrapAngle(pitch - headPitch)) <= limit;
}

bool HearsNoise(const Cenemy1 &enemy) {
    // Active is matched as a whole value but dormant as a bit, so a dormant enemy still hears
    // whatever other state bits it carries.
    return enemy.state == ENEMY_STATE_ACTIVE || (enemy.state & ENEMY_STATE_DORMANT) != 0;
}

// Whether "HeroIsDead" has gone out since the level's enemies were made.
bool HeroIsDead() { return EnemyHeroDead; }

} // namespace

// Returns the strategy's answer, or 0 when the stimulus is dropped or put off. A 0 therefore does
// not prove that nothing will follow.
int Cenemy1::ReactToStimulus(std::int32_t stimulus, const Vector3 *point) {
    if (stimulus < 0 || stimulus >= ENEMY_STIMULUS_COUNT || currentStrategy == nullptr) {
        return 0;
    }
    // An enemy with a rope set ignores stimuli, and one already waiting out its delay is not
    // queued or restarted by a repeat.
    if (rope != nullptr || delayedStimulus == stimulus) {
        return 0;
    }
    // Odds of 0 skip the roll and let the stimulus through; they do not mean never. With 0.25,
    // about one in four passes. A lost roll leaves the cooldown untouched, so the next attempt may
    // roll again at once.
    const float odds = currentStrategy->probability[stimulus];
    if (odds != 0.0f && !(RandomFloat() < odds)) {
        return 0;
    }
    // Unsigned difference: the clock may wrap.
    const std::uint32_t now = EnemyClockMs();
    // With a last time of 0xFFFFFF00 and a clock of 500 the difference is 756 ms, still inside the
    // cooldown. Exactly 2000 ms is also refused. A finished behaviour is exempt, since it must be
    // able to report again straight away.
    if (stimulus != ENEMY_STIMULUS_BEHAVIOUR_FINISHED && now - stimulusTime[stimulus] <= kStimulusCooldownMs) {
        return 0;
    }
    stimulusTime[stimulus] = now;
    LogPrintf(LOG_DEBUG, "Cenemy1 %d: stimulus %d", static_cast<int>(enemyIndex), static_cast<int>(stimulus));
    const float wait = currentStrategy->delay[stimulus];
    if (wait > 0.0f) {
        // There is a single waiting slot, so a different delayed stimulus replaces the one before
        // it. The point is copied because the caller's may be gone by then; a null point is stored
        // as the origin.
        delayedStimulus = stimulus;
        delayedDelay = wait;
        delayedPoint = point != nullptr ? *point : Vector3{0.0f, 0.0f, 0.0f};
        return 0;
    }
    return currentStrategy->ApplyStimulus(this, stimulus, point);
}

// Returns 1 at the first hero point with a clear line and writes that point to out; on failure out
// keeps its old value. The range and view tests use point 0 alone and come before the costlier
// line tests.
int Cenemy1::CanSeeHero(const Vector3 &eye, Vector3 *out) {
    Vector3 chest;
    if (EnemyHeroTargetPoint(0, &chest) == 0) {
        return 0;
    }
    const Vector3 d = Minus(eye, chest);
    const float distanceSquared = d.LengthSquared();
    if (distanceSquared >= WorldRender().FarPlaneSquared) {
        return 0;
    }
    // Within 20 units the view test is skipped, so a hero right behind the enemy can be seen if a
    // line is clear.
    if (distanceSquared > kAllAroundSquared && !InViewCone(*this, d)) {
        return 0;
    }
    for (int k = 0; k < kHeroPointCount; ++k) {
        Vector3 point;
        if (EnemyHeroTargetPoint(k, &point) == 0) {
            continue;
        }
        if (CollLineBlocked(&eye, &point, kSightMask) == 0) {
            *out = point;
            alerted = true;
            lastSeenPoint = chest;
            return 1;
        }
    }
    return 0;
}

void Cenemy1::SenseHero(float dt) {
    Vector3 chest;
    // Without a hero there is nothing to sense.
    if (EnemyHeroTargetPoint(0, &chest) == 0) {
        return;
    }
    const float memory = currentStrategy != nullptr ? currentStrategy->memoryTime : 0.0f;
    // Contact time grows while the hero was sensed under 3 s ago and is not hidden, and otherwise
    // drops to 0. Once the memory time has run out it is left as it stands.
    if (memory > timeSinceHeroSensed) {
        contactTime = timeSinceHeroSensed < 3.0f && !HeroIsHidden() ? contactTime + dt : 0.0f;
    }
    const Vector3 eye = EyeOf(*this);
    Vector3 d = Minus(eye, chest);
    // Height differences under 20 are ignored, so on roughly level ground the reaches below are
    // horizontal distances.
    if (std::fabs(d.y) < 20.0f) {
        d.y = 0.0f;
    }
    heroNear = false;
    float distanceSquared = d.LengthSquared();
    if (distanceSquared < kNearSquared && rope == nullptr) {
        heroNear = !HeroInCoverAnimation();
        if (distanceSquared < kMeleeSquared && !HeroIsDead() && HeroMovementEnabled() != 0) {
            ReactToStimulus(ENEMY_STIMULUS_HERO_WITHIN_15, nullptr);
            // Close enough to strike with the gun's butt: only with a gun in
            // hand, nothing else under way and nothing between.
            const bool armed = weaponType != kEnemyNoWeapon && weaponType != kEnemyLostWeapon;
            if (!actionRunning && armed && CollLineBlocked(&eye, &chest, 0) == 0) {
                StartMelee();
            }
        } else {
            // Once memory has lapsed the squared distance is quadrupled, which halves the reach to
            // 20 units: 19 units gives 1444, under 1600, but 25 gives 2500. The scaled value is
            // also used by the stagger test below.
            if (memory < timeSinceHeroSensed) {
                distanceSquared *= 4.0f;
            }
            if (distanceSquared < kNearSquared) {
                ReactToStimulus(ENEMY_STIMULUS_HERO_WITHIN_40, nullptr);
            }
        }
    }
    // Subtracting the index spreads the sight lines of different enemies over the frames. Mask 15
    // passes one frame in 16; mask 14, for slow frames, passes two in a row: enemy 3 looks on
    // frames 19 and 20, then on 35 and 36.
    const std::uint32_t staggerMask = dt > 1.0f / 45.0f ? 14u : 15u;
    const bool staggered = ((FrameCounter - static_cast<std::uint32_t>(enemyIndex)) & staggerMask) == 0;
    if (!(timeSinceHeroSensed < 3.0f * dt || staggered || distanceSquared < kNearSquared)) {
        timeSinceHeroSensed += dt;
        return;
    }
    if (!staggered) {
        GetHeroVelocity(&heroVelocity);
        return;
    }
    if (CanSeeHero(GetHeadPoint(), &targetPoint) == 0) {
        sightCounter = 0;
        timeSinceHeroSensed += dt;
        return;
    }
    ++sightCounter;
    // A first glimpse is not enough unless the enemy is already aiming; the next staggered look
    // must succeed too. A failed look resets the count.
    if (sightCounter <= 1 && !aimAtTarget) {
        return;
    }
    GetHeroVelocity(&heroVelocity);
    timeSinceHeroSensed = 0.0f;
    if (currentBehaviour != nullptr) {
        // Each confirmed sighting flips the flag, and its old value picks the signal sent.
        if (sightFlag) {
            sightFlag = false;
            currentBehaviour->OnTargetRegained(this);
            std::uint32_t seeHimId = 0;
            GameEventIdFromName(&seeHimId, "ISeeHim");
            SendGameEvent(&seeHimId, this);
        } else {
            sightFlag = true;
            ReactToStimulus(ENEMY_STIMULUS_HERO_SPOTTED, nullptr);
        }
    }
    // Seeing him close matters only to an enemy that can shoot from where
    // it stands.
    if (!IsClipEmpty() && !HiddenAtCover() && !HeroInCoverAnimation() &&
        Minus(targetPoint, position).LengthSquared() < kCloseTargetSquared) {
        ReactToStimulus(ENEMY_STIMULUS_HERO_SEEN_WITHIN_100, nullptr);
    }
    // Holding the count at 2 keeps later looks confirmed without letting it grow.
    sightCounter = 2;
}

void Cenemy1::OnGrenadeWarning(const Vector3 *point, const Grenade *) {
    const int cue = EnemyGrenadeWarningCue();
    ReactToStimulus(ENEMY_STIMULUS_GRENADE_NEAR, point);
    Say(1, cue);  // a warning of a grenade
    for (Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->nextEnemy) {
        if (other != this && CanHearComrade(this, other)) {
            other->ReactToStimulus(ENEMY_STIMULUS_COMRADE_WARNS_GRENADE, point);
        }
    }
}

float EnemyViewHalfAngle(const Cenemy1 *enemy) { return enemy->narrowView ? kNarrowView : kWideView; }

// The radius belongs to b, the listener, so hearing need not be mutual. A null b is tested first
// and counts as hearing, even when a is null too.
bool CanHearComrade(const Cenemy1 *a, const Cenemy1 *b) {
    if (b == nullptr) {
        return true;
    }
    if (a == b || a == nullptr) {
        return false;
    }
    return Minus(a->position, b->position).LengthSquared() < b->ComradeHearingRadiusSquared();
}

void AlertEnemiesToNoise(const Vector3 *point, const BulletShooter *source) {
    if (point == nullptr) {
        return;
    }
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        // The shooter is skipped so that it does not react to its own noise.
        if (e != source && HearsNoise(*e) &&
            Minus(e->position, *point).LengthSquared() < e->DefaultStrategy().hearingDistanceSquared) {
            e->ReactToStimulus(ENEMY_STIMULUS_HEARD_NOISE, point);
        }
    }
}

void WarnEnemiesOfGrenade(const Vector3 *point, float radiusSquared, const Grenade *grenade) {
    if (point == nullptr) {
        return;
    }
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (!HearsNoise(*e) || e->BodySlot() == nullptr) {
            continue;
        }
        const Vector3 d = Minus(*point, e->position);
        if (!(d.LengthSquared() < radiusSquared)) {
            continue;
        }
        // Recent contact waives tests in two steps: under 8 s the enemy need not face the grenade,
        // and under 3 s it needs no clear line either. At 5 s only the line is tested.
        if (!(e->timeSinceHeroSensed < 8.0f)) {
            float headYaw = 0.0f;
            float headPitch = 0.0f;
            HeadFacing(*e, &headYaw, &headPitch);
            const float yaw = std::atan2(d.x, d.z);
            if (std::fabs(WrapAngle(yaw - headYaw)) > EnemyViewHalfAngle(e)) {
                continue;
            }
        }
        if (!(e->timeSinceHeroSensed < 3.0f)) {
            const Vector3 eye = e->GetHeadPoint();
            if (CollLineBlocked(&eye, point, kSightMask) != 0) {
                continue;
            }
        }
        // An enemy that was not alerted is only alerted by this call; it takes a further call to
        // make it react and warn its comrades.
        if (e->alerted) {
            e->OnGrenadeWarning(point, grenade);
        } else {
            e->alerted = true;
        }
    }
}

void Cenemy1::HearHeroGunfire(const Vector3 &point) {
    if (timeSinceHeroSensed > kGunfireDeafTime &&
        Minus(position, point).LengthSquared() < defaultStrategy.hearingDistanceSquared) {
        alerted = true;
        ReactToStimulus(ENEMY_STIMULUS_HEARD_HERO_FIRE, &point);
        // The timer is only ever lowered here: 20 s becomes 3.1, while 2 s stays 2.
        timeSinceHeroSensed = std::fmin(timeSinceHeroSensed, kGunfireSensedCap);
    }
    // Runs even when the shot was out of earshot or the hero was sensed within the last second.
    targetPoint = point;
}

void AlertEnemiesToHeroGunfire(const Vector3 *point) {
    if (point == nullptr) {
        return;
    }
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (HearsNoise(*e)) {
            e->HearHeroGunfire(*point);
        }
    }
}

bool Cenemy1::IsAimedAt(const Vector3 &start, const Vector3 &end) const {
    Vector3 cut = end;
    const RzAffineMatrix *hips = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_HIPS]);
    if (hips != nullptr && SegmentHitsEllipsoid(hips, 4.0f, 9.0f, 4.0f, &start, &cut) != 0) {
        return true;
    }
    // The head test gets the full segment again, whatever the hips test did to its copy. A missing
    // bone counts as a miss.
    cut = end;
    const RzAffineMatrix *head = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_HEAD]);
    return head != nullptr && SegmentHitsEllipsoid(head, 2.2f, 2.2f, 2.2f, &start, &cut) != 0;
}

void Cenemy1::OnHeroTargeting(HeroTargetingRecord *record) {
    if (record == nullptr || bodySlot == nullptr || !HearsNoise(*this) || !IsAimedAt(record->start, record->end)) {
        return;
    }
    // The rough ellipsoid test alone sets hit and raises the stimulus; targeted also needs the ray
    // to strike the body's proxies.
    record->hit = 1;
    ReactToStimulus(ENEMY_STIMULUS_HERO_AIMS_AT_ME, &record->end);
    if (bodySlot->proxy != nullptr) {
        // The physics tick moves every shown body's proxies once a frame,
        // but that may come before this enemy's pose moved this frame: the
        // ray puts them on the current pose before it is tested.
        bodySlot->proxy->Step();
        Vector3 start = record->start;
        Vector3 end = record->end;
        FysxLineQuery query;
        query.Init(&start, &end, kTargetingLineFlags, 0);
        if (bodySlot->proxy->TestLine(&query)) {
            record->targeted = 1;
        }
    }
    priority = -0.1f;
}
