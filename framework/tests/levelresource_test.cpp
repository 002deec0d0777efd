// Level resources ("TORVO_LEVEL"): one record per resource with its own
// world, collision world, clumps and texture dictionary; chunks that lie end
// the load; and, of the engine-object handler, the lit "nuke_closed" clump
// 2D typefaces entered under their resource name, and 2D directors.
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
#include "fwtestfixture.h"
#include "fxclump.h"
#include "fxgametexdict.h"
#include "fxmaestro.h"
#include "fxworld.h"
#include "leveltexturedictionaries.h"
#include "maestro.h"
#include "levelresourcehandler.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "rzt2danim.h"
#include "plcore/bastream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

// Tests put chunks together as bytes with the helpers below, wrap them in 0x716 chunks through
// EmbeddedPayload (name, id, type, data), pass them to Read, and then look the result up by its
// id.
class LevelResourceTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        geometry = RzPolyGeometryNewEmpty(1.0f);
        ASSERT_NE(geometry, nullptr);
    }
    // What the stream loaded goes first, then the test's own reference to the geometry, and the
    // framework stops last, so nothing is released after the framework it was loaded under.
    void TearDown() override {
        FreeAllResources();
        DeleteLevelTextureDictionaries();
        RzPolyGeometryRelease(geometry);
        fwtest::FrameworkStartedTest::TearDown();
    }
    void Read(const Bytes &bytes) {
        // The stream reads straight from the vector, whose bytes must stay in place until the
        // close below. The cast only satisfies the struct's non-const pointer; the stream is
        // opened for reading.
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        if (!stream) {
            return;  // out of memory in a sweep
        }
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
        RzByteStreamClose(stream, nullptr);
        rztest::TakeError();
    }
    // The shared geometry is only a model for the writer: the result is plain bytes, so each clump
    // read from them is a separate object.
    Bytes Clump(int atomics = 1) {
        rzfix::ClumpFixture clump;
        clump.frames = {rzfix::FrameFixture()};
        clump.geometries = {geometry};
        for (int i = 0; i < atomics; ++i) {
            clump.atomics.push_back(rzfix::AtomicFixture());
        }
        return rzfix::ClumpChunk(clump);
    }
    // The payload is the same under every id; only the first four bytes, the chunk's id, are
    // overwritten. With 0x4C430003 the loader files the world as the level's collision world.
    static Bytes World(std::uint32_t id = 0x0B) {
        Bytes world = rzfix::WorldChunk(rzfix::WorldFixture());
        RzStoreLE32(world.data(), id);
        return world;
    }
    static Bytes Textures() {
        rzfix::GameTexture t;
        t.name = "ground";
        t.width = 2;
        t.height = 2;
        // 2 × 2 pixels at four bytes each make the 16 bytes.
        t.pixels.assign(16, 0x80);
        return rzfix::GameTextureDictionaryChunk({t});
    }
    // The parts need no separator, because each chunk starts with a header that gives its own
    // size.
    static Bytes Join(const std::vector<Bytes> &parts) {
        Bytes out;
        for (const Bytes &p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    // The cast is unchecked, so the id must be that of a "TORVO_LEVEL" resource; an id that is not
    // loaded gives null. The resource list owns the record, and the pointer is dead once the
    // resource is freed.
    static TorvoLevelResource *Level(const char *id) {
        return static_cast<TorvoLevelResource *>(FindResourceById(id, nullptr, nullptr, nullptr));
    }
    RzPolyGeometry *geometry = nullptr;
};

// Gathers the flags of a clump's geometries by OR into the RzUInt32 behind `data`, which the
// caller must set to 0 first. A bit is set in the result if at least one atomic's geometry has it;
// an atomic without a geometry adds nothing.
RzDrawableAtomic *GeometryFlags(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzUInt32 *>(data) |= atomic->geometry ? atomic->geometry->flags : 0;
    return atomic;
}

// The resource's name decides, not its id, and letter case does not matter: "NUKE_Closed" is lit
// too.
TEST_F(LevelResourceTest, OnlyTheClumpNamedNukeClosedIsLit) {
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("NUKE_Closed", "lit", "rzID_CLUMP", Clump(2)))
             .Chunk(0x716, EmbeddedPayload("nuke_open", "unlit", "rzID_CLUMP", Clump(2)))
             .Get());
    for (const char *id : {"lit", "unlit"}) {
        RzClumpModel *clump = static_cast<RzClumpModel *>(FindResourceById(id, nullptr, nullptr, nullptr));
        ASSERT_NE(clump, nullptr) << id;
        RzUInt32 flags = 0;
        RzClumpModelEachAtomic(clump, GeometryFlags, &flags);
        // Checks both ways: the light bit must be set for "lit" and clear for "unlit".
        EXPECT_EQ((flags & RZ_GEOMETRY_LIGHT) != 0, std::string(id) == "lit") << id;
    }
}

// The second level also holds a chunk of the unknown id 0x1234, which must be stepped over without
// losing the clump behind it.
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
    // The last clump of each level is checked, index 19 of 20 and 1 of 2: it must belong to the
    // world of its own level, not to the one loaded before or after.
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

// With no other world in the payload, `world` and `collisionWorld` are the same pointer, so the
// unload has to delete one object, not two.
TEST_F(LevelResourceTest, ACollisionWorldAloneServesAsTheLevelWorld) {
    Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("lvl", "L", "TORVO_LEVEL", World(0x4C430003))).Get());
    TorvoLevelResource *level = Level("L");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->collisionWorld, nullptr);
    EXPECT_EQ(level->world, level->collisionWorld);
    EXPECT_EQ(CollisionWorld, level->collisionWorld);
    // Set by hand to show that freeing the level also clears this global, which would otherwise
    // point to a deleted world.
    MainWorld = level->world;
    FreeUnlockedResources();  // deleted once, though it is both
    EXPECT_EQ(CollisionWorld, nullptr);
    EXPECT_EQ(MainWorld, nullptr);
}

TEST_F(LevelResourceTest, AChunkClaimingMoreThanIsLeftEndsTheLoad) {
    Bytes lying = Clump();
    // The size field lies at byte 4 of the chunk header. This value is far more than the bytes
    // left in the resource.
    RzStoreLE32(lying.data() + 4, 0x7FFFFFF0u);
    Bytes cut = Clump();
    cut.resize(cut.size() - 6);
    // Here the header tells the truth and the content falls short: the size is written again after
    // the cut, less the 12 bytes of the header, so a chunk of 112 bytes would claim 100.
    RzStoreLE32(cut.data() + 4, static_cast<RzUInt32>(cut.size() - 12));
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("a", "A", "TORVO_LEVEL", Join({World(), Clump(), lying, Clump()})))
             .Chunk(0x716, EmbeddedPayload("b", "B", "TORVO_LEVEL", Join({World(), cut, Clump()})))
             .Get());
    ASSERT_NE(Level("A"), nullptr);
    EXPECT_NE(Level("A")->world, nullptr);
    // Only the clump before the lying chunk counts; the good one after it is never reached. The
    // damage stays inside resource A, since B is still read.
    EXPECT_EQ(Level("A")->clumpCount, 1);
    ASSERT_NE(Level("B"), nullptr);
    EXPECT_EQ(Level("B")->clumpCount, 0);  // a chunk that cannot be read ends it too
}

// The sweep's body must leave nothing behind whether the load succeeded or not, so it frees
// everything itself and does not wait for TearDown.
TEST_F(LevelResourceTest, OutOfMemoryWhileLoadingALevelLeavesNothing) {
    const Bytes bytes =
        ChunkBuilder()
            .Chunk(0x716, EmbeddedPayload("lvl", "L", "TORVO_LEVEL", Join({Textures(), World(), Clump(), World(0x4C430003)})))
            .Get();
    fwtest::OutOfMemorySweep([&] {
        Read(bytes);
        TorvoLevelResource *level = Level("L");
        // Worked out before the resources are freed, as `level` is dangling afterwards. The null
        // test comes first because a failed load may leave no record at all.
        const bool ok = level && level->world && level->collisionWorld && level->clumpCount == 1 && level->textures;
        FreeUnlockedResources();
        DeleteLevelTextureDictionaries();
        return ok;
    });
}

// A 2D typeface resource is entered into the toolkit's cache under the
// resource's name; a second resource of that name is not loaded.
class TypefaceResourceTest : public LevelResourceTest {
protected:
    void SetUp() override {
        LevelResourceTest::SetUp();
        // The raster is a plain member with just a size, enough of a frame buffer to open the
        // toolkit on.
        raster.width = 640;
        raster.height = 480;
        camera = RzCameraNew();
        ASSERT_NE(camera, nullptr);
        camera->frameBuffer = &raster;
        ASSERT_TRUE(Rzt2dToolkitOpen(camera));
    }
    void TearDown() override {
        // Typefaces and other resources are unloaded while the toolkit is still open. The base
        // TearDown frees resources again and then finds none.
        FreeAllResources();
        Rzt2dToolkitClose();
        // The raster belongs to the fixture, not to the camera, so it is detached before the
        // camera is deleted.
        camera->frameBuffer = nullptr;
        RzCameraDelete(camera);
        LevelResourceTest::TearDown();
    }
    // An outline typeface of one glyph (for 'a') without paths.
    static Bytes Typeface() {
        rzfix::Body b;
        b.u32(0x01000000).i32(RZT2D_TYPEFACE_OUTLINE).f32(16).f32(0.25f).f32(0.0625f).u32(2).i32(0x100).i32(1).i32(2);
        b.u16(0xFFFF).u16(0);
        // One 16-bit glyph index per low character code: 'a' gets glyph 0, the only one, and every
        // other code gets 0xFFFF for no glyph.
        for (int c = 0; c < RZT2D_TYPEFACE_LOW_CODES; ++c) {
            b.u16(c == 'a' ? 0 : 0xFFFF);
        }
        b.i32(0).f32(0.5f).i32(0).i32(0);
        return ChunkBuilder().Chunk(0x190, b.bytes).Get();
    }
    RzDeviceRaster raster{};
    RzCamera *camera = nullptr;
};

// Both resources share the name "hudfont" but have different ids, so it is the name that makes the
// second one a duplicate.
TEST_F(TypefaceResourceTest, ATypefaceIsFoundByItsResourceName) {
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("hudfont", "f1", "rzID_2DPLUGIN", Typeface()))
             .Chunk(0x716, EmbeddedPayload("hudfont", "f2", "rzID_2DPLUGIN", Typeface()))
             .Get());
    Rzt2dTypeface *typeface = static_cast<Rzt2dTypeface *>(FindResourceById("f1", nullptr, nullptr, nullptr));
    ASSERT_NE(typeface, nullptr);
    Rzt2dFontCacheEntry *entry = Rzt2dTypefaceFind("hudfont");
    ASSERT_NE(entry, nullptr);
    // The cache entry and the resource share one object, not two copies.
    EXPECT_EQ(entry->typeface, typeface);
    EXPECT_EQ(FindResourceById("f2", nullptr, nullptr, nullptr), nullptr);  // listed already: not loaded
    FreeUnlockedResources();
    EXPECT_EQ(Rzt2dTypefaceFind("hudfont"), entry);  // the cache keeps it until the toolkit closes
}

// Directors read from levels: the 2D animation toolkit open beside the 2D
// toolkit, as the engine start leaves them.
class DirectorResourceTest : public TypefaceResourceTest {
protected:
    void SetUp() override {
        TypefaceResourceTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the animation toolkit would be opened on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(Rzt2dAnimToolkitOpen());
    }
    // Undoes SetUp in reverse: directors first, then the animation toolkit, then the 2D toolkit in
    // the base.
    void TearDown() override {
        FreeAllResources();
        Rzt2dAnimToolkitClose();
        TypefaceResourceTest::TearDown();
    }
};

// The director gets a label, a scene with a child, a message and a list, so that the unload has
// several kinds of parts to give back.
TEST_F(DirectorResourceTest, ADirectorLoadsAndUnloadsLeavingEveryPoolEmpty) {
    rzfix::Director d;
    d.labels = {{"title", 0, 1}};
    d.hasScene = true;
    rzfix::SceneObject child;
    d.scene.children = {child};
    d.messages = {{0, -1, 0, 0}};
    d.lists = {0};
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("menu", "menu", "rzID_2DMAESTRO",
                                           ChunkBuilder().Chunk(0x1B1, rzfix::DirectorStream(d)).Get()))
             .Get());
    Rzt2dDirector *director = static_cast<Rzt2dDirector *>(FindResourceById("menu", nullptr, nullptr, nullptr));
    ASSERT_NE(director, nullptr);
    ASSERT_NE(director->scene, nullptr);
    EXPECT_NE(Rzt2dDirectorLabel(director, 0), nullptr);
    // Without this check the zero at the end would prove nothing, as it would also hold if loading
    // had never used the pools.
    EXPECT_GT(rzfix::DirectorPoolEntriesInUse(), 0);
    FreeUnlockedResources();
    EXPECT_EQ(FindResourceById("menu", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(rzfix::DirectorPoolEntriesInUse(), 0);
}

} // namespace
