// Level resources ("TORVO_LEVEL"): one record per resource with its own
// world, collision world, clumps and texture dictionary; chunks that lie end
// the load.
#include <gtest/gtest.h>

#include <vector>

#include "collisionworld.h"
#include "baclump.h"
#include "bageomet.h"
#include "batexdict.h"
#include "baworld.h"
#include "baworobj.h"
#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "engineobjecthandler.h"
#include "font.h"
#include "fxchunk.h"
#include "rzt2d.h"
#include "frameloop.h"
#include "fysxstate.h"
#include "fwtestfixture.h"
#include "levelobjectstest.h"
#include "fxclump.h"
#include "fxgametexdict.h"
#include "fxmaestro.h"
#include "fxworld.h"
#include "leveltexturedictionaries.h"
#include "maestro.h"
#include "levelresourcehandler.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "rzpcollis.h"
#include "rzt2danim.h"
#include "plcore/bastream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

class LevelResourceTest : public fwtest::LevelObjectsTest {
protected:
    // The level's surfaces are laid on its world through the collision
    // plug-in, which the game's engine always has.
    void Attach() override {
        LevelObjectsTest::Attach();
        ASSERT_TRUE(RzpCollisAttach());
    }
    // A level's world gives the physics quad tree its bounds: back to the
    // empty ones, or a later test's bodies would make nodes that outlive it.
    void TearDown() override {
        Fysx().quadRoot.Clear();
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
        LevelObjectsTest::TearDown();
    }
    static TorvoLevelResource *Level(const char *id) {
        return static_cast<TorvoLevelResource *>(FindResourceById(id, nullptr, nullptr, nullptr));
    }
};

TEST_F(LevelResourceTest, TwoLevelResourcesKeepTheirOwnObjects) {
    std::vector<Bytes> first = {Textures(), World()};
    for (int i = 0; i < 20; ++i) {
        first.push_back(Clump());  // past any fixed number of slots
    }
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("first", "L1", "TORVO_LEVEL", Join(first)))
             .Chunk(0x716, EmbeddedPayload("second", "L2", "TORVO_LEVEL",
                                           Join({World(0x4C430002), Clump(), World(), ChunkBuilder().Chunk(0x1234, {1, 2}).Get(),
                                                 Clump()})))
             .Get());
    TorvoLevelResource *one = Level("L1");
    TorvoLevelResource *two = Level("L2");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one, two);
    EXPECT_EQ(one->clumpCount, 20);
    EXPECT_EQ(two->clumpCount, 2);  // the second world chunk was skipped, the clump after it read
    ASSERT_NE(one->world, nullptr);
    ASSERT_NE(two->world, nullptr);
    EXPECT_NE(one->world, two->world);
    EXPECT_EQ(RzClumpModelOwningWorld(one->clumps[19]), one->world);
    EXPECT_EQ(RzClumpModelOwningWorld(two->clumps[1]), two->world);
    ASSERT_NE(one->textures, nullptr);
    EXPECT_NE(RzTextureDictionaryLookup(one->textures, "ground"), nullptr);
    EXPECT_EQ(two->textures, nullptr);
    EXPECT_EQ(CountLevelTextureDictionaries(), 0u);
    FreeUnlockedResources();
    EXPECT_EQ(FirstResource(), nullptr);
    EXPECT_EQ(CountLevelTextureDictionaries(), 1u);  // deleted with the level
}

TEST_F(LevelResourceTest, ACollisionWorldAloneServesAsTheLevelWorld) {
    Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("lvl", "L", "TORVO_LEVEL", World(0x4C430003))).Get());
    TorvoLevelResource *level = Level("L");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->collisionWorld, nullptr);
    EXPECT_EQ(level->world, level->collisionWorld);
    EXPECT_EQ(Collision().CollisionWorld, level->collisionWorld);
    MainWorld = level->world;
    FreeUnlockedResources();  // deleted once, though it is both
    EXPECT_EQ(Collision().CollisionWorld, nullptr);
    EXPECT_EQ(MainWorld, nullptr);
}

TEST_F(LevelResourceTest, AChunkClaimingMoreThanIsLeftEndsTheLoad) {
    Bytes lying = Clump();
    RzStoreLE32(lying.data() + 4, 0x7FFFFFF0u);
    Bytes cut = Clump();
    cut.resize(cut.size() - 6);
    RzStoreLE32(cut.data() + 4, static_cast<RzUInt32>(cut.size() - 12));
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("a", "A", "TORVO_LEVEL", Join({World(), Clump(), lying, Clump()})))
             .Chunk(0x716, EmbeddedPayload("b", "B", "TORVO_LEVEL", Join({World(), cut, Clump()})))
             .Get());
    ASSERT_NE(Level("A"), nullptr);
    EXPECT_NE(Level("A")->world, nullptr);
    EXPECT_EQ(Level("A")->clumpCount, 1);
    ASSERT_NE(Level("B"), nullptr);
    EXPECT_EQ(Level("B")->clumpCount, 0);  // a chunk that cannot be read ends it too
}

TEST_F(LevelResourceTest, OutOfMemoryWhileLoadingALevelLeavesNothing) {
    const Bytes bytes =
        ChunkBuilder()
            .Chunk(0x716, EmbeddedPayload("lvl", "L", "TORVO_LEVEL", Join({Textures(), World(), Clump(), World(0x4C430003)})))
            .Get();
    fwtest::OutOfMemorySweep([&] {
        Read(bytes);
        TorvoLevelResource *level = Level("L");
        const bool ok = level && level->world && level->collisionWorld && level->clumpCount == 1 && level->textures;
        FreeUnlockedResources();
        DeleteLevelTextureDictionaries();
        return ok;
    });
}

} // namespace
