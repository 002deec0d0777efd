// The walking course. It lies before the demo scene (z −1130..4) and leads
// into it: the hero starts at (0, −15, −768) facing +z, far enough from the
// scene that the fight on the course keeps to itself; the ground there is
// 160 wide and runs from z −850 to −540. Measured from the start's z − 32
// (the course's own z 0), it holds (left and right as the hero sees them
// from his start: +x is his left):
// - a wall 20 high across the ground at z −45, facing the start (77 behind
//   it: the follow camera, 59 behind, rests clear of it);
// - platforms 20 × 20 whose tops stand 30 above the ground (x 20..40) and
//   120 above it (x −40..−20), both at z 40..60;
// - a 45-degree ramp (x 20..30) and its copy flagged Stairs (x 35..45) at z
//   80..100, and a 50-degree slope (x −30..−20) there;
// - an invisible wall across the corridor x −10..10 at z 150, on which no
//   bullet hole or shadow lies;
// - a thin pole at (10, z 120) that the camera passes through;
// - a pad spared from fall damage at x 50..70, z 40..60, 0.5 above the
//   ground;
// - right of it all (x −220..−80), the cover yard of samplecovercourse.cpp;
// - far behind the wall (x −30..30, z −330..−270), a floor of its own for a
//   mounted gun that turns further than the others: the wall hides it and
//   anyone on it from the views of the start;
// - beyond the ground's far end (z 260) a strip 8 deep, and from it the way
//   up to the demo scene: the road, 48 wide (x −24..24), from z 268 to 740,
//   the ramp as wide up the 11 units to the scene floor's height at z 772,
//   the landing at that height, as wide, to z 788, and on from there at the
//   scene floor's width (x −12..12) to that floor, which it meets at z 804
//   (the level's z 4): the last stretch of the hero's way, into the scene
//   where the level ends.
// Every open edge of the hero's ground (the course's, the cover yard's and
// the reach's, the strip's, the way's and the sides of the scene's floor)
// holds him: a wall he cannot see stands on it, 12 high, and (but on the
// scene's floor) a kerb he can see, 1 high and 1 wide, lies just inside
// it. The walls let shots, the camera and the enemies' eyes through, give
// no cover and take no decal (no bullet hole or shadow lies on them in
// mid-air); the kerbs are drawn only. Round the course, the yard and the
// reach, and across the landing's far end, the walls are flagged as the
// corridor's invisible wall is, so that the hero's stick stops before one
// he walks into. The way's sides and the strip's far end beside the road's
// mouth are plain walls: forwards with a side key takes the hero 45
// degrees off the way he faces, just the angle within which a flagged wall
// stops his stick, so a flagged side would stop him now and then, and a
// flagged far end would stop him dead where he steers along it toward the
// mouth, or walks straight on beside the mouth's edge with his body over
// the wall's last units; a plain wall holds his body and he slides along
// it, slowly, as along any wall, or off its end into the mouth. The sides
// run straight up the way: a wall that leaned across it would hold a hero
// walking up along that side to the same slow slide until he was past it,
// with forwards alone too. Where the way is narrower than the ground
// before it, at the road's mouth in the strip's far end and at the
// landing's far end, the walls stand square across it, facing the hero: he
// stops there as before any wall ahead, and steers. The landing's far end
// stands 16 short of the scene's floor, so that beside that floor the way
// is no wider than the floor, and the views from beside it back over the
// way keep clear of the landing. On the road he keeps 37 of its 48 units
// (his body stays 5.5 from a wall), where a heading two degrees off its
// line takes him from its middle to the landing without touching a side.
// Where the cover yard and the reach join the ground (x −80 and 80), the
// corners that stand into the way are cut at 30 degrees, with ground
// under the cut, so that a hero walking past one close to the side slides
// off it instead of being stopped there.
// The ground is dirt, whose steps raise dust.
#include "samplelocomotion.h"

#include <cmath>

#include "plcore/rzcrc32.h"
#include "samplecovercourse.h"
#include "sampleparticles.h"
#include "samplereach.h"

namespace sample {

// A multiple of 4, so that the navigation grid's course cells keep to the
// steps of its first portal in the scene.
const float kCourseZ = -800.0f;
const float kHeroStart[3] = {0.0f, -15.0f, kCourseZ + 32.0f};
const float kCourseGround = -15.0f;
const float kCourseWallZ = kCourseZ - 45.0f;
const float kLowPlatform[3] = {30.0f, 15.0f, kCourseZ + 50.0f};
const float kHighPlatform[3] = {-30.0f, 105.0f, kCourseZ + 50.0f};
const float kInvisibleWallZ = kCourseZ + 150.0f;
const float kCameraPole[3] = {10.0f, -15.0f, kCourseZ + 120.0f};
const float kGunPad[3] = {0.0f, -15.0f, kCourseZ - 300.0f};
const float kSceneFloorY = -4.0f;
const float kSceneFloorZ = 4.0f;
const float kRoadHalfWidth = 24.0f;
// The road leaves the strip along the ground's far end; the ramp rises the
// 11 units to the scene floor's height over 32, up to the landing, which
// keeps the road's width for 16 and the scene floor's for 16 more.
const float kRoadZ[2] = {268.0f, 740.0f};
const float kLandingZ[2] = {kSceneFloorZ - 32.0f, kSceneFloorZ - 16.0f};
const std::int32_t kStepDustId = 4460;
const std::int32_t kCourseGroundTriangle = 0;  // BuildCourse lays the ground first

namespace {

// Surface flags of the high half of the word.
const std::int32_t kNoShoot = 0x0001;
const std::int32_t kNoCameraCollide = 0x0002;
const std::int32_t kInvisibleWall = 0x0008;
const std::int32_t kNoFallDamage = 0x0080;
const std::int32_t kSeeThrough = 0x0100;
const std::int32_t kNoCover = 0x2000;
const std::int32_t kNoDecal = 0x4000;
const std::int32_t kStairs = 0x8000;

// The walls along the open edges: high enough that a standing hero's body
// and a diving one's at the top of its arc (3.2 above the ground) meet
// them, and the kerbs drawn inside them.
const float kEdgeWallHeight = 12.0f;
const float kKerbHeight = 1.0f;
const float kKerbWidth = 1.0f;

// How an edge wall meets the hero walking into it: flagged as the
// corridor's invisible wall, it stops his stick when he walks into it
// within 45 degrees of straight ahead; plain, it holds his body and he
// slides along it.
enum EdgeWall { kStopsTheStick, kSlidesHimAlong };

// The drawn course's materials, as the level world numbers them ("sand",
// "stone", "crate"); the invisible wall is not drawn.
enum CourseTexture { kSand, kStone, kCrate, kHidden };

std::int32_t Word(const char *type, std::int32_t flags) {
    return static_cast<std::int32_t>((RzCrc32String(type, 0) & 0xffffu) | (static_cast<std::uint32_t>(flags) << 16));
}

struct CourseQuad {
    RzV3d corners[4];  // seen from the front they turn anticlockwise
    std::int32_t word;
    CourseTexture texture;
    bool collides = true;  // in the collision world (the kerbs are drawn only)
};

// The course as quads in level coordinates.
struct Course {
    std::vector<CourseQuad> quads;
    std::size_t yardFirstQuad = 0;  // the cover yard's ground, its first face
    std::size_t bossFloorQuad = 0;  // the boss's floor

    void Quad(RzV3d a, RzV3d b, RzV3d c, RzV3d d, std::int32_t word, CourseTexture texture) {
        for (RzV3d *p : {&a, &b, &c, &d}) {
            p->z += kCourseZ;
        }
        quads.push_back({{a, b, c, d}, word, texture});
    }
    // A floor facing up over x0..x1, z0..z1 at height y.
    void Floor(float x0, float x1, float z0, float z1, float y, std::int32_t word, CourseTexture texture) {
        Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, word, texture);
    }
    // The floor of the triangle a, b, c whose side a–b borders another
    // floor: laid as the parallelogram the triangle makes with its mirror
    // across that side, the mirror lying on the other floor, so that no
    // face has an empty corner.
    void FloorTriangle(RzV3d a, RzV3d b, RzV3d c, std::int32_t word, CourseTexture texture) {
        const RzV3d m = {a.x + b.x - c.x, a.y + b.y - c.y, a.z + b.z - c.z};
        // Facing up: (m − a) × (b − a) points up.
        if ((m.z - a.z) * (b.x - a.x) - (m.x - a.x) * (b.z - a.z) > 0.0f) {
            Quad(a, m, b, c, word, texture);
        } else {
            Quad(a, c, b, m, word, texture);
        }
    }
    // A box from lo to hi: its top and four sides, facing out.
    void Box(const RzV3d &lo, const RzV3d &hi, std::int32_t word, CourseTexture texture) {
        Floor(lo.x, hi.x, lo.z, hi.z, hi.y, word, texture);
        Quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, word, texture);  // −z
        Quad({hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, word, texture);  // +z
        Quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, word, texture);  // −x
        Quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, word, texture);  // +x
    }
    // A slope over x0..x1 rising by the angle from z0 (ground) to z1.
    void Slope(float x0, float x1, float z0, float z1, float degrees, std::int32_t word) {
        const float g = kCourseGround;
        const float top = g + (z1 - z0) * std::tan(degrees * 3.14159265f / 180.0f);
        Quad({x0, g, z0}, {x0, top, z1}, {x1, top, z1}, {x1, g, z0}, word, kStone);
        // The back, so the slope stands on something.
        Quad({x1, g, z1}, {x1, top, z1}, {x0, top, z1}, {x0, g, z1}, word, kStone);
    }
    // An open edge of the ground from a to b (x, the ground's height, z),
    // the ground on the side (b.z − a.z, a.x − b.x) points to: the wall
    // standing on it facing the ground, and the kerb inside it when asked.
    void Edge(RzV3d a, RzV3d b, EdgeWall kind, bool kerb = true) {
        const std::int32_t stick = kind == kStopsTheStick ? kInvisibleWall : 0;
        const std::int32_t flags = stick | kNoShoot | kNoCameraCollide | kSeeThrough | kNoCover | kNoDecal;
        const float wall = kEdgeWallHeight;
        Quad(a, {a.x, a.y + wall, a.z}, {b.x, b.y + wall, b.z}, b, Word("stone", flags), kHidden);
        if (!kerb) {
            return;
        }
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        const float nx = dz / length * kKerbWidth, nz = -dx / length * kKerbWidth;
        const float h = kKerbHeight;
        const auto up = [h](RzV3d p) { return RzV3d{p.x, p.y + h, p.z}; };
        const RzV3d innerA = {a.x + nx, a.y, a.z + nz}, innerB = {b.x + nx, b.y, b.z + nz};
        // Its top, facing up, and its face toward the ground.
        Quad(up(a), up(b), up(innerB), up(innerA), 0, kStone);
        quads.back().collides = false;
        Quad(innerA, up(innerA), up(innerB), innerB, 0, kStone);
        quads.back().collides = false;
    }
};

// The course in its own coordinates (z 0 is kCourseZ in the level).
Course BuildCourse() {
    Course c;
    const float g = kCourseGround;
    const std::int32_t dirt = Word("dirt", 0);
    const std::int32_t stone = Word("stone", 0);
    c.Floor(-80, 80, -50, 260, g, dirt, kSand);
    // The wall behind the start, facing it.
    const float wall = kCourseWallZ - kCourseZ;
    c.Quad({80, g, wall}, {80, g + 20, wall}, {-80, g + 20, wall}, {-80, g, wall}, stone, kStone);
    c.Box({20, g, 40}, {40, g + 30, 60}, stone, kStone);
    c.Box({-40, g, 40}, {-20, g + 120, 60}, stone, kStone);
    c.Slope(20, 30, 80, 100, 45, stone);
    c.Slope(35, 45, 80, 100, 45, Word("stone", kStairs));
    c.Slope(-30, -20, 80, 100, 50, stone);
    c.Quad({-10, g, 150}, {-10, g + 30, 150}, {10, g + 30, 150}, {10, g, 150}, Word("stone", kInvisibleWall | kNoDecal),
           kHidden);
    const float pole = kCameraPole[2] - kCourseZ;
    const float poleX = kCameraPole[0];
    c.Box({poleX - 0.5f, g, pole - 0.5f}, {poleX + 0.5f, g + 40, pole + 0.5f}, Word("metal", kNoCameraCollide), kCrate);
    c.Floor(50, 70, 40, 60, g + 0.5f, Word("dirt", kNoFallDamage), kSand);
    // The boss's floor, left of the course.
    c.bossFloorQuad = c.quads.size();
    c.Floor(130, 230, -250, 60, g, dirt, kSand);
    // The wide-turning gun's floor, behind the wall.
    const float pad = kGunPad[2] - kCourseZ;
    c.Floor(kGunPad[0] - 30, kGunPad[0] + 30, pad - 30, pad + 30, g, dirt, kSand);
    c.yardFirstQuad = c.quads.size();
    BuildCoverCourse(g, [&c](const RzV3d(&p)[4], const char *type, std::int32_t flags, bool floor) {
        c.Quad(p[0], p[1], p[2], p[3], Word(type, flags), floor ? kSand : kStone);
    });
    // A strip 8 deep along the ground's far end, then the way from it to
    // the scene's floor: the road, the ramp up to the scene floor's height
    // and the landing at that height, all at the road's width, and on from
    // the landing at the scene floor's; laid after the ground, the floors
    // and the yard so that the triangles listed by number keep theirs.
    const float end = kRoadZ[0], foot = kRoadZ[1];
    const float landing = kLandingZ[0] - kCourseZ, neck = kLandingZ[1] - kCourseZ, top = kSceneFloorZ - kCourseZ;
    const float road = kRoadHalfWidth, scene = 12.0f;
    const float y = kSceneFloorY;
    c.Floor(-80, 80, 260, end, g, dirt, kSand);
    c.Floor(-road, road, end, foot, g, dirt, kSand);
    c.Quad({-road, g, foot}, {-road, y, landing}, {road, y, landing}, {road, g, foot}, stone, kStone);
    c.Floor(-road, road, landing, neck, y, stone, kStone);
    c.Floor(-scene, scene, neck, top, y, stone, kStone);
    // The reach left of the ground, after the road for the same reason.
    BuildReachGround(g, [&c](const RzV3d(&p)[4], const char *type, std::int32_t flags, bool floor) {
        c.Quad(p[0], p[1], p[2], p[3], Word(type, flags), floor ? kSand : kStone);
    });
    // The cut corners where the yard and the reach join the ground: each
    // cut runs from cutAcross out along the side that meets the ground's
    // to cutAlong along the ground's side, and the triangle it adds to the
    // way gets ground.
    const float cutAcross = 6.0f, cutAlong = 10.4f;
    c.FloorTriangle({-80 - cutAcross, g, 80}, {-80, g, 80}, {-80, g, 80 + cutAlong}, dirt, kSand);
    c.FloorTriangle({80 + cutAcross, g, 100}, {80, g, 100}, {80, g, 100 - cutAlong}, dirt, kSand);
    c.FloorTriangle({80 + cutAcross, g, 220}, {80, g, 220}, {80, g, 220 + cutAlong}, dirt, kSand);
    // The open edges, each walked with the ground on its left: the ground's
    // and the strip's (the yard and the reach join the ground at x −80 and
    // x 80), across the hero's way or along it as he walks the course; the
    // strip's far end beside the road's mouth stands across his way, a
    // plain wall that he slides along to the mouth with forwards and the
    // side key toward it held.
    const float back = top + 16.0f, held = back - 6.0f;
    const EdgeWall stops = kStopsTheStick, slides = kSlidesHimAlong;
    c.Edge({-80, g, 80 + cutAlong}, {-80, g, end}, stops);
    c.Edge({-80, g, end}, {-road, g, end}, slides);
    c.Edge({road, g, end}, {80, g, end}, slides);
    c.Edge({80, g, end}, {80, g, 220 + cutAlong}, stops);
    c.Edge({80, g, 220 + cutAlong}, {80 + cutAcross, g, 220}, stops);
    c.Edge({80 + cutAcross, g, 100}, {80, g, 100 - cutAlong}, stops);
    c.Edge({80, g, 100 - cutAlong}, {80, g, -50}, stops);
    c.Edge({80, g, -50}, {-80, g, -50}, stops);
    // The way's sides, straight from the strip to the scene's floor (the
    // road's, the ramp's, the landing's and those of the way on from it),
    // plain walls that he slides along with forwards and a side key held;
    // the landing's far end, across his way; and the sides of the scene's
    // floor (16 deep, its far end the scene's back wall). The level ends as
    // the hero steps onto the landing, so the walls beyond the ramp are met
    // only by a hero the end marker does not see. The scene floor's sides
    // have no kerbs, which would only draw into the scene, and stop 6 short
    // of the back wall, beyond the reach of his body, out of the way from
    // the floor to the lens flare's light just beyond the side at x −12.
    c.Edge({-road, g, end}, {-road, g, foot}, slides);
    c.Edge({road, g, foot}, {road, g, end}, slides);
    c.Edge({-road, g, foot}, {-road, y, landing}, slides);
    c.Edge({road, y, landing}, {road, g, foot}, slides);
    c.Edge({-road, y, landing}, {-road, y, neck}, slides);
    c.Edge({road, y, neck}, {road, y, landing}, slides);
    c.Edge({-road, y, neck}, {-scene, y, neck}, stops);
    c.Edge({scene, y, neck}, {road, y, neck}, stops);
    c.Edge({-scene, y, neck}, {-scene, y, top}, slides);
    c.Edge({scene, y, top}, {scene, y, neck}, slides);
    c.Edge({-scene, y, top}, {-scene, y, held}, slides, false);
    c.Edge({scene, y, held}, {scene, y, top}, slides, false);
    // The cover yard's (x −220..−80, z −250..80) and the reach's (x
    // 80..150, z 100..220), its near edge round the teleporter's spur.
    c.Edge({-220, g, -250}, {-220, g, 80}, stops);
    c.Edge({-220, g, 80}, {-80 - cutAcross, g, 80}, stops);
    c.Edge({-80 - cutAcross, g, 80}, {-80, g, 80 + cutAlong}, stops);
    c.Edge({-80, g, -50}, {-80, g, -250}, stops);
    c.Edge({-80, g, -250}, {-220, g, -250}, stops);
    c.Edge({80 + cutAcross, g, 220}, {150, g, 220}, stops);
    c.Edge({150, g, 220}, {150, g, 100}, stops);
    const float spurX0 = kReachSpur[0], spurX1 = kReachSpur[1], spurEnd = kReachSpur[2] - kCourseZ;
    c.Edge({150, g, 100}, {spurX1, g, 100}, stops);
    c.Edge({spurX1, g, 100}, {spurX1, g, spurEnd}, stops);
    c.Edge({spurX1, g, spurEnd}, {spurX0, g, spurEnd}, stops);
    c.Edge({spurX0, g, spurEnd}, {spurX0, g, 100}, stops);
    c.Edge({spurX0, g, 100}, {80 + cutAcross, g, 100}, stops);
    return c;
}

// Texture coordinates of a corner: the level position over 8, across the
// two axes the quad's normal leans least on, so checks keep their size.
RzTexCoords CourseUv(const RzV3d &p, const RzV3d &normal) {
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const float s = 1.0f / 8.0f;
    if (ay >= ax && ay >= az) {
        return {p.x * s, p.z * s};
    }
    return ax >= az ? RzTexCoords{p.z * s, -p.y * s} : RzTexCoords{p.x * s, -p.y * s};
}

} // namespace

std::int32_t CoverYardGroundTriangle() {
    // Two triangles a quad, as AddLocomotionCourse lays them.
    return static_cast<std::int32_t>(2 * BuildCourse().yardFirstQuad);
}

std::int32_t BossFloorTriangle() { return static_cast<std::int32_t>(2 * BuildCourse().bossFloorQuad); }

void AddLocomotionCourse(rzfix::SectorFixture &sector, std::vector<std::int32_t> *words) {
    for (const CourseQuad &q : BuildCourse().quads) {
        if (!q.collides) {
            continue;
        }
        const RzUInt16 base = static_cast<RzUInt16>(sector.positions.size());
        for (const RzV3d &p : q.corners) {
            sector.positions.push_back(p);
        }
        sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 1), RzUInt16(base + 2)}, 0});
        sector.triangles.push_back(RzPolyTriangle{{base, RzUInt16(base + 2), RzUInt16(base + 3)}, 0});
        words->push_back(q.word);
        words->push_back(q.word);
    }
}

void AddStepDust(LevelWriter &level, std::int32_t id) {
    // Dirt (surface type 4) and stone (1) raise dust under a step: command
    // type × 12 + 10 of the surface list is the step effect.
    level.CreateEntity(PacketWriter()
                           .Class("SurfaceList")
                           .Id(id)
                           .Class("SurfaceList")
                           .Int(4 * 12 + 10, 1)
                           .Int(1 * 12 + 10, 1)
                           .Finish());
    // The dust: an idle emitter that puffs eight slow tan motes up from the
    // foot at each "FootStepParticles", fading over 0.6 s.
    const Bytes dust = LifeCurve({{0xB09068A0u, 0.0f, 0.6f, 0.0f, 0.9f},
                                  {0xB0906840u, 0.3f, 1.4f, 0.0f, 0.9f},
                                  {0xB0906800u, 0.6f, 2.0f, 0.0f, 0.9f}});
    level.CreateEntity(PacketWriter()
                           .Class("BasicEmitter")
                           .Id(id + 1)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kHeroStart))
                           .Class("BasicEmitter")
                           .Text(1, "FootStepParticles")
                           .Float(5, 8.0f * 60.0f)  // eight a burst
                           .Float(6, 4.0f)
                           .Float(7, 70.0f)
                           .Raw(15, dust)
                           .Int(22, 0)  // not managed by the visibility boxes
                           .Finish());
}

rzfix::SectorFixture CourseSector() {
    rzfix::SectorFixture sector;
    sector.texCoords.resize(1);
    for (const CourseQuad &q : BuildCourse().quads) {
        if (q.texture == kHidden) {
            continue;
        }
        RzV3d e1, e2, normal;
        RzV3dSub(&e1, &q.corners[1], &q.corners[0]);
        RzV3dSub(&e2, &q.corners[2], &q.corners[0]);
        RzV3dCross(&normal, &e1, &e2);
        RzV3dUnitOf(&normal, &normal);
        // Shaded by facing, so that edges show: tops full, sides darker.
        const float lit = 0.55f + 0.45f * std::fabs(normal.y) + 0.15f * std::fabs(normal.x);
        const RzUInt8 shade = static_cast<RzUInt8>(std::fmin(lit, 1.0f) * 255.0f);
        const RzUInt16 b = static_cast<RzUInt16>(sector.positions.size());
        for (const RzV3d &p : q.corners) {
            sector.positions.push_back(p);
            sector.prelit.push_back(RzRGBA{shade, shade, shade, 255});
            sector.texCoords[0].push_back(CourseUv(p, normal));
        }
        // Both sides: the front's two triangles and their mirror.
        const RzUInt16 material = static_cast<RzUInt16>(q.texture);
        sector.triangles.push_back(RzPolyTriangle{{b, RzUInt16(b + 1), RzUInt16(b + 2)}, material});
        sector.triangles.push_back(RzPolyTriangle{{b, RzUInt16(b + 2), RzUInt16(b + 3)}, material});
        sector.triangles.push_back(RzPolyTriangle{{b, RzUInt16(b + 2), RzUInt16(b + 1)}, material});
        sector.triangles.push_back(RzPolyTriangle{{b, RzUInt16(b + 3), RzUInt16(b + 2)}, material});
    }
    return sector;
}

} // namespace sample
