// Interface pictures: one read per picture while it is kept, a dictionary's
// texture of the same name first, and the kept ones dropped at a level's end
// and when the framework stops without taking a holder's reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baimage.h"
#include "batexdict.h"
#include "batextur.h"
#include "fwtestfixture.h"
#include "uitexture.h"

namespace {

// The names the engine's load callback was asked for, and what each read
// saw of the settings the interface pictures ask for.
std::vector<std::string> reads;
std::vector<std::string> pathsSeen;

RzNamedTexture *CountingLoad(const RzChar *name, const RzChar *) {
    reads.push_back(name);
    const char *path = RzPixelImageSearchPath();
    pathsSeen.push_back(path ? path : "");
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    if (texture) {
        RzNamedTextureSetName(texture, name);
    }
    return texture;
}

RzNamedTexture *NoFile(const RzChar *name, const RzChar *) {
    reads.push_back(name);
    return nullptr;
}

class UiTextureTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        reads.clear();
        pathsSeen.clear();
        previous_ = RzNamedTextureLoader();
        RzNamedTextureSetLoader(CountingLoad);
    }
    void TearDown() override {
        ReleaseUiTextures();
        RzNamedTextureSetLoader(previous_);
        fwtest::FrameworkTest::TearDown();
    }

private:
    RzTextureLoadCallback previous_ = nullptr;
};

TEST_F(UiTextureTest, APictureIsReadOnceAndSharedWhileKept) {
    RzPixelImageSetSearchPath("levels\\");
    RzTextureDictionary *level = RzTextureDictionaryNew();
    ASSERT_NE(level, nullptr);
    RzTextureDictionaryMakeCurrent(level);
    RzNamedTexture *first = LoadUiTexture("pc_euro");
    RzNamedTexture *second = LoadUiTexture("PC_Euro");  // names compare without case
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(reads, std::vector<std::string>{"pc_euro"});
    EXPECT_EQ(pathsSeen, std::vector<std::string>{"pc\\"});
    EXPECT_EQ(first->refCount, 3);  // two holders and the kept list
    EXPECT_EQ(first->filterAddressing & RZ_TEXTURE_FILTER_MASK, 6u);
    EXPECT_EQ(first->dictionary, nullptr);  // in no dictionary, as before
    // The caller's settings are back.
    EXPECT_EQ(RzTextureDictionaryCurrent(), level);
    EXPECT_STREQ(RzPixelImageSearchPath(), "levels\\");
    // Still held: a level's end keeps it.
    ReleaseUnusedUiTextures();
    EXPECT_EQ(CountKeptUiTextures(), 1);
    RzNamedTextureRelease(first);
    RzNamedTextureRelease(second);
    EXPECT_EQ(CountKeptUiTextures(), 1);
    // Held by nobody else: a level's end drops it, and the next ask reads it
    // again.
    ReleaseUnusedUiTextures();
    EXPECT_EQ(CountKeptUiTextures(), 0);
    RzNamedTexture *again = LoadUiTexture("pc_euro");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reads.size(), 2u);
    RzNamedTextureRelease(again);
    RzTextureDictionaryMakeCurrent(nullptr);
    RzTextureDictionaryDelete(level);
}

TEST_F(UiTextureTest, ADictionarysTextureOfThatNameComesFirstAndIsNotKept) {
    RzTextureDictionary *level = RzTextureDictionaryNew();
    ASSERT_NE(level, nullptr);
    RzNamedTexture *own = RzNamedTextureNew(nullptr);
    ASSERT_NE(own, nullptr);
    RzNamedTextureSetName(own, "pc_butn");
    RzTextureDictionaryInsert(level, own);
    RzNamedTexture *found = LoadUiTexture("pc_butn");
    EXPECT_EQ(found, own);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(CountKeptUiTextures(), 0);
    RzNamedTextureRelease(found);
    RzTextureDictionaryDelete(level);
}

TEST_F(UiTextureTest, StoppingDropsOnlyTheListsReference) {
    RzNamedTexture *held = LoadUiTexture("pc_butn");
    ASSERT_NE(held, nullptr);
    ReleaseUiTextures();
    EXPECT_EQ(CountKeptUiTextures(), 0);
    EXPECT_EQ(held->refCount, 1);  // the holder's, still good
    RzNamedTextureRelease(held);
}

TEST_F(UiTextureTest, AMissingPictureIsAskedForEachTime) {
    RzNamedTextureSetLoader(NoFile);
    EXPECT_EQ(LoadUiTexture("ovr.png"), nullptr);
    EXPECT_EQ(LoadUiTexture("ovr.png"), nullptr);
    EXPECT_EQ(reads.size(), 2u);
    EXPECT_EQ(CountKeptUiTextures(), 0);
}

} // namespace
