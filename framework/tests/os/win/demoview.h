// The generated demo level running on a real device, as a player sees it:
// the game level started on a window through the world render, the
// placeholder hero's camera put where a test wants it, game ticks run with
// their frames, and the screen read back. For Wine tests; the test program
// links samplecontent, fwengine (whole) and rzd3d9testsupport.
#ifndef DEMOVIEW_H
#define DEMOVIEW_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "appshell.h"
#include "baimage.h"
#include "d3d9device.h"
#include "d3d9fixture.h"
#include "frameloop.h"
#include "hero.h"
#include "heroservices.h"
#include "levelmanager.h"
#include "rztpng.h"
#include "samplegame.h"

namespace fwtest {

// One screen read back: 0xRRGGBB words, row by row from the top.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Written as a PNG beside the test program, for a person to look at.
    void Save(const std::string &path) const {
        RzPixelImage *image = Empty() ? nullptr : RzPixelImageNewWithPixels(width, height, 32);
        if (!image) {
            return;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = At(x, y);
                RzUInt8 *out = image->pixels + y * image->stride + 4 * x;
                out[0] = static_cast<RzUInt8>(p >> 16);
                out[1] = static_cast<RzUInt8>(p >> 8);
                out[2] = static_cast<RzUInt8>(p);
                out[3] = 255;
            }
        }
        RztPngImageWrite(image, path.c_str());
        RzPixelImageDelete(image);
    }
};

class DemoView {
public:
    DemoView() = default;
    DemoView(const DemoView &) = delete;
    DemoView &operator=(const DemoView &) = delete;
    ~DemoView() { Stop(); }

    // Opens a width × height window, writes the sample data into the folder
    // `name` under the current directory and starts the game level on it.
    // False when any step failed (Stop still cleans up).
    bool Start(int width, int height, const char *name) {
        GetCurrentDirectoryA(sizeof base_, base_);
        window_ = rzd3d9test::CreateTestWindow(width, height);
        if (!window_ || !StartSampleGameLevel(&window_, width, height, name, &folder_)) {
            return false;
        }
        started_ = true;
        MainWindow = window_;
        EnableRender(true);
        return true;
    }

    // Puts the hero so that its chest (the point the visibility boxes
    // follow) is at `eye`, and its camera at `eye` looking at `target`. The
    // hero sends that camera on every tick from now on.
    bool Look(const Vector3 &eye, const Vector3 &target) {
        if (!Hero) {
            return false;
        }
        Hero->SetPosition(eye);
        const Vector3 chest = Hero->TargetPoint(0);
        Hero->SetPosition(eye - (chest - eye));
        Hero->CameraSetup().position = eye;
        Hero->CameraSetup().target = target;
        return true;
    }

    // `count` game ticks, each with its frame shown.
    void Run(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame();
            rzd3d9test::PumpMessages();
        }
    }

    // The frame's render step without its show, read back from the back
    // buffer; kept as `png` when a name is given.
    Shot Shoot(const char *png = nullptr) {
        Shot shot;
        IDirect3DDevice9 *device = RzD3D9State.device;
        IDirect3DSurface9 *surface = nullptr;
        if (!MainCamera || !device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
            return shot;
        }
        BroadcastIfRegistered(MsgDoRender, MainCamera);
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(surface->GetDesc(&desc))) {
            const std::vector<RzUInt32> words = rzd3d9test::ReadPixels(surface);
            if (words.size() == static_cast<std::size_t>(desc.Width) * desc.Height) {
                shot.width = static_cast<int>(desc.Width);
                shot.height = static_cast<int>(desc.Height);
                shot.pixels.reserve(words.size());
                for (RzUInt32 w : words) {
                    shot.pixels.push_back(w & 0xFFFFFFu);
                }
            }
        }
        surface->Release();
        if (png) {
            const std::string path = std::string(base_) + "\\" + png;
            shot.Save(path);
        }
        return shot;
    }

    // Back to the first directory, the level manager deleted, the engine
    // stopped and the window gone; safe to call twice.
    void Stop() {
        if (base_[0]) {
            SetCurrentDirectoryA(base_);
        }
        if (started_) {
            MainWindow = nullptr;
            DeleteLevelManager();
            StopEngine();
            started_ = false;
        }
        if (window_) {
            DestroyWindow(window_);
            window_ = nullptr;
        }
    }

    const std::string &Folder() const { return folder_; }

private:
    HWND window_ = nullptr;
    char base_[MAX_PATH] = {};
    std::string folder_;
    bool started_ = false;
};

}  // namespace fwtest

#endif
