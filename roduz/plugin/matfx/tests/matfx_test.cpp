// Material effects: effect types and their slots, the material, atomic and
// sector streams (round trips, missing textures, short and corrupt payloads,
// out of memory), combined bump textures on a fake device that keeps pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "babintex.h"
#include "baclump.h"
#include "baimage.h"
#include "bamateri.h"
#include "baraster.h"
#include "basector.h"
#include "batexdict.h"
#include "batextur.h"
#include "baworld.h"
#include "fixtures/fxchunk.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"
#include "rzpmatfx.h"
#include "rztestsupport.h"

namespace {

using rzfix::Bytes;

// ---------------------------------------------------------------------------
// A fake device that keeps each raster's pixels as 32-bit RGBA.

struct FakeRaster {
    // Four bytes a texel, red first, rows packed with no padding: texel (x, y) starts at 4 * (y *
    // width + x).
    std::vector<RzUInt8> rgba;
};
// Keyed by the raster's address. FakeCreate makes an entry and FakeDestroy erases it; looking up
// an unknown address with [] adds an empty one.
std::map<const void *, FakeRaster> rasters;
// The creation word of each raster made through FakeCreate, in order, so that a test can check the
// flags of the latest one with back().
std::vector<RzInt32> createdWords;

// The engine has filled in width and height by now. The word carries the raster type in its low
// bits and the format in bits 8 to 15, which is why the callers shift the format left by 8.
RzBool FakeCreate(void *, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    raster->type = static_cast<RzUInt8>(word & RZ_RASTER_TYPE_MASK);
    raster->format = static_cast<RzUInt8>(word >> 8);
    // The store is sized here, so code that writes texels straight into the map must first have
    // made the raster.
    rasters[raster].rgba.assign(4 * raster->width * raster->height, 0);
    createdWords.push_back(word);
    return 1;
}
// Without the erase, a later raster at the same address could be taken for this one.
RzBool FakeDestroy(void *, void *in, RzInt32) {
    rasters.erase(in);
    return 1;
}
// Out is the image and in is the raster. Source rows are found by the image's width, so the image
// must be as wide as the raster and hold 32-bit texels.
RzBool FakeImageFromRaster(void *out, void *in, RzInt32) {
    RzPixelImage *image = static_cast<RzPixelImage *>(out);
    const std::vector<RzUInt8> &rgba = rasters[in].rgba;
    // Copied row by row because the image's stride may be larger than 4 * width, while the stored
    // rows are packed.
    for (RzInt32 y = 0; y < image->height; ++y)
        std::memcpy(image->pixels + y * image->stride, rgba.data() + 4 * y * image->width, 4 * image->width);
    return 1;
}
// The reverse of FakeImageFromRaster: here out is the raster and in is the image.
RzBool FakeRasterFromImage(void *out, void *in, RzInt32) {
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    std::vector<RzUInt8> &rgba = rasters[out].rgba;
    // The store takes the image's size, so the copy below cannot run past it even if the raster
    // was made with another size.
    rgba.resize(4 * image->width * image->height);
    for (RzInt32 y = 0; y < image->height; ++y)
        std::memcpy(rgba.data() + 4 * y * image->width, image->pixels + y * image->stride, 4 * image->width);
    return 1;
}
// Answers 8888 at depth 32 for any image, which keeps every raster made from this answer in the
// layout the two copy functions expect. It only fills in the description; no texels are stored
// until FakeCreate runs.
RzBool FakeBestFormat(void *out, void *in, RzInt32 flags) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    raster->width = image->width;
    raster->height = image->height;
    raster->depth = 32;
    raster->type = static_cast<RzUInt8>(flags & RZ_RASTER_TYPE_MASK);
    raster->format = RZ_RASTER_FORMAT_8888;
    return 1;
}

// One switch for all rasters. SetUp turns it off again, so a test that sets it does not affect the
// next one.
bool compressedRasters = false;
RzBool FakeCompressed(const RzDeviceRaster *) { return compressedRasters ? 1 : 0; }
// Counts the calls of FakeOpen. It is not reset between tests, so only a comparison with zero
// means anything.
int pipelinesCreated = 0;
// Stand-ins: nothing runs these pipelines, the tests only compare pointers.
RzRenderPipeline *const kAtomicPipeline = reinterpret_cast<RzRenderPipeline *>(0x1000);
// Differs from the atomic value, so a test notices when the two slots are swapped.
RzRenderPipeline *const kSectorPipeline = reinterpret_cast<RzRenderPipeline *>(0x2000);
// Fills both slots, so objects whose effects are enabled get a pipeline that can be told from the
// default null.
RzBool FakeOpen(RzUInt32, RzRenderPipeline **pipelines) {
    ++pipelinesCreated;
    pipelines[RZP_MATFX_PIPELINE_SLOT_ATOMIC] = kAtomicPipeline;
    pipelines[RZP_MATFX_PIPELINE_SLOT_SECTOR] = kSectorPipeline;
    return 1;
}
const RzpMatFxPlatformOps kOps = {FakeCompressed};
// No close hook is given: the pipelines are made-up addresses, and there is nothing to delete.
const RzpMatFxPlatform kPlatform = {RzpMatFxPlatformOps::kVersion, FakeOpen, nullptr, &kOps};

// Textures by name: "missing" is never found; names starting with "px"
// get a raster of (width, height) from the table below.
std::map<std::string, std::vector<RzUInt32>> texturePixels;  // name -> width, height, RGBA words
// The table alone decides which textures get a raster. Any other name gives a texture with a null
// raster, which is enough for tests that look at names and reference counts.
RzNamedTexture *Loader(const RzChar *name, const RzChar *) {
    if (std::string(name) == "missing") return nullptr;
    RzDeviceRaster *raster = nullptr;
    auto found = texturePixels.find(name);
    if (found != texturePixels.end()) {
        const std::vector<RzUInt32> &t = found->second;
        raster = RzDeviceRasterNew(static_cast<RzInt32>(t[0]), static_cast<RzInt32>(t[1]), 32,
                                   RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
        // The entry exists already, because making the raster ran FakeCreate. Each word is split
        // from the top byte down: 0x10203040 is stored as 0x10, 0x20, 0x30, 0x40.
        std::vector<RzUInt8> &rgba = rasters[raster].rgba;
        // Texels start at index 2, after width and height. The table entry must not list more than
        // width * height of them, or the writes leave the store.
        for (std::size_t i = 2; i < t.size(); ++i)
            for (int k = 0; k < 4; ++k) rgba[4 * (i - 2) + k] = static_cast<RzUInt8>(t[i] >> (24 - 8 * k));
    }
    RzNamedTexture *texture = RzNamedTextureNew(raster);
    // The name has to be set by hand. The streams store it, and the names of combined textures are
    // built from it.
    RzNamedTextureSetName(texture, name);
    return texture;
}

// Runs each test on an engine with the fake device, the fake pipelines and the fake texture
// loader. Write and Read handle a whole material chunk, Payload and ReadPayload only the plug-in's
// own data.
class MatFxTest : public rztest::EngineTest {
protected:
    // Must run before the engine opens: the plug-in asks the platform record for its pipelines at
    // that moment and registers its data on materials, atomics and sectors.
    void Attach() override {
        ASSERT_TRUE(RzEngineAttachPlatform(&kPlatform));
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpMatFxAttach());
    }
    void SetUp() override {
        // The shared state is emptied before the base class starts the engine, so nothing from the
        // previous test is left when the first raster is made.
        rasters.clear();
        createdWords.clear();
        compressedRasters = false;
        texturePixels.clear();
        rztest::EngineTest::SetUp();
        rztest::FakeDriver &d = rztest::Driver();
        // The raster and image requests are redirected before a test body makes its first raster.
        // The five fakes belong together: the copies rely on the entries FakeCreate makes and on
        // the 32-bit format FakeBestFormat answers.
        d.slotOverride[RZ_STD_RASTER_CREATE] = FakeCreate;
        d.slotOverride[RZ_STD_RASTER_DESTROY] = FakeDestroy;
        d.slotOverride[RZ_STD_IMAGE_GET_RASTER] = FakeImageFromRaster;
        d.slotOverride[RZ_STD_RASTER_SET_IMAGE] = FakeRasterFromImage;
        d.slotOverride[RZ_STD_IMAGE_FIND_RASTER_FORMAT] = FakeBestFormat;
        RzNamedTextureSetLoader(Loader);
    }
    void TearDown() override {
        RzNamedTextureSetLoader(nullptr);
        rztest::EngineTest::TearDown();
    }

    // Goes through Loader. The caller owns one reference and must release it or hand it to a slot.
    RzNamedTexture *Texture(const char *name) { return RzNamedTextureLoad(name, nullptr); }

    // The whole material chunk as the engine writes it, with the plug-in's data inside.
    static Bytes Write(const RzSurfaceMaterial *material) {
        return rzfix::Written([&](RzByteStream *s) { return RzSurfaceMaterialChunkWrite(material, s) != nullptr; });
    }
    // Null when the stream cannot be opened, when no chunk of type 7 is found or when the material
    // reader fails. The out-of-memory test relies on all three ending the same way. Otherwise the
    // caller owns the material.
    static RzSurfaceMaterial *Read(const Bytes &bytes) {
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (!s) return nullptr;
        RzSurfaceMaterial *material = nullptr;
        if (RzByteStreamSeekChunk(s, 7, nullptr, nullptr)) material = RzSurfaceMaterialChunkRead(s);
        // Closed on success and on failure alike, so a failed read does not leave the stream
        // behind.
        RzByteStreamClose(s, nullptr);
        return material;
    }
    // Runs a payload reader on bytes (length: all of them unless given).
    template <typename F>
    static bool ReadPayload(const Bytes &bytes, F read, RzInt32 length = -1) {
        // The stream covers all the bytes even when a shorter length is passed. A reader that
        // ignores its length therefore finds more data instead of the stream's end, and the test
        // sees it succeed where it should fail.
        RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        // Only a negative length stands for all bytes; 0 is passed on as an empty payload.
        const bool ok = read(s, length < 0 ? static_cast<RzInt32>(bytes.size()) : length) != nullptr;
        RzByteStreamClose(s, nullptr);
        return ok;
    }
    // The writer is given the length that the size callback announces, as a pair of registered
    // callbacks would be used.
    static Bytes Payload(const RzSurfaceMaterial *material) {
        return rzfix::Written([&](RzByteStream *s) {
            return RzpMatFxMaterialChunkWrite(s, RzpMatFxMaterialChunkSize(material, 0, 0), material, 0, 0) != nullptr;
        });
    }
};

// ---------------------------------------------------------------------------
// Effect types

TEST_F(MatFxTest, EffectTypesLayOutTheirSlots) {
    // Type 3 puts the bump map in slot 0 and the environment map in slot 1; type 6 puts the UV
    // transform first and the dual texture second. Type 7 is not a known effect: the setter stores
    // it but leaves both slots empty.
    struct Case {
        RzInt32 type;
        RzInt32 slot0, slot1;
    } const cases[] = {
        {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 1, 2}, {4, 4, 0}, {5, 5, 0}, {6, 5, 4}, {7, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        RzSurfaceMaterial *material = RzSurfaceMaterialNew();
        EXPECT_EQ(RzpMatFxMaterialGetEffectType(material), 0);
        ASSERT_EQ(RzpMatFxMaterialSetEffectType(material, c.type), material);
        const RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
        EXPECT_EQ(record->effectType, c.type);
        EXPECT_EQ(record->slot[0].slotType, c.slot0);
        EXPECT_EQ(record->slot[1].slotType, c.slot1);
        EXPECT_EQ(RzpMatFxMaterialIsBumpMapped(material), c.type == 1 || c.type == 3);
        // Found for types 4 and 6 only. 5 and 6 are the blend modes a dual slot starts with,
        // source alpha and inverse source alpha.
        if (const RzpMatFxEffectSlot *dual = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotDual)) {
            EXPECT_EQ(dual->dual.srcBlend, 5);
            EXPECT_EQ(dual->dual.dstBlend, 6);
        }
        RzSurfaceMaterialRelease(material);
    }
}

// Follows the reference counts through three changes of type. The slots are filled directly, so
// the test takes the slot's reference itself and the record gives it back when cleared.
TEST_F(MatFxTest, ChangingTheTypeClearsTheRecordAndTheSameTypeKeepsIt) {
    RzNamedTexture *bump = Texture("bumpy");
    RzNamedTexture *shiny = Texture("shiny");
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpMap);
    RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotBump);
    slot->bump.bumpSource = bump;
    // The count is now 2: one for the test's own pointer and one for the slot.
    ++bump->refCount;
    slot->bump.coefficient = -0.5f;

    ASSERT_EQ(RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpMap), material);
    EXPECT_EQ(slot->bump.bumpSource, bump);
    EXPECT_EQ(slot->bump.coefficient, -0.5f);

    // Type 3 also has its bump map in slot 0 and the record stays where it is, so the old slot
    // pointer can still be read. It now shows a cleared slot.
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpEnvMap);
    EXPECT_EQ(slot->bump.bumpSource, nullptr);
    EXPECT_EQ(slot->bump.coefficient, 0.0f);
    // Back from 2 to 1: clearing the record released the slot's reference and left the test's.
    EXPECT_EQ(bump->refCount, 1);

    // The environment slot's texture is released with the record; the UV
    // matrices are the game's and survive (ASan would see a free of them).
    RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    env->envMap.texture = shiny;
    ++shiny->refCount;
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectUVTransform);
    EXPECT_EQ(shiny->refCount, 1);
    RzAffineMatrix base = {}, dual = {};
    ASSERT_EQ(RzpMatFxSetUVTransforms(material, &base, &dual), material);
    EXPECT_EQ(RzpMatFxMaterialFindSlot(material, RzpMatFxSlotUVTransform)->uv.dualMatrix, &dual);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectNone);
    // Setting type 0 empties the record but keeps it, unlike a new material, which reads as type 0
    // without having one.
    EXPECT_NE(RzpMatFxMaterialGetRecord(material), nullptr);
    EXPECT_EQ(RzpMatFxMaterialGetEffectType(material), 0);

    RzSurfaceMaterialRelease(material);
    RzNamedTextureRelease(bump);
    RzNamedTextureRelease(shiny);
}

TEST_F(MatFxTest, CopyGivesTheDestinationTheSameEffectsAndReferences) {
    RzNamedTexture *second = Texture("second");
    RzSurfaceMaterial *source = RzSurfaceMaterialNew();
    RzpMatFxMaterialSetEffectType(source, RzpMatFxEffectDualUVTransform);
    RzpMatFxMaterialFindSlot(source, RzpMatFxSlotDual)->dual.texture = second;  // takes the load's reference
    RzpMatFxMaterialSetDualBlending(source, 9, 3);
    RzAffineMatrix base = {};
    RzpMatFxSetUVTransforms(source, &base, nullptr);

    RzSurfaceMaterial *copy = RzSurfaceMaterialNew();
    // Copies through the registry, so the plug-in's registered copy handler runs and not just a
    // copy of the bytes.
    RzExtensionRegistryCopy(RzSurfaceMaterialRegistry(), copy, source);
    EXPECT_EQ(RzpMatFxMaterialGetEffectType(copy), 6);
    const RzpMatFxEffectSlot *dual = RzpMatFxMaterialFindSlot(copy, RzpMatFxSlotDual);
    EXPECT_EQ(dual->dual.texture, second);
    EXPECT_EQ(dual->dual.srcBlend, 9);
    EXPECT_EQ(dual->dual.dstBlend, 3);
    // One reference for each material. With a plain pointer copy it would stay 1, and the second
    // release below would hit a freed texture.
    EXPECT_EQ(second->refCount, 2);
    // The matrix is shared by address, as the plug-in does not own it.
    EXPECT_EQ(RzpMatFxMaterialFindSlot(copy, RzpMatFxSlotUVTransform)->uv.baseMatrix, &base);
    // The source goes first, so the copy must hold the texture by its own reference until it is
    // released too.
    RzSurfaceMaterialRelease(source);
    RzSurfaceMaterialRelease(copy);
}

// ---------------------------------------------------------------------------
// Material streams

// A material of each effect type, written, read back and written again: the
// same bytes, the sizes the writers announce, the bump strength as given.
TEST_F(MatFxTest, MaterialStreamsRoundTripByteExact) {
    for (RzInt32 type = 1; type <= 6; ++type) {
        SCOPED_TRACE(type);
        RzSurfaceMaterial *material = RzSurfaceMaterialNew();
        // The material gets no texture of its own, so the only textures in its stream are those of
        // the effects.
        RzSurfaceMaterialSetTexture(material, nullptr);
        RzpMatFxMaterialSetEffectType(material, type);
        RzpMatFxMaterialRecord *record = RzpMatFxMaterialGetRecord(material);
        // Both slots are visited: types 3 and 6 fill two, the others leave the second one empty.
        for (RzpMatFxEffectSlot &slot : record->slot) {
            switch (slot.slotType) {
            case RzpMatFxSlotBump:
                slot.bump.coefficient = -0.75f;  // strength 0.75
                // Each slot takes over the reference of its load, so releasing the material is
                // enough to free the textures.
                slot.bump.texture = Texture("combined");
                slot.bump.bumpSource = Texture("source");
                break;
            case RzpMatFxSlotEnvMap:
                slot.envMap.coefficient = 0.5f;
                slot.envMap.useFrameBufferAlpha = 1;
                slot.envMap.texture = Texture("reflect");
                break;
            case RzpMatFxSlotDual:
                slot.dual.texture = Texture("second");
                // 9 and 3 differ from the starting 5 and 6, so a reader that drops the stored
                // modes is noticed.
                RzpMatFxMaterialSetDualBlending(material, 9, 3);
                break;
            default: break;
            }
        }
        const Bytes payload = Payload(material);
        // The announced size has to match the bytes written exactly, because the reader is bounded
        // by the stored length.
        EXPECT_EQ(static_cast<RzInt32>(payload.size()), RzpMatFxMaterialChunkSize(material, 0, 0));
        // Besides the reflection texture's own size s, an environment map payload takes 36 bytes.
        if (type == 2) {
            const RzInt32 s = static_cast<RzInt32>(RzNamedTextureChunkSize(record->slot[0].envMap.texture));
            EXPECT_EQ(RzpMatFxMaterialChunkSize(material, 0, 0), 36 + s);
        }
        if (type == 1) {
            // The strength follows two 32-bit words, the effect type and the slot kind, so it
            // starts at byte 8. The writer turns the sign round: -0.75 in the slot is 0.75 in the
            // stream.
            RzReal strength;
            std::memcpy(&strength, payload.data() + 8, 4);
            EXPECT_EQ(strength, 0.75f);
        }
        const Bytes bytes = Write(material);
        RzSurfaceMaterial *read = Read(bytes);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(RzpMatFxMaterialGetEffectType(read), type);
        // Comparing the second payload with the first also covers the fields that are not checked
        // one by one, such as the alpha flag and the blend modes.
        EXPECT_EQ(Payload(read), payload);
        if (const RzpMatFxEffectSlot *bump = RzpMatFxMaterialFindSlot(read, RzpMatFxSlotBump)) {
            EXPECT_EQ(bump->bump.coefficient, -0.75f);
            ASSERT_NE(bump->bump.texture, nullptr);
            EXPECT_STREQ(bump->bump.texture->name, "combined");
        }
        RzSurfaceMaterialRelease(read);
        RzSurfaceMaterialRelease(material);
    }
}

// Covers both ways to have no effect: no record at all, and a record whose type is 0.
TEST_F(MatFxTest, MaterialsWithoutEffectsWriteNothing) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    EXPECT_EQ(RzpMatFxMaterialChunkSize(material, 0, 0), 0);
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectNone);
    EXPECT_EQ(RzpMatFxMaterialChunkSize(material, 0, 0), 0);
    EXPECT_TRUE(Payload(material).empty());
    RzSurfaceMaterialRelease(material);
}

TEST_F(MatFxTest, MissingReflectionTextureKeepsTheEffect) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectEnvMap);
    // The loader refuses only the exact name "missing", so this one loads. It is renamed before
    // writing, which puts a name in the stream that cannot be found when reading.
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap)->envMap.texture = Texture("missing2");
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap)->envMap.coefficient = 0.25f;
    RzNamedTextureSetName(RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap)->envMap.texture, "missing");
    const Bytes bytes = Write(material);
    RzSurfaceMaterialRelease(material);

    RzSurfaceMaterial *read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RzpMatFxMaterialGetEffectType(read), 2);
    const RzpMatFxEffectSlot *env = RzpMatFxMaterialFindSlot(read, RzpMatFxSlotEnvMap);
    EXPECT_EQ(env->envMap.texture, nullptr);
    EXPECT_EQ(env->envMap.coefficient, 0.25f);
    // A texture that is not found must not count as a read error: the slot gets null and the rest
    // of the effect is kept.
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NONE);
    RzSurfaceMaterialRelease(read);
}

// Every cut of a payload, and slot kinds or effect types no writer makes, fail
// the read with nothing read past the payload and nothing leaked.
TEST_F(MatFxTest, ShortOrCorruptMaterialPayloadsFailCleanly) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    // Type 3 fills both slots, so the cuts below fall in two different slot layouts and inside two
    // texture chunks.
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpEnvMap);
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotBump)->bump.texture = Texture("combined");
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap)->envMap.texture = Texture("reflect");
    Bytes payload = Payload(material);
    RzSurfaceMaterialRelease(material);
    payload.insert(payload.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // what follows the payload must not be read

    // The length without the four filler bytes.
    const RzInt32 full = static_cast<RzInt32>(payload.size()) - 4;
    for (RzInt32 cut = 0; cut < full; ++cut) {
        SCOPED_TRACE(cut);
        RzSurfaceMaterial *target = RzSurfaceMaterialNew();
        EXPECT_FALSE(ReadPayload(payload, [&](RzByteStream *s, RzInt32 n) {
            return RzpMatFxMaterialChunkRead(s, n, target, 0, 0);
        }, cut));
        // The pending error is taken off so that it is not carried into the next round. Its code
        // may differ with the place of the cut and is not checked.
        rztest::TakeError();
        // The target may be half filled after a failed read, and releasing it must free what it
        // did get.
        RzSurfaceMaterialRelease(target);
    }
    RzSurfaceMaterial *target = RzSurfaceMaterialNew();
    // The same bytes at full length succeed, so the failures above come from the length alone.
    EXPECT_TRUE(ReadPayload(payload, [&](RzByteStream *s, RzInt32 n) {
        return RzpMatFxMaterialChunkRead(s, n, target, 0, 0);
    }, full));
    RzSurfaceMaterialRelease(target);

    // Slot kinds and effect types no writer makes.
    const RzUInt32 corrupt[][2] = {{2, 6}, {2, 0xFFFFFFFFu}, {7, 0}, {0x80000002u, 2}};
    // The first word is the effect type and the second a slot kind. The first two rows pair a
    // valid type with a bad kind, 6 or -1; the last two have a bad type. Type 7 is refused here
    // although the setter accepts it.
    for (const auto &words : corrupt) {
        rzfix::Body body;
        body.u32(words[0]).u32(words[1]).u32(0);
        RzSurfaceMaterial *bad = RzSurfaceMaterialNew();
        EXPECT_FALSE(ReadPayload(body.bytes, [&](RzByteStream *s, RzInt32 n) {
            return RzpMatFxMaterialChunkRead(s, n, bad, 0, 0);
        }));
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
        RzSurfaceMaterialRelease(bad);
    }
}

TEST_F(MatFxTest, MaterialReadSurvivesRunningOutOfMemory) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    // The stream is written before the sweep starts, so allocations fail only while it is read.
    RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectDual);
    RzpMatFxMaterialFindSlot(material, RzpMatFxSlotDual)->dual.texture = Texture("second");
    const Bytes bytes = Write(material);
    RzSurfaceMaterialRelease(material);

    rztest::OutOfMemoryOptions oom;
    oom.failAll = true;
    rztest::OutOfMemorySweep(
        [&] {
            RzSurfaceMaterial *read = Read(bytes);
            // False tells the sweep that this attempt failed for want of memory; true means the
            // read got through.
            if (!read) return false;
            // A read that succeeds must bring the effect with it. Coming back without the effect
            // after a failed allocation would be caught here.
            EXPECT_EQ(RzpMatFxMaterialGetEffectType(read), 4);
            RzSurfaceMaterialRelease(read);
            return true;
        },
        oom);
}

// ---------------------------------------------------------------------------
// Atomics and sectors

TEST_F(MatFxTest, EnableWordsStreamOnlyWhenSetAndSwitchThePipeline) {
    // Shows that the engine open reached FakeOpen; the pipeline checks below depend on it.
    EXPECT_EQ(pipelinesCreated > 0, true);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    // The enable word starts at 0, and a size of 0 means no data is written for the object.
    EXPECT_EQ(RzpMatFxAtomicChunkSize(atomic, 0, 0), 0);

    // The value 1 as a 32-bit word, low byte first.
    const Bytes one = {1, 0, 0, 0};
    EXPECT_TRUE(ReadPayload(one, [&](RzByteStream *s, RzInt32 n) { return RzpMatFxAtomicChunkRead(s, n, atomic, 0, 0); }));
    EXPECT_EQ(RzpMatFxAtomicEffectsEnabled(atomic), 1u);
    // Reading a non-zero word does the same as the setter: it stores the word and switches the
    // pipeline.
    EXPECT_EQ(atomic->pipeline, kAtomicPipeline);
    EXPECT_EQ(RzpMatFxAtomicChunkSize(atomic, 0, 0), 4);
    EXPECT_EQ(rzfix::Written([&](RzByteStream *s) { return RzpMatFxAtomicChunkWrite(s, 4, atomic, 0, 0) != nullptr; }),
              one);
    // The stream holds four bytes but the length says two, so the reader must refuse by the length
    // and not by the stream's end.
    EXPECT_FALSE(ReadPayload(one, [&](RzByteStream *s, RzInt32) { return RzpMatFxAtomicChunkRead(s, 2, atomic, 0, 0); }));
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
    RzDrawableAtomicDelete(atomic);

    // Sectors are only ever made by the world reader: their data is run on
    // a zeroed block of the sector's size.
    RzExtensionRegistry *registry = RzBspSectorRegistry();
    // Filled with zeros by the vector. The 16 spare bytes leave room for rounding the start up to
    // a multiple of 8, which skips at most 7.
    std::vector<RzUInt8> block(static_cast<std::size_t>(registry->currentSize) + 16);
    RzBspSector *sector = reinterpret_cast<RzBspSector *>(RZ_ALIGN_UP(reinterpret_cast<RzUIntPtr>(block.data()), 8));
    // Only the plug-ins' data is set up and later taken down; the memory stays the vector's, so
    // the sector must not be deleted as an engine object.
    RzExtensionRegistryConstruct(registry, sector);
    EXPECT_EQ(RzpMatFxSectorChunkSize(sector, 0, 0), 0);
    const Bytes zero = {0, 0, 0, 0};
    // A stored 0 is a valid payload: the read succeeds and the effects stay off.
    EXPECT_TRUE(ReadPayload(zero, [&](RzByteStream *s, RzInt32 n) { return RzpMatFxSectorChunkRead(s, n, sector, 0, 0); }));
    EXPECT_EQ(RzpMatFxSectorEffectsEnabled(sector), 0u);
    EXPECT_TRUE(ReadPayload(one, [&](RzByteStream *s, RzInt32 n) { return RzpMatFxSectorChunkRead(s, n, sector, 0, 0); }));
    EXPECT_EQ(sector->pipeline, kSectorPipeline);
    EXPECT_EQ(RzpMatFxSectorChunkSize(sector, 0, 0), 4);
    RzExtensionRegistryDestruct(registry, sector);
}

// ---------------------------------------------------------------------------
// Combined bump textures

TEST_F(MatFxTest, CombinedNamesInterleaveTheTwoNames) {
    // When one name ends, the rest of the other follows: "rock" and "bmp" give r b, o m, c p, k.
    // Both long cases stop after 30 characters: 15 pairs from a to o, and 26 letters plus "0123".
    struct Case {
        const char *first, *second, *expected;
    } const cases[] = {
        {"rock", "bmp", "rbomcpk"},
        {"ab", "ab", "aabb"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoO"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "", "abcdefghijklmnopqrstuvwxyz0123"},
    };
    for (const Case &c : cases) {
        RzChar name[32];
        RzpMatFxBumpTextureName(c.first, c.second, name);
        EXPECT_STREQ(name, c.expected);
    }
}

TEST_F(MatFxTest, CombinedTextureTakesTheBumpBrightnessAsAlphaAtTheBaseSize) {
    // Two base texels with alpha 0x40 and 0x80, neither of which may survive, and a single bump
    // texel that has to be stretched over both.
    texturePixels["pxbase"] = {2, 1, 0x10203040u, 0x50607080u};
    texturePixels["pxbump"] = {1, 1, 0x206040FFu};
    RzNamedTexture *base = Texture("pxbase");
    // The loader makes plain 8888 rasters. The flag is added by hand to see that the combined
    // raster follows the base in having mipmaps.
    base->raster->format |= RZ_RASTER_FORMAT_MIPMAP;
    base->filterAddressing = 0x2202;
    RzNamedTexture *bump = Texture("pxbump");

    RzNamedTexture *combined = RzpMatFxBumpTextureBuild(base, bump);
    ASSERT_NE(combined, nullptr);
    EXPECT_STREQ(combined->name, "ppxxbbausmep");
    EXPECT_EQ(combined->filterAddressing, 0x2202u);
    // The combined raster is the last one created. Its word has the type in the low bits and the
    // format flags shifted up by 8.
    EXPECT_EQ(createdWords.back(),
              RZ_RASTER_TEXTURE | ((RZ_RASTER_FORMAT_8888 | RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_AUTO_MIPMAP) << 8));
    EXPECT_EQ(combined->raster->width, 2);
    // Colours are the base's. The alpha 0x60 is the largest channel of the bump texel 0x20, 0x60,
    // 0x40; their mean would be 0x40.
    EXPECT_EQ(rasters[combined->raster].rgba, (std::vector<RzUInt8>{0x10, 0x20, 0x30, 0x60, 0x50, 0x60, 0x70, 0x60}));
    RzNamedTextureRelease(combined);

    // Without a base: opaque white at the bump's size; unequal addressing becomes 0.
    bump->filterAddressing = 0x1203;
    combined = RzpMatFxBumpTextureBuild(nullptr, bump);
    ASSERT_NE(combined, nullptr);
    // With no base the bump's name is paired with itself.
    EXPECT_STREQ(combined->name, "ppxxbbuummpp");
    // From 0x1203 the low byte 0x03 is kept, while the two addressing digits 1 and 2 differ and
    // are both dropped. With 0x2202 above they were equal and stayed.
    EXPECT_EQ(combined->filterAddressing, 0x0003u);
    EXPECT_EQ(rasters[combined->raster].rgba, (std::vector<RzUInt8>{0xFF, 0xFF, 0xFF, 0x60}));
    RzNamedTextureRelease(combined);
    RzNamedTextureRelease(base);
    RzNamedTextureRelease(bump);
}

TEST_F(MatFxTest, MaterialsShareCombinedTexturesThroughTheCurrentDictionary) {
    texturePixels["pxbase"] = {1, 1, 0x102030FFu};
    texturePixels["pxbump"] = {1, 1, 0x808080FFu};
    texturePixels["pxother"] = {1, 1, 0x808080FFu};
    // The dictionary must be current before the first assignment, since that is where the combined
    // texture is put and looked up.
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    RzTextureDictionaryMakeCurrent(dictionary);
    RzNamedTexture *base = Texture("pxbase");
    RzNamedTexture *bump = Texture("pxbump");
    RzSurfaceMaterial *materials[2];
    // Taken by reference so that the loop fills the array. The base texture is set before the bump
    // texture is assigned, because the combined texture is built from what the material holds at
    // that time.
    for (RzSurfaceMaterial *&material : materials) {
        material = RzSurfaceMaterialNew();
        RzSurfaceMaterialSetTexture(material, base);
        RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectBumpMap);
        ASSERT_EQ(RzpMatFxMaterialAssignBumpTexture(material, bump), material);
    }
    const RzpMatFxBumpData &first = RzpMatFxMaterialFindSlot(materials[0], RzpMatFxSlotBump)->bump;
    const RzpMatFxBumpData &second = RzpMatFxMaterialFindSlot(materials[1], RzpMatFxSlotBump)->bump;
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.texture, second.texture);
    // One reference for each material. The second assignment found the first one's texture in the
    // dictionary instead of building another.
    EXPECT_EQ(first.texture->refCount, 2);
    EXPECT_EQ(first.texture->dictionary, dictionary);
    // 1 / 1, as the combined raster is one texel wide like the base.
    EXPECT_EQ(first.invWidth, 1.0f);
    EXPECT_EQ(second.bumpSource, bump);

    // Compressed rasters make no combined texture: the bump source stays.
    compressedRasters = true;
    RzSurfaceMaterial *packed = RzSurfaceMaterialNew();
    RzpMatFxMaterialSetEffectType(packed, RzpMatFxEffectBumpMap);
    // A name not used so far, so no combined texture made earlier can answer for it.
    RzNamedTexture *other = Texture("pxother");
    // Null reports the failure, yet the slot keeps the source and its reference.
    EXPECT_EQ(RzpMatFxMaterialAssignBumpTexture(packed, other), nullptr);
    EXPECT_EQ(RzpMatFxMaterialFindSlot(packed, RzpMatFxSlotBump)->bump.bumpSource, other);
    EXPECT_EQ(RzpMatFxMaterialFindSlot(packed, RzpMatFxSlotBump)->bump.texture, nullptr);

    // The materials release the combined texture and their shares of the others; the loop after it
    // gives back the references of the three loads.
    for (RzSurfaceMaterial *material : {materials[0], materials[1], packed}) RzSurfaceMaterialRelease(material);
    for (RzNamedTexture *texture : {base, bump, other}) RzNamedTextureRelease(texture);
    // Unset before it is deleted, so the engine is not left with a current dictionary that no
    // longer exists.
    RzTextureDictionaryMakeCurrent(nullptr);
    RzTextureDictionaryDelete(dictionary);
}

// Without a platform record the plug-in opens with no pipelines and no
// error: objects with effects enabled keep the default pipelines, and no
// raster counts as compressed.
TEST(MatFxPlatformTest, WithoutARecordOpensWithNoPipelines) {
    // Started without the fixture, whose Attach would add the platform record.
    ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), [] {
        RzBspWorldModuleAttach();
        RzpMatFxAttach();
    }));
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
    EXPECT_EQ(RzpMatFxAtomicPipeline(), nullptr);
    EXPECT_EQ(RzpMatFxSectorPipeline(), nullptr);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    // Enabling still returns the atomic. A null pipeline means that the default one draws it.
    EXPECT_EQ(RzpMatFxAtomicEnableEffects(atomic)->pipeline, nullptr);
    RzDrawableAtomicDelete(atomic);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
    rztest::StopEngine();
    // Counted after the engine has stopped, because its own blocks are in use until then.
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

}  // namespace
