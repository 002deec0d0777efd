// Rasters, textures and texture dictionaries on the fake driver's slot table,
// and the texture and dictionary chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "babintex.h"
#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

// The plug-in id under which the test registers its own word in each raster.
const RzInt32 kTestPluginId = 0x7F0;
// The two hints are keys into the allocator's count of live blocks, which lets a test ask whether
// a texture or raster is still allocated.
const RzMemoryHint kTextureHint = 0x30006;
const RzMemoryHint kRasterHint = 0x30407;
// The third word of each chunk header the current writer makes. Stored little-endian, it appears
// as FF FF 03 18 in the byte tables below.
const RzUInt32 kStamp = 0x1803FFFF;

// What the raster extension and the fake slots saw, in order.
std::vector<std::string> events;
// Where the test's word lies inside a raster. It is -1 until Attach has registered the extension.
RzInt32 extensionOffset = -1;
bool failConstructor = false;
RzBool createResult = 1;

// Usable only once extensionOffset has been set, because the offset is applied without a check.
RzUInt32 &ExtensionWord(void *raster) { return *RZ_EXT_DATA(raster, extensionOffset, RzUInt32); }

// The event is logged before the failure switch is tested, so a refused construction still leaves
// "construct" behind. Null tells the engine that the constructor failed.
void *ExtensionInit(void *raster, RzInt32, RzInt32) {
    events.push_back("construct");
    if (failConstructor) {
        return nullptr;
    }
    // Starting from zero shows the order of calls: if constructors ran after the driver, its
    // 0x1234 would be wiped.
    ExtensionWord(raster) = 0;
    return raster;
}

void *ExtensionDone(void *raster, RzInt32, RzInt32) {
    // The word is logged before it is overwritten. A device call made after the destructor would
    // then log 57005, which is 0xDEAD, in place of the driver's value.
    events.push_back("destruct:" + std::to_string(ExtensionWord(raster)));
    ExtensionWord(raster) = 0xDEAD;
    return raster;
}

// Slot 4 as a driver fills it: type and format from the creation word, its
// own data in its extension.
RzBool RasterFakeCreate(void *, void *in, RzInt32 word) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    events.push_back("create");
    // The creation word holds the type and creation flags in its low byte and the format in the
    // next. For 0x8504 the format becomes 0x85.
    raster->type = static_cast<RzUInt8>(word & RZ_RASTER_TYPE_MASK);
    raster->creationFlags = static_cast<RzUInt8>(word & RZ_RASTER_CREATION_FLAGS_MASK);
    raster->format = static_cast<RzUInt8>(word >> 8);
    ExtensionWord(raster) = 0x1234;
    // The word is written even when createResult is 0, so a failed creation can be followed
    // through to its destructor.
    return createResult;
}

RzBool RasterFakeDestroy(void *, void *in, RzInt32) {
    events.push_back("destroy:" + std::to_string(ExtensionWord(in)));
    return 1;
}

// Runs the engine with a raster extension and with fake create and destroy slots, both of which
// write to the shared event list.
class RasterTest : public rztest::EngineTest {
protected:
    RasterTest() { options.bootFlags = 1; }  // plain entries: leaks show at shut-down

    // SetUp relies on the extension being registered by the time the base class's SetUp returns.
    void Attach() override {
        extensionOffset = RzDeviceRasterAddExtension(sizeof(RzUInt32), kTestPluginId, ExtensionInit, ExtensionDone,
                                                     nullptr);
    }
    void SetUp() override {
        // The shared state is reset before the engine starts. Tests compare the whole list without
        // clearing it again, so they also rely on start-up logging nothing.
        events.clear();
        failConstructor = false;
        createResult = 1;
        rztest::EngineTest::SetUp();
        // The extension must lie behind the raster's own fields; a smaller offset, or a negative
        // one from a failed registration, would make ExtensionWord overwrite them.
        ASSERT_GE(extensionOffset, static_cast<RzInt32>(sizeof(RzDeviceRaster)));
        rztest::Driver().slotOverride[RZ_STD_RASTER_CREATE] = RasterFakeCreate;
        rztest::Driver().slotOverride[RZ_STD_RASTER_DESTROY] = RasterFakeDestroy;
    }
    // The standard slots called so far, in order. Tests clear the list to watch a single step.
    std::vector<RzInt32> &Calls() { return rztest::Driver().stdCalls; }
};


// ---------------------------------------------------------------------------
// Rasters

TEST_F(RasterTest, DriverDataWrittenAtCreationSurvivesTheConstructors) {
    RzDeviceRaster *raster = RzDeviceRasterNew(8, 4, 32, 0x8504);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"construct", "create"}));
    EXPECT_EQ(ExtensionWord(raster), 0x1234u);
    // A raster that has not been carved from another is its own parent.
    EXPECT_EQ(raster->parent, raster);
    EXPECT_EQ(raster->width, 8);
    EXPECT_EQ(raster->type, RZ_RASTER_TEXTURE);
    EXPECT_EQ(raster->format, 0x85);

    // The device releases while its data is still there; destructors follow.
    RzDeviceRasterDelete(raster);
    EXPECT_EQ(events, (std::vector<std::string>{"construct", "create", "destroy:4660", "destruct:4660"}));
}

TEST_F(RasterTest, FailedCreationGivesEverythingBack) {
    createResult = 0;
    // The device refused, so it has nothing to destroy and no destroy event appears. The extension
    // was already constructed, however, so its destructor must run; it still sees 0x1234, which is
    // 4660.
    EXPECT_EQ(RzDeviceRasterNew(8, 8, 32, 4), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"construct", "create", "destruct:4660"}));

    // A failing constructor: no device call, no destructor.
    events.clear();
    Calls().clear();
    failConstructor = true;
    EXPECT_EQ(RzDeviceRasterNew(8, 8, 32, 4), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"construct"}));
    EXPECT_TRUE(Calls().empty());
    // Nothing was returned that a caller could delete, so the engine itself must have freed the
    // block.
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kRasterHint), 0u);
}

RzInt32 lastLockWord = -1;
RzUInt8 lockedPixels[16];

// Keeps the word it was given, so the test can see how level and mode were packed, and hands out a
// fixed buffer.
RzBool RasterFakeLock(void *out, void *, RzInt32 word) {
    lastLockWord = word;
    *static_cast<void **>(out) = lockedPixels;
    return 1;
}

RzBool RasterFakeMipCount(void *out, void *, RzInt32) {
    *static_cast<RzInt32 *>(out) = 6;
    return 1;
}

// Stands in for a slot whose device call fails.
RzBool Refuse(void *, void *, RzInt32) { return 0; }

TEST_F(RasterTest, LockAndMipLevelsGoThroughTheirSlots) {
    rztest::Driver().slotOverride[RZ_STD_RASTER_LOCK] = RasterFakeLock;
    RzDeviceRaster *raster = RzDeviceRasterNew(8, 8, 32, 0x0504);
    ASSERT_NE(raster, nullptr);
    // The level goes above the low byte and the lock mode into it: level 3 with mode 5 gives 3 *
    // 256 + 5 = 773.
    EXPECT_EQ(RzDeviceRasterLock(raster, 3, RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH), lockedPixels);
    EXPECT_EQ(lastLockWord, 5 + 3 * 256);

    Calls().clear();
    // Without the mipmap bit in its format a raster has one level, and the answer comes without
    // asking the device.
    EXPECT_EQ(RzDeviceRasterMipLevelCount(raster), 1);
    EXPECT_TRUE(Calls().empty());
    raster->format |= RZ_RASTER_FORMAT_MIPMAP;
    rztest::Driver().slotOverride[RZ_STD_RASTER_GET_MIP_LEVELS] = RasterFakeMipCount;
    EXPECT_EQ(RzDeviceRasterMipLevelCount(raster), 6);
    rztest::Driver().slotOverride[RZ_STD_RASTER_GET_MIP_LEVELS] = Refuse;
    // A refused request gives -1, which cannot be taken for a level count.
    EXPECT_EQ(RzDeviceRasterMipLevelCount(raster), -1);

    // All five low bits are set, so the result shows exactly which ones the unlock clears: 0x1F
    // becomes 0x07, meaning bits 3 and 4 go and the others stay.
    raster->privateFlags = 0x1F;
    ASSERT_EQ(RzDeviceRasterUnlockPalette(raster), raster);
    EXPECT_EQ(raster->privateFlags, 0x07);
    RzDeviceRasterDelete(raster);
}

TEST_F(RasterTest, CarveOnlyRastersMadeWithoutPixels) {
    RzDeviceRaster *top = RzDeviceRasterNew(64, 64, 32, 0x0504);
    RzDeviceRaster *middle = RzDeviceRasterNew(0, 0, 0, RZ_RASTER_DONT_ALLOCATE);
    RzDeviceRaster *solid = RzDeviceRasterNew(8, 8, 32, 0x0504);
    const RzRasterRect outer = {8, 4, 32, 32};
    const RzRasterRect inner = {2, 3, 10, 12};
    // The middle raster is itself carved before anything is carved from it, so the next step tests
    // nesting.
    ASSERT_EQ(RzDeviceRasterCarve(middle, top, &outer), middle);
    RzDeviceRaster *sub = RzDeviceRasterNew(0, 0, 0, RZ_RASTER_DONT_ALLOCATE);
    ASSERT_EQ(RzDeviceRasterCarve(sub, middle, &inner), sub);
    // The parent is the raster that owns the pixels, not the one in between. The offsets add up to
    // match: 8 + 2 = 10 across and 4 + 3 = 7 down.
    EXPECT_EQ(sub->parent, top);
    EXPECT_EQ(sub->offsetX, 10);
    EXPECT_EQ(sub->offsetY, 7);
    EXPECT_EQ(sub->width, 10);

    Calls().clear();
    // A raster with pixels of its own cannot become a window on another, and it is refused before
    // the device is called.
    EXPECT_EQ(RzDeviceRasterCarve(solid, top, &inner), nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(TakeError().pluginId, 0);
    // The carved rasters are deleted before the one whose pixels they share.
    for (RzDeviceRaster *raster : {sub, middle, solid, top}) {
        RzDeviceRasterDelete(raster);
    }
}

RzBool RasterFakeBestFormat(void *out, void *in, RzInt32 flags) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(out);
    const RzPixelImage *image = static_cast<const RzPixelImage *>(in);
    // Halving the width and fixing the depth at 16 makes the answer differ from the image, so
    // values merely copied from the input would be noticed.
    raster->width = image->width / 2;
    raster->height = image->height;
    raster->depth = 16;
    raster->type = static_cast<RzUInt8>(flags & RZ_RASTER_TYPE_MASK);
    // Keeps the upper four format bits of the request and replaces the pixel layout. For 0x8004
    // that leaves 0x80, and with the 4444 layout the raster's format is 0x83.
    raster->format = static_cast<RzUInt8>(((flags >> 8) & 0xF0) | RZ_RASTER_FORMAT_4444);
    return 1;
}

TEST_F(RasterTest, ImagesAndRastersTradePixelsAndGammaThroughTheDevice) {
    RzPixelImage *image = RzPixelImageNew(64, 32, 32);
    RzInt32 width = 0, height = 0, depth = 0, format = 0;
    rztest::Driver().slotOverride[RZ_STD_IMAGE_FIND_RASTER_FORMAT] = RasterFakeBestFormat;
    ASSERT_EQ(RzPixelImageBestRasterFormat(image, 0x8004, &width, &height, &depth, &format), image);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(depth, 16);
    // The format byte returns to bits 8 to 15 with the type below it, so 0x83 and type 4 make
    // 0x8304.
    EXPECT_EQ(format, 0x8304);
    rztest::Driver().slotOverride[RZ_STD_IMAGE_FIND_RASTER_FORMAT] = Refuse;
    EXPECT_EQ(RzPixelImageBestRasterFormat(image, 4, &width, nullptr, nullptr, nullptr), nullptr);

    RzDeviceRaster *raster = RzDeviceRasterNew(8, 8, 32, 0x0504);
    // The image takes its gamma flag from the raster: it stays clear here and is set once the
    // raster carries the private gamma bit.
    ASSERT_EQ(RzPixelImageFromRaster(image, raster), image);
    EXPECT_FALSE(image->flags & RZ_IMAGE_GAMMA_CORRECTED);
    raster->privateFlags |= RZ_RASTER_PRIVATE_GAMMA;
    RzPixelImageFromRaster(image, raster);
    EXPECT_TRUE(image->flags & RZ_IMAGE_GAMMA_CORRECTED);

    RzDeviceRaster *other = RzDeviceRasterNew(8, 8, 32, 0x0504);
    // In the other direction the raster takes the gamma state from the image, which was marked
    // corrected just above.
    ASSERT_EQ(RzDeviceRasterFromImage(other, image), other);
    EXPECT_TRUE(other->privateFlags & RZ_RASTER_PRIVATE_GAMMA);
    rztest::Driver().slotOverride[RZ_STD_RASTER_SET_IMAGE] = Refuse;
    EXPECT_EQ(RzDeviceRasterFromImage(other, image), nullptr);
    RzDeviceRasterDelete(raster);
    RzDeviceRasterDelete(other);
    RzPixelImageDelete(image);
}

TEST_F(RasterTest, CurrentContextIsThePlaceholder) {
    // With no raster pushed the engine still returns a real object, so callers need no null check,
    // but it is empty and owns no pixels.
    RzDeviceRaster *placeholder = RzDeviceRasterCurrentContext();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->creationFlags, RZ_RASTER_DONT_ALLOCATE);
    EXPECT_EQ(placeholder->type, RZ_RASTER_NORMAL);
    EXPECT_EQ(placeholder->width, 0);
}

// ---------------------------------------------------------------------------
// Textures and dictionaries

struct LoadRecord {
    std::string name;
    std::string mask;
    // These are the mip settings in force while the loader runs. Reading a chunk changes them only
    // for that time, so they cannot be observed afterwards.
    RzInt32 mipLevelsOn;
    RzInt32 mipAutoGenerate;
};
std::vector<LoadRecord> loads;
std::vector<std::string> loadable;  // names the loader can make

RzNamedTexture *TestLoader(const RzChar *name, const RzChar *mask) {
    // Every request is recorded, including those for unknown names, so the length of the list
    // tells how often the engine had to go to the loader.
    loads.push_back({name, mask != nullptr ? mask : "(none)", RzNamedTextureMipLevelsOn(),
                     RzNamedTextureMipAutoGenerate()});
    bool known = false;
    for (const std::string &n : loadable) {
        // The comparison is exact, unlike the dictionary lookup, which ignores letter case.
        known = known || n == name;
    }
    if (!known) {
        return nullptr;
    }
    RzDeviceRaster *raster = RzDeviceRasterNew(4, 4, 32, 0x0504);
    RzNamedTexture *texture = raster != nullptr ? RzNamedTextureNew(raster) : nullptr;
    if (texture == nullptr) {
        // Until a texture exists the raster belongs to this function, so it must be released here.
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    // The engine finds loaded textures by name, so without this a second load of the same name
    // would not find the first.
    RzNamedTextureSetName(texture, name);
    RzNamedTextureSetMaskName(texture, mask);
    return texture;
}

// Adds a loader that knows a few names and records its calls. Each test starts with an empty
// record and the same names.
class TextureTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        loads.clear();
        loadable = {"wall", "grass", "brick", "stone"};
        ASSERT_TRUE(RzNamedTextureSetLoader(TestLoader));
    }
    // A texture with a raster, named, in a dictionary (reference count 1).
    RzNamedTexture *Make(RzTextureDictionary *dictionary, const char *name) {
        // The texture takes the raster over and destroys it with its last reference, so callers
        // release only the texture.
        RzNamedTexture *texture = RzNamedTextureNew(RzDeviceRasterNew(4, 4, 32, 0x0504));
        EXPECT_NE(texture, nullptr);
        RzNamedTextureSetName(texture, name);
        // The single reference now goes with the dictionary, and deleting the dictionary releases
        // it.
        RzTextureDictionaryInsert(dictionary, texture);
        return texture;
    }
    RzInt32 RasterDestroys() {
        RzInt32 n = 0;
        for (RzInt32 slot : Calls()) {
            // The comparison adds 1 for each destroy call and 0 for the others, counted since
            // Calls was last cleared.
            n += slot == RZ_STD_RASTER_DESTROY;
        }
        return n;
    }
};

TEST_F(TextureTest, LoadingTwiceGivesOneTextureWithTwoReferences) {
    RzNamedTexture *first = RzNamedTextureLoad("wall", nullptr);
    ASSERT_NE(first, nullptr);
    // The other spelling finds the first texture, so the loader is not called again and the count
    // rises to 2. Being in the dictionary adds no reference of its own.
    RzNamedTexture *second = RzNamedTextureLoad("WALL", nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(first->dictionary, RzTextureDictionaryCurrent());
    EXPECT_EQ(first->filterAddressing, RZ_TEXTURE_DEFAULT_FILTER_ADDRESSING);

    RzNamedTextureRelease(first);
    EXPECT_EQ(RasterDestroys(), 0);
    // The last reference destroys the raster, frees the texture and takes it out of its
    // dictionary, as the lookup below confirms.
    RzNamedTextureRelease(first);
    EXPECT_EQ(RasterDestroys(), 1);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kTextureHint), 0u);
    EXPECT_EQ(RzTextureDictionaryLookup(RzTextureDictionaryCurrent(), "wall"), nullptr);
}

TEST_F(TextureTest, NotFoundRaisesTextureNotFound) {
    EXPECT_EQ(RzNamedTextureLoad("missing", "mask"), nullptr);
    rztest::ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_TEXTURE_NOT_FOUND);
    EXPECT_EQ(loads.back().mask, "mask");
}

TEST_F(TextureTest, FindWithCurrentDictionaryLooksNowhereElse) {
    RzTextureDictionary *other = RzTextureDictionaryNew();
    RzTextureDictionary *current = RzTextureDictionaryNew();
    RzTextureDictionaryMakeCurrent(current);
    RzNamedTexture *stone = Make(other, "Stone");
    RzNamedTexture *brick = Make(current, "Brick");

    // Letter case is folded; the other dictionary is not searched.
    EXPECT_EQ(RzNamedTextureFindDefault("bRICK"), brick);
    EXPECT_EQ(RzNamedTextureFindDefault("STONE"), nullptr);
    // A name must match in full; a prefix is not enough.
    EXPECT_EQ(RzNamedTextureFindDefault("Bric"), nullptr);
    // Loading it therefore makes a second stone in the current dictionary.
    RzNamedTexture *loaded = RzNamedTextureLoad("stone", nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, stone);
    EXPECT_EQ(loaded->dictionary, current);
    EXPECT_EQ(RzTextureDictionaryLookup(other, "sTONE"), stone);

    RzTextureDictionaryDelete(other);
    RzTextureDictionaryDelete(current);
}

TEST_F(TextureTest, FindWithoutCurrentDictionarySearchesAllNewestFirst) {
    RzTextureDictionary *older = RzTextureDictionaryNew();
    RzTextureDictionary *newer = RzTextureDictionaryNew();
    Make(older, "stone");
    RzNamedTexture *newest = Make(newer, "STONE");
    // Having no current dictionary is what widens the search to all of them.
    RzTextureDictionaryMakeCurrent(nullptr);

    EXPECT_EQ(RzNamedTextureFindDefault("Stone"), newest);
    RzNamedTexture *found = RzNamedTextureLoad("stone", nullptr);
    // Both dictionaries hold the name, and the newer one wins. The loader is not called; the found
    // texture just gains a reference.
    EXPECT_EQ(found, newest);
    EXPECT_EQ(newest->refCount, 2);
    EXPECT_TRUE(loads.empty());

    // With no current dictionary a loaded texture goes into none.
    RzNamedTexture *loose = RzNamedTextureLoad("grass", nullptr);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->dictionary, nullptr);
    // No dictionary holds this texture, so releasing it by hand is the only way it gets freed.
    RzNamedTextureRelease(loose);
    // This gives back the reference taken by loading. Without it the texture would outlive its
    // dictionary and leak.
    RzNamedTextureRelease(found);
    RzTextureDictionaryDelete(older);
    RzTextureDictionaryDelete(newer);
}

TEST_F(TextureTest, DeletingTheCurrentDictionaryLeavesNone) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    RzTextureDictionaryMakeCurrent(dictionary);
    RzNamedTexture *wall = RzNamedTextureLoad("wall", nullptr);
    ASSERT_NE(wall, nullptr);
    // The dictionary gives up the only reference, so wall must not be used after this line.
    RzTextureDictionaryDelete(dictionary);
    EXPECT_EQ(RzTextureDictionaryCurrent(), nullptr);
    EXPECT_EQ(RasterDestroys(), 1);

    RzNamedTexture *later = RzNamedTextureLoad("grass", nullptr);
    ASSERT_NE(later, nullptr);
    // Had the deleted dictionary remained current, this load would have put the texture into freed
    // memory.
    EXPECT_EQ(later->dictionary, nullptr);
    RzNamedTextureRelease(later);
}

TEST_F(TextureTest, DictionaryDeleteDetachesTexturesHeldElsewhere) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    Make(dictionary, "only");
    RzNamedTexture *shared = Make(dictionary, "shared");
    // Set directly to stand for a second holder, so the dictionary's release lowers the count to 1
    // and does not free the texture.
    shared->refCount = 2;  // a material holds it too
    RzTextureDictionaryDelete(dictionary);
    EXPECT_EQ(RasterDestroys(), 1);
    EXPECT_EQ(shared->refCount, 1);
    // The link is cleared because the dictionary is gone, and the last release must not try to
    // take the texture out of it.
    EXPECT_EQ(shared->dictionary, nullptr);
    RzNamedTextureRelease(shared);
    EXPECT_EQ(RasterDestroys(), 2);
}

// Frees the texture when this was its last reference, so the walk has to fetch the next link
// before it calls this function.
RzNamedTexture *ReleaseEach(RzNamedTexture *texture, void *count) {
    ++*static_cast<RzInt32 *>(count);
    RzNamedTextureRelease(texture);
    return texture;
}

// Collects the dictionaries in the order visited; seen must point to a vector of dictionary
// pointers.
RzTextureDictionary *CountDictionary(RzTextureDictionary *dictionary, void *seen) {
    static_cast<std::vector<RzTextureDictionary *> *>(seen)->push_back(dictionary);
    return dictionary;
}

TEST_F(TextureTest, WalksMayReleaseAndVisitNewestFirst) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    for (const char *name : {"a", "b", "c"}) {
        Make(dictionary, name);
    }
    RzInt32 count = 0;
    RzTextureDictionaryEachTexture(dictionary, ReleaseEach, &count);
    EXPECT_EQ(count, 3);
    // Each texture held one reference, so releasing them during the walk has to leave the list
    // empty.
    EXPECT_TRUE(RzListEmpty(&dictionary->textures));

    std::vector<RzTextureDictionary *> seen;
    RzEachTextureDictionary(CountDictionary, &seen);
    ASSERT_EQ(seen.size(), 2u);  // the new one, then the module's default
    EXPECT_EQ(seen[0], dictionary);
    RzTextureDictionaryDelete(dictionary);
}

TEST_F(TextureTest, LongNamesAreCutToThirtyOneCharacters) {
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    ASSERT_NE(texture, nullptr);
    const std::string fits(31, 'n');
    RzNamedTextureSetName(texture, fits.c_str());
    EXPECT_EQ(std::string(texture->name), fits);
    // A name of exactly 31 characters is stored whole and raises no error, which fixes the limit
    // from below.
    EXPECT_EQ(TakeError().code, static_cast<RzInt32>(RZ_ERR_NONE));

    const std::string tooLong(40, 'm');
    // A name that is too long is still accepted: the call returns the texture and stores the first
    // 31 characters, and the error only reports the cut.
    ASSERT_EQ(RzNamedTextureSetMaskName(texture, tooLong.c_str()), texture);
    EXPECT_EQ(std::string(texture->mask), std::string(31, 'm'));
    rztest::ExpectError(0, RZ_ERR_STRING_CUT);
    RzNamedTextureRelease(texture);
}

// ---------------------------------------------------------------------------
// Texture chunks

struct RasterBytes {
    std::vector<RzUInt8> data;
    // Reads a little-endian word; the caller makes sure that four bytes exist at the offset.
    RzUInt32 At(std::size_t offset) const { return RzLoadLE32(data.data() + offset); }
};

// Runs a writer on a memory stream and returns what it wrote.
template <typename Writer>
RasterBytes Written(Writer write) {
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    EXPECT_NE(stream, nullptr);
    write(stream);
    RzMemoryStreamResult result = {nullptr, 0};
    // Closing a memory stream hands its buffer to the caller through result, so the buffer
    // outlives the stream and has to be freed here.
    RzByteStreamClose(stream, &result);
    RasterBytes bytes;
    const RzUInt8 *data = static_cast<const RzUInt8 *>(result.buffer);
    // A writer that wrote nothing can leave no buffer, in which case the result stays empty.
    if (data != nullptr) {
        bytes.data.assign(data, data + result.length);
    }
    RzEngineFree(result.buffer);
    return bytes;
}

// Reads a texture chunk from bytes (header, then the body).
RzNamedTexture *ReadTexture(const RasterBytes &bytes) {
    // The stream structure wants a writable pointer, hence the cast, but the stream is opened for
    // reading. The bytes must stay alive until it is closed.
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data.data()), static_cast<RzUInt32>(bytes.data.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (stream == nullptr) {
        return nullptr;  // out of memory
    }
    RzNamedTexture *texture = nullptr;
    RzUInt32 type = 0;
    // The header has to be consumed first, because the texture reader starts at the body. Any
    // other chunk type yields null.
    if (RzByteStreamReadChunkHeader(stream, &type, nullptr, nullptr, nullptr) && type == RZ_CHUNK_TEXTURE) {
        texture = RzNamedTextureChunkRead(stream);
    }
    RzByteStreamClose(stream, nullptr);
    return texture;
}

// The chunk of a texture with this word and name, written by the engine's
// writer; the texture itself is gone afterwards.
RasterBytes TextureChunk(RzUInt32 word, bool withRaster, const char *name = "grass") {
    RzNamedTexture *texture = RzNamedTextureNew(withRaster ? RzDeviceRasterNew(4, 4, 32, 0x0504) : nullptr);
    RzNamedTextureSetName(texture, name);
    RzNamedTextureSetMaskName(texture, "grassmask");
    texture->filterAddressing = word;
    const RzUInt32 size = RzNamedTextureChunkSize(texture);
    RasterBytes bytes = Written([&](RzByteStream *s) { EXPECT_NE(RzNamedTextureChunkWrite(texture, s), nullptr); });
    // The computed size covers the body only; the other 12 bytes are the chunk's own header.
    EXPECT_EQ(bytes.data.size(), size + 12u);
    RzNamedTextureRelease(texture);
    return bytes;
}

TEST_F(TextureTest, TextureChunkLayout) {
    const RasterBytes bytes = TextureChunk(0x0203, true);
    // "grass" and "grassmask" take 8 and 12 bytes; no extension data.
    ASSERT_EQ(bytes.data.size(), 12u + 52 + 8 + 12);
    EXPECT_EQ(bytes.At(0), RZ_CHUNK_TEXTURE);
    // The length leaves out the header: 84 bytes in total less 12. The fixed 52 are the struct
    // with its header (16), two string headers (24) and the extension header (12).
    EXPECT_EQ(bytes.At(4), 72u);
    EXPECT_EQ(bytes.At(8), kStamp);
    EXPECT_EQ(bytes.At(12), RZ_CHUNK_STRUCT);
    EXPECT_EQ(bytes.At(16), 4u);
    // The raster's format lacks the automatic-mip bit: bit 16 says its
    // lower levels are real data.
    EXPECT_EQ(bytes.At(24), 0x10203u);
    EXPECT_EQ(bytes.At(28), RZ_CHUNK_STRING);
    EXPECT_EQ(bytes.At(32), 8u);
    // The text starts at 40, behind its 12-byte header. With its terminator it takes 6 bytes and
    // is padded to 8, so the mask's header starts at 48.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes.data[40])), "grass");
    EXPECT_EQ(bytes.At(72), RZ_CHUNK_EXTENSION);
    EXPECT_EQ(bytes.At(76), 0u);
}

TEST_F(TextureTest, TextureChunkReadAppliesItsFlagWords) {
    struct Case {
        RzUInt32 word;
        bool withRaster;
        RzInt32 mipLevelsOn, mipAutoGenerate;
        // When bits 12 to 15 are empty, the addressing mode in bits 8 to 11 is copied there, so
        // 0x0203 becomes 0x2203. A word with both set, such as 0x4106, is left alone.
        RzUInt32 loadedWord;
    } cases[] = {
        {0x0203, false, 1, 1, 0x2203},  // one addressing mode serves both directions
        {0x0204, true, 1, 0, 0x2204},   // stored mip levels: read, not generated
        {0x3302, false, 0, 0, 0x3302},  // no mip filtering
        {0x4106, true, 1, 0, 0x4106},
    };
    for (const Case &c : cases) {
        const RasterBytes bytes = TextureChunk(c.word, c.withRaster);
        // These values differ from what the first case needs during its load, so the checks after
        // the read prove that the old settings were put back.
        RzNamedTextureSetMipLevelsOn(0);
        RzNamedTextureSetMipAutoGenerate(1);
        loads.clear();
        RzNamedTexture *texture = ReadTexture(bytes);
        ASSERT_NE(texture, nullptr) << std::hex << c.word;
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].name, "grass");
        EXPECT_EQ(loads[0].mask, "grassmask");
        EXPECT_EQ(loads[0].mipLevelsOn, c.mipLevelsOn) << std::hex << c.word;
        EXPECT_EQ(loads[0].mipAutoGenerate, c.mipAutoGenerate) << std::hex << c.word;
        EXPECT_EQ(texture->filterAddressing, c.loadedWord);
        EXPECT_EQ(RzNamedTextureMipLevelsOn(), 0);
        EXPECT_EQ(RzNamedTextureMipAutoGenerate(), 1);
        // The texture must go before the next round, or the next chunk would find it in the
        // dictionary and the loader would not be called.
        RzNamedTextureRelease(texture);
    }
}

TEST_F(TextureTest, TextureChunkOfALoadedTextureKeepsItsWord) {
    RzNamedTexture *grass = RzNamedTextureLoad("grass", nullptr);
    ASSERT_NE(grass, nullptr);
    grass->filterAddressing = 0x1102;
    const RasterBytes bytes = TextureChunk(0x0203, false);
    // The texture is already loaded, so the chunk only adds a reference. Its filter word is not
    // applied, since that would change the texture for whoever already holds it.
    EXPECT_EQ(ReadTexture(bytes), grass);
    EXPECT_EQ(grass->refCount, 2);
    EXPECT_EQ(grass->filterAddressing, 0x1102u);
    EXPECT_EQ(loads.size(), 1u);
    // One reference came from the load and one from the chunk, so two releases are needed.
    RzNamedTextureRelease(grass);
    RzNamedTextureRelease(grass);
}

TEST_F(TextureTest, DamagedTextureChunksAreRefused) {
    const std::string longName(130, 'x');
    struct Case {
        const char *what;
        RzUInt32 structVersion;
        RzUInt32 structLength;
        std::string name;
        RzUInt32 code;
    } cases[] = {
        {"old version", 0x31000, 4, "grass", RZ_ERR_BAD_VERSION},
        {"struct of 8 bytes", 0x36003, 8, "grass", RZ_ERR_STREAM_READ},
        {"name of 130 characters", 0x36003, 4, longName, RZ_ERR_STRING_CUT},
    };
    for (const Case &c : cases) {
        const RasterBytes bytes = Written([&](RzByteStream *s) {
            // A length of 0 does no harm here, because ReadTexture does not ask for it.
            RzByteStreamWriteChunkHeaderCurrent(s, RZ_CHUNK_TEXTURE, 0);
            RzByteStreamWriteChunkHeader(s, RZ_CHUNK_STRUCT, c.structLength, c.structVersion, 0);
            // Fills the struct to its stated length, so the 8-byte case is refused for its size
            // and not because the data ran out.
            for (RzUInt32 i = 0; i < c.structLength; i += 4) {
                RzByteStreamWriteUInt32(s, 0x0203);
            }
            RzStringChunkWrite(c.name.c_str(), s);
            RzStringChunkWrite("", s);
            RzByteStreamWriteChunkHeaderCurrent(s, RZ_CHUNK_EXTENSION, 0);
        });
        // Chosen as the reverse of the settings in the previous table, so a refusal that left
        // altered settings behind would be caught.
        RzNamedTextureSetMipLevelsOn(1);
        RzNamedTextureSetMipAutoGenerate(0);
        EXPECT_EQ(ReadTexture(bytes), nullptr) << c.what;
        rztest::ExpectError(0, c.code);
        // The damage is found before the loader runs, so there is no texture to give back. A long
        // name is an error here, whereas setting one directly merely cuts it.
        EXPECT_TRUE(loads.empty()) << c.what;
        EXPECT_EQ(RzNamedTextureMipLevelsOn(), 1) << c.what;
        EXPECT_EQ(RzNamedTextureMipAutoGenerate(), 0) << c.what;
    }
}

TEST_F(TextureTest, FailedExtensionChunkGivesTheReferenceBack) {
    RasterBytes bytes = TextureChunk(0x0101, false);
    // Those 12 bytes are the header of the empty extension chunk, so everything up to it can still
    // be read.
    bytes.data.resize(bytes.data.size() - 12);  // the extension chunk is lost

    EXPECT_EQ(ReadTexture(bytes), nullptr);
    TakeError();
    // The loader did run, so the failure came after the texture existed. The read must release it,
    // which also removes it from the dictionary.
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(RzTextureDictionaryLookup(RzTextureDictionaryCurrent(), "grass"), nullptr);

    RzNamedTexture *grass = RzNamedTextureLoad("grass", nullptr);
    EXPECT_EQ(ReadTexture(bytes), nullptr);
    TakeError();
    // Here the read took a second reference on an existing texture. It must give back only that
    // one and leave the count at 1.
    EXPECT_EQ(grass->refCount, 1);
    RzNamedTextureRelease(grass);
}

TEST_F(TextureTest, TextureChunkReadOutOfMemorySweep) {
    const RasterBytes bytes = TextureChunk(0x0203, false);
    // A texture whose image cannot be made is reported as not found: the
    // error is checked here rather than by the sweep.
    rztest::OutOfMemoryOptions oom;
    oom.limit = 50;
    oom.error = 0;
    // The read turns mip levels on while it loads. This checks that a failure at whichever
    // allocation still turns them off again.
    oom.afterFailure = [](long) { EXPECT_EQ(RzNamedTextureMipLevelsOn(), 0); };
    rztest::OutOfMemorySweep(
        [&] {
            RzNamedTexture *texture = ReadTexture(bytes);
            if (texture == nullptr) {
                const RzErrorInfo e = TakeError();
                // Either error is right, depending on the allocation that failed: outside the
                // loader it is lack of memory, while a failure inside the loader looks like an
                // unknown name.
                EXPECT_TRUE(static_cast<RzUInt32>(e.code) == RZ_ERR_NO_MEMORY ||
                            (e.pluginId == RZ_PLUGIN_CORE && e.code == RZ_CORE_ERR_TEXTURE_NOT_FOUND))
                    << std::hex << e.code;
                return false;
            }
            EXPECT_EQ(texture->filterAddressing, 0x2203u);
            RzNamedTextureRelease(texture);
            return true;
        },
        oom);
}

// ---------------------------------------------------------------------------
// Dictionary chunks

RzDeviceRequestHandler fakeRequest = nullptr;

// Answers the texture-dictionary device id as the Direct3D 9 driver does.
RzBool RequestWithDeviceId(RzInt32 request, void *out, void *inOut, RzInt32 n) {
    // The answer is a 16-bit value, so only two bytes are written to out.
    if (request == RZ_DEVREQ_TEXDICT_DEVICE_ID) {
        *static_cast<RzUInt16 *>(out) = 2;
        return 1;
    }
    // All other requests go to the handler saved by SetUp, which must therefore have run first.
    return fakeRequest(request, out, inOut, n);
}

const RzInt32 kNativeSize = 20;
std::vector<std::string> nativeWrites;

RzBool FakeNativeSize(void *out, void *, RzInt32) {
    *static_cast<RzInt32 *>(out) = kNativeSize;
    return 1;
}

RzBool FakeNativeWrite(void *out, void *in, RzInt32 size) {
    RzNamedTexture *texture = static_cast<RzNamedTexture *>(in);
    // The name is logged before the size is checked, so an empty list proves that the slot was not
    // called at all.
    nativeWrites.push_back(texture->name);
    RzUInt8 body[kNativeSize] = {};
    // Eight bytes of the name go to the front of a zeroed body. Names of up to seven characters
    // stay terminated, and the tests read them back as strings.
    std::memcpy(body, texture->name, 8);
    return size == kNativeSize && RzByteStreamWrite(static_cast<RzByteStream *>(out), body, kNativeSize) != nullptr;
}

// Adds native texture slots and a device id to the fixture, which is what writing a dictionary
// needs from the device.
class DictionaryChunkTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // The old handler is saved before it is replaced; in the other order RequestWithDeviceId
        // would forward to itself without end.
        fakeRequest = RzEngineInstance->device.request;
        RzEngineInstance->device.request = RequestWithDeviceId;
        rztest::Driver().slotOverride[RZ_STD_NATIVE_TEXTURE_GET_SIZE] = FakeNativeSize;
        rztest::Driver().slotOverride[RZ_STD_NATIVE_TEXTURE_WRITE] = FakeNativeWrite;
        nativeWrites.clear();
    }
};

TEST_F(DictionaryChunkTest, EmptyDictionaryIsHeaderStructAndExtension) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    // The length of 28 in the header counts the struct with its 12-byte header and 4 bytes of
    // data, then the 12-byte extension header.
    const RasterBytes bytes = Written([&](RzByteStream *s) { EXPECT_EQ(RzTextureDictionaryChunkWrite(dictionary, s), dictionary); });
    const std::vector<RzUInt8> expected = {
        0x16, 0, 0, 0, 28, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // dictionary header
        1,    0, 0, 0, 4,  0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // struct header
        0,    0, 2, 0,                                         // count 0, device id 2
        3,    0, 0, 0, 0,  0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // extension chunk, empty
    };
    EXPECT_EQ(bytes.data, expected);
    RzTextureDictionaryDelete(dictionary);
}

TEST_F(DictionaryChunkTest, TexturesAreWrittenNewestFirstInNativeChunks) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    Make(dictionary, "older");
    Make(dictionary, "newer");
    const RasterBytes bytes = Written([&](RzByteStream *s) { EXPECT_NE(RzTextureDictionaryChunkWrite(dictionary, s), nullptr); });
    // A native chunk is its header, the 20 bytes from the fake driver and an empty extension
    // chunk, 44 bytes in all. Two of them make a file of 12 + 16 + 88 + 12 = 128 bytes.
    const RzUInt32 perTexture = 12 + kNativeSize + 12;
    ASSERT_EQ(bytes.data.size(), 12u + 16 + 2 * perTexture + 12);
    EXPECT_EQ(bytes.At(4), 16 + 2 * perTexture + 12);
    // Offset 24 is the start of the struct's data, where the texture count comes before the device
    // id.
    EXPECT_EQ(RzLoadLE16(&bytes.data[24]), 2);
    EXPECT_EQ(nativeWrites, (std::vector<std::string>{"newer", "older"}));
    for (RzUInt32 i = 0; i < 2; ++i) {
        // The first texture starts at 28, behind the dictionary header and the struct, and the
        // second at 72.
        const std::size_t at = 28 + i * perTexture;
        EXPECT_EQ(bytes.At(at), RZ_CHUNK_TEXTURE_NATIVE);
        EXPECT_EQ(bytes.At(at + 4), static_cast<RzUInt32>(kNativeSize + 12));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes.data[at + 12])), i == 0 ? "newer" : "older");
        EXPECT_EQ(bytes.At(at + 12 + kNativeSize), RZ_CHUNK_EXTENSION);
    }
    EXPECT_EQ(bytes.At(bytes.data.size() - 12), RZ_CHUNK_EXTENSION);
    RzTextureDictionaryDelete(dictionary);
}

TEST_F(DictionaryChunkTest, NothingIsWrittenWhenTheDeviceRefuses) {
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    Make(dictionary, "wall");

    // The sizes are needed for the dictionary's header, so a refusal comes before the first byte
    // and leaves the stream empty.
    rztest::Driver().slotOverride[RZ_STD_NATIVE_TEXTURE_GET_SIZE] = Refuse;
    RasterBytes bytes = Written([&](RzByteStream *s) { EXPECT_EQ(RzTextureDictionaryChunkWrite(dictionary, s), nullptr); });
    EXPECT_TRUE(bytes.data.empty());

    rztest::Driver().slotOverride[RZ_STD_NATIVE_TEXTURE_GET_SIZE] = FakeNativeSize;
    // Puts back the handler saved by SetUp, which does not answer the device id request, so the
    // write fails before any output.
    RzEngineInstance->device.request = fakeRequest;  // no device id
    bytes = Written([&](RzByteStream *s) { EXPECT_EQ(RzTextureDictionaryChunkWrite(dictionary, s), nullptr); });
    EXPECT_TRUE(bytes.data.empty());
    rztest::ExpectError(RZ_PLUGIN_CORE, RZ_CORE_ERR_REQUEST_UNANSWERED);
    EXPECT_TRUE(nativeWrites.empty());
    RzTextureDictionaryDelete(dictionary);
}

}  // namespace
