// Clumps, atomics and lights: reading clumps written by the fixture writer,
// malformed clumps, copies, bounding spheres, rendering and lights.
#include <cmath>
#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "basync.h"
#include "bageomet.h"
#include "balight.h"
#include "baworobj.h"
#include "fxclump.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::AtomicFixture;
using rzfix::Bytes;
using rzfix::CameraFixture;
using rzfix::ClumpFixture;
using rzfix::FrameFixture;
using rzfix::LightFixture;

// The extension, its rights handler and the rights record written for atomic C all use this id; if
// they differed, RecordRights would not see C.
const RzInt32 kClumpRightsPlugin = 0x7A1;

// One call of the rights handler: the atomic it was called for and the extra word that came with
// it.
struct RightsCall {
    void *object;
    RzUInt32 data;
};
// Kept at file level because the handler is a plain function with no user pointer. SetUp empties
// it, so counts do not carry over from one test to the next.
std::vector<RightsCall> rightsCalls;

// Notes the object and the extra word, ignores the two integers between them and reports success
// so that the read goes on.
RzBool RecordRights(void *object, RzInt32, RzInt32, RzUInt32 extra) {
    rightsCalls.push_back({object, extra});
    return RZ_TRUE;
}

// Adds a small atomic extension with a rights handler to the world fixture, so that a clump read
// can be checked for handing pipeline rights on to a plug-in.
class ClumpTest : public wtest::WorldTest {
protected:
    void Attach() override {
        wtest::WorldTest::Attach();
        // The extension is added before the handler that refers to it by the same id. A negative
        // result from either one fails the test.
        ASSERT_GE(RzDrawableAtomicAddExtension(4, kClumpRightsPlugin, nullptr, nullptr, nullptr), 0);
        ASSERT_GE(RzDrawableAtomicAddRightsHandler(kClumpRightsPlugin, RecordRights), 0);
    }
    void SetUp() override {
        rightsCalls.clear();
        wtest::WorldTest::SetUp();
    }
};

// Reads a clump from chunk bytes and returns null when the read fails. The shared chunk helper
// passes objects as void pointers, hence the cast inside the lambda and the one back outside it.
// The caller deletes the clump.
RzClumpModel *ReadClump(const Bytes &bytes) {
    return static_cast<RzClumpModel *>(wtest::ReadChunk(bytes, rzID_CLUMP, [](RzByteStream *s, RzUInt32 length) {
        return static_cast<void *>(RzClumpModelChunkReadBody(s, length));
    }));
}

void *ReadAtomicChunk(const Bytes &bytes) {
    return wtest::ReadChunk(bytes, rzID_ATOMIC, [](RzByteStream *s, RzUInt32 length) {
        return static_cast<void *>(RzDrawableAtomicChunkReadBody(s, length));
    });
}

void *ReadLightChunk(const Bytes &bytes) {
    return wtest::ReadChunk(bytes, rzID_LIGHTSOURCE, [](RzByteStream *s, RzUInt32 length) {
        return static_cast<void *>(RzLightSourceChunkReadBody(s, length));
    });
}

// Collects the atomics in list order, so index 0 is the head of the list, which is the atomic
// added last. The pointers still belong to the clump and are not to be used after it is deleted.
std::vector<RzDrawableAtomic *> Atomics(RzClumpModel *clump) {
    std::vector<RzDrawableAtomic *> atomics;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) {
            static_cast<std::vector<RzDrawableAtomic *> *>(data)->push_back(atomic);
            return atomic;
        },
        &atomics);
    return atomics;
}

// The clump of the acceptance list: frame 1 below frame 0 (moved along x),
// geometries of radius 1 and 2, atomics A (frame 0, geometry 0, flags 0x04),
// B (frame 1, geometry 1, flags 0x05) and C (frame 1, geometry 0, flags
// 0x01, with pipeline rights), a grey point light on frame 1 and a camera on
// frame 0.
struct SampleClump {
    // The sample holds one reference to each geometry, while the fixture just points at them. The
    // sample therefore has to outlive every chunk written from its fixture or from a copy of it.
    RzPolyGeometry *geometries[2];
    ClumpFixture fixture;

    SampleClump() {
        geometries[0] = RzPolyGeometryNewEmpty(1.0f);
        geometries[1] = RzPolyGeometryNewEmpty(2.0f);
        FrameFixture child;
        child.pos = {3.0f, 0.0f, 0.0f};
        child.parent = 0;
        fixture.frames = {FrameFixture(), child};
        fixture.geometries = {geometries[0], geometries[1]};
        // A keeps the default frame and geometry indices, which the read test expects to lead to
        // the root frame and the geometry of radius 1.
        AtomicFixture a;
        a.flags = 0x04;
        AtomicFixture b;
        b.frameIndex = 1;
        b.geometryIndex = 1;
        b.flags = 0x05;
        AtomicFixture c;
        c.frameIndex = 1;
        c.flags = 0x01;
        // The word 0xBEEF is what the rights handler should receive for C, the one atomic here
        // that carries a rights record.
        c.extensions = {rzfix::PipelineRights(kClumpRightsPlugin, 0xBEEF)};
        fixture.atomics = {a, b, c};
        LightFixture light;
        light.frameIndex = 1;
        light.radius = 3.0f;
        // Three equal channels make this a grey light, which the read test checks through the
        // private flag.
        light.red = light.green = light.blue = 0.5f;
        fixture.lights = {light};
        CameraFixture camera;
        camera.farPlane = 40.0f;
        fixture.cameras = {camera};
    }
    ~SampleClump() {
        RzPolyGeometryRelease(geometries[0]);
        RzPolyGeometryRelease(geometries[1]);
    }
};

TEST_F(ClumpTest, ClumpChunkReadsWithListsNewestFirst) {
    SampleClump sample;
    RzClumpModel *clump = ReadClump(rzfix::ClumpChunk(sample.fixture));
    ASSERT_NE(clump, nullptr);

    RzFrame *root = RzClumpModelFrame(clump);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->child, nullptr);
    RzFrame *child = root->child;
    // The second frame is the root's single child, so it has no sibling.
    EXPECT_EQ(child->next, nullptr);
    EXPECT_EQ(child->modelling.pos.x, 3.0f);

    // Read A, B, C: listed C, B, A.
    const std::vector<RzDrawableAtomic *> atomics = Atomics(clump);
    ASSERT_EQ(atomics.size(), 3u);
    EXPECT_EQ(RzClumpModelCountAtomics(clump), 3);
    struct Expected {
        RzFrame *frame;
        RzUInt8 flags;
        RzReal radius;
    };
    // The geometry of C, kept to check further down that A received the very same object and not a
    // second copy.
    const RzPolyGeometry *read0 = atomics[0]->geometry;
    const Expected expected[3] = {
        {child, 0x01, 1.0f},  // C
        {child, 0x05, 2.0f},  // B
        {root, 0x04, 1.0f},   // A
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RzDrawableAtomicFrame(atomics[i]), expected[i].frame);
        EXPECT_EQ(atomics[i]->object.object.flags, expected[i].flags);
        EXPECT_EQ(atomics[i]->modelSphere.radius, expected[i].radius);
        EXPECT_EQ(atomics[i]->clump, clump);
    }
    // A and C share the first geometry; the reader's references are gone.
    EXPECT_EQ(atomics[2]->geometry, read0);
    // C and A hold one reference each, which makes 2. A count of 3 would mean that the reader had
    // kept the reference of its own geometry table.
    EXPECT_EQ(read0->refCount, 2);
    EXPECT_EQ(atomics[1]->geometry->refCount, 1);
    // C's pipeline rights reached the plug-in.
    ASSERT_EQ(rightsCalls.size(), 1u);
    // C was read last and so stands at the head of the list, at index 0.
    EXPECT_EQ(rightsCalls[0].object, atomics[0]);
    EXPECT_EQ(rightsCalls[0].data, 0xBEEFu);

    std::vector<RzLightSource *> lights;
    RzClumpModelEachLight(
        clump,
        [](RzLightSource *light, void *data) {
            static_cast<std::vector<RzLightSource *> *>(data)->push_back(light);
            return light;
        },
        &lights);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(RzLightSourceFrame(lights[0]), child);
    EXPECT_EQ(RzLightSourceOwningClump(lights[0]), clump);
    EXPECT_EQ(RzLightSourceKind(lights[0]), RZ_LIGHT_POINT);
    EXPECT_EQ(lights[0]->radius, 3.0f);
    EXPECT_EQ(lights[0]->object.object.privateFlags, RZ_LIGHT_PRIVATE_GREY);

    std::vector<RzCamera *> cameras;
    RzClumpModelEachCamera(
        clump,
        [](RzCamera *camera, void *data) {
            static_cast<std::vector<RzCamera *> *>(data)->push_back(camera);
            return camera;
        },
        &cameras);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(RzCameraFrame(cameras[0]), root);
    EXPECT_EQ(cameras[0]->farPlane, 40.0f);
    EXPECT_EQ(RzCameraOwningClump(cameras[0]), clump);

    RzClumpModelDelete(clump);
}

TEST_F(ClumpTest, AtomicReadOnItsOwnHoldsItsInlineGeometryOnce) {
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(2.5f);
    AtomicFixture fixture;
    fixture.inlineGeometry = geometry;
    fixture.frameIndex = 7;   // no frame table: not used
    fixture.structBytes = 24; // a longer struct is read up to its record
    const Bytes bytes = rzfix::AtomicChunk(fixture);
    RzPolyGeometryRelease(geometry);

    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(ReadAtomicChunk(bytes));
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(atomic->geometry, nullptr);
    EXPECT_EQ(atomic->geometry->refCount, 1);
    EXPECT_EQ(atomic->modelSphere.radius, 2.5f);
    EXPECT_EQ(RzDrawableAtomicFrame(atomic), nullptr);
    RzDrawableAtomicDelete(atomic);
}

// Malformed clumps: each read fails with the stream error and leaves
// nothing allocated.
TEST_F(ClumpTest, MalformedClumpsFailWithoutLeaks) {
    // One way to spoil a good clump: bend edits a copy of the sample fixture before it is written
    // out as a chunk.
    struct Case {
        const char *name;
        void (*bend)(ClumpFixture *);
    };
    // The sample has two frames and two geometries, so index 2 is the first one past either table.
    // The false counts sit just above the real ones, such as 4 for three atomics or 3 for two
    // geometries, apart from the negative and the huge one. The struct lengths 8 and 16 lie on
    // either side of the regular 12 bytes.
    const Case cases[] = {
        {"atomic frame index past the table", [](ClumpFixture *c) { c->atomics[1].frameIndex = 2; }},
        {"negative atomic frame index", [](ClumpFixture *c) { c->atomics[2].frameIndex = -1; }},
        {"atomic geometry index past the table", [](ClumpFixture *c) { c->atomics[2].geometryIndex = 2; }},
        {"light frame index past the table", [](ClumpFixture *c) { c->lights[0].frameIndex = 5; }},
        {"camera frame index past the table", [](ClumpFixture *c) { c->cameras[0].frameIndex = -3; }},
        {"frame parent past the list", [](ClumpFixture *c) { c->frames[1].parent = 4; }},
        {"frame naming itself as parent", [](ClumpFixture *c) { c->frames[1].parent = 1; }},
        {"second root frame", [](ClumpFixture *c) { c->frames[1].parent = -1; }},
        {"short struct", [](ClumpFixture *c) { c->structBytes = 8; }},
        {"long struct", [](ClumpFixture *c) { c->structBytes = 16; }},
        {"more atomics than written", [](ClumpFixture *c) { c->writtenAtomicCount = 4; }},
        {"negative light count", [](ClumpFixture *c) { c->writtenLightCount = -1; }},
        {"more geometries than written", [](ClumpFixture *c) { c->writtenGeometryCount = 3; }},
        {"huge geometry count", [](ClumpFixture *c) { c->writtenGeometryCount = 0x7FFFFFFF; }},
        {"more cameras than written", [](ClumpFixture *c) { c->writtenCameraCount = 2; }},
    };
    SampleClump sample;
    // Pools give back blocks that empty: a first read and delete leaves them
    // in the state every failed read must leave them in.
    RzClumpModelDelete(ReadClump(rzfix::ClumpChunk(sample.fixture)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so one bend does not carry over into the next. The
        // copy still points at the sample's geometries.
        ClumpFixture fixture = sample.fixture;
        c.bend(&fixture);
        const Bytes bytes = rzfix::ClumpChunk(fixture);
        // Counted after the bytes are built, so that the read is what lies between the two counts.
        const long live = rztest::Allocator().liveBlocks;
        EXPECT_EQ(ReadClump(bytes), nullptr);
        const RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(static_cast<RzUInt32>(error.code), RZ_ERR_STREAM_READ);
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    }

    // Cut short anywhere inside: null, nothing left.
    const Bytes whole = rzfix::ClumpChunk(sample.fixture);
    // Starts just behind the 12-byte header of the clump chunk. The step of 37 gives cuts at 12,
    // 49, 86, 123 and so on, which fall at different offsets within a 32-bit word, so values are
    // cut through as well as separated.
    for (std::size_t cut = 12; cut < whole.size(); cut += 37) {
        SCOPED_TRACE(cut);
        Bytes bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        const long live = rztest::Allocator().liveBlocks;
        EXPECT_EQ(ReadClump(bytes), nullptr);
        // The error is taken but not compared, as the point of the cut may decide which one is
        // raised.
        rztest::TakeError();
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    }
}

// 64 bytes: a clump whose headers claim almost 4 GB, an empty struct, and a
// frame list whose struct holds a count of 2^26 frames and none of their
// records. The frame list is read through the clump's window: the count is
// refused for what the stream holds before its table (613 MB) is asked for.
TEST_F(ClumpTest, FrameCountPastTheStreamIsRefusedBeforeItsTable) {
    const RzUInt32 stamp = 0x1803FFFFu;  // version 0x36003, build 0xFFFF
    rzfix::Body clump;
    // Each claimed length fits inside the one around it, so the headers agree with each other and
    // the lie shows up only against the real 64 bytes.
    clump.u32(rzID_CLUMP).u32(0xFFFFFFF0u).u32(stamp);
    clump.u32(RZ_CHUNK_STRUCT).u32(12).u32(stamp).u32(0).u32(0).u32(0);
    clump.u32(RZ_CHUNK_FRAME_LIST).u32(0xFFFFFFC0u).u32(stamp);
    // The claimed struct of 0xFFFFFFB0 bytes leaves 0xFFFFFFAC after the count word. At 56 bytes a
    // record that is 76695843 frames, so the count agrees with its own struct and has to be
    // refused for another reason.
    clump.u32(RZ_CHUNK_STRUCT).u32(0xFFFFFFB0u).u32(stamp).u32(0xFFFFFFACu / 56);
    ASSERT_EQ(clump.bytes.size(), 64u);
    // Reset here so that larger requests made while the engine was opened do not count towards the
    // limit checked below.
    rztest::Allocator().largestRequest = 0;
    EXPECT_EQ(ReadClump(clump.bytes), nullptr);
    const RzErrorInfo error = rztest::TakeError();
    // The refusal comes from the core as an end of stream, unlike the malformed clumps above,
    // which end in the stream read error.
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(static_cast<RzUInt32>(error.code), RZ_CORE_ERR_END_OF_STREAM);
    EXPECT_LT(rztest::Allocator().largestRequest, 4096u);
}

// Runs the clump, atomic and light readers through the out-of-memory sweep and expects a complete
// object at the end of it.
TEST_F(ClumpTest, ReadersSurviveOutOfMemory) {
    SampleClump sample;
    AtomicFixture atomic;
    atomic.inlineGeometry = sample.geometries[1];
    struct Case {
        // Readers and destroyers go through void pointers so that three unrelated object types fit
        // into one table. Each destroy has to match the type its read returns.
        const char *name;
        Bytes bytes;
        void *(*read)(const Bytes &);
        void (*destroy)(void *);
    };
    const Case cases[] = {
        {"clump", rzfix::ClumpChunk(sample.fixture), [](const Bytes &b) { return static_cast<void *>(ReadClump(b)); },
         [](void *o) { RzClumpModelDelete(static_cast<RzClumpModel *>(o)); }},
        {"atomic", rzfix::AtomicChunk(atomic), ReadAtomicChunk,
         [](void *o) { RzDrawableAtomicDelete(static_cast<RzDrawableAtomic *>(o)); }},
        {"light", rzfix::LightChunk(LightFixture()), ReadLightChunk,
         [](void *o) { RzLightSourceDelete(static_cast<RzLightSource *>(o)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.destroy(c.read(c.bytes));  // pools at rest, as in the malformed cases
        void *object = nullptr;
        // The lambda stores its result outside itself, so the object from the successful read can
        // be checked and deleted after the sweep.
        wtest::OutOfMemorySweep([&] { return (object = c.read(c.bytes)) != nullptr; });
        ASSERT_NE(object, nullptr);
        c.destroy(object);
    }
}

// A copy gets frames and atomics of its own but shares the geometries, and it takes over neither
// lights nor cameras.
TEST_F(ClumpTest, CopyDuplicatesFramesAndAtomicsOnly) {
    SampleClump sample;
    RzClumpModel *clump = ReadClump(rzfix::ClumpChunk(sample.fixture));
    ASSERT_NE(clump, nullptr);
    const std::vector<RzDrawableAtomic *> source = Atomics(clump);
    RzClumpModel *copy = RzClumpModelCopy(clump);
    ASSERT_NE(copy, nullptr);

    RzFrame *root = RzClumpModelFrame(copy);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, RzClumpModelFrame(clump));
    ASSERT_NE(root->child, nullptr);
    RzFrame *child = root->child;
    // The source's frames point at their own roots again.
    EXPECT_EQ(RzFrameRootOf(RzClumpModelFrame(clump)->child), RzClumpModelFrame(clump));

    // Copied in list order C, B, A and added at the head: A, B, C.
    const std::vector<RzDrawableAtomic *> copies = Atomics(copy);
    ASSERT_EQ(copies.size(), 3u);
    // The frames expected in the copy's order A, B, C: A on the root, B and C on the child.
    RzFrame *frames[3] = {root, child, child};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The copy's list runs the other way, so copy 0 (A) belongs to source 2, copy 1 (B) to
        // source 1 and copy 2 (C) to source 0.
        const RzDrawableAtomic *original = source[static_cast<std::size_t>(2 - i)];
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]->geometry, original->geometry);
        EXPECT_EQ(copies[static_cast<std::size_t>(i)]->object.object.flags, original->object.object.flags);
        EXPECT_EQ(RzDrawableAtomicFrame(copies[static_cast<std::size_t>(i)]), frames[i]);
    }
    // C and A of the source and their two copies hold this geometry, which makes 4. Deleting the
    // copy gives two references back, and the source keeps its 2.
    EXPECT_EQ(source[0]->geometry->refCount, 4);
    // Lights and cameras stay with the source.
    EXPECT_TRUE(RzListEmpty(&copy->lights));
    EXPECT_TRUE(RzListEmpty(&copy->cameras));

    RzClumpModelDelete(copy);
    EXPECT_EQ(source[0]->geometry->refCount, 2);
    RzClumpModelDelete(clump);
}

// An atomic without a frame has no counterpart among the copied frames, so the copy of the whole
// clump is refused and what was built up to then has to be undone.
TEST_F(ClumpTest, CopyOfFramelessAtomicFailsWithWorldError5) {
    RzClumpModel *clump = RzClumpModelNew();
    ASSERT_NE(clump, nullptr);
    RzClumpModelSetFrame(clump, RzFrameNew());
    RzDrawableAtomic *framed = RzDrawableAtomicNew();
    RzDrawableAtomicAttachFrame(framed, RzClumpModelFrame(clump));
    // Listed framed first: its copy is made before the copy fails.
    RzClumpModelAddAtomic(clump, RzDrawableAtomicNew());  // no frame
    RzClumpModelAddAtomic(clump, framed);
    RzDrawableAtomicUseGeometry(framed, RzPolyGeometryNewEmpty(1.0f), 0);
    // The new geometry starts with one reference and the atomic adds its own. Releasing the first
    // leaves the atomic as the only holder, which the count of 1 at the end relies on.
    RzPolyGeometryRelease(framed->geometry);

    const long live = rztest::Allocator().liveBlocks;
    EXPECT_EQ(RzClumpModelCopy(clump), nullptr);
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_WORLD);
    EXPECT_EQ(error.code, RZ_WORLD_ERR_ATOMIC_WITHOUT_FRAME);
    // The frames and the atomic copied before the failure must be gone again. The geometry count
    // below shows that the copied atomic also gave up its reference.
    EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    EXPECT_EQ(framed->geometry->refCount, 1);
    RzClumpModelDelete(clump);
}

// World spheres of an atomic whose model sphere has centre (1, 0, 0) and
// radius 1, under its frame's matrix.
TEST_F(ClumpTest, WorldSphereFollowsTheFrame) {
    // One edit of the frame and the world sphere expected after it.
    struct Case {
        const char *name;
        void (*edit)(RzFrame *);
        RzV3d centre;
        RzReal radius;
    };
    // The model centre (1, 0, 0) moves to (1, 5, 0) under the translation and turns to (0, 1, 0)
    // under the rotation, with the radius unchanged. Scaling x by 2 doubles both the centre's x
    // and the radius, although y and z keep their size.
    const Case cases[] = {
        {"identity", [](RzFrame *) {}, {1, 0, 0}, 1},
        {"moved", [](RzFrame *f) { RzV3d t = {0, 5, 0}; RzFrameTranslateBy(f, &t, RZ_COMBINE_REPLACE); }, {1, 5, 0}, 1},
        {"rotated a quarter turn about z",
         [](RzFrame *f) { RzV3d z = {0, 0, 1}; RzFrameRotateAboutAxis(f, &z, 90.0f, RZ_COMBINE_REPLACE); },
         {0, 1, 0}, 1},
        {"scaled by 2 along x",
         [](RzFrame *f) {
             RzAffineMatrix m;
             RzAffineMatrixSetIdentity(&m);
             m.right.x = 2.0f;
             // The matrix was set up as an identity and is no longer one after the write to
             // right.x, so it is classified again before use.
             RzAffineMatrixClassify(&m, nullptr);
             RzFrameApplyMatrix(f, &m, RZ_COMBINE_REPLACE);
         },
         {2, 0, 0}, 2},
    };
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(1.0f);
    geometry->morphTargets[0].sphere.centre = {1.0f, 0.0f, 0.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RzFrame *frame = RzFrameNew();
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzDrawableAtomicUseGeometry(atomic, geometry, 0);
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzFrameSyncDirty();
        // Asked for once before the edit, so that a sphere has already been worked out. If the
        // edit did not make that one stale, the second call would return the old values. No sync
        // stands between the edit and the second call, so that call has to take the new matrix
        // into account by itself.
        RzDrawableAtomicWorldSphere(atomic);
        c.edit(frame);
        const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(atomic);
        EXPECT_NEAR(sphere->centre.x, c.centre.x, 1e-5f);
        EXPECT_NEAR(sphere->centre.y, c.centre.y, 1e-5f);
        EXPECT_NEAR(sphere->centre.z, c.centre.z, 1e-5f);
        EXPECT_NEAR(sphere->radius, c.radius, 1e-5f);
        // The atomic goes first, while the frame it is attached to still exists.
        RzDrawableAtomicDelete(atomic);
        RzFrameDelete(frame);
    }
    RzPolyGeometryRelease(geometry);
}

// The sphere of a morphing atomic is blended from the spheres of its start and end targets. The
// atomic has no frame, so the blended values come out without a matrix applied.
TEST_F(ClumpTest, MorphSphereInterpolatesBetweenTargets) {
    RzPolyGeometry *geometry = RzPolyGeometryNewEmpty(1.0f);
    ASSERT_EQ(RzMorphShapeAdd(geometry, 1), 1);
    geometry->morphTargets[0].sphere = {{0.0f, 0.0f, 0.0f}, 1.0f};
    geometry->morphTargets[1].sphere = {{4.0f, 0.0f, 0.0f}, 3.0f};
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    struct Case {
        RzUInt16 start, end;
        RzReal position;
        RzReal centreX, radius;
    };
    // Halfway from target 0 to 1 the centre is 0 + 0.5 * 4 = 2 and the radius 1 + 0.5 * 2 = 2. A
    // quarter of the way from 1 back to 0 gives 4 - 0.25 * 4 = 3 and 3 - 0.25 * 2 = 2.5.
    const Case cases[] = {
        {0, 1, 0.5f, 2.0f, 2.0f},  // halfway
        {1, 1, 0.5f, 4.0f, 3.0f},  // one target: its sphere
        {0, 2, 0.5f, 0.0f, 1.0f},  // end past the last target: target 0
        {1, 0, 0.25f, 3.0f, 2.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        atomic->interpolation.startTarget = c.start;
        atomic->interpolation.endTarget = c.end;
        atomic->interpolation.position = c.position;
        // The interpolation fields are written directly here, so the sphere has to be marked dirty
        // by hand. The query then works it out again and clears the mark, as the last check of the
        // loop shows.
        atomic->interpolation.flags |= RZ_INTERP_SPHERE_DIRTY;
        const RzBoundSphere *sphere = RzDrawableAtomicWorldSphere(atomic);
        EXPECT_FLOAT_EQ(sphere->centre.x, c.centreX);
        EXPECT_FLOAT_EQ(sphere->radius, c.radius);
        EXPECT_EQ(atomic->interpolation.flags & RZ_INTERP_SPHERE_DIRTY, 0u);
    }
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(geometry);
}

// The atomics whose render callback ran, in call order. The test empties it before each render of
// the clump.
std::vector<RzDrawableAtomic *> rendered;
RzDrawableAtomic *RecordRender(RzDrawableAtomic *atomic) {
    rendered.push_back(atomic);
    return atomic;
}
// Records the atomic before failing, so a test can tell a callback that failed from one that was
// not called.
RzDrawableAtomic *FailRender(RzDrawableAtomic *atomic) {
    rendered.push_back(atomic);
    return nullptr;
}

TEST_F(ClumpTest, ClumpRenderCallsEveryRenderableAtomicEvenAfterAFailure) {
    RzClumpModel *clump = RzClumpModelNew();
    RzDrawableAtomic *a = RzDrawableAtomicNew();
    RzDrawableAtomic *b = RzDrawableAtomicNew();
    RzDrawableAtomic *hidden = RzDrawableAtomicNew();
    RzDrawableAtomic *c = RzDrawableAtomicNew();
    RzDrawableAtomicSetRenderCallback(a, RecordRender);
    RzDrawableAtomicSetRenderCallback(b, FailRender);
    RzDrawableAtomicSetRenderCallback(hidden, RecordRender);
    RzDrawableAtomicSetRenderCallback(c, RecordRender);
    // Clears just the render bit: the atomic stays in the clump's list but its callback must not
    // run.
    hidden->object.object.flags &= static_cast<RzUInt8>(~RZ_ATOMIC_RENDER);
    // Each atomic is added at the head, so the list runs c, hidden, b, a, and the callbacks are
    // expected in the order c, b, a.
    for (RzDrawableAtomic *atomic : {a, b, hidden, c}) RzClumpModelAddAtomic(clump, atomic);

    rendered.clear();
    // The null result reports the failure of b, yet a, which comes after b in the list, is still
    // drawn.
    EXPECT_EQ(RzClumpModelRender(clump), nullptr);
    EXPECT_EQ(rendered, (std::vector<RzDrawableAtomic *>{c, b, a}));

    // An atomic destroyed on its own leaves the clump.
    RzDrawableAtomicDelete(b);
    rendered.clear();
    // With the failing atomic gone, the render returns the clump itself.
    EXPECT_EQ(RzClumpModelRender(clump), clump);
    EXPECT_EQ(rendered, (std::vector<RzDrawableAtomic *>{c, a}));
    RzClumpModelDelete(clump);
}

// Checks how stored light values turn into fields: the low byte of the flags, the grey mark, the
// cone angle and an alpha of 1.
TEST_F(ClumpTest, LightChunkValues) {
    struct Case {
        RzReal red, green, blue;
        RzReal minusCos;
        RzInt32 kind;
        RzUInt8 grey;
        RzReal angle;
    };
    // The chunk holds the negative cosine of the cone angle: -1 gives an angle of 0, 0 gives a
    // quarter turn and 1 gives half a turn. The grey mark needs three equal channels, so the 0.4
    // in the second case is enough to lose it.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, -1.0f, RZ_LIGHT_SPOT, RZ_LIGHT_PRIVATE_GREY, 0.0f},
        {0.5f, 0.4f, 0.5f, 0.0f, RZ_LIGHT_POINT, 0, 1.5707964f},
        {1.0f, 1.0f, 0.0f, 1.0f, RZ_LIGHT_DIRECTIONAL, 0, 3.1415927f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        LightFixture fixture;
        fixture.kind = c.kind;
        fixture.red = c.red;
        fixture.green = c.green;
        fixture.blue = c.blue;
        fixture.minusCosAngle = c.minusCos;
        fixture.flags = 0x0102;  // only the low byte counts
        fixture.radius = 7.0f;
        RzLightSource *light = static_cast<RzLightSource *>(ReadLightChunk(rzfix::LightChunk(fixture)));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(RzLightSourceKind(light), c.kind);
        EXPECT_EQ(light->object.object.flags, 0x02);
        EXPECT_EQ(light->object.object.privateFlags, c.grey);
        EXPECT_EQ(light->radius, 7.0f);
        EXPECT_EQ(light->colour.alpha, 1.0f);
        EXPECT_FLOAT_EQ(RzLightSourceConeAngle(light), c.angle);
        RzLightSourceDelete(light);
    }
}

TEST_F(ClumpTest, DefaultsOfNewObjects) {
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->object.object.flags, 0x05);
    // The world sphere starts out stale, so the first query has to work it out.
    EXPECT_EQ(atomic->object.object.privateFlags, RZ_ATOMIC_WORLD_SPHERE_STALE);
    EXPECT_EQ(atomic->interpolation.flags, 0x03u);
    EXPECT_EQ(atomic->interpolation.duration, 1.0f);
    // The counter is 1 once the world-object module opened.
    EXPECT_EQ(RzEngineInstance->renderFrame, 1);
    // The value 0 differs from the engine's counter of 1, so a new atomic does not look as if it
    // had been rendered in the current frame.
    EXPECT_EQ(atomic->lastRenderFrame, 0);
    RzDrawableAtomicDelete(atomic);

    RzLightSource *light = RzLightSourceNew(RZ_LIGHT_AMBIENT);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->object.object.flags, 0x03);
    // The grey mark goes with equal channels, so together with the red of 1 checked below it says
    // that a new light is white.
    EXPECT_EQ(light->object.object.privateFlags, RZ_LIGHT_PRIVATE_GREY);
    EXPECT_EQ(light->colour.red, 1.0f);
    EXPECT_EQ(light->lastFrame, 0);
    RzLightSourceDelete(light);
}

}  // namespace
