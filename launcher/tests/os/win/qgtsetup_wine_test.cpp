// qgtsetup's dialogs under Wine: the launcher runs on a thread of its own
// with a fake system seam while the test finds its windows, prints each
// control it looks at (text, rectangle, state) and clicks control centres
// with xdotool; keys are held with xdotool only inside captures.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "lstestdir.h"
#include "lsui.h"
#include "lssettings.h"
#include "lstexts.h"
#include "os/win/xdotool.h"

namespace {

using namespace launcher;

// The fake system.
std::uint32_t fakeVersion = 0x90003;
bool fakeDirect3D = true;
std::string openedFile, openedParameters, openedDirectory;

bool FakeVersion(std::uint32_t *version) {
    *version = fakeVersion;
    return true;
}
bool FakeDirect3D() { return fakeDirect3D; }
bool FakeOpen(const char *file, const char *parameters, const char *directory) {
    openedFile = file ? file : "<null>";
    openedParameters = parameters ? parameters : "<null>";
    openedDirectory = directory ? directory : "<null>";
    return true;
}
const LauncherSystem kFake = {FakeVersion, FakeDirect3D, FakeOpen, "https://quellgate.example/"};

// xdotool, waited for so that each click lands before the next step.
bool Xdotool(const std::string &arguments) { return rztest::Xdotool(arguments, 5000); }

// Waits up to 10 s (or the given number of 50-ms steps) for a condition.
template <typename Condition>
bool WaitFor(Condition condition, int steps = 200) {
    for (int i = 0; i < steps; ++i) {
        if (condition()) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

HWND FindTop(const char *title) {
    HWND found = nullptr;
    WaitFor([&] {
        found = FindWindowA(nullptr, title);
        return found != nullptr && IsWindowVisible(found);
    });
    return found;
}

// A control's text, or "" when its thread does not answer within two
// seconds: the dialog's thread may be polling the keys of a binding and
// pump no messages meanwhile, and a plain GetWindowText would wait for it
// for ever. The callers poll, so they simply ask again.
std::string Text(HWND control) {
    char text[256] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000,
                             &copied)) {
        return std::string();
    }
    return text;
}

// Prints a control's text, rectangle (screen) and state.
void Print(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    RECT r = {};
    GetWindowRect(control, &r);
    std::printf("control %d: \"%s\" (%ld,%ld)-(%ld,%ld) %s %s\n", id, Text(control).c_str(), r.left, r.top, r.right,
                r.bottom, IsWindowVisible(control) ? "visible" : "hidden",
                IsWindowEnabled(control) ? "enabled" : "disabled");
}

void Click(HWND dialog, int id) {
    Print(dialog, id);
    HWND control = GetDlgItem(dialog, id);
    RECT r = {};
    GetWindowRect(control, &r);
    Xdotool("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
            " click 1");
}

// Clicks a sheet's button and waits for the sheet to close. On a busy X
// server the first click after a capture can be lost while the capture lets
// go of the pointer, so the click is sent again while the sheet still stands.
bool ClickToClose(HWND sheet, int id) {
    for (int click = 0; click < 4; ++click) {
        if (!IsWindow(sheet)) return true;
        Click(sheet, id);
        if (WaitFor([&] { return !IsWindow(sheet); }, 60)) return true;
    }
    return !IsWindow(sheet);
}

// Clicks a row's button on a page and waits until its capture holds the
// devices: the launcher's focus is on the button (the click was handled) and
// the exclusive mouse keeps the pointer inside the sheet. A key sent earlier
// would reach no device and the capture would wait on.
bool StartCapture(HWND sheet, HWND page, int id) {
    Click(page, id);
    const DWORD thread = GetWindowThreadProcessId(sheet, nullptr);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return WaitFor([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        RECT clip = {};
        return GetGUIThreadInfo(thread, &info) && info.hwndFocus == GetDlgItem(page, id) && GetClipCursor(&clip) &&
               !EqualRect(&clip, &screen);
    });
}

std::string FileText() { return lstest::ReadFileBytes(GetSettingsFilePath()); }

// Waits for the launcher to write part (dialogs write after they close).
bool FileHolds(const std::string &part) {
    return WaitFor([&] { return FileText().find(part) != std::string::npos; });
}

// The launcher on its own thread.
class Launcher {
  public:
    Launcher()
        : thread_([this] {
              threadId_ = GetCurrentThreadId();
              result_ = LauncherRun(kFake);
              done_ = true;
          }) {}
    ~Launcher() {
        if (thread_.joinable()) {
            Close();
        }
    }
    // Waits for the end (closing the main dialog when it stays).
    INT_PTR Join() {
        thread_.join();
        return result_;
    }
    // Closes what a test left open: the dialogs over the main one (a sheet
    // or an options dialog, which keep the main dialog from closing) and
    // then the main dialog, until the launcher has ended, so a failed test
    // ends at once instead of waiting for its time limit.
    void Close() {
        for (int tries = 0; tries < 100 && !done_; ++tries) {
            EnumThreadWindows(
                threadId_,
                [](HWND window, LPARAM) -> BOOL {
                    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
                        PostMessageA(window, WM_CLOSE, 0, 0);
                    }
                    return TRUE;
                },
                0);
            Sleep(100);
        }
        thread_.join();
    }

  private:
    INT_PTR result_ = -2;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class QgtsetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lstest::RemovePath(GetSettingsFilePath());
        fakeVersion = 0x90003;
        fakeDirect3D = true;
        openedFile.clear();
    }
};

TEST_F(QgtsetupTest, FirstRunInGermanThenTheNextStartHidesLanguageSettings) {
    {
        Launcher launcher;
        HWND prompt = FindTop("Language settings");
        ASSERT_NE(prompt, nullptr);
        Print(prompt, IDCANCEL);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(prompt, IDCANCEL)));
        SendMessageA(prompt, WM_CLOSE, 0, 0);  // the close box does nothing
        EXPECT_TRUE(IsWindow(prompt));
        Click(prompt, 2012);  // Deutsch
        ASSERT_TRUE(WaitFor([&] { return SendDlgItemMessageA(prompt, 2012, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
        Click(prompt, IDOK);
        HWND main = FindTop("quellgate demo");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(FileText(), "[language]\r\nlanguage=German\r\n");
        Print(main, 2007);
        EXPECT_EQ(Text(GetDlgItem(main, 2007)), "Spielen");
        launcher.Close();  // the close box writes nothing
        EXPECT_EQ(FileText(), "[language]\r\nlanguage=German\r\n");
    }
    Launcher again;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Print(main, 2009);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, 2009)));
    EXPECT_EQ(Text(GetDlgItem(main, 2007)), "Spielen");
}

TEST_F(QgtsetupTest, GraphicsAndAudioWriteTheirSections) {
    SettingsWriteLanguage(0);
    Launcher launcher;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Click(main, 2004);
    HWND graphics = FindTop("Graphics settings");
    ASSERT_NE(graphics, nullptr);
    SendDlgItemMessageA(graphics, 1106, CB_SETCURSEL, 2, 0);
    Click(graphics, IDOK);
    EXPECT_TRUE(FileHolds("[display]\r\nwidth=1024\r\nheight=768\r\nwindowed=0\r\n")) << FileText();

    lstest::WriteFileBytes(GetSettingsFilePath(), "[language]\r\nlanguage=English\r\n");
    Click(main, 2004);
    graphics = FindTop("Graphics settings");
    ASSERT_NE(graphics, nullptr);
    Click(graphics, IDCANCEL);
    // The dialog re-read the file, which had lost its [display]: the
    // reader's defaults are written back all the same.
    EXPECT_TRUE(FileHolds("[display]\r\nwidth=640\r\nheight=480\r\nwindowed=0\r\n")) << FileText();

    Click(main, 2010);
    HWND audio = FindTop("Audio settings");
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(audio, IDCANCEL)));
    Click(audio, IDOK);
    EXPECT_TRUE(FileHolds("[audio]\r\neax=1\r\n")) << FileText();
}

TEST_F(QgtsetupTest, PlayGameWritesSixSectionsAndStartsTheGameFromTheFolder) {
    SettingsWriteLanguage(0);
    Launcher launcher;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Click(main, 2007);
    EXPECT_EQ(launcher.Join(), 0);
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    EXPECT_EQ(openedFile, std::string(folder) + "\\quellgatedemo.exe");
    EXPECT_EQ(openedParameters, "");
    EXPECT_EQ(openedDirectory, folder);
    const std::string text = FileText();
    for (const char *section : {"[display]", "[language]", "[audio]", "[keyboard]", "[mouse]", "[joystick]"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }
}

TEST_F(QgtsetupTest, OldDirectXShowsTheMessageAndWritesNothing) {
    fakeVersion = 0x80100;
    Launcher launcher;
    HWND box = FindTop("quellgate");
    ASSERT_NE(box, nullptr);
    HWND text = FindWindowExA(box, nullptr, "Static", nullptr);
    bool found = false;
    for (; text; text = FindWindowExA(box, text, "Static", nullptr)) {
        found = found || Text(text) == "This program requires DirectX 9.0 or better.";
    }
    EXPECT_TRUE(found);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(launcher.Join(), 0);
    EXPECT_EQ(FileText(), "<missing>");
}

TEST_F(QgtsetupTest, Direct3DStopWritesWhatWasReadNotZeros) {
    fakeDirect3D = false;
    lstest::WriteFileBytes(GetSettingsFilePath(),
                           "[language]\r\nlanguage=German\r\n[display]\r\nwidth=1280\r\nheight=1024\r\nwindowed=1\r\n"
                           "[audio]\r\neax=1\r\n[keyboard]\r\nk0=1\r\n");
    Launcher launcher;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Click(main, 2005);
    EXPECT_EQ(launcher.Join(), 0);
    const std::string text = FileText();
    EXPECT_NE(text.find("[display]\r\nwidth=1280\r\nheight=1024\r\nwindowed=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("eax=1"), std::string::npos);
    EXPECT_NE(text.find("k0=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("k1=32\r\n"), std::string::npos);
}

TEST_F(QgtsetupTest, DiveThenQHeldMovesQAndOkWritesTheKeyboard) {
    SettingsWriteLanguage(0);
    Launcher launcher;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Click(main, 2006);
    HWND sheet = FindTop(LauncherTextTable[TEXT_CONTROL_SETTINGS]);
    ASSERT_NE(sheet, nullptr);
    HWND page = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        return page != nullptr;
    }));
    Print(page, 1043);
    ASSERT_TRUE(StartCapture(sheet, page, 1043));  // Dive: the capture runs until a key
    // On a busy X server a key can come before the capture reads the
    // keyboard; the capture takes the first key it sees, so the press is
    // sent again while the row still waits (each read of the row's text
    // may wait 2 s on the capturing dialog).
    bool bound = false;
    for (int press = 0; press < 5 && !bound; ++press) {
        Xdotool("keydown q");
        Sleep(200);
        Xdotool("keyup q");
        bound = WaitFor([&] { return Text(GetDlgItem(page, 1043)) == "q"; }, 20);
    }
    ASSERT_TRUE(bound) << Text(GetDlgItem(page, 1043));
    Print(page, 1043);
    Print(page, 1044);
    EXPECT_EQ(Text(GetDlgItem(page, 1044)), "---");
    ASSERT_TRUE(ClickToClose(sheet, IDOK));
    EXPECT_TRUE(FileHolds("j27=")) << FileText();  // the last key written
    const std::string text = FileText();
    EXPECT_NE(text.find("k8=16\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("k9=0\r\n"), std::string::npos) << text;
}

TEST_F(QgtsetupTest, FireThenRightClickEscapeChangesNothingAndTheSheetReopens) {
    SettingsWriteLanguage(0);
    Launcher launcher;
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    for (int round = 0; round < 2; ++round) {
        Click(main, 2006);
        HWND sheet = FindTop(LauncherTextTable[TEXT_CONTROL_SETTINGS]);
        ASSERT_NE(sheet, nullptr) << round;
        HWND page = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            return page != nullptr;
        }));
        if (round == 0) {
            // Escape on the keyboard page: Pause holds it, Dive stays.
            ASSERT_TRUE(StartCapture(sheet, page, 1043));
            Xdotool("keydown Escape");
            Sleep(200);
            Xdotool("keyup Escape");
            ASSERT_TRUE(WaitFor([&] { return Text(GetDlgItem(page, 1043)) == "space"; }));
            EXPECT_TRUE(IsWindow(sheet));  // the Escape reached no dialog
            ASSERT_TRUE(ClickToClose(sheet, IDCANCEL));  // the pointer works after a capture
            continue;
        }
        PropSheet_SetCurSel(sheet, nullptr, 1);
        ASSERT_TRUE(WaitFor([&] {
            page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            return page != nullptr && GetDlgItem(page, 1128) != nullptr && IsWindowVisible(page);
        }));
        ASSERT_TRUE(StartCapture(sheet, page, 1128));  // Fire
        Xdotool("click 3");
        ASSERT_TRUE(WaitFor([&] { return Text(GetDlgItem(page, 1127)) == "---"; })) << Text(GetDlgItem(page, 1127));
        Print(page, 1128);
        ASSERT_TRUE(ClickToClose(sheet, IDOK));
        EXPECT_TRUE(FileHolds("j27=")) << FileText();
        const std::string text = FileText();
        EXPECT_NE(text.find("m7=129\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("m6=0\r\n"), std::string::npos) << text;
    }
}

TEST_F(QgtsetupTest, PlayGameStartsTheGameInTheLaunchersFolderWithNoArguments) {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string game = std::string(folder) + "\\quellgatedemo.exe";
    ASSERT_TRUE(CopyFileA(STUB_GAME_PATH, game.c_str(), FALSE)) << STUB_GAME_PATH;
    lstest::RemovePath("stubgame.txt");
    SettingsWriteLanguage(0);
    LauncherSystem real = kFake;
    real.open = SystemLauncher().open;
    std::thread run([&] { LauncherRun(real); });
    HWND main = FindTop("quellgate demo");
    ASSERT_NE(main, nullptr);
    Click(main, 2007);
    run.join();
    ASSERT_TRUE(WaitFor([] { return lstest::ReadFileBytes("stubgame.txt") != "<missing>"; }));
    const std::string report = lstest::ReadFileBytes("stubgame.txt");
    EXPECT_EQ(report.compare(0, 2, "0\n"), 0) << report;
    EXPECT_NE(report.find(std::string(folder) + "\n"), std::string::npos) << report;
    for (const char *section : {"[display]", "[language]", "[audio]", "[keyboard]", "[mouse]", "[joystick]"}) {
        EXPECT_NE(report.find(section), std::string::npos) << section;
    }
    lstest::RemovePath("stubgame.txt");
    lstest::RemovePath(game);
}

} // namespace
