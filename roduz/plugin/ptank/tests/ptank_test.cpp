// Particle tanks on a started engine with a recording platform table:
// creation and its failures, the property layouts, locking and marking, and
// the atomic render callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "baclump.h"
#include "badevice.h"
#include "bageomet.h"
#include "bamateri.h"
#include "baworld.h"
#include "plcore/baerr.h"
#include "rzpptank.h"
#include "rztestsupport.h"

namespace {

// What the recording platform saw, and what it answers.
struct Recorder {
    // Open and Close bump these two counters, so a test can tell how often the engine ran the
    // platform record's callbacks.
    int opens = 0;
    int closes = 0;
    // Create returns this after it has built the geometry, so RZ_FALSE stands for a failure that
    // comes late, with work already done that must be undone.
    RzBool createResult = RZ_TRUE;
    std::vector<RzUInt32> createFlags;
    std::vector<std::pair<RzInt32, RzUInt32>> instances;  // count, update bits
    std::vector<RzInt32> renders;
    // RZ_FALSE tells the plug-in that drawing is finished; RZ_TRUE asks it to run the atomic's own
    // render callback as well.
    RzBool renderResult = RZ_FALSE;
    int atomicRenders = 0;
};
// The platform callbacks carry no user pointer, so they share this one global; Attach resets it
// for each fixture test.
Recorder rec;

RzBool Open(RzUInt32, RzRenderPipeline **) {
    ++rec.opens;
    return RZ_TRUE;
}
void Close(RzRenderPipeline **) { ++rec.closes; }
// Does the real device-independent work of a create callback, building the geometry and then
// choosing the members, so creation runs realistically without a device. Point sprites are always
// declined here.
RzBool Create(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32, RzUInt32 dataFlags, RzUInt32) {
    rec.createFlags.push_back(dataFlags);
    if (!RzpPTankBuildGeometry(atomic, RzpPTankGeometryFlags(dataFlags, RZ_FALSE))) return RZ_FALSE;
    RzpPTankChooseCallbacks(tank);
    return rec.createResult;
}
RzBool Instance(RzDrawableAtomic *, RzpPTankData *, RzInt32 count, RzUInt32 bits) {
    rec.instances.push_back({count, bits});
    return RZ_TRUE;
}
RzBool Render(RzDrawableAtomic *, RzpPTankData *, RzInt32 count) {
    rec.renders.push_back(count);
    return rec.renderResult;
}
RzDrawableAtomic *AtomicRender(RzDrawableAtomic *atomic) {
    ++rec.atomicRenders;
    return atomic;
}
// An allocate callback that yields no block, which by the callback's contract makes tank creation
// fail.
void *NoBlock(RzpPTankData *, RzInt32, RzUInt32, RzUInt32) { return nullptr; }

// With a null allocate entry the plug-in lays out the properties itself, and that is the layout
// code the tests below measure.
const RzpPTankPlatformOps kOps = {{nullptr, Create, Instance, Render}};
const RzpPTankPlatform kPlatform = {RzpPTankPlatformOps::kVersion, Open, Close, &kOps};

class PTankTest : public rztest::EngineTest {
protected:
    // Order matters: the recorder is cleared before the engine can call Open, and the world module
    // is attached before the tank plug-in, which needs it.
    void Attach() override {
        rec = Recorder();
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpPTankAttach());
        ASSERT_TRUE(RzEngineAttachPlatform(&kPlatform));
    }
    void TearDown() override {
        // The tanks go first, while the engine still runs. Close is expected by the time the base
        // teardown returns, so its counter is read after that.
        for (RzDrawableAtomic *atomic : atomics) RzpPTankDestroy(atomic);
        rztest::EngineTest::TearDown();
        EXPECT_EQ(rec.closes, 1);
    }
    // Registers an atomic for destruction in TearDown. Null passes through unrecorded, so a caller
    // can wrap a creation directly and assert on the result afterwards.
    RzDrawableAtomic *Keep(RzDrawableAtomic *atomic) {
        if (atomic) atomics.push_back(atomic);
        return atomic;
    }
    std::vector<RzDrawableAtomic *> atomics;
};

TEST_F(PTankTest, GameTank) {
    EXPECT_EQ(rec.opens, 1);
    // 0x20080027 is interleaved (0x20000000), constant texture rectangle (0x80000), and the
    // properties position, colour, size and rotation (0x1 + 0x2 + 0x4 + 0x20 = 0x27).
    RzDrawableAtomic *atomic = Keep(RzpPTankCreate(4000, 0x20080027u, 0));
    ASSERT_NE(atomic, nullptr);
    const RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(rec.createFlags, std::vector<RzUInt32>{0x20080027u});
    EXPECT_EQ(tank->maxCount, 4000);
    EXPECT_EQ(tank->activeCount, 0);
    EXPECT_EQ(tank->dataFlags, 0x20080027u);
    EXPECT_EQ(tank->propertyCount, 4);
    // Position 12 + size 8 + colour 4 + rotation 4 bytes. The constant rectangle lives in the tank
    // record and adds nothing to the stride.
    EXPECT_EQ(tank->interleavedStride, 28);
    // With every bit set, the first instance call sees all data as changed, although nothing has
    // been locked yet.
    EXPECT_EQ(tank->updateBits, 0xFFFFFFFFu);
    EXPECT_EQ(tank->pendingBits, 0u);
    // Creation swaps the atomic's render callback for the tank's and keeps the earlier one, which
    // the tank's callback can still run.
    EXPECT_EQ(atomic->render, &RzpPTankAtomicRender);
    EXPECT_EQ(tank->savedRender, &RzDrawableAtomicRenderDefault);
    // One interleaved block, 28 x 4000 + 16 bytes under hint 0x30000.
    EXPECT_EQ(rztest::Allocator().liveByHint.count(0x30000u), 1u);

    // Constant defaults.
    EXPECT_EQ(tank->constSize[0], 1.0f);
    EXPECT_EQ(tank->constSize[1], 1.0f);
    EXPECT_EQ(tank->constColour.alpha, 255);
    EXPECT_EQ(tank->constVertexColours[3].alpha, 255);
    const RzReal uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    EXPECT_TRUE(std::equal(uv, uv + 8, tank->constTexCoords));
    // Masking first means that each identity bit must be set while other matrix flags may have any
    // value.
    EXPECT_EQ(tank->constMatrix.flags & RZ_MATRIX_TYPE_IDENTITY_ALL, RZ_MATRIX_TYPE_IDENTITY_ALL);
    EXPECT_EQ(tank->constMatrix.right.x, 1.0f);

    // The geometry and material the create callback made.
    ASSERT_NE(atomic->geometry, nullptr);
    // Three flags are set: positions, prelit because the tank has colour data, and textured
    // because it is not drawn as points. Without a normal property there are no normal or light
    // flags.
    EXPECT_EQ(atomic->geometry->flags, 0x0Eu);
    ASSERT_EQ(atomic->geometry->materials.count, 1);
    EXPECT_EQ(atomic->geometry->materials.materials[0]->lighting.ambient, 0.3f);

    RzpPTankLock lock;
    ASSERT_TRUE(RzpPTankLockProperty(atomic, &lock, RZP_PTANK_POSITION, 0));
    // Position comes first in storage order, so its first element is also the start of the first
    // record and serves as the origin for the offsets below.
    const RzUInt8 *base = static_cast<RzUInt8 *>(lock.data);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(base) % 16, 0u);
    const struct {
        RzUInt32 type;
        long offset;
    } locks[] = {{RZP_PTANK_POSITION, 0}, {RZP_PTANK_COLOUR, 20}, {RZP_PTANK_SIZE, 12}, {RZP_PTANK_ROTATION, 24}};
    // Offsets follow storage order, not the order of the flag bits: size at 12 comes before colour
    // at 20, although colour has the lower bit.
    for (const auto &l : locks) {
        ASSERT_TRUE(RzpPTankLockProperty(atomic, &lock, l.type, 0)) << l.type;
        EXPECT_EQ(static_cast<RzUInt8 *>(lock.data) - base, l.offset) << l.type;
        EXPECT_EQ(lock.stride, 28) << l.type;
    }
    // The last record's last byte is inside the block (ASan would object).
    static_cast<RzUInt8 *>(lock.data)[28 * 3999 + 3] = 1;

    // Junk goes in first, so the null and zero below prove that a refused lock overwrites the
    // result instead of leaving it alone.
    lock = RzpPTankLock{&lock, 99};
    EXPECT_FALSE(RzpPTankLockProperty(atomic, &lock, RZP_PTANK_NORMAL, 0));
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.stride, 0);
}

TEST_F(PTankTest, BlendSettingsComeFromTheEngineStates) {
    // The hook must be in place before the tank is created, because creation reads the states. The
    // answers 5, 6 and 1 differ, so a mixed-up field would show.
    RzEngineInstance->device.getRenderState = [](RzInt32 state, void *value) -> RzBool {
        *static_cast<RzInt32 *>(value) = state == 10 ? 5 : state == 11 ? 6 : state == 12 ? 1 : -1;
        return RZ_TRUE;
    };
    const RzpPTankData *tank = RzpPTankOfAtomic(Keep(RzpPTankCreate(10, 0x1u, 0)));
    // The hook is removed before the first assertion that can leave the test, so a failure cannot
    // carry it into the teardown.
    RzEngineInstance->device.getRenderState = nullptr;
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->blendSource, 5);
    EXPECT_EQ(tank->blendDestination, 6);
    EXPECT_EQ(tank->vertexAlpha, 1);
}

struct NormaliseCase {
    RzUInt32 in;
    RzUInt32 out;
};

TEST(PTankFlags, Normalisation) {
    // First row: 0x2F loses position, size and rotation to the matrix and gains the
    // separate-arrays bit, giving 0x1000000A. In the fourth row the constant matrix bit 0x8000
    // does not count as a per-particle matrix, so position is still forced on. The last row shows
    // that two layout bits pass through unchanged.
    const NormaliseCase cases[] = {
        {0x8u | 0x1u | 0x4u | 0x20u | 0x2u, 0x10000000u | 0x8u | 0x2u},  // the matrix replaces them
        {0x2u, 0x10000003u},                                             // position forced on
        {0x20000004u, 0x20000005u},                                      // layout kept
        {0x1F8000u | 0x1000000u, 0x111F8001u},                           // constants survive
        {0x30000001u, 0x30000001u},
    };
    for (const NormaliseCase &c : cases) EXPECT_EQ(RzpPTankNormaliseFlags(c.in), c.out) << std::hex << c.in;
}

// Property layouts: offsets from the first property and strides.
struct LayoutCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char *name;
    RzUInt32 flags;
    RzInt32 maxCount;
    RzInt32 interleavedStride;
    // Must hold nine entries, since the test indexes it by bit number 0 to 8.
    std::vector<std::pair<long, RzInt32>> locks;  // per property bit 0x1..0x100: offset, stride (-1: absent)
};

class LayoutTest : public PTankTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, OffsetsAndStrides) {
    const LayoutCase &c = GetParam();
    // This entry point takes the flags as given. RzpPTankCreate would drop position, size and
    // rotation wherever a matrix is present, and the two layouts with all nine properties could
    // not be tested.
    RzDrawableAtomic *atomic = Keep(RzpPTankCreateWithCallbacks(c.maxCount, c.flags, 0, &kOps.table));
    ASSERT_NE(atomic, nullptr);
    const RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    EXPECT_EQ(tank->interleavedStride, c.interleavedStride);
    const RzUInt8 *base = nullptr;
    // The lowest pointer among the present properties is the origin. Position cannot serve here,
    // because the tank with a matrix alone has none.
    for (const RzpPTankLock &p : tank->properties)
        if (p.data && (!base || static_cast<RzUInt8 *>(p.data) < base)) base = static_cast<RzUInt8 *>(p.data);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(base) % 16, 0u);
    for (int bit = 0; bit < 9; ++bit) {
        RzpPTankLock lock;
        const bool present = RzpPTankLockProperty(atomic, &lock, 1u << bit, 0) != 0;
        SCOPED_TRACE(bit);
        ASSERT_EQ(present, c.locks[static_cast<std::size_t>(bit)].first >= 0);
        if (!present) continue;
        EXPECT_EQ(static_cast<RzUInt8 *>(lock.data) - base, c.locks[static_cast<std::size_t>(bit)].first);
        EXPECT_EQ(lock.stride, c.locks[static_cast<std::size_t>(bit)].second);
        // The last particle's element ends inside the block.
        const int sizes[9] = {12, 4, 8, 64, 12, 4, 16, 16, 32};
        // For separate arrays of three particles the pairs end at 408 + 2 x 32 + 31 = 503, the
        // last byte of 3 x 168 = 504. A block that is too short shows up under a memory checker.
        static_cast<RzUInt8 *>(lock.data)[(c.maxCount - 1) * lock.stride + sizes[bit] - 1] = 0;
    }
}

// The negative offset marks an absent property; the stride beside it is never compared.
const std::pair<long, RzInt32> kNone = {-1, 0};
// Offsets add up in storage order. Interleaved, the matrix follows the 12-byte position at 12 and
// the normal follows at 12 + 64 = 76. With separate arrays each step is multiplied by the particle
// count: for three particles the matrices start at 36 and the normals at 36 + 192 = 228.
const LayoutCase kLayoutCases[] = {
    // bits: position, colour, size, matrix, normal, rotation, vertex colours, rectangle, pairs
    {"SeparateThree", 0x10000007u, 10, 0, {{0, 12}, {200, 4}, {120, 8}, kNone, kNone, kNone, kNone, kNone, kNone}},
    {"InterleavedAll", 0x200001FFu, 3, 168,
     {{0, 168}, {96, 168}, {88, 168}, {12, 168}, {76, 168}, {116, 168}, {100, 168}, {120, 168}, {136, 168}}},
    {"SeparateAll", 0x100001FFu, 3, 0,
     {{0, 12}, {288, 4}, {264, 8}, {36, 64}, {228, 12}, {348, 4}, {300, 16}, {360, 16}, {408, 32}}},
    {"MatrixAlone", 0x10000008u, 5, 0, {kNone, kNone, kNone, {0, 64}, kNone, kNone, kNone, kNone, kNone}},
};
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase> &i) { return i.param.name; });

TEST_F(PTankTest, BadArgumentsAndFailedCallbacksLeaveNothing) {
    const struct {
        RzInt32 maxCount;
        const RzpPTankCallbackTable *table;
        RzUInt32 error;
    } cases[] = {
        {0, &kOps.table, 0x80000003u},
        {-1, &kOps.table, 0x80000003u},
        {RZP_PTANK_MAX_PARTICLES + 1, &kOps.table, 0x80000003u},
        {10, nullptr, 0x80000016u},
    };
    // The counts lie just outside both ends of the valid range. A null table is refused with the
    // same code as a table that lacks a create callback.
    for (const auto &c : cases) {
        EXPECT_EQ(RzpPTankCreateWithCallbacks(c.maxCount, 0x10000001u, 0, c.table), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), c.error) << c.maxCount;
    }

    // Here the property storage and the geometry already exist when Create answers 0, so the
    // plug-in has to release both.
    rec.createResult = RZ_FALSE;
    EXPECT_EQ(RzpPTankCreate(10, 0x1u, 0), nullptr);
    rec.createResult = RZ_TRUE;

    const RzpPTankCallbackTable noBlock = {NoBlock, Create, Instance, Render};
    EXPECT_EQ(RzpPTankCreateWithCallbacks(10, 0x10000001u, 0, &noBlock), nullptr);

    // Teardown checks that nothing of these is left allocated.
}

TEST_F(PTankTest, OutOfMemorySweep) {
    rztest::OutOfMemoryOptions oom;
    oom.limit = 50;
    rztest::OutOfMemorySweep(
        [] {
            // The atomic bypasses Keep because the step destroys it itself; registering it would
            // make TearDown destroy it a second time. A null result has nothing to clean up and is
            // reported as false.
            RzDrawableAtomic *atomic = RzpPTankCreate(100, 0x20080027u, 0);
            if (!atomic) return false;
            RzpPTankDestroy(atomic);
            return true;
        },
        oom);
}

TEST_F(PTankTest, LockMarksAndUnlockCollects) {
    RzDrawableAtomic *atomic = Keep(RzpPTankCreate(10, 0x20080027u, 0));
    ASSERT_NE(atomic, nullptr);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    // Creation leaves every update bit set, which would hide what the unlock adds.
    tank->updateBits = 0;
    RzpPTankLock lock;
    // Types that are not exactly one property bit.
    for (RzUInt32 type : {0x0u, 0x3u, 0x200u, 0x8000u, 0x40000001u}) {
        // The rejected types are no bit, two bits, the bit just above the property mask, a
        // constant's flag, and position with the mark flag placed in the type argument. Each call
        // asks for marking, so the pending bits checked below also prove that a refused lock marks
        // nothing.
        EXPECT_FALSE(RzpPTankLockProperty(atomic, &lock, type, RZP_PTANK_LOCK_MARK)) << type;
        EXPECT_EQ(lock.data, nullptr);
    }
    EXPECT_TRUE(RzpPTankLockProperty(atomic, &lock, RZP_PTANK_SIZE, 0));  // not marking
    EXPECT_EQ(tank->pendingBits, 0u);
    EXPECT_TRUE(RzpPTankLockProperty(atomic, &lock, RZP_PTANK_POSITION, RZP_PTANK_LOCK_MARK));
    EXPECT_TRUE(RzpPTankLockProperty(atomic, &lock, RZP_PTANK_COLOUR, RZP_PTANK_LOCK_MARK));
    // The mark flag is collected together with the types: 0x40000000 + 0x1 + 0x2. Until the
    // unlock, the update bits stay untouched.
    EXPECT_EQ(tank->pendingBits, 0x40000003u);
    EXPECT_EQ(tank->updateBits, 0u);
    RzpPTankUnlock(atomic);
    EXPECT_EQ(tank->updateBits, 0x40000003u);
    EXPECT_EQ(tank->pendingBits, 0u);

    // An atomic that is no tank.
    RzDrawableAtomic *plain = RzDrawableAtomicNew();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(RzpPTankLockProperty(plain, &lock, RZP_PTANK_POSITION, 0));
    // Unlock hands back the atomic even without a tank, unlike the setters, which return null.
    EXPECT_EQ(RzpPTankUnlock(plain), plain);
    RzDrawableAtomicDelete(plain);
}

TEST_F(PTankTest, RenderInstancesThenDraws) {
    RzDrawableAtomic *atomic = Keep(RzpPTankCreate(100, 0x20080027u, 0));
    ASSERT_NE(atomic, nullptr);
    RzpPTankData *tank = RzpPTankOfAtomic(atomic);
    // Swapping the saved callback for a counter makes each fall-through to the atomic's own
    // rendering visible.
    tank->savedRender = AtomicRender;

    // Nothing active: nothing happens, the update bits stay.
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    EXPECT_TRUE(rec.instances.empty());
    EXPECT_TRUE(rec.renders.empty());
    EXPECT_EQ(tank->updateBits, 0xFFFFFFFFu);

    tank->activeCount = 7;
    // A single known bit shows that the instance callback gets the bits as they stood before the
    // clearing.
    tank->updateBits = 0x800000u;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    ASSERT_EQ(rec.instances.size(), 1u);
    EXPECT_EQ(rec.instances[0], std::make_pair(7, 0x800000u));
    EXPECT_EQ(tank->updateBits, 0u);
    EXPECT_EQ(rec.renders, std::vector<RzInt32>{7});
    EXPECT_EQ(rec.atomicRenders, 0);  // the render callback answered 0

    rec.renderResult = RZ_TRUE;
    RzDrawableAtomicRender(atomic);
    EXPECT_EQ(rec.atomicRenders, 1);

    // A count written past the tank's size is cut to it.
    tank->activeCount = 1000;
    RzDrawableAtomicRender(atomic);
    // The records pile up over the test, so the newest entry is the one to compare: min(1000, 100)
    // = 100.
    EXPECT_EQ(rec.instances.back().first, 100);
    EXPECT_EQ(rec.renders.back(), 100);

    // Without a render callback the atomic's own runs.
    tank->render = nullptr;
    RzDrawableAtomicRender(atomic);
    // Three in total: the second draw, the clamped draw, where renderResult was still RZ_TRUE, and
    // this one without a render callback.
    EXPECT_EQ(rec.atomicRenders, 3);
}

// Without a platform record the plug-in opens with no error; a tank asked of
// the missing device side is refused (0x80000001), so nothing draws.
TEST(PTankPlatformTest, WithoutARecordOpensAndMakesNoTank) {
    // The fixture is not used because its Attach installs the platform record. This test therefore
    // starts and stops the engine itself.
    ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), [] {
        RzBspWorldModuleAttach();
        RzpPTankAttach();
    }));
    // 0x80000000 is the code read when no error was raised, so a missing record goes unreported
    // until a tank is requested.
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
    EXPECT_EQ(RzpPTankCreate(10, 0x1u, 0), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000001u);
    rztest::StopEngine();
    // Counted after the engine has stopped, so both the plug-in's engine data and the refused tank
    // must have left nothing allocated.
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

}  // namespace

// Each setter writes its field and adds its update bit together; an atomic
// without a tank is refused and left alone.
TEST_F(PTankTest, SettersWriteFieldAndUpdateBit) {
    struct Case {
        const char *name;
        RzUInt32 flags;
        // Plain function pointers accept lambdas as long as these capture nothing.
        RzDrawableAtomic *(*set)(RzDrawableAtomic *);
        void (*check)(const RzpPTankData *);
        RzUInt32 bit;
    };
    // Static, so that the capture-free lambda in the table can reach it.
    static RzAffineMatrix matrix;
    RzAffineMatrixSetIdentity(&matrix);
    // A new tank's constant matrix is the identity, so the changed position is what proves that
    // the setter wrote the field.
    matrix.pos = RzV3d{1.0f, 2.0f, 3.0f};
    // Values are picked to expose mistakes: the blend modes differ from each other, and vertex
    // alpha is given 7 to show that any nonzero value is stored as 1.
    const Case cases[] = {
        {"active count", 0x20080027u, [](RzDrawableAtomic *a) { return RzpPTankSetActiveCount(a, 42); },
         [](const RzpPTankData *t) { EXPECT_EQ(t->activeCount, 42); }, RZP_PTANK_UPDATE_ACTIVE},
        {"blend modes", 0x20080027u, [](RzDrawableAtomic *a) { return RzpPTankSetBlendModes(a, 5, 2); },
         [](const RzpPTankData *t) {
             EXPECT_EQ(t->blendSource, 5);
             EXPECT_EQ(t->blendDestination, 2);
         },
         RZP_PTANK_UPDATE_RENDER_STATE},
        {"vertex alpha", 0x20080027u, [](RzDrawableAtomic *a) { return RzpPTankSetVertexAlpha(a, 7); },
         [](const RzpPTankData *t) { EXPECT_EQ(t->vertexAlpha, 1); }, RZP_PTANK_UPDATE_RENDER_STATE},
        {"constant matrix", 0x20088027u, [](RzDrawableAtomic *a) { return RzpPTankSetConstantMatrix(a, &matrix); },
         [](const RzpPTankData *t) {
             EXPECT_EQ(t->constMatrix.pos.x, 1.0f);
             EXPECT_EQ(t->constMatrix.pos.z, 3.0f);
         },
         RZP_PTANK_UPDATE_CONST_MATRIX},
        {"texture rectangle", 0x20080027u,
         [](RzDrawableAtomic *a) { return RzpPTankSetConstantTexCoords(a, 0.25f, 0.5f, 0.75f, 1.0f); },
         [](const RzpPTankData *t) {
             const std::vector<RzReal> got(t->constTexCoords, t->constTexCoords + 4);
             EXPECT_EQ(got, (std::vector<RzReal>{0.25f, 0.5f, 0.75f, 1.0f}));
         },
         RZP_PTANK_UPDATE_CONST_TEXRECT},
        {"texture pairs", 0x20100027u,
         [](RzDrawableAtomic *a) { return RzpPTankSetConstantTexCoords(a, 0.25f, 0.5f, 0.75f, 1.0f); },
         [](const RzpPTankData *t) {
             // The pairs form expands the rectangle to corners (u0, v1), (u1, v1), (u1, v0), (u0,
             // v0), which gives these eight numbers. It still reports the rectangle's update bit.
             const std::vector<RzReal> got(t->constTexCoords, t->constTexCoords + 8);
             EXPECT_EQ(got, (std::vector<RzReal>{0.25f, 1.0f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.5f}));
         },
         RZP_PTANK_UPDATE_CONST_TEXRECT},
    };
    RzDrawableAtomic *plain = RzDrawableAtomicNew();
    ASSERT_NE(plain, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzDrawableAtomic *atomic = Keep(RzpPTankCreate(10, c.flags, 0));
        ASSERT_NE(atomic, nullptr);
        RzpPTankData *tank = RzpPTankOfAtomic(atomic);
        tank->updateBits = 0;
        EXPECT_EQ(c.set(atomic), atomic);
        c.check(tank);
        // An exact comparison from a cleared field, so a setter that adds a further bit fails too.
        EXPECT_EQ(tank->updateBits, c.bit);
        EXPECT_EQ(c.set(plain), nullptr);
    }
    // This atomic does carry a tank, the one from the last case, so the refusal comes from the
    // null matrix alone.
    EXPECT_EQ(RzpPTankSetConstantMatrix(atomics.back(), nullptr), nullptr);
    RzDrawableAtomicDelete(plain);
}
