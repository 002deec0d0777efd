// The program's window on Wine, made and started as the program makes and
// starts it: a windowed start has the client area and the back buffer of
// the settings' size, and the window's "on top" system command puts it on
// top of every other window, and back among them once the system menu's item
// of that command is checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <d3d9.h>

#include "appshell.h"
#include "bacamera.h"
#include "baraster.h"
#include "enginestart.h"
#include "frameloop.h"
#include "fwsettings.h"
#include "os/win/appwindow.h"

namespace {

bool Topmost(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// The window made by the program's steps; it goes (and the quit message its
// end posts with it) when the test ends.
class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMainWindowClass(GetModuleHandleA(nullptr));  // refused the second time: the class stays
        const DisplaySettings display = {640, 480, 1};
        window = CreateMainWindow(GetModuleHandleA(nullptr), display);
        ASSERT_NE(window, nullptr);
        MainWindow = window;
    }
    void TearDown() override {
        StopEngine();
        MainWindow = nullptr;
        if (window) {
            DestroyWindow(window);
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window = nullptr;
};

TEST_F(AppWindowTest, AWindowedStartHasTheClientAreaAndBackBufferOfTheSettings) {
    RECT client = {};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    ASSERT_TRUE(StartEngineOnMainWindow());
    ASSERT_NE(MainCamera, nullptr);
    EXPECT_EQ(MainCamera->frameBuffer->width, 640);
    EXPECT_EQ(MainCamera->frameBuffer->height, 480);
    IDirect3DDevice9 *device = static_cast<IDirect3DDevice9 *>(EnginePlatformDevice());
    ASSERT_NE(device, nullptr);
    IDirect3DSurface9 *backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc = {};
    backBuffer->GetDesc(&desc);
    backBuffer->Release();
    EXPECT_EQ(desc.Width, 640u);
    EXPECT_EQ(desc.Height, 480u);
}

TEST_F(AppWindowTest, TheOnTopCommandPutsTheWindowOnTopAndItsCheckedItemTakesItBack) {
    ASSERT_FALSE(Topmost(window));
    // The program adds no item of the command: each one puts the window on
    // top.
    for (int i = 0; i < 2; ++i) {
        SendMessageA(window, WM_SYSCOMMAND, APP_SYSCOMMAND_TOPMOST, 0);
        EXPECT_TRUE(Topmost(window)) << i;
    }
    // With the item in the system menu the command flips the window and the
    // item's check mark.
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, APP_SYSCOMMAND_TOPMOST, "Always on top"));
    const auto checked = [&] { return (GetMenuState(menu, APP_SYSCOMMAND_TOPMOST, MF_BYCOMMAND) & MF_CHECKED) != 0; };
    SendMessageA(window, WM_SYSCOMMAND, APP_SYSCOMMAND_TOPMOST, 0);
    EXPECT_TRUE(Topmost(window));
    EXPECT_TRUE(checked());
    SendMessageA(window, WM_SYSCOMMAND, APP_SYSCOMMAND_TOPMOST, 0);
    EXPECT_FALSE(Topmost(window));
    EXPECT_FALSE(checked());
    // Other system commands keep their usual handling.
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window));
}

} // namespace
