// The engine with the driver's own raster module on a window, for the
// raster tests: format answers the test can refuse or grant, device facts
// it can change for one test, and pixel helpers that go through the
// engine's lock and unlock.
#ifndef RASTERFIXTURE_H
#define RASTERFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "baimage.h"
#include "baraster.h"
#include "d3d9fixture.h"
#include "d3d9raster.h"
#include "rztestsupport.h"

namespace rzd3d9test {

// Formats every format check and depth-stencil match refuses or grants
// (whatever the device says).
inline std::set<D3DFORMAT> &RefusedFormats() {
    static std::set<D3DFORMAT> formats;
    return formats;
}
inline std::set<D3DFORMAT> &GrantedFormats() {
    static std::set<D3DFORMAT> formats;
    return formats;
}

inline void ExpectError(RzInt32 pluginId, RzUInt32 code) {
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, pluginId);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), code);
}

class RasterTest : public DriverTest {
protected:
    RasterTest() { options.testRasters = false; }

    void SetUp() override {
        RefusedFormats().clear();
        GrantedFormats().clear();
        DriverTest::SetUp();
        Inject().checkFormat = [](HRESULT real, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT format) -> HRESULT {
            if (RefusedFormats().count(format) != 0) {
                return D3DERR_NOTAVAILABLE;
            }
            return GrantedFormats().count(format) != 0 ? D3D_OK : real;
        };
        Inject().checkDepthMatch = [](HRESULT real, D3DFORMAT, D3DFORMAT target, D3DFORMAT depth) -> HRESULT {
            if (RefusedFormats().count(target) != 0 || RefusedFormats().count(depth) != 0) {
                return D3DERR_NOTAVAILABLE;
            }
            return GrantedFormats().count(target) != 0 ? D3D_OK : real;
        };
        savedCaps = RzD3D9State.caps;
        savedDisplayDepth = RzD3D9State.currentMode.depth;
        savedZDepth = RzD3D9State.zBufferDepth;
        savedDepthFormat = RzD3D9State.present.AutoDepthStencilFormat;
        rztest::TakeError();
    }

    void TearDown() override {
        RzD3D9State.caps = savedCaps;
        RzD3D9State.currentMode.depth = savedDisplayDepth;
        RzD3D9State.zBufferDepth = savedZDepth;
        RzD3D9State.present.AutoDepthStencilFormat = savedDepthFormat;
        RefusedFormats().clear();
        GrantedFormats().clear();
        DriverTest::TearDown();
    }

    // As if the device had made its depth buffer of that depth.
    void SetDepthBufferDepth(RzInt32 bits) {
        RzD3D9State.zBufferDepth = bits;
        RzD3D9State.present.AutoDepthStencilFormat = bits == 16 ? D3DFMT_D16 : savedDepthFormat;
    }

public:
    // Closes the scene a device restore opened.
    static void CloseScene() {
        if (RzD3D9State.inScene) {
            RealDevice()->EndScene();
            RzD3D9State.inScene = 0;
        }
    }

    // A 32-bit image whose pixel (x, y) is colour(x, y) as RGBA bytes.
    static RzPixelImage *Image32(int width, int height, const std::function<RzUInt32(int, int)> &colour) {
        RzPixelImage *image = RzPixelImageNew(width, height, 32);
        if (image == nullptr || RzPixelImageAllocPixels(image) == nullptr) {
            return image;
        }
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                const RzUInt32 c = colour(x, y);
                RzUInt8 *p = image->pixels + y * image->stride + 4 * x;
                p[0] = static_cast<RzUInt8>(c >> 24);
                p[1] = static_cast<RzUInt8>(c >> 16);
                p[2] = static_cast<RzUInt8>(c >> 8);
                p[3] = static_cast<RzUInt8>(c);
            }
        }
        return image;
    }

    // RGBA of an image pixel as 0xRRGGBBAA.
    static RzUInt32 ImagePixel(const RzPixelImage *image, int x, int y) {
        const RzUInt8 *p = image->pixels + y * image->stride + 4 * x;
        return static_cast<RzUInt32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }

    // Writes every pixel of a level (`bytes` per pixel) through a lock.
    static bool WriteLevel(RzDeviceRaster *raster, int level, int bytes,
                           const std::function<RzUInt32(int, int)> &value) {
        RzUInt8 *pixels = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_WRITE);
        if (pixels == nullptr) {
            return false;
        }
        for (int y = 0; y < raster->height; y++) {
            for (int x = 0; x < raster->width; x++) {
                const RzUInt32 v = value(x, y);
                std::memcpy(pixels + y * raster->stride + bytes * x, &v, static_cast<std::size_t>(bytes));
            }
        }
        return RzDeviceRasterUnlock(raster) != nullptr;
    }

    // Every pixel of a level, row after row.
    static std::vector<RzUInt32> ReadLevel(RzDeviceRaster *raster, int level, int bytes) {
        std::vector<RzUInt32> values;
        RzUInt8 *pixels = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_READ);
        if (pixels == nullptr) {
            return values;
        }
        for (int y = 0; y < raster->height; y++) {
            for (int x = 0; x < raster->width; x++) {
                RzUInt32 v = 0;
                std::memcpy(&v, pixels + y * raster->stride + bytes * x, static_cast<std::size_t>(bytes));
                values.push_back(v);
            }
        }
        RzDeviceRasterUnlock(raster);
        return values;
    }

    // A texture that stands in for an 8-bit palettised one (Wine has no P8):
    // an L8 texture carrying the palette bit, a palette record, and P8 as
    // its Direct3D format, put on the raster list as palettised textures are.
    static RzDeviceRaster *FakePalettised(int width, int height, RzUInt8 pixelFormat) {
        RzDeviceRaster *raster = RzD3D9RasterCreateWithFormat(width, height, D3DFMT_L8, RZ_RASTER_TEXTURE);
        if (raster == nullptr) {
            return nullptr;
        }
        RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
        ext->palette = RzD3D9PaletteRecordTake();
        ext->format = D3DFMT_P8;
        raster->format = static_cast<RzUInt8>(RZ_RASTER_FORMAT_PAL8 | pixelFormat);
        RzD3D9RasterListAdd(raster);
        return raster;
    }

protected:
    D3DCAPS9 savedCaps = {};
    RzInt32 savedDisplayDepth = 0;
    RzInt32 savedZDepth = 0;
    D3DFORMAT savedDepthFormat = D3DFMT_UNKNOWN;
};

}  // namespace rzd3d9test

#endif
