// The evasive behaviours and the dodge search.
#include "evasivebehaviours.h"

#include <cmath>
#include <new>

#include "collisionstate.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "cover.h"
#include "enemy.h"
#include "enemyrank.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamepi.h"
#include "gamerandom.h"
#include "heroface.h"
#include "navgrid.h"
#include "scripttask.h"

namespace {

// Length of each of the eight trial dives that FindDodgeSpot tests around the enemy, in world
// units.
constexpr float kDodgeRadius = 60.0f;
constexpr float kDodgeEyeRaise = 10.0f;
constexpr float kDodgeProbeRaise = 5.0f;
// Scores are squared distances, so a factor of 4 lets a hidden spot beat an open one up to twice
// as far away: hidden at 40 units gives 4 × 1600 = 6400, open at 75 units gives 5625.
constexpr float kDodgeHiddenFactor = 4.0f;
constexpr std::uint16_t kDodgeSlipperyGround = 0x8000;
constexpr std::int64_t kDiveGrenadeFrames = 2;
constexpr float kRollTurnTime = 0.5f;

enum EvasiveCommand : std::uint32_t {
    EVASIVE_NEXT = 1,
    EVASIVE_STORED = 2,
    EVASIVE_HIDE = 3,
};

// Commands are applied only once the object is fully built, because ApplySection calls the virtual
// ApplyCommand. A failed allocation gives null instead of throwing.
template <class T>
CCommandHandler *CreateEvasiveBehaviour(const CCommandPacket &packet) {
    T *made = new (std::nothrow) T();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration diveawayRegistration("diveaway", CreateEvasiveBehaviour<diveaway>);
const CEntityClassRegistration rollRegistration("roll", CreateEvasiveBehaviour<roll>);

// The dive, as an action script of the enemy whose current behaviour is
// the diveaway.
void DiveAwayAction(Cenemy1 *enemy) {
    // An action script gets no data pointer, so the behaviour is taken from the enemy. If another
    // one is current by now, the cast gives null and the script just ends.
    diveaway *self = dynamic_cast<diveaway *>(enemy->currentBehaviour);
    if (self != nullptr) {
        const Vector3 origin = enemy->stimulusPoint;
        // At frame 100 a grenade noted at frame 97 or earlier still allows the dive, one noted at
        // 98 or later prevents it. The signed cast keeps the subtraction from wrapping in the
        // first frames.
        if (self->grenadeFrame < static_cast<std::int64_t>(FrameCounter) - kDiveGrenadeFrames) {
            Dodge(enemy, origin, self->hideFlag);
        }
        // Dived or not, the enemy's goal becomes the place where it stands now, so no older
        // destination draws it away.
        enemy->destination = enemy->position;
        enemy->RequestBehaviour(self->nextBehaviourId);
        // The dive is done: without a next behaviour the enemy would
        // otherwise run the diveaway, and dive, again at every update.
        enemy->currentBehaviour = nullptr;
    }
    // Cleared on both paths, and before TaskExit, since that call ends the script.
    enemy->actionRunning = false;
    TaskExit(enemy->TaskHandle());
}

// The direction is taken once, before the wait, so a hero who moves during the turn is not
// followed. Ranks that count as fast skip both loops and ask for the next behaviour without
// yielding.
void RollScript(Cenemy1 *enemy, void *data) {
    roll *self = static_cast<roll *>(data);
    Vector3 chest = HeroModelPosition();
    HeroGetTargetPoint(0, &chest);
    const Vector3 direction = chest - enemy->position;
    if (!EnemyRankIsFast(enemy->Rank())) {
        // A random delay, scaled by 0.2 s, keeps enemies that start together from turning in the
        // same frame.
        float waited = 0.2f * RandomFloat();
        while (waited > 0.0f) {
            TaskYield();
            waited -= FrameTime;
        }
        // The step is added after the yield, so it uses the new frame's time. At 0.05 s a frame
        // the turn takes about ten steps.
        for (float t = 0.0f; t < kRollTurnTime; t += FrameTime) {
            enemy->TurnTowardGain(&direction, EnemyRankTurnSpeed(enemy->Rank()));
            TaskYield();
        }
    }
    enemy->destination = enemy->position;
    enemy->PlayAnim(1);
    enemy->RequestBehaviour(self->nextBehaviourId);
    TaskExit(enemy->TaskHandle());
}

} // namespace

// The id has to be resolved before the subscription, which is made by that id.
diveaway::diveaway() {
    GameEventIdFromName(&grenadeWentOffId_, "GrenadeWentOff");
    SubscribeGameEvent(this, &grenadeWentOffId_);
}

// Ends the subscription made in the constructor, so the event cannot reach a destroyed behaviour.
diveaway::~diveaway() { UnsubscribeGameEvent(this, &grenadeWentOffId_); }

// Two passes over the same section: ApplySection takes the name and the next behaviour as text,
// the loop then reads the two numbers. Commands left out keep the defaults of 0.
void diveaway::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "diveaway");
    for (CCommandPacketReader r(packet, "diveaway"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == EVASIVE_STORED) {
            e.GetInt32(&storedWord);
        } else if (e.GetCommand() == EVASIVE_HIDE) {
            e.GetInt32(&hideFlag);
        }
    }
}

void diveaway::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == EVASIVE_NEXT) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

void diveaway::FindById(const std::uint32_t *eventId, void *data) {
    // The test against 0 keeps an unresolved event name from matching an event id of 0.
    if (grenadeWentOffId_ != 0 && *eventId == grenadeWentOffId_) {
        grenadeFrame = static_cast<std::int64_t>(FrameCounter);
    }
    // The base class sees each event too, including the grenade one.
    AiBehaviour::FindById(eventId, data);
}

void diveaway::Run(Cenemy1 *enemy) { enemy->RunActionScript(DiveAwayAction); }

void diveaway::OnStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *) {
    if (stimulus == ENEMY_STIMULUS_HIT) {
        enemy->RequestBehaviour(nextBehaviourId);
    }
}

void roll::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == EVASIVE_NEXT) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

void roll::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(RollScript, this); }

// Tests run in order: ground below, footing, free line, grid cell. A spot that fails one of them
// scores 0 and is left where it was; otherwise it is moved to 5 units above the ground, and the
// distance is measured from there.
float DodgeSpotScore(Vector3 *spot, const Cenemy1 *enemy, const Vector3 &origin, int hide) {
    const Vector3 eye = {enemy->position.x, enemy->position.y + kDodgeEyeRaise, enemy->position.z};
    Vector3 probe = {spot->x, spot->y + kDodgeProbeRaise, spot->z};
    const CollWorldHit below = CollGroundHit(&probe);
    if (!below.hit || (below.surfaceFlags & kDodgeSlipperyGround) != 0) {
        return 0.0f;
    }
    Vector3 ground = below.point;
    ground.y += kDodgeProbeRaise;
    // The line from the enemy's raised eye to the spot must be free, and the spot must lie on the
    // navigation grid, or the enemy could end up where it cannot walk on.
    if (CollLineBlocked(&eye, &ground, 0) != 0 || NavCellAt(&probe) == nullptr) {
        return 0.0f;
    }
    *spot = ground;
    const float r = (*spot - origin).LengthSquared();
    // For index -1 a spot counts only if it is no farther from the hero than the enemy is now.
    // With the enemy 100 units away, a spot at 80 keeps its score and one at 120 gets 0. The hide
    // flag has no effect here.
    if (enemy->Index() == -1) {
        const Vector3 hero = HeroModelPosition();
        const float boss = (enemy->position - hero).LengthSquared();
        return boss >= (*spot - hero).LengthSquared() ? r : 0.0f;
    }
    if (hide != 0 && CollLineBlocked(&enemy->targetPoint, &probe, 0) != 0) {
        return kDodgeHiddenFactor * r;
    }
    return r;
}

// Candidates are tried in a fixed order: own place, cover, then the ring. Each must score strictly
// higher to win, so a tie keeps the earlier one. If all score 0, the result is the enemy's
// unchanged position.
Vector3 FindDodgeSpot(Cenemy1 *enemy, const Vector3 &origin, int hide) {
    Vector3 out = enemy->position;
    float best = DodgeSpotScore(&out, enemy, origin, hide);
    if (enemy->Index() != -1 && hide != 0) {
        cover *c = FindBestCover(&enemy->position, &enemy->targetPoint, enemy->navCell, enemy->coverGroupId, nullptr,
                                 enemy, nullptr, nullptr, nullptr);
        if (c != nullptr) {
            // Worked on as a copy, because scoring moves the point it is given and the cover's own
            // must stay put.
            Vector3 peek = *c->AimOrigin();
            const float score = DodgeSpotScore(&peek, enemy, origin, hide);
            if (score > best) {
                best = score;
                out = peek;
            }
        }
    }
    const Vector3 from = enemy->position;
    for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees starting along +z: k = 0 gives (0, 60) in x and z, k = 1 about
        // (42.4, 42.4), k = 2 gives (60, 0).
        const float a = kPi / 4.0f * static_cast<float>(k);
        Vector3 candidate = {from.x + kDodgeRadius * std::sin(a), from.y, from.z + kDodgeRadius * std::cos(a)};
        const float score = DodgeSpotScore(&candidate, enemy, origin, hide);
        if (score > best) {
            best = score;
            out = candidate;
        }
    }
    return out;
}

void Dodge(Cenemy1 *enemy, const Vector3 &origin, int hide) {
    const Vector3 spot = FindDodgeSpot(enemy, origin, hide);
    enemy->DiveAt(&spot);
}
