// 2D brushes: creation and colours, the brush chunk on good and corrupt
// streams, immediate strokes (vertices, batching, textures) and the stroke
// and fill geometry painters.
#include <cmath>
#include <vector>

#include "babintex.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "bageomet.h"
#include "bamateri.h"
#include "fxchunk.h"
#include "plcore/babinary.h"
#include "t2dtest.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using t2dtest::Im3dDraws;
using t2dtest::Outline;
using t2dtest::RenderStates;
using t2dtest::Toolkit2dDrawTest;

// With all four bytes at 255 this is opaque white whatever the order of the channels in the word.
const RzUInt32 kWhite = 0xFFFFFFFFu;

// The fixture owns the brush and the dictionary through members, so they are released even when an
// ASSERT leaves a test early. A test that frees one of them itself must set the member back to
// null, or TearDown frees it a second time.
class BrushTest : public Toolkit2dDrawTest {
protected:
    void TearDown() override {
        // The toolkit teardown in the base class runs last, after the objects that were created on
        // top of it are gone.
        if (brush) Rzt2dBrushDestroy(brush);
        if (dictionary) RzTextureDictionaryDelete(dictionary);
        Toolkit2dDrawTest::TearDown();
    }

    // The stream is opened on the member block, because a local descriptor would end with this
    // call. It points into the caller's vector, which must stay alive and unresized until the
    // stream is closed. A second call overwrites block, so one stream is open at a time.
    RzByteStream *Open(Bytes &bytes) {
        block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        return RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    }

    // A brush chunk body: the 24 values, flags, half width, texture present.
    static Body BrushBody(RzInt32 version, const std::vector<RzReal> &values, RzUInt32 flags, RzReal halfWidth,
                          RzInt32 texturePresent) {
        // With 24 values the body is 4 + 96 + 12 = 112 bytes, which is why truncating to 111 makes
        // the short-body case. The number of values is not checked here.
        Body b;
        b.i32(version);
        for (RzReal v : values) b.f32(v);
        return b.u32(flags).f32(halfWidth).i32(texturePresent);
    }

    // A texture of the size named "brushtex" in a current dictionary, and its
    // chunk.
    Bytes TextureChunk(RzInt32 width, RzInt32 height) {
        // The dictionary is made current and keeps the texture, so a brush read later can share
        // this texture: the texture test expects two references on it.
        dictionary = RzTextureDictionaryNew();
        RzTextureDictionaryMakeCurrent(dictionary);
        RzNamedTexture *texture = RzNamedTextureNew(RzDeviceRasterNew(width, height, 32, 0x0504));
        EXPECT_NE(texture, nullptr);
        // ASSERT macros return void and cannot be used in a function with a result, so a failure
        // is recorded by EXPECT and an empty chunk is returned.
        if (!texture) return {};
        RzNamedTextureSetName(texture, "brushtex");
        // Filter 2 sits in the low byte, U addressing 1 in bits 8 to 11 and V addressing 1 in bits
        // 12 to 15. Name and filter word are both set before the chunk is written below.
        texture->filterAddressing = 0x1102;
        RzTextureDictionaryInsert(dictionary, texture);
        return rzfix::Written([&](RzByteStream *s) { return RzNamedTextureChunkWrite(texture, s) != nullptr; });
    }

    RzMemoryStreamResult block{};
    // Null means that TearDown has nothing to destroy; the same goes for the dictionary.
    Rzt2dBrush *brush = nullptr;
    RzTextureDictionary *dictionary = nullptr;
};

// 24 values: colour A, uv A, colour delta A, uv delta A, then the same for B.
std::vector<RzReal> Uniform(RzReal r, RzReal g, RzReal b, RzReal a) {
    // Edge A fills indices 0 to 11 and edge B 12 to 23. Within an edge the colour is at offset 0,
    // the uv at 4, the colour delta at 6 and the uv delta at 10. Zero deltas and equal colours on
    // both edges mean no gradient.
    return {r, g, b, a, 0, 0, 0, 0, 0, 0, 0, 0, r, g, b, a, 0, 0, 0, 0, 0, 0, 0, 0};
}

TEST_F(BrushTest, FreshBrushStrokesOpaqueWhiteOneUnitAcross) {
    brush = Rzt2dBrushCreate();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->flags, 0u);
    EXPECT_EQ(brush->halfWidth, 0.5f);
    EXPECT_EQ(brush->refCount, 1);
    Rzt2dPath *path = Outline({{0, 0}, {2, 0}}, false);
    EXPECT_EQ(Rzt2dPathStroke(path, brush), path);
    ASSERT_EQ(Im3dDraws().size(), 1u);
    const t2dtest::Im3dDraw &draw = Im3dDraws()[0];
    EXPECT_EQ(draw.primitiveType, RZ_PRIMITIVE_TRIANGLE_STRIP);
    EXPECT_EQ(draw.flags & RZ_IM3D_TEXTURED, 0u);
    ASSERT_EQ(draw.vertices.size(), 4u);
    // Normals point down (0, −1): edge A lies above the line, edge B below.
    const RzReal expected[4][2] = {{0, 0.5f}, {0, -0.5f}, {2, 0.5f}, {2, -0.5f}};
    // The strip holds two vertices for each path vertex, edge A first, so indices 0 and 1 belong
    // to x = 0 and 2 and 3 to x = 2.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(draw.vertices[i].position.x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(draw.vertices[i].position.y, expected[i][1], 1e-3f) << i;
        EXPECT_EQ(draw.vertices[i].position.z, Rzt2dLayerDepth);
        EXPECT_EQ(draw.vertices[i].colour, kWhite);
    }
    // Without a texture the raster state is cleared.
    ASSERT_EQ(RenderStates().size(), 1u);
    // With no texture the binding stops after clearing the raster, so neither filter nor
    // addressing is set and one state change is recorded.
    EXPECT_EQ(RenderStates()[0], (std::pair<RzInt32, RzUIntPtr>(1, 0)));
    Rzt2dPathDestroy(path);
}

TEST_F(BrushTest, ColoursFollowTheCornersAlongTheStroke) {
    brush = Rzt2dBrushCreate();
    const RzRGBA c1 = {0, 0, 0, 255}, c2 = {200, 0, 0, 255}, c3 = {0, 100, 0, 255}, c4 = {0, 0, 50, 128};
    Rzt2dBrushSetRGBA(brush, &c1, &c2, &c3, &c4);
    EXPECT_EQ(brush->flags & RZT2D_BRUSH_GRADIENT, RZT2D_BRUSH_GRADIENT);
    // The segments are 1 and 3 long, so the running lengths 0, 1 and 4 over the total 4 give
    // uneven parameters. This tells interpolation by length from interpolation by vertex index.
    Rzt2dPath *path = Outline({{0, 0}, {1, 0}, {4, 0}}, false);
    Rzt2dPathStroke(path, brush);
    ASSERT_EQ(Im3dDraws().size(), 1u);
    const std::vector<RzImmediateVertex> &v = Im3dDraws()[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    // Edge A from c4 to c3, edge B from c1 to c2; t = 0, 1/4, 1.
    EXPECT_EQ(v[0].colour, 0x80000032u);
    EXPECT_EQ(v[1].colour, 0xFF000000u);
    EXPECT_EQ(v[2].colour, 0x9F001925u);  // a 128 + 127/4, g 100/4, b 50 − 50/4, truncated
    // Edge B at t = 1/4 has red 200/4 = 50, which is 0x32.
    EXPECT_EQ(v[3].colour, 0xFF320000u);
    EXPECT_EQ(v[4].colour, 0xFF006400u);
    EXPECT_EQ(v[5].colour, 0xFFC80000u);

    // Four equal colours: no gradient, the packed colour everywhere.
    Im3dDraws().clear();
    const RzRGBA same = {10, 20, 30, 40};
    Rzt2dBrushSetRGBA(brush, &same, &same, &same, &same);
    EXPECT_EQ(brush->flags & RZT2D_BRUSH_GRADIENT, 0u);
    Rzt2dPathStroke(path, brush);
    ASSERT_EQ(Im3dDraws().size(), 1u);
    // The word is packed as alpha, red, green, blue: 40, 10, 20, 30 become 28, 0A, 14, 1E.
    for (const RzImmediateVertex &x : Im3dDraws()[0].vertices) EXPECT_EQ(x.colour, 0x280A141Eu);
    Rzt2dPathDestroy(path);
}

TEST_F(BrushTest, LongStrokeDrawsJoinedStripsOfAtMost254) {
    brush = Rzt2dBrushCreate();
    Rzt2dPath *path = Rzt2dPathCreate();
    Rzt2dPathMoveto(path, 0, 0);
    // Together with the starting point this makes 200 path vertices, 400 strip vertices before any
    // are repeated.
    for (int i = 1; i < 200; ++i) Rzt2dPathLineto(path, static_cast<RzReal>(i), 0);
    Rzt2dPathStroke(path, brush);
    ASSERT_EQ(Im3dDraws().size(), 2u);
    EXPECT_EQ(Im3dDraws()[0].vertices.size(), 254u);
    // The first batch takes path vertices 0 to 126, 127 pairs. The second repeats 126 and adds 127
    // to 199, so 74 pairs or 148 vertices.
    ASSERT_EQ(Im3dDraws()[1].vertices.size(), 148u);
    // The second strip starts again at path vertex 126.
    EXPECT_NEAR(Im3dDraws()[0].vertices[252].position.x, 126, 1e-3f);
    // Index 252 of the first strip and index 0 of the second are both edge A of path vertex 126; a
    // gap would show if they differed.
    EXPECT_NEAR(Im3dDraws()[1].vertices[0].position.x, 126, 1e-3f);
    EXPECT_NEAR(Im3dDraws()[1].vertices[147].position.x, 199, 1e-3f);
    Rzt2dPathDestroy(path);
}

TEST_F(BrushTest, CurvedSubPathsAreFlattenedFirst) {
    brush = Rzt2dBrushCreate();
    Rzt2dPath *path = Rzt2dPathCreate();
    Rzt2dPathMoveto(path, 0, 0);
    Rzt2dPathCurveto(path, 0, 1, 1, 1, 1, 0);
    Rzt2dPathStroke(path, brush);
    ASSERT_EQ(Im3dDraws().size(), 1u);
    const std::vector<RzImmediateVertex> &v = Im3dDraws()[0].vertices;
    // More than 8 strip vertices means at least five path vertices, so the curve was split and not
    // drawn as one chord.
    EXPECT_GT(v.size(), 8u);
    // Ends in the curve's end point, on both sides of the outline.
    EXPECT_NEAR((v[v.size() - 1].position.x + v[v.size() - 2].position.x) / 2, 1, 1e-3f);
    // Both edges are offset by the same half width in opposite directions, so the mean of the last
    // pair is the path point itself, whatever its normal.
    EXPECT_NEAR((v[v.size() - 1].position.y + v[v.size() - 2].position.y) / 2, 0, 1e-3f);
    Rzt2dPathDestroy(path);
}

TEST_F(BrushTest, BrushChunkReading) {
    std::vector<RzReal> gradient = Uniform(255, 0, 0, 255);
    // Edge A now runs from red 255 to 0 while edge B stays red, so the values describe a gradient
    // although the case stores the flag as 0.
    gradient[6] = -255;  // colour delta A red
    struct Case {
        const char *what;
        Bytes bytes;
        // When this is false the reader must return null, and flags and packed are not compared.
        bool ok;
        RzUInt32 flags;
        RzUInt32 packed;  // r, g, b, a in bytes 0..3
    } cases[] = {
        {"uniform, stored gradient bit dropped", BrushBody(1, Uniform(255, 128, 0, 255), 1, 2, 0).bytes, true, 0,
         0xFF0080FFu},
        {"gradient bit recomputed", BrushBody(1, gradient, 0, 2, 0).bytes, true, 1, 0xFF0000FFu},
        {"textured bit kept as stored", BrushBody(1, Uniform(1, 2, 3, 4), 2, 2, 0).bytes, true, 2, 0x04030201u},
        {"wrong version", BrushBody(2, Uniform(1, 2, 3, 4), 0, 2, 0).bytes, false, 0, 0},
        {"short body", BrushBody(1, Uniform(1, 2, 3, 4), 0, 2, 0).truncate(111).bytes, false, 0, 0},
        {"texture chunk missing", BrushBody(1, Uniform(1, 2, 3, 4), 0, 2, 1).bytes, false, 0, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rzt2dBrush *b = Rzt2dBrushCreate();
        RzByteStream *stream = Open(c.bytes);
        Rzt2dBrush *read = Rzt2dBrushReadStream(b, stream);
        RzByteStreamClose(stream, nullptr);
        if (c.ok) {
            ASSERT_EQ(read, b);
            EXPECT_EQ(b->flags, c.flags);
            // The alpha byte is cast before its shift because 255 << 24 does not fit a signed int.
            // For colour 1, 2, 3, 4 the word is 0x04030201.
            const RzUInt32 packed = b->packed.red | b->packed.green << 8 | b->packed.blue << 16 |
                                    static_cast<RzUInt32>(b->packed.alpha) << 24;
            EXPECT_EQ(packed, c.packed);
            EXPECT_EQ(b->halfWidth, 2.0f);
            EXPECT_EQ(b->texture, nullptr);
        } else {
            EXPECT_EQ(read, nullptr);
        }
        // The caller still owns the brush after a failed read, so it is destroyed in both
        // outcomes.
        Rzt2dBrushDestroy(b);
    }
}

TEST_F(BrushTest, BrushTexturesClampUnlessPowersOfTwo) {
    struct Case {
        RzInt32 width, height;
        // Width 100 is not a power of two, so both addressing digits change from the stored 1 to
        // 3; 64 by 64 keeps 0x1102. The filter digit 2 stays in both cases.
        RzUInt32 filterAddressing;
    } cases[] = {{100, 64, 0x3302}, {64, 64, 0x1102}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The stored flags are 0 and the last value announces a texture, whose chunk must follow
        // the body directly.
        Bytes bytes = BrushBody(1, Uniform(1, 2, 3, 4), 0, 0.5f, 1).bytes;
        Bytes texture = TextureChunk(c.width, c.height);
        bytes.insert(bytes.end(), texture.begin(), texture.end());
        brush = Rzt2dBrushCreate();
        RzByteStream *stream = Open(bytes);
        ASSERT_EQ(Rzt2dBrushReadStream(brush, stream), brush);
        RzByteStreamClose(stream, nullptr);
        ASSERT_NE(brush->texture, nullptr);
        EXPECT_EQ(brush->texture->filterAddressing, c.filterAddressing);
        // The textured bit comes from the texture that was read, since the body stored no flags.
        EXPECT_EQ(brush->flags & RZT2D_BRUSH_TEXTURED, RZT2D_BRUSH_TEXTURED);
        // One reference is the dictionary's and one the brush's.
        EXPECT_EQ(brush->texture->refCount, 2);

        // A textured stroke binds the raster, its filter and its addressing.
        RenderStates().clear();
        Rzt2dPath *path = Outline({{0, 0}, {1, 0}}, false);
        Rzt2dPathStroke(path, brush);
        Rzt2dPathDestroy(path);
        ASSERT_EQ(Im3dDraws().size(), 1u);
        EXPECT_EQ(Im3dDraws()[0].flags & RZ_IM3D_TEXTURED, RZ_IM3D_TEXTURED);
        using State = std::pair<RzInt32, RzUIntPtr>;
        // The order is that of the binding: raster, filter, addressing. U and V agree in both
        // cases, so their common digit is passed on, 3 for the first texture and 1 for the second.
        const std::vector<State> expected = {{1, reinterpret_cast<RzUIntPtr>(brush->texture->raster)},
                                             {9, 2},
                                             {2, c.filterAddressing >> 8 & 0xF}};
        EXPECT_EQ(RenderStates(), expected);
        Im3dDraws().clear();
        Rzt2dBrushDestroy(brush);
        // The next round builds its own brush and dictionary. Clearing the members also keeps
        // TearDown from destroying these again.
        brush = nullptr;
        RzTextureDictionaryDelete(dictionary);
        dictionary = nullptr;
    }
}

// A closed unit square (5 vertices) made a ring of one.
struct Ring {
    Rzt2dPath *path = Outline({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, true);
    // A path that is its own successor is visited once: the walk starts at next, which is the ring
    // itself, and stops there.
    Ring() { path->next = path; }
    ~Ring() {
        // The link to itself is undone first, so the path is destroyed as the null-terminated
        // chain it was before.
        path->next = nullptr;
        Rzt2dPathDestroy(path);
    }
};

TEST_F(BrushTest, SquareFillsAndStrokesIntoOneGeometryWithOneMaterial) {
    brush = Rzt2dBrushCreate();
    const RzRGBA c1 = {0, 0, 0, 255}, c2 = {200, 0, 0, 255}, c3 = {0, 100, 0, 255}, c4 = {0, 0, 50, 255};
    Rzt2dBrushSetRGBA(brush, &c1, &c2, &c3, &c4);
    Ring ring;
    // The sizes are exact. The fill needs 5 vertices and 2 triangles; the stroke needs 2 · 5 = 10
    // vertices and 2 · 5 − 2 = 8 triangles.
    RzPolyGeometry *geometry = RzPolyGeometryNew(15, 10, 0x6F);
    ASSERT_NE(geometry, nullptr);
    RzInt32 vertexBase = 0, triangleBase = 0;
    EXPECT_EQ(Rzt2dPathFillToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), ring.path);
    EXPECT_EQ(vertexBase, 5);
    EXPECT_EQ(triangleBase, 2);
    // The bases advanced by the fill are passed on, so the stroke writes behind it, from vertex 5
    // and triangle 2.
    EXPECT_EQ(Rzt2dPathStrokeToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), ring.path);
    EXPECT_EQ(vertexBase, 15);
    EXPECT_EQ(triangleBase, 10);

    // Fill colours are bilinear over the box: corner (2, 1) is s = t = 1, c3.
    const RzRGBA &corner = geometry->prelit[2];
    EXPECT_EQ(corner.red, 0);
    EXPECT_EQ(corner.green, 100);
    EXPECT_EQ(corner.alpha, 255);
    EXPECT_EQ(geometry->prelit[1].red, 200);  // (2, 0): s = 1, t = 0, c2
    // The fill's two triangles cover the square's area.
    RzReal area = 0;
    const RzV3d *p = geometry->morphTargets[0].positions;
    for (int k = 0; k < 2; ++k) {
        const RzUInt16 *i = geometry->triangles[k].vertex;
        EXPECT_LT(i[0], 5);
        // Half the absolute cross product is a triangle's area, so the winding does not matter;
        // the 2 by 1 box must add up to 2.
        area += std::fabs((p[i[1]].x - p[i[0]].x) * (p[i[2]].y - p[i[0]].y) -
                          (p[i[2]].x - p[i[0]].x) * (p[i[1]].y - p[i[0]].y)) / 2;
    }
    EXPECT_NEAR(area, 2, 1e-4f);
    // Stroke triangles from vertex base 5: (5, 6, 7) and (6, 8, 7).
    const RzUInt16 *t = geometry->triangles[2].vertex;
    EXPECT_EQ(t[0], 5);
    EXPECT_EQ(t[1], 6);
    EXPECT_EQ(t[2], 7);
    t = geometry->triangles[3].vertex;
    EXPECT_EQ(t[0], 6);
    // The second triangle of each step takes its corners as b + 1, b + 3, b + 2, which gives it
    // the same winding as the first.
    EXPECT_EQ(t[1], 8);
    EXPECT_EQ(t[2], 7);
    // One material for both painters, white because of the gradient, held by
    // the geometry only.
    ASSERT_EQ(geometry->materials.count, 1);
    RzSurfaceMaterial *material = geometry->materials.materials[0];
    EXPECT_EQ(brush->material, material);
    EXPECT_EQ(material->colour.red, 255);
    // Each painter dropped its own reference when done, and the pointer cached in the brush is not
    // counted, which leaves the geometry's one.
    EXPECT_EQ(material->refCount, 1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(geometry->triangles[k].materialIndex, 0) << k;
    RzPolyGeometryRelease(geometry);
}

TEST_F(BrushTest, GeometryPaintersRefuseWhatDoesNotFit) {
    brush = Rzt2dBrushCreate();
    Ring ring;
    // There is room for the stroke's 8 triangles but for one vertex less than its 10, so the
    // vertex count alone causes the refusal.
    RzPolyGeometry *geometry = RzPolyGeometryNew(9, 8, 0x6F);
    RzInt32 vertexBase = 0, triangleBase = 0;
    EXPECT_EQ(Rzt2dPathStrokeToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), nullptr);
    EXPECT_EQ(vertexBase, 0);
    // No geometry took the material: the brush holds none.
    EXPECT_EQ(brush->material, nullptr);
    vertexBase = 5;
    // From base 5 the fill would need 10 vertices where 9 exist.
    EXPECT_EQ(Rzt2dPathFillToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), nullptr);
    EXPECT_EQ(vertexBase, 5);
    RzPolyGeometryRelease(geometry);
}

TEST_F(BrushTest, FillFailsWhenTheIndexScratchCannotGrow) {
    brush = Rzt2dBrushCreate();
    Ring ring;
    // A stroke first, so that the brush's material exists and the fill's
    // first allocation is its index scratch.
    RzPolyGeometry *stroked = RzPolyGeometryNew(10, 8, 0x6F);
    RzInt32 vertexBase = 0, triangleBase = 0;
    ASSERT_EQ(Rzt2dPathStrokeToGeometry(ring.path, brush, stroked, &vertexBase, &triangleBase), ring.path);
    RzPolyGeometry *geometry = RzPolyGeometryNew(5, 2, 0x6F);
    vertexBase = triangleBase = 0;
    // The count of calls so far is the index of the next allocation, so failure starts with the
    // fill's first one.
    rztest::Allocator().failAt = rztest::Allocator().totalCalls;
    rztest::Allocator().failAll = true;
    EXPECT_EQ(Rzt2dPathFillToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), nullptr);
    // Failure is switched off before the checks and the retry, which need a working allocator.
    rztest::Allocator().failAt = -1;
    rztest::Allocator().failAll = false;
    rztest::TakeError();
    EXPECT_EQ(triangleBase, 0);
    // The stroked geometry still holds a reference, so the failed fill does not make the brush
    // forget its material.
    EXPECT_NE(brush->material, nullptr);
    // The same brush, geometry and bases work on the second attempt, which shows that the failure
    // left nothing half advanced.
    EXPECT_EQ(Rzt2dPathFillToGeometry(ring.path, brush, geometry, &vertexBase, &triangleBase), ring.path);
    EXPECT_EQ(triangleBase, 2);
    RzPolyGeometryRelease(geometry);
    RzPolyGeometryRelease(stroked);
}

}  // namespace
