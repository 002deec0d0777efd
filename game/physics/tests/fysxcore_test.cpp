// The physics core: stepping at 1/60 s, the quadtree, deletion during a
// walk, handles of deleted bodies and the manager's commands.
#include <gtest/gtest.h>

#include <vector>

#include "commandpacket.h"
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
        // Comes last because no member may be touched once the body is deleted.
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
    // The accumulator is global, so time left over from one test would otherwise add steps to the
    // next.
    void SetUp() override { FysxStepAccumulator = 0.0f; }
    void TearDown() override {
        // The tree is cleared before the bodies it links are deleted. DeleteAll frees what is
        // still listed, so a body left there must have come from new. The handle count then shows
        // that none was leaked.
        FysxQuadRoot.Clear();
        for (FysxList *list : FysxAllLists) {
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
        CountingBody fixed(&FysxStaticList, &staticSteps);
        CountingBody moving(&FysxSimplexList, &simplexSteps);
        // Without this the second case would start with the remainder of the first.
        FysxStepAccumulator = 0.0f;
        FysxManager::RunTick(c.frameTime);
        EXPECT_EQ(FysxStepCount, c.steps);
        EXPECT_EQ(simplexSteps, c.steps);
        // Static bodies are stepped once a tick, however many 1/60 s steps the tick holds.
        EXPECT_EQ(staticSteps, 1);
        EXPECT_GE(FysxStepAccumulator, 0.0f);
        EXPECT_LT(FysxStepAccumulator, c.remainderBelow);
    }
}

TEST_F(FysxCoreTest, AShortFirstTickStepsOnlyStaticAndProxyClumps) {
    int counts[3] = {0, 0, 0};
    CountingBody fixed(&FysxStaticList, &counts[0]);
    CountingBody proxy(&FysxProxyClumpList, &counts[1]);
    CountingBody glass(&FysxGlassList, &counts[2]);
    // A tick of 0.01 s is shorter than one step of about 0.0167 s, so no full step runs and the
    // time waits in the accumulator for the next tick.
    FysxManager::RunTick(0.01f);
    EXPECT_EQ(FysxStepCount, 0);
    EXPECT_EQ(FysxLastStep, 1);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 0);
    EXPECT_FLOAT_EQ(FysxStepAccumulator, 0.01f);
}

TEST_F(FysxCoreTest, ABodyDeletingItselfInItsStepBreaksNoWalk) {
    int steps = 0;
    new CountingBody(&FysxSimplexList, &steps);
    // The doomed body stands between two others, so the walk must be able to go on after the
    // current body has vanished: three steps run and two bodies remain.
    CountingBody *doomed = new CountingBody(&FysxSimplexList, &steps);
    doomed->deleteSelf = true;
    new CountingBody(&FysxSimplexList, &steps);
    FysxSimplexList.StepAll();
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(FysxSimplexList.Count(), 2u);
}

TEST_F(FysxCoreTest, ADeletedBodyNeverReadsAsAlive) {
    CountingBody *body = new CountingBody(&FysxSimplexList);
    const FysxHandle handle = body->Handle();
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), &body->matrix);
    // A held body still exists, but its matrix is no longer given out; the check after the delete
    // covers a body that is really gone.
    body->holdCount = 1;
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), nullptr);
    delete body;
    // A new body (perhaps at the same address) does not revive the handle.
    CountingBody *next = new CountingBody(&FysxSimplexList);
    EXPECT_EQ(FysxObject::FromHandle(handle), nullptr);
    EXPECT_EQ(FysxObject::GetMatrixIfAlive(handle), nullptr);
    EXPECT_EQ(FysxObject::FromHandle(next->Handle()), next);
    delete next;
}

TEST_F(FysxCoreTest, CollidersDescendToTheSmallestNodeThatHoldsThem) {
    FysxQuadRoot.SetBounds(0, 0, 1000, 1000);
    CountingBody small(&FysxStaticList);
    // The sphere spans 90 to 110 on both axes. Halving 1000 three times gives a node of 125 that
    // still holds it, well within the 200 allowed below.
    small.bounds = {{100, 0, 100}, 10};
    FysxQuadRoot.Link(&small);
    small.UpdateInTree();
    ASSERT_NE(small.node, nullptr);
    EXPECT_NE(small.node, &FysxQuadRoot);
    EXPECT_LE(small.node->maxX - small.node->minX, 200.0f);
    EXPECT_TRUE(small.node->ContainsSphere(small.bounds.centre, 10));

    CountingBody straddler(&FysxStaticList);
    // Spanning 490 to 510, it crosses the root's middle at 500, so no quarter can hold it and it
    // stays at the root.
    straddler.bounds = {{500, 0, 500}, 10};
    FysxQuadRoot.Link(&straddler);
    straddler.UpdateInTree();
    EXPECT_EQ(straddler.node, &FysxQuadRoot);

    // Moved to the far corner, the small one climbs and descends again.
    small.bounds.centre = {900, 0, 900};
    small.UpdateInTree();
    EXPECT_TRUE(small.node->ContainsSphere(small.bounds.centre, 10));
    EXPECT_GE(small.node->minX, 500.0f);
}

class FysxManagerTest : public fwtest::FrameworkTest {};

TEST_F(FysxManagerTest, CommandsSetTheTuningAndRunTickSteps) {
    fwtest::PacketBuilder packet;
    const float g = 9.8f, damping = 0.25f;
    const std::uint32_t restSteps = 7;
    packet.Class("FysxManager").Entry(0, &g, 4).Entry(2, &damping, 4).Entry(4, &restSteps, 4).Entry(9, &g, 4).End();
    FysxManager *manager = new FysxManager(CCommandPacket(packet.Bytes().data(), packet.Bytes().size()));
    // The value 9.8 is stored as -98, ten times as large and pointing down. One step's share is
    // -98 / 3600, about -0.0272, as for a distance over (1/60 s) squared.
    EXPECT_FLOAT_EQ(FysxGravity, -98.0f);
    EXPECT_NEAR(FysxGravityStep, -0.0272f, 1e-4f);
    EXPECT_FLOAT_EQ(FysxSimplexDamping, 0.25f);
    EXPECT_EQ(FysxSimplexRestSteps, 7u);
    EXPECT_TRUE(FysxManagerPresent);

    int steps = 0;
    CountingBody *body = new CountingBody(&FysxSimplexList, &steps);
    std::uint32_t runTick = 0;
    GameEventIdFromName(&runTick, "RunTick");
    // This fixture doesn't derive from FysxCoreTest, so the accumulator has to be cleared by hand.
    // The 1/30 s frame then makes exactly two steps.
    FysxStepAccumulator = 0.0f;
    FrameTime = 1.0f / 30.0f;
    SendGameEvent(&runTick, nullptr);
    EXPECT_EQ(steps, 2);
    delete body;
    delete manager;
    EXPECT_FALSE(FysxManagerPresent);
    // These globals outlive the manager and the fixture shown here doesn't reset them, so the test
    // puts them back itself.
    FysxSimplexDamping = 0.0f;
    FysxSimplexRestSteps = 0;
    FrameTime = kFysxStep;
}

} // namespace
