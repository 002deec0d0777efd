// The lightmap plug-in on the host: its streams on atomics, sectors, worlds
// and materials (byte-exact round trips, bad bodies refused), binding
// lightmaps by name, object copies and destruction, the world's lightmap
// census with the render style, and the choice of drawing path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "babinwor.h"
#include "baimage.h"
#include "bamateri.h"
#include "baraster.h"
#include "basync.h"
#include "batexdict.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "fxchunk.h"
#include "fxclump.h"
#include "fxworld.h"
#include "pipe/p2/p2define.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/batkbin.h"
#include "rzplightmap.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;

// Stand-ins for the device's lightmap pipelines, tagged as the plug-in's
// (so the atomic and sector streams carry pipeline rights naming them).
RzRenderPipeline atomicPipe = [] {
    RzRenderPipeline p{};
    p.pluginId = RZP_LIGHTMAP_PLUGIN_ID;
    p.pluginData = 1;
    return p;
}();
RzRenderPipeline sectorPipe = [] {
    RzRenderPipeline p{};
    p.pluginId = RZP_LIGHTMAP_PLUGIN_ID;
    p.pluginData = 2;
    return p;
}();
RzRenderPipeline *AtomicPipe() { return &atomicPipe; }
RzRenderPipeline *SectorPipe() { return &sectorPipe; }
RzBool PlatformOpen(RzUInt32, RzRenderPipeline **pipelines) {
    pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_ATOMIC] = AtomicPipe();
    pipelines[RZP_LIGHTMAP_PIPELINE_SLOT_SECTOR] = SectorPipe();
    return RZ_TRUE;
}
const RzpLightMapPlatform kPlatform = {RzpLightMapPlatformOps::kVersion, PlatformOpen, nullptr, nullptr};

// The 32-bit images the device was asked to write into rasters.
std::vector<std::vector<RzUInt8>> writtenImages;
RzBool RecordImage(void *, void *in, RzInt32) {
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    std::vector<RzUInt8> pixels;
    for (RzInt32 y = 0; y < image->height; ++y) {
        const RzUInt8 *row = image->pixels + y * image->stride;
        pixels.insert(pixels.end(), row, row + 4 * image->width);
    }
    writtenImages.push_back(pixels);
    return RZ_TRUE;
}

// Creation words of the rasters the device was asked to make.
std::vector<RzInt32> createdRasters;
RzBool RecordRaster(void *, void *, RzInt32 creationWord) {
    createdRasters.push_back(creationWord);
    return RZ_TRUE;
}

// The body of the sub-chunk of `type` in an extension chunk (header
// included), or nothing when it has none.
Bytes SubChunkOf(const Bytes &extension, RzUInt32 type) {
    for (std::size_t at = RZ_CHUNK_HEADER_SIZE; at + RZ_CHUNK_HEADER_SIZE <= extension.size();) {
        const RzUInt32 found = RzLoadLE32(&extension[at]);
        const RzUInt32 length = RzLoadLE32(&extension[at + 4]);
        at += RZ_CHUNK_HEADER_SIZE;
        if (found == type) return Bytes(extension.begin() + at, extension.begin() + at + length);
        at += length;
    }
    return {};
}

// The plug-in's sub-chunk body: its chunk (type 0x114) around the payload.
Bytes PluginChunk(const Bytes &payload, RzUInt32 version = RZ_LIBRARY_VERSION) {
    return rzfix::Chunk(RZP_LIGHTMAP_PLUGIN_ID, payload, version);
}

// An atomic's or sector's payload.
Bytes ObjectPayload(RzUInt32 flags, RzUInt32 second, RzUInt32 size, const std::string &name) {
    Body body;
    body.u32(flags).u32(second).u32(size);
    char bytes[RZP_LIGHTMAP_NAME_SIZE] = {};
    std::memcpy(bytes, name.data(), name.size() < sizeof bytes ? name.size() : sizeof bytes);
    body.raw(bytes, sizeof bytes);
    return body.bytes;
}

// Reads an extension chunk into an object through its registry. True on success.
bool ReadExtension(RzExtensionRegistry *registry, void *object, const Bytes &chunk) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(chunk.data()), static_cast<RzUInt32>(chunk.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!stream) return false;
    const bool ok = RzExtensionChunkRead(registry, stream, object) != nullptr;
    RzByteStreamClose(stream, nullptr);
    return ok;
}

Bytes WriteExtension(RzExtensionRegistry *registry, const void *object) {
    return rzfix::Written([&](RzByteStream *s) { return RzExtensionChunkWrite(registry, s, object) != nullptr; });
}

class LightMapTest : public rztest::EngineTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpLightMapAttach());
        ASSERT_TRUE(RzEngineAttachPlatform(&kPlatform));
    }
    void SetUp() override {
        rztest::EngineTest::SetUp();
        writtenImages.clear();
        createdRasters.clear();
        rztest::Driver().slotOverride[RZ_STD_RASTER_SET_IMAGE] = RecordImage;
        rztest::Driver().slotOverride[RZ_STD_RASTER_CREATE] = RecordRaster;
        dictionary = RzTextureDictionaryNew();
        ASSERT_NE(dictionary, nullptr);
        RzTextureDictionaryMakeCurrent(dictionary);
    }
    void TearDown() override {
        RzTextureDictionaryDelete(dictionary);
        rztest::EngineTest::TearDown();
    }

    // A texture named `name` with a 4 x 4 raster in `dict` (held by it).
    RzNamedTexture *AddTexture(RzTextureDictionary *dict, const char *name) {
        RzDeviceRaster *raster = RzDeviceRasterNew(4, 4, 0, RZ_RASTER_TEXTURE);
        RzNamedTexture *texture = RzNamedTextureNew(raster);
        EXPECT_NE(texture, nullptr);
        RzNamedTextureSetName(texture, name);
        RzTextureDictionaryInsert(dict, texture);
        return texture;
    }

    // A world of two sectors split at x = 0, box (-10..10)^3, whose sectors
    // carry the given extension sub-chunks.
    RzBspWorld *SplitWorld(std::vector<rzfix::SubChunk> left, std::vector<rzfix::SubChunk> right,
                           std::vector<rzfix::SubChunk> world = {}) {
        rzfix::SectorFixture l, r;
        l.extensions = std::move(left);
        r.extensions = std::move(right);
        rzfix::WorldFixture fixture;
        fixture.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 0.0f, rzfix::SectorNode(l), rzfix::SectorNode(r));
        RzBoundBox box;
        RzV3dSet(&box.maximum, 10.0f, 10.0f, 10.0f);
        RzV3dSet(&box.minimum, -10.0f, -10.0f, -10.0f);
        fixture.box = box;
        fixture.extensions = std::move(world);
        const Bytes bytes = rzfix::WorldChunk(fixture);
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzUInt32 length = 0;
        RzBspWorld *w = nullptr;
        if (RzByteStreamSeekChunk(stream, rzID_WORLD, &length, nullptr)) w = RzBspWorldChunkReadBody(stream, length);
        RzByteStreamClose(stream, nullptr);
        return w;
    }
    static RzBspSector *Left(RzBspWorld *w) { return RzBspNodeSector(RzBspNodeSplit(w->root)->left); }
    static RzBspSector *Right(RzBspWorld *w) { return RzBspNodeSector(RzBspNodeSplit(w->root)->right); }

    // An atomic on its own frame at x with a small sphere.
    static RzDrawableAtomic *AtomicAt(RzReal x) {
        RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(0.5f);
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzPolyGeometryRelease(geometry);
        RzFrame *frame = RzFrameNew();
        RzV3d position = {x, 0.0f, 0.0f};
        RzFrameTranslateBy(frame, &position, RZ_COMBINE_REPLACE);
        RzDrawableAtomicAttachFrame(atomic, frame);
        return atomic;
    }
    static void DeleteAtomic(RzDrawableAtomic *atomic) {
        RzFrame *frame = RzDrawableAtomicFrame(atomic);
        RzDrawableAtomicDelete(atomic);
        RzFrameDelete(frame);
    }

    RzTextureDictionary *dictionary = nullptr;
};

// ---------------------------------------------------------------------------
// Streams

TEST_F(LightMapTest, StreamsRoundTripByteForByte) {
    AddTexture(dictionary, "lmKnown");
    // The world module writes the pipeline rights of the lightmap pipeline
    // ahead of the plug-in's data.
    const Bytes atomicExt = rzfix::ExtensionChunk(
        {rzfix::PipelineRights(RZP_LIGHTMAP_PLUGIN_ID, 1),
         {RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(ObjectPayload(0x3, 0xABCD, 64, "lmKnown"))}});
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    // Without data nothing is written.
    EXPECT_EQ(WriteExtension(RzDrawableAtomicRegistry(), atomic), rzfix::ExtensionChunk({}));
    ASSERT_TRUE(ReadExtension(RzDrawableAtomicRegistry(), atomic, atomicExt));
    EXPECT_EQ(WriteExtension(RzDrawableAtomicRegistry(), atomic), atomicExt);
    EXPECT_EQ(atomic->pipeline, AtomicPipe());
    const RzpLightMapData *data = RzpLightMapAtomicData(atomic);
    EXPECT_EQ(data->flags, 0x3u);
    EXPECT_EQ(data->secondWord, 0xABCDu);
    EXPECT_EQ(data->lightMapSize, 64u);
    RzDrawableAtomicDelete(atomic);

    // World value and material words.
    const Bytes worldExt = rzfix::ExtensionChunk({{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(Body().u32(0x12345678).bytes)}});
    const Bytes sectorExt = PluginChunk(ObjectPayload(1, 2, 0, "lmKnown"));
    RzBspWorld *world = SplitWorld({{RZP_LIGHTMAP_PLUGIN_ID, sectorExt}}, {},
                                   {{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(Body().u32(0x12345678).bytes)}});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(RzpLightMapWorldDataOf(world)->flags, RZP_LIGHTMAP_WORLD_VALUE_PRESENT);
    EXPECT_EQ(WriteExtension(RzBspWorldRegistry(), world), worldExt);
    // Sectors also carry their mesh sets: compare the plug-in's sub-chunk
    // and the rights.
    const Bytes left = WriteExtension(RzBspSectorRegistry(), Left(world));
    EXPECT_EQ(SubChunkOf(left, RZP_LIGHTMAP_PLUGIN_ID), sectorExt);
    EXPECT_EQ(SubChunkOf(left, rzID_PIPELINERIGHTS), rzfix::PipelineRights(RZP_LIGHTMAP_PLUGIN_ID, 2).body);
    const Bytes right = WriteExtension(RzBspSectorRegistry(), Right(world));
    EXPECT_EQ(SubChunkOf(right, RZP_LIGHTMAP_PLUGIN_ID), Bytes());
    EXPECT_EQ(SubChunkOf(right, rzID_PIPELINERIGHTS), Bytes());
    EXPECT_EQ(Left(world)->pipeline, SectorPipe());
    EXPECT_EQ(Right(world)->pipeline, nullptr);
    RzBspWorldDelete(world);

    const Bytes materialExt = rzfix::ExtensionChunk(
        {{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(Body().u32(9).f32(0.5f).i32(7).f32(2.0f).f32(-3.0f).bytes)}});
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    ASSERT_NE(material, nullptr);
    const RzpLightMapMaterialData fresh = *RzpLightMapMaterialDataOf(material);
    EXPECT_EQ(fresh.word0, 1.0f);
    EXPECT_EQ(fresh.word1, -1);
    EXPECT_EQ(WriteExtension(RzSurfaceMaterialRegistry(), material), rzfix::ExtensionChunk({}));
    ASSERT_TRUE(ReadExtension(RzSurfaceMaterialRegistry(), material, materialExt));
    EXPECT_EQ(WriteExtension(RzSurfaceMaterialRegistry(), material), materialExt);
    RzSurfaceMaterialRelease(material);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));
}

// An atomic read from its own chunk: the lightmap binds and the pipeline
// switches; with an empty name it keeps its pipeline and has no lightmap.
TEST_F(LightMapTest, AtomicChunkWithAndWithoutLightMapName) {
    AddTexture(dictionary, "lmA");
    RzPolyGeometry *geometry = RzPolyGeometryNew(3, 0, RZ_GEOMETRY_POSITIONS);
    ASSERT_NE(RzPolyGeometryCloseEdit(geometry), nullptr);
    for (const char *name : {"lmA", ""}) {
        SCOPED_TRACE(name);
        rzfix::AtomicFixture fixture;
        fixture.inlineGeometry = geometry;
        fixture.extensions = {{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(ObjectPayload(1, 0, 0, name))}};
        const Bytes bytes = rzfix::AtomicChunk(fixture);
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        RzUInt32 length = 0;
        ASSERT_TRUE(RzByteStreamSeekChunk(stream, rzID_ATOMIC, &length, nullptr));
        RzDrawableAtomic *atomic = RzDrawableAtomicChunkReadBody(stream, length);
        RzByteStreamClose(stream, nullptr);
        ASSERT_NE(atomic, nullptr);
        const bool named = name[0] != '\0';
        EXPECT_EQ(atomic->pipeline, named ? AtomicPipe() : nullptr);
        EXPECT_EQ(RzpLightMapAtomicTexture(atomic), named ? RzTextureDictionaryLookup(dictionary, "lmA") : nullptr);
        RzDrawableAtomicDelete(atomic);
    }
    RzPolyGeometryRelease(geometry);
}

// Bodies that are short, of the wrong type or version, or claim more than the
// sub-chunk holds fail the read with nothing bound or leaked; a foreign chunk
// in front of the plug-in's is skipped; a name without its NUL is cut.
TEST_F(LightMapTest, BadBodiesFailCleanly) {
    AddTexture(dictionary, "lmA");
    const Bytes good = ObjectPayload(1, 0, 0, "lmA");
    const Bytes goodChunk = PluginChunk(good);
    Bytes overlong = goodChunk;
    overlong[4] = 200;  // inner body length beyond the sub-chunk
    struct Case {
        const char *name;
        Bytes body;
        bool ok;
        RzUInt32 error;
    };
    const Case cases[] = {
        {"payload cut to 40 bytes", PluginChunk(Bytes(good.begin(), good.begin() + 40)), false, RZ_ERR_STREAM_READ},
        {"empty sub-chunk", {}, false, RZ_ERR_STREAM_READ},
        {"header only, cut", Bytes(goodChunk.begin(), goodChunk.begin() + 8), false,
         RZ_ERR_STREAM_READ},
        {"inner body overruns", overlong, false, RZ_ERR_STREAM_READ},
        {"only a foreign chunk", rzfix::Chunk(0x99, good), false, RZ_ERR_STREAM_READ},
        {"unreadable version", PluginChunk(good, 0x30000), false, RZ_ERR_BAD_VERSION},
        {"foreign chunk first", [&] {
             Bytes b = rzfix::Chunk(0x99, Body().u32(5).bytes);
             const Bytes p = PluginChunk(good);
             b.insert(b.end(), p.begin(), p.end());
             return b;
         }(), true, RZ_ERR_NONE},
        {"longer inner body", PluginChunk(Body().append(good).u32(0).bytes), true, RZ_ERR_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        // A chunk after the extension must stay unread either way.
        const Bytes ext = rzfix::ExtensionChunk({{RZP_LIGHTMAP_PLUGIN_ID, c.body}});
        EXPECT_EQ(ReadExtension(RzDrawableAtomicRegistry(), atomic, ext), c.ok);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), c.error);
        EXPECT_EQ(RzpLightMapAtomicTexture(atomic) != nullptr, c.ok);
        RzDrawableAtomicDelete(atomic);
    }

    // 32 name bytes without a NUL: the name is cut to 31 characters.
    Bytes unterminated = ObjectPayload(1, 0, 8, "");
    std::memset(unterminated.data() + 12, 'n', RZP_LIGHTMAP_NAME_SIZE);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_TRUE(ReadExtension(RzDrawableAtomicRegistry(), atomic,
                              rzfix::ExtensionChunk({{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(unterminated)}})));
    ASSERT_NE(RzpLightMapAtomicTexture(atomic), nullptr);
    EXPECT_EQ(std::string(RzpLightMapAtomicTexture(atomic)->name), std::string(31, 'n'));
    RzDrawableAtomicDelete(atomic);
}

// Reading an atomic whose lightmap must be made, with every allocation in
// turn failing: success, or failure with out of memory and nothing leaked.
TEST_F(LightMapTest, ReadSurvivesEveryFailedAllocation) {
    const Bytes ext = rzfix::ExtensionChunk({{RZP_LIGHTMAP_PLUGIN_ID, PluginChunk(ObjectPayload(1, 0, 4, "lmNew"))}});
    rztest::OutOfMemoryOptions oom;
    oom.limit = 200;
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            RzDrawableAtomic *atomic = RzDrawableAtomicNew();
            if (!atomic) return false;
            const bool ok = ReadExtension(RzDrawableAtomicRegistry(), atomic, ext);
            if (!ok) {
                EXPECT_EQ(RzpLightMapAtomicTexture(atomic), nullptr);
            }
            RzDrawableAtomicDelete(atomic);
            // A checkerboard made before the failure stays in the dictionary;
            // start each round without it.
            if (RzNamedTexture *made = RzTextureDictionaryLookup(dictionary, "lmNew")) RzNamedTextureRelease(made);
            return ok;
        },
        oom);
    EXPECT_GT(calls, 1);  // the sweep reached the allocations of the read
}

// ---------------------------------------------------------------------------
// Binding by name

TEST_F(LightMapTest, NameBindsFromDictionaryFinderOrCheckerboard) {
    RzNamedTexture *inCurrent = AddTexture(dictionary, "lmCurrent");
    RzTextureDictionary *other = RzTextureDictionaryNew();
    RzNamedTexture *inOther = AddTexture(other, "lmOther");
    RzpLightMapData data = {};

    // In the current dictionary (names compared without case).
    ASSERT_EQ(RzpLightMapSetTextureName(&data, "LMCURRENT"), &data);
    EXPECT_EQ(data.lightMap, inCurrent);
    EXPECT_EQ(inCurrent->refCount, 2);

    // Through the texture module's find callback: without a current
    // dictionary it searches every dictionary. The earlier lightmap is let go.
    RzTextureDictionaryMakeCurrent(nullptr);
    ASSERT_EQ(RzpLightMapSetTextureName(&data, "lmOther"), &data);
    EXPECT_EQ(data.lightMap, inOther);
    EXPECT_EQ(inOther->refCount, 2);
    EXPECT_EQ(inCurrent->refCount, 1);
    RzTextureDictionaryMakeCurrent(dictionary);

    // Found nowhere: a checkerboard named after it, of the stored size, or
    // of the default size (then stored) when none is stored. No error stays.
    struct Case {
        RzUInt32 stored;
        RzInt32 side;
    };
    for (const Case &c : {Case{0, 128}, Case{16, 16}}) {
        SCOPED_TRACE(c.stored);
        writtenImages.clear();
        RzpLightMapData made = {};
        made.lightMapSize = c.stored;
        ASSERT_EQ(RzpLightMapSetTextureName(&made, "lmMissing"), &made);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), static_cast<RzUInt32>(RZ_ERR_NONE));
        ASSERT_NE(made.lightMap, nullptr);
        EXPECT_STREQ(made.lightMap->name, "lmMissing");
        EXPECT_EQ(made.lightMap->dictionary, dictionary);
        EXPECT_EQ(made.lightMap->refCount, 2);  // the dictionary's and the data's
        EXPECT_EQ(made.lightMapSize, static_cast<RzUInt32>(c.side));
        EXPECT_EQ(made.lightMap->raster->width, c.side);
        EXPECT_EQ(made.lightMap->raster->height, c.side);
        ASSERT_FALSE(createdRasters.empty());
        EXPECT_EQ(createdRasters.back(), RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS);
        // White where x + y is even, black elsewhere, opaque.
        ASSERT_EQ(writtenImages.size(), 1u);
        const std::vector<RzUInt8> &px = writtenImages[0];
        ASSERT_EQ(px.size(), static_cast<std::size_t>(4 * c.side * c.side));
        for (int i : {0, 1, c.side, c.side + 1, c.side * c.side - 1}) {
            const int x = i % c.side, y = i / c.side;
            const RzUInt8 v = (x + y) % 2 == 0 ? 255 : 0;
            EXPECT_EQ(px[4 * i], v);
            EXPECT_EQ(px[4 * i + 1], v);
            EXPECT_EQ(px[4 * i + 2], v);
            EXPECT_EQ(px[4 * i + 3], 255);
        }
        RzNamedTextureRelease(made.lightMap);
        RzNamedTextureRelease(RzTextureDictionaryLookup(dictionary, "lmMissing"));
    }

    // An empty name leaves the data without a lightmap.
    ASSERT_EQ(RzpLightMapSetTextureName(&data, ""), &data);
    EXPECT_EQ(data.lightMap, nullptr);
    EXPECT_EQ(inOther->refCount, 1);
    RzTextureDictionaryDelete(other);
}

TEST_F(LightMapTest, CheckerboardOfOneColour) {
    RzNamedTexture *texture = AddTexture(dictionary, "plain");
    const RzRGBA colour = {10, 20, 30, 40};
    ASSERT_EQ(RzpLightMapCheckerboard(texture, &colour), texture);
    ASSERT_EQ(writtenImages.size(), 1u);
    for (std::size_t i = 0; i < writtenImages[0].size(); i += 4) {
        EXPECT_EQ(writtenImages[0][i], 10);
        EXPECT_EQ(writtenImages[0][i + 1], 20);
        EXPECT_EQ(writtenImages[0][i + 2], 30);
        EXPECT_EQ(writtenImages[0][i + 3], 255);
    }
    // The device refusing the pixels fails the fill.
    rztest::Driver().slotOverride[RZ_STD_RASTER_SET_IMAGE] = nullptr;
    rztest::Driver().stdResult = 0;
    EXPECT_EQ(RzpLightMapCheckerboard(texture, nullptr), nullptr);
    rztest::Driver().stdResult = 1;
    rztest::TakeError();
}

// ---------------------------------------------------------------------------
// Copies and destruction

TEST_F(LightMapTest, CopiesHoldTheirOwnReferences) {
    RzNamedTexture *texture = AddTexture(dictionary, "lmA");
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzpLightMapData *data = RzpLightMapAtomicData(atomic);
    ASSERT_TRUE(RzpLightMapSetTextureName(data, "lmA"));
    data->flags = 1;
    // A shared block of one reference (the count is its first word).
    data->shared = static_cast<RzUInt32 *>(RzMalloc(8, RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_LIGHTMAP_PLUGIN_ID)));
    ASSERT_NE(data->shared, nullptr);
    data->shared[0] = 1;

    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    const RzpLightMapData *copied = RzpLightMapAtomicData(copy);
    EXPECT_EQ(copied->lightMap, texture);
    EXPECT_EQ(copied->flags, 1u);
    EXPECT_EQ(copied->shared, data->shared);
    EXPECT_EQ(data->shared[0], 2u);
    EXPECT_EQ(texture->refCount, 3);

    RzDrawableAtomicDelete(atomic);
    EXPECT_EQ(copied->shared[0], 1u);
    EXPECT_EQ(texture->refCount, 2);
    RzDrawableAtomicDelete(copy);  // frees the shared block (the leak check sees it)
    EXPECT_EQ(texture->refCount, 1);
}

// ---------------------------------------------------------------------------
// Census and render style

TEST_F(LightMapTest, WorldLightMapsCountedOnceAndFiltered) {
    RzNamedTexture *a = AddTexture(dictionary, "lmA");
    RzNamedTexture *b = AddTexture(dictionary, "lmB");
    const Bytes withA = PluginChunk(ObjectPayload(1, 0, 0, "lmA"));
    RzBspWorld *world = SplitWorld({{RZP_LIGHTMAP_PLUGIN_ID, withA}}, {{RZP_LIGHTMAP_PLUGIN_ID, withA}});
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(RzpLightMapCountWorldLightMaps(world), 1);

    // Atomics in both sectors: one shares lmA, one brings lmB, one has none.
    RzDrawableAtomic *shared = AtomicAt(-5);
    RzDrawableAtomic *other = AtomicAt(5);
    RzDrawableAtomic *none = AtomicAt(5);
    RzpLightMapSetTextureName(RzpLightMapAtomicData(shared), "lmA");
    RzpLightMapSetTextureName(RzpLightMapAtomicData(other), "lmB");
    for (RzDrawableAtomic *atomic : {shared, other, none}) RzBspWorldInsertAtomic(world, atomic);
    RzFrameSyncDirty();
    EXPECT_EQ(RzpLightMapCountWorldLightMaps(world), 2);

    struct Case {
        RzUInt32 style;
        RzInt32 rasterFlags;
        RzUInt32 filter;
    };
    const Case cases[] = {
        {4, RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS, RZP_LIGHTMAP_FILTER_NEAREST},
        {3, RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS, RZP_LIGHTMAP_FILTER_LINEAR_MIP_LINEAR},
        {3, 0x0604, RZP_LIGHTMAP_FILTER_LINEAR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        RzpLightMapSetRasterFlags(c.rasterFlags);
        EXPECT_EQ(RzpLightMapChooseRenderStyle(c.style, world), RZ_TRUE);
        EXPECT_EQ(RzpLightMapRenderStyle(), c.style);
        EXPECT_EQ(a->filterAddressing, 0x1100u | c.filter);
        EXPECT_EQ(b->filterAddressing, 0x1100u | c.filter);
    }
    // Without a world only the style changes.
    EXPECT_EQ(RzpLightMapChooseRenderStyle(2, nullptr), RZ_TRUE);
    EXPECT_EQ(RzpLightMapRenderStyle(), 2u);
    EXPECT_EQ(a->filterAddressing & RZ_TEXTURE_FILTER_MASK, RZP_LIGHTMAP_FILTER_LINEAR);

    for (RzDrawableAtomic *atomic : {shared, other, none}) DeleteAtomic(atomic);
    RzBspWorldDelete(world);
}

// The engine's open resets the default size and the style.
TEST_F(LightMapTest, OpenStartsWithDefaults) {
    EXPECT_EQ(RzpLightMapRenderStyle(), RZP_LIGHTMAP_DEFAULT_STYLE);
    EXPECT_EQ(RzpLightMapDefaultSize(), RZP_LIGHTMAP_DEFAULT_SIZE);
    EXPECT_EQ(RzpLightMapRasterFlags(), RZP_LIGHTMAP_DEFAULT_RASTER_FLAGS);
    EXPECT_EQ(RzpLightMapAtomicPipeline(), AtomicPipe());
    EXPECT_EQ(RzpLightMapSectorPipeline(), SectorPipe());
}

// ---------------------------------------------------------------------------
// Drawing path

struct Validation {
    RzBool answer;
    int calls;
    RzBool modulate;
};
RzBool Validate(RzBool modulate, void *data) {
    Validation *v = static_cast<Validation *>(data);
    ++v->calls;
    v->modulate = modulate;
    return v->answer;
}

TEST(LightMapPath, ChosenByStyleLightingAndDevice) {
    struct Case {
        RzUInt32 style;
        RzBool lighting;
        RzUInt32 flags;
        RzUInt32 maxTextures;
        RzBool valid;
        RzpLightMapPath path;
        bool asks;
    };
    const Case cases[] = {
        {1, 1, 0x08, 8, 1, RzpLightMapPathBase, false},
        {4, 0, 0x08, 8, 1, RzpLightMapPathBase, false},
        {2, 1, 0x08, 8, 1, RzpLightMapPathLightMapOnly, false},
        {3, 1, 0x40, 8, 1, RzpLightMapPathLitSingle, true},
        {3, 0, 0x48, 8, 1, RzpLightMapPathLitSingle, true},
        {3, 0, 0x08, 8, 0, RzpLightMapPathLitTwoPass, true},
        {3, 0, 0, 2, 1, RzpLightMapPathUnlitSingle, false},
        {3, 0, 0x40, 1, 1, RzpLightMapPathUnlitTwoPass, false},
        {7, 0, 0, 0, 1, RzpLightMapPathUnlitTwoPass, false},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(i);
        Validation v = {c.valid, 0, 2};
        EXPECT_EQ(RzpLightMapChoosePath(c.style, c.lighting, c.flags, c.maxTextures, Validate, &v), c.path);
        EXPECT_EQ(v.calls, c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(v.modulate, (c.flags & 0x40) && !c.lighting ? RZ_TRUE : RZ_FALSE);
        }
    }
}

// Without a platform record the plug-in opens with no pipelines and no
// error: lightmapped objects keep the default pipelines.
TEST(LightMapPlatformTest, WithoutARecordOpensWithNoPipelines) {
    ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), [] {
        RzBspWorldModuleAttach();
        RzpLightMapAttach();
    }));
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
    EXPECT_EQ(RzpLightMapAtomicPipeline(), nullptr);
    EXPECT_EQ(RzpLightMapSectorPipeline(), nullptr);
    EXPECT_EQ(RzpLightMapRenderStyle(), static_cast<RzUInt32>(RZP_LIGHTMAP_DEFAULT_STYLE));
    rztest::StopEngine();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

}  // namespace
