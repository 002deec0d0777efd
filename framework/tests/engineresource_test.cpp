// Resources of the engine-object handler read from a level stream: the lit
// "nuke_closed" clump, 2D typefaces entered under their resource name, and
// 2D directors.
#include <gtest/gtest.h>

#include <vector>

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
#include "levelobjectstest.h"
#include "fxclump.h"
#include "fxgametexdict.h"
#include "fxmaestro.h"
#include "fxworld.h"
#include "leveltexturedictionaries.h"
#include "maestro.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "rzt2danim.h"
#include "plcore/bastream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

class EngineResourceTest : public fwtest::LevelObjectsTest {};

RzDrawableAtomic *GeometryFlags(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzUInt32 *>(data) |= atomic->geometry ? atomic->geometry->flags : 0;
    return atomic;
}

TEST_F(EngineResourceTest, OnlyTheClumpNamedNukeClosedIsLit) {
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("NUKE_Closed", "lit", "rzID_CLUMP", Clump(2)))
             .Chunk(0x716, EmbeddedPayload("nuke_open", "unlit", "rzID_CLUMP", Clump(2)))
             .Get());
    for (const char *id : {"lit", "unlit"}) {
        RzClumpModel *clump = static_cast<RzClumpModel *>(FindResourceById(id, nullptr, nullptr, nullptr));
        ASSERT_NE(clump, nullptr) << id;
        RzUInt32 flags = 0;
        RzClumpModelEachAtomic(clump, GeometryFlags, &flags);
        EXPECT_EQ((flags & RZ_GEOMETRY_LIGHT) != 0, std::string(id) == "lit") << id;
    }
}

// A 2D typeface resource is entered into the toolkit's cache under the
// resource's name; one read under a name the cache lists already (the same
// level loaded again) stays the resource's own.
class TypefaceResourceTest : public EngineResourceTest {
protected:
    void SetUp() override {
        EngineResourceTest::SetUp();
        raster.width = 640;
        raster.height = 480;
        camera = RzCameraNew();
        ASSERT_NE(camera, nullptr);
        camera->frameBuffer = &raster;
        ASSERT_TRUE(Rzt2dToolkitOpen(camera));
    }
    void TearDown() override {
        FreeAllResources();
        Rzt2dToolkitClose();
        camera->frameBuffer = nullptr;
        RzCameraDelete(camera);
        EngineResourceTest::TearDown();
    }
    // An outline typeface of one glyph (for 'a') without paths.
    static Bytes Typeface() {
        rzfix::Body b;
        b.u32(0x01000000).i32(RZT2D_TYPEFACE_OUTLINE).f32(16).f32(0.25f).f32(0.0625f).u32(2).i32(0x100).i32(1).i32(2);
        b.u16(0xFFFF).u16(0);
        for (int c = 0; c < RZT2D_TYPEFACE_LOW_CODES; ++c) {
            b.u16(c == 'a' ? 0 : 0xFFFF);
        }
        b.i32(0).f32(0.5f).i32(0).i32(0);
        return ChunkBuilder().Chunk(0x190, b.bytes).Get();
    }
    RzDeviceRaster raster{};
    RzCamera *camera = nullptr;
};

TEST_F(TypefaceResourceTest, ATypefaceIsFoundByItsResourceNameAndLoadsAgainWhenItsLevelDoes) {
    const Bytes level = ChunkBuilder().Chunk(0x716, EmbeddedPayload("hudfont", "f1", "rzID_2DPLUGIN", Typeface())).Get();
    Read(level);
    Rzt2dTypeface *typeface = static_cast<Rzt2dTypeface *>(FindResourceById("f1", nullptr, nullptr, nullptr));
    ASSERT_NE(typeface, nullptr);
    Rzt2dFontCacheEntry *entry = Rzt2dTypefaceFind("hudfont");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->typeface, typeface);
    // A second resource of the name, in the same level or in the level read
    // again after its unload: loaded, its own, the name still giving the
    // first.
    Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("hudfont", "f2", "rzID_2DPLUGIN", Typeface())).Get());
    Rzt2dTypeface *second = static_cast<Rzt2dTypeface *>(FindResourceById("f2", nullptr, nullptr, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, typeface);
    FreeUnlockedResources();
    EXPECT_EQ(Rzt2dTypefaceFind("hudfont"), entry);  // the cache keeps it until the toolkit closes
    EXPECT_EQ(entry->typeface, typeface);
    fwtest::LogCapture log;
    Read(level);
    EXPECT_NE(FindResourceById("f1", nullptr, nullptr, nullptr), nullptr) << "the level read again lacks its typeface";
    EXPECT_TRUE(log.Containing("did not load").empty());
    FreeUnlockedResources();
    EXPECT_EQ(Rzt2dTypefaceFind("hudfont")->typeface, typeface);
}

// Directors read from levels: the 2D animation toolkit open beside the 2D
// toolkit, as the engine start leaves them.
class DirectorResourceTest : public TypefaceResourceTest {
protected:
    void SetUp() override {
        TypefaceResourceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(Rzt2dAnimToolkitOpen());
    }
    void TearDown() override {
        FreeAllResources();
        Rzt2dAnimToolkitClose();
        TypefaceResourceTest::TearDown();
    }
};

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
    EXPECT_GT(rzfix::DirectorPoolEntriesInUse(), 0);
    FreeUnlockedResources();
    EXPECT_EQ(FindResourceById("menu", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(rzfix::DirectorPoolEntriesInUse(), 0);
}

} // namespace
