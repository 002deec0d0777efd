// The scripted pad: its script reader (a golden script, refused scripts,
// memory failures) and its replay through the input manager over fake
// DirectInput.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plfakeinput.h"
#include "plinputdevices.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"
#include "rztestsupport.h"

namespace {

// Hands the text over as pointer and length, not as a C string, so a test can put a NUL byte
// inside it. The null argument sits where the memory test passes its own allocator.
bool Read(const std::string &text, plPadScript *script, plPadScriptError *error) {
    return plPadScriptRead(text.data(), text.size(), nullptr, script, error);
}

// Every word kind, comments, blank lines, CR LF and a last line without a
// break.
TEST(PadScriptReader, GoldenScript) {
    // Six lines, three steps: the tick count comes first, then NAME=VALUE words split by blanks or
    // a tab. The last step uses 1000000 ticks, the largest count accepted; the table of refused
    // scripts has 1000001.
    const std::string text =
        "# walk, turn, jump\r\n"
        "\r\n"
        "  3 y=-1000 rz=250\tb=0,7 # comment after the step\r\n"
        "1 x=1000 z=-1 rx=+2 ry=3 s0=-1000 s1=1000 pov=up-left k=87,17\n"
        "   # only a comment\n"
        "1000000 b=15 pov=down";
    plPadScript script;
    plPadScriptError error = {};
    ASSERT_TRUE(Read(text, &script, &error)) << error.line << ": " << error.reason;
    ASSERT_EQ(script.count, 3);
    const plPadStep &a = script.steps[0];
    EXPECT_EQ(a.ticks, 3);
    // The axis order is x y z rz rx ry s0 s1, so y=-1000 lands at index 1 and rz=250 at index 3.
    // Axes the line does not name must read 0, which comparing the whole array checks as well.
    const std::int32_t axesA[8] = {0, -1000, 0, 250, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(a.axes, axesA, sizeof axesA));
    // Button n is bit n: buttons 0 and 7 give 0x01 + 0x80 = 0x81, and button 15 in the last step
    // gives 0x8000.
    EXPECT_EQ(a.buttons, 0x0081);
    EXPECT_EQ(a.pov, 0);
    EXPECT_EQ(a.keyCount, 0);
    const plPadStep &b = script.steps[1];
    EXPECT_EQ(b.ticks, 1);
    const std::int32_t axesB[8] = {1000, 0, -1, 0, 2, 3, -1000, 1000};
    EXPECT_EQ(0, std::memcmp(b.axes, axesB, sizeof axesB));
    EXPECT_EQ(b.buttons, 0);
    EXPECT_EQ(b.pov, 4 | 1);  // up and left
    // Keys keep the order of the script, 87 before 17, and are not sorted.
    ASSERT_EQ(b.keyCount, 2);
    EXPECT_EQ(b.keys[0], 87);
    EXPECT_EQ(b.keys[1], 17);
    const plPadStep &c = script.steps[2];
    EXPECT_EQ(c.ticks, 1000000);
    EXPECT_EQ(c.buttons, 0x8000);
    // The hat is a set of bits, one for a plain direction such as down and two for a diagonal, as
    // in the step before.
    EXPECT_EQ(c.pov, 8);
    plPadScriptFree(&script);
    // Freeing must also null the pointer, so the struct does not keep the address of a released
    // block.
    EXPECT_EQ(script.steps, nullptr);
}

// A refused script must come back empty, with null steps and a zero count, even when earlier lines
// were good. Callers can then drop it without freeing anything.
TEST(PadScriptReader, RefusedScriptsNameTheLineAndTheReason) {
    struct Row {
        const char *text;
        std::int32_t line;
        const char *reason;  // a part of the reason
    };
    // Many rows sit one past a limit: 1000001 ticks, axis values 1001 and -1001, button 16, nine
    // keys. Others leave something out, such as the value in "x=" or the number between two commas
    // in "b=1,,2".
    const Row rows[] = {
        /* 0 */ {"", 0, "no step"},
        /* 1 */ {"# nothing\n\n", 0, "no step"},
        /* 2 */ {"1\n0 x=1", 2, "tick count"},
        /* 3 */ {"1000001", 1, "tick count"},
        /* 4 */ {"x=5", 1, "tick count"},
        /* 5 */ {"1 x=1001", 1, "axis value"},
        /* 6 */ {"1 y=-1001", 1, "axis value"},
        /* 7 */ {"1 x=", 1, "axis value"},
        /* 8 */ {"1 x=1 x=2", 1, "twice"},
        /* 9 */ {"1 w=1", 1, "unknown name"},
        /* 10 */ {"1 y", 1, "NAME=VALUE"},
        /* 11 */ {"1 b=16", 1, "button"},
        /* 12 */ {"1 b=1,,2", 1, "button"},
        /* 13 */ {"1 pov=north", 1, "pov="},
        /* 14 */ {"1 k=0", 1, "scan codes"},
        /* 15 */ {"1 k=1,2,3,4,5,6,7,8,9", 1, "scan codes"},
        /* 16 */ {"1\n2 x=12345678", 2, "axis value"},
    };
    // The index is printed on failure and matches the number in the comment before the row, so
    // keep those in step when adding rows.
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        plPadScript script;
        plPadScriptError error = {};
        EXPECT_FALSE(Read(rows[i].text, &script, &error)) << i;
        EXPECT_EQ(script.steps, nullptr) << i;
        EXPECT_EQ(script.count, 0) << i;
        EXPECT_EQ(error.line, rows[i].line) << i;
        EXPECT_NE(std::strstr(error.reason, rows[i].reason), nullptr) << i << ": " << error.reason;
    }
    // A NUL byte inside the text.
    plPadScript script;
    plPadScriptError error = {};
    // The explicit length 8 keeps the NUL in the string. Without it the text would end after "2",
    // which is a valid step by itself, and the read would succeed.
    EXPECT_FALSE(Read(std::string("1 x=1\n2\0", 8), &script, &error));
    EXPECT_EQ(error.line, 2);
}

// Keeps the example script in line with the reader's rules. The check on the count is loose, more
// than one step, so the example can be edited freely.
TEST(PadScriptReader, TheExampleScriptReads) {
    plPadScript script;
    plPadScriptError error = {};
    ASSERT_TRUE(plPadScriptLoad(PL_EXAMPLE_PAD_SCRIPT, nullptr, &script, &error)) << error.line << ": " << error.reason;
    EXPECT_GT(script.count, 1);
    plPadScriptFree(&script);
}

// Fits the table's two-argument malloc to the one-argument call that plPadAllocator holds. The
// matching release goes to the same table, since a block has to return to the allocator it came
// from.
void *CountingAllocate(std::size_t size) { return rztest::CountingAllocatorTable()->malloc(size, 0); }
void CountingRelease(void *block) { rztest::CountingAllocatorTable()->free(block); }

TEST(PadScriptReader, ReadingUnderMemoryFailures) {
    // With this allocator the reader's requests go through the counting table, where the sweep can
    // see them and make them fail.
    const plPadAllocator counting = {CountingAllocate, CountingRelease};
    const std::string path = ::testing::TempDir() + "padscript-oom.txt";
    // Binary mode writes the line breaks as they stand on any platform, and closing the file
    // flushes it before the first load.
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("2 y=-1000\n1 b=3 k=87\n", file);
    std::fclose(file);
    rztest::OutOfMemoryOptions options;
    options.error = 0;  // the reader's failures are its own, not the engine's
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            plPadScript script;
            plPadScriptError error = {};
            // A failed load has to report its own reason and leave no steps behind. The false
            // result tells the sweep that this round ran out of memory, true that the load got
            // through.
            if (!plPadScriptLoad(path.c_str(), &counting, &script, &error)) {
                EXPECT_STREQ(error.reason, "out of memory");
                EXPECT_EQ(script.steps, nullptr);
                return false;
            }
            EXPECT_EQ(script.count, 2);
            // Freed inside the callback, so a successful round ends with no block still held.
            plPadScriptFree(&script);
            return true;
        },
        options);
    EXPECT_EQ(calls, 2);  // the text, then the steps
    std::remove(path.c_str());
}

// A manager over fake DirectInput with a script named.
class ScriptedPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window and the active flag are static in the manager and outlive a test, so they are
        // set afresh each time. The address of window_ merely serves as a handle.
        plInputManager::setWindow(&window_, true);
        plInputManager::setActive(true);
    }
    void TearDown() override {
        // The manager goes first, because the checks below count the interfaces and devices it
        // still holds. Clearing the script name matters too: it is static and would add a pad to
        // the next test.
        manager_.release();
        plInputManager::setPadScript(nullptr);
        std::remove(path_.c_str());
        EXPECT_EQ(fake_.interfaces, 0);
        EXPECT_EQ(fake_.LiveDevices(), 0);
    }
    // Writes the script and names it before create(), which is the call that reads it and adds the
    // scripted devices. Cooperative levels are set before the devices are acquired.
    void Start(const char *text) {
        std::FILE *file = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        plInputManager::setPadScript(path_.c_str());
        ASSERT_TRUE(manager_.create());
        manager_.setCoopLevels();
        manager_.acquireAll();
    }

    int window_ = 0;
    std::string path_ = ::testing::TempDir() + "padscript-replay.txt";
    // The order of these members matters. The scope takes the fake's address, so the fake comes
    // before it, and the manager comes last so that it is destroyed first, while the fake is still
    // there.
    pltest::FakeDirectInput fake_;
    pltest::FakeInputScope scope_{&fake_};
    plInputManager manager_;
};

TEST_F(ScriptedPadTest, ReplaysOneStepPerUpdateThenRestsCentred) {
    Start("2 y=-1000 b=0 pov=right k=87\n"
          "1 x=500 b=0,2\n"
          "1 s1=-7\n");
    // Two devices exist without a script; the script adds a pad at index 2 and a keyboard at index
    // 3.
    ASSERT_EQ(manager_.getDeviceCount(), 4);
    EXPECT_EQ(manager_.getDevice(0)->getKind(), PL_DEVICE_KEYBOARD);
    plInputDevice *device = manager_.findDevice(PL_DEVICE_JOYSTICK, 0);
    ASSERT_EQ(device, manager_.getDevice(2));
    plJoystickBase *pad = static_cast<plJoystickBase *>(device);
    EXPECT_TRUE(plGuidEqual(pad->getProductGuid(), plScriptedPadGuid));
    EXPECT_EQ(pad->getAxisCount(), 8);
    EXPECT_EQ(pad->getButtonCount(), 16);
    // The scripted keyboard is the current one, over the system keyboard.
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    ASSERT_EQ(keyboard, manager_.getDevice(3));
    EXPECT_TRUE(fake_.Wrote("plScriptedPadDevice created (" + path_ + ", 3 steps)\n"));

    struct Tick {
        std::int32_t x, y, s1;
        bool b0Down, b0Pressed, b0Released, b2Pressed;
        bool povRight;
        bool keyDown, keyPressed, keyReleased;
    };
    // Button 0 is named by the first two steps, so at tick 3 it is still down but not newly
    // pressed, and its release shows at tick 4. Key 87 is missing from the second step and so is
    // released at tick 3. From tick 5 on everything rests at zero.
    const Tick ticks[] = {
        /* 1 */ {0, -1000, 0, true, true, false, false, true, true, true, false},
        /* 2 */ {0, -1000, 0, true, false, false, false, true, true, false, false},
        /* 3 */ {500, 0, 0, true, false, false, true, false, false, false, true},
        /* 4 */ {0, 0, -7, false, false, true, false, false, false, false, false},
        /* 5 */ {0, 0, 0, false, false, false, false, false, false, false, false},
        /* 6 */ {0, 0, 0, false, false, false, false, false, false, false, false},
    };
    for (std::size_t t = 0; t < sizeof ticks / sizeof ticks[0]; ++t) {
        const Tick &e = ticks[t];
        // Without an argument an update moves the script on by one tick, so a step of 2 ticks
        // fills two rows.
        manager_.updateAll();
        EXPECT_EQ(pad->getAxis(0), e.x) << t;
        EXPECT_EQ(pad->getAxis(1), e.y) << t;
        EXPECT_EQ(pad->getAxis(7), e.s1) << t;
        EXPECT_EQ(pad->testButtonState(0, PL_QUERY_DOWN), e.b0Down) << t;
        EXPECT_EQ(pad->testButtonState(0, PL_QUERY_PRESSED), e.b0Pressed) << t;
        EXPECT_EQ(pad->testButtonState(0, PL_QUERY_RELEASED), e.b0Released) << t;
        EXPECT_EQ(pad->testButtonState(2, PL_QUERY_PRESSED), e.b2Pressed) << t;
        EXPECT_EQ(pad->testPovDirection(1), e.povRight) << t;
        EXPECT_FALSE(pad->testPovDirection(2)) << t;
        EXPECT_EQ(keyboard->testKeyState(87, PL_QUERY_DOWN), e.keyDown) << t;
        EXPECT_EQ(keyboard->testKeyState(87, PL_QUERY_PRESSED), e.keyPressed) << t;
        EXPECT_EQ(keyboard->testKeyState(87, PL_QUERY_RELEASED), e.keyReleased) << t;
    }
    EXPECT_TRUE(static_cast<plScriptedPadDevice *>(pad)->isFinished());
}

// The replay follows game time, not updates: at any frame rate an update
// shows the step its game time falls in, and a step shorter than the time
// between two updates can fall between them.
TEST_F(ScriptedPadTest, ReplayFollowsGameTimeAtAnyUpdateRate) {
    // Steps A (ticks 0-2), B (3-4), C (5), D (6-7), then rest.
    Start("3 y=-1000\n2 x=1000\n1 b=3\n2 rz=500\n");
    plScriptedPadDevice *pad = static_cast<plScriptedPadDevice *>(manager_.findDevice(PL_DEVICE_JOYSTICK, 0));
    ASSERT_NE(pad, nullptr);
    // Names the step on show by the one value that sets it apart, with '-' for rest. It captures
    // pad by reference because the loop below points pad at a new device for each rate.
    const auto shown = [&pad] {
        return pad->getAxis(1) == -1000 ? 'A' : pad->getAxis(0) == 1000 ? 'B'
               : pad->testButtonState(3, PL_QUERY_DOWN)                ? 'C'
               : pad->getAxis(3) == 500                                ? 'D'
                                                                       : '-';
    };
    // The first update shows tick 0. At 34000 the updates fall on ticks 0, 2, 4, 6 and 8, giving
    // A, A, B, D and rest; tick 5, the whole of step C, is skipped.
    const struct {
        std::uint32_t microseconds;  // game time between updates
        const char *steps;           // what each update shows
    } rates[] = {
        {17000, "AAABBCDD--"},                // the full rate: a tick an update
        {8500, "AAAAAABBBBCCDDDD--"},         // twice as fast: each tick twice
        {34000, "AABD--"},                    // half the rate: C falls between
        {66667, "ABD--"},                     // the slowest tick the game allows
        {1000000, "A--"},                     // a stall: the rest passes at once
    };
    for (const auto &rate : rates) {
        SCOPED_TRACE(rate.microseconds);
        // Releasing and creating again starts the script from its beginning. The old pad pointer
        // must not be used after this, so it is looked up anew.
        manager_.release();
        ASSERT_TRUE(manager_.create());
        pad = static_cast<plScriptedPadDevice *>(manager_.findDevice(PL_DEVICE_JOYSTICK, 0));
        ASSERT_NE(pad, nullptr);
        std::string got;
        // The expected string also sets how many updates are run, one for each letter.
        for (std::size_t i = 0; rate.steps[i]; ++i) {
            manager_.updateAll(rate.microseconds);
            got += shown();
            // After the second update exactly one interval has passed, so the tick is the interval
            // divided by the tick length and rounded down: 8500 gives 0, 34000 gives 2, 66667
            // gives 3.
            if (i == 1) {
                EXPECT_EQ(pad->scriptTick(), rate.microseconds / PL_PAD_TICK_MICROSECONDS);
            }
        }
        EXPECT_EQ(got, rate.steps);
        EXPECT_TRUE(pad->isFinished());
    }
}

TEST_F(ScriptedPadTest, SystemKeysStillReachTheScriptedKeyboard) {
    Start("5 k=17\n");
    // Key 30 goes down on the system keyboard while the script holds 17. The scripted keyboard
    // must show both, as it replaces the system one as the current keyboard.
    fake_.Find(PL_DEVICE_KEYBOARD)->Key(30, true);
    manager_.updateAll();
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    EXPECT_TRUE(keyboard->testKeyState(30, PL_QUERY_PRESSED));
    EXPECT_TRUE(keyboard->testKeyState(17, PL_QUERY_PRESSED));
    EXPECT_FALSE(keyboard->testKeyState(31, PL_QUERY_DOWN));
    // The typed key comes from the system keyboard; the script's 17 is not ahead of it in the
    // queue.
    EXPECT_EQ(keyboard->popTypedKey().scan, 30);
}

TEST_F(ScriptedPadTest, RefusedScriptAddsNoDeviceAndSaysWhy) {
    Start("1 x=1\n1 q=2\n");
    ASSERT_EQ(manager_.getDeviceCount(), 2);
    EXPECT_EQ(plInputManager::getKeyboard(), manager_.getDevice(0));
    EXPECT_TRUE(fake_.Wrote("plScriptedPadDevice: " + path_ +
                            " line 2: unknown name (axes x y z rz rx ry s0 s1, b, pov, k)\n"));
}

TEST_F(ScriptedPadTest, EmptySwitchLeavesThePadOff) {
    plInputManager::setPadScript("");
    ASSERT_TRUE(manager_.create());
    EXPECT_EQ(manager_.getDeviceCount(), 2);
    // A null result for a missing joystick is also what the launcher's search loops stop on.
    EXPECT_EQ(manager_.findDevice(PL_DEVICE_JOYSTICK, 0), nullptr);
}

} // namespace
