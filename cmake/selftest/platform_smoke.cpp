// Smoke test of the environment the Windows tests run in. When it fails, the
// fault is in the machine set-up (Wine prefix, X display, ALSA configuration,
// toolchain or libraries), not in the engine.

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <dsound.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

const wchar_t kClassName[] = L"QgPlatformSmoke";

// Direct3DCreate9 in turn with the other test programs: Wine fails one of
// two programs that create their Direct3D object at the same moment. The
// engine's driver takes the same named turn.
IDirect3D9 *CreateDirect3DInTurn()
{
  HANDLE turn = CreateMutexA(nullptr, FALSE, "Local\\quellgate-direct3d-create");
  const DWORD waited = turn ? WaitForSingleObject(turn, 10000) : WAIT_FAILED;
  IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
    ReleaseMutex(turn);
  if (turn)
    CloseHandle(turn);
  return d3d;
}

// A plain window for Direct3D and DirectSound to attach to; destroyed with
// the fixture.
class PlatformSmoke : public ::testing::Test {
protected:
  void SetUp() override
  {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    hwnd_ = CreateWindowExW(0, kClassName, L"platform smoke", WS_OVERLAPPEDWINDOW,
                            0, 0, 64, 64, nullptr, nullptr, inst, nullptr);
    ASSERT_NE(hwnd_, nullptr) << "CreateWindowEx failed: " << GetLastError();
  }

  void TearDown() override
  {
    if (hwnd_)
      DestroyWindow(hwnd_);
  }

  HWND hwnd_ = nullptr;
};

TEST(PlatformLibs, LibpngAndZlibLink)
{
  EXPECT_EQ(png_access_version_number() / 100, 106u);  // 1.6.x
  EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
}

TEST_F(PlatformSmoke, Direct3D9ClearsAndReadsBack)
{
  IDirect3D9 *d3d = CreateDirect3DInTurn();
  ASSERT_NE(d3d, nullptr);

  D3DPRESENT_PARAMETERS pp = {};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = hwnd_;
  pp.Windowed = TRUE;
  IDirect3DDevice9 *dev = nullptr;
  HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd_,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev);
  ASSERT_EQ(hr, D3D_OK);

  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);

  IDirect3DSurface9 *rt = nullptr;
  IDirect3DSurface9 *sys = nullptr;
  ASSERT_EQ(dev->GetRenderTarget(0, &rt), D3D_OK);
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                            &sys, nullptr), D3D_OK);
  ASSERT_EQ(dev->GetRenderTargetData(rt, sys), D3D_OK);
  D3DLOCKED_RECT lr = {};
  ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const DWORD *row = static_cast<const DWORD *>(lr.pBits) + 32 * lr.Pitch / 4;
  EXPECT_EQ(row[32] & 0x00FFFFFFu, 0x00FF0000u);
  sys->UnlockRect();

  sys->Release();
  rt->Release();
  dev->Release();
  d3d->Release();
}

TEST(PlatformLibs, D3DXAssemblesAShader)
{
  const char src[] = "vs_1_1\nmov oPos, v0\n";
  ID3DXBuffer *code = nullptr;
  ID3DXBuffer *errors = nullptr;
  HRESULT hr = D3DXAssembleShader(src, sizeof(src) - 1, nullptr, nullptr, 0, &code, &errors);
  EXPECT_EQ(hr, D3D_OK);
  if (code)
    code->Release();
  if (errors)
    errors->Release();
}

TEST_F(PlatformSmoke, DirectSound8Creates)
{
  // Needs an ALSA default device; scripts/wine-run.sh points it at the null pcm.
  IDirectSound8 *ds = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(hwnd_, DSSCL_PRIORITY), DS_OK);
  ds->Release();
}

}  // namespace
