// 2D scenes read from streams written by the scene writer: the depth index,
// shared shape representations, what fill and stroke nodes take, strings,
// pick regions, and bad input failing cleanly.
#include <cstring>
#include <string>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "fxscene.h"
#include "t2dtest.h"

using rzfix::Bytes;
using rzfix::SceneObject;
using rzfix::SceneShapeRep;
using t2dtest::Outline;

namespace {

// A wide typeface for every name but "missing", so strings read as 16-bit.
Rzt2dTypeface *WideLoader(const RzChar *name) {
    if (std::strcmp(name, "missing") == 0) return nullptr;
    Rzt2dTypeface *t = Rzt2dTypefaceNew();
    // The flag is set for "wide" alone; "plain" and other names get an unflagged typeface, so one
    // loader serves both the byte and the 16-bit string cases.
    if (t && std::strcmp(name, "wide") == 0) t->flags |= RZT2D_TYPEFACE_WIDE;
    return t;
}

// Fixture that owns one unit square path and one red brush. The builder helpers below put plain
// pointers to them into scene descriptions, so a description must be turned into bytes before
// TearDown destroys the two.
class SceneTest : public t2dtest::Toolkit2dDrawTest {
protected:
    void SetUp() override {
        Toolkit2dDrawTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the toolkit state is touched.
        if (HasFatalFailure()) return;
        // Must be in place before a scene with strings is read, since the typeface names in the
        // stream are resolved during the read.
        Rzt2dState()->fontLoader = WideLoader;
        square = Outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
        brush = Rzt2dBrushCreate();
        const RzRGBA red = {255, 0, 0, 255};
        Rzt2dBrushSetRGBA(brush, &red, &red, &red, &red);
    }
    void TearDown() override {
        Rzt2dPathDestroy(square);
        Rzt2dBrushDestroy(brush);
        Toolkit2dDrawTest::TearDown();
    }

    // Reads a scene; allocations fail from the k-th on when k >= 0.
    static Rzt2dObject *Read(const Bytes &bytes, long k = -1) {
        // The stream block wants a mutable pointer, and the bytes must stay alive until the stream
        // is closed, so the read works on a local copy.
        Bytes copy = bytes;
        RzMemoryStreamResult block = {copy.data(), static_cast<RzUInt32>(copy.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (k >= 0) {
            // Armed once the stream is open, and counted from the calls made so far, so the
            // failure lands in the scene read and not in opening the stream.
            rztest::Allocator().failAt = rztest::Allocator().totalCalls + k;
            rztest::Allocator().failAll = true;
        }
        Rzt2dObject *scene = Rzt2dSceneStreamRead(stream);
        // Disarmed before the close, so that closing the stream and whatever the caller does next
        // run with a working allocator.
        rztest::Allocator().failAt = -1;
        rztest::Allocator().failAll = false;
        RzByteStreamClose(stream, nullptr);
        // Null when the read failed; otherwise the caller owns the scene and has to pass it to
        // Rzt2dSceneDestroy.
        return scene;
    }

    // The second argument is a position in the top scene's table of shape representations, also
    // for a shape inside a sub-scene. The depth is the key that the depth index sorts by.
    SceneObject Shape(RzInt32 depth, RzInt32 rep) {
        SceneObject o;
        o.type = RZT2D_OBJECT_SHAPE;
        o.depth = depth;
        o.repIndex = rep;
        return o;
    }
    // The text is a std::string because wide text contains zero bytes, which a C string would be
    // cut off at.
    SceneObject String(const std::string &text, const std::string &typeface) {
        SceneObject o;
        o.type = RZT2D_OBJECT_STRING;
        o.text = text;
        o.typeface = typeface;
        o.brush = brush;
        o.height = 0.25f;
        return o;
    }
    // The outline stays the unit square and the transform moves it: Region(2) covers x from 2 to 3
    // and y from 0 to 1.
    SceneObject Region(RzReal dx) {
        SceneObject o;
        o.type = RZT2D_OBJECT_PICK_REGION;
        o.path = square;
        const RzV3d by = {dx, 0, 0};
        RzAffineMatrixTranslateBy(&o.transform, &by, RZ_COMBINE_AFTER);
        return o;
    }
    // A scene of every kind: shapes sharing entry 0, a sub-scene with a
    // shape of entry 1, a string and a pick region.
    Bytes Everything() {
        SceneObject top;
        SceneObject sub;
        sub.children = {Shape(0, 1)};
        top.children = {Shape(5, 0), Shape(1, 0), sub, String("hi", "plain"), Region(2)};
        // Entry 0 is one filled square. Entry 1 has a stroked square and then a node with neither
        // path nor brush, so absent parts are read as well.
        return rzfix::SceneStream(top, {{{1, square, brush}}, {{0, square, brush}, {0, nullptr, nullptr}}});
    }

    Rzt2dPath *square = nullptr;
    Rzt2dBrush *brush = nullptr;
};

TEST_F(SceneTest, FreshObjectIsVisibleWithIdentityTransformsAndNeutralColour) {
    Rzt2dObject *o = Rzt2dObjectAlloc();
    ASSERT_NE(o, nullptr);
    Rzt2dObjectInit(o, RZT2D_OBJECT_STRING);
    EXPECT_EQ(o->type, static_cast<RzUInt32>(RZT2D_OBJECT_STRING));
    EXPECT_EQ(o->depth, 666);
    EXPECT_EQ(o->flags, 6u);
    EXPECT_EQ(o->transform.right.x, 1.0f);
    EXPECT_EQ(o->secondMatrix.at.z, 1.0f);
    // Multiplying by 1 and adding 0 leaves a colour as it was, which is what makes these values
    // neutral.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o->colourMultiplier[i], 1.0f);
        EXPECT_EQ(o->colourOffset[i], 0.0f);
    }
    EXPECT_EQ(o->data.string.text, nullptr);
    // Visibility is the bit worth 4. The value 5 clears it (6 becomes 2) while 1 sets it again, so
    // the setter does not take every non-zero value as true.
    Rzt2dObjectSetVisible(o, 5);
    EXPECT_EQ(o->flags, 2u);
    Rzt2dObjectSetVisible(o, 1);
    EXPECT_EQ(o->flags, 6u);
    Rzt2dObjectFree(o);
}

TEST_F(SceneTest, DepthIndexSortsChildrenAndChildrenAreInline) {
    SceneObject top;
    // The depths are out of order on purpose: the records must stay in stream order 5, 1, 3 while
    // the index beside them runs 1, 3, 5.
    top.children = {Shape(5, 0), Shape(1, 0), Shape(3, 0)};
    Rzt2dObject *scene = Read(rzfix::SceneStream(top, {{{1, square, brush}}}));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(Rzt2dSceneChildCount(scene), 3);
    RzGrowArray *index = scene->data.scene.depthIndex;
    ASSERT_EQ(RzGrowArrayCount(index), 3);
    const Rzt2dDepthEntry *e = static_cast<Rzt2dDepthEntry *>(RzGrowArrayData(index));
    EXPECT_EQ(e[0].depth, 1);
    EXPECT_EQ(e[1].depth, 3);
    EXPECT_EQ(e[2].depth, 5);
    Rzt2dObject *records = static_cast<Rzt2dObject *>(RzGrowArrayData(scene->data.scene.children));
    // Index entries point straight into the storage of the children array, so they hold only as
    // long as that array is not moved or resized. Depth 1 was written second, hence record 1.
    EXPECT_EQ(e[0].object, &records[1]);
    EXPECT_EQ(Rzt2dSceneChild(scene, 2), &records[2]);
    // Valid positions here are 0 to 2; one past the end gives null instead of a stray record.
    EXPECT_EQ(Rzt2dSceneChild(scene, 3), nullptr);
    EXPECT_TRUE(Rzt2dSceneDestroy(scene));
}

TEST_F(SceneTest, LockTurnsChildPointersIntoInlineRecords) {
    Rzt2dObject *scene = Rzt2dObjectAlloc();
    Rzt2dObjectInit(scene, RZT2D_OBJECT_SCENE);
    // With this flag set the children array holds pointers to objects; without it, the objects
    // themselves. The element size given to the array has to agree with the flag, as
    // Rzt2dSceneChild reads it accordingly.
    scene->flags |= RZT2D_OBJECT_UNLOCKED;
    scene->data.scene.children = RzGrowArrayNew(sizeof(Rzt2dObject *), RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x1A3));
    // The empty middle slot checks that locking copes with a null child and keeps the positions of
    // its neighbours.
    Rzt2dObject *pointed[3] = {Rzt2dObjectAlloc(), nullptr, Rzt2dObjectAlloc()};
    const RzInt32 depths[3] = {7, 0, 2};
    for (int i = 0; i < 3; ++i) {
        if (pointed[i]) {
            Rzt2dObjectInit(pointed[i], RZT2D_OBJECT_PICK_REGION);
            pointed[i]->depth = depths[i];
        }
        *static_cast<Rzt2dObject **>(RzGrowArrayPush(scene->data.scene.children, 0x301A3)) = pointed[i];
    }
    scene->data.scene.childCount = 3;
    EXPECT_EQ(Rzt2dSceneChild(scene, 0), pointed[0]);
    EXPECT_EQ(Rzt2dSceneChild(scene, 1), nullptr);
    ASSERT_EQ(Rzt2dSceneLock(scene), scene);
    EXPECT_EQ(scene->flags & RZT2D_OBJECT_UNLOCKED, 0u);
    Rzt2dObject *records = static_cast<Rzt2dObject *>(RzGrowArrayData(scene->data.scene.children));
    // The same position gave null before the lock. Now it gives the address of a record, so
    // callers must look at the type to recognise an empty slot.
    EXPECT_EQ(Rzt2dSceneChild(scene, 1), &records[1]);
    EXPECT_EQ(records[0].depth, 7);
    EXPECT_EQ(records[1].type, 0u);
    const Rzt2dDepthEntry *e = static_cast<Rzt2dDepthEntry *>(RzGrowArrayData(scene->data.scene.depthIndex));
    // The empty slot's record sorts ahead of depths 2 and 7, so the order of records is 1, 2, 0.
    EXPECT_EQ(e[0].object, &records[1]);
    EXPECT_EQ(e[1].object, &records[2]);
    EXPECT_EQ(e[2].object, &records[0]);
    // The walk counts the empty record too, giving 3 and not 2, so a callback has to expect a
    // child of type 0. Returning the child keeps the walk going.
    int visited = 0;
    Rzt2dSceneForAllChildren(
        scene, [](Rzt2dObject *child, Rzt2dObject *, void *data) {
            ++*static_cast<int *>(data);
            return child;
        },
        &visited);
    EXPECT_EQ(visited, 3);
    EXPECT_TRUE(Rzt2dSceneDestroy(scene));
}

TEST_F(SceneTest, ShapesNamingOneEntryShareItsRepresentation) {
    Rzt2dObject *scene = Read(Everything());
    ASSERT_NE(scene, nullptr);
    Rzt2dObject *a = Rzt2dSceneChild(scene, 0), *b = Rzt2dSceneChild(scene, 1);
    ASSERT_EQ(a->data.shape.rep, b->data.shape.rep);
    // One reference for each of the two shapes. The table used during the read has already let go
    // of its own, or this would be 3.
    EXPECT_EQ(a->data.shape.rep->refCount, 2);
    RzPolyGeometry *geometry = a->data.shape.rep->geometry;
    // Each shape has an atomic of its own, but both atomics draw the one geometry held by the
    // representation.
    EXPECT_EQ(a->data.shape.atomic->geometry, geometry);
    EXPECT_EQ(b->data.shape.atomic->geometry, geometry);
    EXPECT_EQ(a->data.shape.colours[0], 0xFF0000FFu);  // red, bytes r g b a
    EXPECT_NE(RzDrawableAtomicFrame(a->data.shape.atomic), nullptr);
    // The sub-scene's shape names the top scene's second entry.
    Rzt2dObject *sub = Rzt2dSceneChild(scene, 2);
    EXPECT_EQ(Rzt2dSceneChild(sub, 0)->data.shape.rep->refCount, 1);
    EXPECT_TRUE(Rzt2dSceneDestroy(scene));

    // While a table holds it: 1 + one per shape, until the table lets go.
    Bytes rep = rzfix::ShapeRepStream({{1, square, brush}});
    // A little-endian index of 0. It is appended twice after the representation, so that each of
    // the two shape bodies finds its own index in the same stream.
    Bytes index = {0, 0, 0, 0};
    Bytes both = rep;
    both.insert(both.end(), index.begin(), index.end());
    both.insert(both.end(), index.begin(), index.end());
    RzMemoryStreamResult block = {both.data(), static_cast<RzUInt32>(both.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    // Has to come first: it leaves the stream standing at the first index, where the shape bodies
    // are read from.
    Rzt2dShapeRep *shared = Rzt2dShapeRepStreamRead(stream);
    ASSERT_NE(shared, nullptr);
    Rzt2dShapeRepTable table = {&shared, 1};
    Rzt2dObject shapes[2];
    for (Rzt2dObject &s : shapes) {
        Rzt2dObjectInit(&s, RZT2D_OBJECT_SHAPE);
        ASSERT_EQ(Rzt2dShapeReadBody(&s, stream, &table), &s);
    }
    RzByteStreamClose(stream, nullptr);
    EXPECT_EQ(shared->refCount, 3);
    // Release reports false while others still hold the representation: the count goes from 3 to
    // 2, and the two shapes keep it alive.
    EXPECT_FALSE(Rzt2dShapeRepRelease(shared));
    EXPECT_EQ(shared->refCount, 2);
    // The shapes live on the stack, so they are emptied, which drops their references, and not
    // freed. The second one drops the last reference.
    for (Rzt2dObject &s : shapes) Rzt2dObjectEmpty(&s);
}

// Counts of the geometry a node makes of a path of sub-paths: a closed
// square (5 vertices), an open line of three, a closed sliver of three and a
// lone point.
TEST_F(SceneTest, FillTakesClosedSubPathsThatMakeATriangleStrokeTakesAll) {
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    Rzt2dPathMoveto(path, 2, 0);
    Rzt2dPathLineto(path, 3, 0);
    Rzt2dPathLineto(path, 3, 1);
    // Out to (5, 0) and back again. Closing repeats the first point, which makes three vertices,
    // but they lie on one line and enclose no area for a fill.
    Rzt2dPathMoveto(path, 4, 0);
    Rzt2dPathLineto(path, 5, 0);
    Rzt2dPathClose(path);
    Rzt2dPathMoveto(path, 6, 0);
    Rzt2dPathLock(path);
    struct Case {
        RzUInt32 flags;
        RzInt32 vertices;
        RzInt32 triangles;
    };
    const Case cases[] = {
        {1, 5, 2},                                   // fill: the square only
        {0, 2 * (5 + 3 + 3), (8) + (4) + (4)},       // stroke: all but the lone point
    };
    // A stroke makes two vertices per path point and two triangles per segment. Segments number 4
    // in the square, 2 in the open line and 2 in the sliver, so 22 vertices and 16 triangles. The
    // fill keeps the square's 5 points and makes 2 triangles.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes bytes = rzfix::ShapeRepStream({{c.flags, path, brush}});
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        Rzt2dShapeRep *rep = Rzt2dShapeRepStreamRead(stream);
        RzByteStreamClose(stream, nullptr);
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->geometry->vertexCount, c.vertices);
        EXPECT_EQ(rep->geometry->triangleCount, c.triangles);
        // True because a freshly read representation has a single reference, and this gives it up.
        EXPECT_TRUE(Rzt2dShapeRepRelease(rep));
    }
    Rzt2dPathDestroy(path);
}

TEST_F(SceneTest, StringsKeepTheirTextTerminated) {
    struct Case {
        const char *name;
        std::string text;
        std::string typeface;
        Bytes expected;  // the stored text with its terminator
        // For byte text the terminator is left out, so "abc" gives 3. For wide text it is counted:
        // four bytes plus a two-byte terminator give 6, and three bytes are first filled up to
        // four, which gives 6 again.
        RzInt32 length;
        RzUInt32 flags;
    };
    const Case cases[] = {
        {"byte string", "abc", "plain", {'a', 'b', 'c', 0}, 3, 6},
        {"wide, even length", std::string("A\0B\0", 4), "wide", {'A', 0, 'B', 0, 0, 0}, 6, 6},
        {"wide, odd length", std::string("A\0B", 3), "wide", {'A', 0, 'B', 0, 0, 0}, 6, 6},
        {"typeface missing", "abc", "missing", {'a', 'b', 'c', 0}, 3, 6 | RZT2D_OBJECT_NO_TYPEFACE},
        {"no typeface name", "x", "", {'x', 0}, 1, 6 | RZT2D_OBJECT_NO_TYPEFACE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject top;
        top.children = {String(c.text, c.typeface)};
        Rzt2dObject *scene = Read(rzfix::SceneStream(top, {}));
        ASSERT_NE(scene, nullptr);
        // Drops whatever error the read left behind, as a scene still loads when its typeface
        // cannot be found.
        rztest::TakeError();
        Rzt2dObject *s = Rzt2dSceneChild(scene, 0);
        EXPECT_EQ(s->flags, c.flags);
        EXPECT_EQ(s->data.string.length, c.length);
        EXPECT_EQ(s->data.string.height, 0.25f);
        // Compared as a byte range that takes in the terminator, because a string comparison would
        // stop at the first zero inside wide text.
        EXPECT_EQ(Bytes(s->data.string.text, s->data.string.text + c.expected.size()), c.expected);
        EXPECT_EQ(s->data.string.brush->packed.red, 255);
        EXPECT_TRUE(Rzt2dSceneDestroy(scene));
    }
}

TEST_F(SceneTest, PickRegionTestsPointsThroughItsInverseTransform) {
    SceneObject top;
    top.children = {Region(10)};
    Rzt2dObject *scene = Read(rzfix::SceneStream(top, {}));
    ASSERT_NE(scene, nullptr);
    Rzt2dObject *region = Rzt2dSceneChild(scene, 0);
    // The region is moved by 10, so the inverse takes x = 10.5 to 0.5, inside the square. Below,
    // 0.5 goes to -9.5 and 11.5 to 1.5, both outside.
    EXPECT_TRUE(Rzt2dPickRegionIsPointIn(region, 10.5f, 0.5f));
    EXPECT_FALSE(Rzt2dPickRegionIsPointIn(region, 0.5f, 0.5f));
    EXPECT_FALSE(Rzt2dPickRegionIsPointIn(region, 11.5f, 0.5f));
    Rzt2dObjectSetVisible(region, 0);
    // The same point that hit before now misses: a hidden region cannot be picked.
    EXPECT_FALSE(Rzt2dPickRegionIsPointIn(region, 10.5f, 0.5f));
    EXPECT_TRUE(Rzt2dSceneDestroy(scene));
}

// Patches the 32-bit word at an offset.
Bytes Patched(Bytes bytes, std::size_t at, RzInt32 value) {
    // The vector is taken by value, so the caller's bytes stay good for the next case. The offset
    // is not checked and needs four bytes after it.
    RzStoreLE32(bytes.data() + at, static_cast<RzUInt32>(value));
    return bytes;
}

TEST_F(SceneTest, BadStreamsFailWithNothingLeft) {
    // Warm the pools, so that a failed read can be compared block for block.
    Rzt2dSceneDestroy(Read(Everything()));
    const long live = rztest::Allocator().liveBlocks;
    const Bytes good = Everything();
    // Cuts the stream at every length from 0 to one byte short of the whole, so the end of data
    // falls once inside every field.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + static_cast<long>(n))), nullptr) << n;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << n;
    }
    rztest::TakeError();

    // Lying counts and indices, and a header naming no scene.
    const std::size_t head = rzfix::ObjectHead(SceneObject()).size();
    SceneObject one;
    one.children = {Shape(0, 0)};
    const Bytes shape = rzfix::SceneStream(one, {{{1, square, brush}}});
    SceneObject str;
    str.children = {String("abc", "plain")};
    const Bytes text = rzfix::SceneStream(str, {});
    // The text scene has an empty table, so its child's header starts at head + 8 and the text
    // length follows that header.
    const std::size_t textAt = 2 * head + 8;  // the child's text length
    struct Case {
        const char *name;
        Bytes bytes;
    };
    // Each case spoils one word of a stream that is otherwise good. The table has one entry, so
    // index 1 is the first one out of range.
    const Case cases[] = {
        {"child count past the stream", Patched(shape, head, 0x7FFFFFFF)},
        {"negative child count", Patched(shape, head, -1)},
        {"table count past the stream", Patched(shape, head + 4, 0x40000000)},
        {"negative table count", Patched(shape, head + 4, -5)},
        {"node count past the stream", Patched(shape, head + 12, 0x7FFFFFFF)},
        {"index past the table", Patched(shape, shape.size() - 4, 1)},
        {"negative index", Patched(shape, shape.size() - 4, -1)},
        {"text length below -1", Patched(text, textAt, -2)},
        {"text length past the stream", Patched(text, textAt, 0x7FFFFFFE)},
        {"name length negative", Patched(text, textAt + 12, -1)},
        {"name length past the stream", Patched(text, textAt + 12, 0x7FFFFFF0)},
        {"top object not a scene", Patched(shape, 4, RZT2D_OBJECT_SHAPE)},
        {"unknown child type", Patched(text, head + 8 + 4, 9)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.bytes), nullptr) << c.name;
        // A failed read must also give back the objects it had finished before it met the bad
        // word.
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << c.name;
        rztest::TakeError();
    }
    // The unpatched streams read: the failures above come from the patches.
    for (const Bytes *b : {&shape, &text}) {
        Rzt2dObject *ok = Read(*b);
        EXPECT_NE(ok, nullptr);
        Rzt2dSceneDestroy(ok);
    }
}

// Failing each allocation in turn (a small local sweep): every read either
// succeeds or fails with the out-of-memory error, leaving nothing.
TEST_F(SceneTest, OutOfMemoryAnywhereFailsCleanly) {
    const Bytes good = Everything();
    // One full read fills the pools first; blocks they keep would otherwise look like leaks
    // against the count taken below.
    Rzt2dSceneDestroy(Read(good));
    rztest::TakeError();
    const long live = rztest::Allocator().liveBlocks;
    Rzt2dObject *scene = nullptr;
    long k = 0;
    // Each turn lets one more allocation succeed, until the read has as many as it needs. The
    // limit of 2000 ends the loop if it never does.
    for (; !scene && k < 2000; ++k) {
        scene = Read(good, k);
        // Taken on every turn, so that the code checked belongs to this read and not to an earlier
        // one.
        const RzErrorInfo error = rztest::TakeError();
        if (!scene) {
            EXPECT_EQ(static_cast<RzUInt32>(error.code), RZ_ERR_NO_MEMORY) << k;
            EXPECT_EQ(rztest::Allocator().liveBlocks, live) << k;
        }
    }
    ASSERT_NE(scene, nullptr);
    // The loop adds one more after the successful turn, so passing means at least ten different
    // allocations were made to fail.
    EXPECT_GT(k, 10);
    Rzt2dSceneDestroy(scene);
}

}  // namespace
