#include "samplecover.h"

#include "fxclump.h"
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

} // namespace

bool AddCovers(LevelWriter &level, std::int32_t firstId) {
    const Bytes marker = MarkerClumpChunk();
    if (marker.empty()) {
        return false;
    }
    level.Embedded("cover-marker", "cover-marker", "rzID_CLUMP", marker);
    // "G1": 4 before the 20-high wall behind the start, facing it; behind
    // the 30-high platform (the course has no lower block), facing it from
    // the enemies' side; a window cover among the enemies. "G2" beside the
    // enemies' rows.
    const float courseZ = kHeroStart[2] - 32.0f;
    const CoverPlace places[] = {
        {"G1", -40.0f, kCourseWallZ + 4.0f, kPi, 0},
        {"G1", 30.0f, courseZ + 64.0f, kPi, 2},
        {"G1", -30.0f, kHeroStart[2] + 90.0f, kPi, 7},
        {"G2", -40.0f, kHeroStart[2] + 110.0f, kPi, 1},
        {"G2", 0.0f, kHeroStart[2] + 110.0f, kPi, 1},
    };
    std::int32_t id = firstId;
    for (const CoverPlace &p : places) {
        level.CreateEntity(PacketWriter()
                               .Class("cover")
                               .Id(id++)
                               .Class("CSystemCommands")
                               .Text(0, "cover-marker")
                               .Raw(1, TurnedPlacement(p.x, kCourseGround, p.z, p.turn))
                               .Class("cover")
                               .Text(0, p.group)
                               .Int(1, p.kind)
                               .Finish());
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
    return true;
}

} // namespace sample
