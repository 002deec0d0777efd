// The movement behaviours and their scripts. Each script runs as the
// enemy's script task and gives the frame back on every pass.
#include "movementbehaviours.h"

#include <cmath>
#include <new>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "combatbehaviours.h"
#include "commandpacketreader.h"
#include "cover.h"
#include "enemy.h"
#include "enemycombat.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "heroface.h"
#include "navgrid.h"
#include "plcore/bamatrix.h"
#include "scripttask.h"
#include "systemcommands.h"

namespace {

constexpr float kMoveVaultReachSquared = 6.25f;    // 2.5 units
// VaultScript subtracts this much of the obstacle's forward axis from its position, so the landing
// point lies on the side the model faces away from.
constexpr float kMoveVaultPast = 20.0f;
constexpr float kMoveBlockedNearSquared = 900.0f;  // 30 units
constexpr float kMovePathFightTime = 0.5f;
constexpr float kMovePetAhead = 30.0f;
constexpr float kMoveFlatBelow = 15.0f;
constexpr float kMovePanicForever = 1.2345679e9f;
constexpr std::int32_t kMoveAnimStance = 1;
constexpr std::int32_t kMoveAnimPanicRun = 23;

enum VaultCommand : std::uint32_t { VAULT_CMD_NEXT_BEHAVIOUR = 1 };
enum PanicCommand : std::uint32_t { PANIC_CMD_NEXT_BEHAVIOUR = 1 };
enum PetCommand : std::uint32_t {
    PET_CMD_FIRST_FLOAT = 1,
    PET_CMD_CROUCH = 2,
    PET_CMD_SECOND_FLOAT = 3,
};
// The path's commands past the waypoints' own (3k+1 name, 3k+2 wait, 3k+3
// fight flag).
enum PathCommand : std::uint32_t {
    // Waypoint 4's flag is 3 * 4 + 3 = 15. Waypoint 5 has only its name command (16), so no
    // command changes its wait time or fight flag from zero.
    PATH_CMD_LAST_WAYPOINT_DETAIL = 15,  // the fight flag of waypoint 4
    PATH_CMD_WALK = 19,
    PATH_CMD_STORED_WORD = 20,
    PATH_CMD_END_BEHAVIOUR = 21,
    PATH_CMD_BLOCKED_BEHAVIOUR = 22,
    PATH_CMD_NARROW_VIEW = 23,
};

// The constructor needs the packet itself to clone the model, which the template below can't pass
// on. A failed allocation returns null and applies no commands.
CCommandHandler *CreateVault(const CCommandPacket &packet) {
    vault *made = new (std::nothrow) vault(packet);
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

template <class T>
CCommandHandler *CreateMovementBehaviour(const CCommandPacket &packet) {
    T *made = new (std::nothrow) T();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration vaultRegistration("vault", CreateVault);
const CEntityClassRegistration pathRegistration("path", CreateMovementBehaviour<path>);
const CEntityClassRegistration panicRegistration("panic", CreateMovementBehaviour<panic>);
const CEntityClassRegistration playersPetRegistration("playersPet", CreateMovementBehaviour<playersPet>);

// Height is left out, so a point directly above or below the other counts as distance 0.
float MoveHorizontalSquared(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Whether the point lies in the enemy's cell within the squared reach.
bool MoveStandsAt(Cenemy1 *enemy, const Vector3 &point, float reachSquared) {
    Vector3 p = point;
    return enemy->navCell != nullptr && NavIsInCell(enemy->navCell, &p) &&
           MoveHorizontalSquared(point, enemy->position) < reachSquared;
}

// One frame along the planned walk; walking instead of running with walk.
void MoveAlongRoute(Cenemy1 *enemy, int walk) {
    const Vector3 *p = enemy->NextPathPoint(&enemy->position, FrameTime);
    if (p == nullptr) {
        return;
    }
    // Copied before the enemy is moved, so the target stays fixed for this frame whatever the move
    // does to the storage behind the pointer.
    const Vector3 next = *p;
    if (walk != 0) {
        enemy->WalkTowards(&next, &enemy->position);
    } else {
        EnemyMoveTowards(enemy, &next, &enemy->position, 0, 0);
    }
    enemy->TurnToward(&enemy->velocity, FrameTime);
    // Straight at a goal without a path: stop once there.
    if (enemy->movementStatus == ENEMY_MOVE_NO_PATH &&
        MoveHorizontalSquared(enemy->destination, enemy->position) < kEnemyArrivedSquared) {
        // The scripts plan again or test for arrival only while the status is idle; without this
        // the enemy would keep steering at a goal it has already reached.
        enemy->movementStatus = ENEMY_MOVE_IDLE;
    }
}

// Alternates between walking and deciding. While a walk is under way it only moves the enemy; once
// idle, VaultApproach either plans another walk or reports the enemy close enough to vault. The
// script never ends by itself, so it goes on until the behaviour change it asks for.
void VaultScript(Cenemy1 *enemy, void *data) {
    vault *self = static_cast<vault *>(data);
    for (;;) {
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            MoveAlongRoute(enemy, 0);
        } else {
            const Vector3 goal = self->ObstaclePosition();
            const Vector3 here = enemy->position;
            if (VaultApproach(enemy, &here, &goal) == 0) {
                // Set before VaultOver is called. An obstacle at the origin with forward (0, 0, 1)
                // gives a destination of (0, 0, -20).
                enemy->destination = goal - self->ObstacleForward() * kMoveVaultPast;
                enemy->VaultOver();
                enemy->RequestBehaviour(self->nextBehaviourId);
            }
        }
        TaskYield();
    }
}

// Walks to waypoint i: its wait time once the enemy stands there (the
// waypoint's arrival event sent, the progress moved on).
float PathLeg(Cenemy1 *enemy, path *self) {
    // PathScript calls this only with the progress below kPathWaypoints and a waypoint found at
    // that index, so neither is checked again here.
    cover *waypoint = self->waypoints[enemy->pathProgress];
    for (;;) {
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            MoveAlongRoute(enemy, self->walkFlag);
            // Another enemy's hold matters only on the last 30 units of the walk; farther out the
            // enemy keeps going, as the waypoint may be free by the time it gets there.
            if (waypoint->holder != nullptr && waypoint->holder != enemy &&
                (enemy->destination - enemy->position).LengthSquared() < kMoveBlockedNearSquared) {
                enemy->RequestBehaviour(self->blockedBehaviourId);
                // The behaviour is requested once, then the enemy stands in place for as long as
                // the other one holds the waypoint. If this script is still running when the hold
                // ends, the interrupted walk goes on.
                while (waypoint->holder != nullptr && waypoint->holder != enemy) {
                    enemy->PlayAnim(kMoveAnimStance);
                    TaskYield();
                }
            }
            TaskYield();
            continue;
        }
        const Vector3 stand = *waypoint->StandPoint();
        // An idle status doesn't prove arrival, since a walk can also stop short. The position
        // decides, and a miss plans a new walk to the same stand point.
        if (MoveStandsAt(enemy, stand, kEnemyArrivedSquared)) {
            break;
        }
        enemy->destination = stand;
        const Vector3 here = enemy->position;
        BehaviourPlanWalk(enemy, &here);
        // Without this yield, a plan that left the enemy idle would be retried endlessly within a
        // single frame.
        TaskYield();
    }
    if (waypoint->arrivalEventId != 0) {
        SendGameEvent(&waypoint->arrivalEventId, enemy);
    }
    // Read before the progress moves on, because the wait belongs to the waypoint just reached.
    // PathScript goes to PathWaitAt only for a wait above zero, so a fight flag on a waypoint
    // without a wait time has no effect.
    const float wait = self->waitTimes[enemy->pathProgress];
    ++enemy->pathProgress;
    return wait;
}

// At the waypoint just reached: fight from it when its flag says so,
// otherwise hold it for the wait, facing the next one.
void PathWaitAt(Cenemy1 *enemy, path *self, float wait) {
    // The progress already names the next waypoint, so the one reached is i - 1. PathScript has
    // checked that waypoint i exists, which the facing below depends on.
    const int i = enemy->pathProgress;
    cover *at = self->waypoints[i - 1];
    // The claim makes other enemies on a path see this waypoint as held in PathLeg; the release at
    // the end opens it again.
    at->Claim(enemy);
    if (self->fightFlags[i - 1] != 0) {
        enemy->coverMode = at->TargetSide(&enemy->targetPoint);
        // When fighting, the wait time only decided that the enemy stops here; the fight gets
        // kMovePathFightTime instead. A zero from TargetSide skips the fight and the waypoint is
        // released at once.
        if (enemy->coverMode != 0) {
            enemy->FightFromCover(kMovePathFightTime, 0);
        }
    } else {
        const Vector3 toNext = *self->waypoints[i]->StandPoint() - *at->StandPoint();
        // Counts down by frame time and so overshoots by up to a frame: a wait of 0.05 with frames
        // of 0.02 takes three passes (0.03, 0.01, -0.01).
        while (wait > 0.0f) {
            wait -= FrameTime;
            enemy->PlayAnim(kMoveAnimStance);
            enemy->TurnToward(&toNext, FrameTime);
            TaskYield();
        }
    }
    at->Release(enemy);
}

void PathScript(Cenemy1 *enemy, void *data) {
    path *self = static_cast<path *>(data);
    for (;;) {
        float wait = 0.0f;
        // The wait of one leg is spent at the start of the next pass, and only if there is a next
        // waypoint. With waypoints 0 and 1 alone, the enemy waits at 0 but goes straight to the
        // end behaviour from 1.
        while (enemy->pathProgress < kPathWaypoints && self->waypoints[enemy->pathProgress] != nullptr) {
            if (wait > 0.0f && enemy->pathProgress >= 1) {
                PathWaitAt(enemy, self, wait);
            }
            wait = PathLeg(enemy, self);
        }
        if (self->narrowViewFlag != 0) {
            enemy->timerBehaviour = nullptr;
        }
        enemy->RequestBehaviour(self->endBehaviourId);
        TaskYield();
        // Reached only if the script is still running after the request; the route then begins
        // again at waypoint 0.
        enemy->pathProgress = 0;
    }
}

// Runs from the hero until the behaviour changes.
void PanicAction(Cenemy1 *enemy) {
    enemy->actionRunning = true;
    // Drops any walk left over from the behaviour before, so that its status doesn't carry into
    // the flight.
    enemy->movementStatus = ENEMY_MOVE_IDLE;
    enemy->PlayAnim(kMoveAnimPanicRun);
    enemy->FleeFromHero(kMovePanicForever);
    enemy->actionRunning = false;
    TaskExit(enemy->TaskHandle());
}

// The main camera's view made flat and of unit length ((0, 0, 1) without a
// camera or looking straight down).
Vector3 PetViewDirection() {
    Vector3 at = {0.0f, 0.0f, 1.0f};
    RzFrame *frame = MainCamera != nullptr ? RzCameraFrame(MainCamera) : nullptr;
    if (frame != nullptr) {
        const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
        // Dividing by the horizontal length keeps a tilted camera from shortening the result: a
        // view of (0.6, -0.8, 0) has length 0.6 and becomes (1, 0, 0).
        const float length = std::sqrt(m->at.x * m->at.x + m->at.z * m->at.z);
        if (length > 0.0f) {
            at = {m->at.x / length, 0.0f, m->at.z / length};
        }
    }
    return at;
}

void PetScript(Cenemy1 *enemy, void *) {
    float hold = 0.0f;
    float kept = enemy->timeSinceHeroSensed;
    for (;;) {
        if (hold > 0.0f) {
            hold -= FrameTime;
        }
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            // A value below the one noted on the last pass means the timer was set back in
            // between, for example from 2.0 to 0.1. The current walk is then given up and a new
            // spot looked for.
            if (enemy->timeSinceHeroSensed < kept) {
                // Nothing raises this again, so from here until the script ends MoveAlongPath gets
                // 1 as its second argument instead of 0.
                hold = -1.0f;
                enemy->movementStatus = ENEMY_MOVE_IDLE;
                kept = enemy->timeSinceHeroSensed;
                // No yield is needed: the status is idle now, so the next pass takes the branch
                // below, which gives the frame back.
                continue;
            }
            enemy->MoveAlongPath(0.0f, hold < 0.0f ? 1 : 0);
            kept = enemy->timeSinceHeroSensed;
            TaskYield();
            continue;
        }
        const Vector3 here = enemy->position;
        // A spot found sets up the walk to it.
        if (PetFindSpot(enemy, &here) == 0) {
            const Vector3 view = PetViewDirection();
            enemy->TurnToward(&view, FrameTime);
        }
        const Vector3 toHero = HeroModelPosition() - enemy->position;
        enemy->TurnToward(&toHero, FrameTime);
        kept = enemy->timeSinceHeroSensed;
        TaskYield();
    }
}

} // namespace

// --- vault ---

vault::vault(const CCommandPacket &packet) {
    obstacle_ = CloneClumpFromPacket(packet, this);
    if (obstacle_ == nullptr) {
        LogPrintf(LOG_WARNING, "vault: no obstacle model; the enemy vaults at the origin\n");
    } else if (RzBspWorld *world = RzClumpModelOwningWorld(obstacle_)) {
        // Taken out of its world but not destroyed, as its frame still supplies the position and
        // forward axis.
        RzBspWorldWithdrawClump(world, obstacle_);
    }
}

vault::~vault() { DestroyClumpAndClear(&obstacle_); }

void vault::ApplyCommands(const CCommandPacket &packet) {
    // The system commands come first because they place the model, and with it the obstacle.
    if (obstacle_ != nullptr) {
        ApplySystemCommandsToClump(obstacle_, packet);
    }
    ApplySection(packet, "vault");
}

void vault::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == VAULT_CMD_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

Vector3 vault::ObstaclePosition() const {
    if (obstacle_ == nullptr) {
        return {0.0f, 0.0f, 0.0f};
    }
    const RzV3d &p = RzFrameWorldMatrix(RzClumpModelFrame(obstacle_))->pos;
    return {p.x, p.y, p.z};
}

Vector3 vault::ObstacleForward() const {
    if (obstacle_ == nullptr) {
        return {0.0f, 0.0f, 1.0f};
    }
    const RzV3d &a = RzFrameWorldMatrix(RzClumpModelFrame(obstacle_))->at;
    return {a.x, a.y, a.z};
}

void vault::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(VaultScript, this); }

void vault::Exit(Cenemy1 *enemy) { enemy->collides = true; }

int VaultApproach(Cenemy1 *enemy, const Vector3 *position, const Vector3 *goal) {
    Vector3 g = *goal;
    // Only horizontal distance counts, and the enemy's cell must contain the goal as well. Offsets
    // of 2 and 1 give 5, within 6.25; offsets of 2 and 2 give 8, and the walk goes on.
    if (enemy->navCell != nullptr && NavIsInCell(enemy->navCell, &g) &&
        MoveHorizontalSquared(*goal, *position) < kMoveVaultReachSquared) {
        enemy->movementStatus = ENEMY_MOVE_IDLE;
        return 0;
    }
    // BehaviourPlanWalk is handed only the enemy and the start point, so the goal has to be in
    // destination before the call.
    enemy->destination = *goal;
    BehaviourPlanWalk(enemy, position);
    return 2;
}

// --- path ---

void path::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "path");
    for (CCommandPacketReader r(packet, "path"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        // Names are left to ApplyCommand, which takes text. Command 8 gives k = 7 / 3 = 2 and
        // remainder 2, the wait time of waypoint 2; command 9 gives k = 2 and remainder 0, its
        // fight flag.
        if (command >= 1 && command <= PATH_CMD_LAST_WAYPOINT_DETAIL && command % 3 != 1) {
            const std::uint32_t k = (command - 1) / 3;
            if (command % 3 == 2) {
                e.GetFloat(&waitTimes[k]);
            } else {
                e.GetInt32(&fightFlags[k]);
            }
        } else if (command == PATH_CMD_WALK) {
            e.GetInt32(&walkFlag);
        } else if (command == PATH_CMD_STORED_WORD) {
            e.GetInt32(&storedWord);
        } else if (command == PATH_CMD_NARROW_VIEW) {
            e.GetInt32(&narrowViewFlag);
        }
    }
}

void path::ApplyCommand(std::uint32_t command, const char *text) {
    // The upper bound matters because 19 and 22 also leave remainder 1. The last name is 16, index
    // 5; without the bound, 19 would write to index 6, past the end of the array.
    if (command >= 1 && command < 3 * kPathWaypoints && command % 3 == 1) {
        GameEventIdFromName(&waypointIds[command / 3], text);
    } else if (command == PATH_CMD_END_BEHAVIOUR) {
        GameEventIdFromName(&endBehaviourId, text);
    } else if (command == PATH_CMD_BLOCKED_BEHAVIOUR) {
        GameEventIdFromName(&blockedBehaviourId, text);
    }
}

int path::Enter(Cenemy1 *enemy) {
    EnemyReleaseCover(enemy);
    enemy->movementStatus = ENEMY_MOVE_IDLE;
    if (narrowViewFlag != 0) {
        enemy->narrowView = true;
    }
    enemy->pathProgress = 0;
    return 1;
}

void path::Exit(Cenemy1 *enemy) { enemy->narrowView = false; }

void path::Run(Cenemy1 *enemy) {
    // Leaves a running route alone, so the waypoint pointers don't change under the script that is
    // using them.
    if (enemy->taskHandle > 0 && TaskIsAlive(enemy->taskHandle)) {
        return;
    }
    for (int k = 0; k < kPathWaypoints; ++k) {
        // One missing cover ends the route at that point, even if later waypoints were found,
        // because PathScript stops at the first null.
        waypoints[k] = waypointIds[k] != 0 ? FindCoverById(waypointIds[k]) : nullptr;
    }
    // Without a first waypoint no script starts, so the end behaviour isn't requested either.
    if (waypoints[0] != nullptr) {
        enemy->StartBehaviourScript(PathScript, this);
    }
}

// --- panic ---

void panic::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == PANIC_CMD_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

void panic::Run(Cenemy1 *enemy) { enemy->RunActionScript(PanicAction); }

// --- playersPet ---

void playersPet::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "playersPet");
    for (CCommandPacketReader r(packet, "playersPet"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        switch (e.GetCommand()) {
        case PET_CMD_FIRST_FLOAT: e.GetFloat(&storedFloats[0]); break;
        case PET_CMD_CROUCH: e.GetInt32(&crouchWord); break;
        case PET_CMD_SECOND_FLOAT: e.GetFloat(&storedFloats[1]); break;
        default: break;
        }
    }
}

void playersPet::Run(Cenemy1 *enemy) {
    // Written on every run in both directions, so a zero word also makes a crouched enemy stand
    // up.
    enemy->crouched = crouchWord != 0;
    enemy->StartBehaviourScript(PetScript, nullptr);
}

int PetFindSpot(Cenemy1 *enemy, const Vector3 *position) {
    Vector3 spot = HeroModelPosition() + PetViewDirection() * kMovePetAhead;
    // The offset is worked out at the wanted spot, not where the enemy is now, and is added before
    // the grid test so that the test sees the final point.
    spot = spot + EnemySeparationOffset(enemy, spot);
    if (NavCellAt(&spot) == nullptr) {
        return 0;
    }
    Vector3 delta = spot - *position;
    // Small height differences don't count against arrival: a delta of (1, 10, 0) is measured as 1
    // unit, while (1, 20, 0) keeps its height.
    if (std::fabs(delta.y) < kMoveFlatBelow) {
        delta.y = 0.0f;
    }
    if (delta.LengthSquared() < kEnemyArrivedSquared) {
        return 0;
    }
    // Written only once the spot is accepted, so a result of 0 leaves the enemy's destination as
    // it was.
    enemy->destination = spot;
    BehaviourPlanWalk(enemy, position);
    return 1;
}
