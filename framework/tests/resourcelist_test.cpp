// The resource list's own rules: lookups by name newest first and without
// case, ids exactly; locks on the first entry that holds the data; a free of
// every entry that passes over the locked ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fwtestfixture.h"
#include "resourcelist.h"
#include "resourcetypehandler.h"

namespace {

// Resources of type "TEST_KEPT": their data is a test's own; unloading one
// writes its name down.
std::vector<std::string> unloaded;

class KeptHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override { return type && std::strcmp(type, "TEST_KEPT") == 0; }
    void *Load(const char *, const char *, const char *, RzByteStream *, std::uint32_t, std::int32_t *) override {
        return nullptr;
    }
    bool Unload(const char *, void *data) override {
        unloaded.push_back(static_cast<const char *>(data));
        return true;
    }
};
KeptHandler keptHandler;

class ResourceListTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        unloaded.clear();
    }
    void TearDown() override {
        FreeAllResources();
        fwtest::FrameworkTest::TearDown();
    }
    void Add(const char *name, const char *id, const char *data) {
        ASSERT_NE(AddResource(name, id, "TEST_KEPT", const_cast<char *>(data), 0), nullptr);
    }
};

TEST_F(ResourceListTest, NamesFindTheNewestWithoutCaseAndIdsOnlyExactly) {
    Add("Box", "box-1", "first");
    Add("BOX", "box-2", "second");
    EXPECT_STREQ(static_cast<const char *>(FindResourceByName("box", nullptr, nullptr, nullptr)), "second");
    EXPECT_STREQ(static_cast<const char *>(FindResourceById("box-1", nullptr, nullptr, nullptr)), "first");
    EXPECT_EQ(FindResourceById("BOX-1", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ResourceListTest, ALockOnSharedDataHoldsTheNewestEntryOnly) {
    static const char shared[] = "shared";
    Add("older", "1", shared);
    Add("newer", "2", shared);
    LockResource(shared);
    FreeUnlockedResources();
    EXPECT_EQ(unloaded, std::vector<std::string>{"shared"});
    EXPECT_EQ(FindResourceById("1", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("2", nullptr, nullptr, nullptr), nullptr);
    // Unlocked (and never below zero), it goes too.
    UnlockResource(shared);
    UnlockResource(shared);
    FreeUnlockedResources();
    EXPECT_EQ(FirstResource(), nullptr);
}

TEST_F(ResourceListTest, FreeingPassesOverALockedEntryBetweenTwoOthers) {
    static const char locked[] = "b";
    Add("a", "a", "a");
    Add("b", "b", locked);
    Add("c", "c", "c");
    LockResource(locked);
    FreeUnlockedResources();
    EXPECT_EQ(unloaded, (std::vector<std::string>{"c", "a"}));
    ASSERT_NE(FirstResource(), nullptr);
    EXPECT_EQ(FirstResource()->data, locked);
    EXPECT_EQ(FirstResource()->next, nullptr);
    EXPECT_EQ(FreeResource(const_cast<char *>(locked)), nullptr);  // refused while locked
}

} // namespace
