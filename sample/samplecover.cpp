#include "samplecover.h"

#include "fxclump.h"
#include "samplecovercourse.h"
#include "samplelocomotion.h"

namespace sample {

namespace {

// A cover marker is a bare frame: it only places the cover and is never
// drawn.
Bytes MarkerClumpChunk() {
    rzfix::ClumpFixture clump;
    clump.frames.push_back(rzfix::FrameFixture{});
    return rzfix::ClumpChunk(clump);
}

struct CoverPlace {
    const char *group;
    float x, z;  // level coordinates, on the course's ground
    float turn;  // radians about y; 0 faces +z
    std::int32_t kind;
};

const float kPi = 3.14159265f;

// The fighting behaviours and a strategy that names them, for enemies of
// cover group "G1": the hero seen or a shot passing sends the enemy to
// cover, a hit makes it keep its distance and fire, the hero's gunfire puts
// it on guard, and a behaviour that ends leaves it firing where it stands.
void AddFightingBehaviours(LevelWriter &level, std::int32_t firstId) {
    std::int32_t id = firstId;
    level.CreateEntity(PacketWriter()
                           .Class("tocover")
                           .Id(id++)
                           .Class("tocover")
                           .Text(0, "_enemyToCover")
                           .Float(1, 1.0f)
                           .Int(2, 0)
                           .Float(3, 0.5f)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("engage")
                           .Id(id++)
                           .Class("engage")
                           .Text(0, "_enemyEngage")
                           .Float(1, 8.0f)
                           .Float(3, 2.0f)
                           .Float(5, 0.5f)
                           .Int(6, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("standAndShoot")
                           .Id(id++)
                           .Class("standAndShoot")
                           .Text(0, "_enemyStandAndShoot")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("supercover")
                           .Id(id++)
                           .Class("supercover")
                           .Text(0, "_enemySupercover")
                           .Finish());
    // A dive away from a grenade, back to cover afterwards (hiding from the
    // hero where it can).
    level.CreateEntity(PacketWriter()
                           .Class("diveaway")
                           .Id(id++)
                           .Class("diveaway")
                           .Text(0, "_enemyDive")
                           .Text(1, "_enemyToCover")
                           .Int(3, 1)
                           .Finish());
    // Commands by stimulus: 2 behaviour done, 7 hero spotted, 9 hit,
    // 12 shot at in the open, 14 a grenade near, 15 the hero's gunfire
    // heard.
    level.CreateEntity(PacketWriter()
                           .Class("strategy")
                           .Id(id++)
                           .Class("strategy")
                           .Text(0, "_enemyFight")
                           .Text(2, "_enemyStandAndShoot")
                           .Text(7, "_enemyToCover")
                           .Text(9, "_enemyEngage")
                           .Text(12, "_enemyToCover")
                           .Text(14, "_enemyDive")
                           .Text(15, "_enemyAlert")
                           .Finish());
    // The enemy that keeps its distance: spotting the hero, being hit or
    // shot at all make it engage him.
    level.CreateEntity(PacketWriter()
                           .Class("strategy")
                           .Id(id++)
                           .Class("strategy")
                           .Text(0, "_enemyKeepAway")
                           .Text(2, "_enemyStandAndShoot")
                           .Text(7, "_enemyEngage")
                           .Text(9, "_enemyEngage")
                           .Text(12, "_enemyEngage")
                           .Text(15, "_enemyAlert")
                           .Finish());
    // A patrol between the two "P" covers at the back of the enemies' ground,
    // waiting a second at the first; it ends on guard.
    level.CreateEntity(PacketWriter()
                           .Class("path")
                           .Id(id++)
                           .Class("path")
                           .Text(0, "_enemyPatrol")
                           .Text(1, "P1")
                           .Float(2, 1.0f)
                           .Text(4, "P2")
                           .Text(21, "_enemyAlert")
                           .Text(22, "_enemyStandAndShoot")
                           .Finish());
}

} // namespace

bool AddCovers(LevelWriter &level, std::int32_t firstId) {
    const Bytes marker = MarkerClumpChunk();
    if (marker.empty()) {
        return false;
    }
    level.Embedded("cover-marker", "cover-marker", "rzID_CLUMP", marker);
    // "G1": behind the 30-high platform (the course has no lower block),
    // facing it from the enemies' side, a wall cover 4 before its back and a
    // low-wall cover beside it, on the grid's cell before the enemies' rows;
    // a window cover among the enemies and a wall-less one before their
    // front row. "G2" at either edge of the grid beside the enemies' rows;
    // "P1" and "P2" a patrol's waypoints. Every marker stands on the
    // enemies' navigation grid.
    const float courseZ = kHeroStart[2] - 32.0f;
    const CoverPlace places[] = {
        {"G1", 24.0f, courseZ + 64.0f, kPi, 0},
        {"G1", 30.0f, courseZ + 64.0f, kPi, 2},
        {"G1", -30.0f, kHeroStart[2] + 90.0f, kPi, 7},
        {"G2", -32.0f, kHeroStart[2] + 110.0f, kPi, 1},
        {"G2", -4.0f, kHeroStart[2] + 110.0f, kPi, 1},
        // Just ahead of the enemies' front row.
        {"G1", -18.0f, kHeroStart[2] + 92.0f, kPi, 0},
        // The patrol's waypoints, at the back.
        {"P1", -28.0f, kHeroStart[2] + 178.0f, kPi, 0},
        {"P2", -6.0f, kHeroStart[2] + 178.0f, kPi, 0},
    };
    std::int32_t id = firstId;
    for (const CoverPlace &p : places) {
        PacketWriter packet;
        packet.Class("cover")
            .Id(id++)
            .Class("CSystemCommands")
            .Text(0, "cover-marker")
            .Raw(1, TurnedPlacement(p.x, kCourseGround, p.z, p.turn))
            .Class("cover")
            .Text(0, p.group)
            .Int(1, p.kind);
        // Arriving at a patrol's waypoint tells the level.
        if (p.group[0] == 'P') {
            packet.Text(6, "_patrolArrived");
        }
        level.CreateEntity(packet.Finish());
    }
    // Waiting behaviours for strategies to name: a guard that faces the
    // hero once he shows, and a timer from it to the enemies' stance.
    level.CreateEntity(PacketWriter()
                           .Class("alertidle")
                           .Id(id++)
                           .Class("alertidle")
                           .Text(0, "_enemyAlert")
                           .Int(1, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("timedMetaAI")
                           .Id(id++)
                           .Class("timedMetaAI")
                           .Text(0, "_enemyAlertAWhile")
                           .Text(1, "_enemyAlert")
                           .Float(2, 10.0f)
                           .Text(3, "_enemyStand")
                           .Finish());
    AddFightingBehaviours(level, firstId + 50);
    return true;
}

const float kCoverYardEnemyStart[3] = {-200.0f, kCourseGround, kCourseZ - 36.0f};

void AddCoverYardFight(LevelWriter &level, std::int32_t firstId) {
    // Facing +x (a quarter turn from +z): the wall lies that way, and the
    // cover is taken while it stands between the cover and the hero.
    const float east = 0.5f * kPi;
    level.CreateEntity(PacketWriter()
                           .Class("cover")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "cover-marker")
                           .Raw(1, TurnedPlacement(kCoverEnemyPlace[0], kCoverEnemyPlace[1], kCoverEnemyPlace[2], east))
                           .Class("cover")
                           .Text(0, "G3")
                           .Int(1, 0)
                           .Finish());
    const float *at = kCoverYardEnemyStart;
    level.CreateEntity(PacketWriter()
                           .Class("Cenemy1")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Raw(1, TurnedPlacement(at[0], at[1], at[2], east))
                           .Class("Cenemy1")
                           .Text(0, "_coverYardFight")
                           .Text(2, "G3")
                           .Int(3, 0)
                           .Text(4, "_enemyFight")
                           .Text(5, "_enemyStand")
                           .Int(11, 1)
                           .Int(12, 1)
                           .Class("strategy")
                           .Float(17, 30.0f)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(firstId + 2)
                           .Class("EventTester")
                           .Text(0, "_coverYardFight")
                           .Int(1, 1)
                           .Finish());
}

} // namespace sample
