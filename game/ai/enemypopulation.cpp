// The enemy list, the shared bodies and population control: which enemies
// hold one of the 13 bodies and a script task, and which wait dormant.
#include <cmath>

#include "bacamera.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyfootsteps.h"
#include "enemyinterface.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heroface.h"
#include "levelstreamhandler.h"
#include "scripttask.h"

EnemyShared TheEnemies = {nullptr, nullptr, 0};

namespace {

constexpr float kSettledSeconds = 2.0f;
constexpr int kDeadBodiesKeptOnScreen = 6;
constexpr float kWoundedAnimSpeed = 0.55f;
constexpr float kFastAnimSpeed = 1.3f;

bool EnemyIsDormant(const Cenemy1 *enemy) { return (enemy->state & ENEMY_STATE_DORMANT) != 0; }

bool ShortOfResources() { return TaskPoolLow() != 0 || BodySlotsLow() != 0; }

// Enemies made since the enemy list was last empty: the serial numbers that
// stagger the enemies' checks over the frames follow the order a level
// makes its own enemies in, so a level loaded again numbers them as before,
// whatever the levels before it made.
std::int32_t enemiesMade = 0;

void BuildEnemyShared() {
    enemiesMade = 0;
    TheEnemies.deadBodies = 0;
    TheEnemies.bodySlots = static_cast<EnemyBodySlot *>(MemAlloc(sizeof(EnemyBodySlot) * kEnemyBodySlotCount));
    if (TheEnemies.bodySlots == nullptr) {
        LogPrintf(LOG_ERROR, "Cenemy1: no memory for the shared bodies");
        return;
    }
    for (int k = 0; k < kEnemyBodySlotCount; ++k) {
        TheEnemies.bodySlots[k] = EnemyBodySlot{};
    }
    EnemyBodiesBuild(TheEnemies.bodySlots, kEnemyBodySlotCount);
    EnemyLooksBuild();
    EnemyFootstepsStart();
}

void FreeEnemyShared() {
    EnemyFootstepsStop();
    if (TheEnemies.bodySlots != nullptr) {
        EnemyBodiesFree(TheEnemies.bodySlots, kEnemyBodySlotCount);
    }
    EnemyLooksFree();
    MemFree(TheEnemies.bodySlots);
    TheEnemies.bodySlots = nullptr;
    TheEnemies.deadBodies = 0;
}

// The point on the main camera's view plane (camera space when it lies
// outside the near and far range).
RzV3d ViewPlanePoint(const Vector3 &position) {
    RzV3d point = {position.x, position.y, position.z};
    RzV3d out = point;
    ProjectToViewPlane(&out, &point);
    return out;
}

} // namespace

Cenemy1::Cenemy1() : currentStrategy(&defaultStrategy) {
    if (TheEnemies.firstEnemy == nullptr) {
        BuildEnemyShared();
    }
    enemyIndex = enemiesMade++;
    const std::uint32_t longAgo = EnemyClockMs() - 30000u;
    for (std::uint32_t &stamp : stimulusTime) {
        stamp = longAgo;
    }
    nextEnemy = TheEnemies.firstEnemy;
    if (nextEnemy != nullptr) {
        nextEnemy->previousEnemy = this;
    }
    TheEnemies.firstEnemy = this;
    unloadingLevelMessage.Register("Unloading Level", nullptr);
    LinkWithPriority(unloadingLevelMessage, nullptr, 0x8000);
    afterLevelLoadMessage.Register("iMsgAfterLevelLoad", nullptr);
    LinkWithPriority(afterLevelLoadMessage, nullptr, 0x8000);
}

Cenemy1::~Cenemy1() {
    // The strategy's events first: an id they share with the subscriptions
    // below is dropped with those.
    UnsubscribeStrategyEvents();
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    UnsubscribeGameEvent(this, &runTick);
    std::uint32_t heroTargeting = 0;
    GameEventIdFromName(&heroTargeting, "iMsgHeroTargeting");
    UnsubscribeGameEvent(this, &heroTargeting);
    UnsubscribeGameEvent(this, &activationEventId);
    DropMessageSubscriptions();
    Unlink(unloadingLevelMessage);
    unloadingLevelMessage.Unregister();
    Unlink(afterLevelLoadMessage);
    afterLevelLoadMessage.Unregister();
    EnemyReleaseCover(this);
    if (TaskIsAlive(taskHandle) && taskHandle > 0) {
        TaskKill(&taskHandle);
    }
    DetachBody();
    // An enemy deleted on its rope lets go of it (at an unload it already
    // has, while the rope still existed).
    if (LevelTeardown == 0) {
        LetGoOfRope();
    }
    DeleteWeapons();
    FreeCarriedGrenades();
    FreeFallenAttachments();
    if (state == ENEMY_STATE_SETTLING) {
        --TheEnemies.deadBodies;
    }
    if (previousEnemy != nullptr) {
        previousEnemy->nextEnemy = nextEnemy;
    } else {
        TheEnemies.firstEnemy = nextEnemy;
    }
    if (nextEnemy != nullptr) {
        nextEnemy->previousEnemy = previousEnemy;
    }
    if (TheEnemies.firstEnemy == nullptr) {
        FreeEnemyShared();
    }
}

void Cenemy1::OnMessage(const CMessage *message) {
    if (message == nullptr || message->entry == nullptr) {
        return;
    }
    if (message->entry == afterLevelLoadMessage.GetEntry()) {
        // Once the level stands, the enemy aims at the hero's chest until it
        // senses him; later loads leave the aim alone.
        Vector3 chest;
        if (EnemyHeroTargetPoint(0, &chest) != 0) {
            targetPoint = chest;
        }
        Unlink(afterLevelLoadMessage);
        return;
    }
    if (message->entry != unloadingLevelMessage.GetEntry()) {
        return;
    }
    // The unload deletes every handler, a mounted gun among them, before
    // the entities: the gun and the rope are let go while they still exist.
    HolsterWeapon();
    LetGoOfRope();
}

EnemyBodySlot *Cenemy1::FindFreeBodySlot() {
    if (TheEnemies.bodySlots == nullptr) {
        return nullptr;
    }
    for (int k = 0; k < kEnemyBodySlotCount; ++k) {
        if (TheEnemies.bodySlots[k].owner == nullptr) {
            return &TheEnemies.bodySlots[k];
        }
    }
    return nullptr;
}

int BodySlotsLow() {
    if (TheEnemies.bodySlots == nullptr) {
        return 1;
    }
    int free = 0;
    for (int k = 0; k < kEnemyBodySlotCount; ++k) {
        if (TheEnemies.bodySlots[k].owner == nullptr && ++free >= 2) {
            return 0;
        }
    }
    return 1;
}

void Cenemy1::AttachBody(EnemyBodySlot *slot) {
    if (slot == nullptr || bodySlot != nullptr || slot->owner != nullptr) {
        return;
    }
    slot->owner = this;
    bodySlot = slot;
    EnemyBodyShow(this, slot);
    // The body takes the rank's gun into its hand.
    ArmOnAttach();
    PlaceWeapon();
    // The rank's outfit, face and hat on the shared body.
    ApplyOutfit();
    // A walk planned before the body was given up does not go on.
    ResetMovement();
}

void Cenemy1::DetachBody() {
    if (bodySlot == nullptr) {
        return;
    }
    if (TaskIsAlive(taskHandle) && taskHandle > 0) {
        TaskKill(&taskHandle);
    }
    // What its task left to fall or be knocked off goes while the body is
    // still there (not while the level goes, which makes nothing new).
    if (LevelTeardown == 0) {
        FinishDeferredWork();
    }
    // Without a body nothing hangs on the rope: its weight leaves it. The
    // enemy keeps its place on the rope, where its slide goes on (and its
    // weight comes back) once it has a body again.
    if (rope != nullptr && LevelTeardown == 0) {
        rope->AttachLoad(0.0f, ropeParameter);
    }
    EnemyBodyHide(bodySlot);
    // The gun goes with the body; the next body makes a new one.
    DeleteWeapons();
    bodySlot->owner = nullptr;
    // Cleared, so that a second detach finds no body to give back.
    bodySlot = nullptr;
}

void Cenemy1::Remove() {
    if (state == ENEMY_STATE_REMOVED) {
        return;
    }
    // Every way out of state 3 takes the body off the dead-body count.
    if (state == ENEMY_STATE_SETTLING) {
        --TheEnemies.deadBodies;
    }
    state = ENEMY_STATE_REMOVED;
    LetGoOfRope();
    // Deleted once the tick is over: the destructor gives back the body,
    // the task slot and the cover, and the enemy leaves the list.
    DeleteLater();
}

void Cenemy1::Activate() {
    state = ENEMY_STATE_ACTIVE;
    if (privateBody) {
        return;
    }
    if (ShortOfResources()) {
        state |= ENEMY_STATE_DORMANT;
    } else {
        AttachBody(FindFreeBodySlot());
    }
}

void Cenemy1::Retire() {
    // A body of its own is not the population's to take.
    if (privateBody) {
        return;
    }
    if (TaskIsAlive(taskHandle) && taskHandle > 0) {
        TaskKill(&taskHandle);
    }
    DetachBody();
    if (state == ENEMY_STATE_DYING || state == ENEMY_STATE_SETTLING) {
        Remove();
    } else {
        state |= ENEMY_STATE_DORMANT;
    }
}

void Cenemy1::Wake() {
    state &= ~ENEMY_STATE_DORMANT;
    AttachBody(FindFreeBodySlot());
}

bool Cenemy1::ComputePriority() {
    float base = -6.0f;
    if (state == ENEMY_STATE_SETTLING) {
        base = -200.0f;
    } else if (alerted) {
        base = -std::fmin(timeSinceHeroSensed, 40.0f);
    }
    const Vector3 hero = HeroModelPosition();
    const float dx = position.x - hero.x;
    const float dy = position.y - hero.y;
    const float dz = position.z - hero.z;
    priority = base - 0.1f * std::sqrt(dx * dx + dy * dy + dz * dz);
    const RzV3d view = ViewPlanePoint(position);
    priority -= (view.x - 0.5f) * (view.x - 0.5f) + (view.y - 0.5f) * (view.y - 0.5f);
    bool inView = false;
    if (MainCamera != nullptr) {
        const RzBoundSphere sphere = {{position.x, position.y, position.z}, 20.0f};
        inView = RzCameraSphereVisibility(MainCamera, &sphere) != RZ_FRUSTUM_OUTSIDE;
    }
    if (inView) {
        priority *= 0.25f;
    }
    return inView;
}

void BalanceActiveEnemies(int noWake) {
    if (TheEnemies.firstEnemy == nullptr) {
        return;
    }
    if (ShortOfResources()) {
        Cenemy1 *least = nullptr;
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            const bool acting = !e->HasPrivateBody() &&
                (e->state == ENEMY_STATE_ACTIVE || e->state == ENEMY_STATE_DYING || e->state == ENEMY_STATE_SETTLING);
            if (acting && (least == nullptr || e->Priority() < least->Priority())) {
                least = e;
            }
        }
        if (least != nullptr) {
            least->Retire();
        }
    }
    if (noWake == 0 && !ShortOfResources()) {
        Cenemy1 *most = nullptr;
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            if (EnemyIsDormant(e) && (most == nullptr || e->Priority() > most->Priority())) {
                most = e;
            }
        }
        if (most != nullptr) {
            most->Wake();
        }
    }
}

std::int32_t (*EnemyHeroInScope)() = IsHeroAiming;

bool Cenemy1::IsBodySettled(float dt) {
    if (keepBody) {
        return false;
    }
    RzV3d point = {position.x, position.y, position.z};
    RzV3d view = point;
    if (!ProjectToViewPlane(&view, &point)) {
        settleTime += dt;
    } else if (EnemyHeroInScope() != 0) {
        // The scope's narrow view is no guide to what the player sees: the
        // body neither counts as seen nor as out of sight.
    } else if (view.x > 1.5f || view.x < -0.5f || view.y > 1.5f || view.y < -0.5f) {
        settleTime += dt;
    } else if (TheEnemies.deadBodies < kDeadBodiesKeptOnScreen) {
        settleTime = 0.0f;
    }
    if (TheEnemies.deadBodies > kDeadBodiesKeptOnScreen) {
        settleTime += dt;
    }
    return settleTime > kSettledSeconds;
}

void Cenemy1::Update(float dt) {
    if ((state & ENEMY_STATE_DORMANT) != 0) {
        ApplyPendingChange();
        ComputePriority();
        return;
    }
    switch (state) {
    case ENEMY_STATE_INACTIVE:
        ApplyPendingChange();
        return;
    case ENEMY_STATE_DYING:
        if (bodySlot != nullptr && taskHandle > 0 && TaskIsAlive(taskHandle)) {
            TaskResume(taskHandle);
        } else if (bodySlot == nullptr && taskHandle > 0 && TaskIsAlive(taskHandle)) {
            TaskKill(&taskHandle);
        }
        ComputePriority();
        return;
    case ENEMY_STATE_SETTLING:
        if (IsBodySettled(dt)) {
            DetachBody();
            Remove();
        } else {
            ComputePriority();
        }
        return;
    case ENEMY_STATE_ACTIVE:
        break;
    default:
        return;
    }
    if (delayedStimulus >= 0 && delayedDelay > 0.0f) {
        delayedDelay -= dt;
        if (delayedDelay <= 0.0f) {
            const std::int32_t stimulus = delayedStimulus;
            const Vector3 point = delayedPoint;
            delayedStimulus = -1;
            currentStrategy->ApplyStimulus(this, stimulus, &point);
        }
    }
    // The held weapon's frame: its timers, flags and the refire wait.
    UpdateWeapon(dt);
    ComputePriority();
    // Locomotion plays slower for the badly wounded (unless an action holds
    // the enemy) and faster for the quick ranks.
    if (IsBadlyWounded() && !actionRunning) {
        animSpeed = kWoundedAnimSpeed;
    } else {
        animSpeed = EnemyRankIsFast(rank) ? kFastAnimSpeed : 1.0f;
    }
    const float memory = currentStrategy->memoryTime;
    const bool remembered = timeSinceHeroSensed <= memory;
    SenseHero(dt);
    if (remembered && timeSinceHeroSensed > memory && currentBehaviour != nullptr) {
        sightFlag = true;
        currentBehaviour->OnTargetLost(this);
    }
    if (taskHandle > 0 && TaskIsAlive(taskHandle)) {
        if (bodySlot != nullptr) {
            TaskResume(taskHandle);
        } else {
            TaskKill(&taskHandle);
        }
    } else {
        actionRunning = false;
    }
    if (bodySlot == nullptr) {
        return;
    }
    ApplyPendingChange();
    if (currentBehaviour != nullptr && !actionRunning) {
        currentBehaviour->Run(this);
        if (timerBehaviour != nullptr) {
            timerBehaviour->Tick(this);
        }
    }
    UpdateMotion(dt);
    UpdateBody(dt);
    // The gun follows the hand of the pose just taken.
    PlaceWeapon();
    // Hits land between updates (the bullet step runs outside them): the
    // flag stays up until the script task and the behaviour have run once
    // with it.
    hitThisFrame = false;
}

void RemoveEnemiesWhere(bool (*accepts)(const Vector3 &position, const void *context), const void *context) {
    if (!accepts) {
        return;
    }
    for (Cenemy1 *enemy = TheEnemies.firstEnemy; enemy;) {
        // A removed enemy stays in the list until the tick's end deletes
        // it; its successor is read first all the same.
        Cenemy1 *next = enemy->NextEnemy();
        if ((enemy->state == ENEMY_STATE_ACTIVE || enemy->state == ENEMY_STATE_DORMANT) &&
            accepts(*enemy->GetPosition(), context)) {
            enemy->Remove();
        }
        enemy = next;
    }
}
