// The game program as a whole: one window "quellgate", a second start ends
// at once with 0, and WM_CLOSE writes the window placement and ends with 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Runs the program from the test's folder (no settings.cfg, no levels: it
// runs through the empty boot levels); the process handle, or null.
HANDLE Launch() {
    std::string command = "\"" QUELLGATEDEMO_PATH "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

HWND WaitForWindow(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 100) {
        HWND window = FindWindowA("quellgate", "quellgate");
        if (window) {
            return window;
        }
        Sleep(100);
    }
    return nullptr;
}

std::string ReadPlacement(const char *name) {
    char value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Roduz\\Engine\\GameFrameWork\\GameSettings", name, RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS) {
        return "<missing>";
    }
    return value;
}

TEST(ShellTest, OneWindowSecondStartEndsAndCloseWritesThePlacement) {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Roduz\\Engine\\GameFrameWork");
    HANDLE first = Launch();
    ASSERT_NE(first, nullptr);
    HWND window = WaitForWindow(20000);
    ASSERT_NE(window, nullptr);

    HANDLE second = Launch();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(WaitForSingleObject(second, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(second);

    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(first, 20000), WAIT_OBJECT_0);
    code = 1;
    GetExitCodeProcess(first, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(first);
    for (const char *name : {"PosX", "PosY", "SizeX", "SizeY", "Minimised", "Maximised"}) {
        EXPECT_NE(ReadPlacement(name), "<missing>") << name;
    }
    EXPECT_EQ(ReadPlacement("Minimised"), "false");
}

} // namespace
