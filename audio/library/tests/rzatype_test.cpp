// Value types and their registry.
#include <cfloat>
#include <cstring>

#include "rzatestfixture.h"

namespace {

using rzatest::AudioTest;

// The fixture opens the modules anew for each test, so every body starts with just the 15 built-in
// types registered.
class TypeTest : public AudioTest {};

// The mask drops the 0x4000 bit of derived types, so bool (0x4020) reads as its base int32 (0x20).
// The block and pointer bits stay in: block8 (0x6001) becomes 0x2001, matches no case and is read
// as a 32-bit size, not as a uint8. The value must not be null, which rules out the plain pointer
// type.
RzInt64 Value(const RzaType *type, const void *value) {
    // Integer range values of any size, read as the type stores them.
    switch (type->word & 0x3FFF) {
    case RZA_TYPE_INT8: return *static_cast<const RzInt8 *>(value);
    case RZA_TYPE_UINT8: return *static_cast<const RzUInt8 *>(value);
    case RZA_TYPE_INT16: return *static_cast<const RzInt16 *>(value);
    case RZA_TYPE_UINT16: return *static_cast<const RzUInt16 *>(value);
    case RZA_TYPE_INT32: return *static_cast<const RzInt32 *>(value);
    case RZA_TYPE_INT64: return *static_cast<const RzInt64 *>(value);
    default: return *static_cast<const RzUInt32 *>(value);  // uint and block ranges
    }
}

// 64-bit signed bounds hold every range in the table, UINT32_MAX included, but not UINT64_MAX or
// the float bounds of real; those types are checked apart. A null base means the type must have
// none.
struct BuiltInCase {
    const RzaGuid *guid;
    const char *name;
    RzUInt32 word;
    RzInt64 minimum, maximum;
    const RzaGuid *base;
};

TEST_F(TypeTest, BuiltInTypesAreRegisteredWithTheirWordsAndRanges) {
    // Words combine bits: 0x4000 for a derived type, 0x2000 for a block, 0x1000 for a pointer, and
    // the base's own bits. So vector is 0x4000 + 0x2000 + 0x1 (uint8) = 0x6001. A block's maximum
    // is its size.
    const BuiltInCase cases[] = {
        {&rzaTYPE_INT8, "int8", 0x2, -128, 127, nullptr},
        {&rzaTYPE_UINT8, "uint8", 0x1, 0, 255, nullptr},
        {&rzaTYPE_INT16, "int16", 0x8, -32768, 32767, nullptr},
        {&rzaTYPE_UINT16, "uint16", 0x4, 0, 65535, nullptr},
        {&rzaTYPE_INT32, "int32", 0x20, INT32_MIN, INT32_MAX, nullptr},
        {&rzaTYPE_UINT, "uint", 0x10, 0, UINT32_MAX, nullptr},
        {&rzaTYPE_INT64, "int64", 0x80, INT64_MIN, INT64_MAX, nullptr},
        {&rzaTYPE_BLOCK8, "block8", 0x6001, 0, 8, &rzaTYPE_UINT8},
        {&rzaTYPE_VECTOR, "vector", 0x6001, 0, 12, &rzaTYPE_UINT8},
        {&rzaTYPE_BOOL, "bool", 0x4020, 0, 1, &rzaTYPE_INT32},
        {&rzaTYPE_MATRIX, "matrix", 0x7000, 0, 64, &rzaTYPE_POINTER},
        {&rzaTYPE_BLOCK92, "block92", 0x7000, 0, 92, &rzaTYPE_POINTER},
    };
    // The twelve rows above plus real, uint64 and pointer.
    EXPECT_EQ(RzaTypeCount(), 15);
    for (const BuiltInCase &c : cases) {
        SCOPED_TRACE(c.name);
        RzaType *type = RzaTypeFind(c.guid);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->id.name, c.name);
        EXPECT_EQ(type->word, c.word);
        EXPECT_EQ(type->base, c.base != nullptr ? RzaTypeFind(c.base) : nullptr);
        EXPECT_EQ(Value(type, type->minimum), c.minimum);
        EXPECT_EQ(Value(type, type->maximum), c.maximum);
        EXPECT_EQ(type->flags, 3u);  // static record and buffers
    }
    // FLT_MIN is the smallest positive normal float, so the range of real starts just above zero,
    // not at -FLT_MAX.
    RzaType *real = RzaTypeFind(&rzaTYPE_REAL);
    EXPECT_EQ(*static_cast<float *>(real->minimum), FLT_MIN);
    EXPECT_EQ(*static_cast<float *>(real->maximum), FLT_MAX);
    RzUInt64 top;
    std::memcpy(&top, RzaTypeFind(&rzaTYPE_UINT64)->maximum, 8);
    EXPECT_EQ(top, UINT64_MAX);
    RzaType *pointer = RzaTypeFind(&rzaTYPE_POINTER);
    EXPECT_EQ(pointer->word, 0x1000u);
    EXPECT_EQ(pointer->minimum, nullptr);
    EXPECT_EQ(RzaTypeAt(0), RzaTypeFind(&rzaTYPE_BLOCK92));  // newest first
    // The oldest type stands last; an index one past it gives null.
    EXPECT_EQ(RzaTypeAt(14), real);
    EXPECT_EQ(RzaTypeAt(15), nullptr);
}

TEST_F(TypeTest, ReferencesResolveOnceAndFailForUnknownGuids) {
    RzaTypeRef known = {&rzaTYPE_BOOL, 1};
    RzaType *type = RzaTypeRefResolve(&known);
    ASSERT_EQ(type, RzaTypeFind(&rzaTYPE_BOOL));
    EXPECT_EQ(known.unresolved, 0u);
    EXPECT_EQ(known.pointer, type);
    // Now that unresolved is 0, a second call must still give the same type.
    EXPECT_EQ(RzaTypeRefResolve(&known), type);

    const RzaGuid unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    RzaTypeRef missing = {&unknown, 1};
    EXPECT_EQ(RzaTypeRefResolve(&missing), nullptr);
    // A failed look-up must leave the mark set, or the reference would pass for one that holds a
    // type.
    EXPECT_EQ(missing.unresolved, 1u);
}

TEST_F(TypeTest, CreatedTypesCopyTheirValuesAndGoWithTheirBase) {
    const RzInt16 range[2] = {-5, 9};
    RzaType *base = RzaTypeCreate(RZA_TYPE_INT16, &range[0], &range[1], nullptr, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->id.guid, nullptr);  // identifier left empty
    EXPECT_EQ(*static_cast<RzInt16 *>(base->minimum), -5);
    EXPECT_EQ(*static_cast<RzInt16 *>(base->maximum), 9);
    // Equal values at another address: the type keeps its own copy of the range.
    EXPECT_NE(base->minimum, &range[0]);

    const RzInt16 narrow[2] = {0, 3};
    RzaType *derived = RzaTypeCreateDerived(&narrow[0], &narrow[1], base, nullptr, nullptr);
    ASSERT_NE(derived, nullptr);
    // The derived bit 0x4000 plus int16's 0x8.
    EXPECT_EQ(derived->word, 0x4008u);
    RzaType *pointer = RzaTypeCreatePointer(derived, nullptr, nullptr);
    ASSERT_NE(pointer, nullptr);
    // A pointer type shows the range of the type it points to, here the derived 0 to 3.
    EXPECT_EQ(*static_cast<RzInt16 *>(pointer->maximum), 3);
    RzaType *block = RzaTypeCreateBlock(nullptr, 20, nullptr, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->word, 0x2000u);
    EXPECT_EQ(*static_cast<RzUInt32 *>(block->maximum), 20u);

    // Caller buffers: the maximum takes the first slot when there is no minimum.
    RzUInt32 buffers[2] = {0, 0};
    const RzUInt32 top = 77;
    RzaType record;
    // The type lives in the caller's record and buffers, so both must last until it is destroyed
    // below.
    RzaType *own = RzaTypeCreate(RZA_TYPE_UINT32, nullptr, &top, &record, buffers);
    ASSERT_EQ(own, &record);
    EXPECT_EQ(own->maximum, &buffers[0]);
    EXPECT_EQ(buffers[0], 77u);
    EXPECT_EQ(own->flags, 3u);

    // Types without a GUID do not upset look-ups by GUID.
    EXPECT_EQ(RzaTypeFind(&rzaTYPE_REAL)->word, RZA_TYPE_REAL);
    // The 15 built-in types plus base, derived, pointer, block and own.
    EXPECT_EQ(RzaTypeCount(), 20);
    RzaTypeDestroy(base, 1);  // with the derived type and its pointer type
    EXPECT_EQ(RzaTypeCount(), 17);
    EXPECT_EQ(RzaTypeFindDerived(base), nullptr);
    RzaTypeDestroy(block, 1);
    RzaTypeDestroy(own, 1);
    EXPECT_EQ(RzaTypeCount(), 15);
}

TEST_F(TypeTest, AFailingTableUndoesTheTypesItMade) {
    // The second registration below lasts until TearDown, after this body's locals are gone, and a
    // type refers to its GUID by pointer; hence static.
    static const RzaGuid first = {0x11, 0, 0, {0}};
    static const RzaGuid second = {0x22, 0, 0, {0}};
    static const RzaGuid third = {0x33, 0, 0, {0}};
    static const RzaGuid nowhere = {0x44, 0, 0, {0}};
    static const RzInt32 range[2] = {1, 2};
    const RzaTypeDesc table[] = {
        {"first", RZA_TYPE_INT32, 4, range, &first, nullptr, nullptr, nullptr},
        {"second", RZA_TYPE_DERIVED, 4, range, &second, &first, nullptr, nullptr},
        {"third", RZA_TYPE_DERIVED, 4, range, &third, &nowhere, nullptr, nullptr},
    };
    // The third row's base is registered nowhere, so the first two rows, already made, have to be
    // taken back.
    EXPECT_EQ(RzaTypeRegisterTable(table, 3), nullptr);
    EXPECT_EQ(RzaTypeCount(), 15);
    EXPECT_EQ(RzaTypeFind(&first), nullptr);
    EXPECT_EQ(RzaTypeFind(&second), nullptr);

    // Success returns the table itself. The same two rows go in again, so the undo left nothing in
    // their way, and the second finds its base in the row before it.
    ASSERT_EQ(RzaTypeRegisterTable(table, 2), table);
    RzaType *derived = RzaTypeFind(&second);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->base, RzaTypeFind(&first));
    EXPECT_EQ(*static_cast<RzInt32 *>(derived->maximum), 2);
    // Left registered: the module's close destroys it.
}

TEST_F(TypeTest, ModuleOpenSurvivesRunningOutOfMemory) {
    // The sweep opens the modules itself, so it has to start with them closed.
    CloseModules();
    // The library records no error of its own: a failed open is its result.
    rztest::OutOfMemoryOptions oom;
    oom.limit = 100;
    oom.failAll = true;
    oom.error = 0;
    rztest::OutOfMemorySweep(
        [] {
            const bool opened = RzaFreeListModuleOpen() && RzaTypeModuleOpen();
            // Ends the injected failures, so that the checks and closes below run with a working
            // allocator.
            rztest::Allocator().failAt = -1;
            if (opened) {
                EXPECT_EQ(RzaTypeCount(), 15);
                RzaTypeModuleClose();
            } else {
                // A failed open must not leave some of the built-in types behind.
                EXPECT_EQ(RzaTypeCount(), 0);
            }
            // Runs after either outcome, even when the free list module's own open was what
            // failed.
            RzaFreeListModuleClose();
            return opened;
        },
        oom);
    // Compared with the count taken before SetUp opened the modules, so a block leaked in any
    // round shows here.
    EXPECT_EQ(rztest::Allocator().liveBlocks, liveBeforeModules);
    // Restores the state SetUp left, so TearDown closes the modules as usual.
    OpenModules();
}

}  // namespace
