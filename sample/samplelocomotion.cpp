// The walking course. The hero starts at (0, −15, 32) facing +z; the ground
// there is 160 wide and runs from z −40 to 260. Round it:
// - a wall 20 high across the ground at z −35, facing the start;
// - platforms 20 × 20 whose tops stand 30 above the ground (x 20..40) and
//   120 above it (x −40..−20), both at z 40..60;
// - a 45-degree ramp (x 20..30) and its copy flagged Stairs (x 35..45) at z
//   80..100, and a 50-degree slope (x −30..−20) there;
// - an invisible wall across the corridor x −10..10 at z 150;
// - a thin pole at (10, z 120) that the camera passes through;
// - a pad spared from fall damage at x 50..70, z 40..60, 0.5 above the
//   ground.
#include "samplelocomotion.h"

#include <cmath>

#include "plcore/rzcrc32.h"

namespace sample {

const float kCourseGround = -15.0f;
const float kLowPlatform[3] = {30.0f, 15.0f, 50.0f};
const float kHighPlatform[3] = {-30.0f, 105.0f, 50.0f};
const float kInvisibleWallZ = 150.0f;

namespace {

// Surface flags of the high half of the word.
const std::int32_t kNoCameraCollide = 0x0002;
const std::int32_t kInvisibleWall = 0x0008;
const std::int32_t kNoFallDamage = 0x0080;
const std::int32_t kStairs = 0x8000;

std::int32_t Word(const char *type, std::int32_t flags) {
    return static_cast<std::int32_t>((RzCrc32String(type, 0) & 0xffffu) | (static_cast<std::uint32_t>(flags) << 16));
}

struct Course {
    rzfix::SectorFixture &sector;
    std::vector<std::int32_t> *words;

    // Two triangles a, b, c and a, c, d; seen from their front the corners
    // turn anticlockwise.
    void Quad(const RzV3d &a, const RzV3d &b, const RzV3d &c, const RzV3d &d, std::int32_t word) {
        const RzUInt16 base = static_cast<RzUInt16>(sector.positions.size());
        for (const RzV3d &p : {a, b, c, d}) {
            sector.positions.push_back(p);
        }
        sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
        sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 2), RzUInt16(base + 3)}, 0});
        words->push_back(word);
        words->push_back(word);
    }
    // A floor facing up over x0..x1, z0..z1 at height y.
    void Floor(float x0, float x1, float z0, float z1, float y, std::int32_t word) {
        Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, word);
    }
    // A box from lo to hi: its top and four sides, facing out.
    void Box(const RzV3d &lo, const RzV3d &hi, std::int32_t word) {
        Floor(lo.x, hi.x, lo.z, hi.z, hi.y, word);
        Quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, word);  // −z
        Quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, word);  // +z
        Quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, word);  // −x
        Quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, word);  // +x
    }
    // A slope over x0..x1 rising by the angle from z0 (ground) to z1.
    void Slope(float x0, float x1, float z0, float z1, float degrees, std::int32_t word) {
        const float g = kCourseGround;
        const float top = g + (z1 - z0) * std::tan(degrees * 3.14159265f / 180.0f);
        Quad({x0, g, z0}, {x0, top, z1}, {x1, top, z1}, {x1, g, z0}, word);
        // The back, so the slope stands on something.
        Quad({x1, g, z1}, {x1, top, z1}, {x0, top, z1}, {x0, g, z1}, word);
    }
};

} // namespace

void AddLocomotionCourse(rzfix::SectorFixture &sector, std::vector<std::int32_t> *words) {
    Course c{sector, words};
    const float g = kCourseGround;
    const std::int32_t sand = Word("sand", 0);
    const std::int32_t stone = Word("stone", 0);
    c.Floor(-80, 80, -40, 260, g, sand);
    // The wall behind the start, facing it.
    c.Quad({80, g, -35}, {80, g + 20, -35}, {-80, g + 20, -35}, {-80, g, -35}, stone);
    c.Box({20, g, 40}, {40, kLowPlatform[1], 60}, stone);
    c.Box({-40, g, 40}, {-20, kHighPlatform[1], 60}, stone);
    c.Slope(20, 30, 80, 100, 45, stone);
    c.Slope(35, 45, 80, 100, 45, Word("stone", kStairs));
    c.Slope(-30, -20, 80, 100, 50, stone);
    c.Quad({-10, g, kInvisibleWallZ}, {-10, g + 30, kInvisibleWallZ}, {10, g + 30, kInvisibleWallZ},
           {10, g, kInvisibleWallZ}, Word("stone", kInvisibleWall));
    c.Box({9.5f, g, 119.5f}, {10.5f, g + 40, 120.5f}, Word("metal", kNoCameraCollide));
    c.Floor(50, 70, 40, 60, g + 0.5f, Word("sand", kNoFallDamage));
}

} // namespace sample
