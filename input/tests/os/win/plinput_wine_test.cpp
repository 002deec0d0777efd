// The input layer on Wine's DirectInput 8: the devices of a machine without
// game controllers, and keys held with xdotool on the test's X server
// reaching the keyboard's buffered data in the right updates; the xdotool
// starter closes only handles of the process it started.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "plinputdevices.h"
#include "plinputmanager.h"
#include "os/win/xdotool.h"

namespace {

const std::int32_t kScanA = 0x1E;

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class WineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "plinputtest";
        RegisterClassA(&windowClass);
        window_ = CreateWindowA("plinputtest", "plinputtest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        SetFocus(window_);
        PumpMessages();
        plInputManager::setWindow(window_, true);
        plInputManager::setActive(true);
        ASSERT_TRUE(manager_.create());
        manager_.setCoopLevels();
        manager_.acquireAll();
    }
    void TearDown() override {
        manager_.release();
        if (window_) {
            DestroyWindow(window_);
        }
    }
    // Updates every 10 ms until the keyboard's state answers the query for
    // A (at most 10 s); the state of that update stays for the caller.
    bool UpdateUntil(std::int32_t query) {
        for (int i = 0; i < 1000; ++i) {
            PumpMessages();
            manager_.updateAll();
            if (plInputManager::getKeyboard()->testKeyState(kScanA, query)) {
                return true;
            }
            Sleep(10);
        }
        return false;
    }

    HWND window_ = nullptr;
    plInputManager manager_;
};

TEST_F(WineInputTest, DevicesAreKeyboardAndMouse) {
    ASSERT_EQ(manager_.getDeviceCount(), 2);
    EXPECT_EQ(manager_.getDevice(0)->getKind(), PL_DEVICE_KEYBOARD);
    EXPECT_EQ(manager_.getDevice(1)->getKind(), PL_DEVICE_MOUSE);
    EXPECT_EQ(manager_.getDevice(0), plInputManager::getKeyboard());
    EXPECT_EQ(manager_.getDevice(1), plInputManager::getMouse());
    const char *name = plInputManager::getKeyboard()->getKeyName(kScanA);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "A");
    // Reads of an acquired keyboard with nothing pressed succeed.
    EXPECT_TRUE(manager_.getDevice(0)->update());
}

TEST_F(WineInputTest, HeldKeyIsDownPressedAndReleasedInTheRightUpdates) {
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    keyboard->clearTypedKeys();
    ASSERT_TRUE(rztest::Xdotool("keydown a"));
    ASSERT_TRUE(UpdateUntil(PL_QUERY_PRESSED));
    EXPECT_TRUE(keyboard->testKeyState(kScanA, PL_QUERY_DOWN));
    EXPECT_FALSE(keyboard->testKeyState(kScanA, PL_QUERY_RELEASED));
    const plKeyEvent typed = keyboard->popTypedKey();
    EXPECT_EQ(typed.scan, kScanA);
    EXPECT_EQ(typed.character, 'a');
    // Held: down, no new edge.
    Sleep(50);
    manager_.updateAll();
    EXPECT_TRUE(keyboard->testKeyState(kScanA, PL_QUERY_DOWN));
    EXPECT_FALSE(keyboard->testKeyState(kScanA, PL_QUERY_PRESSED));

    ASSERT_TRUE(rztest::Xdotool("keyup a"));
    ASSERT_TRUE(UpdateUntil(PL_QUERY_RELEASED));
    EXPECT_FALSE(keyboard->testKeyState(kScanA, PL_QUERY_DOWN));
    EXPECT_FALSE(keyboard->testKeyState(kScanA, PL_QUERY_PRESSED));
}

TEST_F(WineInputTest, QuickTapShowsInTheBufferedData) {
    plKeyboardBase *keyboard = plInputManager::getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    keyboard->clearTypedKeys();
    manager_.updateAll();
    ASSERT_TRUE(rztest::Xdotool("key a"));
    // The press and the release both arrive as records: the tap is typed and
    // ends released, though no read of the state would have seen it down.
    bool typed = false;
    for (int i = 0; i < 1000 && !typed; ++i) {
        Sleep(10);
        PumpMessages();
        manager_.updateAll();
        typed = keyboard->popTypedKey().scan == kScanA;
    }
    EXPECT_TRUE(typed);
    ASSERT_TRUE(keyboard->testKeyState(kScanA, PL_QUERY_RELEASED) || UpdateUntil(PL_QUERY_RELEASED));
    EXPECT_FALSE(keyboard->testKeyState(kScanA, PL_QUERY_DOWN));
}

// The keys above come through rztest::Xdotool, which Wine starts as a Unix
// program with a stray process record: here one whose thread slot names a
// semaphore of this program, with the two low bits Wine ignores set. It is
// left alone; a Windows program's record has its handles closed.
TEST(XdotoolTest, ClosesOnlyHandlesOfTheProcessItStarted) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    ASSERT_NE(semaphore, nullptr);
    PROCESS_INFORMATION stray = {};
    stray.hThread = reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(semaphore) | 3u);
    stray.dwProcessId = 0xDD00DC;  // the ids one such record held
    stray.dwThreadId = 8;
    EXPECT_FALSE(rztest::StartedProcessHandlesAreOurs(stray));
    rztest::CloseStartedProcess(stray);
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr)) << "closing the stray record closed the semaphore";
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    CloseHandle(semaphore);

    std::string command = "C:\\windows\\system32\\cmd.exe /c exit";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &started));
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(rztest::StartedProcessHandlesAreOurs(started));
    rztest::CloseStartedProcess(started);
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(started.hThread, &flags)) << "the thread handle was not closed";
    EXPECT_FALSE(GetHandleInformation(started.hProcess, &flags)) << "the process handle was not closed";
}

} // namespace
