// The sample level's breakable and moving objects (see sampledestructibles.h).
#include "sampledestructibles.h"

#include <cmath>

#include "plcore/bastream.h"

namespace sample {

namespace {

// The 64-byte matrix of "CSystemCommands" command 1: turned about y, then
// placed.
Bytes Placed(float x, float y, float z, float turn) {
    const float c = std::cos(turn), s = std::sin(turn);
    const float rows[4][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {x, y, z}};
    Bytes m(64, 0);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 3; ++k) {
            RzStoreLEReal(&m[static_cast<std::size_t>(16 * r + 4 * k)], rows[r][k]);
        }
    }
    return m;
}

} // namespace

void AddDestructibles(LevelWriter &level, std::int32_t firstId) {
    // A breakable crate: whole, then the mirror block, then the crate again
    // as its last stage; every bullet counts and each hit throws shrapnel.
    level.CreateEntity(PacketWriter()
                           .Class("Bustable")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Text(0, "desert-mirror")
                           .Text(0, "desert-crate")
                           .Raw(1, Placed(6.0f, -1.0f, 14.0f, 0.2f))
                           .Class("Bustable")
                           .Int(4, 1)           // damageable
                           .Float(10, 100.0f)   // maximum damage
                           .Float(11, 100.0f)   // hit chance, undamaged and at the maximum
                           .Float(12, 100.0f)
                           .Float(13, 20.0f)    // wobble
                           .Int(14, 1)          // shrapnel
                           .Text(17, "CrateStage")
                           .Text(18, "CrateDestroyed")
                           .Int(0, 1)
                           .Finish());
    // A pop-up target: rises 5 units over 2 s when the shell starts.
    level.CreateEntity(PacketWriter()
                           .Class("Target")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Raw(1, Placed(-8.0f, -2.0f, 16.0f, 0.0f))
                           .Class("Bustable")
                           .Int(4, 1)
                           .Text(2, "TargetDown")
                           .Int(0, 1)
                           .Class("Target")
                           .Float(0, 0.5f)
                           .Float(1, 2.0f)
                           .Text(2, "iMsgAfterLevelLoad")
                           .Text(4, "TargetReset")
                           .Finish());
    // A 10 × 10 pool (100 × 100 units, two cells per 10 units) with waves
    // running in from its edge, half transparent.
    level.CreateEntity(PacketWriter()
                           .Class("water")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, Placed(-50.0f, -2.5f, 20.0f, 0.0f))
                           .Class("water")
                           .Int(0, 10)
                           .Int(1, 10)
                           .Float(8, 2.0f)
                           .Float(9, 2.0f)
                           .Float(2, 0.98f)   // damping
                           .Float(3, 0.5f)    // neighbour factor
                           .Float(4, 20.0f)   // splash level
                           .Float(5, 0.3f)    // normal texture offset
                           .Float(6, 0.25f)   // texture tiling
                           .Int(7, 160)
                           .Float(10, 0.5f)   // 30 steps per second
                           .Float(11, 0.6f)   // edge waves
                           .Finish());
    // A door that opens (state 1) when the event tester below sends its
    // event while the level loads; it enters the state on the first tick.
    level.CreateEntity(PacketWriter()
                           .Class("Animated")
                           .Id(firstId + 6)
                           .Class("CSystemCommands")
                           .Text(0, "desert-mirror")
                           .Raw(1, Placed(10.0f, -2.0f, 18.0f, 0.8f))
                           .Class("Animated")
                           .Text(10, "OpenSampleDoor")
                           .Text(18, "SampleDoorOpened")
                           .Int(0, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(firstId + 7)
                           .Class("EventTester")
                           .Text(0, "OpenSampleDoor")
                           .Int(1, 1)
                           .Finish());
    // A path of three knots along the pool's edge.
    const float knots[3][2] = {{-40.0f, 10.0f}, {-20.0f, 14.0f}, {0.0f, 10.0f}};
    for (int i = 0; i < 3; ++i) {
        level.CreateEntity(PacketWriter()
                               .Class("SplinePathKnot")
                               .Id(firstId + 3 + i)
                               .Class("CSystemCommands")
                               .Text(0, "desert-crate")
                               .Raw(1, Placed(knots[i][0], -2.0f, knots[i][1], 0.0f))
                               .Class("SplinePathKnot")
                               .Text(0, "PoolEdge")
                               .Float(2, static_cast<float>(i + 1))
                               .Finish());
    }
}

} // namespace sample
