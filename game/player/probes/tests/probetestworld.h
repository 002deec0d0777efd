// A small level for the probe tests, written with the project's world
// writers and read by the engine: sector A (x −10..10) holds a floor at
// y 0 (z −10..10, split along x = −z, "stone"), a wall at z 6 facing −z (y 0..4, "metal" with
// NoCover) and a zero-area triangle along y 1, z 1 from x 1 to 3, with
// "SURFACE" data; sector B (x 10..30) holds a floor at y 0 without surface
// data. One static physics object, a crate x −6..−4, y 0..2, z −6..−4
// ("wood" with Stairs), stands in the quadtree. The world queries are
// counted.
#ifndef PROBETESTWORLD_H
#define PROBETESTWORLD_H

#include <cstdint>

#include "fwtestfixture.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

class ProxyClump;
struct RzBspWorld;
struct RzClumpModel;

namespace probetest {

// Surface words of the level's parts as the queries see them.
extern const std::uint32_t kFloorWord;
extern const std::uint32_t kWallWord;
extern const std::uint32_t kCrateWord;
constexpr std::uint32_t kNoCoverFlag = 0x2000;  // in the flag half

// A frame turned by yaw (radians, 0 facing +z, growing toward +x) about
// world up and placed at position.
RzAffineMatrix YawFrame(float yaw, const Vector3 &position);

class ProbeWorldTest : public fwtest::FrameworkTest {
protected:
    void Attach() override;
    void SetUp() override;
    void TearDown() override;

    RzBspWorld *world = nullptr;
    RzClumpModel *crateModel = nullptr;
    ProxyClump *crate = nullptr;
};

// World queries since the fixture's SetUp.
extern int worldQueries;

} // namespace probetest

#endif
