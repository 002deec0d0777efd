// User-data arrays: lists on every object kind streamed in their extension
// chunks, the stream layout, removal on materials, copies, and bodies that
// are cut short, oversized or carry strings without their terminator.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bacamera.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "basector.h"
#include "batextur.h"
#include "baworld.h"
#include "babinwor.h"
#include "plcore/batkbin.h"
#include "rzfixtures.h"
#include "rzpusrdat.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;

// Names the sub-chunk in both the expected output and the hand-built input, so the bytes made here
// reach the list's own read callback.
const RzUInt32 kSubChunk = RZP_USERDATA_PLUGIN_ID;

class UserDataTest : public rztest::EngineTest {
protected:
    // The world module goes first because the plug-in registers on world sectors and geometries as
    // well as on the core objects.
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
};

RzpUserDataElement Int(RzInt32 v) {
    RzpUserDataElement e;
    // The pointer is cleared first because it can be wider than the 32-bit member. Writing the
    // integer alone would leave the remaining bytes of the slot indeterminate on a 64-bit build.
    e.string = nullptr;
    e.integer = v;
    return e;
}
RzpUserDataElement Real(RzReal v) {
    RzpUserDataElement e;
    e.string = nullptr;
    e.real = v;
    return e;
}
// Builds a string element that a string block can own. The text is copied with the engine's
// allocator because the list later frees it. Null text gives a null element, while "" gives a real
// one-byte string; the tests rely on the two staying distinct.
RzpUserDataElement Str(const char *text) {
    RzpUserDataElement e;
    e.string = nullptr;
    if (text) {
        // One extra byte holds the terminator: "alpha" takes 6 bytes and "" takes 1.
        e.string = static_cast<RzChar *>(RzMalloc(std::strlen(text) + 1, 0));
        std::strcpy(e.string, text);
    }
    return e;
}

// Fills one empty block and hands over its values. Strings in the values belong to the block
// afterwards, so callers must not free them or put the same one in two blocks. A failed assertion
// returns from this helper alone; the calling test carries on.
void FillBlock(RzpUserDataList *list, RzInt32 index, const char *name, RzInt32 format,
               const std::vector<RzpUserDataElement> &values) {
    RzpUserDataBlock *block = &list->blocks[index];
    ASSERT_NE(RzpUserDataBlockFill(block, name, format, static_cast<RzInt32>(values.size())), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i)
        RzpUserDataBlockSetElement(block, static_cast<RzInt32>(i), values[i]);
}

// Four blocks: integers, reals, strings (with a null and an empty one) and
// unnamed integers.
void FillSample(RzpUserDataList *list) {
    // Asserted before the blocks are indexed, because after a failure the list has no block array.
    ASSERT_NE(RzpUserDataListSetBlockCount(list, 4), nullptr);
    // A negative number and the largest positive one show that sign and full 32-bit width survive
    // streaming.
    FillBlock(list, 0, "ints.crc32name", RzpUserDataInteger, {Int(1), Int(-2), Int(0x7FFFFFFF)});
    // Both reals are exact in binary, so they can be compared with plain equality after a round
    // trip.
    FillBlock(list, 1, "reals.blend", RzpUserDataReal, {Real(0.5f), Real(-1.25f)});
    // Null and "" must stream differently: null as length 0, "" as length 1 because the length
    // counts the terminator.
    FillBlock(list, 2, "SURFACE", RzpUserDataString, {Str("alpha"), Str(nullptr), Str("")});
    FillBlock(list, 3, nullptr, RzpUserDataInteger, {Int(7)});
}

// Checks a list against the values of FillSample. The counts are asserted, not merely expected,
// before the code indexes blocks or dereferences what they cover. Some values are left unchecked
// here, such as the first real and the name of the string block; the round-trip test covers those
// by comparing bytes.
void ExpectSample(RzpUserDataList *list) {
    ASSERT_EQ(list->blockCount, 4);
    const RzpUserDataBlock *b = list->blocks;
    EXPECT_STREQ(b[0].name, "ints.crc32name");
    ASSERT_EQ(b[0].count, 3);
    EXPECT_EQ(RzpUserDataBlockGetElement(&b[0], 1).integer, -2);
    EXPECT_EQ(RzpUserDataBlockGetElement(&b[0], 2).integer, 0x7FFFFFFF);
    EXPECT_EQ(b[1].format, RzpUserDataReal);
    EXPECT_EQ(RzpUserDataBlockGetElement(&b[1], 1).real, -1.25f);
    ASSERT_EQ(b[2].count, 3);
    EXPECT_STREQ(RzpUserDataBlockGetElement(&b[2], 0).string, "alpha");
    EXPECT_EQ(RzpUserDataBlockGetElement(&b[2], 1).string, nullptr);
    EXPECT_STREQ(RzpUserDataBlockGetElement(&b[2], 2).string, "");
    EXPECT_EQ(b[3].name, nullptr);
    EXPECT_EQ(RzpUserDataBlockGetElement(&b[3], 0).integer, 7);
}

// Returns the object's whole extension chunk as bytes. The write call yields a stream pointer,
// which the lambda turns into the success flag that the fixture expects.
Bytes WriteExtension(RzExtensionRegistry *registry, const void *object) {
    return rzfix::Written([&](RzByteStream *s) { return RzExtensionChunkWrite(registry, s, object) != nullptr; });
}

// Reads an extension chunk from bytes into an existing object. False means that either the stream
// did not open or the read failed; the object must still be freed by the caller, since a failed
// read can leave blocks attached.
bool ReadExtension(RzExtensionRegistry *registry, void *object, const Bytes &bytes) {
    // The cast only satisfies the non-const member of the block; the stream is opened for reading.
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!s) return false;
    // The stream still stands at the chunk's own header here, unlike the material read further
    // down, where the test consumes the header itself.
    bool ok = RzExtensionChunkRead(registry, s, object) != nullptr;
    RzByteStreamClose(s, nullptr);
    return ok;
}

// One kind of object: how to make one, free it and reach its registry.
struct Kind {
    const char *name;
    RzpUserDataObjectKind kind;
    // For sectors this returns the world, not the sector. The result goes back to free unchanged,
    // and passes through Carrier before list or registry calls.
    std::function<void *()> make;
    std::function<void(void *)> free;
    std::function<RzExtensionRegistry *()> registry;
};

RzBoundBox UnitBox() {
    RzBoundBox box;
    box.maximum = {1.0f, 1.0f, 1.0f};
    box.minimum = {0.0f, 0.0f, 0.0f};
    return box;
}

// A sector lives in its world: the world's one sector stands for it and the
// world goes with it.
void *NewSectorWorld() {
    RzBoundBox box = UnitBox();
    return RzBspWorldNew(&box);
}
// Valid only while the root node is itself a sector, as in a new world or the one-sector fixture
// world. A world split by planes would need a walk down the tree.
RzBspSector *SectorOf(void *world) { return RzBspNodeSector(static_cast<RzBspWorld *>(world)->root); }

// The table holds callables, so building it creates no objects; each loop pass makes and frees its
// own.
std::vector<Kind> Kinds() {
    return {
        {"geometry", RzpUserDataGeometry, [] { return static_cast<void *>(RzPolyGeometryNew(0, 0, 0)); },
         [](void *o) { RzPolyGeometryRelease(static_cast<RzPolyGeometry *>(o)); }, RzPolyGeometryRegistry},
        {"sector", RzpUserDataSector, NewSectorWorld, [](void *o) { RzBspWorldDelete(static_cast<RzBspWorld *>(o)); },
         RzBspSectorRegistry},
        {"frame", RzpUserDataFrame, [] { return static_cast<void *>(RzFrameNew()); },
         [](void *o) { RzFrameDelete(static_cast<RzFrame *>(o)); }, RzFrameRegistry},
        {"camera", RzpUserDataCamera, [] { return static_cast<void *>(RzCameraNew()); },
         [](void *o) { RzCameraDelete(static_cast<RzCamera *>(o)); }, RzCameraRegistry},
        {"light", RzpUserDataLight, [] { return static_cast<void *>(RzLightSourceNew(1)); },
         [](void *o) { RzLightSourceDelete(static_cast<RzLightSource *>(o)); }, RzLightSourceRegistry},
        {"material", RzpUserDataMaterial, [] { return static_cast<void *>(RzSurfaceMaterialNew()); },
         [](void *o) { RzSurfaceMaterialRelease(static_cast<RzSurfaceMaterial *>(o)); }, RzSurfaceMaterialRegistry},
        {"texture", RzpUserDataTexture, [] { return static_cast<void *>(RzNamedTextureNew(nullptr)); },
         [](void *o) { RzNamedTextureRelease(static_cast<RzNamedTexture *>(o)); }, RzNamedTextureRegistry},
    };
}

// The object whose extension chunk carries the list (a world stands for its sector).
void *Carrier(const Kind &kind, void *made) {
    // List offsets apply to the object they were registered on. Using the sector's offset on the
    // world would address unrelated memory.
    return kind.kind == RzpUserDataSector ? static_cast<void *>(SectorOf(made)) : made;
}

// Fills one object, reads its bytes into a second, then writes the second again. The closing byte
// comparison catches differences in fields that ExpectSample does not look at.
TEST_F(UserDataTest, EveryKindReadsBackWhatItWroteByteForByte) {
    for (const Kind &kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        void *a = kind.make();
        void *b = kind.make();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        RzInt32 offset = RzpUserDataOffset(kind.kind);
        // An offset of -1 means not attached and must not reach RzpUserDataListOf.
        ASSERT_GE(offset, 0);
        FillSample(RzpUserDataListOf(Carrier(kind, a), offset));
        Bytes written = WriteExtension(kind.registry(), Carrier(kind, a));
        ASSERT_TRUE(ReadExtension(kind.registry(), Carrier(kind, b), written));
        ExpectSample(RzpUserDataListOf(Carrier(kind, b), offset));
        EXPECT_EQ(WriteExtension(kind.registry(), Carrier(kind, b)), written);
        // Takes what make returned, so for a sector the world is deleted and the sector goes with
        // it.
        kind.free(a);
        kind.free(b);
    }
}

TEST_F(UserDataTest, StringBlockStreamsAsLaidOut) {
    RzFrame *frame = RzFrameNew();
    RzpUserDataList *list = RzpUserDataFrameList(frame);
    ASSERT_NE(RzpUserDataListSetBlockCount(list, 1), nullptr);
    FillBlock(list, 0, "abc", RzpUserDataString, {Str("x"), Str(nullptr)});
    // Fields in order: block count, name length, name, format, element count, then a length and
    // bytes per string. Lengths include the terminator, so "abc" is 4 and "x" is 2; a null string
    // is a bare 0. The body is 30 bytes, without padding: the last length starts at offset 26.
    const Bytes body = Body()
                           .i32(1)
                           .i32(4)
                           .raw("abc", 4)
                           .i32(RzpUserDataString)
                           .i32(2)
                           .i32(2)
                           .raw("x", 2)
                           .i32(0)
                           .bytes;
    // The size callback must agree exactly with what the write callback emits, or a reader would
    // lose its place after the sub-chunk.
    EXPECT_EQ(RzpUserDataListSize(frame, RzpUserDataOffset(RzpUserDataFrame), 0), static_cast<RzInt32>(body.size()));
    EXPECT_EQ(WriteExtension(RzFrameRegistry(), frame), rzfix::ExtensionChunk({{kSubChunk, body}}));
    RzFrameDelete(frame);
}

TEST_F(UserDataTest, ObjectWithoutBlocksWritesNoSubChunk) {
    RzFrame *frame = RzFrameNew();
    // Size 0 is what keeps the sub-chunk out of the extension.
    EXPECT_EQ(RzpUserDataListSize(frame, RzpUserDataOffset(RzpUserDataFrame), 0), 0);
    EXPECT_EQ(WriteExtension(RzFrameRegistry(), frame), rzfix::ExtensionChunk({}));
    // Blocks that were all removed leave only the count.
    ASSERT_NE(RzpUserDataListSetBlockCount(RzpUserDataFrameList(frame), 2), nullptr);
    // The two blocks were never filled, so they have format 0 and are skipped. The array has 2
    // entries, but the count written is 0 and the body is 4 bytes.
    EXPECT_EQ(WriteExtension(RzFrameRegistry(), frame), rzfix::ExtensionChunk({{kSubChunk, Body().i32(0).bytes}}));
    RzFrameDelete(frame);
}

TEST_F(UserDataTest, RemovedMaterialBlockStaysInPlaceAndIsNotWritten) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzpUserDataList *list = RzpUserDataMaterialList(material);
    ASSERT_NE(RzpUserDataListSetBlockCount(list, 2), nullptr);
    FillBlock(list, 0, "A", RzpUserDataInteger, {Int(1), Int(2), Int(3)});
    FillBlock(list, 1, "B", RzpUserDataString, {Str("gone")});
    EXPECT_EQ(RzpUserDataMaterialRemoveBlock(material, 1), material);
    // This count covers blocks that have elements, so it drops to 1, while the array keeps 2
    // entries and index 1 still yields a block.
    EXPECT_EQ(RzpUserDataMaterialBlockCount(material), 1);
    RzpUserDataBlock *b = RzpUserDataMaterialGetBlock(material, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->format, RzpUserDataEmpty);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(b->name, nullptr);
    EXPECT_EQ(RzpUserDataMaterialGetBlock(material, 2), nullptr);
    EXPECT_EQ(RzpUserDataMaterialGetBlock(material, -1), nullptr);

    // Through the material's own chunk: only A comes back.
    Bytes chunk = rzfix::Written([&](RzByteStream *s) { return RzSurfaceMaterialChunkWrite(material, s) != nullptr; });
    // The streamed count is 1, not the array's 2. A's name length is 2 with its terminator,
    // followed by format 1, element count 3 and the integers.
    const Bytes onlyA = Body().i32(1).i32(2).raw("A", 2).i32(RzpUserDataInteger).i32(3).i32(1).i32(2).i32(3).bytes;
    // Searched for rather than compared whole, because the material's chunk also carries the
    // material's own data.
    EXPECT_NE(std::search(chunk.begin(), chunk.end(), onlyA.begin(), onlyA.end()), chunk.end());
    RzMemoryStreamResult block = {chunk.data(), static_cast<RzUInt32>(chunk.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    // The material reader starts at the chunk's contents, so its header has to be consumed first.
    ASSERT_TRUE(RzByteStreamReadChunkHeader(s, nullptr, nullptr, nullptr, nullptr));
    RzSurfaceMaterial *read = RzSurfaceMaterialChunkRead(s);
    // Closed before the assertion, so that a failed read does not leave the stream open.
    RzByteStreamClose(s, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RzpUserDataMaterialBlockCount(read), 1);
    RzpUserDataBlock *a = RzpUserDataMaterialGetBlock(read, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "A");
    EXPECT_EQ(RzpUserDataBlockGetElement(a, 2).integer, 3);
    RzSurfaceMaterialRelease(read);
    RzSurfaceMaterialRelease(material);
}

TEST_F(UserDataTest, ElementAccessPastTheCountReadsZeroAndStoresNothing) {
    RzFrame *frame = RzFrameNew();
    RzpUserDataList *list = RzpUserDataFrameList(frame);
    ASSERT_NE(RzpUserDataListSetBlockCount(list, 1), nullptr);
    FillBlock(list, 0, "n", RzpUserDataInteger, {Int(5)});
    RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, 0);
    // The block has one element, so index 0 alone is valid. Indexes 1 and -1 test the nearest miss
    // on either side, and the final check shows that neither write landed in slot 0.
    RzpUserDataBlockSetElement(block, 1, Int(9));
    RzpUserDataBlockSetElement(block, -1, Int(9));
    EXPECT_EQ(RzpUserDataBlockGetElement(block, 1).integer, 0);
    EXPECT_EQ(RzpUserDataBlockGetElement(block, -1).integer, 0);
    EXPECT_EQ(RzpUserDataBlockGetElement(block, 0).integer, 5);
    RzFrameDelete(frame);
}

TEST_F(UserDataTest, CopiedFrameOwnsItsStrings) {
    RzFrame *frame = RzFrameNew();
    FillSample(RzpUserDataFrameList(frame));
    RzFrame *copy = RzFrameCloneHierarchy(frame);
    ASSERT_NE(copy, nullptr);
    RzFrameRestoreRoots(frame);
    RzpUserDataList *copied = RzpUserDataFrameList(copy);
    // Three pointer checks cover the separately allocated parts: the block array, a string element
    // and a block name.
    EXPECT_NE(copied->blocks, RzpUserDataFrameList(frame)->blocks);
    EXPECT_NE(copied->blocks[2].elements[0].string, RzpUserDataFrameList(frame)->blocks[2].elements[0].string);
    EXPECT_NE(copied->blocks[0].name, RzpUserDataFrameList(frame)->blocks[0].name);
    // The source goes first on purpose: a copy that still shared memory with it would be reading
    // freed storage in the checks below.
    RzFrameDelete(frame);
    ExpectSample(copied);
    EXPECT_EQ(RzpUserDataFrameBlockCount(copy), 4);
    RzFrameDelete(copy);
}

TEST_F(UserDataTest, SectorTableComesWithTheWorld) {
    rzfix::WorldFixture world;
    world.root.sector.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Length 8 is "SURFACE" with its terminator and 5 is "rock" with its own.
    world.root.sector.extensions = {
        {kSubChunk, Body().i32(1).i32(8).raw("SURFACE", 8).i32(RzpUserDataString).i32(1).i32(5).raw("rock", 5).bytes}};
    Bytes bytes = rzfix::WorldChunk(world);
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    // Seeking consumes the world chunk's header, so the world reader can start right after it.
    ASSERT_TRUE(RzByteStreamSeekChunk(s, rzID_WORLD, nullptr, nullptr));
    RzBspWorld *read = RzBspWorldChunkRead(s);
    RzByteStreamClose(s, nullptr);
    ASSERT_NE(read, nullptr);
    RzBspSector *sector = SectorOf(read);
    EXPECT_EQ(RzpUserDataSectorBlockCount(sector), 1);
    RzpUserDataBlock *surface = RzpUserDataSectorGetBlock(sector, 0);
    ASSERT_NE(surface, nullptr);
    EXPECT_STREQ(surface->name, "SURFACE");
    EXPECT_STREQ(RzpUserDataBlockGetElement(surface, 0).string, "rock");
    RzBspWorldDelete(read);
}

struct BadBody {
    const char *what;
    Bytes body;
};

TEST_F(UserDataTest, MalformedBodiesFailWithoutReadingPastThem) {
    // A valid 18-byte block without the leading block count. Cases put a wrong count in front of
    // it, so that the count is the only fault.
    const Bytes goodBlock = Body().i32(2).raw("n", 2).i32(RzpUserDataInteger).i32(1).i32(42).bytes;
    // Each body breaks one rule. An element count of 0x40000000 times 4 bytes wraps to 0 in 32
    // bits, so a size check by plain multiplication would accept it. Format 0 is legal in memory
    // but not in a stream. In the case of the unterminated string, "x" is valid and "yz" fails, so
    // the read stops with a string already allocated.
    const BadBody cases[] = {
        {"count cut short", Body().u16(1).bytes},
        {"block count far past the body", Body().i32(0x7FFFFFFF).append(goodBlock).bytes},
        {"negative block count", Body().i32(-1).append(goodBlock).bytes},
        {"second block missing", Body().i32(2).append(goodBlock).bytes},
        {"name longer than the body", Body().i32(1).i32(100).raw("n", 2).i32(1).i32(0).bytes},
        {"negative name length", Body().i32(1).i32(-4).i32(1).i32(0).bytes},
        {"name without terminator", Body().i32(1).i32(2).raw("ab", 2).i32(1).i32(0).bytes},
        {"unknown format", Body().i32(1).i32(0).i32(4).i32(0).bytes},
        {"format zero", Body().i32(1).i32(0).i32(0).i32(0).bytes},
        {"element count far past the body", Body().i32(1).i32(0).i32(1).i32(0x40000000).i32(1).bytes},
        {"negative element count", Body().i32(1).i32(0).i32(2).i32(-3).i32(1).bytes},
        {"integers cut short", Body().i32(1).i32(0).i32(1).i32(3).i32(1).i32(2).bytes},
        {"string longer than the body", Body().i32(1).i32(0).i32(3).i32(1).i32(50).raw("x", 2).bytes},
        {"string without terminator", Body().i32(1).i32(0).i32(3).i32(2).i32(2).raw("x", 2).i32(2).raw("yz", 2).bytes},
        {"negative string length", Body().i32(1).i32(0).i32(3).i32(1).i32(-2).bytes},
    };
    for (const BadBody &c : cases) {
        SCOPED_TRACE(c.what);
        RzFrame *frame = RzFrameNew();
        Bytes bytes = rzfix::ExtensionChunk({{kSubChunk, c.body}});
        EXPECT_FALSE(ReadExtension(RzFrameRegistry(), frame, bytes));
        // Takes the pending error away so that it does not carry over into the next case.
        rztest::TakeError();
        RzFrameDelete(frame);  // frees what the read left attached
    }
}

TEST_F(UserDataTest, ReadingSurvivesEveryAllocationFailure) {
    RzFrame *source = RzFrameNew();
    FillSample(RzpUserDataFrameList(source));
    // Written before the sweep, so the failing allocations fall on the reading side and on the
    // frame made for it.
    const Bytes bytes = WriteExtension(RzFrameRegistry(), source);
    RzFrameDelete(source);
    rztest::OutOfMemoryOptions oom;
    oom.limit = 200;
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            RzFrame *frame = RzFrameNew();
            // The frame's own allocation can be the one that fails; then there is nothing to read
            // into or free.
            if (!frame) return false;
            const bool ok = ReadExtension(RzFrameRegistry(), frame, bytes);
            // Contents are checked only after success; a failed read may keep some of the blocks.
            if (ok) ExpectSample(RzpUserDataFrameList(frame));
            RzFrameDelete(frame);  // frees what a failed read left attached
            return ok;
        },
        oom);
    // A count of 1 would mean the first run already succeeded and no failure was exercised.
    EXPECT_GT(calls, 1);  // some reads did fail
}

TEST_F(UserDataTest, CopyThatRunsOutOfMemoryLeavesTheCopyEmpty) {
    RzFrame *source = RzFrameNew();
    FillSample(RzpUserDataFrameList(source));
    // Made outside the sweep and reused by each run, so a failed copy must leave a list that the
    // next copy can fill.
    RzFrame *target = RzFrameNew();
    const RzInt32 offset = RzpUserDataOffset(RzpUserDataFrame);
    // The copy reports its failure through the pending error only.
    rztest::OutOfMemoryOptions oom;
    oom.limit = 200;
    oom.afterFailure = [&](long n) {
        EXPECT_EQ(RzpUserDataFrameList(target)->blockCount, 0) << "failing call " << n;
        EXPECT_EQ(RzpUserDataFrameList(target)->blocks, nullptr) << "failing call " << n;
    };
    rztest::OutOfMemorySweep(
        [&] {
            RzpUserDataListCopy(target, source, offset, 0);
            // Taking the error also clears it, so it has to be raised again below for the sweep to
            // see it.
            RzErrorInfo pending = rztest::TakeError();
            if (pending.code == static_cast<RzInt32>(RZ_ERR_NONE)) return true;
            RzErrorRaise(&pending);  // left for the sweep to check
            return false;
        },
        oom);
    // The run that succeeds comes last, so the target holds a complete copy despite the failed
    // attempts before it.
    ExpectSample(RzpUserDataFrameList(target));
    RzFrameDelete(source);
    RzFrameDelete(target);
}

// An engine started after one that had the plug-in, but without it: the
// offsets left from the first engine must not be used on its objects.
class WithoutUserDataTest : public rztest::EngineTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
};

// Leftover offsets arise when a test with the plug-in ran earlier in the same process; run alone,
// this checks the state before any attach.
TEST_F(WithoutUserDataTest, ALaterEngineWithoutThePlugInHasNoLists) {
    RzFrame *frame = RzFrameNew();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(RzpUserDataOffset(RzpUserDataFrame), -1);
    // The lookup must test for -1 and return null, not add the offset to the frame's address.
    EXPECT_EQ(RzpUserDataFrameList(frame), nullptr);
    RzFrameDelete(frame);
}

}  // namespace
