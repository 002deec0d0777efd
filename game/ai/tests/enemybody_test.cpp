// The shared bodies built from the generated body model: copies with their
// controllers and the enemy table's clips, shadows marking every skinned
// atomic and the face, the view test on the upper spine; no model, no
// bodies drawn; a boss's own body is not the population's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animcontroller.h"
#include "animtestsupport.h"
#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "batextur.h"
#include "bulletmessage.h"
#include "behaviourtestfixture.h"
#include "bulletprobes.h"
#include "collisionstate.h"
#include "charactershadow.h"
#include "enemyanimtest.h"
#include "enemytestaccess.h"
#include "rzplodatm.h"
#include "shadowsystem.h"
#include "simplexmodel.h"
#include "crc32table.h"
#include "crcname.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxrope.h"
#include "fysxsimplex.h"
#include "gameevents.h"
#include "colllasthit.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "fakecollisionworld.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "proxyclump.h"
#include "rzphanim.h"
#include "rzpskin.h"
#include "sampleanimation.h"
#include "sampleenemies.h"
#include "surfacelist.h"
#include "scripttask.h"
#include "scopedframetime.h"

namespace {

class EnemyBodyTest : public aitest::EnemyAnimTest {
protected:
    // The body model and a catalogue with the stance and the run.
    void LoadBodyModel() {
        ASSERT_NE(animtest::LoadResource("V001_Run", "rzID_CLUMP", sample::EnemyClumpChunk()), nullptr);
        const sample::Bytes still = sample::EnemyClipChunk(false);
        const sample::Bytes gait = sample::EnemyClipChunk(true);
        ASSERT_NE(animtest::LoadResource("thugenemy", "ANIM_CAT",
                                         sample::AnimCatalogResource({{"V001_run.ANM", gait},
                                                                      {"V002_stance.ANM", still}})),
                  nullptr);
    }
    // The body model and a catalogue with the stance and the posed clip of
    // each row given.
    void LoadBodyWithPosedClips(std::initializer_list<int> rows) {
        ASSERT_NE(animtest::LoadResource("V001_Run", "rzID_CLUMP", sample::EnemyClumpChunk()), nullptr);
        std::vector<std::pair<std::string, sample::Bytes>> clips = {
            {"V002_stance.ANM", sample::EnemyClipChunk(false)}};
        for (int row : rows) {
            clips.push_back({std::string(EnemyAnimRow(row)->name) + ".ANM", sample::EnemyPosedClipChunk(row)});
            ASSERT_FALSE(clips.back().second.empty()) << row;
        }
        ASSERT_NE(animtest::LoadResource("thugenemy", "ANIM_CAT", sample::AnimCatalogResource(clips)), nullptr);
    }
};

struct AtomicMarks {
    int skinned = 0;
    int skinnedCasting = 0;
    int skinnedCulledBy = 0;
    const RzAffineMatrix *cull = nullptr;
};

RzDrawableAtomic *CountMarks(RzDrawableAtomic *atomic, void *data) {
    AtomicMarks *marks = static_cast<AtomicMarks *>(data);
    if (atomic->geometry != nullptr && RzpSkinOfGeometry(atomic->geometry) != nullptr) {
        const AtomicRenderData *render = GetAtomicRenderData(atomic);
        ++marks->skinned;
        marks->skinnedCasting += render->shadowCaster;
        marks->skinnedCulledBy += render->cullMatrix == marks->cull ? 1 : 0;
    }
    return atomic;
}

std::int32_t NameId(const char *name) {
    return static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
}

// The geometry of a clump's first atomic, or null.
RzPolyGeometry *AtomicOfClump(RzClumpModel *clump) {
    RzDrawableAtomic *found = nullptr;
    if (clump != nullptr) {
        RzClumpModelEachAtomic(
            clump,
            [](RzDrawableAtomic *atomic, void *data) -> RzDrawableAtomic * {
                auto **out = static_cast<RzDrawableAtomic **>(data);
                if (*out == nullptr) {
                    *out = atomic;
                }
                return atomic;
            },
            &found);
    }
    return found != nullptr ? found->geometry : nullptr;
}

// The code names bones by their index in the skeleton's list; a hit part
// (a bone's name id) leads back to that index, and no other name does.
TEST(EnemyBoneNamesTest, NamedIndicesAreTheirJointsAndHitPartsLeadBack) {
    const struct {
        int bone;
        const char *name;
    } cases[] = {{ENEMY_BONE_HIPS, "joint_Hips"},
                 {ENEMY_BONE_SPINE1, "joint_Spine1"},
                 {ENEMY_BONE_HEAD, "joint_Head"},
                 {ENEMY_BONE_HEAD_END, "joint_HeadEnd"},
                 {ENEMY_BONE_LEFT_HAND, "joint_LeftHand"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(EnemyBoneNames[c.bone], c.name);
        EXPECT_EQ(EnemyBoneOfPart(NameId(c.name)), c.bone);
    }
    EXPECT_EQ(EnemyBoneOfPart(NameId(kEnemyWeaponBone)), -1);
    EXPECT_EQ(EnemyBoneOfPart(0), -1);
}

TEST_F(EnemyBodyTest, BodiesAreCopiesOfTheModelAndAShownBodyCastsItsShadow) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    {
        Cenemy1 enemy;
        enemy.castsShadow = true;
        enemy.position = {5.0f, 0.0f, -3.0f};
        for (int k = 0; k < kEnemyBodySlotCount; ++k) {
            const EnemyBodySlot &slot = TheEnemies.bodySlots[k];
            ASSERT_NE(slot.clump, nullptr) << k;
            ASSERT_NE(slot.controller, nullptr) << k;
            EXPECT_NE(slot.clump, TheEnemies.bodySlots[(k + 1) % kEnemyBodySlotCount].clump);
            EXPECT_EQ(slot.shadow, nullptr);
        }
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        EnemyBodySlot &slot = *enemy.BodySlot();
        AnimController *controller = slot.controller;
        ASSERT_NE(controller->mainSkeleton, nullptr);
        EXPECT_EQ(controller->mainSkeleton->nodeCount, kEnemyBoneCount + 1);  // and the weapon bone
        // The stance plays; the run has its clip, a row without one none.
        EXPECT_EQ(controller->currentIndex, 1);
        EXPECT_NE(controller->slots[0].animation, nullptr);
        EXPECT_EQ(controller->slots[29].animation, nullptr);
        // The shadow follows the head; every skinned atomic and the face
        // cast it, and the view test of the skin follows the upper spine.
        ASSERT_NE(slot.shadow, nullptr);
        EXPECT_EQ(slot.shadow->GetKind(), 5);
        RzAffineMatrix *matrices = RzpHAnimSkeletonGetMatrices(controller->mainSkeleton);
        AtomicMarks marks;
        marks.cull = &matrices[ENEMY_BONE_SPINE1];
        RzClumpModelEachAtomic(slot.clump, CountMarks, &marks);
        EXPECT_GT(marks.skinned, 0);
        EXPECT_EQ(marks.skinnedCasting, marks.skinned);
        EXPECT_EQ(marks.skinnedCulledBy, marks.skinned);
        RzDrawableAtomic *face = nullptr;
        ASSERT_TRUE(ClumpFindAtomicByCrcName(slot.clump, NameId("iraqfacea"), &face));
        EXPECT_EQ(GetAtomicRenderData(face)->shadowCaster, 1);
        RzDrawableAtomic *mask = nullptr;
        ASSERT_TRUE(ClumpFindAtomicByCrcName(slot.clump, NameId("mask"), &mask));
        EXPECT_EQ(GetAtomicRenderData(mask)->shadowCaster, 0);
        // The box for a gun on the weapon bone is gone.
        RzFrame *gunBone = controller->FindBoneFrame(NameId("MP47"));
        ASSERT_NE(gunBone, nullptr);
        EXPECT_EQ(gunBone->objectList.next, &gunBone->objectList);
        // A frame later the body stands at the enemy.
        enemy.UpdateBody(1.0f / 60.0f);
        const RzV3d *at = GetObjectWorldPosition(slot.clump);
        ASSERT_NE(at, nullptr);
        EXPECT_FLOAT_EQ(at->x, 5.0f);
        EXPECT_FLOAT_EQ(at->z, -3.0f);
        enemy.Retire();
        EXPECT_EQ(slot.shadow, nullptr);
        EXPECT_EQ(slot.owner, nullptr);
    }
    EXPECT_EQ(TheEnemies.bodySlots, nullptr);
}

std::vector<std::int32_t> shotPlays;

// A live rifle ray along −z at (x, y) through the body's proxies from no
// hit: what TestBulletAgainstProxies answers (2: a hit); the part it hit is
// the one the enemy's next hit takes.
int ShootThrough(Cenemy1 &enemy, float x, float y) {
    BulletMessage m = {};
    m.start = {x, y, 50.0f};
    m.end = {x, y, -50.0f};
    m.kind = BULLET_KIND_RAY;
    m.live = 1;
    m.heavy = 1;
    m.direction = m.end - m.start;
    m.length = 100.0f;
    ShotHit hit;
    hit.fraction = 1.0f;
    const int r = TestBulletAgainstProxies(&m, enemy.BodySlot()->proxy, &hit);
    EnemyTestAccess::shotPart(enemy) = hit.hitPart;
    return r;
}

// A shot through the generated body names the bone its proxy sits on, so
// the damage rows take it: the chest and the head kill at once and give
// their first death rows, a thigh is a limb hit that does not.
TEST_F(EnemyBodyTest, ShotsAtTheGeneratedBodyNameTheirBones) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    const struct {
        const char *name;
        float x, y;
        std::int32_t bone;
        std::int32_t hit;    // the hit row
        std::int32_t death;  // its first death row (-1: alive)
    } cases[] = {
        {"chest", 0.0f, 12.0f, 8, 181, 202},
        {"head", 0.0f, 16.0f, 11, 185, 207},
        {"thigh", 1.0f, 6.0f, 1, 182, -1},
    };
    void (*savedPlayed)(const Cenemy1 *, std::int32_t) = EnemyAnimationPlayed;
    EnemyAnimationPlayed = [](const Cenemy1 *, std::int32_t id) { shotPlays.push_back(id); };
    for (const auto &c : cases) {
        EnemyResetDeathVariants();
        shotPlays.clear();
        Cenemy1 enemy;
        EnemyTestAccess::rank(enemy) = 0;
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr) << c.name;
        ASSERT_NE(enemy.BodySlot()->proxy, nullptr) << c.name;
        enemy.UpdateBody(1.0f / 60.0f);
        enemy.BodySlot()->proxy->Step();
        ASSERT_EQ(ShootThrough(enemy, c.x, c.y), 2) << c.name;
        const Vector3 velocity = {0.0f, 0.0f, -1.0f};
        const Vector3 at = {c.x, c.y, 0.0f};
        enemy.TakeHit(&at, &velocity, 1);
        EXPECT_EQ(EnemyTestAccess::hitBone(enemy), c.bone) << c.name;
        // Chest hits take turns between two rows, each with its own deaths.
        const bool otherChest = c.hit == 181 && EnemyTestAccess::hitAnimation(enemy) == 184;
        EXPECT_EQ(EnemyTestAccess::hitAnimation(enemy), otherChest ? 184 : c.hit) << c.name;
        if (c.death >= 0) {
            EXPECT_EQ(enemy.state, ENEMY_STATE_DYING) << c.name;
            // The death action starts at once and plays its row: both chest
            // rows share one death counter, reset above, so either plays the
            // first chest death.
            EXPECT_NE(std::find(shotPlays.begin(), shotPlays.end(), c.death), shotPlays.end()) << c.name;
        } else {
            EXPECT_EQ(enemy.state, ENEMY_STATE_ACTIVE) << c.name;
        }
        enemy.Retire();
    }
    EnemyAnimationPlayed = savedPlayed;
}

// The view cone follows the head bone, not the body's heading: a hero 30
// units ahead is seen while the head looks ahead, and not once the head
// is turned to look back.
Vector3 headTestChest;
TEST_F(EnemyBodyTest, TheViewConeFollowsTheHeadBone) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    int (*savedHero)(int, Vector3 *) = EnemyHeroTargetPoint;
    EnemyHeroTargetPoint = [](int, Vector3 *point) {
        *point = headTestChest;
        return 1;
    };
    for (bool lookingBack : {false, true}) {
        SCOPED_TRACE(lookingBack ? "looking back" : "looking ahead");
        Cenemy1 enemy;
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.UpdateBody(1.0f / 60.0f);
        RzAffineMatrix *head = EnemyBodyBoneMatrix(enemy.BodySlot(), EnemyBoneNames[ENEMY_BONE_HEAD]);
        ASSERT_NE(head, nullptr);
        const Vector3 eye = enemy.GetHeadPoint();
        // Ahead: along the head's own at axis as the pose left it.
        const Vector3 ahead = {head->at.x, 0.0f, head->at.z};
        ASSERT_GT(ahead.LengthSquared(), 0.01f);
        headTestChest = eye + ahead * (30.0f / ahead.Length());
        if (lookingBack) {
            head->at = {-head->at.x, head->at.y, -head->at.z};
            head->right = {-head->right.x, head->right.y, -head->right.z};
            EnemyTestAccess::heading(enemy) = std::atan2(ahead.x, ahead.z);  // the body still faces the hero
        }
        Vector3 seen;
        EXPECT_EQ(enemy.CanSeeHero(eye, &seen), lookingBack ? 0 : 1);
        enemy.Retire();
    }
    EnemyHeroTargetPoint = savedHero;
}

// An explosion probe (a message that does no damage) counts an enemy only
// when its sphere, 30 smaller, still reaches the body: 50 units away, a
// probe of radius 55 does not, one of 90 does; a real blast of 55 hits.
TEST_F(EnemyBodyTest, ExplosionProbesReachWithARadius30Smaller) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    const struct {
        float radius;
        std::int32_t live;
        std::int32_t counted;
        bool hit;
    } cases[] = {{55.0f, 0, 0, false}, {90.0f, 0, 1, false}, {55.0f, 1, 0, true}};
    std::uint32_t explosion = 0;
    GameEventIdFromName(&explosion, "BulletExplosion");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", live " << c.live);
        Cenemy1 enemy;
        enemy.SubscribeMessages();
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        ASSERT_NE(enemy.BodySlot()->proxy, nullptr);
        enemy.UpdateBody(1.0f / 60.0f);
        enemy.BodySlot()->proxy->Step();
        BulletMessage m = {};
        m.start = {50.0f, 0.0f, 0.0f};
        m.end = {c.radius, 0.0f, 0.0f};
        m.kind = BULLET_KIND_SPHERE;
        m.sphere = 1;
        m.live = c.live;
        EXPECT_EQ(enemy.AnswerBlast(BLAST_QUESTION_PROBE, m).enemy, c.counted != 0);
        enemy.HandleGameMessage(&explosion, &m);
        EXPECT_EQ(EnemyTestAccess::damage(enemy) > 0.0f, c.hit);
        enemy.Retire();
    }
}

// Records what the enemy's strategy hands on.
class NearMissProbe : public AiBehaviour {
public:
    void OnStimulus(Cenemy1 *, std::int32_t stimulus, const Vector3 *) override { seen.push_back(stimulus); }
    std::vector<std::int32_t> seen;
};

// A hero's bullet passing 5 units beside the body: "shot at in cover" goes
// by whether the enemy is at cover, not by whether it holds a cover point;
// an enemy of a fast rank must also be hidden there (cover mode 2).
TEST_F(EnemyBodyTest, ANearMissInCoverNeedsTheEnemyAtItsCover) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    std::uint32_t (*const savedClock)() = EnemyClockMs;
    EnemyClockMs = [] { return 1000000u; };
    const std::int32_t savedFast = EnemyRanks[0].fast;
    const struct {
        const char *what;
        bool fast;
        bool holdsCover;
        bool inCover;
        std::int32_t coverMode;
        std::int32_t stimulus;
    } cases[] = {
        {"in the open", false, false, false, 0, ENEMY_STIMULUS_SHOT_AT_IN_OPEN},
        {"at cover", false, true, true, 1, ENEMY_STIMULUS_SHOT_AT_IN_COVER},
        {"on the way to its cover", false, true, false, 2, ENEMY_STIMULUS_SHOT_AT_IN_OPEN},
        {"fast, hidden at cover", true, true, true, 2, ENEMY_STIMULUS_SHOT_AT_IN_COVER},
        {"fast, exposed at cover", true, true, true, 1, ENEMY_STIMULUS_SHOT_AT_IN_OPEN},
        {"fast, on the way to cover", true, true, false, 2, ENEMY_STIMULUS_SHOT_AT_IN_OPEN},
    };
    const auto standIn = aitest::CoverWithoutModel();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EnemyRanks[0].fast = c.fast ? 1 : 0;
        NearMissProbe probe;
        Cenemy1 enemy;
        EnemyTestAccess::rank(enemy) = 0;
        enemy.SubscribeMessages();
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        ASSERT_NE(enemy.BodySlot()->proxy, nullptr);
        enemy.currentBehaviour = &probe;
        enemy.UpdateBody(1.0f / 60.0f);
        enemy.BodySlot()->proxy->Step();
        enemy.coverPoint = c.holdsCover ? standIn.get() : nullptr;
        enemy.inCover = c.inCover;
        enemy.coverMode = c.coverMode;
        BulletMessage m = {};
        m.start = {5.0f, 10.0f, 50.0f};
        m.end = {5.0f, 10.0f, -50.0f};
        m.kind = BULLET_KIND_RAY;
        m.live = 1;
        m.direction = m.end - m.start;
        m.length = 100.0f;
        m.source = BULLET_SOURCE_HERO;
        ShotHit nothingNearer;
        nothingNearer.fraction = 1.0f;
        enemy.AnswerShot(SHOT_QUESTION_BULLET, m, nothingNearer);
        EXPECT_EQ(probe.seen, std::vector<std::int32_t>({c.stimulus}));
        EXPECT_TRUE(EnemyTestAccess::hitThisFrame(enemy));
        enemy.coverPoint = nullptr;
        enemy.currentBehaviour = nullptr;
        enemy.Retire();
    }
    EnemyRanks[0].fast = savedFast;
    EnemyClockMs = savedClock;
}

// A generated death clip ends with every bone inside the box the generator
// wrote for it, in the body's frame.
TEST_F(EnemyBodyTest, DeathClipsEndInsideTheirBoxes) {
    const std::vector<sample::SampleDeathBox> boxes = sample::EnemyDeathBoxes();
    const std::initializer_list<int> rows = {202, 203, 204, 205, 219};
    ASSERT_NO_FATAL_FAILURE(LoadBodyWithPosedClips(rows));
    Cenemy1 enemy;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    for (int row : rows) {
        const sample::SampleDeathBox *box = nullptr;
        for (const sample::SampleDeathBox &b : boxes) {
            box = b.row == row ? &b : box;
        }
        ASSERT_NE(box, nullptr) << row;
        enemy.PlayAnim(row);
        for (int frame = 0; frame < 90; ++frame) {
            enemy.UpdateBody(1.0f / 60.0f);
        }
        RzpHAnimSkeleton *skeleton = enemy.BodySlot()->controller->mainSkeleton;
        const RzAffineMatrix *matrices = RzpHAnimSkeletonGetMatrices(skeleton);
        float lowest = 100.0f;
        for (int b = 0; b < skeleton->nodeCount; ++b) {
            const RzV3d &p = matrices[b].pos;
            lowest = std::fmin(lowest, p.y);
            EXPECT_GT(p.x, box->corners[0][0]) << row << " bone " << b;
            EXPECT_GT(p.y, box->corners[0][1]) << row << " bone " << b;
            EXPECT_GT(p.z, box->corners[0][2]) << row << " bone " << b;
            EXPECT_LT(p.x, box->corners[7][0]) << row << " bone " << b;
            EXPECT_LT(p.y, box->corners[7][1]) << row << " bone " << b;
            EXPECT_LT(p.z, box->corners[7][2]) << row << " bone " << b;
        }
        // The body lies: no bone stands high.
        EXPECT_LT(box->corners[7][1], 6.0f) << row;
        EXPECT_LT(lowest, 3.0f) << row;
    }
    enemy.Retire();
}

// The generated cover clips hold their poses: crouch cover lowers the
// head, and the pokes round the left and the right end lean the head out to
// opposite sides; blind fire has a clip of its own.
TEST_F(EnemyBodyTest, CoverClipsHoldTheirPoses) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyWithPosedClips({29, 10, 13, 94}));
    Cenemy1 enemy;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    // The highest bone (the head) after the row has played a while.
    auto head = [&enemy](int row) {
        enemy.PlayAnim(row);
        for (int frame = 0; frame < 90; ++frame) {
            enemy.UpdateBody(1.0f / 60.0f);
        }
        RzpHAnimSkeleton *skeleton = enemy.BodySlot()->controller->mainSkeleton;
        const RzAffineMatrix *matrices = RzpHAnimSkeletonGetMatrices(skeleton);
        RzV3d top = matrices[0].pos;
        for (int b = 1; b < skeleton->nodeCount; ++b) {
            top = matrices[b].pos.y > top.y ? matrices[b].pos : top;
        }
        return top;
    };
    const RzV3d standing = head(0);
    const RzV3d crouched = head(29);
    EXPECT_LT(crouched.y, standing.y - 2.0f);
    const RzV3d left = head(10);
    const RzV3d right = head(13);
    EXPECT_GT(std::fabs(left.x - standing.x), 1.0f);
    EXPECT_LT((left.x - standing.x) * (right.x - standing.x), 0.0f) << "the pokes lean to opposite sides";
    enemy.Retire();
}

// While a cross-fade runs the body's bone points follow the pose being
// drawn, wherever the enemy has gone since the last settled frame; the gun
// bone's −z (the barrel of a held gun) points the way the body faces.
TEST_F(EnemyBodyTest, BonePointsFollowTheDrawnPoseThroughAFade) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    Cenemy1 enemy;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    enemy.UpdateBody(1.0f / 60.0f);
    enemy.position = {40.0f, 0.0f, -30.0f};
    enemy.PlayAnim(0);
    AnimController *controller = enemy.BodySlot()->controller;
    for (int frame = 0; frame < 3; ++frame) {
        enemy.UpdateBody(1.0f / 60.0f);
        ASSERT_GT(controller->blendRemaining, 0.0f) << frame;
        const RzAffineMatrix *head =
            EnemyBodyBoneMatrix(enemy.BodySlot(), EnemyBoneNames[ENEMY_BONE_HEAD]);
        ASSERT_NE(head, nullptr);
        EXPECT_NEAR(head->pos.x, 40.0f, 1.0f) << frame;
        EXPECT_NEAR(head->pos.z, -30.0f, 1.0f) << frame;
        EXPECT_GT(head->pos.y, 12.0f) << frame;
        EXPECT_NEAR(enemy.GetHeadPoint().x, 40.0f, 1.0f) << frame;
    }
    const RzAffineMatrix *gun = EnemyBodyBoneMatrix(enemy.BodySlot(), kEnemyWeaponBone);
    ASSERT_NE(gun, nullptr);
    EXPECT_LT(gun->at.z, -0.9f) << "the figure faces +z at heading 0";
    enemy.Retire();
}

// Killed on a rope, the body falls and its landing animation plays out to
// its end on the body's own clips: the dying enemy lies settling, and its
// weight has left the rope.
TEST_F(EnemyBodyTest, ARopeDeathsLandingPlaysOutToALyingBody) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyWithPosedClips({161, 164, 216, 217}));
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    Cenemy1 enemy;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    enemy.PlayAnim(161);
    fwtest::PacketBuilder ropePacket;
    ropePacket.Class("FysxRope");
    const std::vector<std::uint8_t> ropeBytes = ropePacket.End().Bytes();
    FysxRope rope{CCommandPacket(ropeBytes.data(), ropeBytes.size())};
    rope.AttachLoad(1.0f, 0.5f);
    EnemyTestAccess::rope(enemy) = &rope;
    EnemyTestAccess::shotPart(enemy) = NameId(EnemyBoneNames[ENEMY_BONE_SPINE1]);
    const Vector3 from = {0.0f, 0.0f, -0.001f};
    enemy.TakeHit(&enemy.position, &from, 0);
    ASSERT_EQ(enemy.state, ENEMY_STATE_DYING);
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    for (int frame = 0; frame < 400 && enemy.state == ENEMY_STATE_DYING; ++frame) {
        enemy.HandleGameMessage(&tick, nullptr);
    }
    EXPECT_EQ(enemy.state, ENEMY_STATE_SETTLING);
    EXPECT_EQ(enemy.CurrentAnimId(), 217);
    EXPECT_FALSE(rope.Body().LoadAttached());
    enemy.Retire();
}

// The motion keeps the hips, spine and head where the pose puts them: a
// crouched body passes under a beam (from 13 units up) that stops a standing
// one, whose spine stands at 12.
TEST_F(EnemyBodyTest, TheMotionsPointsFollowThePose) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyWithPosedClips({29}));
    physicstest::FakeCollisionWorld fake;
    fake.AddFloor(0.0f, 200.0f);
    fake.Add({20.0f, 13.0f, -50.0f}, {20.0f, 13.0f, 50.0f}, {20.0f, 40.0f, 50.0f}, 0);
    fake.Add({20.0f, 13.0f, -50.0f}, {20.0f, 40.0f, 50.0f}, {20.0f, 40.0f, -50.0f}, 0);
    const struct {
        std::int32_t animation;
        bool passes;
    } postures[] = {{1, false}, {29, true}};
    for (const auto &posture : postures) {
        SCOPED_TRACE(posture.animation);
        Cenemy1 enemy;
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.PlayAnim(posture.animation);
        for (int frame = 0; frame < 250; ++frame) {
            EnemyTestAccess::moveRequest(enemy) = {0.05f, 0.0f, 0.0f};
            enemy.UpdateMotion(1.0f / 30.0f);
            enemy.UpdateBody(1.0f / 30.0f);
        }
        EXPECT_EQ(enemy.position.x > 25.0f, posture.passes) << enemy.position.x;
        EXPECT_NEAR(enemy.position.y, 0.0f, 1e-3f);
        enemy.Retire();
    }
}

// Stepping away from where it looks, an enemy changes from the run to the
// backward run in a tenth of a second, in step: the new gait starts at the
// time the old one had reached.
TEST_F(EnemyBodyTest, AChangeOfGaitKeepsTheStep) {
    ASSERT_NE(animtest::LoadResource("V001_Run", "rzID_CLUMP", sample::EnemyClumpChunk()), nullptr);
    const sample::Bytes still = sample::EnemyClipChunk(false);
    const sample::Bytes gait = sample::EnemyClipChunk(true);
    ASSERT_NE(animtest::LoadResource("thugenemy", "ANIM_CAT",
                                     sample::AnimCatalogResource({{"V001_run.ANM", gait},
                                                                  {"V004_runback.ANM", gait},
                                                                  {"V002_stance.ANM", still}})),
              nullptr);
    physicstest::FakeCollisionWorld fake;
    fake.AddFloor(0.0f, 200.0f);
    Cenemy1 enemy;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    enemy.PlayAnim(0);
    for (int frame = 0; frame < 20; ++frame) {
        enemy.UpdateBody(1.0f / 60.0f);
    }
    const float phase = enemy.GetAnimTime();
    ASSERT_GT(phase, 0.2f);
    enemy.destination = {0.0f, 0.0f, -100.0f};
    enemy.velocity = {0.0f, 0.0f, -0.07f};  // moving away from where it looks (+z)
    const Vector3 look = {0.0f, 0.0f, 50.0f};
    const Vector3 away = {0.0f, 0.0f, -50.0f};
    enemy.MoveTo(&look, &away);
    ASSERT_EQ(enemy.BodySlot()->controller->currentIndex, 3);
    EXPECT_FLOAT_EQ(enemy.BodySlot()->controller->blendDuration, 0.1f);
    // The body's clock runs at the gait's speed.
    const int frames = static_cast<int>(std::ceil(0.15f * 60.0f / enemy.animSpeed));
    for (int frame = 0; frame < frames; ++frame) {
        enemy.UpdateBody(1.0f / 60.0f);
    }
    EXPECT_EQ(enemy.CurrentAnimId(), 3);
    EXPECT_NEAR(enemy.GetAnimTime(), phase + static_cast<float>(frames) / 60.0f * enemy.animSpeed, 0.02f);
    enemy.Retire();
}

// A body is lit at the shadow level of the ground it stands on, and at
// full light again once it walks off it.
TEST_F(EnemyBodyTest, ABodyIsLitAsItsGroundIsShadowed) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    const float saved = ShadowLevelBrightness(3);
    SetShadowLevelBrightness(3, 0.25f);
    physicstest::FakeCollisionWorld fake;
    const std::uint32_t shadowed = static_cast<std::uint32_t>(SURFACE_SHADOWED_3) << 16;
    fake.Add({-50.0f, 0.0f, -50.0f}, {-50.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 50.0f}, shadowed);
    fake.Add({-50.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, -50.0f}, shadowed);
    fake.Add({0.0f, 0.0f, -50.0f}, {0.0f, 0.0f, 50.0f}, {50.0f, 0.0f, 50.0f}, 0);
    fake.Add({0.0f, 0.0f, -50.0f}, {50.0f, 0.0f, 50.0f}, {50.0f, 0.0f, -50.0f}, 0);
    Cenemy1 enemy;
    enemy.position = {-10.0f, 0.0f, 0.0f};
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    ASSERT_NE(enemy.BodySlot()->light, nullptr);
    enemy.UpdateMotion(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(enemy.BodySlot()->light->brightness, 0.25f);
    enemy.position = {10.0f, 0.0f, 0.0f};
    enemy.UpdateMotion(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(enemy.BodySlot()->light->brightness, ShadowLevelBrightness(0));
    SetShadowLevelBrightness(3, saved);
    enemy.Retire();
}

TEST_F(EnemyBodyTest, WithoutTheModelTheSlotsHoldNoBodies) {
    fwtest::LogCapture log;
    Cenemy1 enemy;
    enemy.castsShadow = true;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    EXPECT_EQ(enemy.BodySlot()->clump, nullptr);
    EXPECT_EQ(enemy.BodySlot()->shadow, nullptr);
    EXPECT_EQ(log.Containing("V001_Run").size(), 1u);
    // Waits have no clip to wait for and a frame moves nothing.
    enemy.UpdateBody(1.0f / 60.0f);
    EXPECT_EQ(enemy.CurrentAnimId(), -1);
}

TEST_F(EnemyBodyTest, ABodyOfItsOwnIsNeitherTakenNorRetired) {
    std::vector<std::unique_ptr<Cenemy1>> crowd;
    for (int k = 0; k < 12; ++k) {
        crowd.push_back(std::make_unique<Cenemy1>());
        crowd.back()->Activate();
        EnemyTestAccess::priority(*crowd.back()) = -1.0f;
    }
    Cenemy1 boss;
    EnemyTestAccess::privateBody(boss) = true;
    EnemyTestAccess::priority(boss) = -100.0f;
    boss.Activate();
    EXPECT_EQ(boss.state, ENEMY_STATE_ACTIVE);
    EXPECT_EQ(boss.BodySlot(), nullptr);
    // Short of bodies, the least important acting enemy goes, never the boss.
    BalanceActiveEnemies(1);
    EXPECT_EQ(boss.state, ENEMY_STATE_ACTIVE);
    int dormant = 0;
    for (const auto &e : crowd) {
        dormant += (e->state & ENEMY_STATE_DORMANT) != 0 ? 1 : 0;
    }
    EXPECT_EQ(dormant, 1);
    boss.Retire();
    EXPECT_EQ(boss.state, ENEMY_STATE_ACTIVE);
}


// The looks the level carries for these tests: outfits 1 and 2 (detailed
// and distant), faces 0 to 4, hats 0 to 2, named as the tables look them up.
void LoadLooks() {
    const struct {
        const char *name;
        sample::Bytes bytes;
    } looks[] = {
        {"swatuniform0", sample::EnemyOutfitClumpChunk(1)},   {"swatuniform3", sample::EnemyOutfitClumpChunk(1, true)},
        {"koreanUniform0", sample::EnemyOutfitClumpChunk(2)}, {"koreanUniform3", sample::EnemyOutfitClumpChunk(2, true)},
        {"iraqfacea", sample::EnemyFaceClumpChunk(0)},        {"koreanfacea", sample::EnemyFaceClumpChunk(4)},
        {"headwraper", sample::EnemyHatClumpChunk(0)},        {"iraqhelmet1", sample::EnemyHatClumpChunk(2)},
    };
    for (const auto &look : looks) {
        ASSERT_NE(animtest::LoadResource(look.name, "rzID_CLUMP", look.bytes), nullptr) << look.name;
    }
}

RzDrawableAtomic *SkinnedAtomic(RzClumpModel *clump) {
    RzDrawableAtomic *found = nullptr;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) -> RzDrawableAtomic * {
            auto **out = static_cast<RzDrawableAtomic **>(data);
            if (*out == nullptr && atomic->geometry != nullptr && RzpSkinOfGeometry(atomic->geometry) != nullptr) {
                *out = atomic;
            }
            return atomic;
        },
        &found);
    return found;
}

RzDrawableAtomic *Named(RzClumpModel *clump, const char *name) {
    RzDrawableAtomic *atomic = nullptr;
    return ClumpFindAtomicByCrcName(clump, NameId(name), &atomic) ? atomic : nullptr;
}

bool Drawn(const RzDrawableAtomic *atomic) { return (atomic->object.object.flags & RZ_ATOMIC_RENDER) != 0; }

// Ranks dress the shared bodies one after another on the same body: each
// wears its own outfit (its distant body drawn into the shadow), face and
// hat, and what the level lacks puts the body model's own piece back, never
// the previous wearer's.
TEST_F(EnemyBodyTest, EachRankWearsItsOutfitFaceAndHatOnTheSharedBody) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    ASSERT_NO_FATAL_FAILURE(LoadLooks());
    RzClumpModel *model = FindClumpResourceByName("V001_Run");
    ASSERT_NE(model, nullptr);
    const EnemyRank saved[3] = {EnemyRanks[1], EnemyRanks[2], EnemyRanks[3]};
    const struct {
        int rank;
        std::int8_t outfit, face, hat, attachment3;
        int wornOutfit;  // −1: the model's own
        int wornFace;    // −1: the model's own
        int wornHat;     // −1: the model's own cap; −2 hidden
    } cases[] = {
        {1, 1, 4, 2, -1, 1, 4, 2},    // all in the level
        {2, 6, 20, 0, 0, -1, 0, 0},   // outfit 6 not in the level; face 20 counts as 0
        {3, 2, 7, -1, 0, 2, -1, -2},  // face 7 not in the level; no hat
        {1, 1, 4, 2, -1, 1, 4, 2},    // back again
        {2, 9, 3, 8, 0, -1, -1, -1},  // hat 8 not in the level: the model's cap, nothing to knock off
    };
    Cenemy1 keepsTheTables;
    EnemyBodySlot *slot = nullptr;
    for (const auto &c : cases) {
        EnemyRanks[c.rank].outfit[ENEMY_OUTFIT_BODY] = c.outfit;
        EnemyRanks[c.rank].outfit[ENEMY_OUTFIT_FACE] = c.face;
        EnemyRanks[c.rank].outfit[ENEMY_OUTFIT_HAT] = c.hat;
        EnemyRanks[c.rank].outfit[3] = c.attachment3;
        Cenemy1 enemy;
        EnemyTestAccess::rank(enemy) = c.rank;
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        // The same body each time: the first free one.
        if (slot == nullptr) {
            slot = enemy.BodySlot();
        }
        ASSERT_EQ(enemy.BodySlot(), slot);
        RzDrawableAtomic *skin = SkinnedAtomic(slot->clump);
        ASSERT_NE(skin, nullptr);
        RzPolyGeometry *body = c.wornOutfit >= 0 ? EnemyOutfitGeometry(c.wornOutfit, 0) : SkinnedAtomic(model)->geometry;
        ASSERT_NE(body, nullptr) << c.wornOutfit;
        EXPECT_EQ(skin->geometry, body) << c.rank << " " << int(c.outfit);
        const RzpLodAtmRecord *record = RzpLodAtmGetRecord(skin);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->geometries[0], body);
        EXPECT_EQ(record->geometries[9], c.wornOutfit >= 0 ? EnemyOutfitGeometry(c.wornOutfit, 9) : nullptr);
        EXPECT_EQ(Named(slot->clump, "iraqfacea")->geometry,
                  c.wornFace >= 0 ? EnemyFaceGeometry(c.wornFace, 0) : Named(model, "iraqfacea")->geometry)
            << int(c.face);
        RzDrawableAtomic *hat = Named(slot->clump, "hat");
        ASSERT_NE(hat, nullptr);
        EXPECT_EQ(Drawn(hat), c.wornHat != -2) << int(c.hat);
        EXPECT_EQ(EnemyTestAccess::attachmentShown(enemy)[ENEMY_ATTACHMENT_HAT], c.wornHat != -2);
        EXPECT_EQ(EnemyTestAccess::attachmentShown(enemy)[3], c.attachment3 == 0);
        if (c.wornHat >= 0) {
            EXPECT_EQ(hat->geometry, AtomicOfClump(EnemyHatModel(c.wornHat)));
            EXPECT_EQ(EnemyTestAccess::attachmentModel(enemy)[ENEMY_ATTACHMENT_HAT], EnemyHatModel(c.wornHat));
        } else if (c.wornHat == -1) {
            EXPECT_EQ(hat->geometry, Named(model, "hat")->geometry);
            EXPECT_EQ(EnemyTestAccess::attachmentModel(enemy)[ENEMY_ATTACHMENT_HAT], nullptr);
        }
        enemy.Retire();
    }
    EnemyRanks[1] = saved[0];
    EnemyRanks[2] = saved[1];
    EnemyRanks[3] = saved[2];
}

// A texture the loader makes for the names it knows; others fail.
RzNamedTexture *LoadOutfitTexture(const RzChar *name, const RzChar *) {
    if (std::string(name) != "general" && std::string(name) != "desertbody2") {
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    return texture != nullptr ? RzNamedTextureSetName(texture, name) : nullptr;
}

// An outfit's texture goes on its material when its texture loads and,
// for an outfit that names a resource it needs, only once the level has
// that resource.
TEST_F(EnemyBodyTest, AnOutfitTextureIsWornOnlyWhenItsResourceIsThere) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    for (const char *name : {"general", "swatuniform0"}) {
        ASSERT_NE(animtest::LoadResource(name, "rzID_CLUMP", sample::EnemyOutfitClumpChunk(1)), nullptr);
        // A second material for the texture to go on.
        RzPolyGeometry *g = SkinnedAtomic(FindClumpResourceByName(name))->geometry;
        RzSurfaceMaterial *material = RzSurfaceMaterialNew();
        ASSERT_EQ(RzMaterialArrayAppend(&g->materials, material), 1) << name;
        RzSurfaceMaterialRelease(material);
    }
    const RzTextureLoadCallback savedLoader = RzNamedTextureLoader();
    RzNamedTextureSetLoader(LoadOutfitTexture);
    auto worn = [](int outfit) -> std::string {
        const RzNamedTexture *t = EnemyOutfitGeometry(outfit, 0)->materials.materials[1]->texture;
        return t != nullptr ? t->name : "";
    };
    {
        Cenemy1 enemy;
        EXPECT_EQ(worn(8), "general");
        EXPECT_EQ(worn(1), "");  // "desertbody2" loads, but the level has no "iraqi_XBOX"
    }
    ASSERT_NE(animtest::LoadResource("iraqi_XBOX", "rzID_CLUMP", sample::EnemyFaceClumpChunk(0)), nullptr);
    {
        Cenemy1 enemy;
        EXPECT_EQ(worn(1), "desertbody2");
    }
    RzNamedTextureSetLoader(savedLoader);
}

// A hit taken inside a script task, as a comrade's shot from its own task
// is.
struct HitInTask {
    Cenemy1 *enemy;
    Vector3 at;
    Vector3 velocity;
    int handle;
};
void TakeHitInTask(TaskStartRecord *start) {
    HitInTask *hit = static_cast<HitInTask *>(start->data);
    hit->enemy->TakeHit(&hit->at, &hit->velocity, 1);
    TaskExit(&hit->handle);
}

// A bullet through the head knocks the hat off: it falls as a body of its
// own from where it sat, pushed along the shot and upward, and the head is
// bare from then on, also on the next body the enemy takes. A chest shot
// leaves the hat on. A shot fired from a comrade's script task knocks the
// hat off at the enemy's next tick: the falling hat is made by the main
// program, not on that task's small stack.
TEST_F(EnemyBodyTest, AHeadShotKnocksTheHatOffAndItFalls) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyModel());
    ASSERT_NO_FATAL_FAILURE(LoadLooks());
    const EnemyRank saved = EnemyRanks[1];
    EnemyRanks[1].outfit[ENEMY_OUTFIT_HAT] = 2;
    EnemyRanks[1].mass = 1000.0f;
    const struct {
        const char *name;
        float y;
        bool knocked;
        bool fromTask;
    } cases[] = {{"chest", 12.0f, false, false}, {"head", 16.0f, true, false}, {"head from a task", 16.0f, true, true}};
    for (const auto &c : cases) {
        Cenemy1 enemy;
        EnemyTestAccess::rank(enemy) = 1;
        enemy.Activate();
        ASSERT_NE(enemy.BodySlot(), nullptr);
        enemy.UpdateBody(1.0f / 60.0f);
        enemy.BodySlot()->proxy->Step();
        RzDrawableAtomic *hat = Named(enemy.BodySlot()->clump, "hat");
        ASSERT_NE(hat, nullptr);
        ASSERT_TRUE(Drawn(hat));
        const RzV3d sat = RzFrameWorldMatrix(RzDrawableAtomicFrame(hat))->pos;
        ASSERT_EQ(ShootThrough(enemy, 0.0f, c.y), 2) << c.name;
        const Vector3 velocity = {0.0f, 0.0f, -600.0f};
        const Vector3 at = {0.0f, c.y, 0.0f};
        if (c.fromTask) {
            HitInTask hit = {&enemy, at, velocity, -1};
            hit.handle = TaskSpawn(TakeHitInTask, &hit, nullptr);
            ASSERT_GT(hit.handle, 0);
            TaskResume(hit.handle);
            EXPECT_TRUE(Drawn(hat)) << c.name;
            EXPECT_EQ(EnemyTestAccess::fallenAttachment(enemy)[ENEMY_ATTACHMENT_HAT], nullptr)
                << "the hat fell on the task's stack";
            enemy.TickReactions(1.0f / 60.0f);
        } else {
            enemy.TakeHit(&at, &velocity, 1);
        }
        EXPECT_EQ(Drawn(hat), !c.knocked) << c.name;
        EXPECT_EQ(EnemyTestAccess::attachmentShown(enemy)[ENEMY_ATTACHMENT_HAT], !c.knocked) << c.name;
        SimplexModel *fallen = EnemyTestAccess::fallenAttachment(enemy)[ENEMY_ATTACHMENT_HAT];
        ASSERT_EQ(fallen != nullptr, c.knocked) << c.name;
        if (!c.knocked) {
            enemy.Retire();
            continue;
        }
        ASSERT_NE(fallen->clump, nullptr);
        ASSERT_NE(fallen->body, nullptr);
        EXPECT_EQ(fallen->body->state, 2);
        const RzV3d *placed = GetObjectWorldPosition(fallen->clump);
        ASSERT_NE(placed, nullptr);
        EXPECT_NEAR(placed->y, sat.y, 1e-3f);
        // Its centre's first step: along the shot (−600 × 0.01) and 10
        // upward, in units a second (the small spin moves it a little).
        Vector3 step = {0.0f, 0.0f, 0.0f};
        const int n = fallen->body->ParticleCount();
        for (int i = 0; i < n; ++i) {
            step = step + (*fallen->body->Current(i) - *fallen->body->Previous(i)) * (60.0f / static_cast<float>(n));
        }
        EXPECT_NEAR(step.z, -6.0f, 0.5f);
        EXPECT_NEAR(step.y, 10.0f, 0.5f);
        // Gone for good: a second shot knocks nothing, a new body wears none.
        EXPECT_EQ(enemy.KnockOffAttachment(ENEMY_ATTACHMENT_HAT, &velocity), 0);
        enemy.DetachBody();
        enemy.AttachBody(Cenemy1::FindFreeBodySlot());
        ASSERT_NE(enemy.BodySlot(), nullptr);
        EXPECT_FALSE(Drawn(Named(enemy.BodySlot()->clump, "hat")));
        enemy.Retire();
    }
    EnemyRanks[1] = saved;
}

// A death turns the body's shadow into a falling body's, and a lying one's
// once the body settles.
TEST_F(EnemyBodyTest, ADeathTurnsTheShadowFromFallingToLying) {
    ASSERT_NO_FATAL_FAILURE(LoadBodyWithPosedClips({181, 184, 202, 204}));
    const fwtest::ScopedFrameTime fixedTick(1.0f / 60.0f);
    Cenemy1 enemy;
    enemy.castsShadow = true;
    enemy.Activate();
    ASSERT_NE(enemy.BodySlot(), nullptr);
    ASSERT_NE(enemy.BodySlot()->shadow, nullptr);
    EXPECT_EQ(enemy.BodySlot()->shadow->GetMode(), SHADOW_MODE_STANDING);
    EnemyTestAccess::shotPart(enemy) = NameId(EnemyBoneNames[ENEMY_BONE_SPINE1]);
    const Vector3 from = {0.0f, 0.0f, -0.001f};
    enemy.TakeHit(&enemy.position, &from, 0);
    ASSERT_EQ(enemy.state, ENEMY_STATE_DYING);
    EXPECT_EQ(enemy.BodySlot()->shadow->GetMode(), SHADOW_MODE_FALLING);
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    for (int frame = 0; frame < 400 && enemy.state == ENEMY_STATE_DYING; ++frame) {
        enemy.HandleGameMessage(&tick, nullptr);
    }
    ASSERT_EQ(enemy.state, ENEMY_STATE_SETTLING);
    EXPECT_EQ(enemy.BodySlot()->shadow->GetMode(), SHADOW_MODE_LYING);
    enemy.Retire();
}

} // namespace
