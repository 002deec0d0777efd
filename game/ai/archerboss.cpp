// The boss (archerboss.h): its body, damage model, phases and death
// sequence, and the action scripts it does its own way.
#include "archerboss.h"

#include <cmath>
#include <new>

#include "aimath.h"
#include "animcontroller.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "cover.h"
#include "cweapon.h"
#include "enemybody.h"
#include "enemycombat.h"
#include "enemyrank.h"
#include "entityclassregistration.h"
#include "evasivebehaviours.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "fysxrope.h"
#include "gamepi.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "grenade.h"
#include "heroface.h"
#include "wrapangle.h"
#include "scripttask.h"
#include "surfacelist.h"
#include "weapondef.h"

namespace {

// One pause covers both kinds of blow: TakeHit and BashedByHero test and set the same
// bossHitCooldown, so a bash also shields the boss from shots for four seconds, and the other way
// round.
constexpr float kBossHitPause = 4.0f;
constexpr float kReactionPause = 0.5f;
constexpr std::uint32_t kBashSoundPauseMs = 1000;
constexpr std::uint32_t kThrowPauseMs = 5000;
constexpr float kThrowReachSquared = 10000.0f;  // 100 units
constexpr float kBossThrowReleaseFraction = 0.4f;
constexpr int kMostWaitFrames = 600;  // a clip that never ends still lets go
// Against the lethal 16, six counted bashes kill (6 * 3 = 18) and eight thrown-weapon hits do (8 *
// 2 = 16).
constexpr float kBashDamage = 3.0f;
constexpr float kThrownDamage = 2.0f;
constexpr float kBossMeleeReachSquared = 400.0f;  // 20 units
constexpr float kMeleeFlatHeight = 20.0f;
constexpr float kBossEyeHeight = 15.0f;
constexpr float kFallGuard = 20.0f;
constexpr float kGroundProbeDepth = 1000.0f;
constexpr float kDiveNearestSquared = 30.0f;
constexpr float kDiveSlideSeconds = 0.8666667f;
constexpr float kDiveStep = 0.1872f;
constexpr float kDiveAnimSpeed = 1.3f;
constexpr float kCoverMoveSeconds = 1.0f;
constexpr float kCompleteSeconds = 2.2f;
constexpr float kRopeHitLoad = 200.0f;
constexpr std::int32_t kIgnoredGrenadeType = 16;

// These ids are both played and compared with CurrentAnimId(), for instance when TakeHit picks a
// reaction to match the running clip, so a changed value affects both uses.
enum BossAnimation : std::int32_t {
    BOSS_ANIM_STANCE = 1,
    BOSS_ANIM_POKE_LEFT = 36,
    BOSS_ANIM_POKE_RIGHT = 39,
    BOSS_ANIM_LEAN_LEFT_A = 68,
    BOSS_ANIM_LEAN_LEFT_B = 69,
    BOSS_ANIM_LEAN_RIGHT_A = 72,
    BOSS_ANIM_LEAN_RIGHT_B = 73,
    BOSS_ANIM_TOUCH_WRIST = 125,
    BOSS_ANIM_ATTACK_SIGNAL = 126,
    BOSS_ANIM_DIVE = 138,
    BOSS_ANIM_RELOAD = 140,
    BOSS_ANIM_GUNBASH = 144,
    BOSS_ANIM_GRENADE_THROW = 145,
    BOSS_ANIM_RELOAD_2 = 146,
    BOSS_ANIM_DIVEROLL = 158,
    BOSS_ANIM_ROPE_HIT = 164,
    BOSS_ANIM_SPLAT_TWITCH = 167,
    BOSS_ANIM_HIT_ARM = 187,
    BOSS_ANIM_CROUCH_COVER_HIT = 189,
    BOSS_ANIM_CROUCH_COVER_HIT_RIGHT = 190,
    BOSS_ANIM_DUCK_HIT = 192,
    BOSS_ANIM_DUCK_HIT_LEFT = 193,
    BOSS_ANIM_DUCK_HIT_RIGHT = 194,
};

// The events the boss sends, looked up once.
struct BossEventIds {
    // The index pairs with AddDamage's thresholds: entry k is sent once damage reaches 4 * (k +
    // 1), so 4, 8 and 12 of 16.
    std::uint32_t percent[3];  // "Archer25percent", "Archer50percent", "Archer75percent"
    std::uint32_t endCameraEffect, disableHud, killComplete, turningOffPad;
    bool ready;
};
BossEventIds bossIds = {};

// Repeated calls cost one test, because ready is set only after the last id is filled in. That
// lets both the constructor and HearGameEvent call it without caring which comes first.
void LookUpBossIds() {
    if (bossIds.ready) {
        return;
    }
    GameEventIdFromName(&bossIds.percent[0], "Archer25percent");
    GameEventIdFromName(&bossIds.percent[1], "Archer50percent");
    GameEventIdFromName(&bossIds.percent[2], "Archer75percent");
    GameEventIdFromName(&bossIds.endCameraEffect, "endCameraEffect");
    GameEventIdFromName(&bossIds.disableHud, "iMsgDisableHud");
    GameEventIdFromName(&bossIds.killComplete, "KillArcher_complete");
    GameEventIdFromName(&bossIds.turningOffPad, "iMsgTurningOffPad");
    bossIds.ready = true;
}

// One boss per level: its phase and the death timer of the previous update,
// both reset when a boss is made.
struct BossShared {
    // Kept outside the object so that the static Phase() can answer without a boss. Making a
    // second boss would therefore restart the phase of the first.
    std::int32_t phase;
    float previousDeathTimer;
};
BossShared bossShared = {ARCHER_PHASE_ALONE, 0.0f};

void StrikeHero(Vector3 *push, int damaging) { HeroQueryTakeMeleeHit(push, damaging); }

void TakeHerosControls() { HeroQueryTakeAwayControls(); }

// Damage by bone zone. With 16 lethal and one counted hit per four seconds, four head hits kill
// (4, 8, 12, 16) at least twelve seconds after the first, while an unlisted zone needs sixteen
// hits.
float ZoneDamage(std::int32_t zone) {
    switch (zone) {
    case 0:   // hips
    case 13:  // shoulders
    case 19:
        return 2.0f;
    case 7:   // spine
    case 8:
    case 9:
        return 3.0f;
    case 10:  // neck and head
    case 11:
    case 12:
        return 4.0f;
    default:
        return 1.0f;
    }
}

// A missing body counts as an ended clip, so the wait loops let go when the body is taken away in
// the middle of an action. That test must stay first, as the other two ask about the clip.
bool ClipEnded(const Cenemy1 *enemy) {
    return enemy->BodyAnimation() == nullptr || enemy->IsAnimEnding() != 0 || enemy->GetAnimFraction() >= 1.0f;
}

// The chest point is meant to be read only when this answers true; callers pass an uninitialised
// vector.
bool HeroChest(Vector3 *chest) { return EnemyHeroTargetPoint(0, chest) != 0; }

// Answers null when memory runs out. The shadow flag has to be written after ApplyCommands, or the
// level's commands could set it again.
CCommandHandler *CreateBoss(const CCommandPacket &packet) {
    archerBoss *made = new (std::nothrow) archerBoss();
    if (made != nullptr) {
        made->ApplyCommands(packet);
        // The boss's body casts no shadow, whatever the level asks.
        made->castsShadow = false;
    }
    return made;
}

const CEntityClassRegistration bossRegistration("archerBoss", CreateBoss);

} // namespace

void (*ArcherBossStrikeHero)(Vector3 *push, int damaging) = StrikeHero;
void (*ArcherBossTakeHeroControls)() = TakeHerosControls;

archerBoss::archerBoss() {
    LookUpBossIds();
    bossShared.phase = ARCHER_PHASE_ALONE;
    bossShared.previousDeathTimer = 0.0f;
    GameEventIdFromName(&healthBarEventId, "SetArcherHealthBar");
    GameEventIdFromName(&waveEventIds[0], "BossWave2");
    GameEventIdFromName(&waveEventIds[1], "BossWave3");
    GameEventIdFromName(&waveEventIds[2], "BossWave4");
    GameEventIdFromName(&deadEventId, "archerDead");
    privateBody = true;
    enemyIndex = -1;
    collisionRadius = 10.0f;
    RzClumpModel *model = FindClumpResourceByName(kArcherBossModel);
    if (model == nullptr) {
        LogPrintf(LOG_WARNING, "archerBoss: no \"%s\" model; the boss has no body and stays inactive",
                  kArcherBossModel);
        return;
    }
    ownBody_ = new (std::nothrow) EnemyBodySlot{};
    if (ownBody_ == nullptr || !EnemyBodyBuild(ownBody_, model, kArcherBossCatalog, nullptr)) {
        LogPrintf(LOG_ERROR, "archerBoss: its body could not be made from \"%s\"", kArcherBossModel);
        // Deleting null does nothing, so a failed allocation and a failed build share this branch.
        // The pointer must end up null, since HearGameEvent and the destructor test it.
        delete ownBody_;
        ownBody_ = nullptr;
    }
}

archerBoss::~archerBoss() {
    // The body goes back here, while the record still exists; the enemy's
    // own teardown then finds no body to give back.
    DetachBody();
    if (ownBody_ != nullptr) {
        EnemyBodyFree(ownBody_);
        delete ownBody_;
        ownBody_ = nullptr;
    }
}

std::int32_t archerBoss::Phase() { return bossShared.phase; }

// Filters events before the ordinary enemy handling, then looks at the state that handling left
// behind. The body is attached afterwards because only HandleGameMessage can have made the boss
// active.
void archerBoss::HearGameEvent(const std::uint32_t *eventId, void *data, const Vector3 *place) {
    LookUpBossIds();
    const std::uint32_t id = *eventId;
    if (id == 0 || id == bossIds.turningOffPad) {
        return;
    }
    // Only the activation event is refused without a body; other events still reach
    // HandleGameMessage.
    if (ownBody_ == nullptr && activationEventId != 0 && id == activationEventId) {
        return;
    }
    HandleGameMessage(eventId, data, place);
    // An active boss always wears its own body (after an activation, or a
    // deactivation and a new activation).
    if (state == ENEMY_STATE_ACTIVE && bodySlot == nullptr && ownBody_ != nullptr && ownBody_->owner == nullptr) {
        // The enemy must wear nothing and the record must have no owner, so further events heard
        // while active do not attach it a second time.
        AttachBody(ownBody_);
    }
}

// The order matters: the phase step may move the boss to its last cover, the health bar reports
// the damage so far, and only then does the enemy update run, with the floor guard checking its
// result.
void archerBoss::Update(float dt) {
    if (bossHitCooldown > 0.0f) {
        bossHitCooldown -= dt;
    }
    Vector3 chest;
    // GunButtAttack keeps actionRunning set for the length of its swing, which stops this check
    // from starting another melee on every frame of it.
    if (!actionRunning && bodySlot != nullptr && state == ENEMY_STATE_ACTIVE && HeroChest(&chest) &&
        weaponType != kEnemyNoWeapon && weaponType != kEnemyLostWeapon) {
        const Vector3 eye = {position.x, position.y + kBossEyeHeight, position.z};
        Vector3 d = chest - eye;
        // Small height differences are ignored. A chest 12 units away and 18 higher gives 144,
        // under the reach of 400; with the height left in it would be 144 + 324 = 468 and out of
        // reach.
        if (std::fabs(d.y) < kMeleeFlatHeight) {
            d.y = 0.0f;
        }
        if (d.LengthSquared() < kBossMeleeReachSquared && CollLineBlocked(&eye, &chest, SURFACE_SIGHT_THRU) == 0) {
            StartMelee();
        }
    }
    // A phase sends its event before testing for the next, and moves one step per update. So a
    // wave phase sends its event at least once, even if damage has already passed the following
    // threshold.
    switch (bossShared.phase) {
    case ARCHER_PHASE_ALONE:
        // Leaving the first phase takes a fourth kill; damage alone does not do it. A boss already
        // at 9 damage goes to the second wave first and to the third on the update after.
        if (EnemyKillCounter > 3) {
            bossShared.phase = ARCHER_PHASE_WAVE2;
        }
        break;
    case ARCHER_PHASE_WAVE2:
        SendGameEvent(&waveEventIds[0], nullptr);
        // Later waves come as the boss weakens.
        if (damage >= 8.0f) {
            bossShared.phase = ARCHER_PHASE_WAVE3;
        }
        break;
    case ARCHER_PHASE_WAVE3:
        SendGameEvent(&waveEventIds[1], nullptr);
        if (damage >= 12.0f) {
            bossShared.phase = ARCHER_PHASE_WAVE4;
        }
        break;
    case ARCHER_PHASE_WAVE4:
        SendGameEvent(&waveEventIds[2], nullptr);
        break;
    case ARCHER_PHASE_DEAD:
        DeathStep(dt);
        break;
    default:
        break;
    }
    // Past the lethal damage the bar stays empty rather than reading below 0.
    float remaining = (kArcherBossLethalDamage - damage) * 0.0625f;
    remaining = std::fmin(std::fmax(remaining, 0.0f), 1.0f);
    // The event carries the share left and the share lost: damage 6 gives 10 * 0.0625 = 0.625 and
    // 0.375. The array is a local, so a listener must not keep the pointer.
    float bar[2] = {remaining, 1.0f - remaining};
    SendGameEvent(&healthBarEventId, bar);
    // Taken after the phase switch, so it already holds the cover point DeathStep may have moved
    // the boss to. Taken earlier, the floor guard below could put the boss back where it died.
    const Vector3 before = position;
    Cenemy1::Update(dt);
    if (bodySlot == nullptr) {
        return;
    }
    // A boss that slipped through the floor goes back where it stood.
    const Vector3 top = {position.x, position.y + 1.0f, position.z};
    // The probe starts one unit above the feet so that a floor exactly at foot height is still
    // crossed. Finding no ground within 1000 units leaves the position alone.
    const Vector3 bottom = {position.x, position.y - kGroundProbeDepth, position.z};
    const CollWorldHit ground = CollWorldLineHit(&top, &bottom, 0xFFFFFFFFu);
    // Feet at 50 over ground at 25 leave a gap of 25, more than 20, so the whole move of this
    // update is undone; a gap of 15 is accepted.
    if (ground.hit && position.y - ground.point.y > kFallGuard) {
        position = before;
        if (AnimController *c = BodyAnimation()) {
            c->TouchRoot();
        }
        // A boss whose weaponType says it is armed but that holds no weapon gets its rank's weapon
        // again. The types for no weapon and a lost one stay unarmed.
        if (weapon == nullptr && weaponType != kEnemyNoWeapon && weaponType != kEnemyLostWeapon) {
            GiveWeapon(EnemyRankWeaponType(rank));
            PlaceWeapon();
        }
    }
}

void archerBoss::DeathStep(float dt) {
    // True on the one update where the timer crosses one second. With steps of 0.4 the tested
    // times are 0, 0.4, 0.8 and 1.2, so it fires on the fourth; on the fifth the previous time is
    // already 1.2.
    if (bossShared.previousDeathTimer < kCoverMoveSeconds && deathTimer >= kCoverMoveSeconds) {
        SendGameEvent(&bossIds.endCameraEffect, nullptr);
        std::uint32_t coverId = 0;
        GameEventIdFromName(&coverId, kArcherBossWoundedCover);
        // Without the cover in the level the boss stays where it is, and the rest of the sequence
        // still runs.
        if (const cover *wounded = FindCoverById(coverId)) {
            position = *wounded->StandPoint();
        }
        ResetMovement();
        SendGameEvent(&bossIds.disableHud, nullptr);
        ArcherBossTakeHeroControls();
    }
    // Stored before the timer advances; swapping these two lines would make both values equal at
    // the next test, and the crossing would go unnoticed.
    bossShared.previousDeathTimer = deathTimer;
    deathTimer += dt;
    SendGameEvent(&deadEventId, nullptr);
    // From here on the completion event goes out on every further update, as the dead event does
    // from the first, so listeners must accept repeats.
    if (deathTimer > kCompleteSeconds) {
        SendGameEvent(&bossIds.killComplete, nullptr);
    }
}

// Callers must stop on false. A lethal amount returns before the announcements, but as the amounts
// passed here are at most 4, a boss below 12 cannot jump straight to 16.
bool archerBoss::AddDamage(float amount) {
    damage += amount;
    if (damage >= kArcherBossLethalDamage) {
        bossShared.phase = ARCHER_PHASE_DEAD;
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        // The flag keeps each announcement to one sending: going from 6 to 9 sends the second, and
        // a later hit to 11 sends nothing.
        if (!announced[k] && damage >= 4.0f * static_cast<float>(k + 1)) {
            announced[k] = true;
            SendGameEvent(&bossIds.percent[k], nullptr);
        }
    }
    return true;
}

// Both callers store hitAnimation first. The stimulus is given for every accepted hit, but the
// reaction script starts only when the half-second hitCooldown has run out, which is separate from
// the four-second pause.
void archerBoss::React() {
    ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
    hitThisFrame = true;
    if (!(hitCooldown > 0.0f)) {
        hitCooldown = kReactionPause;
        RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); });
    }
}

void archerBoss::TakeHit(const Vector3 *hitPoint, const Vector3 *hitVelocity, int type) {
    // Even a hit that falls in the pause alerts the boss and is noted for its cover; damage, push,
    // reaction and sound need the pause to be over.
    alerted = true;
    CoverNoteHolderHit(this);
    if (bossHitCooldown > 0.0f) {
        return;
    }
    bossHitCooldown = kBossHitPause;
    const std::int32_t zone = EnemyBoneOfPart(shotPart);
    shotPart = 0;
    hitBone = zone;
    if (state > ENEMY_STATE_INACTIVE) {
        return;
    }
    const float amount = type >= WEAPON_TYPE_GRENADE ? kThrownDamage : ZoneDamage(zone);
    const Vector3 v = hitVelocity != nullptr ? *hitVelocity : Vector3{0.0f, 0.0f, 0.0f};
    const std::int32_t playing = CurrentAnimId();
    const EnemyAnimState kind = CurrentAnimationKind();
    // Later choices override earlier ones: posture first, then the rope, then a twitch or dive
    // already playing. Ducking in clip 68 gives 193, the same on a rope gives 164, and during clip
    // 138 it stays 138.
    std::int32_t animation = BOSS_ANIM_HIT_ARM;
    if (kind == AnimStateCrouchCover) {
        animation = playing == BOSS_ANIM_POKE_LEFT || playing == BOSS_ANIM_POKE_RIGHT ? BOSS_ANIM_CROUCH_COVER_HIT_RIGHT
                                                                                     : BOSS_ANIM_CROUCH_COVER_HIT;
    } else if (kind == AnimStateDuck) {
        animation = playing == BOSS_ANIM_LEAN_LEFT_A || playing == BOSS_ANIM_LEAN_LEFT_B     ? BOSS_ANIM_DUCK_HIT_LEFT
                    : playing == BOSS_ANIM_LEAN_RIGHT_A || playing == BOSS_ANIM_LEAN_RIGHT_B ? BOSS_ANIM_DUCK_HIT_RIGHT
                                                                                             : BOSS_ANIM_DUCK_HIT;
    }
    if (rope != nullptr) {
        Vector3 flat = {v.x, 0.0f, v.z};
        const float length = flat.Length();
        // The rope gets a sideways load of fixed size whatever the hit's speed: velocity (3, -5,
        // 4) has flat length 5 and gives (120, 0, 160). A purely vertical or missing velocity
        // would divide by zero, so it adds none.
        if (length > 0.0f) {
            flat = flat * (kRopeHitLoad / length);
            rope->AddLoadForce(flat);
        }
        animation = BOSS_ANIM_ROPE_HIT;
    }
    if (playing == BOSS_ANIM_SPLAT_TWITCH || playing == BOSS_ANIM_DIVE) {
        animation = playing;
    }
    hitAnimation = animation;
    // The killing hit keeps its chosen animation but gives no push, reaction or sound; the next
    // Update enters the death sequence.
    if (!AddDamage(amount)) {
        return;
    }
    // A rank without a mass takes the push unscaled.
    float mass = EnemyRankMass(rank);
    if (!(mass > 0.0f)) {
        mass = 1.0f;
    }
    // A negative type names no weapon to look up, so such a hit does damage without pushing.
    const float impulse = type >= 0 ? WeaponGetImpulse(type) / mass : 0.0f;
    velocity = velocity + v * impulse;
    React();
    if (EnemySoundEnabled()) {
        const Vector3 at = hitPoint != nullptr ? *hitPoint : position;
        EnemyPlaySound(EnemyCue(ENEMY_CUES_HIT_AND_DEATH, RandWrapper() % 2), &at);
    }
}

void archerBoss::BashedByHero(const Vector3 *push) {
    if (EnemySoundEnabled()) {
        const std::uint32_t now = EnemyClockMs();
        // The butted flag lets the first bash through whatever the clock reads. The unsigned
        // difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
        if (butted && now - lastButtHitMs < kBashSoundPauseMs) {
            return;
        }
        butted = true;
        lastButtHitMs = now;
        EnemyPlayNamedSound("Gunbutt", position);
    }
    if (bossHitCooldown > 0.0f) {
        return;
    }
    bossHitCooldown = kBossHitPause;
    hitAnimation = BOSS_ANIM_HIT_ARM;
    if (push != nullptr) {
        // Unlike a shot, which changes velocity scaled by mass, the bash is added to the requested
        // move as it comes, and stays added even when the bash kills.
        moveRequest = moveRequest + *push;
    }
    ResetMovement();
    if (!AddDamage(kBashDamage)) {
        return;
    }
    React();
}

void archerBoss::OnGrenadeWarning(const Vector3 *point, const Grenade *grenade) {
    // A warning without a grenade is still acted on; only a known grenade of the ignored type is
    // dropped.
    if (grenade != nullptr && grenade->weaponType == kIgnoredGrenadeType) {
        return;
    }
    ReactToStimulus(ENEMY_STIMULUS_GRENADE_NEAR, point);
}

// Runs as a script task: turn, swing, wait for a quarter of the clip, strike, then wait for the
// end. Outside a task TaskCurrent() is 0 and the waits are skipped, so it runs straight through.
void archerBoss::GunButtAttack() {
    if (damage >= kArcherBossLethalDamage) {
        Dodge(this, targetPoint, 0);
        return;
    }
    actionRunning = true;
    Vector3 chest;
    if (HeroChest(&chest)) {
        const Vector3 toward = {chest.x - position.x, 0.0f, chest.z - position.z};
        TurnToward(&toward, FrameTime);
    }
    AnimStateDispatch(BOSS_ANIM_GUNBASH);
    WaitForBlend();
    EnemyPlayNamedSound("Gunbutt Swing", position);
    for (int frame = 0; frame < kMostWaitFrames && TaskCurrent() != 0 && !ClipEnded(this) &&
                        GetAnimFraction() < 0.25f;
         ++frame) {
        FaceTarget();
        TaskYield();
    }
    // The chest is read again because the hero may have moved during the yields. The blow needs
    // him within 20 units on the flat; an offset of (6, 0, 8) becomes the unit push (0.6, 0, 0.8),
    // and dd > 0 prevents a division by zero.
    if (HeroChest(&chest)) {
        Vector3 d = {chest.x - position.x, 0.0f, chest.z - position.z};
        const float dd = d.LengthSquared();
        if (dd < kBossMeleeReachSquared && dd > 0.0f) {
            d = d * (1.0f / std::sqrt(dd));
            ArcherBossStrikeHero(&d, 1);
        }
    }
    for (int frame = 0; frame < kMostWaitFrames && TaskCurrent() != 0 && !ClipEnded(this); ++frame) {
        FaceTarget();
        TaskYield();
    }
    // Update's melee check stays off until this is cleared, so any new way out after the flag is
    // set must clear it too.
    actionRunning = false;
    AnimStateDispatch(BOSS_ANIM_STANCE);
    WaitForBlend();
}

void archerBoss::ThrowGrenade(float pitch, float yaw, float speed, std::int32_t type) {
    const std::uint32_t now = EnemyClockMs();
    // The unsigned difference copes with a wrapping clock. As lastThrowMs starts at 0, the pause
    // also holds for the clock's first five seconds.
    if (grenadeCount < 1 || now - lastThrowMs < kThrowPauseMs ||
        !((targetPoint - position).LengthSquared() < kThrowReachSquared)) {
        return;
    }
    // Set before the windup, so the five seconds count from the start of the throw and not from
    // the release.
    lastThrowMs = now;
    AnimStateDispatch(BOSS_ANIM_GRENADE_THROW);
    WaitForBlend();
    throwingGrenade = true;
    const Vector3 toTarget = {targetPoint.x - position.x, 0.0f, targetPoint.z - position.z};
    if (!EnemyAnimIsLocomotion(CurrentAnimId())) {
        const float angle = std::atan2(toTarget.x, toTarget.z);
        // Turns first only if the target is more than 90 degrees off. Wrapping matters: heading
        // 170 and target -170 degrees differ by -340, which wraps to 20, so no turn is made.
        if (std::fabs(WrapAngle(angle - heading)) > kPi / 2.0f) {
            TurnToHeading(angle);
        }
    }
    for (int frame = 0; frame < kMostWaitFrames && TaskCurrent() != 0 && BodyAnimation() != nullptr &&
                        GetAnimFraction() < kBossThrowReleaseFraction;
         ++frame) {
        animSpeed = 2.0f;
        TurnTowardGain(&toTarget, 1.0f);
        TaskYield();
    }
    RzAffineMatrix turn;
    RzAffineMatrixSetIdentity(&turn);
    const Vector3 forward = {0.0f, 0.0f, speed};
    Vector3 velocityOut;
    // Pitch has to come before yaw: the forward vector is tilted about X, then the tilted vector
    // is swung about the vertical. The second rotation reads and writes the same vector.
    MatrixSetRotationX(&turn, pitch);
    MatrixRotateVector(&turn, &forward, &velocityOut);
    MatrixSetRotationY(&turn, yaw);
    MatrixRotateVector(&turn, &velocityOut, &velocityOut);
    throwingGrenade = false;
    // Eye height above the feet is the fallback start when the body has no matrix for the left
    // hand.
    Vector3 start = {position.x, position.y + kBossEyeHeight, position.z};
    if (const RzAffineMatrix *hand = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_LEFT_HAND])) {
        start = {hand->pos.x, hand->pos.y, hand->pos.z};
    }
    if (GrenadeCreate(type, &start, &velocityOut, WeaponGetFuseTime(type)) == nullptr) {
        LogPrintf(LOG_WARNING, "archerBoss: no memory for a grenade");
    }
    --grenadeCount;
    AnimStateDispatch(EnemyPostureAnimation(this, 0));
}

void archerBoss::DiveAt(const Vector3 *point) {
    const Vector3 direction = {point->x - position.x, 0.0f, point->z - position.z};
    if (direction.LengthSquared() < kDiveNearestSquared) {
        return;
    }
    heading = WrapAngle(std::atan2(direction.x, direction.z));
    PlayAnim(BOSS_ANIM_DIVEROLL);
    pushed = true;
    // Without a task the slide is skipped, since no frame could pass between steps. At 30 frames a
    // second it takes about 26 passes.
    for (float elapsed = 0.0f; elapsed < kDiveSlideSeconds && TaskCurrent() != 0; elapsed += FrameTime) {
        animSpeed = kDiveAnimSpeed;
        // The aim point is rebuilt from the present position each frame, so it stays equally far
        // ahead. The roll keeps its course for the set time instead of stopping at the given
        // point.
        const Vector3 ahead = position + direction;
        StepTowards(&ahead, &position, kDiveStep);
        TaskYield();
    }
    for (int frame = 0; frame < kMostWaitFrames && TaskCurrent() != 0 && !ClipEnded(this); ++frame) {
        animSpeed = kDiveAnimSpeed;
        TaskYield();
    }
    PlayAnim(BOSS_ANIM_STANCE);
    pushed = false;
}

void archerBoss::Reload(int withAnimation) {
    actionRunning = true;
    // Read before the reload clip replaces it, so that withAnimation can bring the old clip back;
    // with 0 the caller is left to choose the next one.
    const std::int32_t previous = CurrentAnimId();
    AnimStateDispatch((RandWrapper() & 1) != 0 ? BOSS_ANIM_RELOAD_2 : BOSS_ANIM_RELOAD);
    for (int frame = 0; frame < kMostWaitFrames && TaskCurrent() != 0 && !ClipEnded(this); ++frame) {
        TaskYield();
    }
    // The weapon is filled only after the wait, and tested only then, because it may have gone
    // during the yields.
    if (weapon != nullptr) {
        weapon->PlayReload(&position);
        weapon->Reload(nullptr);
    }
    if (withAnimation != 0) {
        AnimStateDispatch(previous);
    }
    actionRunning = false;
}

void archerBoss::StunnedReaction() {
    if (TaskCurrent() == 0) {
        return;
    }
    TaskYield();
    // Ending the task sets taskHandle to -1. Outside a task there is nothing to end, hence the
    // early return above.
    TaskExit(&taskHandle);
}

void archerBoss::PerformGesture(int, int stopWhenAlerted, int, int stopAtEnd, std::int32_t,
                                int (*stopTest)(Cenemy1 *enemy)) {
    timeSinceHeroSensed = 100.0f;
    narrowView = false;
    AnimStateDispatch(BOSS_ANIM_TOUCH_WRIST);
    // Outside a task nothing may wait.
    while (TaskCurrent() != 0 && bodySlot != nullptr) {
        // The stops are tested before the clip is renewed, so stopAtEnd leaves after the first
        // clip. With no stop given, the two gestures alternate until the body is gone or the task
        // ends.
        if ((stopTest != nullptr && stopTest(this) != 0) || (stopWhenAlerted != 0 && EnemySawHeroRecently(this)) ||
            (stopAtEnd != 0 && ClipEnded(this))) {
            return;
        }
        if (ClipEnded(this)) {
            PlayAnim(CurrentAnimId() != BOSS_ANIM_TOUCH_WRIST ? BOSS_ANIM_TOUCH_WRIST : BOSS_ANIM_ATTACK_SIGNAL);
        }
        TaskYield();
    }
}

float archerBoss::GetMoveSpeed() const {
    const float dx = destination.x - position.x;
    const float dz = destination.z - position.z;
    // Half speed within 6.6 units of the goal, compared as squares: offsets 4 and 5 give 41, below
    // 43.56.
    const float near = dx * dx + dz * dz < 6.6f * 6.6f ? 0.5f : 1.0f;
    const EnemyAnimState kind = CurrentAnimationKind();
    if (kind == AnimStateCrouch || kind == AnimStateCrouchCover || kind == AnimStateDuck) {
        return near * 0.043757997f;
    }
    const std::int32_t playing = CurrentAnimId();
    // Clips 3 to 5 have one fixed speed, which neither nearness nor wounds reduce.
    if (playing >= 3 && playing <= 5) {
        return 0.033461995f;
    }
    const float speed = near * 0.067320004f;
    // The two halvings multiply: near the goal and badly wounded, the boss gets a quarter of
    // 0.0673, about 0.0168. Crouched speeds returned earlier and ignore wounds.
    return IsBadlyWounded() ? 0.5f * speed : speed;
}
