// The virtual pad on Wine's DirectInput 8 with the scripted pad switched on:
// the game's CXboxStndController binds the scripted pad by its GUID in the
// bindings, like any controller, and its answers to "iMsgPadRawData" follow
// the script tick by tick through the normal input path, its keys included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "appshell.h"
#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwsettings.h"
#include "../../fwtestfixture.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "message.h"
#include "padinput.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"

namespace {

void CaptureLines(LogLevel level, const char *line, void *data) {
    static_cast<std::vector<std::pair<LogLevel, std::string>> *>(data)->emplace_back(level, line);
}

class ScriptedPadWineTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        FrameworkStartedTest::SetUp();
        std::FILE *file = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Tick 1 claims the pad; then forwards with Dive held, then right
        // with the screenshot key (k22, F11) down.
        std::fputs("1\n2 y=-1000 b=0\n1 x=1000 k=87\n", file);
        std::fclose(file);
        plInputManager::setPadScript(path_.c_str());
        // The bindings as the game reads them, from a settings.cfg that
        // binds the scripted pad's GUID (the program runs in a folder of
        // its own).
        std::FILE *settings = std::fopen(GetSettingsFilePath(), "wb");
        ASSERT_NE(settings, nullptr);
        std::fputs("[joystick]\r\nguid=" PL_SCRIPTED_PAD_GUID_TEXT "\r\n", settings);
        std::fclose(settings);
        ASSERT_TRUE(ReadInputBindings(InputBindings));
    }
    void TearDown() override {
        ShutdownPadInput();
        DeleteLevelManager();
        plInputManager::setPadScript(nullptr);
        std::remove(path_.c_str());
        std::remove(GetSettingsFilePath());
        FrameworkStartedTest::TearDown();
    }
    static PadRecord Tick() {
        // A tick at the game's full rate: the script's tick of game time.
        FrameTime = 0.017f;
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "RunTick");
        SendGameEvent(&id, nullptr);
        CMessageRef ref;
        ref.Register("iMsgPadRawData", nullptr);
        PadRecord record = {};
        BroadcastMessage(ref, &record);
        ref.Unregister();
        return record;
    }

    std::string path_ = "scriptedpad-test.txt";
};

TEST_F(ScriptedPadWineTest, ThePadFollowsTheScriptThroughDirectInputsLayer) {
    std::vector<std::uint8_t> bytes = fwtest::PacketBuilder().Class("CXboxStndController").End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CCommandHandler *controller = CEntityFactory::Find("CXboxStndController")(packet);
    ASSERT_NE(controller, nullptr);
    controller->ApplyCommands(packet);
    PadRawRecord *raw = GetPadRawRecord(0);
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->connected, 1);
    ASSERT_NE(raw->controller, nullptr);
    EXPECT_STREQ(raw->controller->getName(), "quellgate scripted pad");

    PadRecord record = Tick();  // claims
    ASSERT_TRUE(GetPadOutputs().claimed);
    for (int t = 0; t < 2; ++t) {
        record = Tick();
        EXPECT_EQ(record.answered, 1);
        EXPECT_NEAR(record.leftStick[1], 1.0f, 1e-4f) << t;  // forwards
        EXPECT_NEAR(record.leftStick[0], 0.0f, 1e-4f) << t;
        EXPECT_TRUE(record.buttons & PAD_DIVE) << t;
    }
    ScreenshotRequested = 0;
    record = Tick();
    EXPECT_NEAR(record.leftStick[0], -1.0f, 1e-4f);  // right, mirrored by the pad
    EXPECT_FALSE(record.buttons & PAD_DIVE);
    EXPECT_EQ(ScreenshotRequested, 1);
    ScreenshotRequested = 0;
    record = Tick();
    EXPECT_EQ(record.leftStick[0], 0.0f);
    EXPECT_EQ(record.buttons, 0);
}

// The input layer names no log: the framework installs it when the pad
// starts, so a script the layer refuses (on Wine's DirectInput, through the
// system's seam) is one warning line in the log, without its newline.
TEST_F(ScriptedPadWineTest, TheInputLayersFailuresReachTheLog) {
    std::FILE *file = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("1 q=3\n", file);
    std::fclose(file);
    std::vector<std::pair<LogLevel, std::string>> lines;
    const LogCaptureFunc old = LogSetCapture(CaptureLines, &lines);
    std::vector<std::uint8_t> bytes = fwtest::PacketBuilder().Class("CXboxStndController").End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CCommandHandler *controller = CEntityFactory::Find("CXboxStndController")(packet);
    if (controller) {
        controller->ApplyCommands(packet);
    }
    LogSetCapture(old, nullptr);
    ASSERT_NE(controller, nullptr);
    const std::string expected = "warning: plScriptedPadDevice: " + path_ + " line 1: unknown name";
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::pair<LogLevel, std::string> &line) {
        return line.second.compare(0, expected.size(), expected) == 0;
    });
    ASSERT_TRUE(found != lines.end()) << "no line starts with \"" << expected << "\"";
    EXPECT_EQ(found->first, LOG_WARNING);
    EXPECT_EQ(found->second.find('\n'), std::string::npos);
}

} // namespace
