// What the game events an enemy hears mean to it: the tick, bullets and
// blasts, the hero's aim and butt blow, comrades' shouts, the flashbang, and
// the events the level names for it.
#include <cmath>

#include "bulletmessage.h"
#include "bulletprobes.h"
#include "collgeometry.h"
#include "collisionstate.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "enemy.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamepi.h"
#include "grenade.h"
#include "heroface.h"
#include "wrapangle.h"
#include "levelstreamhandler.h"
#include "proxyclump.h"
#include "scripttask.h"
#include "surfacelist.h"
#include "herotargeting.h"

bool EnemyHeroDead = false;

namespace {

constexpr std::uint16_t kCharacterHitFlags = 0x400;
constexpr float kFriendlyFireRadiusSquared = 8.0f * 8.0f;
constexpr float kFriendlyFireHeight = 19.0f;
constexpr float kFriendlyFireNear = 20.0f;
constexpr float kProbeRadiusReduction = 30.0f;  // explosion probes reach this much less far
constexpr float kBashReachSquared = 30.0f * 30.0f;
constexpr float kBashHalfAngle = kPi / 3.0f;  // 60 degrees
constexpr float kFlashReachSquared = 150.0f * 150.0f;
constexpr float kRecentSightSeconds = 3.0f;

enum MessageCommand : std::uint32_t {
    ENEMY_DEATH_EVENT = 6,
    ENEMY_DEACTIVATION_EVENT = 7,
    ENEMY_BULLET_FILTER = 14,
    ENEMY_OWN_EVENT_1 = 18,
    ENEMY_OWN_BEHAVIOUR_1 = 19,
    ENEMY_OWN_EVENT_2 = 20,
    ENEMY_OWN_BEHAVIOUR_2 = 21,
    ENEMY_OWN_EVENT_3 = 22,
    ENEMY_OWN_BEHAVIOUR_3 = 23,
    ENEMY_DEATH_FALL = 24,
    ENEMY_ANIMATION_EVENT = 29,  // sent by the first animation after a dialog
};

// The ids this file compares against, looked up once.
struct MessageIds {
    std::uint32_t runTick, engage, shit, runningToCover, seeHim, manDown, heroBashing, heroIsDead;
    std::uint32_t targeting;
    bool ready;
};
MessageIds ids = {};

// The body-bound ids besides the bullet ones.
const char *const kBodyEventNames[] = {"iMsgHeroTargeting", "ImRunningToCover", "Engage", "ISeeHim", "ManDown",
                                       "HeroBashing", "shit!", "HeroIsDead", "Flashbang_Boom"};

void LookUpIds() {
    if (ids.ready) {
        return;
    }
    GameEventIdFromName(&ids.runTick, "RunTick");
    GameEventIdFromName(&ids.engage, "Engage");
    GameEventIdFromName(&ids.shit, "shit!");
    GameEventIdFromName(&ids.runningToCover, "ImRunningToCover");
    GameEventIdFromName(&ids.seeHim, "ISeeHim");
    GameEventIdFromName(&ids.manDown, "ManDown");
    GameEventIdFromName(&ids.heroBashing, "HeroBashing");
    GameEventIdFromName(&ids.heroIsDead, "HeroIsDead");
    GameEventIdFromName(&ids.targeting, "iMsgHeroTargeting");
    LookUpGrenadeMessageIds();
    ids.ready = true;
}

// The data of "HeroBashing": the hand point, where it was, the reach, and
// the answer a struck receiver sets.
struct BashRecord {
    Vector3 point;
    Vector3 from;
    float reach;
    std::int32_t answer;
};

// The enemy of the list the data points at, or null: level data may send
// these names with anything as data.
Cenemy1 *EnemyOf(void *data) {
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e == data) {
            return e;
        }
    }
    return nullptr;
}

// Whether the direction toward the other enemy passes the sight cone.
bool InCone(const Cenemy1 *enemy, const Vector3 &v) {
    const float limit = EnemyViewHalfAngle(enemy);
    const float yaw = std::atan2(-v.x, -v.z);
    if (std::fabs(WrapAngle(yaw - enemy->Heading())) > limit) {
        return false;
    }
    const float pitch = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
    return std::fabs(pitch) <= limit;
}

bool Dying(const Cenemy1 *e) { return e->state == ENEMY_STATE_DYING || e->state == ENEMY_STATE_SETTLING; }

// The point a strategy's or an own event stands for, or null: the place
// its sender said, else the position of an enemy of the list sent as the
// data (a cover arrival), else none. Data alone is never read as a point:
// senders pass anything there (a four-byte value, a record, nothing).
const Vector3 *EventPoint(const Vector3 *place, void *data) {
    if (place != nullptr) {
        return place;
    }
    const Cenemy1 *other = data != nullptr ? EnemyOf(data) : nullptr;
    return other != nullptr ? other->GetPosition() : nullptr;
}

// One row of the table below: the event's id, either one every enemy hears
// or one the enemy's own level data names, and the enemy's handler of it.
struct MessageRow {
    const std::uint32_t *sharedId;  // null: the id is the enemy's ownId
    std::uint32_t Cenemy1::*ownId;
    void (*handle)(Cenemy1 *enemy, void *data);
};

// The table's handler for a member that takes the event's data as T *, or
// takes none.
template <typename Member>
struct Handler;
template <typename T>
struct Handler<void (Cenemy1::*)(T *)> {
    template <void (Cenemy1::*F)(T *)>
    static void Call(Cenemy1 *enemy, void *data) {
        (enemy->*F)(static_cast<T *>(data));
    }
};
template <>
struct Handler<void (Cenemy1::*)()> {
    template <void (Cenemy1::*F)()>
    static void Call(Cenemy1 *enemy, void *) {
        (enemy->*F)();
    }
};
template <auto F>
constexpr void (*Handle)(Cenemy1 *, void *) = &Handler<decltype(F)>::template Call<F>;

// The events an enemy answers, in the order they are matched: the first row
// whose id is the event's handles it; the events of its strategy and its own
// events come after all of them.
const MessageRow kMessageRows[] = {
    {&ids.runTick, nullptr, Handle<&Cenemy1::OnRunTick>},
    {&bulletEvents.collision, nullptr, Handle<&Cenemy1::OnBulletNews>},
    {&ids.targeting, nullptr, Handle<&Cenemy1::OnHeroTargeting>},
    {&bulletEvents.explosion, nullptr, Handle<&Cenemy1::OnBulletExplosion>},
    {&ids.engage, nullptr, Handle<&Cenemy1::OnEngage>},
    {&ids.shit, nullptr, Handle<&Cenemy1::OnGrenadeShout>},
    {&ids.runningToCover, nullptr, Handle<&Cenemy1::OnComradeRunningToCover>},
    {&ids.seeHim, nullptr, Handle<&Cenemy1::OnComradeSeesHero>},
    {&ids.manDown, nullptr, Handle<&Cenemy1::OnManDown>},
    {&ids.heroBashing, nullptr, Handle<&Cenemy1::OnHeroBashing>},
    {&grenadeEvents.flashbangBoom, nullptr, Handle<&Cenemy1::OnFlashbang>},
    {nullptr, &Cenemy1::activationEventId, Handle<&Cenemy1::OnActivationEvent>},
    {&ids.heroIsDead, nullptr, Handle<&Cenemy1::OnHeroIsDead>},
    {nullptr, &Cenemy1::deactivationEventId, Handle<&Cenemy1::OnDeactivationEvent>},
};

} // namespace

void Cenemy1::ApplyMessageCommands(const CCommandPacket &packet) {
    LookUpIds();
    // The first enemy of a level builds the shared speech data.
    if (TheEnemies.firstEnemy == this && nextEnemy == nullptr) {
        EnemyResolveSpeech();
        EnemyClearSpeechRing();
    }
    EnemyHeroDead = false;
    for (CCommandPacketReader r(packet, "Cenemy1"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const char *text = e.GetString();
        std::int32_t i = 0;
        const std::uint32_t command = e.GetCommand();
        switch (command) {
        case ENEMY_DEATH_EVENT:
            if (text != nullptr) {
                GameEventIdFromName(&deathEventId, text);
            }
            break;
        case ENEMY_DEACTIVATION_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &deactivationEventId, text);
            }
            break;
        case ENEMY_BULLET_FILTER:
            if (e.GetInt32(&i)) {
                bulletFilter = i != 0;
            }
            break;
        case ENEMY_OWN_EVENT_1:
        case ENEMY_OWN_EVENT_2:
        case ENEMY_OWN_EVENT_3:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &ownEventId[(command - ENEMY_OWN_EVENT_1) / 2], text);
            }
            break;
        case ENEMY_OWN_BEHAVIOUR_1:
        case ENEMY_OWN_BEHAVIOUR_2:
        case ENEMY_OWN_BEHAVIOUR_3:
            if (text != nullptr) {
                GameEventIdFromName(&ownBehaviourId[(command - ENEMY_OWN_BEHAVIOUR_1) / 2], text);
            }
            break;
        case ENEMY_DEATH_FALL:
            if (e.GetInt32(&i)) {
                deathFall = i != 0;
            }
            break;
        case ENEMY_ANIMATION_EVENT:
            if (text != nullptr) {
                GameEventIdFromName(&pendingAnimEvent, text);
            }
            break;
        default:
            break;
        }
    }
    SubscribeMessages();
}

void Cenemy1::SubscribeMessages() {
    LookUpIds();
    // Bullets and shouts are heard always; without a body they are ignored.
    RegisterBulletTarget(this);
    RegisterShotAnswerer(this);
    answersLineOfFire = true;
    for (const char *name : kBodyEventNames) {
        std::uint32_t id = 0;
        SubscribeGameEventByName(this, &id, name);
    }
}

void Cenemy1::DropMessageSubscriptions() {
    UnregisterBulletTarget(this);
    UnregisterShotAnswerer(this);
    for (const char *name : kBodyEventNames) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        UnsubscribeGameEvent(this, &id);
    }
    UnsubscribeGameEvent(this, &deactivationEventId);
    for (std::uint32_t &id : ownEventId) {
        UnsubscribeGameEvent(this, &id);
    }
}

void Cenemy1::HandleGameMessage(const std::uint32_t *eventId, void *data, const Vector3 *place) {
    LookUpIds();
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    for (const MessageRow &row : kMessageRows) {
        if (id == (row.sharedId != nullptr ? *row.sharedId : this->*row.ownId)) {
            row.handle(this, data);
            return;
        }
    }
    OnStrategyOrOwnEvent(id, data, place);
}

bool Cenemy1::HearsBesidesStrategy(std::uint32_t id) const {
    LookUpIds();
    for (const MessageRow &row : kMessageRows) {
        if (id == (row.sharedId != nullptr ? *row.sharedId : this->*row.ownId)) {
            return true;
        }
    }
    for (const std::uint32_t own : ownEventId) {
        if (id == own) {
            return true;
        }
    }
    return false;
}

void Cenemy1::OnRunTick() {
    TickReactions(FrameTime);
    Update(FrameTime);
}

ShotHit Cenemy1::AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) {
    return question == SHOT_QUESTION_LINE_OF_FIRE ? AnswerLineOfFire(shot, nearest) : AnswerBullet(shot, nearest);
}

ShotHit Cenemy1::AnswerLineOfFire(const BulletMessage &m, const ShotHit &nearest) {
    const bool bodied = bodySlot != nullptr;
    if (!bodied || !answersLineOfFire || m.shooter == this || Dying(this)) {
        return nearest;
    }
    Vector3 offset = {};
    if (!CollSegmentNearCylinder(&m.start, &m.end, &position, kFriendlyFireRadiusSquared, kFriendlyFireHeight,
                                 &offset)) {
        return nearest;
    }
    const Vector3 closest = position + offset;
    const float distance = (closest - m.start).Length();
    const float fraction = m.length > 0.0f ? distance / m.length : 0.0f;
    if (!(distance > kFriendlyFireNear && fraction < nearest.fraction)) {
        return nearest;
    }
    ShotHit hit = nearest;
    hit.fraction = fraction;
    hit.target = &hitTarget;
    hit.surfaceType = 0;
    hit.surfaceFlags = kCharacterHitFlags;
    return hit;
}

ShotHit Cenemy1::AnswerBullet(const BulletMessage &m, const ShotHit &nearest) {
    shotPart = 0;
    const bool bodied = bodySlot != nullptr;
    if (!bodied || m.shooter == this || (bulletFilter && m.source == BULLET_SOURCE_OTHER) || (Dying(this) && !m.live)) {
        return nearest;
    }
    ShotHit hit = nearest;
    const int r = bodySlot->proxy != nullptr ? TestBulletAgainstProxies(&m, bodySlot->proxy, &hit) : 0;
    if (r >= 2) {
        hit.target = &hitTarget;
        hit.surfaceType = 0;
        hit.surfaceFlags = kCharacterHitFlags;
        shotPart = hit.hitPart;
        return hit;
    }
    bool counted = false;
    if (r == 1) {
        counted = m.source == BULLET_SOURCE_HERO && m.live;
    } else if (m.live && bodySlot->proxy != nullptr) {
        counted = TestBulletAgainstBounds(&m, bodySlot->proxy, inCover ? 2.0f : 8.0f);
    }
    if (!counted || hit.nearMiss || m.source != BULLET_SOURCE_HERO) {
        return hit;
    }
    const Vector3 toEnd = m.end - position;
    const Vector3 path = m.end - m.start;
    // A fast enemy reacts to any pass, and counts as in cover only while
    // hidden at it; others only to a bullet that went past them.
    const bool fast = EnemyRankIsFast(rank);
    if (fast || toEnd.Dot(path) > 0.0f) {
        const bool sheltered = fast ? HiddenAtCover() : inCover;
        ReactToStimulus(sheltered ? ENEMY_STIMULUS_SHOT_AT_IN_COVER : ENEMY_STIMULUS_SHOT_AT_IN_OPEN, nullptr);
        hitThisFrame = true;
    }
    return hit;
}

void Cenemy1::OnBulletNews(BulletMessage *) {}

BlastReach Cenemy1::AnswerBlast(BlastQuestion question, const BulletMessage &blast) {
    BlastReach reach;
    if (question != BLAST_QUESTION_PROBE || blast.live || bodySlot == nullptr || bodySlot->proxy == nullptr ||
        TestBulletAgainstProxies(&blast, bodySlot->proxy, nullptr) != 2) {
        return reach;
    }
    // A probe (a thrower looking for a safe arc) counts the enemy only when
    // a sphere 30 smaller still reaches it.
    BulletMessage smaller = blast;
    smaller.end.x = blast.Radius() - kProbeRadiusReduction;
    reach.enemy = smaller.end.x > 0.0f && TestBulletAgainstProxies(&smaller, bodySlot->proxy, nullptr) == 2;
    return reach;
}

void Cenemy1::OnBulletExplosion(BulletMessage *m) {
    const bool bodied = bodySlot != nullptr;
    if (!bodied || m == nullptr || !m->live || bodySlot->proxy == nullptr ||
        TestBulletAgainstProxies(m, bodySlot->proxy, nullptr) != 2) {
        return;
    }
    Vector3 push = {position.x - m->start.x, position.y + 10.0f - m->start.y, position.z - m->start.z};
    const float len = push.Length();
    push = len > 0.0f ? push * (100.0f / len) : Vector3{0.0f, 100.0f, 0.0f};
    shotPart = 0;
    TakeHit(&position, &push, m->weaponType);
}

void Cenemy1::OnEngage() {
    const bool bodied = bodySlot != nullptr;
    if (bodied) {
        if (RandWrapper() % 2 == 0) {
            Say(2, EnemyRandomCue(ENEMY_CUES_TAKE_HIM_DOWN, 4));
        } else {
            Say(7, EnemyRandomCue(ENEMY_CUES_THERE, 4));
        }
    }
}

void Cenemy1::OnGrenadeShout() {
    const bool bodied = bodySlot != nullptr;
    if (bodied && EnemyTakeThirdGrenadeCue()) {
        Say(14, EnemyCue(ENEMY_CUES_GRENADE, 2));
    }
}

void Cenemy1::OnComradeRunningToCover(void *data) {
    const bool bodied = bodySlot != nullptr;
    Cenemy1 *shouter = EnemyOf(data);
    if (bodied && shouter != nullptr && alerted && CanHearComrade(this, shouter)) {
        switch (RandWrapper() % 3) {
        case 0:
            Say(3, EnemyRandomCue(ENEMY_CUES_GO_GO_GO, 3));
            break;
        case 1:
            Say(4, EnemyRandomCue(ENEMY_CUES_TAKE_COVER, 3));
            break;
        default:
            Say(5, EnemyRandomCue(ENEMY_CUES_GET_DOWN, 4));
            break;
        }
    }
}

void Cenemy1::OnComradeSeesHero(void *data) {
    const bool bodied = bodySlot != nullptr;
    Cenemy1 *reporter = EnemyOf(data);
    if (!bodied || reporter == nullptr || !CanHearComrade(this, reporter) ||
        !(timeSinceHeroSensed > kRecentSightSeconds)) {
        return;
    }
    if (RandWrapper() % 2 == 0) {
        reporter->Say(6, EnemyRandomCue(ENEMY_CUES_CONTACT, 5));
    } else {
        reporter->Say(7, EnemyRandomCue(ENEMY_CUES_THERE, 4));
    }
    targetPoint = reporter->targetPoint;
    // Zeroed first, so the relay below, which reaches this enemy again
    // through the comrades, finds it has just heard.
    timeSinceHeroSensed = 0.0f;
    if (currentBehaviour != nullptr) {
        if (sightFlag) {
            currentBehaviour->OnTargetRegained(this);
            const std::int32_t playing = CurrentAnimId();
            const bool quiet = playing == 1 || (playing >= 122 && playing <= 124) || playing == 128 ||
                               (playing >= 131 && playing <= 137);
            if (!quiet) {
                SendGameEvent(&ids.seeHim, this);
            }
        } else {
            ReactToStimulus(ENEMY_STIMULUS_HERO_SPOTTED, nullptr);
        }
    }
    timeSinceHeroSensed = 0.0f;
}

void Cenemy1::OnManDown(void *data) {
    const bool bodied = bodySlot != nullptr;
    Cenemy1 *dead = EnemyOf(data);
    if (!bodied || dead == nullptr || !CanHearComrade(this, dead)) {
        return;
    }
    const Vector3 v = {position.x - dead->position.x, position.y + 10.0f - dead->position.y,
                       position.z - dead->position.z};
    if (InCone(this, v)) {
        ReactToStimulus(ENEMY_STIMULUS_COMRADE_DIED, nullptr);
    }
}

void Cenemy1::OnHeroBashing(void *data) {
    const bool bodied = bodySlot != nullptr;
    BashRecord *record = static_cast<BashRecord *>(data);
    if (!bodied || record == nullptr || Dying(this) || IsDownAnimation(CurrentAnimId()) != 0) {
        return;
    }
    Vector3 hero;
    GetHeroPosition(&hero);
    Vector3 d = position - hero;
    if (!(d.LengthSquared() < kBashReachSquared)) {
        return;
    }
    const float angle = WrapAngle(std::atan2(d.x, d.z) - HeroHeading());
    if (!(angle > -kBashHalfAngle && angle < kBashHalfAngle)) {
        return;
    }
    const Vector3 head = GetHeadPoint();
    const Vector3 raised = {hero.x, hero.y + 15.0f, hero.z};
    if (CollLineBlocked(&head, &raised, SURFACE_SIGHT_THRU) != 0) {
        return;
    }
    const float len = d.Length();
    d = len > 0.0f ? d * (1.0f / len) : Vector3{0.0f, 0.0f, 1.0f};
    BashedByHero(&d);
    record->answer = 1;
}

void Cenemy1::OnFlashbang(const FlashbangRays *rays) {
    const bool bodied = bodySlot != nullptr;
    if (!bodied || rays == nullptr || actionRunning || Dying(this)) {
        return;
    }
    const Vector3 head = GetHeadPoint();
    for (const Vector3 &point : rays->points) {
        if ((head - point).LengthSquared() <= kFlashReachSquared &&
            CollLineBlocked(&point, &head, SURFACE_SIGHT_THRU) == 0) {
            RunActionScript([](Cenemy1 *e) {
                e->Say(8, EnemyRandomCue(ENEMY_CUES_BLIND, 3));
                e->StunnedReaction();
            });
            break;
        }
    }
}

void Cenemy1::OnActivationEvent() {
    if (state == ENEMY_STATE_INACTIVE) {
        Vector3 chest;
        // Without a hero there is no one to be too near.
        bool tooNear = false;
        if (EnemyHeroTargetPoint(0, &chest) != 0) {
            tooNear = (chest - position).LengthSquared() < activationDistanceSquared;
        }
        if (!tooNear) {
            Activate();
        }
    }
}

void Cenemy1::OnHeroIsDead() {
    const bool bodied = bodySlot != nullptr;
    if (bodied) {
        timerBehaviour = nullptr;
        ReactToStimulus(ENEMY_STIMULUS_HERO_DEAD, nullptr);
        EnemyHeroDead = true;
    }
}

void Cenemy1::OnDeactivationEvent() {
    if ((state & 7) == 0) {
        state = ENEMY_STATE_INACTIVE;
        if (taskHandle > 0 && TaskIsAlive(taskHandle)) {
            TaskKill(&taskHandle);
        }
        DetachBody();
        // A sleeping enemy holds no cover; while a level unloads the
        // covers may already be gone.
        if (LevelTeardown == 0) {
            EnemyReleaseCover(this);
        }
    }
}

void Cenemy1::OnStrategyOrOwnEvent(std::uint32_t id, void *data, const Vector3 *place) {
    const Vector3 *point = EventPoint(place, data);
    for (int k = 0; k < 3; ++k) {
        if (currentStrategy != nullptr && currentStrategy->eventId[k] != 0 && id == currentStrategy->eventId[k]) {
            currentStrategy->ApplyStimulus(this, ENEMY_STIMULUS_STRATEGY_EVENT_1 + k, point);
        }
        if (ownEventId[k] != 0 && id == ownEventId[k] && RequestBehaviour(ownBehaviourId[k]) && point != nullptr) {
            stimulusPoint = *point;
        }
    }
}
