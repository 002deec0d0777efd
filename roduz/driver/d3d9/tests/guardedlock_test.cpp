// The proxies' guarded buffer locks: what each kind of bad lock or write
// records, and that the bytes written through a guarded lock reach the
// buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9fixture.h"

namespace rzd3d9test {
namespace {

const UINT kLength = 256;

enum class Buffer { kVertex, kIndex };

// What a case does with one buffer; writes are at byte offsets from the
// pointer the lock handed out.
struct GuardCase {
    const char *name;
    Buffer buffer;
    UINT offset;
    UINT size;
    DWORD flags;
    int writeAt;         // written inside the lock (INT32_MIN: nothing more than the range)
    int writeAfterAt;    // written after the Unlock (INT32_MIN: nothing)
    bool relockBeforeRelease;
    const char *found;   // in the one violation expected (null: none)
};

const int kNone = INT32_MIN;

// A driver opened with guarded locks on.
class GuardedDriverTest : public DriverTest {
protected:
    void BeforeOpen() override { SetGuardedLocks(true); }
};

// A case's findings: none when `expected` is null, else one that holds it
// and says where the call was made from.
void ExpectFinding(const std::vector<std::string> &found, const char *expected) {
    if (expected == nullptr) {
        EXPECT_TRUE(found.empty()) << found[0];
        return;
    }
    ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : found[0]);
    EXPECT_NE(found[0].find(expected), std::string::npos) << found[0];
    EXPECT_NE(found[0].find(" from exe+0x"), std::string::npos) << found[0];
}

const GuardCase kCases[] = {
    {"WholeBufferIsFine", Buffer::kVertex, 0, 0, 0, kNone, kNone, false, nullptr},
    {"DiscardRangeIsFine", Buffer::kVertex, 64, 192, D3DLOCK_DISCARD, kNone, kNone, true, nullptr},
    {"PastTheEnd", Buffer::kVertex, 200, 100, D3DLOCK_NOOVERWRITE, kNone, kNone, false,
     "vertex buffer #"},
    {"OffsetPastTheEnd", Buffer::kVertex, 300, 0, 0, kNone, kNone, false, "reaches past the buffer's end"},
    {"ByteAfterTheLock", Buffer::kVertex, 0, 64, 0, 64, kNone, false, "wrote into the guard after it (byte 64"},
    {"ByteBeforeTheLock", Buffer::kVertex, 64, 64, 0, -1, kNone, false, "wrote into the guard before it (byte -1"},
    {"WriteAfterUnlockAtNextLock", Buffer::kVertex, 0, 32, D3DLOCK_DISCARD, kNone, 5, true,
     "written after its Unlock (byte 5 of the lock at offset 0 size 32 flags 0x2000"},
    {"WriteAfterUnlockAtRelease", Buffer::kVertex, 0, 32, 0, kNone, 31, false,
     "found at the buffer's Release"},
    {"IndexPastTheEnd", Buffer::kIndex, 128, 256, 0, kNone, kNone, false, "index buffer #"},
    {"IndexByteAfterTheLock", Buffer::kIndex, 0, 0, 0, 256, kNone, false, "wrote into the guard after it (byte 256"},
};

class GuardedLockTest : public GuardedDriverTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardedLockTest, RecordsWhatTheLockDid) {
    const GuardCase &c = GetParam();
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    // What the open found is not the case's (with RZ_GUARDED_LOCKS the
    // program's findings so far are in the list too).
    const std::size_t before = LockViolations().size();
    IDirect3DVertexBuffer9 *vb = nullptr;
    IDirect3DIndexBuffer9 *ib = nullptr;
    if (c.buffer == Buffer::kVertex) {
        ASSERT_EQ(device->CreateVertexBuffer(kLength, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_SYSTEMMEM, &vb,
                                             nullptr),
                  D3D_OK);
    } else {
        ASSERT_EQ(device->CreateIndexBuffer(kLength, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
                  D3D_OK);
    }
    const auto lock = [&](UINT offset, UINT size, void **data, DWORD flags) {
        return vb ? vb->Lock(offset, size, data, flags) : ib->Lock(offset, size, data, flags);
    };
    const auto unlock = [&] { return vb ? vb->Unlock() : ib->Unlock(); };
    void *data = nullptr;
    ASSERT_EQ(lock(c.offset, c.size, &data, c.flags), D3D_OK);
    ASSERT_NE(data, nullptr);
    const UINT bytes = c.size != 0 ? c.size : (c.offset < kLength ? kLength - c.offset : 0);
    unsigned char *p = static_cast<unsigned char *>(data);
    std::memset(p, 0x5A, bytes);
    if (c.writeAt != kNone) {
        p[c.writeAt] = 0x11;
    }
    ASSERT_EQ(unlock(), D3D_OK);
    if (c.writeAfterAt != kNone) {
        p[c.writeAfterAt] = 0x22;
    }
    if (c.relockBeforeRelease) {
        ASSERT_EQ(lock(0, 16, &data, D3DLOCK_READONLY), D3D_OK);
        ASSERT_EQ(unlock(), D3D_OK);
    }
    if (vb) {
        vb->Release();
    } else {
        ib->Release();
    }
    const std::vector<std::string> found = TakeLockViolations(before);
    ExpectFinding(found, c.found);
    if (c.found != nullptr && !found.empty()) {
        EXPECT_NE(found[0].find("length 256"), std::string::npos) << found[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedLockTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GuardCase> &info) { return std::string(info.param.name); });

// The bytes written through a guarded lock reach the buffer, those outside
// the lock stay, and a later lock without DISCARD starts with them; a lock
// reaching past the end is recorded and leaves the buffer's bytes as they
// were.
using GuardedLockData = GuardedDriverTest;

TEST_F(GuardedLockData, WritesReachTheBufferAndLaterLocksSeeThem) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    const std::size_t before = LockViolations().size();
    IDirect3DVertexBuffer9 *vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kLength, 0, 0, D3DPOOL_SYSTEMMEM, &vb, nullptr), D3D_OK);
    void *data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    for (UINT i = 0; i < kLength; ++i) {
        static_cast<unsigned char *>(data)[i] = static_cast<unsigned char>(i);
    }
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Lock(16, 16, &data, 0), D3D_OK);
    std::memset(data, 0xEE, 16);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Lock(240, 32, &data, 0), D3D_OK);
    ASSERT_EQ(vb->Unlock(), D3D_OK);

    // Straight from Direct3D's buffer.
    void *real = nullptr;
    ASSERT_EQ(RealBuffer(vb)->Lock(0, 0, &real, D3DLOCK_READONLY), D3D_OK);
    const unsigned char *bytes = static_cast<const unsigned char *>(real);
    for (UINT i = 0; i < kLength; ++i) {
        EXPECT_EQ(bytes[i], i >= 16 && i < 32 ? 0xEE : i) << "byte " << i;
    }
    RealBuffer(vb)->Unlock();
    // Through the proxy, read only.
    ASSERT_EQ(vb->Lock(8, 16, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const unsigned char *>(data)[0], 8);
    EXPECT_EQ(static_cast<const unsigned char *>(data)[15], 0xEE);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    vb->Release();
    const std::vector<std::string> found = TakeLockViolations(before);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("lock at offset 240 size 32 flags 0x0"), std::string::npos) << found[0];
}

// The guarded surface locks: each kind of bad lock or write a case makes
// through one texture level, cube face or offscreen surface is recorded.
enum class Surface { kLevel, kTextureLock, kCubeFace, kOffscreen };

// How a case's writer goes over the locked rows.
enum class Writer {
    kRows,            // each row at the pitch it was handed
    kRowsAtRowBytes,  // rows one after another, as if the pitch were the row's bytes
    kRowWider,        // the first row one byte wider than the rectangle
    kRowPastTheEnd,   // every row and one more
    kAfterUnlock,     // the rows, then a byte after the UnlockRect
};

struct SurfaceCase {
    const char *name;
    Surface surface;
    D3DFORMAT format;
    UINT side;   // the surface's width and height (level 0 of a texture)
    UINT level;  // of a texture
    RECT rect;   // all zero: the whole surface
    UINT rows;   // rows the writer goes over (pixel rows, or block rows of a compressed format)
    UINT rowBytes;
    Writer writer;
    const char *found;  // in the one violation expected (null: none)
};

const SurfaceCase kSurfaceCases[] = {
    {"WholeLevelIsFine", Surface::kLevel, D3DFMT_A8R8G8B8, 16, 0, {}, 16, 64, Writer::kRows, nullptr},
    {"RectangleIsFine", Surface::kLevel, D3DFMT_A8R8G8B8, 16, 0, {4, 4, 12, 8}, 4, 32, Writer::kRows, nullptr},
    {"OffscreenIsFine", Surface::kOffscreen, D3DFMT_X8R8G8B8, 10, 0, {}, 10, 40, Writer::kRows, nullptr},
    {"RectanglePastTheSurface", Surface::kLevel, D3DFMT_A8R8G8B8, 16, 0, {8, 8, 20, 12}, 0, 0, Writer::kRows,
     "reaches past the surface"},
    {"RowsIgnoringThePitch", Surface::kLevel, D3DFMT_A8R8G8B8, 16, 0, {0, 0, 8, 16}, 16, 32, Writer::kRowsAtRowBytes,
     "wrote into the bytes past a row's end"},
    {"RowWiderThanTheRectangle", Surface::kLevel, D3DFMT_R5G6B5, 16, 0, {0, 2, 8, 6}, 4, 16, Writer::kRowWider,
     "wrote into the bytes past a row's end"},
    {"RowPastTheHeight", Surface::kOffscreen, D3DFMT_A8R8G8B8, 16, 0, {}, 16, 64, Writer::kRowPastTheEnd,
     "wrote into the guard after it"},
    {"WriteAfterUnlockRect", Surface::kLevel, D3DFMT_A8R8G8B8, 16, 0, {}, 16, 64, Writer::kAfterUnlock,
     "written after its Unlock"},
    // Level 1 of a 16 x 16 texture (8 x 8) locked through the texture.
    {"LevelRowPastItsHeight", Surface::kTextureLock, D3DFMT_A8R8G8B8, 16, 1, {}, 8, 32, Writer::kRowPastTheEnd,
     "wrote into the guard after it"},
    {"CubeFaceRowPastTheHeight", Surface::kCubeFace, D3DFMT_A8R8G8B8, 8, 0, {}, 8, 32, Writer::kRowPastTheEnd,
     "wrote into the guard after it"},
    // A compressed level holds rows of 4 x 4 blocks, a quarter of its pixel rows.
    {"CompressedBlockRowsAreFine", Surface::kTextureLock, D3DFMT_DXT1, 16, 0, {}, 4, 32, Writer::kRows, nullptr},
    {"CompressedWrittenAsPixelRows", Surface::kTextureLock, D3DFMT_DXT1, 16, 0, {}, 16, 32, Writer::kRows,
     "wrote into the guard after it"},
    {"CompressedRectangleOffItsBlocks", Surface::kLevel, D3DFMT_DXT5, 16, 0, {2, 0, 6, 4}, 0, 0, Writer::kRows,
     "does not lie on the format's blocks"},
};

class GuardedSurfaceLockTest : public GuardedDriverTest, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(GuardedSurfaceLockTest, RecordsWhatTheLockDid) {
    const SurfaceCase &c = GetParam();
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    const std::size_t before = LockViolations().size();
    IDirect3DTexture9 *texture = nullptr;
    IDirect3DCubeTexture9 *cube = nullptr;
    IDirect3DSurface9 *surface = nullptr;
    switch (c.surface) {
    case Surface::kLevel:
    case Surface::kTextureLock:
        ASSERT_EQ(device->CreateTexture(c.side, c.side, 0, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (c.surface == Surface::kLevel) {
            ASSERT_EQ(texture->GetSurfaceLevel(c.level, &surface), D3D_OK);
        }
        break;
    case Surface::kCubeFace:
        ASSERT_EQ(device->CreateCubeTexture(c.side, 1, 0, c.format, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_X, 0, &surface), D3D_OK);
        break;
    case Surface::kOffscreen:
        ASSERT_EQ(device->CreateOffscreenPlainSurface(c.side, c.side, c.format, D3DPOOL_SYSTEMMEM, &surface, nullptr),
                  D3D_OK);
        break;
    }
    const bool whole = c.rect.right == 0;
    const RECT *rect = whole ? nullptr : &c.rect;
    const auto lock = [&](D3DLOCKED_RECT *locked, DWORD flags) {
        return surface ? surface->LockRect(locked, rect, flags) : texture->LockRect(c.level, locked, rect, flags);
    };
    const auto unlock = [&] { return surface ? surface->UnlockRect() : texture->UnlockRect(c.level); };
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = lock(&locked, 0);
    if (c.rows == 0) {
        EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    } else {
        ASSERT_EQ(hr, D3D_OK);
        unsigned char *bits = static_cast<unsigned char *>(locked.pBits);
        const UINT rows = c.rows + (c.writer == Writer::kRowPastTheEnd ? 1 : 0);
        for (UINT y = 0; y < rows; ++y) {
            const std::size_t stride = c.writer == Writer::kRowsAtRowBytes ? c.rowBytes : static_cast<std::size_t>(locked.Pitch);
            std::memset(bits + y * stride, 0x5A, c.rowBytes + (c.writer == Writer::kRowWider && y == 0 ? 1 : 0));
        }
        ASSERT_EQ(unlock(), D3D_OK);
        if (c.writer == Writer::kAfterUnlock) {
            bits[3] = 0x22;
        }
    }
    if (surface) {
        surface->Release();
    }
    if (texture) {
        texture->Release();
    }
    if (cube) {
        cube->Release();
    }
    const std::vector<std::string> found = TakeLockViolations(before);
    ExpectFinding(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedSurfaceLockTest, ::testing::ValuesIn(kSurfaceCases),
                         [](const ::testing::TestParamInfo<SurfaceCase> &info) { return std::string(info.param.name); });

// The pixels written through a guarded rectangle's lock reach the surface
// and those round it stay: a later whole lock (which starts with the
// surface's bytes) sees both. Through a texture's level, and that level
// drawn from the device still works with the proxy texture bound.
TEST_F(GuardedLockData, RectangleWritesReachTheSurfaceAndTheRestStays) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    const std::size_t before = LockViolations().size();
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 8; ++y) {
        std::uint32_t *row = reinterpret_cast<std::uint32_t *>(static_cast<unsigned char *>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < 8; ++x) {
            row[x] = 0xFF000000u | (y << 8) | x;
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    IDirect3DSurface9 *level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    const RECT rect = {2, 3, 5, 6};
    ASSERT_EQ(level->LockRect(&locked, &rect, 0), D3D_OK);
    for (UINT y = 0; y < 3; ++y) {
        std::uint32_t *row = reinterpret_cast<std::uint32_t *>(static_cast<unsigned char *>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < 3; ++x) {
            row[x] = 0xFFEEEEEEu;
        }
    }
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    level->Release();
    EXPECT_EQ(device->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, nullptr), D3D_OK);

    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < 8; ++y) {
        const std::uint32_t *row =
            reinterpret_cast<const std::uint32_t *>(static_cast<const unsigned char *>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
            EXPECT_EQ(row[x], inside ? 0xFFEEEEEEu : (0xFF000000u | (y << 8) | x)) << "pixel " << x << "," << y;
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();
    const std::vector<std::string> found = TakeLockViolations(before);
    EXPECT_TRUE(found.empty()) << found[0];
}

// The device's copies and fills between surfaces with a rectangle past a
// surface (or surfaces of different sizes for a read-back) are recorded;
// the same calls inside the surfaces are not.
enum class Copy { kStretch, kUpdate, kFill, kReadBack };

struct DeviceCopyCase {
    const char *name;
    Copy call;
    RECT rect;      // StretchRect's destination, UpdateSurface's at (left, top), ColorFill's
    UINT copySide;  // GetRenderTargetData's destination
    const char *found;
};

const DeviceCopyCase kCopyCases[] = {
    {"StretchInside", Copy::kStretch, {0, 0, 16, 16}, 0, nullptr},
    {"StretchPastTheTarget", Copy::kStretch, {8, 8, 40, 24}, 0, "StretchRect from exe+0x"},
    {"UpdatePastTheDestination", Copy::kUpdate, {24, 0, 40, 8}, 0, "the destination rectangle (24,0)-(40,8)"},
    {"FillInside", Copy::kFill, {4, 4, 8, 8}, 0, nullptr},
    {"FillPastTheSurface", Copy::kFill, {28, 28, 36, 30}, 0, "ColorFill from exe+0x"},
    {"ReadBackOfTheSameSize", Copy::kReadBack, {}, 32, nullptr},
    {"ReadBackIntoASmallerSurface", Copy::kReadBack, {}, 16, "the render target is 32x32, the destination 16x16"},
};

class GuardedDeviceCopyTest : public GuardedDriverTest, public ::testing::WithParamInterface<DeviceCopyCase> {};

TEST_P(GuardedDeviceCopyTest, RecordsARectanglePastASurface) {
    const DeviceCopyCase &c = GetParam();
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    const std::size_t before = LockViolations().size();
    IDirect3DTexture9 *target = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9 *targetSurface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
    IDirect3DSurface9 *other = nullptr;
    const UINT otherSide = c.call == Copy::kReadBack ? c.copySide : 16;
    const D3DPOOL otherPool = c.call == Copy::kStretch ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(otherSide, otherSide, D3DFMT_X8R8G8B8, otherPool, &other, nullptr),
              D3D_OK);
    const RECT source = {0, 0, 16, 16};
    switch (c.call) {
    case Copy::kStretch:
        device->StretchRect(other, &source, targetSurface, &c.rect, D3DTEXF_NONE);
        break;
    case Copy::kUpdate: {
        const RECT from = {0, 0, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top};
        const POINT at = {c.rect.left, c.rect.top};
        // A 16 x 16 source into the 32 x 32 target, whose pool UpdateSurface wants.
        device->UpdateSurface(other, &from, targetSurface, &at);
        break;
    }
    case Copy::kFill:
        device->ColorFill(targetSurface, &c.rect, 0xFF00FF00u);
        break;
    case Copy::kReadBack:
        device->GetRenderTargetData(targetSurface, other);
        break;
    }
    other->Release();
    targetSurface->Release();
    target->Release();
    ExpectFinding(TakeLockViolations(before), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedDeviceCopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<DeviceCopyCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rzd3d9test
