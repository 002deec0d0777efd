// The proxies' guarded buffer locks: what each kind of bad lock or write
// records, and that the bytes written through a guarded lock reach the
// buffer.
#include <gtest/gtest.h>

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

class GuardedLockTest : public DriverTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    void BeforeOpen() override { SetGuardedLocks(true); }
};

TEST_P(GuardedLockTest, RecordsWhatTheLockDid) {
    const GuardCase &c = GetParam();
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
    // The engine's own buffers from the open are fine.
    ASSERT_TRUE(LockViolations().empty()) << LockViolations()[0];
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
    const std::vector<std::string> found = LockViolations();
    if (c.found == nullptr) {
        EXPECT_TRUE(found.empty()) << found[0];
    } else {
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? "" : found[0]);
        EXPECT_NE(found[0].find(c.found), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("length 256"), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("locked from exe+0x"), std::string::npos) << found[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedLockTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GuardCase> &info) { return std::string(info.param.name); });

// The bytes written through a guarded lock reach the buffer, those outside
// the lock stay, and a later lock without DISCARD starts with them; a lock
// reaching past the end is recorded and leaves the buffer's bytes as they
// were.
class GuardedLockData : public DriverTest {
protected:
    void BeforeOpen() override { SetGuardedLocks(true); }
};

TEST_F(GuardedLockData, WritesReachTheBufferAndLaterLocksSeeThem) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    ASSERT_NE(device, nullptr);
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
    const std::vector<std::string> found = LockViolations();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("lock at offset 240 size 32 flags 0x0"), std::string::npos) << found[0];
}

}  // namespace
}  // namespace rzd3d9test
