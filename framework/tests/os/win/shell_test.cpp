// The game program as a whole: one window "quellgate", a second start ends
// at once with 0, and WM_CLOSE writes the window placement and ends with 0;
// a start whose engine cannot start ends with a failure status and says why
// in "quellgate.log" beside the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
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

std::uint64_t CpuTime100ns(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    auto value = [](const FILETIME &t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

// An inactive program waits for messages: over three seconds it uses a
// small part of one processor (what it used is printed).
TEST(ShellTest, AnInactiveProgramLeavesTheProcessorAlone) {
    HANDLE program = Launch();
    ASSERT_NE(program, nullptr);
    HWND window = WaitForWindow(20000);
    ASSERT_NE(window, nullptr);
    Sleep(2000);  // past the start-up
    PostMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    Sleep(500);
    const std::uint64_t before = CpuTime100ns(program);
    const DWORD start = GetTickCount();
    Sleep(3000);
    const std::uint64_t used = CpuTime100ns(program) - before;
    const double share = static_cast<double>(used) / 10000.0 / static_cast<double>(GetTickCount() - start);
    std::printf("inactive: %.2f %% of one processor\n", share * 100.0);
    EXPECT_LT(share, 0.05);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(program, 20000), WAIT_OBJECT_0);
    CloseHandle(program);
}

// Under Wine, a program can be given Direct3D without 3D (no device
// creates): the engine then cannot start.
bool RunningUnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST(ShellTest, AnEngineThatCannotStartEndsTheProgramWithAFailureAndALogLine) {
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "needs Wine's per-program Direct3D renderer setting";
    }
    const char kKey[] = "Software\\Wine\\AppDefaults\\quellgatedemo.exe\\Direct3D";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExA(key, "renderer", 0, REG_SZ, reinterpret_cast<const BYTE *>("no3d"), 5);
    RegCloseKey(key);
    std::string log = QUELLGATEDEMO_PATH;
    log = log.substr(0, log.find_last_of("\\/") + 1) + "quellgate.log";
    DeleteFileA(log.c_str());

    HANDLE program = Launch();
    ASSERT_NE(program, nullptr);
    const DWORD waited = WaitForSingleObject(program, 30000);
    DWORD code = 0;
    GetExitCodeProcess(program, &code);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(program, 9);
    }
    CloseHandle(program);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\quellgatedemo.exe");
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_NE(code, 0u);
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("engine start:"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("the engine did not start"), std::string::npos) << text.str();
}

} // namespace
