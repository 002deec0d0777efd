#include "lsprofile.h"

#include "lstestdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = lstest::TestDirectory() + "profile.ini";
        lstest::RemovePath(path_);
        lstest::RemovePath(path_ + ".tmp");
    }
    void TearDown() override {
        lstest::RemovePath(path_);
        std::error_code error;
        std::filesystem::remove_all(path_ + ".tmp", error);
    }
    std::string Read(const char *section, const char *key) {
        char buffer[64];
        ProfileReadString(path_.c_str(), section, key, "<default>", buffer, sizeof buffer);
        return buffer;
    }
    std::string path_;
};

TEST_F(ProfileTest, LookupFollowsTheProfileRules) {
    lstest::WriteFileBytes(path_, "\xEF\xBB\xBF[Display]\r\n"
                                  "; a comment\r\n"
                                  "  Width = 800  \r\n"
                                  "quoted=\"  spaced \"\n"
                                  "single='x'\r"
                                  "bare\r\n"
                                  "[other]\n"
                                  "width=1\n"
                                  "[ display ]\n"
                                  "late=5");
    struct Case {
        const char *section;
        const char *key;
        const char *expected;
    } const cases[] = {
        {"display", "width", "800"},      // sections and keys without regard to case, value trimmed
        {"DISPLAY", "quoted", "  spaced "}, // quotes removed, the spaces inside kept
        {"display", "single", "x"},
        {"display", "bare", ""},          // a key line without '=' has an empty value
        {"display", "late", "5"},         // a second section of the same name, last line without a break
        {"other", "width", "1"},
        {"display", "height", "<default>"},
        {"missing", "width", "<default>"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    char small[4];
    EXPECT_EQ(ProfileReadString(path_.c_str(), "display", "width", "", small, sizeof small), 3);
    EXPECT_STREQ(small, "800");
    EXPECT_EQ(ProfileReadString(path_.c_str(), "display", "quoted", "", small, sizeof small), 3);
    EXPECT_STREQ(small, "  s");
}

TEST_F(ProfileTest, ReadIntTakesSignAndDigitsAndDefaultsWhenEmpty) {
    lstest::WriteFileBytes(path_, "[s]\nplain=640\nneg=-3\njunk=12ab\nword=abc\nempty=\nbig=4294967296\n");
    struct Case {
        const char *key;
        std::int32_t expected;
    } const cases[] = {
        {"plain", 640}, {"neg", -3}, {"junk", 12}, {"word", 0}, {"empty", 77}, {"missing", 77}, {"big", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProfileReadInt(path_.c_str(), "s", c.key, 77), c.expected) << c.key;
    }
    lstest::RemovePath(path_);
    EXPECT_EQ(ProfileReadInt(path_.c_str(), "s", "plain", 77), 77);
}

TEST_F(ProfileTest, WritesReplaceInsertAndAppendKeepingOtherLines) {
    struct Case {
        const char *before; // null: no file
        const char *section;
        const char *key;
        const char *value;
        const char *after;
    } const cases[] = {
        {nullptr, "display", "width", "800", "[display]\r\nwidth=800\r\n"},
        // In place, whatever the case and spacing of the old line; the line
        // break and every other line unchanged.
        {"; mine\n[Display]\n  WIDTH = 640 \nheight=480\n", "display", "width", "1024",
         "; mine\n[Display]\nwidth=1024\nheight=480\n"},
        // A new key goes after the section's last line, before the blank
        // lines and the next section.
        {"[display]\r\nwidth=640\r\n\r\n[audio]\r\neax=0\r\n", "display", "height", "480",
         "[display]\r\nwidth=640\r\nheight=480\r\n\r\n[audio]\r\neax=0\r\n"},
        // A file cut short after its last value.
        {"[display]\r\nwidth=640", "display", "height", "480", "[display]\r\nwidth=640\r\nheight=480\r\n"},
        {"[display]\r\nwidth=640", "audio", "eax", "1", "[display]\r\nwidth=640\r\n[audio]\r\neax=1\r\n"},
        // Only the first section of a repeated name gets new keys.
        {"[a]\nx=1\n[b]\n[a]\ny=2\n", "a", "z", "3", "[a]\nx=1\nz=3\r\n[b]\n[a]\ny=2\n"},
        // Bytes that are no text stay as they are.
        {"\x01\xFF[\n\n[s]\nk=v", "s", "k", "w", "\x01\xFF[\n\n[s]\nk=w"},
    };
    for (const Case &c : cases) {
        lstest::RemovePath(path_);
        if (c.before != nullptr) {
            lstest::WriteFileBytes(path_, c.before);
        }
        EXPECT_TRUE(ProfileWriteString(path_.c_str(), c.section, c.key, c.value));
        EXPECT_EQ(lstest::ReadFileBytes(path_), c.after) << (c.before ? c.before : "<no file>");
        EXPECT_EQ(lstest::ReadFileBytes(path_ + ".tmp"), "<missing>");
    }
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string original = "[display]\r\nwidth=640\r\n";
    lstest::WriteFileBytes(path_, original);
    // Names and values that would break the file's structure.
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "width", "800\r\n[x]"));
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "a=b", "1"));
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "disp]lay", "width", "1"));
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "", "width", "1"));
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "", "1"));
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "width", nullptr));
    EXPECT_EQ(lstest::ReadFileBytes(path_), original);

    // The new text cannot be stored: the old file stays.
    std::filesystem::create_directory(path_ + ".tmp");
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "width", "800"));
    EXPECT_EQ(lstest::ReadFileBytes(path_), original);
}

// Windows refuses to replace a file that another program holds open; a
// reader that lets go within moments does not cost the write.
TEST_F(ProfileTest, AWriteWaitsForAReaderThatHoldsTheFileAMoment) {
    lstest::WriteFileBytes(path_, "[display]\r\nwidth=640\r\n");
    std::ifstream reader(path_, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    std::thread letGo([&reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader.close();
    });
    EXPECT_TRUE(ProfileWriteString(path_.c_str(), "display", "height", "480"));
    letGo.join();
    EXPECT_EQ(lstest::ReadFileBytes(path_), "[display]\r\nwidth=640\r\nheight=480\r\n");
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsNeverReplaced) {
    // A directory in the file's place opens (or fails to open) but never
    // reads: a write must not put a new file there.
    std::filesystem::create_directory(path_);
    EXPECT_FALSE(ProfileWriteString(path_.c_str(), "display", "width", "800"));
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    EXPECT_EQ(ProfileReadInt(path_.c_str(), "display", "width", 640), 640);
    std::filesystem::remove(path_);
}

} // namespace
