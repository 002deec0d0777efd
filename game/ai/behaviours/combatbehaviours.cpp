// The combat behaviours and their scripts. A script runs as the enemy's
// script task: locals are plain values (a killed task is never unwound),
// and every pass gives back at least one frame even when the actions it
// called found nothing to wait for.
#include "combatbehaviours.h"

#include <cmath>
#include <new>

#include "collisionstate.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "cover.h"
#include "enemy.h"
#include "enemycombat.h"
#include "entityclassregistration.h"
#include "evasivebehaviours.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamepi.h"
#include "gamerandom.h"
#include "heroface.h"
#include "navgrid.h"
#include "scripttask.h"
#include "stationaryweapon.h"

namespace {

// The generator's state times this: seconds in [0, 2).
constexpr float kCombatRandomSecondsScale = 1.428898e-5f;
constexpr float kCombatReclaimSquared = 43.56f;     // 6.6 units
constexpr float kCombatDegrees = kPi / 180.0f;
constexpr float kCombatSpotStep = kPi / 12.0f;     // 15 degrees
constexpr float kCombatBestSpot = 1.2345679e9f;     // a spot at or beyond the distance
constexpr float kCombatSpotRaise = 10.0f;
constexpr float kCombatWallBack = 6.0f;
constexpr float kCombatFireRaise = 1.5f;
constexpr float kCombatNearMissMs = 100.0f;
constexpr float kCombatMoveFireRecent = 25.0f;
constexpr float kCombatFleeReachSquared = 40000.0f;  // 200 units from the hero
constexpr float kCombatFleeSeconds = 15.0f;
constexpr float kCombatWeaponSearchStart = 1e20f;
constexpr std::int32_t kCombatStandShoot = 16;
constexpr std::int32_t kCombatGrenadeFirst = 14;
constexpr std::int32_t kCombatGrenadeLast = 17;

// The level data's commands of each combat behaviour.
enum EngageCommand : std::uint32_t {
    ENGAGE_CMD_DISTANCE = 1,
    ENGAGE_CMD_SECOND_DISTANCE = 2,
    ENGAGE_CMD_HOLD_TIME = 3,
    ENGAGE_CMD_CROUCH = 4,
    ENGAGE_CMD_FIRE_TIME = 5,
    ENGAGE_CMD_FIRE_FLAG = 6,
    ENGAGE_CMD_STORED_WORD = 7,
};
enum ToCoverCommand : std::uint32_t {
    TOCOVER_CMD_FIGHT_TIME = 1,
    TOCOVER_CMD_FIGHT_FLAG = 2,
    TOCOVER_CMD_MOVE_FIRE_TIME = 3,
};
// Command 1 carries text and is taken in ApplyCommand; 2 to 5 carry numbers and are taken in
// ApplyCommands.
enum ThrowGrenadeCommand : std::uint32_t {
    THROWGRENADE_CMD_NEXT_BEHAVIOUR = 1,
    THROWGRENADE_CMD_ANGLE = 2,
    THROWGRENADE_CMD_SECOND_ANGLE = 3,
    THROWGRENADE_CMD_STRENGTH = 4,
    THROWGRENADE_CMD_GRENADE_TYPE = 5,
};
enum ToWeaponCommand : std::uint32_t {
    TOWEAPON_CMD_WEAPON_NAME = 1,
    TOWEAPON_CMD_STORED_WORD = 2,
};
enum BashCommand : std::uint32_t {
    BASH_CMD_NEXT_BEHAVIOUR = 1,
    BASH_CMD_REACH = 2,
};

// One factory serves each behaviour registered below. The section is applied before the object is
// returned, and a failed allocation returns null without touching the packet.
template <class T>
CCommandHandler *CreateCombatBehaviour(const CCommandPacket &packet) {
    T *made = new (std::nothrow) T();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration standAndShootRegistration("standAndShoot", CreateCombatBehaviour<standAndShoot>);
const CEntityClassRegistration engageRegistration("engage", CreateCombatBehaviour<engage>);
const CEntityClassRegistration tocoverRegistration("tocover", CreateCombatBehaviour<tocover>);
const CEntityClassRegistration supercoverRegistration("supercover", CreateCombatBehaviour<supercover>);
const CEntityClassRegistration throwgrenadeRegistration("throwgrenade", CreateCombatBehaviour<throwgrenade>);
const CEntityClassRegistration bashRegistration("bash", CreateCombatBehaviour<bash>);
const CEntityClassRegistration toweaponRegistration("toweapon", CreateCombatBehaviour<toweapon>);

// Reads the number commands of the section: each entry's value goes to the
// handler of its command.
template <class F>
void ReadCombatNumbers(const CCommandPacket &packet, const char *className, F &&each) {
    // Entries are handed over in packet order, so when a command appears twice the later value
    // replaces the earlier one.
    for (CCommandPacketReader r(packet, className); !r.AtEnd(); r.Next()) {
        each(r.GetEntry());
    }
}

float CombatRandomSeconds() { return static_cast<float>(RandomNext()) * kCombatRandomSecondsScale; }

// Height is left out, so two points on different floors but one above the other count as zero
// apart. Callers use it where only the distance over the ground matters.
float CombatHorizontalSquared(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

float CombatLengthSquared(const Vector3 &v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void CombatReloadWhenEmpty(Cenemy1 *enemy) {
    if (enemy->IsClipEmpty()) {
        enemy->Reload(1);
    }
}

// A pass that called only actions which had nothing to wait for still gives
// the frame back.
void CombatYieldIfNone(std::uint32_t passFrame) {
    // The caller stores FrameCounter before its actions. If the counter still has that value, none
    // of them yielded and the yield happens here; if it moved on, a frame was already given back
    // and no second one is spent.
    if (FrameCounter == passFrame) {
        TaskYield();
    }
}

std::uint32_t CombatEventId(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

void StandAndShootScript(Cenemy1 *enemy, void *) {
    CombatReloadWhenEmpty(enemy);
    for (;;) {
        const std::uint32_t pass = FrameCounter;
        // The random part makes each burst up to two seconds longer, so the rhythm of fire varies
        // from one pass to the next.
        enemy->FaceHeroAndPlay(0, CombatRandomSeconds());
        CombatReloadWhenEmpty(enemy);
        CombatYieldIfNone(pass);
    }
}

// Tells the first comrade in earshot to engage too.
void EngageCallComrade(Cenemy1 *enemy) {
    for (Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->NextEnemy()) {
        if (other != enemy && CanHearComrade(enemy, other)) {
            const std::uint32_t id = CombatEventId("Engage");
            enemy->HandleGameMessage(&id, other);
            other->ReactToStimulus(ENEMY_STIMULUS_ORDERED_TO_ENGAGE, nullptr);
            return;
        }
    }
}

// Each pass has a walking half and a standing half, chosen by movementStatus. EngageFindSpot,
// called while standing, plans the walk that the next passes carry out with MoveAlongPath. The
// value in kept is timeSinceHeroSensed as it was before the last wait: a smaller value now means
// the hero was sensed again in between. The value in hold times the bursts fired while standing.
void EngageScript(Cenemy1 *enemy, void *data) {
    engage *self = static_cast<engage *>(data);
    float kept = enemy->timeSinceHeroSensed;
    float hold = 0.0f;
    float grenade = 0.0f;
    EngageCallComrade(enemy);
    if (EnemySawHeroRecently(enemy)) {
        enemy->FaceHeroAndPlay(0, 2.0f);
    }
    for (;;) {
        // The clock counts in milliseconds, so the enemy reacts only within a tenth of a second of
        // being shot at in the open, and only when it has not just seen the hero or the hero is
        // firing blind. One random bit then picks between dropping prone and dodging.
        const float sinceNearMiss =
            static_cast<float>(EnemyClockMs() - enemy->StimulusTime(ENEMY_STIMULUS_SHOT_AT_IN_OPEN));
        if (sinceNearMiss < kCombatNearMissMs &&
            (!EnemySawHeroRecently(enemy) || HeroQueryBlindFiring())) {
            if ((RandWrapper() & 8) != 0) {
                enemy->DropProneAndFire();
            } else {
                Dodge(enemy, enemy->position, 1);
            }
        }
        // The timer stops once it reaches one second and is not reset, so there is a single
        // grenade attempt for each start of the script, about a second in.
        if (grenade < 1.0f) {
            grenade += FrameTime;
            if (grenade >= 1.0f) {
                enemy->TryGrenade();
            }
        }
        if (hold > 0.0f) {
            // The last step usually lands a little below zero, for example 0.01 less a frame of
            // 0.016 gives -0.006, and the test for a negative hold further down then lets the next
            // burst go. The starting value of exactly 0 does not pass that test.
            hold -= FrameTime;
        }
        if (enemy->IsClipEmpty()) {
            enemy->ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
            enemy->Reload(1);
        }
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            // If kept was 3.0 and the time is now 0.2, the hero has been sensed anew. The walk is
            // dropped and hold goes negative, so an alerted enemy may fire at once. No yield is
            // needed before continue, since the status is now idle and every way through the
            // standing half gives back a frame.
            if (enemy->timeSinceHeroSensed < kept) {
                hold = -1.0f;
                enemy->movementStatus = ENEMY_MOVE_IDLE;
                kept = enemy->timeSinceHeroSensed;
                continue;
            }
            // The section's fire time and flag are used on the move only for an alerted enemy that
            // sensed the hero recently enough; otherwise it walks with both at zero.
            if (enemy->alerted && enemy->timeSinceHeroSensed < kCombatMoveFireRecent) {
                enemy->MoveAlongPath(self->fireTime, self->fireFlag);
            } else {
                enemy->MoveAlongPath(0.0f, 0);
            }
            kept = enemy->timeSinceHeroSensed;
            TaskYield();
            continue;
        }
        // The hold time starts again even when there was no clear shot, so the shot is tested once
        // per hold and not in every frame.
        if (enemy->alerted && hold < 0.0f) {
            if (EnemySawHeroRecently(enemy) && enemy->HasClearShot(&enemy->targetPoint) != 0) {
                enemy->FaceHeroAndPlay(0, 1.0f);
            }
            hold = self->holdTime;
        }
        // Badly hurt and not told to hold on to its target, the enemy runs
        // when somewhere lies far enough from the hero.
        if (enemy->IsBadlyWounded() && !enemy->AimsAtTarget()) {
            Vector3 here = enemy->position;
            const Vector3 hero = HeroModelPosition();
            if (NavFindCellAwayFrom(&hero, enemy->navCell, &here, kCombatFleeReachSquared) != nullptr) {
                const std::uint32_t pass = FrameCounter;
                enemy->FleeFromHero(kCombatFleeSeconds);
                enemy->FaceHeroAndPlay(0, 1.0f);
                kept = enemy->timeSinceHeroSensed;
                // A flight that found nowhere to run still gives the frame
                // back, or the script would spin on this branch.
                CombatYieldIfNone(pass);
                continue;
            }
        }
        // A chosen spot sets up the walk itself (none when the enemy stands
        // there already).
        const Vector3 here = enemy->position;
        // The result is not needed here: when a walk was planned, movementStatus is no longer idle
        // and the next pass takes the walking half. Otherwise the enemy goes on turning to the
        // hero and searches again in the next frame.
        EngageFindSpot(enemy, &here, self->engageDistance);
        const Vector3 toHero = HeroModelPosition() - enemy->position;
        enemy->TurnToward(&toHero, FrameTime);
        kept = enemy->timeSinceHeroSensed;
        TaskYield();
    }
}

// The chosen cover is reached: claim it and fight from it, or, when the
// target stands behind it and the enemy is alerted, stand and fire.
void ToCoverTakeIt(Cenemy1 *enemy, tocover *self, cover *chosen, std::int32_t shield) {
    chosen->Claim(enemy);
    LogPrintf(LOG_DEBUG, "Cenemy1 %d: claims cover at %.1f %.1f, shield %d", static_cast<int>(enemy->Index()),
              static_cast<double>(chosen->position.x), static_cast<double>(chosen->position.z),
              static_cast<int>(shield));
    // The side the cover shields is stored before the fight starts. Only an alerted enemy whose
    // cover has the target behind it skips fighting from cover; it fires standing if it saw the
    // hero recently, and otherwise plays a gesture that ends when the hero is sensed.
    enemy->coverMode = shield;
    if (shield != COVER_SHIELD_BEHIND || !enemy->alerted) {
        enemy->FightFromCover(self->fightTime, self->fightFlag);
    } else if (!EnemySawHeroRecently(enemy)) {
        enemy->PerformGesture(1, 1, 0, 0, 0, nullptr);
    } else {
        CombatReloadWhenEmpty(enemy);
        enemy->AnimStateDispatch(kCombatStandShoot);
        enemy->FaceHeroAndPlay(0, 1.0f);
    }
    // When a point is reclaimed, MoveToBestCover has already set up a walk to it. Without this
    // line the next pass of ToCoverScript would follow that walk and leave the fight.
    enemy->movementStatus = ENEMY_MOVE_IDLE;
    TaskYield();
}

// While a walk is under way each pass moves one step along it; once idle, the script gives up its
// cover point, asks MoveToBestCover again and acts on the answer: 0 stands at the point, 1 has no
// cover to reach, 2 has a walk planned. So the choice of cover is made afresh after every fight.
void ToCoverScript(Cenemy1 *enemy, void *data) {
    tocover *self = static_cast<tocover *>(data);
    const std::uint32_t runningToCover = CombatEventId("ImRunningToCover");
    float t = 0.0f;
    LogPrintf(LOG_DEBUG, "Cenemy1 %d: tocover", static_cast<int>(enemy->Index()));
    const NavCell *tracedCell = enemy->navCell;
    for (;;) {
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            // Each grid cell the run enters goes to the trace.
            if (enemy->navCell != tracedCell && enemy->navCell != nullptr && Nav().grid != nullptr) {
                tracedCell = enemy->navCell;
                LogPrintf(LOG_DEBUG, "Cenemy1 %d: tocover cell %d", static_cast<int>(enemy->Index()),
                          static_cast<int>(tracedCell - Nav().grid->cells));
            }
            t += FrameTime;
            // The event goes out in each frame between 1.0 and 1.3 seconds of running. The timer
            // returns to zero only when cover is taken or none can be reached, so a run that
            // changes to another point on the way does not announce itself twice.
            if (t >= 1.0f && t < 1.3f) {
                SendGameEvent(&runningToCover, enemy);
            }
            if (CombatHorizontalSquared(enemy->destination, enemy->position) > kEnemyArrivedSquared) {
                enemy->MoveAlongPath(self->moveFireTime, 0);
            } else {
                enemy->movementStatus = ENEMY_MOVE_IDLE;
            }
            TaskYield();
            continue;
        }
        // The old pointer is kept after the release because the branch for answer 2 must tell
        // whether the search picked the same point again.
        cover *released = enemy->coverPoint;
        if (released != nullptr) {
            released->Release(enemy);
        }
        CoverQuery query;
        const int r = MoveToBestCover(enemy, enemy->coverGroupId, &query);
        if (r == 0) {
            t = 0.0f;
            ToCoverTakeIt(enemy, self, enemy->chosenCover, query.shield);
        } else if (r == 1) {
            t = 0.0f;
            enemy->ReactToStimulus(ENEMY_STIMULUS_BEHAVIOUR_FINISHED, nullptr);
            // Answer 1 can come with the status set to no path, which is not idle. Left like that,
            // the next pass would try to walk instead of searching again.
            enemy->movementStatus = ENEMY_MOVE_IDLE;
            TaskYield();
            // The frame is noted after the yield above, so the check at the end covers only the
            // gesture or the burst.
            const std::uint32_t pass = FrameCounter;
            if (!EnemySawHeroRecently(enemy)) {
                enemy->PerformGesture(1, 1, 0, 0, 0, nullptr);
            } else {
                CombatReloadWhenEmpty(enemy);
                enemy->FaceHeroAndPlay(0, 1.0f);
            }
            enemy->ResetMovement();
            CombatYieldIfNone(pass);
        } else {
            cover *chosen = enemy->chosenCover;
            // The search asked for a walk, but to the point just given up. Within 6.6 units of its
            // stand point the enemy takes it back where it stands, which keeps it from stepping
            // out and in again over a small gap.
            if (chosen != nullptr && chosen == released &&
                CombatLengthSquared(*chosen->StandPoint() - enemy->position) < kCombatReclaimSquared) {
                t = 0.0f;
                ToCoverTakeIt(enemy, self, chosen, query.shield);
            } else {
                TaskYield();
            }
        }
    }
}

void SupercoverScript(Cenemy1 *enemy, void *) {
    for (;;) {
        if (enemy->movementStatus != ENEMY_MOVE_IDLE) {
            enemy->MoveAlongPath(1.01f, 0);
        } else {
            const Vector3 here = enemy->position;
            // Answer 0 claims the point and holds it, 2 leaves a walk for the next passes. On 1
            // the enemy fires where it stands, but only when the stimulus returned 0. The yield at
            // the end of the loop covers all of these.
            const int r = SupercoverStep(enemy, &here);
            if (r == 0) {
                enemy->chosenCover->Claim(enemy);
                enemy->HoldCover();
                enemy->crouched = false;
            } else if (r == 1 && enemy->ReactToStimulus(ENEMY_STIMULUS_BEHAVIOUR_FINISHED, nullptr) == 0) {
                enemy->movementStatus = ENEMY_MOVE_IDLE;
                CombatReloadWhenEmpty(enemy);
                enemy->AnimStateDispatch(kCombatStandShoot);
                enemy->FaceHeroAndPlay(0, 5.0f);
            }
        }
        TaskYield();
    }
}

void ThrowGrenadeScript(Cenemy1 *enemy, void *data) {
    throwgrenade *self = static_cast<throwgrenade *>(data);
    const Vector3 hero = HeroModelPosition();
    // With x as the first argument the angle is measured from the z axis: a hero straight along +z
    // gives 0, one straight along +x gives a quarter turn.
    const float yaw = std::atan2(hero.x - enemy->position.x, hero.z - enemy->position.z);
    enemy->ThrowGrenade(self->throwAngle, yaw, self->throwStrength, self->grenadeType);
    // The next behaviour must be requested before TaskExit, which ends this very task.
    enemy->RequestBehaviour(self->nextBehaviourId);
    TaskExit(enemy->TaskHandle());
}

// Asks the free mounted guns of the name for the nearest one: null when
// none answers.
CStationaryWeapon *ToWeaponSearch(Cenemy1 *enemy, const toweapon *self) {
    // The query is sent as the event's data, and the guns that listen for the name write their
    // answer into it. The starting distance is so large that any gun on the map is nearer. A
    // behaviour without a weapon name sends nothing and gets null.
    StationaryWeaponQuery query = {enemy, enemy->position, kCombatWeaponSearchStart, nullptr};
    if (self->weaponNameId != 0) {
        SendGameEvent(&self->weaponNameId, &query);
    }
    return query.best;
}

// No gun, or no way to it: fire from where the enemy stands.
void ToWeaponFireInPlace(Cenemy1 *enemy) {
    enemy->ReactToStimulus(ENEMY_STIMULUS_BEHAVIOUR_FINISHED, nullptr);
    CombatReloadWhenEmpty(enemy);
    enemy->FaceHeroAndPlay(0, 5.0f);
}

void ToWeaponScript(Cenemy1 *enemy, void *data) {
    const toweapon *self = static_cast<const toweapon *>(data);
    enemy->PlayAnim(1);
    for (;;) {
        CStationaryWeapon *gun = ToWeaponSearch(enemy, self);
        if (gun == nullptr) {
            ToWeaponFireInPlace(enemy);
            TaskYield();
            continue;
        }
        Vector3 goal = gun->GetSeatPosition();
        // The goal is kept until the enemy gets there. Then the guns are asked again, since the
        // answer may have changed during the walk: the same gun is manned, a different one becomes
        // the new goal, and null ends this loop so that the outer one starts over.
        while (gun != nullptr) {
            if (enemy->GoToPoint(&goal, 0, nullptr) == 0) {
                ToWeaponFireInPlace(enemy);
            } else if (CombatHorizontalSquared(enemy->position, goal) < kEnemyArrivedSquared) {
                CStationaryWeapon *again = ToWeaponSearch(enemy, self);
                if (again == gun) {
                    enemy->ManStationaryWeapon(gun);
                } else if (again != nullptr) {
                    goal = again->GetSeatPosition();
                }
                gun = again;
            }
            TaskYield();
        }
    }
}

} // namespace

// The caller must set destination first, as the plan is made towards it. On success navCell
// becomes the cell of the next step and the waypoints hold the way there. When no step is found
// navCell stays as it was and only the status, no path, tells the caller, since nothing is
// returned.
void BehaviourPlanWalk(Cenemy1 *enemy, const Vector3 *position) {
    Vector3 from = *position;
    NavCell *goal = NavCellAt(&enemy->destination);
    NavCell *step =
        NavFindNextStep(&enemy->destination, &from, &enemy->waypoints[0], &enemy->waypoints[1], enemy->navCell, goal);
    if (step == nullptr) {
        enemy->movementStatus = ENEMY_MOVE_NO_PATH;
        return;
    }
    enemy->navCell = step;
    enemy->movementStatus = ENEMY_MOVE_PATH;
}

// --- reading the sections ---

void engage::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "engage");
    ReadCombatNumbers(packet, "engage", [this](const CCommandEntry &e) {
        float f = 0.0f;
        switch (e.GetCommand()) {
        case ENGAGE_CMD_DISTANCE:
            if (e.GetFloat(&f)) {
                // Distances in the section are a tenth of the world's units: 12 in the level data
                // becomes 120. An entry that gives no number keeps the old value.
                engageDistance = f * 10.0f;
            }
            break;
        case ENGAGE_CMD_SECOND_DISTANCE:
            if (e.GetFloat(&f)) {
                secondDistance = f * 10.0f;
            }
            break;
        case ENGAGE_CMD_HOLD_TIME: e.GetFloat(&holdTime); break;
        case ENGAGE_CMD_CROUCH: e.GetInt32(&crouchWord); break;
        case ENGAGE_CMD_FIRE_TIME:
            if (e.GetFloat(&f)) {
                // The floor of 0.1 keeps a section's fire time apart from the plain 0.0 that
                // EngageScript passes when the enemy is not alerted or sensed the hero too long
                // ago.
                fireTime = f < 0.1f ? 0.1f : f;
            }
            break;
        case ENGAGE_CMD_FIRE_FLAG: e.GetInt32(&fireFlag); break;
        case ENGAGE_CMD_STORED_WORD: e.GetInt32(&storedWord); break;
        default: break;
        }
    });
}

void tocover::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "tocover");
    ReadCombatNumbers(packet, "tocover", [this](const CCommandEntry &e) {
        switch (e.GetCommand()) {
        case TOCOVER_CMD_FIGHT_TIME: e.GetFloat(&fightTime); break;
        case TOCOVER_CMD_FIGHT_FLAG: e.GetInt32(&fightFlag); break;
        case TOCOVER_CMD_MOVE_FIRE_TIME: e.GetFloat(&moveFireTime); break;
        default: break;
        }
    });
}

void throwgrenade::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "throwgrenade");
    ReadCombatNumbers(packet, "throwgrenade", [this](const CCommandEntry &e) {
        float f = 0.0f;
        std::int32_t n = 0;
        switch (e.GetCommand()) {
        case THROWGRENADE_CMD_ANGLE:
            if (e.GetFloat(&f)) {
                // The section gives degrees and the throw takes radians, so 45 is stored as about
                // 0.785.
                throwAngle = f * kCombatDegrees;
            }
            break;
        case THROWGRENADE_CMD_SECOND_ANGLE:
            if (e.GetFloat(&f)) {
                secondAngle = f * kCombatDegrees;
            }
            break;
        case THROWGRENADE_CMD_STRENGTH:
            if (e.GetFloat(&f)) {
                throwStrength = f * 10.0f;
            }
            break;
        case THROWGRENADE_CMD_GRENADE_TYPE:
            // Only the four grenade types: any other number would make a
            // grenade of a weapon that is none.
            if (e.GetInt32(&n)) {
                if (n >= 0 && n <= kCombatGrenadeLast - kCombatGrenadeFirst) {
                    // Section numbers 0 to 3 become types 14 to 17; 2 is stored as 16.
                    grenadeType = n + kCombatGrenadeFirst;
                } else {
                    LogPrintf(LOG_WARNING, "throwgrenade: grenade type %d is not 0 to 3; type %d kept\n",
                              static_cast<int>(n), static_cast<int>(grenadeType));
                }
            }
            break;
        default: break;
        }
    });
}

void throwgrenade::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == THROWGRENADE_CMD_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

void toweapon::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "toweapon");
    ReadCombatNumbers(packet, "toweapon", [this](const CCommandEntry &e) {
        if (e.GetCommand() == TOWEAPON_CMD_STORED_WORD) {
            e.GetInt32(&storedWord);
        }
    });
}

void toweapon::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == TOWEAPON_CMD_WEAPON_NAME) {
        GameEventIdFromName(&weaponNameId, text);
    }
}

void bash::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "bash");
    ReadCombatNumbers(packet, "bash", [this](const CCommandEntry &e) {
        float reach = 0.0f;
        if (e.GetCommand() == BASH_CMD_REACH && e.GetFloat(&reach)) {
            // Stored squared so that Run can compare without a square root: a reach of 5 is kept
            // as 25.
            reachSquared = reach * reach;
        }
    });
}

void bash::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == BASH_CMD_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

// --- running ---

void standAndShoot::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(StandAndShootScript, this); }

void engage::Run(Cenemy1 *enemy) {
    // The stance is set before the script starts, so its first actions already find it; any word
    // other than zero means crouched.
    enemy->crouched = crouchWord != 0;
    enemy->StartBehaviourScript(EngageScript, this);
}

void tocover::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(ToCoverScript, this); }

void supercover::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(SupercoverScript, this); }

void throwgrenade::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(ThrowGrenadeScript, this); }

void toweapon::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(ToWeaponScript, this); }

// Both are restored on every exit, whether or not the enemy ever reached a gun.
void toweapon::Exit(Cenemy1 *enemy) {
    enemy->RearmWeapon();
    enemy->collides = true;
}

// This behaviour starts no script. The blow depends on how far the stimulus point is, but the next
// behaviour is requested either way, so an enemy out of reach does not get stuck here.
void bash::Run(Cenemy1 *enemy) {
    if (CombatLengthSquared(enemy->stimulusPoint - enemy->position) < reachSquared) {
        enemy->StartMelee();
    }
    enemy->RequestBehaviour(nextBehaviourId);
}

// --- searches ---

int MoveToBestCover(Cenemy1 *enemy, std::uint32_t groupId, CoverQuery *query) {
    NavCell *first = nullptr;
    Vector3 w0 = {0.0f, 0.0f, 0.0f};
    Vector3 w1 = {0.0f, 0.0f, 0.0f};
    cover *best =
        FindBestCover(&enemy->position, &enemy->targetPoint, enemy->navCell, groupId, query, enemy, &first, &w0, &w1);
    if (best == nullptr) {
        return 1;
    }
    enemy->chosenCover = best;
    enemy->destination = best->position;
    Vector3 delta = enemy->destination - enemy->position;
    // A height difference below 20 is ignored, so an enemy 12 units above the point can still
    // count as arrived, while 20 or more counts in full.
    if (std::fabs(delta.y) < 20.0f) {
        delta.y = 0.0f;
    }
    Vector3 goal = enemy->destination;
    // Being near is not enough: the point must also lie in the enemy's own grid cell, so a point
    // close by in another cell is still walked to.
    if (enemy->navCell != nullptr && NavIsInCell(enemy->navCell, &goal) &&
        CombatLengthSquared(delta) < kEnemyArrivedSquared) {
        enemy->movementStatus = ENEMY_MOVE_IDLE;
        return 0;
    }
    if (first != nullptr) {
        enemy->navCell = first;
        // The search filled local waypoints, and they are copied only here, so the answers that
        // start no walk leave the enemy's own path alone.
        enemy->waypoints[0] = w0;
        enemy->waypoints[1] = w1;
        enemy->movementStatus = ENEMY_MOVE_PATH;
        return 2;
    }
    enemy->movementStatus = ENEMY_MOVE_NO_PATH;
    return 1;
}

// Works as MoveToBestCover does, but searches the cover of every group, aims for the stand point
// and ignores height. It returns 2 even when BehaviourPlanWalk finds no way; movementStatus then
// says no path.
int SupercoverStep(Cenemy1 *enemy, const Vector3 *position) {
    cover *best = FindBestCoverAnyGroup(position, &enemy->targetPoint, enemy);
    if (best == nullptr) {
        return 1;
    }
    enemy->chosenCover = best;
    enemy->destination = *best->StandPoint();
    Vector3 stand = enemy->destination;
    if (enemy->navCell != nullptr && NavIsInCell(enemy->navCell, &stand) &&
        CombatHorizontalSquared(stand, *position) < kEnemyArrivedSquared) {
        enemy->movementStatus = ENEMY_MOVE_IDLE;
        return 0;
    }
    BehaviourPlanWalk(enemy, position);
    return 2;
}

Vector3 EnemySeparationOffset(const Cenemy1 *enemy, const Vector3 &point) {
    Vector3 sum = {0.0f, 0.0f, 0.0f};
    for (const Cenemy1 *other = TheEnemies.firstEnemy; other != nullptr; other = other->NextEnemy()) {
        // The dormant bit is masked out, so an active comrade counts with or without it; the enemy
        // itself and comrades in other states do not push.
        if (other == enemy || (other->state & ~ENEMY_STATE_DORMANT) != ENEMY_STATE_ACTIVE) {
            continue;
        }
        // The distance is taken to where the comrade is heading, not to where it stands, so two
        // enemies on the move do not settle on the same spot.
        Vector3 d = point - other->destination;
        float d2 = CombatLengthSquared(d);
        // Two equal points have no direction between them and would divide by zero. A fixed
        // direction along x and a tiny distance stand in, which gives a very strong push.
        if (d2 <= 0.0f) {
            d = {1.0f, 0.0f, 0.0f};
            d2 = 0.001f;
        }
        const Vector3 n = d * (1.0f / std::sqrt(CombatLengthSquared(d)));
        const Vector3 at = {std::sin(other->Heading()), 0.0f, std::cos(other->Heading())};
        const Vector3 right = {std::cos(other->Heading()), 0.0f, -std::sin(other->Heading())};
        // The push fades with distance: 100 units away it is 100 times 3000 / 10000, about 30, and
        // at 200 units about 15. The part along the comrade's right side adds a slight sideways
        // turn when the point lies ahead of it or behind it.
        sum = sum + (d + right * n.Dot(at)) * (3000.0f / d2);
    }
    const float s2 = CombatLengthSquared(sum);
    if (s2 > 15.0f) {
        sum = sum * (15.0f / std::sqrt(s2));
    }
    return sum;
}

float EngageSpotScore(Vector3 *spot, float limit) {
    const Vector3 hero = HeroModelPosition();
    const Vector3 a = {hero.x, hero.y + kCombatSpotRaise, hero.z};
    Vector3 b = {spot->x, spot->y + kCombatSpotRaise, spot->z};
    // The line runs from above the hero to above the spot. A wall 50 units out pulls the spot in
    // to 44, six units short of it. The second pass tests the shortened line again, and a wall
    // within six units of the hero leaves the spot at the hero.
    for (int pass = 0; pass < 2; ++pass) {
        const CollWorldHit wall = CollWorldLineHit(&a, &b, 0);
        if (wall.hit) {
            const Vector3 hit = wall.point;
            Vector3 back = a - hit;
            const float length = std::sqrt(CombatLengthSquared(back));
            b = length > kCombatWallBack ? hit + back * (kCombatWallBack / length) : a;
        }
    }
    *spot = b;
    // The spot keeps its raise of 10, so the height counts too: 100 units away on level ground
    // gives 10000 + 100, which passes a limit of 10000 and earns the best score. A spot off the
    // grid scores 0, which EngageFindSpot never accepts.
    const float d2 = CombatLengthSquared(*spot - hero);
    if (NavCellAt(spot) == nullptr) {
        return 0.0f;
    }
    return d2 < limit ? limit - d2 : kCombatBestSpot;
}

// Tries spots on a circle around the hero, starting one step of 15 degrees from the enemy's own
// bearing and going round. Each is pushed away from comrades, then moved and scored by
// EngageSpotScore. Returns 0 with the enemy unchanged when no spot will do, and 1 otherwise, even
// when no path to the spot was found.
int EngageFindSpot(Cenemy1 *enemy, const Vector3 *position, float distance) {
    const Vector3 hero = HeroModelPosition();
    Vector3 u = {position->x - hero.x, 0.0f, position->z - hero.z};
    const float ul = std::sqrt(CombatLengthSquared(u));
    // An enemy exactly above or below the hero has no bearing; the zero vector avoids dividing by
    // zero and puts the candidates at the hero before the push.
    u = ul > 0.0f ? u * (1.0f / ul) : Vector3{0.0f, 0.0f, 0.0f};
    const Vector3 offset = u * distance;
    float best = 0.0f;
    Vector3 spot = {0.0f, 0.0f, 0.0f};
    // The best score is a fixed constant copied unchanged, so comparing for equality is exact. The
    // first spot that earns it ends the search, which favours the smallest turn in the direction
    // of the sweep.
    for (float angle = kCombatSpotStep; angle < 2.0f * kPi && best != kCombatBestSpot; angle += kCombatSpotStep) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        Vector3 candidate = {hero.x + offset.x * c + offset.z * s, hero.y, hero.z - offset.x * s + offset.z * c};
        candidate = candidate + EnemySeparationOffset(enemy, candidate);
        const float score = EngageSpotScore(&candidate, distance * distance);
        Vector3 raised = {candidate.x, candidate.y + kCombatFireRaise, candidate.z};
        // The score is tested first, so the check for comrades in the line of fire is made only
        // for a spot that would replace the current choice.
        if (score > best && enemy->IsLineClearOfComrades(&enemy->targetPoint, &raised) != 0) {
            best = score;
            spot = candidate;
        }
    }
    if (best == 0.0f) {
        return 0;
    }
    Vector3 delta = spot - *position;
    // The spot still carries the raise of 10 from EngageSpotScore. Dropping differences below 15
    // keeps that raise from making an enemy that stands on the spot look far from it.
    if (std::fabs(delta.y) < 15.0f) {
        delta.y = 0.0f;
    }
    // Within 2.5 units the enemy counts as being there: destination and movementStatus stay
    // untouched, so no walk starts.
    if (CombatLengthSquared(delta) < 6.25f) {
        return 1;
    }
    enemy->destination = spot;
    BehaviourPlanWalk(enemy, position);
    return 1;
}
