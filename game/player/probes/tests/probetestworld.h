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
#include <vector>

#include "fwtestfixture.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

class ProxyClump;
struct RzBspWorld;
struct RzClumpModel;

namespace probetest {

constexpr float kPi = 3.14159265f;

// Surface words of the level's parts as the queries see them.
extern const std::uint32_t kFloorWord;
extern const std::uint32_t kWallWord;
extern const std::uint32_t kCrateWord;
constexpr std::uint32_t kNoCoverFlag = 0x2000;  // in the flag half

// A frame turned by yaw (radians, 0 facing +z, growing toward +x) about
// world up and placed at position.
RzAffineMatrix YawFrame(float yaw, const Vector3 &position);

// One triangle of a scene: corners in world axes, wound so that seen from
// above (y down the screen) a floor runs clockwise; "stone" with the flags.
struct SceneTriangle {
    Vector3 p[3];
    std::uint32_t flags;
};
// The word the queries see for a scene triangle with these flags.
constexpr std::uint32_t SceneWord(std::uint32_t flags) { return 1u | (flags << 16); }
// The two triangles of the quad a, b, c, d (a → b → c → d clockwise from above).
void AddSceneQuad(std::vector<SceneTriangle> *scene, const Vector3 &a, const Vector3 &b, const Vector3 &c,
                  const Vector3 &d, std::uint32_t flags = 0);

// An upright wall piece 0..20 high (or height), width across, whose
// middle lies at distance from the origin in the direction of yaw
// (degrees), facing the origin.
void AddWall(std::vector<SceneTriangle> *scene, float yawDegrees, float distance, float width,
             std::uint32_t flags = 0, float height = 20.0f);
// A floor square about the origin, its diagonal through the origin, tilted
// so that it rises along +z by slopeDegrees, at height y under the origin.
void AddFloor(std::vector<SceneTriangle> *scene, float half, float y, float slopeDegrees = 0.0f,
              std::uint32_t flags = 0);

class ProbeWorldTest : public fwtest::FrameworkTest {
protected:
    void Attach() override;
    void SetUp() override;
    void TearDown() override;
    // Replaces the level by one sector holding only these triangles (the
    // crate goes too).
    void UseScene(const std::vector<SceneTriangle> &scene);

    RzBspWorld *world = nullptr;
    RzClumpModel *crateModel = nullptr;
    ProxyClump *crate = nullptr;
};

// World queries since the fixture's SetUp.
extern int worldQueries;

} // namespace probetest

#endif
