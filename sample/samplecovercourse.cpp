// The cover yard (see samplecovercourse.h). Seen from above, in course
// coordinates (z from the course's own z 0; the hero starts at x 0, z 32):
// - ground x −220..−80, z −250..80, joining the course's ground at x −80
//   and reaching past the wall's north end, so that a fight round that end
//   has room;
// - the wall: its long face at x −150 from z 12 to 52, facing +x, so that
//   the hero strafing right from its start meets its middle; round the
//   square corner at z 52 its side runs back to x −170 facing +z; round the
//   corner at z 12 its other side turns 60 degrees away (facing +x turned
//   60 degrees toward −z), 20 long; the back closes it;
// - the block: x −150..−144, z −40..−20, 11 high;
// - the ledge: x −150..−144, z −100..−80, 8 high;
// - the wall that refuses cover: x −152..−150, z −160..−130, 20 high;
// - a slab 1 high over x −140..−120, z −240..−220, split by a gap 0.6 wide
//   at z −230;
// - beyond the wall, x −215..−185, z 48..80 stays empty: an enemy's cover
//   can stand at (−200, 56) facing +x, where the wall shelters the hero at
//   its long face and a peek round the square end sees it;
// - a pillar 20 high at (−110, 60), eight-sided, 3 from its axis to the
//   middle of each side, north of the hero's way from the start to the
//   wall; the ground round it (x −130..−90, z 40..80) is a patch 0.2 high
//   flagged Shadowed3, the pillar's shade, where the hero is lit darker.
#include "samplecovercourse.h"

#include <cmath>
#include <cstring>

#include "samplelocomotion.h"

namespace sample {

namespace {

// Surface flags of the high half of the word.
const std::int32_t kShadowed3 = 0x0020;
const std::int32_t kNoCover = 0x2000;

// Course coordinates of the yard.
const float kWallX = -150.0f;
const float kWallZ0 = 12.0f, kWallZ1 = 52.0f;
const float kBlockX0 = -150.0f, kBlockX1 = -144.0f, kBlockZ0 = -40.0f, kBlockZ1 = -20.0f;
const float kLedgeZ0 = -100.0f, kLedgeZ1 = -80.0f;
const float kRefuseZ0 = -160.0f, kRefuseZ1 = -130.0f;
const float kGapZ = -230.0f;
const float kPillarX = -110.0f, kPillarZ = 60.0f;
const float kPillarApothem = 3.0f;
const float kPillarTall = 20.0f;
const float kShadeX0 = -130.0f, kShadeX1 = -90.0f, kShadeZ0 = 40.0f, kShadeZ1 = 80.0f;
const float kShadeHeight = 0.2f;

struct Faces {
    float g;
    const CoverCourseFace &add;

    // A vertical face over the ground line from (x0, z0) to (x1, z1), from
    // the ground up by height, facing (z1 − z0, x0 − x1) horizontally.
    void Side(float x0, float z0, float x1, float z1, float height, const char *type, std::int32_t flags) const {
        const RzV3d c[4] = {{x0, g, z0}, {x0, g + height, z0}, {x1, g + height, z1}, {x1, g, z1}};
        add(c, type, flags, false);
    }
    // A face looking up over four ground points in the order low x low z,
    // low x high z, high x high z, high x low z, at the height given.
    void Top(const float (&p)[4][2], float y, const char *type, std::int32_t flags, bool floor) const {
        const RzV3d c[4] = {{p[0][0], y, p[0][1]}, {p[1][0], y, p[1][1]}, {p[2][0], y, p[2][1]}, {p[3][0], y, p[3][1]}};
        add(c, type, flags, floor);
    }
    // An upright prism over the outline a → b → c → d (the order of Top),
    // its four sides facing out.
    void Prism(const float (&p)[4][2], float height, const char *type, std::int32_t flags) const {
        Top(p, g + height, type, flags, false);
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 3) % 4;
            Side(p[i][0], p[i][1], p[j][0], p[j][1], height, type, flags);
        }
    }
    void Box(float x0, float x1, float z0, float z1, float height, const char *type, std::int32_t flags) const {
        const float p[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
        Prism(p, height, type, flags);
    }
};

} // namespace

const float kCoverWallFace = kWallX;
const float kCoverWallZ[2] = {kCourseZ + kWallZ0, kCourseZ + kWallZ1};
const float kCoverWallHeight = 20.0f;
const float kCoverBlockFace = kBlockX1;
const float kCoverBlockZ[2] = {kCourseZ + kBlockZ0, kCourseZ + kBlockZ1};
const float kCoverBlockHeight = 11.0f;
const float kCoverLedge[3] = {kBlockX1, kCourseGround, kCourseZ + 0.5f * (kLedgeZ0 + kLedgeZ1)};
const float kCoverRefusingWall[3] = {kWallX, kCourseGround, kCourseZ + 0.5f * (kRefuseZ0 + kRefuseZ1)};
const float kCoverGapZ = kCourseZ + kGapZ;
const float kCoverEnemyPlace[3] = {-200.0f, kCourseGround, kCourseZ + 56.0f};
const float kCoverPillar[3] = {kPillarX, kCourseGround + 0.5f * kPillarTall, kCourseZ + kPillarZ};
const float kCoverPillarRadius = kPillarApothem + 3.0f;
const float kCoverPillarHalfHeight = 0.5f * kPillarTall;
const float kCoverShade[4] = {kShadeX0, kShadeX1, kCourseZ + kShadeZ0, kCourseZ + kShadeZ1};

void BuildCoverCourse(float ground, const CoverCourseFace &add) {
    const Faces f{ground, add};
    const float yard[4][2] = {{-220, -250}, {-220, 80}, {-80, 80}, {-80, -250}};
    f.Top(yard, ground, "dirt", 0, true);
    // The wall: the 60-degree side leaves the long face's −z end along
    // (−cos 30, −sin 30), 20 long.
    const float slant = 20.0f;
    const float dx = -slant * std::cos(3.14159265f / 6.0f), dz = -slant * std::sin(3.14159265f / 6.0f);
    const float wall[4][2] = {{kWallX + dx, kWallZ0 + dz}, {-170, kWallZ1}, {kWallX, kWallZ1}, {kWallX, kWallZ0}};
    f.Prism(wall, kCoverWallHeight, "stone", 0);
    f.Box(kBlockX0, kBlockX1, kBlockZ0, kBlockZ1, kCoverBlockHeight, "stone", 0);
    f.Box(kBlockX0, kBlockX1, kLedgeZ0, kLedgeZ1, 8.0f, "stone", 0);
    f.Box(kWallX - 2.0f, kWallX, kRefuseZ0, kRefuseZ1, 20.0f, "stone", kNoCover);
    f.Box(-140, -120, -240, kGapZ - 0.3f, 1.0f, "stone", 0);
    f.Box(-140, -120, kGapZ + 0.3f, -220, 1.0f, "stone", 0);
    // The pillar's shade, then the pillar standing in it.
    const float shade[4][2] = {{kShadeX0, kShadeZ0}, {kShadeX0, kShadeZ1}, {kShadeX1, kShadeZ1}, {kShadeX1, kShadeZ0}};
    f.Top(shade, ground + kShadeHeight, "dirt", kShadowed3, true);
    float v[8][2];
    const float corner = kPillarApothem / std::cos(3.14159265f / 8.0f);
    for (int k = 0; k < 8; ++k) {
        const float a = (22.5f + 45.0f * static_cast<float>(k)) * 3.14159265f / 180.0f;
        v[k][0] = kPillarX + corner * std::cos(a);
        v[k][1] = kPillarZ + corner * std::sin(a);
    }
    // Its sides, each facing out, and its top in three pieces (each taken
    // in the order Top asks for: clockwise seen from above).
    for (int k = 0; k < 8; ++k) {
        const int n = (k + 1) % 8;
        f.Side(v[k][0], v[k][1], v[n][0], v[n][1], kPillarTall, "stone", 0);
    }
    const int pieces[3][4] = {{3, 2, 1, 0}, {0, 7, 4, 3}, {7, 6, 5, 4}};
    for (const auto &piece : pieces) {
        const float top[4][2] = {{v[piece[0]][0], v[piece[0]][1]},
                                 {v[piece[1]][0], v[piece[1]][1]},
                                 {v[piece[2]][0], v[piece[2]][1]},
                                 {v[piece[3]][0], v[piece[3]][1]}};
        f.Top(top, ground + kPillarTall, "stone", 0, false);
    }
}

void AddCoverPillar(LevelWriter &level, std::int32_t id) {
    // The hero's pillar cover reads the pillar's axis, radius and half
    // height from its entity; he keeps to the circle of that radius, so it
    // is 3 more than the pillar's own, which puts him 3 off its sides as
    // at a wall.
    level.CreateEntity(PacketWriter()
                           .Class("CylindricalCover")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kCoverPillar))
                           .Class("CylindricalCover")
                           .Float(0, kCoverPillarRadius)
                           .Float(1, kCoverPillarHalfHeight)
                           .Finish());
}

const char *const kCoverPromptText =
    "# The hero's cover events and what the HUD says while they keep coming.\r\n"
    "StandCoverPokeLeftAvailable \"*Q Peek left\"\r\n"
    "StandCoverPokeRightAvailable \"*Q Peek right\"\r\n"
    "PillarCoverPokeLeftAvailable \"*Q Peek left\"\r\n"
    "PillarCoverPokeRightAvailable \"*Q Peek right\"\r\n"
    "CrouchCoverPokeLeftAvailable \"*Q Peek left\"\r\n"
    "CrouchCoverPokeRightAvailable \"*Q Peek right\"\r\n"
    "CrouchCoverPopUpAvailable \"*D Pop up\"\r\n"
    "HudButtonInRange \"Hold *A to set off the blast\"\r\n";

void AddCoverPrompts(LevelWriter &level, std::int32_t id) {
    // The text with its terminating NUL, as the widget reads it.
    const std::size_t length = std::strlen(kCoverPromptText) + 1;
    level.Embedded("cover-prompts", "cover-prompts", "rzID_TEXTFILE", Bytes(kCoverPromptText, kCoverPromptText + length));
    level.CreateEntity(PacketWriter()
                           .Class("HudActionMessage")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Text(0, "cover-prompts")
                           // Drawn after the world render, blending by
                           // alpha, at (40, 380).
                           .Class("Hud")
                           .Int(0, 0x100)
                           .Int(3, 40)
                           .Int(4, 380)
                           .Float(5, 0.5f)
                           .Int(16, 4)
                           .Int(17, 5)
                           .Class("HudActionMessage")
                           .Int(0, 0)
                           .Finish());
}

} // namespace sample
