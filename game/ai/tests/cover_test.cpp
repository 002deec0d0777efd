// Cover points over a fake collision world: a floor of two navigation cells
// (the second one unreachable), a 20-high wall and an 11-high block. The
// geometry each kind prepares, the scoring of cover searches and what is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "basector.h"
#include "baworld.h"
#include "commandpacket.h"
#include "combatbehaviours.h"
#include "cover.h"
#include "enemy.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "fwmath.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "behaviourtestfixture.h"
#include "heroservices.h"
#include "movementbehaviours.h"
#include "lebytes.h"
#include "navgrid.h"
#include "plcore/bamatrix.h"
#include "resourcelist.h"
#include "scripttask.h"
#include "taskregion.h"
#include "scopedframetime.h"

namespace {

using lebytes::Bytes;

// Cell 0: x −200 to 200, z −200 to 50; cell 1: z 50 to 200, with no edge to
// cell 0. Triangles 0-1 of the sector lie under cell 0, 2-3 under cell 1.
// One edge and one point that no cell uses (a grid needs a point; it also
// sets the snapping origin at 0, 0).
Bytes TwoIslandGrid() {
    enum : std::int32_t { kCells = 32, kEdges = kCells + 2 * 28, kPoints = kEdges + 12, kEntries = kPoints + 28 };
    Bytes g;
    g.I32(1);
    g.I32(2);
    g.F32(10.0f);
    g.I32(kCells), g.I32(kEdges), g.I32(kPoints), g.I32(kEntries);
    g.I32(4);
    g.F32(-200.0f), g.F32(-200.0f), g.I32(25), g.I32(40), g.I32(-1), g.I32(0), g.I32(0);
    g.F32(-200.0f), g.F32(50.0f), g.I32(15), g.I32(40), g.I32(-1), g.I32(0), g.I32(0);
    g.I32(0), g.I32(-1), g.I32(-1);
    g.I32(-1);
    for (int i = 0; i < 6; ++i) {
        g.F32(0.0f);
    }
    for (std::int32_t t = 0; t < 4; ++t) {
        g.I32(0), g.I32(t), g.I32(t / 2);
    }
    return g;
}

RzBspSector *FirstSector(RzBspSector *sector, void *data) {
    *static_cast<RzBspSector **>(data) = sector;
    return nullptr;
}

struct CoverSetup {
    const char *name;
    float x, z;
    std::int32_t kind;
    std::int32_t side1, side2, top;
};

class CoverTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        savedHero_ = HeroModelPosition();
        savedClock_ = EnemyClockMs;
        savedFrame_ = FrameCounter;
        SetHeroModelPosition({0.0f, 0.0f, 100.0f});
        nowMs = 100000;
        EnemyClockMs = [] { return nowMs; };
        fake_ = new physicstest::FakeCollisionWorld();
        RzBoundBox box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
        real_ = RzBspWorldNew(&box);
        ASSERT_NE(real_, nullptr);
        RzBspWorldEachSector(real_, FirstSector, &sector_);
        ASSERT_NE(sector_, nullptr);
        sector_->triangleCount = 4;
        Floor(-200.0f, 50.0f);
        Floor(50.0f, 200.0f);
        // The wall: 20 high across x −5 to 5 at z 4; the block: 11 high,
        // x 95 to 105, z 4 to 14.
        Quad({-5, 0, 4}, {5, 0, 4}, {5, 20, 4}, {-5, 20, 4});
        Quad({95, 0, 4}, {105, 0, 4}, {105, 11, 4}, {95, 11, 4});
        Quad({95, 11, 4}, {105, 11, 4}, {105, 11, 14}, {95, 11, 14});
        const Bytes grid = TwoIslandGrid();
        Nav().grid = NavGridCreate(grid.b.data(), grid.b.size(), real_);
        ASSERT_NE(Nav().grid, nullptr);
        marker_ = RzClumpModelNew();
        ASSERT_NE(marker_, nullptr);
        RzClumpModelSetFrame(marker_, RzFrameNew());
        ASSERT_NE(AddResource("marker", "marker", "rzID_CLUMP", marker_, 0), nullptr);
        GameEventIdFromName(&runTickId_, "RunTick");
    }
    void TearDown() override {
        covers_.clear();
        FreeAllResources();
        DestroyClumpInWorld(marker_);
        NavGridFree(Nav().grid);
        sector_->triangleCount = 0;
        RzBspWorldDelete(real_);
        delete fake_;
        SetHeroModelPosition(savedHero_);
        EnemyClockMs = savedClock_;
        FrameCounter = savedFrame_;
        fwtest::FrameworkTest::TearDown();
    }
    void Floor(float z0, float z1) {
        fake_->Add({-200, 0, z0}, {-200, 0, z1}, {200, 0, z1}, 0, sector_);
        fake_->Add({-200, 0, z0}, {200, 0, z1}, {200, 0, z0}, 0, sector_);
    }
    // Both windings, so that lines meet it from either side.
    void Quad(const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &d) {
        fake_->Add(a, b, c, 0);
        fake_->Add(a, c, d, 0);
        fake_->Add(a, c, b, 0);
        fake_->Add(a, d, c, 0);
    }
    // A cover of the kind 1 above the floor at (x, z), facing +z, with the
    // flags; withModel false leaves out the attached model.
    cover *Make(const CoverSetup &s, bool withModel = true) {
        RzAffineMatrix m = {};
        m.right.x = 1.0f;
        m.up.y = 1.0f;
        m.at.z = 1.0f;
        m.pos.x = s.x;
        m.pos.y = 1.0f;
        m.pos.z = s.z;
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands");
        if (withModel) {
            b.Text(0, "marker");
        }
        b.Entry(1, &m, sizeof m);
        b.Class("cover").Text(0, s.name).Int(1, s.kind).Int(4, s.side1).Int(2, s.side2).Int(3, s.top);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        CCommandHandler *made = CEntityFactory::Create("cover", CCommandPacket(bytes.data(), bytes.size()));
        covers_.emplace_back(made);
        return static_cast<cover *>(made);
    }
    void Tick(int count) {
        for (int i = 0; i < count; ++i) {
            ++FrameCounter;
            SendGameEvent(&runTickId_, nullptr);
        }
    }
    // The same for the test bodies' lambdas.
    static void TickStatic(int count) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "RunTick");
        for (int i = 0; i < count; ++i) {
            ++FrameCounter;
            SendGameEvent(&id, nullptr);
        }
    }
    // The group's best cover for a searcher at from hiding from target.
    cover *Search(const char *group, const Vector3 &from, const Vector3 &target, CoverQuery *query) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, group);
        return FindBestCover(&from, &target, nullptr, id, query, nullptr, nullptr, nullptr, nullptr);
    }

    static std::uint32_t nowMs;
    physicstest::FakeCollisionWorld *fake_ = nullptr;
    RzBspWorld *real_ = nullptr;
    RzBspSector *sector_ = nullptr;
    RzClumpModel *marker_ = nullptr;
    std::uint32_t runTickId_ = 0;
    std::vector<std::unique_ptr<CCommandHandler>> covers_;
    Vector3 savedHero_ = {};
    std::uint32_t (*savedClock_)() = nullptr;
    std::uint32_t savedFrame_ = 0;
};

std::uint32_t CoverTest::nowMs = 0;

void ExpectPoint(const Vector3 &p, float x, float y, float z, const char *what) {
    EXPECT_NEAR(p.x, x, 1e-3f) << what;
    EXPECT_NEAR(p.y, y, 1e-3f) << what;
    EXPECT_NEAR(p.z, z, 1e-3f) << what;
}

// A kind 0 marker 4 units before the wall, facing it: the stand point 6
// from the wall, fire points 10 to either side 7 up and one 15 up over the
// top, the peek point 5 above the ground.
TEST_F(CoverTest, AWallCoverStandsBackAndFiresAroundIt) {
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SpotCount(), 3);
    ExpectPoint(*c->StandPoint(), 0, 0, -2, "stand");
    ExpectPoint(*c->AimOrigin(), 0, 5, -2, "peek");
    const struct {
        std::int32_t kind;
        float x, y;
    } spots[3] = {{COVER_SPOT_RIGHT, 10, 8}, {COVER_SPOT_LEFT, -10, 8}, {COVER_SPOT_TOP, 0, 16}};
    for (int i = 0; i < 3; ++i) {
        Vector3 base, fire;
        EXPECT_EQ(c->GetSpot(&base, i), spots[i].kind);
        EXPECT_EQ(c->GetSpotPoint(&fire, i), spots[i].kind);
        ExpectPoint(base, 0, 1, -2, "base");
        ExpectPoint(fire, spots[i].x, spots[i].y, -2, "fire");
    }
    Vector3 none;
    EXPECT_EQ(c->GetSpotPoint(&none, 3), COVER_SPOT_NONE);
}

TEST_F(CoverTest, EachKindPreparesItsSpots) {
    const struct {
        CoverSetup setup;
        int count;
        std::int32_t kinds[4];
        float standZ, peekY;
    } cases[] = {
        // The block: 3 units back; no spot over the top of a low wall.
        {{"K2", 100, 0, 2, 1, 1, 1}, 2, {COVER_SPOT_RIGHT, COVER_SPOT_LEFT}, 1, 15},
        // Kind 7 adds a top spot before each side: the fifth is dropped.
        {{"K7", -100, 0, 7, 1, 1, 1}, 4, {COVER_SPOT_TOP, COVER_SPOT_RIGHT, COVER_SPOT_TOP, COVER_SPOT_LEFT}, 0, 0},
        // Kind 4 without a side offset: its side spots stand at the point.
        {{"K4", -60, 0, 4, 1, 1, 1}, 3, {COVER_SPOT_RIGHT, COVER_SPOT_LEFT, COVER_SPOT_LEFT}, 0, 15},
        // Kind 2 with the top alone has nothing to fire from.
        {{"K2top", 100, 0, 2, 0, 0, 1}, 0, {}, 0, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.setup.name);
        cover *c = Make(t.setup);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->SpotCount(), t.count);
        for (int i = 0; i < t.count; ++i) {
            Vector3 base;
            EXPECT_EQ(c->GetSpot(&base, i), t.kinds[i]) << i;
            EXPECT_NEAR(base.x, t.setup.x, 1e-3f) << i;
        }
        if (t.count > 0) {
            EXPECT_NEAR(c->StandPoint()->z, t.standZ, 1e-3f);
            EXPECT_NEAR(c->AimOrigin()->y, t.peekY, 1e-3f);
        }
    }
    Tick(1);
    EXPECT_EQ(static_cast<cover *>(covers_.back().get())->enabled, 0);
}

// The holder's hit counts 8 s; a target behind the cover costs 260000.
TEST_F(CoverTest, RecentHitsAndATargetBehindScoreWorse) {
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    ASSERT_NE(c, nullptr);
    Tick(128);
    ASSERT_NE(c->navCell, nullptr);
    const Vector3 from = {0, 0, -30};
    const Vector3 hidden = {0, 5, 50};
    CoverQuery base;
    ASSERT_EQ(Search("G1", from, hidden, &base), c);
    EXPECT_EQ(base.shield, COVER_SHIELD_HIDDEN);
    EXPECT_EQ(base.lineOfFire, 1);
    const struct {
        std::uint32_t hitAgoMs;
        float extra;
    } hits[] = {{5000, 40000.0f}, {8000, 0.0f}};
    for (const auto &h : hits) {
        c->NoteHolderHit(nowMs - h.hitAgoMs);
        CoverQuery q;
        ASSERT_EQ(Search("G1", from, hidden, &q), c) << h.hitAgoMs;
        EXPECT_NEAR(q.bestScore - base.bestScore, h.extra, 0.5f) << h.hitAgoMs;
    }
    CoverQuery behind;
    ASSERT_EQ(Search("G1", from, {0, 5, -50}, &behind), c);
    EXPECT_EQ(behind.shield, COVER_SHIELD_BEHIND);
    EXPECT_NEAR(behind.bestScore - base.bestScore, 260000.0f, 0.5f);
}

TEST_F(CoverTest, TiesGoToTheFirstAnswerAndUnreachableCoversAreSkipped) {
    cover *first = Make({"G1", 0, 0, 0, 1, 1, 1});
    cover *second = Make({"G1", 0, 0, 0, 1, 1, 1});
    cover *island = Make({"G2", 0, 100, 0, 1, 1, 1});
    Tick(128);
    ASSERT_NE(island->navCell, nullptr);
    EXPECT_EQ(island->enabled, 1);
    const Vector3 from = {0, 0, -30};
    const Vector3 target = {0, 5, 50};
    // Equal in every term: whichever answers first keeps the place.
    for (cover *leader : {first, second}) {
        cover *other = leader == first ? second : first;
        CoverQuery q;
        q.position = &from;
        q.target = &target;
        leader->Answer(&q);
        other->Answer(&q);
        EXPECT_EQ(q.result, leader);
    }
    EXPECT_NE(Search("G1", from, target, nullptr), nullptr);
    // A claimed cover is passed over.
    first->holder = reinterpret_cast<Cenemy1 *>(first);
    EXPECT_EQ(Search("G1", from, target, nullptr), second);
    first->holder = nullptr;
    EXPECT_EQ(Search("G2", from, target, nullptr), nullptr);
    EXPECT_EQ(FindCoverById(island->BehaviourId()), island);
}

// A cover answers cover searches only; without a model it is disabled.
TEST_F(CoverTest, ABehaviourLookupOrAMissingModelGetsNoCover) {
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    cover *bare = Make({"G3", 0, 0, 0, 1, 1, 1}, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->enabled, 0);
    EXPECT_EQ(bare->SpotCount(), 0);
    Tick(128);
    std::uint32_t id = c->BehaviourId();
    AiLookup lookup(AI_LOOKUP_BEHAVIOUR);
    SendGameEvent(&id, &lookup);
    EXPECT_EQ(lookup.answer, nullptr);
    EXPECT_EQ(lookup.tag, AiLookup::kTag);
    EXPECT_EQ(FindCoverById(bare->BehaviourId()), nullptr);
    CoverQuery q;
    EXPECT_EQ(Search("G3", {0, 0, -30}, {0, 5, 50}, &q), nullptr);
}

// Runs the enemy's cover action as a script task until it returns.
struct CoverActionRun {
    Cenemy1 *enemy;
    int (*action)(Cenemy1 *enemy);
    int result;
    bool done;
    int handle;
};

void CoverActionTask(TaskStartRecord *start) {
    CoverActionRun *run = static_cast<CoverActionRun *>(start->data);
    run->result = run->action(run->enemy);
    run->done = true;
    TaskExit(&run->handle);
}

int RunCoverAction(Cenemy1 *enemy, int (*action)(Cenemy1 *)) {
    CoverActionRun run = {enemy, action, -1, false, 0};
    run.handle = TaskSpawn(CoverActionTask, &run, nullptr);
    for (int frames = 0; !run.done && frames < 600; ++frames) {
        TaskResume(run.handle);
    }
    EXPECT_TRUE(run.done);
    return run.result;
}

std::vector<std::int32_t> coverAnimations;
void RecordCoverAnimation(const Cenemy1 *, std::int32_t id) { coverAnimations.push_back(id); }

// On its check frame, hidden behind the wall: aiming raises the cover check
// when a firing spot reaches the target, holding cover when none does.
TEST_F(CoverTest, AimAndHoldReactOppositelyOnCheckFrames) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    Tick(128);
    const Vector3 target = {0, 5, 50};
    int (*const kAim)(Cenemy1 *) = [](Cenemy1 *e) {
        e->AimFromCover();
        return 0;
    };
    const struct {
        bool line;
        bool hold;
        bool reacts;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, true}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.line * 2 + t.hold);
        Cenemy1 enemy;
        enemy.state = ENEMY_STATE_ACTIVE;
        enemy.position = *c->StandPoint();
        enemy.targetPoint = target;
        EnemyTestAccess::enemyIndex(enemy) = 3;
        enemy.coverMode = COVER_SHIELD_HIDDEN;
        c->Claim(&enemy);
        c->Prepare();
        if (!t.line) {
            // Every fire point pulled back behind the wall.
            const Vector3 low = {0, 1, -2};
            for (int i = 0; i < c->SpotCount(); ++i) {
                c->SetSpotPoint(&low, i);
            }
        }
        ASSERT_EQ(c->TargetSide(&target), COVER_SHIELD_HIDDEN);
        ASSERT_EQ(c->CanShootFrom(&target), t.line ? 1 : 0);
        FrameCounter = 16 * 40 + 3;
        if (t.hold) {
            RunCoverAction(&enemy, [](Cenemy1 *e) {
                e->HoldCover();
                return 0;
            });
        } else {
            RunCoverAction(&enemy, kAim);
        }
        EXPECT_EQ(EnemyTestAccess::stimulusTime(enemy)[ENEMY_STIMULUS_COVER_CHECK] == nowMs, t.reacts);
        // Off the check frame nothing is checked.
        EnemyTestAccess::stimulusTime(enemy)[ENEMY_STIMULUS_COVER_CHECK] = 0;
        FrameCounter += 1;
        RunCoverAction(&enemy, kAim);
        EXPECT_EQ(EnemyTestAccess::stimulusTime(enemy)[ENEMY_STIMULUS_COVER_CHECK], 0u);
        c->Release(&enemy);
    }
    TaskResetFreeList();
}

// A cover without firing spots gives nothing to lean out of: no animation,
// no shot, no answer.
TEST_F(CoverTest, ACoverWithoutSpotsDoesNothingInPopPeekAndBlindFire) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    cover *bare = Make({"G3", 0, 0, 0, 1, 1, 1}, false);
    ASSERT_EQ(bare->SpotCount(), 0);
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    enemy.targetPoint = {0, 5, 50};
    enemy.timeSinceHeroSensed = 0.0f;
    enemy.GiveWeapon(0);
    ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
    bare->Claim(&enemy);
    coverAnimations.clear();
    EnemyAnimationPlayed = RecordCoverAnimation;
    RunCoverAction(&enemy, [](Cenemy1 *e) {
        e->PopOutAndShoot(1);
        return 0;
    });
    EXPECT_EQ(RunCoverAction(&enemy, [](Cenemy1 *e) { return e->PeekFromCover(); }), 0);
    EXPECT_EQ(RunCoverAction(&enemy, [](Cenemy1 *e) { return e->BlindFireFromCover(); }), 0);
    EnemyAnimationPlayed = nullptr;
    EXPECT_TRUE(coverAnimations.empty());
    bare->Release(&enemy);
    TaskResetFreeList();
}

std::vector<int> coverSounds;

// The pop-out's occasional taunt, once the hero was seen lately: it is
// said as a taunt (category 9) from the taunt cues, not the blinded cues.
TEST_F(CoverTest, PopOutTauntsWithATauntCue) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 30.0f);
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    Tick(128);
    const auto savedEnabled = EnemySoundEnabled;
    const auto savedPlay = EnemyPlaySound;
    EnemySoundEnabled = [] { return true; };
    EnemyPlaySound = [](int id, const Vector3 *) {
        coverSounds.push_back(id);
        return 1;
    };
    for (int k = 0; k < 3; ++k) {
        EnemySetCue(ENEMY_CUES_BLIND, k, 80 + k);
        EnemySetCue(ENEMY_CUES_TAUNT, k, 90 + k);
    }
    coverSounds.clear();
    Cenemy1 enemy;
    enemy.state = ENEMY_STATE_ACTIVE;
    enemy.position = *c->StandPoint();
    enemy.targetPoint = {0, 5, 50};
    enemy.GiveWeapon(0);
    ASSERT_NE(EnemyTestAccess::weapon(enemy), nullptr);
    c->Claim(&enemy);
    c->Prepare();
    ASSERT_GT(c->SpotCount(), 0);
    // The same draws whatever ran before.
    SRandWrapper(1);
    // One pop-out in eight taunts: enough tries to hear one.
    for (int tries = 0; tries < 200 && coverSounds.empty(); ++tries) {
        enemy.timeSinceHeroSensed = 0.0f;
        EnemyTestAccess::speechPause(enemy) = 0.0f;
        EnemyClearSpeechRing();
        RunCoverAction(&enemy, [](Cenemy1 *e) {
            e->PopOutAndShoot(1);
            return 0;
        });
    }
    ASSERT_FALSE(coverSounds.empty());
    EXPECT_GE(coverSounds[0], 90);
    EXPECT_LE(coverSounds[0], 92);
    c->Release(&enemy);
    EnemySoundEnabled = savedEnabled;
    EnemyPlaySound = savedPlay;
    EnemyResolveSpeech();
    TaskResetFreeList();
}

// The enemy's target moved round to the cover's open side: the cover is no
// longer its cover point, though it still holds it. When the enemy dies,
// goes or is deactivated by its level event, the cover is free again.
TEST_F(CoverTest, ACoverLeftByRunIsFreedWhenItsHolderDiesOrGoes) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    Tick(128);
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way == 0 ? "dies" : way == 1 ? "deleted" : "deactivated");
        auto enemy = std::make_unique<Cenemy1>();
        enemy->state = ENEMY_STATE_ACTIVE;
        enemy->position = *c->StandPoint();
        enemy->targetPoint = {0, 5, -50};
        c->Claim(enemy.get());
        ASSERT_NE(c->TargetSide(&enemy->targetPoint), COVER_SHIELD_HIDDEN);
        c->Run(enemy.get());
        EXPECT_EQ(enemy->coverPoint, nullptr);
        if (way == 0) {
            enemy->BeginDying();
        } else if (way == 1) {
            enemy.reset();
        } else {
            GameEventIdFromName(&enemy->deactivationEventId, "standDown");
            enemy->HandleGameMessage(&enemy->deactivationEventId, nullptr);
            EXPECT_EQ(enemy->state, ENEMY_STATE_INACTIVE);
        }
        EXPECT_EQ(c->holder, nullptr);
        if (enemy != nullptr && enemy->taskHandle > 0) {
            TaskKill(&enemy->taskHandle);
        }
    }
    TaskResetFreeList();
}

std::uint32_t GroupId(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

// An enemy with a body at the point, hiding from a target behind the wall.
std::unique_ptr<Cenemy1> CoverEnemy(const Vector3 &at, const char *group) {
    auto enemy = std::make_unique<Cenemy1>();
    enemy->position = at;
    enemy->state = ENEMY_STATE_ACTIVE;
    enemy->AttachBody(Cenemy1::FindFreeBodySlot());
    enemy->ResetMovement();
    enemy->targetPoint = {0, 5, 50};
    enemy->coverGroupId = GroupId(group);
    return enemy;
}

CCommandHandler *MakeToCover() {
    fwtest::PacketBuilder b;
    b.Class("tocover").Text(0, "hide").Float(1, 1.0f).Int(2, 0).Float(3, 0.0f);
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    return CEntityFactory::Create("tocover", CCommandPacket(bytes.data(), bytes.size()));
}

// "tocover" on the course: the enemy walks to its group's cover, claims it
// and settles into the crouch cover's posture to fight from it.
TEST_F(CoverTest, ToCoverRunsToItsGroupsCoverClaimsItAndFightsFromIt) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 30.0f);
    cover *c = Make({"G1", 0, 0, 0, 1, 1, 1});
    Make({"G2", 0, -100, 0, 1, 1, 1});
    Tick(128);
    std::unique_ptr<CCommandHandler> hide(MakeToCover());
    ASSERT_NE(hide, nullptr);
    std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -60}, "G1");
    ASSERT_NE(enemy->BodySlot(), nullptr);
    coverAnimations.clear();
    EnemyAnimationPlayed = RecordCoverAnimation;
    SwitchBehaviour(enemy.get(), dynamic_cast<AiBehaviour *>(hide.get()));
    int frame = 0;
    for (; frame < 1500 && !(enemy->coverPoint == c && enemy->inCover); ++frame) {
        Tick(1);
        enemy->Update(FrameTime);
    }
    for (int more = 0; more < 30; ++more) {
        Tick(1);
        enemy->Update(FrameTime);
    }
    EnemyAnimationPlayed = nullptr;
    EXPECT_LT(frame, 1500);
    EXPECT_EQ(c->holder, enemy.get());
    EXPECT_EQ(enemy->coverMode, COVER_SHIELD_HIDDEN);
    EXPECT_LT(std::fabs(enemy->position.z - c->StandPoint()->z), 3.3f);
    EXPECT_NE(std::find(coverAnimations.begin(), coverAnimations.end(), 29), coverAnimations.end());
    if (enemy->taskHandle > 0) {
        TaskKill(&enemy->taskHandle);
    }
    enemy.reset();
    TaskResetFreeList();
}

// Without a cover in its group the enemy reports its behaviour done and
// fires from where it stands.
TEST_F(CoverTest, ToCoverWithoutACoverInItsGroupFiresInPlace) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    Make({"G1", 0, 0, 0, 1, 1, 1});
    Tick(128);
    std::unique_ptr<CCommandHandler> hide(MakeToCover());
    std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -60}, "Nobody");
    enemy->timeSinceHeroSensed = 0.0f;
    coverAnimations.clear();
    EnemyAnimationPlayed = RecordCoverAnimation;
    SwitchBehaviour(enemy.get(), dynamic_cast<AiBehaviour *>(hide.get()));
    for (int frame = 0; frame < 10; ++frame) {
        Tick(1);
        enemy->Update(1.0f / 60.0f);
    }
    EnemyAnimationPlayed = nullptr;
    EXPECT_EQ(EnemyTestAccess::stimulusTime(*enemy)[ENEMY_STIMULUS_BEHAVIOUR_FINISHED], nowMs);
    EXPECT_NE(std::find(coverAnimations.begin(), coverAnimations.end(), 16), coverAnimations.end());
    EXPECT_NEAR(enemy->position.z, -60.0f, 1.0f);
    if (enemy->taskHandle > 0) {
        TaskKill(&enemy->taskHandle);
    }
    enemy.reset();
    TaskResetFreeList();
}

// The group search sees the enemy's own group only; the search of
// "supercover" sees every group.
TEST_F(CoverTest, SupercoverSearchesEveryGroup) {
    cover *block = Make({"Elsewhere", 100, 0, 2, 1, 1, 1});
    Tick(128);
    ASSERT_EQ(block->enabled, 1);
    std::unique_ptr<Cenemy1> enemy = CoverEnemy({60, 0, -60}, "G1");
    enemy->targetPoint = {100, 5, 50};
    CoverQuery query;
    EXPECT_EQ(MoveToBestCover(enemy.get(), enemy->coverGroupId, &query), 1);
    const Vector3 here = enemy->position;
    EXPECT_EQ(SupercoverStep(enemy.get(), &here), 2);
    EXPECT_EQ(enemy->chosenCover, block);
    EXPECT_EQ(enemy->movementStatus, ENEMY_MOVE_PATH);
}

// The first spot around the hero lies at the engage distance, raised 10
// above the ground: beyond the limit, it takes the top score and ends the
// search. A spot behind the wall is pulled in to 6 units before it.
TEST_F(CoverTest, EngageTakesTheFirstSpotBeyondItsDistance) {
    std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -120}, "G1");
    SetHeroModelPosition({0, 0, 100});
    const Vector3 here = enemy->position;
    ASSERT_EQ(EngageFindSpot(enemy.get(), &here, 60.0f), 1);
    // The walk's goal is the spot snapped to the grid's 10-unit points.
    EXPECT_NEAR(enemy->destination.x, -60.0f * std::sin(0.2617994f), 5.0f);
    EXPECT_NEAR(enemy->destination.z, 100.0f - 60.0f * std::cos(0.2617994f), 5.0f);
    Vector3 first = {-60.0f * std::sin(0.2617994f), 0.0f, 100.0f - 60.0f * std::cos(0.2617994f)};
    EXPECT_EQ(EngageSpotScore(&first, 3600.0f), kCoverUnset);
    EXPECT_NEAR(first.y, 10.0f, 1e-4f);
    Vector3 behind = {0, 0, -30};
    EXPECT_NEAR(EngageSpotScore(&behind, 130.0f * 130.0f), 130.0f * 130.0f - 8200.0f, 1.0f);
    ExpectPoint(behind, 0, 10, 10, "pulled in");
}

CCommandHandler *MakeEntity(const char *className, fwtest::PacketBuilder &b) {
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    return CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
}

// A behaviour that only holds the enemy once switched to.
class StayHere : public AiBehaviour {
public:
    explicit StayHere(const char *name) { AiBehaviourSetName(this, name); }
    ~StayHere() { AiBehaviourClearName(this); }
};

// Runs the enemy's updates until done says so or the frames run out: the
// frames it took.
template <class F>
int RunEnemy(Cenemy1 *enemy, int limit, F &&done, void (*tick)(int)) {
    int frame = 0;
    for (; frame < limit && !done(); ++frame) {
        tick(1);
        enemy->Update(FrameTime);
    }
    return frame;
}

// Waypoints 0 and 1 are walked in order (with the wait at 0); waypoint 2 is
// unnamed, so the route ends after 1 even though 3 is named, and the end
// behaviour follows.
TEST_F(CoverTest, PathWalksItsWaypointsAndEndsAtTheFirstUnnamedOne) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    const fwtest::ScopedFrameTime fixedTick(1.0f / 30.0f);
    cover *w0 = Make({"W0", -60, -100, 0, 1, 1, 1});
    cover *w1 = Make({"W1", 60, -100, 0, 1, 1, 1});
    Make({"W3", 0, -180, 0, 1, 1, 1});
    Tick(128);
    StayHere after("afterPath");
    fwtest::PacketBuilder b;
    b.Class("path").Text(0, "route").Text(1, "W0").Float(2, 0.3f).Text(4, "W1").Text(10, "W3").Text(21, "afterPath");
    std::unique_ptr<CCommandHandler> route(MakeEntity("path", b));
    ASSERT_NE(route, nullptr);
    std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -150}, "G1");
    SwitchBehaviour(enemy.get(), dynamic_cast<AiBehaviour *>(route.get()));
    float nearest0 = 1e9f;
    const int frames = RunEnemy(
        enemy.get(), 3000,
        [&] {
            nearest0 = std::fmin(nearest0, (*w0->StandPoint() - enemy->position).LengthSquared());
            return enemy->currentBehaviour == &after;
        },
        [](int n) { CoverTest::TickStatic(n); });
    EXPECT_LT(frames, 3000);
    EXPECT_LT(nearest0, 10.89f);
    EXPECT_LT((*w1->StandPoint() - enemy->position).LengthSquared(), 10.89f);
    EXPECT_EQ(enemy->previousBehaviour, dynamic_cast<AiBehaviour *>(route.get()));
    enemy.reset();
    TaskResetFreeList();
}

// A badly wounded enemy in "engage" runs from the hero when the grid has
// somewhere far from him; an unhurt one closes in on its firing spot.
TEST_F(CoverTest, EngageRunsFromTheHeroOnlyWhenBadlyWounded) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    SetHeroModelPosition({0, 0, 300});
    fwtest::PacketBuilder b;
    b.Class("engage").Text(0, "keep").Float(1, 30.0f).Float(3, 1.0f);
    std::unique_ptr<CCommandHandler> keep(MakeEntity("engage", b));
    ASSERT_NE(keep, nullptr);
    for (bool wounded : {true, false}) {
        SCOPED_TRACE(wounded);
        std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -60}, "G1");
        EnemyTestAccess::damage(*enemy) = wounded ? 1e6f : 0.0f;
        coverAnimations.clear();
        EnemyAnimationPlayed = RecordCoverAnimation;
        SwitchBehaviour(enemy.get(), dynamic_cast<AiBehaviour *>(keep.get()));
        RunEnemy(enemy.get(), 120, [] { return false; }, [](int n) { CoverTest::TickStatic(n); });
        EnemyAnimationPlayed = nullptr;
        // A badly wounded enemy flees on the hurt or the limping run.
        const bool hurtRun = std::any_of(coverAnimations.begin(), coverAnimations.end(),
                                         [](std::int32_t id) { return id == 24 || id == 46; });
        EXPECT_EQ(hurtRun, wounded);
        EXPECT_EQ(enemy->position.z < -70.0f, wounded) << enemy->position.z;
        if (enemy->taskHandle > 0) {
            TaskKill(&enemy->taskHandle);
        }
    }
    TaskResetFreeList();
}

// "panic" runs toward the far corner of the area away from the hero; with
// no area far enough, an unarmed enemy gives up (the ceasefire) and an
// armed one just stops.
TEST_F(CoverTest, PanicRunsFromTheHeroOrGivesUp) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    fwtest::PacketBuilder b;
    b.Class("panic").Text(0, "flee").Text(1, "unused");
    std::unique_ptr<CCommandHandler> flee(MakeEntity("panic", b));
    ASSERT_NE(flee, nullptr);
    const struct {
        float heroZ;
        std::int32_t weaponType;
        bool runs;
        bool surrenders;
    } cases[] = {{300, 0, true, false}, {100, 18, false, true}, {100, 0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heroZ);
        SetHeroModelPosition({0, 0, c.heroZ});
        std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, -60}, "G1");
        EnemyTestAccess::weaponType(*enemy) = c.weaponType;
        coverAnimations.clear();
        EnemyAnimationPlayed = RecordCoverAnimation;
        SwitchBehaviour(enemy.get(), dynamic_cast<AiBehaviour *>(flee.get()));
        RunEnemy(enemy.get(), 90, [] { return false; }, [](int n) { CoverTest::TickStatic(n); });
        EnemyAnimationPlayed = nullptr;
        EXPECT_EQ(enemy->position.z < -70.0f && enemy->position.x > 5.0f, c.runs) << enemy->position.x;
        const bool ceasefire = std::find(coverAnimations.begin(), coverAnimations.end(), 128) != coverAnimations.end();
        EXPECT_EQ(ceasefire, c.surrenders);
        if (enemy->taskHandle > 0) {
            TaskKill(&enemy->taskHandle);
        }
    }
    TaskResetFreeList();
}

// The pet's spot lies 30 ahead of the hero along the view (+z without a
// camera): a walk there from afar, nothing when standing there already or
// when the spot is off the grid.
TEST_F(CoverTest, PlayersPetKeepsAheadOfTheHero) {
    const struct {
        float heroZ, enemyZ;
        int found;
    } cases[] = {{-100, -150, 1}, {-100, -70, 0}, {190, -150, 0}};
    for (const auto &c : cases) {
        SetHeroModelPosition({0, 0, c.heroZ});
        std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, c.enemyZ}, "G1");
        const Vector3 here = enemy->position;
        EXPECT_EQ(PetFindSpot(enemy.get(), &here), c.found) << c.heroZ << " " << c.enemyZ;
        if (c.found != 0) {
            EXPECT_NEAR(enemy->destination.z, c.heroZ + 30.0f, 1e-3f);
            EXPECT_NE(enemy->movementStatus, ENEMY_MOVE_IDLE);
        }
    }
}

// The vault starts only once the enemy stands within 2.5 units of the
// obstacle in its cell; from farther it walks there.
TEST_F(CoverTest, VaultApproachesBeforeItVaults) {
    const struct {
        float z;
        int result;
    } cases[] = {{-2.0f, 0}, {-3.0f, 2}, {-60.0f, 2}};
    const Vector3 obstacle = {0, 0, 0};
    for (const auto &c : cases) {
        std::unique_ptr<Cenemy1> enemy = CoverEnemy({0, 0, c.z}, "G1");
        const Vector3 here = enemy->position;
        EXPECT_EQ(VaultApproach(enemy.get(), &here, &obstacle), c.result) << c.z;
        EXPECT_EQ(enemy->movementStatus == ENEMY_MOVE_IDLE, c.result == 0);
    }
}

// The soak: twenty enemies on the grid, each switched round a ring of
// behaviours every three seconds while the hero walks to and fro, for ten
// minutes of game time in tenth-of-a-second ticks (longer than the game's
// longest, to fit the run in a minute). No position goes NaN, the run ends,
// and no script task uses three quarters of its stack.
TEST_F(CoverTest, TwentyEnemiesFightForTenMinutesWithoutFault) {
    ASSERT_EQ(TaskSystemCreate(kTaskSlotCount, kTaskStackSize), kTaskSlotCount);
    for (int id = 1; id < kTaskSlotCount; ++id) {
        char *low = nullptr;
        char *high = nullptr;
        ASSERT_TRUE(TaskStackRegion(id, &low, &high));
        aitest::PaintRegion(low, high);
    }
    const fwtest::ScopedFrameTime fixedTick(0.1f);
    Make({"G1", 0, 0, 0, 1, 1, 1});
    Make({"G1", 100, -4, 2, 1, 1, 1});
    Make({"G1", -60, -80, 7, 1, 1, 1});
    Make({"G2", -100, -50, 1, 1, 1, 1});
    Make({"P1", -60, -150, 0, 1, 1, 1});
    Make({"P2", 60, -150, 0, 1, 1, 1});
    Tick(128);
    const char *const ring[] = {"s_tocover", "s_engage", "s_supercover", "s_stand", "s_dive", "s_path",
                                "s_panic",   "s_pet",    "s_alert",      "s_timed", "s_roll"};
    std::vector<std::unique_ptr<CCommandHandler>> behaviours;
    {
        fwtest::PacketBuilder b[11];
        b[0].Class("tocover").Text(0, ring[0]).Float(1, 1.0f).Float(3, 0.5f);
        b[1].Class("engage").Text(0, ring[1]).Float(1, 6.0f).Float(3, 1.0f).Float(5, 0.5f).Int(6, 1);
        b[2].Class("supercover").Text(0, ring[2]);
        b[3].Class("standAndShoot").Text(0, ring[3]);
        b[4].Class("diveaway").Text(0, ring[4]).Text(1, ring[0]).Int(3, 1);
        b[5].Class("path").Text(0, ring[5]).Text(1, "P1").Float(2, 0.5f).Text(4, "P2").Int(6, 1).Text(21, ring[3]);
        b[6].Class("panic").Text(0, ring[6]);
        b[7].Class("playersPet").Text(0, ring[7]);
        b[8].Class("alertidle").Text(0, ring[8]).Int(1, 1);
        b[9].Class("timedMetaAI").Text(0, ring[9]).Text(1, ring[8]).Float(2, 2.0f).Text(3, ring[0]);
        b[10].Class("roll").Text(0, ring[10]).Text(1, ring[3]);
        const char *const classes[] = {"tocover", "engage",     "supercover",  "standAndShoot", "diveaway", "path",
                                       "panic",   "playersPet", "alertidle",   "timedMetaAI",   "roll"};
        for (int k = 0; k < 11; ++k) {
            behaviours.emplace_back(MakeEntity(classes[k], b[k]));
            ASSERT_NE(behaviours.back(), nullptr) << classes[k];
        }
    }
    std::vector<std::unique_ptr<Cenemy1>> enemies;
    for (int i = 0; i < 20; ++i) {
        const Vector3 at = {-150.0f + 15.0f * static_cast<float>(i), 0.0f, -40.0f - 6.0f * static_cast<float>(i % 5)};
        enemies.push_back(CoverEnemy(at, i % 4 == 0 ? "G2" : "G1"));
        EnemyTestAccess::enemyIndex(*enemies.back()) = i;
        enemies.back()->alerted = i % 2 == 0;
        EnemyTestAccess::damage(*enemies.back()) = i % 5 == 0 ? 1e6f : 0.0f;
    }
    const int frames = static_cast<int>(600.0f / FrameTime);
    const int switchEvery = static_cast<int>(3.0f / FrameTime);
    int bad = 0;
    for (int frame = 0; frame < frames && bad == 0; ++frame) {
        const float t = static_cast<float>(frame) * FrameTime;
        SetHeroModelPosition({120.0f * std::sin(0.05f * t), 0.0f, 60.0f + 20.0f * std::cos(0.13f * t)});
        if (frame % switchEvery == 0) {
            const int epoch = frame / switchEvery;
            for (int i = 0; i < 20; ++i) {
                Cenemy1 *e = enemies[static_cast<std::size_t>(i)].get();
                e->timeSinceHeroSensed = (i + epoch) % 3 == 0 ? 0.0f : 10.0f;
                SwitchBehaviourById(e, aitest::IdOf(ring[(i + epoch) % 11]));
            }
        }
        Tick(1);
        BalanceActiveEnemies(0);
        for (std::unique_ptr<Cenemy1> &e : enemies) {
            e->TickReactions(FrameTime);
            e->Update(FrameTime);
            const Vector3 &p = e->position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                ADD_FAILURE() << "enemy " << e->Index() << " at a NaN position in frame " << frame;
                ++bad;
            }
        }
    }
    for (std::unique_ptr<Cenemy1> &e : enemies) {
        if (e->taskHandle > 0) {
            TaskKill(&e->taskHandle);
        }
    }
    for (int id = 1; id < kTaskSlotCount; ++id) {
        char *low = nullptr;
        char *high = nullptr;
        ASSERT_TRUE(TaskStackRegion(id, &low, &high));
        EXPECT_LT(aitest::RegionUsed(low, high), 0.75f) << "task " << id;
    }
    enemies.clear();
    behaviours.clear();
    TaskResetFreeList();
}

} // namespace
