// How an enemy takes bullets, blasts and butt blows, how it starts dying,
// its own butt blow on the hero, and where a falling body may come to rest.
#include <cmath>
#include <new>

#include "animcontroller.h"
#include "baworld.h"
#include "collisionstate.h"
#include "collisionworld.h"
#include "commandpacketreader.h"
#include "colllasthit.h"
#include "cover.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fysxrope.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamepi.h"
#include "heroface.h"
#include "wrapangle.h"
#include "scripttask.h"
#include "surfacelist.h"
#include "weapondef.h"

namespace {

constexpr float kLethalDamage = 40.0f;
constexpr float kLimbDamage = 1.0f;
constexpr float kButtDamage = 2.0f;
constexpr float kHitCooldownSeconds = 0.5f;
constexpr std::uint32_t kButtPauseMs = 1000;
constexpr int kDeathSoundDraws = 8;
constexpr float kMeleeReachSquared = 15.0f * 15.0f;
// How hard a hit pushes the rope under an enemy hanging on it.
constexpr float kRopeHitPush = 200.0f;
// The ground under a dying body is sought from this far above it, and
// without a world box this far below it.
constexpr float kDeathGroundAbove = 10.0f;
constexpr float kGroundSearchDepth = 1000.0f;

// Hit animations.
enum : std::int32_t {
    kAnimStance = 1,
    kAnimProneHit = 51,
    kAnimProneRecoverHit = 52,
    kAnimRopeHit = 164,
    kAnimHitBelly = 180,
    kAnimHitChestA = 181,
    kAnimHitLeg = 182,
    kAnimHitOther = 183,
    kAnimHitChestB = 184,
    kAnimHitHead = 185,
    kAnimHitBack = 186,
    kAnimHitLeftArm = 187,
    kAnimHitRightArm = 188,
    kAnimCrouchCoverHit = 189,
    kAnimCrouchCoverHitLow = 190,
    kAnimDuckHit = 192,
    kAnimDuckHitLeft = 193,
    kAnimDuckHitRight = 194,
    kAnimFatalLanding = 217,
    kAnimGunBashA = 144,
    kAnimGunBashB = 147,
};

// Alternation of the two chest hits: one counter for the body and thrown
// weapons, one for the shoulders.
int chestAlternation = 0;
int shoulderAlternation = 0;

std::int32_t Alternate(int *counter, bool back) {
    if (back) {
        return kAnimHitBack;
    }
    return ((*counter)++ & 1) == 0 ? kAnimHitChestA : kAnimHitChestB;
}

Vector3 BodyForward(float heading) { return {std::sin(heading), 0.0f, std::cos(heading)}; }

float Dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// What a started action script receives; copied before the first yield.
struct ActionStart {
    void (*action)(Cenemy1 *enemy);
    Cenemy1 *enemy;
};

void ActionTask(TaskStartRecord *start) {
    const ActionStart begin = *static_cast<ActionStart *>(start->data);
    begin.action(begin.enemy);
}

// Death boxes by death animation; a zero flag: none.
struct DeathBox {
    bool present;
    Vector3 corners[8];
};
DeathBox deathBoxes[220];

bool CornerBefore(const Vector3 &a, const Vector3 &b) {
    if (a.y != b.y) {
        return a.y < b.y;
    }
    if (a.z != b.z) {
        return a.z < b.z;
    }
    return a.x < b.x;
}

// The box's corners in the world at the point and heading.
void PlaceBox(const Vector3 box[8], const Vector3 &at, float heading, Vector3 out[8]) {
    const float s = std::sin(heading);
    const float c = std::cos(heading);
    for (int k = 0; k < 8; ++k) {
        out[k] = {at.x + box[k].x * c + box[k].z * s, at.y + box[k].y, at.z - box[k].x * s + box[k].z * c};
    }
}

Vector3 Centre(const Vector3 corners[8]) {
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k) {
        sum = {sum.x + corners[k].x, sum.y + corners[k].y, sum.z + corners[k].z};
    }
    return {sum.x / 8.0f, sum.y / 8.0f, sum.z / 8.0f};
}

// The heading, from the given one in 16 steps of pi/8, whose box at the
// point reaches least into the scenery; the first clear one ends the search.
float FindFreeHeading(const Vector3 box[8], const Vector3 &at, float heading) {
    float best = heading;
    float bestDepth = -1.0f;
    for (int step = 0; step < 16; ++step) {
        const float h = WrapAngle(heading + static_cast<float>(step) * (kPi / 8.0f));
        Vector3 corners[8];
        PlaceBox(box, at, h, corners);
        const float depth = EnemyBoxPenetration(corners, 8, Centre(corners)).LengthSquared();
        if (bestDepth < 0.0f || depth < bestDepth) {
            best = h;
            bestDepth = depth;
        }
        if (depth == 0.0f) {
            break;
        }
    }
    return best;
}

} // namespace


std::int32_t EnemyHitAnimationForBone(std::int32_t bone, bool back, float *damage) {
    *damage = kLethalDamage;
    if (bone == 0) {
        return back ? kAnimHitBack : kAnimHitBelly;
    }
    if (bone >= 7 && bone <= 9) {
        return Alternate(&chestAlternation, back);
    }
    if (bone >= 10 && bone <= 12) {
        return kAnimHitHead;
    }
    if (bone == 13 || bone == 19) {
        return Alternate(&shoulderAlternation, back);
    }
    *damage = kLimbDamage;
    if (bone >= 1 && bone <= 6) {
        return kAnimHitLeg;
    }
    if (bone >= 14 && bone <= 18) {
        return kAnimHitLeftArm;
    }
    if (bone >= 20 && bone <= 24) {
        return kAnimHitRightArm;
    }
    return kAnimHitOther;
}

ShotHit Cenemy1::HitTarget::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *velocity, int weaponType,
                                    const BulletShooter *) {
    owner->restingGroundSought = false;
    owner->TakeHit(&hit.point, velocity, weaponType);
    if (!owner->restingGroundSought) {
        return hit;
    }
    // The shot that killed ends here: the impact keeps the hit's point, on
    // no moving frame, and takes the surface and normal of the ground the
    // body will lie on, less any flag that would turn the bullet aside or let
    // it on; with no ground found it meets a plain surface (type and flags 0)
    // and keeps its normal.
    const CollWorldHit &ground = owner->restingGround;
    ShotHit ended = hit;
    ended.ownerFrame = nullptr;
    ended.surfaceType = ground.hit ? ground.surfaceType : 0;
    ended.surfaceFlags = ground.hit ? static_cast<std::uint16_t>(ground.surfaceFlags & ~SURFACE_SHOT_STEERING) : 0;
    if (ground.hit) {
        ended.normal = ground.normal;
    }
    return ended;
}

void Cenemy1::TakeHit(const Vector3 *hitPoint, const Vector3 *hitVelocity, int weaponType) {
    alerted = true;
    hitBone = EnemyBoneOfPart(shotPart);
    shotPart = 0;
    if (state >= ENEMY_STATE_DYING && (state & ENEMY_STATE_DORMANT) == 0) {
        return;
    }
    const Vector3 v = hitVelocity != nullptr ? *hitVelocity : Vector3{0.0f, 0.0f, 0.0f};
    // A bullet in the head knocks the hat off.
    if (weaponType < WEAPON_TYPE_GRENADE && (hitBone == ENEMY_BONE_HEAD || hitBone == ENEMY_BONE_HEAD_END)) {
        KnockOffAttachment(ENEMY_ATTACHMENT_HAT, &v);
    }
    const bool back = Dot(BodyForward(heading), v) > 0.0f;
    float hurt = kLethalDamage;
    std::int32_t animation;
    if (weaponType >= WEAPON_TYPE_GRENADE) {
        animation = Alternate(&chestAlternation, back);
    } else {
        animation = EnemyHitAnimationForBone(hitBone, back, &hurt);
    }
    const std::int32_t playing = CurrentAnimId();
    const EnemyAnimState kind = CurrentAnimationKind();
    if (kind == AnimStateCrouchCover) {
        animation = playing == 36 || playing == 39 ? kAnimCrouchCoverHitLow : kAnimCrouchCoverHit;
    } else if (kind == AnimStateDuck) {
        animation = playing == 68 || playing == 69   ? kAnimDuckHitLeft
                    : playing == 72 || playing == 73 ? kAnimDuckHitRight
                                                     : kAnimDuckHit;
    }
    if (rope != nullptr) {
        // The shot swings the rope the enemy hangs on, along its flat path.
        Vector3 flat = {v.x, 0.0f, v.z};
        const float length = flat.Length();
        if (length > 0.0f) {
            rope->AddLoadForce(flat * (kRopeHitPush / length));
        }
        animation = kAnimRopeHit;
    }
    if (playing == 47 || playing == 48 || playing == 49 || playing == 138) {
        animation = kAnimProneHit;
    } else if (playing == 139) {
        animation = kAnimProneRecoverHit;
    } else if (playing == ENEMY_ANIM_SPLAT_TWITCH) {
        animation = ENEMY_ANIM_SPLAT_TWITCH;
    }
    hitAnimation = animation;
    damage += hurt;
    // The cover it holds remembers the hit, so comrades shun it a while.
    CoverNoteHolderHit(this);
    // A rank without a mass (ranks are zero until "enemyRanking" fills
    // them) takes the push unscaled rather than dividing by zero.
    float mass = EnemyRankMass(rank);
    if (!(mass > 0.0f)) {
        mass = 1.0f;
    }
    const float impulse = weaponType >= 0 ? WeaponGetImpulse(weaponType) / mass : 0.0f;
    velocity = {velocity.x + v.x * impulse, velocity.y + v.y * impulse, velocity.z + v.z * impulse};
    const Vector3 at = hitPoint != nullptr ? *hitPoint : position;
    if (EnemyRankToughness(rank) > damage) {
        ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
        hitThisFrame = true;
        if (!(hitCooldown > 0.0f)) {
            hitCooldown = kHitCooldownSeconds;
            RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); });
        }
        if (EnemySoundEnabled()) {
            EnemyPlaySound(EnemyCue(ENEMY_CUES_HIT_AND_DEATH, RandWrapper() % 2), &at);
        }
        return;
    }
    if (weaponType >= WEAPON_TYPE_GRENADE) {
        hitAnimation = RandWrapper() % 2 == 0 ? ENEMY_ANIM_BLAST_DEATH_A : ENEMY_ANIM_BLAST_DEATH_B;
    }
    LogPrintf(LOG_DEBUG, "Cenemy1 %d: killed, hit animation %d", static_cast<int>(enemyIndex),
              static_cast<int>(hitAnimation));
    if (EnemySoundEnabled()) {
        // Draw again while the cue is missing, but give up after a few
        // draws: with every death cue missing the draws would never end.
        int sound = -1;
        for (int draw = 0; draw < kDeathSoundDraws && sound == -1; ++draw) {
            sound = EnemyCue(ENEMY_CUES_HIT_AND_DEATH, 2 + RandWrapper() % 5);
        }
        if (sound != -1) {
            EnemyPlaySound(sound, &at);
        }
    }
    ++EnemyKillCounter;
    BeginDying();
}

void Cenemy1::BeginDying() {
    state = ENEMY_STATE_DYING;
    // A dying enemy holds no cover: comrades may take it.
    EnemyReleaseCover(this);
    // The successor event goes out here, once per death; the death action
    // does not send it again.
    if (successorName[0] != '\0') {
        SendGameEventByName(successorName, nullptr);
    }
    pendingStrategy = false;
    const std::uint32_t pending = requestedBehaviourId;
    requestedBehaviourId = 0;
    if (pending != 0) {
        SwitchBehaviourById(this, pending);
    }
    RunActionScript([](Cenemy1 *e) { e->DeathScript(); });
}

void Cenemy1::HitReaction(std::int32_t animation) {
    lastHitAnimation = animation;
    hitAnimation = animation;
    if (animation == kAnimFatalLanding) {
        BeginDying();
        return;
    }
    RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); });
}

void Cenemy1::BashedByHero(const Vector3 *push) {
    const std::uint32_t now = EnemyClockMs();
    if (butted && now - lastButtHitMs < kButtPauseMs) {
        return;
    }
    butted = true;
    lastButtHitMs = now;
    EnemyPlayNamedSound("Gunbutt", position);
    moveRequest = {moveRequest.x + push->x, moveRequest.y + push->y, moveRequest.z + push->z};
    ResetMovement();
    if (IsDownAnimation(CurrentAnimId()) != 0) {
        hitAnimation = kAnimProneHit;
    } else {
        hitAnimation = Dot(BodyForward(heading), *push) > 0.0f ? kAnimHitBack : kAnimHitBelly;
    }
    if (rope != nullptr) {
        hitAnimation = kAnimRopeHit;
    }
    damage += kButtDamage;
    if (EnemyRankToughness(rank) > damage) {
        RunActionScript([](Cenemy1 *e) { e->HitReactionScript(); });
        ReactToStimulus(ENEMY_STIMULUS_HIT, nullptr);
        return;
    }
    BeginDying();
}

bool Cenemy1::IsBadlyWounded() const { return EnemyRankToughness(rank) * 0.5f <= damage; }

int Cenemy1::IsDownAnimation(std::int32_t animation) const {
    switch (animation) {
    case 47:
    case 48:
    case 49:
    case 138:
    case 158:
    case 167:
        return 1;
    case 50:
    case 139:
        return CurrentAnimId() == animation && GetAnimFraction() < 0.5f ? 1 : 0;
    default:
        return 0;
    }
}

int Cenemy1::RunActionScript(void (*action)(Cenemy1 *enemy)) {
    actionRunning = true;
    if (TaskPoolLow() != 0) {
        BalanceActiveEnemies(1);
    }
    if (taskHandle > 0 && TaskIsAlive(taskHandle)) {
        TaskKill(&taskHandle);
    }
    if (bodySlot == nullptr || TaskCurrent() != 0) {
        return 0;
    }
    ActionStart begin = {action, this};
    taskHandle = TaskSpawn(ActionTask, &begin, nullptr);
    return taskHandle > 0 ? 1 : 0;
}

void Cenemy1::FinishDeferredWork() {
    if (TaskCurrent() != 0) {
        return;
    }
    if (dropPending) {
        FinishDrop();
    }
    if (grenadeDropPending) {
        MakeDroppedGrenade(grenadeDropPoint);
    }
    for (int index = 0; knockPending != 0 && index < kAttachmentCount; ++index) {
        if ((knockPending & (1u << index)) != 0) {
            KnockOffAttachment(index, &knockPush[index]);
        }
    }
    knockPending = 0;
}

void Cenemy1::TickReactions(float dt) {
    FinishDeferredWork();
    if (hitCooldown > 0.0f) {
        hitCooldown -= dt;
    }
    if (speechPause > 0.0f) {
        speechPause -= dt;
    }
    // A death whose action could not start (no free task slot, or the hit
    // came from inside a task) starts it now.
    if (state == ENEMY_STATE_DYING && bodySlot != nullptr && !(taskHandle > 0 && TaskIsAlive(taskHandle))) {
        RunActionScript([](Cenemy1 *e) { e->DeathScript(); });
    }
}

Vector3 Cenemy1::GetHeadPoint() const {
    if (const RzAffineMatrix *m = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[ENEMY_BONE_HEAD])) {
        return {m->pos.x, m->pos.y, m->pos.z};
    }
    return {position.x, position.y + 15.0f, position.z};
}

void Cenemy1::StartMelee() {
    RunActionScript([](Cenemy1 *e) {
        e->GunButtAttack();
        e->actionRunning = false;
        TaskExit(e->TaskHandle());
    });
}

void Cenemy1::GunButtAttack() {
    if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
        return;
    }
    Vector3 chest;
    if (EnemyHeroTargetPoint(0, &chest) != 0) {
        const Vector3 toward = {chest.x - position.x, 0.0f, chest.z - position.z};
        TurnToward(&toward, FrameTime);
    }
    AnimStateDispatch(RandWrapper() % 2 == 0 ? kAnimGunBashA : kAnimGunBashB);
    WaitForBlend();
    EnemyPlayNamedSound("Gunbutt Swing", position);
    while (TaskCurrent() != 0 && BodyAnimation() != nullptr && GetAnimFraction() < 0.25f && IsAnimEnding() == 0) {
        if (EnemyHeroTargetPoint(0, &chest) != 0) {
            const Vector3 toward = {chest.x - position.x, 0.0f, chest.z - position.z};
            TurnToward(&toward, FrameTime);
        }
        TaskYield();
    }
    if (EnemyHeroTargetPoint(0, &chest) != 0 && HeroQueryExists()) {
        Vector3 d = {chest.x - position.x, 0.0f, chest.z - position.z};
        const float dd = d.LengthSquared();
        if (dd < kMeleeReachSquared && dd > 0.0f) {
            const float inv = 1.0f / std::sqrt(dd);
            d = {d.x * inv, 0.0f, d.z * inv};
            HeroQueryTakeMeleeHit(&d, 1);
        }
    }
    WaitForAnimEnd();
    AnimStateDispatch(kAnimStance);
    WaitForBlend();
}

// --- Death placement ---

void EnemySetDeathBox(std::int32_t deathAnimation, const Vector3 corners[8]) {
    if (deathAnimation < 0 || deathAnimation >= 220) {
        return;
    }
    DeathBox &box = deathBoxes[deathAnimation];
    box.present = true;
    for (int k = 0; k < 8; ++k) {
        box.corners[k] = corners[k];
    }
    if (deathAnimation == 196 || deathAnimation == 197 || deathAnimation == 199) {
        return;
    }
    for (int i = 1; i < 8; ++i) {
        const Vector3 key = box.corners[i];
        int j = i - 1;
        while (j >= 0 && CornerBefore(key, box.corners[j])) {
            box.corners[j + 1] = box.corners[j];
            --j;
        }
        box.corners[j + 1] = key;
    }
}

namespace {

// "enemyDeathBoxes": float command 24 × d + 3 × k + axis is that axis of
// corner k of death animation d's box; a box takes effect once all its 24
// values came. Values that are not finite are refused.
constexpr std::uint32_t kBoxValues = 24;

class enemyDeathBoxes : public CCommandHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override {
        struct Staged {
            std::uint32_t seen;
            float values[kBoxValues];
        };
        static Staged staged[kEnemyAnimCount];
        for (Staged &box : staged) {
            box.seen = 0;
        }
        for (CCommandPacketReader r(packet, "enemyDeathBoxes"); !r.AtEnd(); r.Next()) {
            const CCommandEntry &e = r.GetEntry();
            const std::uint32_t command = e.GetCommand();
            float f = 0.0f;
            if (command >= kBoxValues * kEnemyAnimCount || !e.GetFloat(&f) || !std::isfinite(f)) {
                LogPrintf(LOG_WARNING, "enemyDeathBoxes: command %u ignored", static_cast<unsigned>(command));
                continue;
            }
            Staged &box = staged[command / kBoxValues];
            box.values[command % kBoxValues] = f;
            box.seen |= 1u << (command % kBoxValues);
        }
        for (int d = 0; d < kEnemyAnimCount; ++d) {
            const Staged &box = staged[d];
            if (box.seen == 0) {
                continue;
            }
            if (box.seen != (1u << kBoxValues) - 1u) {
                LogPrintf(LOG_WARNING, "enemyDeathBoxes: the box of %d is incomplete", d);
                continue;
            }
            Vector3 corners[8];
            for (int k = 0; k < 8; ++k) {
                corners[k] = {box.values[3 * k], box.values[3 * k + 1], box.values[3 * k + 2]};
            }
            EnemySetDeathBox(d, corners);
        }
    }
};

// The factory applies the packet to what this makes.
CCommandHandler *CreateDeathBoxes(const CCommandPacket &) { return new (std::nothrow) enemyDeathBoxes(); }

const CEntityClassRegistration deathBoxRegistration("enemyDeathBoxes", CreateDeathBoxes);

} // namespace

const Vector3 *EnemyDeathBox(std::int32_t deathAnimation) {
    if (deathAnimation < 0 || deathAnimation >= 220 || !deathBoxes[deathAnimation].present) {
        return nullptr;
    }
    return deathBoxes[deathAnimation].corners;
}

Vector3 EnemyBoxPenetration(const Vector3 *points, int count, const Vector3 &centre) {
    float merged[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < count; ++k) {
        Vector3 reached = points[k];
        if (CollClipLineToScenery(&centre, &reached) == 0) {
            continue;
        }
        const float pen[3] = {reached.x - points[k].x, reached.y - points[k].y, reached.z - points[k].z};
        for (int a = 0; a < 3; ++a) {
            if ((merged[a] >= 0.0f) == (pen[a] >= 0.0f)) {
                if (std::fabs(pen[a]) > std::fabs(merged[a])) {
                    merged[a] = pen[a];
                }
            } else {
                merged[a] += pen[a];
            }
        }
    }
    return {merged[0], merged[1], merged[2]};
}

CollWorldHit Cenemy1::FitDeathPlacement(const Vector3 bones[3], Vector3 *target, float *fitHeading,
                                        const Vector3 box[8]) {
    for (int k = 2; k >= 0; --k) {  // the lowest bone first
        Vector3 reach = *target;
        if (CollClipLineToScenery(&bones[k], &reach) != 0) {
            *target = reach;
            break;
        }
    }
    *fitHeading = FindFreeHeading(box, *target, *fitHeading);
    Vector3 corners[8];
    PlaceBox(box, *target, *fitHeading, corners);
    Vector3 centre = Centre(corners);
    for (int k = 2; k >= 1; --k) {  // hips, then spine
        Vector3 reach = centre;
        if (CollClipLineToScenery(&bones[k], &reach) != 0) {
            Vector3 d = {centre.x - bones[k].x, centre.y - bones[k].y, centre.z - bones[k].z};
            const float len = std::sqrt(d.LengthSquared());
            if (len > 0.0f) {
                d = {d.x / len, d.y / len, d.z / len};
            }
            *target = {target->x - 5.0f * d.x + (reach.x - centre.x), target->y - 5.0f * d.y + (reach.y - centre.y),
                       target->z - 5.0f * d.z + (reach.z - centre.z)};
            break;
        }
    }
    for (int round = 0; round < 16; ++round) {
        PlaceBox(box, *target, *fitHeading, corners);
        centre = Centre(corners);
        Vector3 points[12];
        for (int k = 0; k < 8; ++k) {
            points[k] = corners[k];
        }
        const int pairs[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
        for (int p = 0; p < 4; ++p) {
            const Vector3 &a = corners[pairs[p][0]];
            const Vector3 &b = corners[pairs[p][1]];
            points[8 + p] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
        }
        Vector3 pen = EnemyBoxPenetration(points, 12, centre);
        if (pen.x == 0.0f && pen.y == 0.0f && pen.z == 0.0f) {
            break;
        }
        if (pen.y == 0.0f) {
            pen.y = -0.1f;
        }
        *target = {target->x + pen.x, target->y + pen.y, target->z + pen.z};
        *fitHeading = FindFreeHeading(box, *target, *fitHeading);
    }
    PlaceBox(box, *target, *fitHeading, corners);
    centre = Centre(corners);
    // The body comes down onto whatever ground lies under the box, however
    // far below; without any it keeps its height rather than dropping out
    // of the world.
    const CollWorldHit ground = EnemyGroundBelow(centre);
    if (ground.hit) {
        target->y = ground.point.y;
    }
    return ground;
}

CollWorldHit EnemyGroundBelow(const Vector3 &point) {
    const RzBspWorld *world = CollGetWorld();
    const Vector3 top = {point.x, point.y + kDeathGroundAbove, point.z};
    // Without a world box the line still reaches well below the body.
    const float lowest = world != nullptr ? world->box.minimum.y : point.y - kGroundSearchDepth;
    if (!(lowest < top.y)) {
        return CollWorldHit{};
    }
    const Vector3 bottom = {point.x, lowest, point.z};
    return CollWorldLineHit(&top, &bottom, 0);
}
