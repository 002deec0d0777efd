// The physics core: stepping at 1/60 s, the quadtree, deletion during a
// walk, handles of deleted bodies and the manager's commands.
#include <gtest/gtest.h>

#include <vector>

#include "baworld.h"
#include "bulletmessage.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "fysxcollider.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxquadnode.h"
#include "frameloop.h"
#include "gameevents.h"
#include "plcore/bamatrix.h"

namespace {

// A body that counts its steps and may delete itself in one.
class CountingBody : public FysxCollider {
public:
    explicit CountingBody(FysxList *list, int *steps = nullptr) : FysxCollider(list), steps_(steps) { state = 2; }
    void Step() override {
        if (steps_) {
            ++*steps_;
        }
        if (deleteSelf) {
            delete this;
        }
    }
    void PlaceAt(const RzAffineMatrix *) override {}
    RzAffineMatrix *GetMatrix() override { return &matrix; }
    bool deleteSelf = false;
    RzAffineMatrix matrix{};

private:
    int *steps_;
};

class FysxCoreTest : public ::testing::Test {
protected:
    void SetUp() override { Fysx().stepAccumulator = 0.0f; }
    void TearDown() override {
        Fysx().quadRoot.Clear();
        // Back to the empty bounds it starts with: within bounds a case gave
        // it, a later test's bodies would make nodes that outlive that test.
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
        for (FysxList *list : Fysx().lists) {
            list->DeleteAll();
        }
        EXPECT_EQ(FysxLiveHandleCount(), 0);
    }
};

TEST_F(FysxCoreTest, FrameTimeBecomesAtMostFourSteps) {
    struct Case {
        float frameTime;
        int steps;
        float remainderBelow;
    } cases[] = {
        {1.0f / 15.0f, 4, 1e-4f},  // 4 steps, nothing left
        {0.1f, 4, kFysxStep},      // 6 steps' worth: 2 dropped, the remainder kept
    };
    for (const Case &c : cases) {
        int staticSteps = 0, simplexSteps = 0;
        CountingBody fixed(&Fysx().staticList, &staticSteps);
        CountingBody moving(&Fysx().simplexList, &simplexSteps);
        Fysx().stepAccumulator = 0.0f;
        FysxManager::RunTick(c.frameTime);
        EXPECT_EQ(Fysx().FysxStepCount, c.steps);
        EXPECT_EQ(simplexSteps, c.steps);
        EXPECT_EQ(staticSteps, 1);
        EXPECT_GE(Fysx().stepAccumulator, 0.0f);
        EXPECT_LT(Fysx().stepAccumulator, c.remainderBelow);
    }
}

TEST_F(FysxCoreTest, AShortFirstTickStepsOnlyStaticAndProxyClumps) {
    int counts[3] = {0, 0, 0};
    CountingBody fixed(&Fysx().staticList, &counts[0]);
    CountingBody proxy(&Fysx().proxyClumpList, &counts[1]);
    CountingBody glass(&Fysx().glassList, &counts[2]);
    FysxManager::RunTick(0.01f);
    EXPECT_EQ(Fysx().FysxStepCount, 0);
    EXPECT_EQ(Fysx().FysxLastStep, 1);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 0);
    EXPECT_FLOAT_EQ(Fysx().stepAccumulator, 0.01f);
}

TEST_F(FysxCoreTest, ABodyDeletingItselfInItsStepBreaksNoWalk) {
    int steps = 0;
    new CountingBody(&Fysx().simplexList, &steps);
    CountingBody *doomed = new CountingBody(&Fysx().simplexList, &steps);
    doomed->deleteSelf = true;
    new CountingBody(&Fysx().simplexList, &steps);
    Fysx().simplexList.StepAll();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Fysx().simplexList.Count(), 2u);
}

TEST_F(FysxCoreTest, ADeletedBodyNeverReadsAsAlive) {
    CountingBody *body = new CountingBody(&Fysx().simplexList);
    const FysxHandle handle = body->Handle();
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), &body->matrix);
    body->holdCount = 1;
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), nullptr);
    delete body;
    // A new body (perhaps at the same address) does not revive the handle.
    CountingBody *next = new CountingBody(&Fysx().simplexList);
    EXPECT_EQ(FysxObject::FromHandle(handle), nullptr);
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), nullptr);
    EXPECT_EQ(FysxObject::FromHandle(next->Handle()), next);
    delete next;
}

TEST_F(FysxCoreTest, CollidersDescendToTheSmallestNodeThatHoldsThem) {
    Fysx().quadRoot.SetBounds(0, 0, 1000, 1000);
    CountingBody small(&Fysx().staticList);
    small.bounds = {{100, 0, 100}, 10};
    Fysx().quadRoot.Link(&small);
    small.UpdateInTree();
    ASSERT_NE(small.node, nullptr);
    EXPECT_NE(small.node, &Fysx().quadRoot);
    EXPECT_LE(small.node->maxX - small.node->minX, 200.0f);
    EXPECT_TRUE(small.node->ContainsSphere(small.bounds.centre, 10));

    CountingBody straddler(&Fysx().staticList);
    straddler.bounds = {{500, 0, 500}, 10};
    Fysx().quadRoot.Link(&straddler);
    straddler.UpdateInTree();
    EXPECT_EQ(straddler.node, &Fysx().quadRoot);

    // Moved to the far corner, the small one climbs and descends again.
    small.bounds.centre = {900, 0, 900};
    small.UpdateInTree();
    EXPECT_TRUE(small.node->ContainsSphere(small.bounds.centre, 10));
    EXPECT_GE(small.node->minX, 500.0f);
}

// A body that counts the blasts that reach it and, asked, may switch
// another body on (as a breakable shows its next stage).
class BlastCounter : public CountingBody {
public:
    BlastCounter(const Vector3 &centre, bool on) : CountingBody(&Fysx().staticList) {
        state = on ? 2 : 0;
        bounds = {centre, 10};
        Fysx().quadRoot.Link(this);
        UpdateInTree();
    }
    int TestBulletMessage(BulletMessage *) override {
        ++asked;
        if (switchOn) {
            switchOn->SetState(2);
        }
        return 1;
    }
    int asked = 0;
    FysxObject *switchOn = nullptr;
};

// A body that one blast walk switches on, in a node the walk enters later,
// is not asked by that walk; the next walk asks every body once.
TEST_F(FysxCoreTest, ABlastWalkAsksOnlyTheBodiesThatWereOnWhenItBegan) {
    Fysx().quadRoot.SetBounds(0, 0, 1000, 1000);
    BlastCounter shown({100, 0, 100}, true);
    BlastCounter next({900, 0, 900}, false);
    shown.switchOn = &next;
    ASSERT_NE(shown.node, next.node);
    BulletMessage blast = {};
    blast.start = {500, 0, 500};
    blast.end = {800, 0, 0};  // the radius
    blast.kind = BULLET_KIND_SPHERE;
    blast.sphere = 1;
    blast.live = 1;
    EXPECT_EQ(Fysx().quadRoot.TestBulletMessage(&blast), 1);
    EXPECT_EQ(shown.asked, 1);
    EXPECT_EQ(next.asked, 0) << "switched on by this walk's own answer";
    EXPECT_EQ(Fysx().blastWalkUnderWay, 0u);
    EXPECT_EQ(Fysx().quadRoot.TestBulletMessage(&blast), 1);
    EXPECT_EQ(shown.asked, 2);
    EXPECT_EQ(next.asked, 1);
}

class FysxManagerTest : public fwtest::FrameworkTest {};

// A level's objects are placed before its world sets the tree's bounds;
// they then go down to the nodes of this level's bounds, as in the first
// level of the program, whatever level came before.
TEST_F(FysxManagerTest, ALevelsTreeIsBuiltForItsOwnBounds) {
    RzBspWorld world = {};
    auto level = [&world](float low, float high, const Vector3 &at) {
        FysxManager *manager = new FysxManager();
        BlastCounter placed(at, true);
        world.box.minimum = {low, 0.0f, low};
        world.box.maximum = {high, 10.0f, high};
        FysxSetQuadTreeBounds(&world);
        const FysxQuadNode *node = placed.node;
        const float corner[4] = {node->minX, node->minZ, node->maxX, node->maxZ};
        delete manager;
        EXPECT_EQ(placed.node, nullptr);
        return std::vector<float>(corner, corner + 4);
    };
    const std::vector<float> alone = {0.0f, 0.0f, 125.0f, 125.0f};
    EXPECT_EQ(level(0.0f, 1000.0f, {100, 0, 100}), alone);
    EXPECT_EQ(level(-300.0f, 700.0f, {100, 0, 100}), (std::vector<float>{75.0f, 75.0f, 200.0f, 200.0f}));
    EXPECT_EQ(level(0.0f, 1000.0f, {100, 0, 100}), alone) << "not in nodes of the level before";
    EXPECT_EQ(Fysx().quadRoot.maxX, 0.0f);
}

TEST_F(FysxManagerTest, CommandsSetTheTuningAndRunTickSteps) {
    fwtest::PacketBuilder packet;
    const float g = 9.8f, damping = 0.25f;
    const std::uint32_t restSteps = 7;
    packet.Class("FysxManager").Entry(0, &g, 4).Entry(2, &damping, 4).Entry(4, &restSteps, 4).Entry(9, &g, 4).End();
    CCommandHandler *manager =
        CEntityFactory::Create("FysxManager", CCommandPacket(packet.Bytes().data(), packet.Bytes().size()));
    ASSERT_NE(manager, nullptr);
    EXPECT_FLOAT_EQ(Fysx().FysxGravity, -98.0f);
    EXPECT_NEAR(Fysx().FysxGravityStep, -0.0272f, 1e-4f);
    EXPECT_FLOAT_EQ(Fysx().simplexDamping, 0.25f);
    EXPECT_EQ(Fysx().simplexRestSteps, 7u);
    EXPECT_TRUE(Fysx().managerPresent);

    int steps = 0;
    CountingBody *body = new CountingBody(&Fysx().simplexList, &steps);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    Fysx().stepAccumulator = 0.0f;
    FrameTime = 1.0f / 30.0f;
    SendGameEvent(&runTick, nullptr);
    EXPECT_EQ(steps, 2);
    delete body;
    delete manager;
    EXPECT_FALSE(Fysx().managerPresent);
    Fysx().simplexDamping = 0.0f;
    Fysx().simplexRestSteps = 0;
    FrameTime = kFysxStep;
}

} // namespace
