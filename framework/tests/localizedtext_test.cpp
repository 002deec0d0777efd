// Text resources: a named text file comes from the game language's text
// folders when one holds it (owned by the caller then), else from the level;
// names from level data never leave the folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appshell.h"
#include "commandpacket.h"
#include "fwtestfixture.h"
#include "levelstreamhandler.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "systemcommands.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

// The bytes carry no terminating null: Text("level") gives five bytes. The tests still read loaded
// files as C strings, so the loader has to add the end.
std::vector<std::uint8_t> Text(const std::string &text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

class LocalizedTextTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        fwtest::FrameworkStartedTest::SetUp();
        LanguageIndex = 1;
    }
    // LanguageIndex is global and would carry over into the next test, so it goes back to 0.
    // Resources are freed while the framework is still up, before the base TearDown.
    void TearDown() override {
        LanguageIndex = 0;
        FreeAllResources();
        fwtest::FrameworkStartedTest::TearDown();
    }
    // Loads a text file resource of the name, id "t", holding "level".
    void LoadText(const char *name) {
        const std::vector<std::uint8_t> bytes =
            ChunkBuilder().Chunk(0x716, EmbeddedPayload(name, "t", "rzID_TEXTFILE", Text("level"))).Get();
        // bytes has to outlive the stream, which is closed before the vector goes out of scope.
        // The cast only satisfies the non-const field; the stream is opened for reading.
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(stream, nullptr);
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
        RzByteStreamClose(stream, nullptr);
    }
    // The attached text as a string, and whether the caller owned it (then freed).
    std::string Attached(bool *owned) {
        // The packet's text 0 is "t", the id LoadText gives its resource, so the lookup goes by id
        // while the file searched for goes by the resource's name.
        const std::vector<std::uint8_t> bytes =
            fwtest::PacketBuilder().Class("CEntity").Id(1).Class("CSystemCommands").Text(0, "t").End().Bytes();
        CCommandPacket packet(bytes.data(), bytes.size());
        char *text = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", owned));
        const std::string result = text ? text : "(null)";
        if (*owned) {
            RzEngineFree(text);
        }
        return result;
    }
};

TEST_F(LocalizedTextTest, TheFirstLanguageFolderHoldingTheFileWins) {
    // Each row drops the first folder of the one before, which shows the search order: the
    // language folder itself, objectives/, then textxbox/. In the last row only the English file
    // exists, and the level's text wins over it.
    const struct {
        std::vector<const char *> folders;  // under "pc/french text/"
        const char *text;
        bool owned;
    } cases[] = {
        {{"", "objectives/", "textxbox/"}, "french", true},
        {{"objectives/", "textxbox/"}, "objectives/", true},
        {{"textxbox/"}, "textxbox/", true},
        {{}, "level", false},
    };
    LoadText("N");
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        rztest::Files().files.clear();
        for (const char *folder : cases[i].folders) {
            const std::string content = *folder ? folder : "french";
            rztest::Files().files[std::string("pc/french text/") + folder + "N.txt"] = Text(content);
        }
        rztest::Files().files["pc/english text/N.txt"] = Text("english");
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails the row.
        bool owned = !cases[i].owned;
        EXPECT_EQ(Attached(&owned), cases[i].text) << "row " << i;
        EXPECT_EQ(owned, cases[i].owned) << "row " << i;
    }
}

TEST_F(LocalizedTextTest, NamesThatWouldLeaveTheFoldersAreNotLookedUp) {
    const std::string tooLong(256, 'n');
    for (const char *name : {"..", "..\\..\\boot", "a/b", "a\\b", "c:x", tooLong.c_str()}) {
        LoadText(name);
        rztest::Files().probed.clear();
        bool owned = true;
        EXPECT_EQ(Attached(&owned), "level") << name;
        EXPECT_FALSE(owned) << name;
        EXPECT_TRUE(rztest::Files().probed.empty()) << name;
        EXPECT_EQ(LoadLocalizedTextFile(name), nullptr) << name;
        // Every round reuses the id "t", so the old resource must go before the next is loaded.
        FreeAllResources();
    }
}

TEST_F(LocalizedTextTest, WithoutAnOwnershipOutTheResourcesOwnTextIsGiven) {
    LoadText("N");
    rztest::Files().files["pc/french text/N.txt"] = Text("french");
    const std::vector<std::uint8_t> bytes =
        fwtest::PacketBuilder().Class("CEntity").Id(1).Class("CSystemCommands").Text(0, "t").End().Bytes();
    CCommandPacket packet(bytes.data(), bytes.size());
    // Without the flag a caller could not know it has to free a file's buffer, so the French file
    // is passed over.
    EXPECT_STREQ(static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE")), "level");
    char *file = LoadLocalizedTextFile("N.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "french");
    RzEngineFree(file);
}

} // namespace
