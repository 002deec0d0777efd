// Level-of-detail atomics: level selection and the geometry swap at render
// time, the default selector, hooking, copies and the atomic sub-chunk.
#include <gtest/gtest.h>

#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworld.h"
#include "plcore/batkbin.h"
#include "rzfixtures.h"
#include "fxclump.h"
#include "rzplodatm.h"
#include "rztestsupport.h"
#include "rzwldids.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;

// What the atomic's own render callback saw.
std::vector<RzPolyGeometry *> drawn;
// Plays the callback an atomic had before it was hooked. It notes the geometry at the moment of
// the call, which shows that the swap comes before the draw.
RzDrawableAtomic *RecordDraw(RzDrawableAtomic *atomic) {
    drawn.push_back(atomic->geometry);
    return atomic;
}

// Set by a test before each render and returned unchanged by SelectGiven, so values outside 0-9
// reach the render callback too.
RzInt32 selection = 0;
RzInt32 SelectGiven(RzDrawableAtomic *) { return selection; }

// Runs each test on an engine with the world module and the plug-in attached, and builds atomics
// and levels whose geometries are held only by the atomic or its record. Tests can therefore read
// reference counts directly.
class LodAtmTest : public rztest::EngineTest {
protected:
    void Attach() override {
        // The world module goes first, since the plug-in extends the atomics.
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpLodAtmAttach());
    }
    void SetUp() override {
        rztest::EngineTest::SetUp();
        // Both are globals and would carry values over from the test before.
        drawn.clear();
        selection = 0;
    }
    // An atomic drawing through RecordDraw with its own geometry (radius 1).
    RzDrawableAtomic *NewAtomic() {
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzPolyGeometry *own = RzPolyGeometryNewEmpty(1.0f);
        RzDrawableAtomicUseGeometry(atomic, own, 0);
        // The atomic has taken its own reference, so dropping the creator's leaves a count of 1.
        RzPolyGeometryRelease(own);
        RzDrawableAtomicSetRenderCallback(atomic, RecordDraw);
        return atomic;
    }
    // Gives a level a new geometry told apart by its radius.
    RzPolyGeometry *SetLevel(RzDrawableAtomic *atomic, RzInt32 level, RzReal radius) {
        RzPolyGeometry *g = RzPolyGeometryNewEmpty(radius);
        EXPECT_EQ(RzpLodAtmSetGeometry(atomic, level, g), atomic);
        // Only the level holds the geometry now. The returned pointer is borrowed and stays valid
        // as long as the level keeps it.
        RzPolyGeometryRelease(g);
        return g;
    }
};

// Renders with 3, -1 and 0 in turn. The middle one must repeat level 3, and the last one must
// bring back the atomic's own geometry, which only level 0 still holds after the swap.
TEST_F(LodAtmTest, SelectedLevelIsDrawnAndKeptOnNegativeSelection) {
    RzDrawableAtomic *atomic = NewAtomic();
    RzPolyGeometry *own = atomic->geometry;
    RzPolyGeometry *level3 = SetLevel(atomic, 3, 3.0f);
    ASSERT_TRUE(RzpLodAtmSetSelector(atomic, SelectGiven));
    // SetLevel made the record, and that put the atomic's geometry into level 0 although only
    // level 3 was given.
    EXPECT_EQ(RzpLodAtmGetRecord(atomic)->geometries[0], own);

    selection = 3;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    selection = -1;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    selection = 0;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    EXPECT_EQ(drawn, (std::vector<RzPolyGeometry *>{level3, level3, own}));
    EXPECT_EQ(RzpLodAtmGetRecord(atomic)->currentLevel, 0);
    RzDrawableAtomicDelete(atomic);
}

// Only level 0 is filled at first, so 12 is cut to 9 and finds nothing there. The empty level
// still becomes current and takes the geometry off the atomic; once level 9 is filled the same
// selection draws.
TEST_F(LodAtmTest, SelectionAboveNineDrawsLevelNineAndAnEmptyLevelNothing) {
    RzDrawableAtomic *atomic = NewAtomic();
    ASSERT_TRUE(RzpLodAtmSetSelector(atomic, SelectGiven));
    selection = 12;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), nullptr);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(RzpLodAtmGetRecord(atomic)->currentLevel, 9);
    EXPECT_EQ(atomic->geometry, nullptr);
    RzPolyGeometry *level9 = SetLevel(atomic, 9, 9.0f);
    EXPECT_EQ(RzDrawableAtomicRender(atomic), atomic);
    EXPECT_EQ(drawn, (std::vector<RzPolyGeometry *>{level9}));
    RzDrawableAtomicDelete(atomic);
}

// Both the selection and the current level are -1, so there is no level to fall back on, even
// though level 0 is filled.
TEST_F(LodAtmTest, NegativeSelectionBeforeAnyLevelDrawsNothing) {
    RzDrawableAtomic *atomic = NewAtomic();
    ASSERT_TRUE(RzpLodAtmSetSelector(atomic, SelectGiven));
    selection = -1;
    EXPECT_EQ(RzDrawableAtomicRender(atomic), nullptr);
    EXPECT_TRUE(drawn.empty());
    RzDrawableAtomicDelete(atomic);
}

// Tries the neighbours of both ends of the range and one far value.
TEST_F(LodAtmTest, LevelsOutsideZeroToNineAreRefused) {
    RzDrawableAtomic *atomic = NewAtomic();
    RzPolyGeometry *g = RzPolyGeometryNewEmpty(2.0f);
    for (RzInt32 level : {-1, 10, 1000}) {
        EXPECT_EQ(RzpLodAtmSetGeometry(atomic, level, g), nullptr) << level;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_BAD_ENUM);
    }
    // A count of 1 shows that no refused call retained the geometry, and the missing record that
    // the level is checked before one is made.
    EXPECT_EQ(g->refCount, 1);
    EXPECT_EQ(RzpLodAtmGetRecord(atomic), nullptr);
    RzPolyGeometryRelease(g);
    RzDrawableAtomicDelete(atomic);
}

// One atomic position and the level expected for it, with the camera at z 10 and an inverse range
// of 0.1.
struct DistanceCase {
    RzReal z;  // atomic position along the camera's view direction
    RzInt32 level;
};

// Places camera and atomic through frames and calls the selector directly, without rendering.
TEST_F(LodAtmTest, DefaultSelectorMeasuresAlongTheCurrentCameraView) {
    RzCamera *camera = RzCameraNew();
    RzFrame *cameraFrame = RzFrameNew();
    RzFramedObjectAttach(&camera->object, cameraFrame);
    const RzV3d cameraAt = {0.0f, 0.0f, 10.0f};
    RzFrameTranslateBy(cameraFrame, &cameraAt, 0);
    RzDrawableAtomic *atomic = NewAtomic();
    RzFrame *atomicFrame = RzFrameNew();
    RzDrawableAtomicAttachFrame(atomic, atomicFrame);
    ASSERT_TRUE(RzpLodAtmHookRender(atomic) == nullptr);  // no record yet
    SetLevel(atomic, 1, 1.0f);
    // One level for every 10 units of distance. It is set on the record itself, as the plug-in has
    // no function for it.
    RzpLodAtmGetRecord(atomic)->inverseRange = 0.1f;

    EXPECT_EQ(RzpLodAtmSelectDefault(atomic), 0);  // no current camera
    RzEngineInstance->curCamera = camera;
    // From z 10: 35 gives 25 units, 2.5, level 2; 5 lies behind the camera and gives 0; 29.9 gives
    // 1.99, truncated to 1; 1000 gives 99, held at 9. The last, huge negative value must be caught
    // before it is cast to an integer.
    const DistanceCase cases[] = {{35.0f, 2}, {5.0f, 0}, {10.0f, 0}, {29.9f, 1}, {1000.0f, 9}, {-1e30f, 0}};
    for (const DistanceCase &c : cases) {
        const RzV3d at = {0.0f, 3.0f, c.z};  // off the axis: only the view direction counts
        // The expected levels take each z as a position of its own, not as a step from the case
        // before.
        RzFrameTranslateBy(atomicFrame, &at, 0);
        EXPECT_EQ(RzpLodAtmSelectDefault(atomic), c.level) << "z " << c.z;
    }
    // Cleared before the camera is deleted, so the engine is not left pointing at freed memory.
    RzEngineInstance->curCamera = nullptr;
    RzDrawableAtomicDelete(atomic);
    RzCameraDelete(camera);
    RzFrameDelete(atomicFrame);
    RzFrameDelete(cameraFrame);
}

// Unhooks twice and hooks again. The second unhook must leave the callback alone, and the new hook
// must work from the record that stayed behind.
TEST_F(LodAtmTest, UnhookPutsTheOldCallbackBackOnce) {
    RzDrawableAtomic *atomic = NewAtomic();
    EXPECT_EQ(RzpLodAtmUnhookRender(atomic), nullptr);  // no record
    SetLevel(atomic, 2, 2.0f);
    EXPECT_EQ(atomic->render, RzpLodAtmRender);
    EXPECT_EQ(RzpLodAtmUnhookRender(atomic), atomic);
    EXPECT_EQ(atomic->render, RecordDraw);
    // The record outlives the unhook; only its flag changes.
    EXPECT_EQ(RzpLodAtmGetRecord(atomic)->hooked, 0);
    EXPECT_EQ(RzpLodAtmUnhookRender(atomic), atomic);
    EXPECT_EQ(atomic->render, RecordDraw);
    EXPECT_EQ(RzpLodAtmHookRender(atomic), atomic);
    EXPECT_EQ(atomic->render, RzpLodAtmRender);
    RzDrawableAtomicDelete(atomic);
}

// Follows the reference counts through a copy and both deletions: 1 with one atomic, 2 with the
// copy beside it, 1 again once the original is gone.
TEST_F(LodAtmTest, CopyHoldsEveryLevelOnceMore) {
    RzDrawableAtomic *atomic = NewAtomic();
    std::vector<RzPolyGeometry *> levels = {SetLevel(atomic, 1, 1.0f), SetLevel(atomic, 4, 4.0f),
                                           SetLevel(atomic, 7, 7.0f)};
    for (RzPolyGeometry *g : levels) EXPECT_EQ(g->refCount, 1);
    RzDrawableAtomic *copy = RzDrawableAtomicCopy(atomic);
    ASSERT_NE(copy, nullptr);
    for (RzPolyGeometry *g : levels) EXPECT_EQ(g->refCount, 2);
    const RzpLodAtmRecord *record = RzpLodAtmGetRecord(copy);
    ASSERT_NE(record, nullptr);
    // Sharing one record would free it twice when both atomics are deleted.
    EXPECT_NE(record, RzpLodAtmGetRecord(atomic));
    EXPECT_EQ(record->hooked, 1);
    // The copy keeps the original callback and not RzpLodAtmRender, which would call itself
    // without end.
    EXPECT_EQ(record->savedRender, RecordDraw);
    EXPECT_EQ(record->geometries[4], levels[1]);
    EXPECT_EQ(copy->render, RzpLodAtmRender);
    RzDrawableAtomicDelete(atomic);
    for (RzPolyGeometry *g : levels) EXPECT_EQ(g->refCount, 1);
    RzDrawableAtomicDelete(copy);
}

// Calls the free callback on a living atomic to see what it gives back while the atomic still
// exists to be looked at.
TEST_F(LodAtmTest, FreeingTheRecordGivesBackTheCallbackAndTheLevels) {
    RzDrawableAtomic *atomic = NewAtomic();
    RzPolyGeometry *own = atomic->geometry;
    // The test's own reference keeps the geometry readable to the end, past the deletion of the
    // atomic.
    RzPolyGeometryRetain(own);
    SetLevel(atomic, 5, 5.0f);
    EXPECT_EQ(own->refCount, 3);  // caller, atomic, level 0
    // The callback finds the record through the registered offset and ignores these two arguments,
    // so zeros will do.
    RzpLodAtmFree(atomic, 0, 0);
    EXPECT_EQ(RzpLodAtmGetRecord(atomic), nullptr);
    EXPECT_EQ(atomic->render, RecordDraw);
    // One of the three references is gone, the one level 0 held; the caller's and the atomic's
    // remain.
    EXPECT_EQ(own->refCount, 2);
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(own);
}

// Stops the engine while a record is out, which takes the path where the pool is orphaned and goes
// with its last record.
TEST_F(LodAtmTest, AtomicsLeftAtStopGiveTheirRecordsBack) {
    // The clump module closes after the plug-in and destroys what is left.
    RzDrawableAtomic *atomic = NewAtomic();
    SetLevel(atomic, 3, 3.0f);
    // Equal to the hint the plug-in allocates with, so the count covers its pool and nothing with
    // another hint.
    const RzMemoryHint hint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_LODATM_PLUGIN_ID);
    EXPECT_GT(rztest::Allocator().liveByHint[hint], 0);
    // The atomic is destroyed during the stop and must not be deleted by the test.
    ASSERT_TRUE(RzEngineStopDevice());
    EXPECT_EQ(rztest::Allocator().liveByHint[hint], 0);
    ASSERT_TRUE(RzEngineStartDevice());
    RzDrawableAtomic *next = NewAtomic();
    // A null geometry is enough to force a new record, which shows that the restarted engine has a
    // working pool.
    EXPECT_EQ(RzpLodAtmSetGeometry(next, 1, nullptr), next);
    RzDrawableAtomicDelete(next);
}

// ---------------------------------------------------------------------------
// Streams

Bytes SubChunkOf(const RzDrawableAtomic *atomic) {
    // Yields the body of the sub-chunk alone, as the write callback adds no header of its own
    // around it.
    return rzfix::Written(
        [&](RzByteStream *s) { return RzpLodAtmChunkWrite(s, 0, atomic, 0, 0) != nullptr; });
}

// An atomic chunk with its own geometry inline and the LOD sub-chunk.
Bytes AtomicBytes(const RzPolyGeometry *own, const Bytes &lodBody) {
    rzfix::AtomicFixture fixture;
    fixture.inlineGeometry = own;
    fixture.extensions = {{RZP_LODATM_PLUGIN_ID, lodBody}};
    return rzfix::AtomicChunk(fixture);
}

// Takes the bytes by value: the memory stream reads from this copy, which lives until the stream
// is closed. Null when the stream does not open, holds no atomic or the reading fails.
RzDrawableAtomic *ReadAtomicBytes(Bytes bytes) {
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (!s) return nullptr;
    RzDrawableAtomic *atomic = nullptr;
    if (RzByteStreamSeekChunk(s, rzID_ATOMIC, nullptr, nullptr)) atomic = RzDrawableAtomicChunkRead(s);
    RzByteStreamClose(s, nullptr);
    return atomic;
}

RzDrawableAtomic *ReadAtomic(const RzPolyGeometry *own, const Bytes &lodBody) {
    return ReadAtomicBytes(AtomicBytes(own, lodBody));
}

// Builds the struct chunk by hand, independently of the plug-in's writer, with 50 as range and
// 0.02 as inverse range. The extra bytes follow the 64 known ones to imitate a longer struct.
Bytes StructChunk(RzInt32 current, const std::vector<RzInt32> &levels, RzUInt32 extraBytes = 0) {
    Body body;
    body.i32(1).i32(0).i32(0).f32(50.0f).f32(0.02f).i32(current);
    for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l) {
        bool set = false;
        for (RzInt32 v : levels) set = set || v == l;
        body.i32(set ? 1 : 0);
    }
    for (RzUInt32 i = 0; i < extraBytes; ++i) body.u8(0xEE);
    return rzfix::Chunk(RZ_CHUNK_STRUCT, body.bytes);
}

// Identifies a geometry after reading, when it is a new object and its pointer can no longer be
// compared.
RzReal Radius(const RzPolyGeometry *g) { return g->morphTargets[0].sphere.radius; }

// Writes, reads and writes again, first with an atomic never drawn and then with one drawn at
// level 5. Comparing the second output with the first also covers fields the single checks leave
// out.
TEST_F(LodAtmTest, LevelsTravelInTheAtomicSubChunk) {
    RzDrawableAtomic *atomic = NewAtomic();
    SetLevel(atomic, 2, 2.0f);
    SetLevel(atomic, 5, 5.0f);
    RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    record->range = 50.0f;
    record->inverseRange = 0.02f;

    // Never drawn: every level travels, level 0 included.
    Bytes body = SubChunkOf(atomic);
    EXPECT_EQ(RzpLodAtmChunkSize(atomic, 0, 0), static_cast<RzInt32>(body.size()));
    Bytes expectedStart = StructChunk(-1, {0, 2, 5});
    ASSERT_GE(body.size(), expectedStart.size());
    // Only the struct chunk at the front is compared byte for byte; the chunks of the three levels
    // follow it.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + expectedStart.size()), expectedStart);

    RzDrawableAtomic *read = ReadAtomic(atomic->geometry, body);
    ASSERT_NE(read, nullptr);
    const RzpLodAtmRecord *got = RzpLodAtmGetRecord(read);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->hooked, 1);
    EXPECT_EQ(read->render, RzpLodAtmRender);
    // A selector is a function pointer and does not travel, so the reader sets the default.
    EXPECT_EQ(got->selector, RzpLodAtmSelectDefault);
    EXPECT_EQ(got->range, 50.0f);
    EXPECT_EQ(got->currentLevel, -1);
    ASSERT_NE(got->geometries[2], nullptr);
    EXPECT_EQ(Radius(got->geometries[2]), 2.0f);
    EXPECT_EQ(Radius(got->geometries[5]), 5.0f);
    EXPECT_EQ(got->geometries[1], nullptr);
    EXPECT_EQ(SubChunkOf(read), body);
    RzDrawableAtomicDelete(read);

    // Drawn at level 5: that level is the atomic's own geometry and is not written.
    selection = 5;
    // Drawing at level 5 makes it current and puts its geometry on the atomic, so the
    // atomic->geometry passed to ReadAtomic below is level 5.
    RzpLodAtmSetSelector(atomic, SelectGiven);
    ASSERT_EQ(RzDrawableAtomicRender(atomic), atomic);
    body = SubChunkOf(atomic);
    EXPECT_EQ(RzpLodAtmChunkSize(atomic, 0, 0), static_cast<RzInt32>(body.size()));
    read = ReadAtomic(atomic->geometry, body);
    ASSERT_NE(read, nullptr);
    got = RzpLodAtmGetRecord(read);
    EXPECT_EQ(got->currentLevel, 5);
    // The same object and not an equal one: the reader takes the current level from the atomic.
    EXPECT_EQ(got->geometries[5], read->geometry);
    EXPECT_EQ(Radius(got->geometries[0]), 1.0f);
    EXPECT_EQ(Radius(got->geometries[2]), 2.0f);
    EXPECT_EQ(SubChunkOf(read), body);
    RzDrawableAtomicDelete(read);
    RzDrawableAtomicDelete(atomic);
}

// Repeats the read while allocations are made to fail. A read either fails as a whole or yields an
// atomic with its record and levels complete, never one that lost its levels quietly.
TEST_F(LodAtmTest, ReadingSurvivesEveryAllocationFailure) {
    RzDrawableAtomic *atomic = NewAtomic();
    SetLevel(atomic, 2, 2.0f);
    SetLevel(atomic, 6, 6.0f);
    // Built before the sweep, so the failures strike the reading and not the preparation.
    const Bytes bytes = AtomicBytes(atomic->geometry, SubChunkOf(atomic));
    rztest::OutOfMemoryOptions oom;
    oom.limit = 500;
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            RzDrawableAtomic *read = ReadAtomicBytes(bytes);
            if (!read) return false;
            EXPECT_NE(RzpLodAtmGetRecord(read), nullptr);
            // Tested again because EXPECT_NE reports a null record but does not stop the code
            // below from using it.
            if (RzpLodAtmGetRecord(read)) {
                EXPECT_EQ(Radius(RzpLodAtmGetRecord(read)->geometries[6]), 6.0f);
            }
            RzDrawableAtomicDelete(read);
            return true;
        },
        oom);
    EXPECT_GT(calls, 1);  // some reads did fail
    RzDrawableAtomicDelete(atomic);
}

// Size and output must agree on nothing at all, so an atomic without levels adds no empty struct
// chunk.
TEST_F(LodAtmTest, AtomicWithoutRecordWritesNothing) {
    RzDrawableAtomic *atomic = NewAtomic();
    EXPECT_EQ(RzpLodAtmChunkSize(atomic, 0, 0), 0);
    EXPECT_TRUE(SubChunkOf(atomic).empty());
    RzDrawableAtomicDelete(atomic);
}

// One sub-chunk body, whether it must read, and exactly which levels are filled if it does.
struct BodyCase {
    const char *what;
    Bytes body;
    bool reads;
    std::vector<RzInt32> filled;  // levels that hold a geometry afterwards
};

// Feeds hand-made bodies through the atomic's extension registry. Those that must fail have to
// leave the atomic without a record and with its own callback.
TEST_F(LodAtmTest, SubChunkBodiesAreReadWithinTheirBounds) {
    RzPolyGeometry *g = RzPolyGeometryNewEmpty(3.0f);
    const Bytes geometry = rzfix::GeometryChunk(g);
    RzPolyGeometryRelease(g);
    // The header still states the full length, so the level's chunk claims 4 bytes more than the
    // sub-chunk has left.
    const Bytes cutGeometry(geometry.begin(), geometry.end() - 4);
    const Bytes plainStruct = StructChunk(-1, {});
    // The header promises 64 bytes and 56 remain.
    const Bytes cutStruct(plainStruct.begin(), plainStruct.end() - 8);
    // In the longer struct the current level is 0, which has no chunk of its own: the one geometry
    // that follows goes to level 4, and level 0 is filled from the atomic. This works only if the
    // 16 extra bytes are skipped first.
    const BodyCase cases[] = {
        {"no struct chunk", rzfix::Chunk(RZ_CHUNK_STRING, Body().raw("abc", 4).bytes), false, {}},
        {"struct shorter than the record", rzfix::Chunk(RZ_CHUNK_STRUCT, Body().i32(1).i32(0).bytes), false, {}},
        {"struct body past the sub-chunk", cutStruct, false, {}},
        {"current level above 9", StructChunk(12, {}), false, {}},
        {"current level below -1", StructChunk(-7, {}), false, {}},
        {"corrupt level geometry", Body().append(StructChunk(-1, {3})).append(cutGeometry).bytes, false, {}},
        {"missing level chunk stays empty", Body().append(StructChunk(-1, {3, 6})).append(geometry).bytes, true, {3}},
        {"longer struct from a later version", Body().append(StructChunk(0, {0, 4}, 16)).append(geometry).bytes, true,
         {0, 4}},
        {"other chunk before the struct",
         Body().append(rzfix::Chunk(RZ_CHUNK_STRING, Body().raw("abc", 4).bytes)).append(StructChunk(-1, {})).bytes,
         true, {}},
    };
    for (const BodyCase &c : cases) {
        // Names the case in the report of a failed check inside the loop.
        SCOPED_TRACE(c.what);
        RzDrawableAtomic *atomic = NewAtomic();
        Bytes bytes = rzfix::ExtensionChunk({{RZP_LODATM_PLUGIN_ID, c.body}});
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        const bool ok = RzExtensionChunkRead(RzDrawableAtomicRegistry(), s, atomic) != nullptr;
        RzByteStreamClose(s, nullptr);
        EXPECT_EQ(ok, c.reads);
        const RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
        if (!c.reads) {
            // Picks up the error of a read that was meant to fail before the next case begins.
            rztest::TakeError();
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(atomic->render, RecordDraw);
        } else {
            ASSERT_NE(record, nullptr);
            // Looks at all the levels, so a geometry that landed in the wrong one is noticed as
            // well as a missing one.
            for (RzInt32 l = 0; l < RZP_LODATM_LEVELS; ++l) {
                bool filled = false;
                for (RzInt32 f : c.filled) filled = filled || f == l;
                EXPECT_EQ(record->geometries[l] != nullptr, filled) << "level " << l;
            }
        }
        RzDrawableAtomicDelete(atomic);
    }
}

}  // namespace
