// The enemy on a rope (see sampleropeenemy.h).
#include "sampleropeenemy.h"

#include "sampleenemies.h"
#include "samplelocomotion.h"

namespace sample {

// The back corner of the boss's floor (x 130..230), 225 behind the course's
// z 0: behind the hero's start and away from the boss and its waves, out
// of the views the course and the boss are seen in.
const float kRopeEnemyAnchor[3] = {215.0f, kCourseGround + 70.0f, kCourseZ - 225.0f};
// The back 100 of the boss's floor, across its width.
const float kRopeEnemyTriggerCentre[3] = {180.0f, kCourseGround + 10.0f, kCourseZ - 200.0f};
const float kRopeEnemyTriggerHalf[3] = {50.0f, 25.0f, 50.0f};

namespace {

// The enemy faces the course (−x) from the rope's foot.
constexpr float kRopeEnemyFacing = -1.5707963f;
constexpr int kRopeSegments = 8;

} // namespace

void AddRopeEnemy(LevelWriter &level, std::int32_t firstId) {
    // 8 segments of stone-textured rope hanging straight from the anchor and
    // swinging under the enemy's weight; its slide takes the enemy to the
    // bottom and then on guard. It sends its length before its segment count
    // (the level's other rope sends them the other way round).
    level.CreateEntity(PacketWriter()
                           .Class("FysxRope")
                           .Id(firstId + ROPE_ENEMY_ROPE)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kRopeEnemyAnchor))
                           .Class("FysxRope")
                           .Float(5, kRopeEnemyRopeLength / 10.0f)
                           .Int(4, kRopeSegments)
                           .Float(6, 0.08f)
                           .Int(2, 1)
                           .Int(8, static_cast<std::int32_t>(0xFFFFFFFFu))
                           .Text(9, "stone")
                           .Float(10, 0.5f)
                           .Text(11, kRopeEnemyBehaviour)
                           .Text(12, "_enemyGuard")
                           .Float(13, 1.0f)
                           .Int(1, 1)
                           .Finish());
    // The enemy: asleep, with no body, until its event; its first behaviour
    // is the rope's.
    level.CreateEntity(PacketWriter()
                           .Class("Cenemy1")
                           .Id(firstId + ROPE_ENEMY_ENEMY)
                           .Class("CSystemCommands")
                           .Raw(1, TurnedPlacement(kRopeEnemyAnchor[0], kCourseGround, kRopeEnemyAnchor[2],
                                                   kRopeEnemyFacing))
                           .Class("Cenemy1")
                           .Text(0, kRopeEnemyDropEvent)
                           .Int(3, 0)
                           .Text(4, "_enemyWatch")
                           .Text(5, kRopeEnemyBehaviour)
                           .Int(11, 1)
                           .Int(12, 1)
                           .Float(17, kSampleEnemyHearing)
                           .Class("strategy")
                           .Float(17, 30.0f)
                           .Finish());
    // The box that sends the event as the hero walks in (a hidden crate
    // gives it its place and size).
    const float rows[4][3] = {{kRopeEnemyTriggerHalf[0] / 50.0f, 0, 0},
                              {0, kRopeEnemyTriggerHalf[1] / 50.0f, 0},
                              {0, 0, kRopeEnemyTriggerHalf[2] / 50.0f},
                              {kRopeEnemyTriggerCentre[0], kRopeEnemyTriggerCentre[1], kRopeEnemyTriggerCentre[2]}};
    level.CreateEntity(PacketWriter()
                           .Class("boxTrigger")
                           .Id(firstId + ROPE_ENEMY_TRIGGER)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, PlacementRows(rows))
                           .Int(4, 1)
                           .Class("boxTrigger")
                           .Text(0, kRopeEnemyDropEvent)
                           .Int(2, 1)
                           .Finish());
}

} // namespace sample
