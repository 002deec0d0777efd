// The hero's part of the sample data (see samplehero.h).
#include "samplehero.h"

#include <vector>

#include "sampleanimation.h"
#include "samplefigure.h"
#include "samplelocomotion.h"

namespace sample {

const float kHeroHeight = 17.0f;

namespace {

// The clip names, by animation id: the catalogue holds one clip under each.
const char *const kClipNames[] = {
    "H002_stance", "H108_s_turn_left", "H115_S_TURN_RIGHT", "H110_s_switch_gun", "H025_s_shoot",
    "H123_rpg_stand_fire", "H123_STANCE_SINGLE_SHOT", "H086_s_throw_grenade", "H160_stance_bash", "H084_c2stand",
    "H136_stance2relax", "H137_relax_idle", "H138_relax_idle_shrug", "H228_dive2fall", "H229_dive_fall_land",
    "H197_FALL2LAND", "H198_LAND2STANCE", "H003_walk", "H171_WALK_45RIGHT", "H121_WALK_RIGHT",
    "H175_WALK_BACK_45RIGHT", "H119_WALK_BACK", "H177_WALK_BACK_45LEFT", "H120_WALK_LEFT", "H169_WALK_45LEFT",
    "H173_WALK_FORWARD_SHOOT", "H172_WALK_45RIGHT_SHOOT", "H176_WALK_BACK_45RIGHT_SHOOT", "H174_WALK_BACK_SHOOT",
    "H178_WALK_BACK_45LEFT_SHOOT", "H170_WALK_45LEFT_SHOOT", "H187_WALK_THROW", "H189_WALK_45RIGHT_THROW",
    "H191_WALK_RIGHT_THROW", "H193_WALK_BACK_45RIGHT_THROW", "H192_WALK_BACK_THROW", "H194_WALK_BACK_45LEFT_THROW",
    "H190_WALK_LEFT_THROW", "H188_WALK_45LEFT_THROW", "H001_run", "H163_runright_45", "H006_runright",
    "H167_runback_45right", "H004_runback", "H165_runback_45left", "H005_runleft", "H161_runleft_45", "H117_RPG_RUN",
    "H030_run_shoot", "H164_runright_45_shoot", "H032_runleft_shoot", "H168_runback_45right_shoot",
    "H031_runback_shoot", "H166_runback_45left_shoot", "H033_runright_shoot", "H162_runleft_45_shoot",
    "H082_RUN_FORWARD_THROW", "H181_RUN_45RIGHT_THROW", "H182_RUNRIGHT_THROW", "H185_RUNBACK_45RIGHT_THROW",
    "H184_RUNBACK_THROW", "H186_RUNBACK_45LEFT_THROW", "H183_RUNLEFT_THROW", "H180_RUN_45LEFT_THROW",
    "H008_stopleft2right", "H007_stopright2left", "H034_c_idle", "H083_c_shoot", "H179_C_IDLE_THROW",
    "H239_C_TURN_LEFT", "H240_C_TURN_RIGHT", "H024_c_forward", "H144_c_walk_right45", "H036_c_right",
    "H145_c_walk_right45_back", "H029_c_backwards", "H146_c_walk_left45_back", "H035_c_left", "H143_c_walk_left45",
    "H028_c_forward_shoot", "H152_walk_forward_throw", "H148_c_walk_right45_throw", "H154_c_right_throw",
    "H149_c_walk_right45_back_throw", "H151_c_walk_back_throw", "H150_c_walk_left45_back_throw", "H153_c_left_throw",
    "H147_c_walk_left45_throw", "H157_stance2pc_wall_idle", "H010_pc_wall_idle", "H203_PC_RELOAD", "H011_pc2left",
    "H012_pc_left", "H013_pc_left2wall_idle", "H014_pc2poke_left", "H015_pc_poke_left_idle",
    "H016_pc_poke_left_shoot", "H017_pc_poke_left2wall_idle", "H075_pc_2blindfire_left", "H076_pc_blindfire_left",
    "H077_blindfire_left2pc", "H091_sc_left_grenade", "H211_PC_POKE_LEFT_THROW", "H018_pc2right", "H078_pc_right",
    "H019_pc_right2wall_idle", "H020_pc2poke_right", "H021_pc_poke_right_idle", "H022_pc_poke_right_shoot",
    "H023_pc_poke_right2wall_idle", "H079_pc2blindfire_right", "H080_pc_blindfire_right", "H081_blindfire_right2pc",
    "H092_sc_right_grenade", "H212_PC_POKE_RIGHT_THROW", "H159_pc_wall_idle2left_idle", "H129_sc_left_idle",
    "H200_SC_LEFT_RELOAD", "H012_sc_left", "H013_sc_left2wall_idle", "H011_sc2left", "H014_sc2poke_left",
    "H015_sc_poke_left_idle", "H016_sc_poke_left_shoot", "H017_sc_poke_left2wall_idle", "H075_sc_2blindfire_left",
    "H076_sc_blindfire_left", "H077_blindfire_left2sc", "H125_sc_left_idle2throw", "H124_sc_left_poke2throw",
    "H126_sc_left2cc_left", "H128_sc_left2sc_right", "H158_pc_wall_idle2right_idle", "H130_sc_right_idle",
    "H201_SC_RIGHT_RELOAD", "H078_sc_right", "H019_sc_right2wall_idle", "H018_sc2right", "H020_sc2poke_right",
    "H021_sc_poke_right_idle", "H022_sc_poke_right_shoot", "H023_sc_poke_right2wall_idle", "H079_sc2blindfire_right",
    "H080_sc_blindfire_right", "H081_blindfire_right2sc", "H132_sc_right_idle2throw", "H131_sc_right_poke2throw",
    "H133_sc_right2cc_right", "H135_sc_right2sc_left", "H037_c_forward2cc_leftleft", "H038_cc_left_idle",
    "H199_CC_LEFT_RELOAD", "H093_left_idle2move", "H094_left_move", "H095_cc_left_move2idle", "H039_cc_left2poke",
    "H040_cc_leftpoke_idle", "H041_cc_leftpoke_shoot", "H042_cc_leftpoke2left_idle", "H062_cc_2blindfire_left",
    "H063_cc_blindfire_left", "H064_blindfire_left2cc", "H065_cc_2blindfire_upleft", "H066_cc_blindfire_upleft",
    "H067_blindfire_upleft2cc", "H068_cc_left2right", "H087_cc_upleft_grenade", "H088_cc_leftside_grenade",
    "H213_CC_LEFTPOKE_THROW", "H127_cc_left2sc_left", "H224_CC_LEFT2PC", "H049_cc_poke_up", "H050_cc_poke_up_idle",
    "H051_cc_poke_shoot", "H052_cc_poke_up2down", "H155_cc_poke_up_throw_l", "H230_CC_LEFT2STANCE",
    "H043_c_forward2cc_right", "H044_cc_right_idle", "H202_CC_RIGHT_RELOAD", "H096_cc_right_idle2move",
    "H097_cc_right_move", "H098_cc_right_move2idle", "H045_cc_right2poke", "H046_cc_rightpoke_idle",
    "H047_cc_rightpoke_shoot", "H048_cc_rightpoke2right_idle", "H069_cc_2blindfire_right", "H071_cc_blindfire_right",
    "H070_blindfire_right2cc", "H072_cc_2blindfire_upright", "H073_cc_blindfire_upright",
    "H074_blindfire_upright2cc", "H055_cc_right2left", "H089_cc_upright_grenade", "H090_rightside_grenade",
    "H214_CC_RIGHTPOKE_THROW", "H134_cc_right2sc_right", "H223_CC_RIGHT2PC", "H139_cc_poke_up_r",
    "H140_cc_poke_up_idle_r", "H141_cc_poke_shoot_r", "H142_cc_poke_up2down_r", "H156_cc_poke_up_throw_r",
    "H231_CC_RIGHT2STANCE", "H053_dive_forward", "H054_dive_forward_role", "H056_dive_left", "H057_dive_left_role",
    "H058_dive_right", "H059_dive_right_role", "H060_dive_back", "H061_dive_back_role", "H100_dive_left45",
    "H101_dive_left45_role", "H102_dive_right45", "H103_dive_right45_role", "H104_dive_back_left45",
    "H105_dive_back_left45_role", "H106_dive_back_right45", "H107_dive_back_right45_role", "H122_dive_air",
    "H113_turret1_left", "H114_turret1_right", "H218_minigun_idle", "H220_minigun_left", "H219_minigun_right",
    "H225_MG_turret_idle", "H227_MG_turret_left", "H226_MG_turret_right", "H215_hit_back", "H196_S2DIE_F45RIGHT",
    "H217_spin_death", "H205_DIVE2ROPE", "H206_ROPE_IDLE", "H207_ROPE_SHOOT", "H208_ROPE_UP2", "H208_ROPE_UP1",
    "H209_ROPE_DOWN", "H221_rope_climb_down", "H222_rope_climb_down2", "H210_ROPE2GROUND", "H232_STANCE2PLACEBOMB",
    "H233_PLACEBOMB", "H234_PLACEBOMB2STANCE", "H236_STANCE2CHAT", "H237_CHAT", "H238_CHAT2STANCE",
    "H235_PUSH_BUTTON",
};
const int kClipCount = static_cast<int>(sizeof kClipNames / sizeof kClipNames[0]);

// The hero's bones. The figure faces +z; its right side is −x.
const FigureBone kHeroBones[] = {
    {"ROOT", -1, 0.0f, 0.0f, 0.0f},                    // 0
    {"ROOT2", 0, 0.0f, 0.0f, 0.0f},                    // 1
    {"joint_Hips", 1, 0.0f, 8.0f, 0.0f},               // 2
    {"Move_UPPERBODY", 2, 0.0f, 0.0f, 0.0f},           // 3
    {"joint_Spine1", 3, 0.0f, 1.0f, 0.0f},             // 4
    {"joint_Spine2", 4, 0.0f, 1.5f, 0.0f},             // 5
    {"joint_Spine3", 5, 0.0f, 1.5f, 0.0f},             // 6
    {"joint_Neck", 6, 0.0f, 2.0f, 0.0f},               // 7
    {"joint_Head", 7, 0.0f, 0.8f, 0.0f},               // 8
    {"joint_HeadEnd", 8, 0.0f, 2.4f, 0.0f},            // 9
    {"joint_RightShoulder", 6, -0.8f, 1.6f, 0.0f},     // 10
    {"joint_RightUpperArm", 10, -1.2f, 0.0f, 0.0f},    // 11
    {"joint_RightForearm1", 11, 0.0f, -2.6f, 0.0f},    // 12
    {"joint_RightHand", 12, 0.0f, -2.4f, 0.0f},        // 13
    {"M60", 13, 0.0f, -0.6f, 0.4f},                    // 14
    {"gun_fire", 14, 0.0f, 0.0f, 3.0f},                // 15
    {"joint_LeftShoulder", 6, 0.8f, 1.6f, 0.0f},       // 16
    {"joint_LeftUpperArm", 16, 1.2f, 0.0f, 0.0f},      // 17
    {"joint_LeftForearm1", 17, 0.0f, -2.6f, 0.0f},     // 18
    {"joint_LeftHand", 18, 0.0f, -2.4f, 0.0f},         // 19
    {"M60_2", 19, 0.0f, -0.6f, 0.4f},                  // 20
    {"gun_fire2", 20, 0.0f, 0.0f, 3.0f},               // 21
    {"joint_LeftThigh", 2, 1.0f, -0.4f, 0.0f},         // 22
    {"joint_LeftLowerLeg", 22, 0.0f, -3.7f, 0.0f},     // 23
    {"joint_LeftFoot", 23, 0.0f, -3.5f, 0.0f},         // 24
    {"joint_LeftToe", 24, 0.0f, -0.4f, 1.2f},          // 25
    {"joint_RightThigh", 2, -1.0f, -0.4f, 0.0f},       // 26
    {"joint_RightLowerLeg", 26, 0.0f, -3.7f, 0.0f},    // 27
    {"joint_RightFoot", 27, 0.0f, -3.5f, 0.0f},        // 28
    {"joint_RightToe", 28, 0.0f, -0.4f, 1.2f},         // 29
};
enum {
    HB_HIPS = 2, HB_SPINE1 = 4, HB_SPINE3 = 6, HB_NECK = 7, HB_HEAD = 8, HB_HEAD_END = 9,
    HB_R_UPPER = 11, HB_R_FORE = 12, HB_R_HAND = 13, HB_R_GUN = 14,
    HB_L_UPPER = 17, HB_L_FORE = 18, HB_L_HAND = 19, HB_L_GUN = 20,
    HB_L_THIGH = 22, HB_L_LOWER = 23, HB_L_FOOT = 24, HB_R_THIGH = 26, HB_R_LOWER = 27, HB_R_FOOT = 28,
};

const Figure kHeroFigure(kHeroBones);

// The pieces of the skinned body, in model space at rest; the shadow's
// cut-down skin keeps only hips and chest of the limbs' boxes.
std::vector<FigureBox> HeroBodyPieces(bool shadow) {
    const RzRGBA cloth = {70, 90, 60, 255}, skin = {210, 160, 120, 255}, boots = {50, 40, 30, 255};
    const Figure &f = kHeroFigure;
    std::vector<FigureBox> pieces = {
        f.Column(HB_HIPS, HB_SPINE1, 1.6f, 1.0f, cloth),
        f.Column(HB_SPINE1, HB_NECK, 1.8f, 1.1f, cloth),
        f.Column(HB_R_UPPER, HB_R_FORE, 0.5f, 0.5f, cloth),
        f.Column(HB_R_FORE, HB_R_HAND, 0.45f, 0.45f, skin),
        f.Column(HB_L_UPPER, HB_L_FORE, 0.5f, 0.5f, cloth),
        f.Column(HB_L_FORE, HB_L_HAND, 0.45f, 0.45f, skin),
        f.Column(HB_L_THIGH, HB_L_LOWER, 0.7f, 0.7f, cloth),
        f.Column(HB_L_LOWER, HB_L_FOOT, 0.6f, 0.6f, boots),
        f.Column(HB_R_THIGH, HB_R_LOWER, 0.7f, 0.7f, cloth),
        f.Column(HB_R_LOWER, HB_R_FOOT, 0.6f, 0.6f, boots),
    };
    if (shadow) {
        pieces.resize(2);
    }
    f.AddJointBlocks(pieces, boots);
    return pieces;
}

// The body's hit boxes, each on its bone, about the bone at rest where the
// body's boxes lie: what the enemies' bullets strike.
const FigureProxyBox kHeroProxies[] = {
    {"joint_Hips", {-1.6f, -1.0f, -1.0f}, {1.6f, 1.0f, 1.0f}},
    {"joint_Spine2", {-1.8f, -1.5f, -1.1f}, {1.8f, 3.5f, 1.1f}},
    {"joint_Head", {-1.0f, 0.0f, -1.1f}, {1.0f, 2.4f, 1.1f}},
    {"joint_LeftUpperArm", {-0.5f, -2.6f, -0.5f}, {0.5f, 0.3f, 0.5f}},
    {"joint_LeftForearm1", {-0.45f, -2.4f, -0.45f}, {0.45f, 0.0f, 0.45f}},
    {"joint_RightUpperArm", {-0.5f, -2.6f, -0.5f}, {0.5f, 0.3f, 0.5f}},
    {"joint_RightForearm1", {-0.45f, -2.4f, -0.45f}, {0.45f, 0.0f, 0.45f}},
    {"joint_LeftThigh", {-0.7f, -3.7f, -0.7f}, {0.7f, 0.0f, 0.7f}},
    {"joint_LeftLowerLeg", {-0.6f, -3.5f, -0.6f}, {0.6f, 0.0f, 0.6f}},
    {"joint_RightThigh", {-0.7f, -3.7f, -0.7f}, {0.7f, 0.0f, 0.7f}},
    {"joint_RightLowerLeg", {-0.6f, -3.5f, -0.6f}, {0.6f, 0.0f, 0.6f}},
};
constexpr int kHeroProxyCount = static_cast<int>(sizeof kHeroProxies / sizeof kHeroProxies[0]);

// A box around the origin of a frame of its own.
FigureBox LocalBox(float w, float h, float d, float lift, RzRGBA colour) {
    return {0, {-w, lift - h, -d}, {w, lift + h, d}, colour};
}

} // namespace

bool HeroRowIsGait(int id) { return (id >= 17 && id <= 63) || (id >= 69 && id <= 87); }

HeroPose HeroRowPose(int id) {
    // Peeks round the left end (stand rows 94-97 and 121-124) and round the
    // right end (106-109 and 138-141); crouch cover is rows 149-204, where
    // the pop-ups (171-175, 199-203) stand up over the cover.
    if ((id >= 94 && id <= 97) || (id >= 121 && id <= 124)) {
        return HERO_POSE_LEAN_LEFT;
    }
    if ((id >= 106 && id <= 109) || (id >= 138 && id <= 141)) {
        return HERO_POSE_LEAN_RIGHT;
    }
    const bool popUp = (id >= 171 && id <= 175) || (id >= 199 && id <= 203);
    if (id >= 149 && id <= 204 && !popUp) {
        return HERO_POSE_CROUCH;
    }
    if (id == 231 || id == 232) {
        return HERO_POSE_DEATH;
    }
    // The dives in flight (each followed by its roll, which ends standing)
    // and the fall after a dive.
    if ((id >= 205 && id <= 219 && id % 2 == 1) || id == 221) {
        return HERO_POSE_DIVE;
    }
    if (id >= 222 && id <= 229) {
        return HERO_POSE_GUN;
    }
    return id == 248 ? HERO_POSE_BUTTON : HERO_POSE_NONE;
}

// Degrees in a radian, for poses measured in radians.
const float kDegreesPerRadian = 180.0f / 3.14159265f;
// How far a peek steps the body out sideways past the cover's end, and how
// far it turns toward the open side.
const float kPeekStep = 6.5f;
const float kPeekTurnDegrees = 30.0f;

Bytes HeroPoseClipChunk(HeroPose pose) {
    // Turns about x: a negative angle swings a hanging arm forward and tips
    // the body over onto its back; ROOT2 carries the whole body.
    const int kBody = 1;
    switch (pose) {
    case HERO_POSE_DEATH:
        return kHeroFigure.PoseClipChunk({{kBody, 1.0f, 0.0f, 0.0f, -90.0f, 1.2f}});
    case HERO_POSE_DIVE:
        return kHeroFigure.PoseClipChunk({{kBody, 1.0f, 0.0f, 0.0f, 90.0f, 4.0f},
                                          {HB_R_UPPER, 1.0f, 0.0f, 0.0f, -170.0f, 0.0f},
                                          {HB_L_UPPER, 1.0f, 0.0f, 0.0f, -170.0f, 0.0f}});
    case HERO_POSE_GUN:
        return kHeroFigure.PoseClipChunk({{HB_R_UPPER, 1.0f, 0.0f, 0.0f, -80.0f, 0.0f},
                                          {HB_L_UPPER, 1.0f, 0.0f, 0.0f, -80.0f, 0.0f},
                                          {HB_R_FORE, 1.0f, 0.0f, 0.0f, -20.0f, 0.0f},
                                          {HB_L_FORE, 1.0f, 0.0f, 0.0f, -20.0f, 0.0f}});
    case HERO_POSE_BUTTON:
        return kHeroFigure.PoseClipChunk({{HB_R_UPPER, 1.0f, 0.0f, 0.0f, -85.0f, 0.0f}});
    // The figure faces +z with its left toward +x: a turn about z by a
    // negative angle leans a bone's child toward the left.
    case HERO_POSE_CROUCH:
        // Knees forward, shins back, the chest over the knees; the hips
        // come down by what the bent legs lose, so the feet stay on the
        // ground.
        return kHeroFigure.PoseClipChunk({{HB_L_THIGH, 1.0f, 0.0f, 0.0f, -1.2f * kDegreesPerRadian, 0.0f},
                                          {HB_R_THIGH, 1.0f, 0.0f, 0.0f, -1.2f * kDegreesPerRadian, 0.0f},
                                          {HB_L_LOWER, 1.0f, 0.0f, 0.0f, 1.6f * kDegreesPerRadian, 0.0f},
                                          {HB_R_LOWER, 1.0f, 0.0f, 0.0f, 1.6f * kDegreesPerRadian, 0.0f},
                                          {HB_SPINE1, 1.0f, 0.0f, 0.0f, 0.3f * kDegreesPerRadian, 0.0f},
                                          {HB_HIPS, 1.0f, 0.0f, 0.0f, 0.0f, -2.7f}});
    // In wall cover the figure faces the wall, so the cover's right end lies
    // toward its +x (its left hand) and the left end toward −x. A peek steps
    // the whole body out past the end and turns it toward the open side,
    // which carries the gun hand clear of the wall's edge; the spine leans
    // a little further out.
    case HERO_POSE_LEAN_LEFT:
        return kHeroFigure.PoseClipChunk({{HB_HIPS, 0.0f, 1.0f, 0.0f, -kPeekTurnDegrees, 0.0f, -kPeekStep},
                                          {HB_SPINE1, 0.0f, 0.0f, 1.0f, 0.2f * kDegreesPerRadian, 0.0f}});
    case HERO_POSE_LEAN_RIGHT:
        return kHeroFigure.PoseClipChunk({{HB_HIPS, 0.0f, 1.0f, 0.0f, kPeekTurnDegrees, 0.0f, kPeekStep},
                                          {HB_SPINE1, 0.0f, 0.0f, 1.0f, -0.2f * kDegreesPerRadian, 0.0f}});
    default:
        return Bytes();
    }
}

Bytes HeroClumpChunk(bool shadow) {
    const Figure &figure = kHeroFigure;
    RzPolyGeometry *skinned = figure.BoxGeometry(HeroBodyPieces(shadow), true);
    const RzRGBA skin = {210, 160, 120, 255}, metal = {40, 40, 45, 255};
    RzPolyGeometry *head = shadow ? nullptr : figure.BoxGeometry({LocalBox(1.0f, 1.2f, 1.1f, 1.2f, skin)}, false);
    RzPolyGeometry *fist = shadow ? nullptr : figure.BoxGeometry({LocalBox(0.45f, 0.45f, 0.45f, 0.0f, skin)}, false);
    RzPolyGeometry *gun =
        shadow ? nullptr : figure.BoxGeometry({{0, {-0.25f, -0.4f, -0.5f}, {0.25f, 0.3f, 3.0f}, metal}}, false);
    Bytes bytes;
    if (skinned && (shadow || (head && fist && gun))) {
        // Frame 0 takes the level's placement; frames 1-30 are the bones.
        rzfix::ClumpFixture clump = figure.SkeletonClump(skinned);
        if (!shadow) {
            // Rigid pieces on named frames below their bones.
            const struct {
                const char *name;
                int bone;
                int geometry;
            } pieces[] = {{"head", HB_HEAD, 1}, {"LHandFist2", HB_L_HAND, 2}, {"RHandTrigger2", HB_R_HAND, 2}};
            clump.geometries.push_back(head);
            clump.geometries.push_back(fist);
            clump.geometries.push_back(gun);
            for (const auto &piece : pieces) {
                AddNamedFrame(clump, piece.bone, FrameNameData(piece.name), piece.geometry);
            }
            // The hit proxies ride on a frame of the hips.
            UserData hits = FrameNameData("hitbody");
            hits.Integer("body.NumProxyStrings", kHeroProxyCount)
                .String("body.CProxyString", FigureProxyText(kHeroProxies, kHeroProxyCount));
            AddNamedFrame(clump, HB_HIPS, hits, -1);
            // Boxes for guns on both gun bones, which the hero removes.
            for (int bone : {HB_R_GUN, HB_L_GUN}) {
                rzfix::AtomicFixture a;
                a.frameIndex = 1 + bone;
                a.geometryIndex = 3;
                clump.atomics.push_back(a);
            }
        }
        bytes = rzfix::ClumpChunk(clump);
    }
    for (RzPolyGeometry *g : {skinned, head, fist, gun}) {
        if (g) {
            RzPolyGeometryRelease(g);
        }
    }
    return bytes;
}

Bytes HeroClipChunk(bool gait) { return kHeroFigure.ClipChunk(gait, {HB_L_THIGH, HB_R_THIGH, HB_L_UPPER, HB_R_UPPER}); }

std::string HeroStepTrackText() { return FigureStepTrackText("r_step", "l_step"); }

bool AddHero(LevelWriter &level, std::int32_t id, const float (&position)[3]) {
    const Bytes model = HeroClumpChunk(false);
    const Bytes shadow = HeroClumpChunk(true);
    const Bytes still = HeroClipChunk(false);
    const Bytes gait = HeroClipChunk(true);
    const Bytes steps = TrackTextChunk(HeroStepTrackText());
    if (model.empty() || shadow.empty() || still.empty() || gait.empty()) {
        return false;
    }
    Bytes poses[HERO_POSE_COUNT];
    for (int p = HERO_POSE_NONE + 1; p < HERO_POSE_COUNT; ++p) {
        poses[p] = HeroPoseClipChunk(static_cast<HeroPose>(p));
        if (poses[p].empty()) {
            return false;
        }
    }
    std::vector<std::pair<std::string, Bytes>> clips;
    std::vector<std::pair<std::string, Bytes>> tracks;
    for (int i = 0; i < kClipCount; ++i) {
        const bool walks = HeroRowIsGait(i);
        const HeroPose pose = HeroRowPose(i);
        const Bytes &clip = pose != HERO_POSE_NONE ? poses[pose] : walks ? gait : still;
        clips.push_back({std::string(kClipNames[i]) + ".ANM", clip});
        if (walks) {
            tracks.push_back({std::string(kClipNames[i]) + ".AMF", steps});
        }
    }
    level.Embedded("H001_run", "hero-model", "rzID_CLUMP", model);
    level.Embedded("hero_shadow", "hero-shadow", "rzID_CLUMP", shadow);
    level.Embedded("heroanim", "hero-anim", "ANIM_CAT", AnimCatalogResource(clips));
    level.Embedded("heromsganim", "hero-msganim", "ANIM_CAT", AnimCatalogResource(tracks));
    level.CreateEntity(PacketWriter()
                           .Class("hero")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Text(0, "hero-model")
                           .Raw(1, Placement(position))
                           // The landing shake of a dive (block A, off until
                           // a landing): half a second, fading in over its
                           // first fifth and out over its last 60%, 1.5
                           // units of displacement.
                           .Class("hero")
                           .Int(46, 0)
                           .Float(47, 0.5f)
                           .Float(48, 0.2f)
                           .Float(49, 0.6f)
                           .Float(50, 1.5f)
                           .Int(51, 0)
                           // The gun-butt blow's shake (block B, switched
                           // on by a blow that strikes): a third of a
                           // second, in over its first tenth and out over
                           // its last half, 1 unit; its final word is the
                           // rumble's strength.
                           .Int(52, 0)
                           .Float(53, 0.33f)
                           .Float(54, 0.1f)
                           .Float(55, 0.5f)
                           .Float(56, 1.0f)
                           .Int(57, 180)
                           // Low health: at a third of full health and
                           // below, a burst of static (jitter 0.03, a tear
                           // at most every 0.2 s, 0.4 s long) every 2.5 to
                           // 3.5 seconds.
                           .Float(58, 1.0f / 3.0f)
                           .Float(59, 0.03f)
                           .Float(60, 0.2f)
                           .Float(61, 0.4f)
                           .Float(62, 1.5f)
                           .Float(63, 1.0f / 3.0f)
                           .Finish());
    AddStepDust(level, kStepDustId);
    return true;
}

} // namespace sample
