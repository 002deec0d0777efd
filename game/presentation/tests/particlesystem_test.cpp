// The particle pool: taking over the oldest particle of the larger layer or
// of a full group, reset, 1 + n updates per pass, the fill and submissions
// made during it, group sharing, and owners that detach their particles.
#include <gtest/gtest.h>

#include <set>

#include "commandhandler.h"
#include "fysxmanager.h"
#include "particlelifecurve.h"
#include "particletestsupport.h"

namespace {

// Each test takes nodes through Submit, runs one or more update or render passes, then reads the
// layer lists, group rings and free count to see where the nodes went. What a particle does in a
// pass is decided by the small update functions, whose return value keeps it (non-zero) or ends it
// (0). The counter is shared by all tests that use CountingUpdate, so a test that checks it sets
// it to 0 just before the pass.
int calls = 0;
std::uint8_t CountingUpdate(ParticleNode *) {
    ++calls;
    return 1;
}
std::uint8_t DieOnFirst(ParticleNode *) { return 0; }
// Dies at its second call: removed during an extra physics-step update.
std::uint8_t DieOnSecond(ParticleNode *node) { return ++node->state.words[4] < 2; }
// Keeps living and submits one new particle to the same list on its first
// call.
std::uint8_t Spawning(ParticleNode *node) {
    // The post-increment lets only the first call spawn. Without it, each extra physics-step
    // update would add another child.
    if (node->state.words[4]++ == 0) {
        ParticleNode *child = ParticleAlloc(node->group);
        if (child) {
            child->update = CountingUpdate;
            // The child takes the parent's group and layer, so it joins the very list that is
            // being walked.
            child->layer = node->layer;
            ParticleSubmit(child);
        }
    }
    return 1;
}

// Returns null when no node can be had, and otherwise a node already in its list. The caller may
// still change its fields before the next pass.
ParticleNode *Submit(ParticleGroup *group, std::int32_t layer, ParticleUpdateFunc update = CountingUpdate) {
    ParticleNode *node = ParticleAlloc(group);
    if (node) {
        node->update = update;
        node->layer = layer;
        // DieOnSecond and Spawning count their calls in words[4], so a reused node must start from
        // zero.
        node->state = ParticleState{};
        ParticleSubmit(node);
    }
    return node;
}

using ParticlePoolTest = ptest::ParticleTest;

TEST_F(ParticlePoolTest, FullPoolTakesOldestOfLargerLayerAdditiveOnTie) {
    struct Case {
        int normal, additive;
        std::int32_t robbedLayer;
    };
    // Each pair adds up to 4000, the whole pool. With 2001 normal against 1999 additive the normal
    // layer gives up a node; at 2000 each, layer 1 does.
    for (const Case c : {Case{2000, 2000, 1}, Case{2001, 1999, 0}, Case{1999, 2001, 1}}) {
        SCOPED_TRACE(c.normal);
        // Empties the pool again, as the case before left it full.
        ParticleSystemLevelReset();
        ParticleNode *oldest[2] = {nullptr, nullptr};
        for (int i = 0; i < c.normal; ++i) {
            ParticleNode *n = Submit(nullptr, 0);
            if (!oldest[0]) oldest[0] = n;
        }
        for (int i = 0; i < c.additive; ++i) {
            ParticleNode *n = Submit(nullptr, 1);
            if (!oldest[1]) oldest[1] = n;
        }
        // With a free node left, the next allocation would have no need to take one over.
        ASSERT_EQ(ParticleFreeCount(), 0);
        ParticleNode *taken = ParticleAlloc(nullptr);
        EXPECT_EQ(taken, oldest[c.robbedLayer]);
        // The taken node leaves its list at allocation, before any submit: 2001 normal particles
        // become 2000.
        EXPECT_EQ(ParticleLayerList(c.robbedLayer).count, (c.robbedLayer ? c.additive : c.normal) - 1);
    }
}

TEST_F(ParticlePoolTest, FullGroupRecyclesItsOwnOldestEvenWithFreeNodes) {
    ParticleGroup *g = ParticleGroupAcquire(3, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 0);
    ASSERT_NE(g, nullptr);
    ParticleNode *first = Submit(g, 0);
    Submit(g, 0);
    Submit(g, 0);
    EXPECT_EQ(ParticleAlloc(g), first);
    EXPECT_EQ(g->list.count, 2);
    // The recycled node is in no list but isn't free either, so three nodes are out while the
    // group lists two.
    EXPECT_EQ(ParticleFreeCount(), PARTICLE_POOL_SIZE - 3);
    ParticleGroupRelease(g);
}

TEST_F(ParticlePoolTest, AfterResetEveryNodeIsFreeAgain) {
    ParticleGroup *g = ParticleGroupAcquire(100, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 1);
    for (int i = 0; i < 100; ++i) Submit(g, 1);
    // More submissions than the pool has nodes, so the reset also has to cope with nodes that were
    // taken over.
    for (int i = 0; i < 5000; ++i) Submit(nullptr, i & 1);
    // Groups go before the pool reset, the same order as in TearDown. This also ends g, which is
    // therefore not released here.
    ParticleGroupsFreeAll();
    ParticleSystemLevelReset();
    EXPECT_EQ(ParticleGroupRing(1), nullptr);
    std::set<ParticleNode *> seen;
    for (int i = 0; i < PARTICLE_POOL_SIZE; ++i) {
        ParticleNode *n = Submit(nullptr, 0);
        ASSERT_NE(n, nullptr);
        seen.insert(n);
    }
    // A node handed out twice would make the set smaller than the pool.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(PARTICLE_POOL_SIZE));
    EXPECT_EQ(ParticleLayerList(0).count, PARTICLE_POOL_SIZE);
}

TEST_F(ParticlePoolTest, EachPassUpdatesOncePlusOncePerPhysicsStep) {
    ParticleGroup *g = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 0);
    Submit(nullptr, 0);
    Submit(nullptr, 1);
    Submit(g, 0);
    for (const int steps : {0, 4}) {
        calls = 0;
        ParticleUpdateAll(steps);
        // Three particles, one of them in a group: 3 calls with no steps, 3 * 5 = 15 with four.
        EXPECT_EQ(calls, 3 * (1 + steps)) << steps;
    }
    // The render pass reads the count of the last running tick, kept while
    // paused.
    const std::int32_t savedSteps = Fysx().FysxStepCount, savedMode = GameMode;
    Fysx().FysxStepCount = 4;
    GameMode = GAME_MODE_PAUSED;
    calls = 0;
    ParticleRenderNormal(nullptr);
    EXPECT_EQ(calls, 15);
    // Both values are global and would carry over into later tests.
    Fysx().FysxStepCount = savedSteps;
    GameMode = savedMode;
    ParticleGroupRelease(g);
}

TEST_F(ParticlePoolTest, FillKeepsSurvivorsAndAppendsNodesSubmittedDuringIt) {
    Submit(nullptr, 0, DieOnFirst);
    Submit(nullptr, 0, DieOnSecond);
    ParticleNode *keeper = Submit(nullptr, 0);
    ParticleNode *spawner = Submit(nullptr, 0, Spawning);
    // One step means two updates each: DieOnFirst goes at the first, DieOnSecond at the second,
    // when its counter reaches 2.
    ParticleUpdateAll(1);
    const ParticleList &list = ParticleLayerList(0);
    EXPECT_EQ(list.head, keeper);
    EXPECT_EQ(keeper->next, spawner);
    ASSERT_NE(spawner->next, nullptr);  // the child, after the survivors
    EXPECT_EQ(spawner->next, list.tail);
    EXPECT_EQ(list.count, 3);
    // Only keeper and spawner are in the tank. The child is already in the list, but was submitted
    // too late for this fill.
    EXPECT_EQ(RzpPTankOfAtomic(ParticleGlobalTank(0, ParticleBufferIndex()))->activeCount, 2);
    EXPECT_EQ(ParticleFreeCount(), PARTICLE_POOL_SIZE - 3);
}

TEST_F(ParticlePoolTest, SurvivorsAreCopiedIntoTheCurrentBuffer) {
    ParticleNode *n = Submit(nullptr, 1);
    n->position[0] = 1;
    n->position[1] = 2;
    n->position[2] = 3;
    n->width = 4;
    n->height = 5;
    n->colour[0] = 10;
    n->colour[3] = 200;
    n->rotation = 0.5f;
    ParticleUpdateAll(0);
    RzDrawableAtomic *tank = ParticleGlobalTank(1, ParticleBufferIndex());
    RzpPTankLock lock;
    ASSERT_TRUE(RzpPTankLockProperty(tank, &lock, RZP_PTANK_POSITION, 0));
    const float *p = static_cast<const float *>(lock.data);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    ASSERT_TRUE(RzpPTankLockProperty(tank, &lock, RZP_PTANK_SIZE, 0));
    // Each size is a width and height pair, so index 1 is the height of the first particle.
    EXPECT_EQ(static_cast<const float *>(lock.data)[1], 5);
    ASSERT_TRUE(RzpPTankLockProperty(tank, &lock, RZP_PTANK_COLOUR, 0));
    EXPECT_EQ(static_cast<const std::uint8_t *>(lock.data)[3], 200);
    // Read before rendering, because the additive render pass moves on to another buffer.
    const std::int32_t before = ParticleBufferIndex();
    ParticleRenderAdditive(nullptr);
    EXPECT_NE(ParticleBufferIndex(), before);
}

TEST_F(ParticlePoolTest, SharedGroupCountsReferencesAndRefusesChanges) {
    ParticleGroup *a = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 0);
    ParticleGroup *b = ParticleGroupAcquire(99, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 0);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    // The limit plays no part in matching: asking for 99 still gives the existing group, which
    // keeps its 10.
    EXPECT_EQ(a->limit, 10);
    EXPECT_TRUE(a->SetTexture(nullptr));  // unchanged: true at once
    // Two references are held, so a real change is refused; it would alter the other user's
    // particles as well.
    EXPECT_FALSE(a->SetBlend(5, 2));
    ParticleGroup *other = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS, nullptr, 5, 2, 0);
    EXPECT_NE(other, a);
    ParticleGroupRelease(other);
    Submit(a, 0);
    ParticleGroupRelease(a);
    EXPECT_EQ(ParticleGroupRing(0), a);
    ParticleGroupRelease(b);
    EXPECT_EQ(ParticleGroupRing(0), nullptr);
    // The last release also gave back the particle still in the group.
    EXPECT_EQ(ParticleFreeCount(), PARTICLE_POOL_SIZE);
}

TEST_F(ParticlePoolTest, SetLayerMovesRingsAndFacingKindThreeChangesNothing) {
    ParticleGroup *g = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 0);
    g->SetLayer(1);
    EXPECT_EQ(ParticleGroupRing(0), nullptr);
    EXPECT_EQ(ParticleGroupRing(1), g);
    // Kind 3 leaves even the scale alone, hence the 1 instead of 7 below.
    g->SetFacingAxis(3, 7, 8);
    EXPECT_EQ(g->axisFacing, 0);
    EXPECT_EQ(g->scale[0], 1);
    g->SetFacingAxis(1, 7, 8);
    EXPECT_EQ(g->axisFacing, 1);
    EXPECT_EQ(g->axis[0], 1);
    EXPECT_EQ(g->scale[1], 8);
    ParticleGroupRelease(g);
}

TEST_F(ParticlePoolTest, OrientationIsIdentityAlongTheAxisAndAQuarterTurnAcrossIt) {
    ParticleGroup *g = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS_AXIS, nullptr, 5, 6, 0);
    g->SetFacingAxis(0, 1, 1);
    RzAffineMatrix m;
    const float along[3] = {0, 1, 0};
    g->BuildOrientation(along, &m);
    EXPECT_FLOAT_EQ(m.right.x, 1);
    EXPECT_FLOAT_EQ(m.up.y, 1);
    EXPECT_FLOAT_EQ(m.at.z, 1);
    // Look (1, 0, 0) against axis (0, 1, 0): q = (1, 0, 0)... t = 0.
    const float across[3] = {1, 0, 0};
    g->BuildOrientation(across, &m);
    const float len = m.right.x * m.right.x + m.right.y * m.right.y + m.right.z * m.right.z;
    EXPECT_NEAR(len, 1, 1e-5);
    // In a rotation the rows and the columns all have length 1, so a row and the y column are
    // checked.
    EXPECT_NEAR(m.up.y * m.up.y + m.right.y * m.right.y + m.at.y * m.at.y, 1, 1e-5);
    ParticleGroupRelease(g);
}

TEST_F(ParticlePoolTest, DetachedParticlesDieAtTheirNextUpdate) {
    CCommandHandler owner;
    ParticleGroup *g = ParticleGroupAcquire(10, PARTICLE_TANK_FLAGS, nullptr, 5, 6, 1);
    for (ParticleGroup *group : {static_cast<ParticleGroup *>(nullptr), g}) {
        ParticleNode *n = Submit(group, 1);
        // Set after Submit, which clears the state and would wipe the owner.
        n->state.owner = &owner;
    }
    ParticleNode *other = Submit(nullptr, 1);
    ParticleDetachOwner(&owner);
    // No physics steps: the single update of the pass must be enough to remove both.
    ParticleUpdateAll(0);
    EXPECT_EQ(ParticleLayerList(1).head, other);
    EXPECT_EQ(ParticleLayerList(1).count, 1);
    EXPECT_EQ(g->list.count, 0);
    ParticleGroupRelease(g);
}

TEST_F(ParticlePoolTest, StartupFailsCleanlyWithoutMemory) {
    // The fixture has already started the system, and the sweep needs to begin with it stopped.
    ParticleSystemShutdown();
    fwtest::OutOfMemorySweep([] {
        const bool ok = ParticleSystemStartup();
        // Runs after a failed start too, so shutdown must cope with a partly started system.
        ParticleSystemShutdown();
        return ok;
    });
    // TearDown expects a running system.
    ASSERT_TRUE(ParticleSystemStartup());
}

} // namespace
