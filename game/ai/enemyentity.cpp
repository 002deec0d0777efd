// The enemy as a level entity: its class section and the game events it
// listens to.
#include <cmath>
#include <new>

#include "baworld.h"
#include "collisionworld.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "enemy.h"
#include "enemyrank.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "heroface.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateEnemy(const CCommandPacket &packet) {
    Cenemy1 *made = new (std::nothrow) Cenemy1();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration enemyRegistration("Cenemy1", CreateEnemy);

enum EnemyCommand : std::uint32_t {
    ENEMY_ACTIVATION_EVENT = 0,
    ENEMY_COVER_GROUP = 2,
    ENEMY_RANK = 3,
    ENEMY_STRATEGY = 4,
    ENEMY_INITIAL_BEHAVIOUR = 5,
    ENEMY_ACTIVATION_DISTANCE = 9,  // tenths
    ENEMY_CASTS_SHADOW = 11,
    ENEMY_MAY_FIRE = 12,
    ENEMY_MAY_DROP_WEAPON = 13,
    ENEMY_AIM_AT_TARGET = 15,
    ENEMY_KEEP_BODY = 16,
    ENEMY_COMRADE_HEARING = 17,     // tenths
};

std::uint32_t runTickId = 0;

constexpr float kSetDownLift = 1.0f;
constexpr float kSetDownRadius = 3.0f;
constexpr float kSetDownDepth = 1000.0f;  // below the point, without a world box
// How far the drop reaches past the world box's bottom: ground lying on the
// bottom itself (the lowest floor of a world) is met inside the line, not at
// its very end, where a query may or may not count it.
constexpr float kSetDownPastBottom = 1.0f;

} // namespace

Vector3 EnemySetDown(const Vector3 &placed) {
    // Lifted a little and pushed out of any wall or floor it was placed
    // into, then dropped straight down onto the first scenery below. It
    // stands on the ground it meets: a height raised above the ground by
    // the query's hit fraction would leave it floating by the whole lift
    // and push when the ground is the world's lowest floor (the fraction is
    // then close to 1), and it would drop the rest of the way once it moved.
    Vector3 at = {placed.x, placed.y + kSetDownLift, placed.z};
    Vector3 still = {0.0f, 0.0f, 0.0f};
    CollSphereSlide(&at, &still, kSetDownRadius);
    const RzBspWorld *world = CollGetWorld();
    const float lowest = (world != nullptr ? world->box.minimum.y : at.y - kSetDownDepth) - kSetDownPastBottom;
    if (!(lowest < at.y)) {
        return at;
    }
    Vector3 bottom = {at.x, lowest, at.z};
    if (CollClipLineToScenery(&at, &bottom) != 0) {
        at.y = bottom.y;
    }
    return at;
}

void Cenemy1::ApplyCommands(const CCommandPacket &packet) {
    defaultStrategy.ApplyCommands(packet);
    // The enemy stands where the packet places it, facing along the
    // matrix's at row; no model of the packet's own is needed for that.
    RzAffineMatrix placed;
    if (ReadPlacedMatrix(packet, &placed)) {
        position = EnemySetDown({placed.pos.x, placed.pos.y, placed.pos.z});
        destination = position;
        movementStatus = ENEMY_MOVE_IDLE;
        if (placed.at.x != 0.0f || placed.at.z != 0.0f) {
            heading = std::atan2(placed.at.x, placed.at.z);
        }
    }
    for (CCommandPacketReader r(packet, "Cenemy1"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const char *text = e.GetString();
        std::int32_t i = 0;
        float f = 0.0f;
        switch (e.GetCommand()) {
        case ENEMY_ACTIVATION_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &activationEventId, text);
                if (!EnemySuccessorName(text, successorName, sizeof successorName)) {
                    LogPrintf(LOG_WARNING, "Cenemy1: activation name \"%s\" too long for its successor", text);
                }
            }
            break;
        case ENEMY_COVER_GROUP:
            if (text != nullptr) {
                GameEventIdFromName(&coverGroupId, text);
            }
            break;
        case ENEMY_RANK:
            if (e.GetInt32(&i)) {
                rank = EnemyRankClamp(i);
            }
            break;
        case ENEMY_STRATEGY:
        case ENEMY_INITIAL_BEHAVIOUR:
            if (text != nullptr) {
                GameEventIdFromName(e.GetCommand() == ENEMY_STRATEGY ? &strategyId : &initialBehaviourId, text);
                pendingStrategy = true;
            }
            break;
        case ENEMY_ACTIVATION_DISTANCE:
            if (e.GetFloat(&f)) {
                activationDistanceSquared = (f * 10.0f) * (f * 10.0f);
            }
            break;
        case ENEMY_CASTS_SHADOW:
            if (e.GetInt32(&i)) {
                castsShadow = i != 0;
            }
            break;
        case ENEMY_MAY_FIRE:
            if (e.GetInt32(&i)) {
                mayFire = i != 0;
            }
            break;
        case ENEMY_MAY_DROP_WEAPON:
            if (e.GetInt32(&i)) {
                mayDropWeapon = i != 0;
            }
            break;
        case ENEMY_AIM_AT_TARGET:
            if (e.GetInt32(&i)) {
                aimAtTarget = i != 0;
            }
            break;
        case ENEMY_KEEP_BODY:
            if (e.GetInt32(&i)) {
                keepBody = i != 0;
            }
            break;
        case ENEMY_COMRADE_HEARING:
            if (e.GetFloat(&f)) {
                comradeHearingRadiusSquared = (f * 10.0f) * (f * 10.0f);
            }
            break;
        default:
            break;
        }
    }
    ApplyWeaponCommands(packet);
    if (runTickId == 0) {
        GameEventIdFromName(&runTickId, "RunTick");
    }
    SubscribeGameEvent(this, &runTickId);
    ApplyMessageCommands(packet);
}

void Cenemy1::OnGameEvent(const std::uint32_t *eventId, void *data) { HearGameEvent(eventId, data, nullptr); }

void Cenemy1::OnGameEventAt(const std::uint32_t *eventId, void *data, const RzV3d &place) {
    const Vector3 at = ToVector3(place);
    HearGameEvent(eventId, data, &at);
}

void Cenemy1::HearGameEvent(const std::uint32_t *eventId, void *data, const Vector3 *place) {
    HandleGameMessage(eventId, data, place);
}
