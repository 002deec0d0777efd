// Golden inputs: clumps (frame list, geometry with its material list, atomic,
// light) and worlds written out byte by byte here from the chunk layouts,
// never by a writer of the engine or of the fixtures, and read with exact
// expected values. A layout error that a reader shares with a writer passes
// every round trip; it cannot pass these.
#include <cstring>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "babinwor.h"
#include "basector.h"
#include "baworld.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using Bytes = std::vector<RzUInt8>;

// Little-endian words and floats, and chunks whose length is their body's.
struct Golden {
    Bytes b;
    Golden &u8(RzUInt8 v) {
        b.push_back(v);
        return *this;
    }
    Golden &u16(RzUInt32 v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Golden &u32(RzUInt32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Golden &f32(float v) {
        RzUInt32 w;
        std::memcpy(&w, &v, 4);
        return u32(w);
    }
    Golden &chunk(RzUInt32 type, const Golden &body) {
        u32(type).u32(static_cast<RzUInt32>(body.b.size())).u32(0x1803FFFFu);  // version 0x36003, build 0xFFFF
        b.insert(b.end(), body.b.begin(), body.b.end());
        return *this;
    }
};

const Golden kNone;  // an empty body (an extension chunk without plug-in data)

// A geometry of three vertices and one triangle with every per-vertex array:
// flags positions 0x02, one texture set 0x04, prelit 0x08, normals 0x10, set
// count 1 in bits 16-23; one material.
Golden GeometryChunk() {
    Golden s;
    s.u32(0x0001001Eu).u32(1).u32(3).u32(1);  // flags, triangles, vertices, morph targets
    s.u8(255).u8(0).u8(0).u8(255).u8(0).u8(255).u8(0).u8(255).u8(0).u8(0).u8(255).u8(128);  // prelit RGBA
    s.f32(0).f32(0).f32(1).f32(0).f32(0).f32(1);  // (u, v) per vertex
    // Triangle (0, 1, 2), material 0, as index 2, index 1, material, index 3.
    s.u16(1).u16(0).u16(0).u16(2);
    s.f32(0.5f).f32(0.5f).f32(0).f32(1.0f).u32(1).u32(1);  // sphere, has positions, has normals
    s.f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    s.f32(0).f32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).f32(1);

    Golden materialStruct;
    materialStruct.u32(0).u8(10).u8(20).u8(30).u8(40).u32(0).u32(0);  // flags, colour, unused, not textured
    materialStruct.f32(0.25f).f32(0.5f).f32(0.75f);                   // ambient, specular, diffuse
    Golden material;
    material.chunk(rzID_STRUCTBLOCK, materialStruct).chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden listStruct;
    listStruct.u32(1).u32(0xFFFFFFFFu);  // one entry, read from the next material chunk
    Golden list;
    list.chunk(rzID_STRUCTBLOCK, listStruct).chunk(rzID_SURFACEMATERIAL, material);

    Golden body;
    body.chunk(rzID_STRUCTBLOCK, s).chunk(rzID_SURFACELIST, list).chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden geometry;
    return geometry.chunk(rzID_POLYGEOMETRY, body);
}

void ExpectGoldenGeometry(const RzPolyGeometry *g) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, 0x1Eu);
    EXPECT_EQ(g->triangleCount, 1);
    EXPECT_EQ(g->vertexCount, 3);
    EXPECT_EQ(g->morphTargetCount, 1);
    EXPECT_EQ(g->texCoordSetCount, 1);
    ASSERT_NE(g->prelit, nullptr);
    EXPECT_EQ(g->prelit[0].red, 255);
    EXPECT_EQ(g->prelit[1].green, 255);
    EXPECT_EQ(g->prelit[2].blue, 255);
    EXPECT_EQ(g->prelit[2].alpha, 128);
    EXPECT_EQ(g->prelit[0].alpha, 255);
    ASSERT_NE(g->texCoords[0], nullptr);
    EXPECT_EQ(g->texCoords[0][1].u, 1.0f);
    EXPECT_EQ(g->texCoords[0][1].v, 0.0f);
    EXPECT_EQ(g->texCoords[0][2].v, 1.0f);
    EXPECT_EQ(g->triangles[0].vertex[0], 0);
    EXPECT_EQ(g->triangles[0].vertex[1], 1);
    EXPECT_EQ(g->triangles[0].vertex[2], 2);
    EXPECT_EQ(g->triangles[0].materialIndex, 0);
    const RzMorphShape &t = g->morphTargets[0];
    EXPECT_EQ(t.sphere.centre.x, 0.5f);
    EXPECT_EQ(t.sphere.centre.y, 0.5f);
    EXPECT_EQ(t.sphere.radius, 1.0f);
    ASSERT_NE(t.positions, nullptr);
    ASSERT_NE(t.normals, nullptr);
    EXPECT_EQ(t.positions[1].x, 1.0f);
    EXPECT_EQ(t.positions[2].y, 1.0f);
    EXPECT_EQ(t.positions[2].x, 0.0f);
    EXPECT_EQ(t.normals[0].z, 1.0f);
    EXPECT_EQ(t.normals[2].z, 1.0f);
    ASSERT_EQ(g->materials.count, 1);
    const RzSurfaceMaterial *m = g->materials.materials[0];
    EXPECT_EQ(m->colour.red, 10);
    EXPECT_EQ(m->colour.green, 20);
    EXPECT_EQ(m->colour.blue, 30);
    EXPECT_EQ(m->colour.alpha, 40);
    EXPECT_EQ(m->texture, nullptr);
    EXPECT_EQ(m->lighting.ambient, 0.25f);
    EXPECT_EQ(m->lighting.specular, 0.5f);
    EXPECT_EQ(m->lighting.diffuse, 0.75f);
    EXPECT_NE(g->meshSet, nullptr);
}

using GoldenTest = wtest::WorldTest;

TEST_F(GoldenTest, GeometryChunk) {
    RzPolyGeometry *g = static_cast<RzPolyGeometry *>(
        wtest::ReadChunk(GeometryChunk().b, rzID_POLYGEOMETRY, [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzPolyGeometryChunkReadBody(s, length));
        }));
    ExpectGoldenGeometry(g);
    if (g) RzPolyGeometryRelease(g);
}

// A clump of two frames (the second a child of the first), the geometry
// above in its geometry list, one atomic on frame 1 and one point light on
// frame 0.
TEST_F(GoldenTest, ClumpWithFramesGeometryAtomicAndLight) {
    Golden clumpStruct;
    clumpStruct.u32(1).u32(1).u32(0);  // atomics, lights, cameras

    Golden frames;
    frames.u32(2);
    // Frame 0: identity rotation at (1, 2, 3), a root.
    frames.f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(1).f32(2).f32(3);
    frames.u32(0xFFFFFFFFu).u32(0xDEADBEEFu);
    // Frame 1: a quarter turn about z (right = +y, up = -x) at (0, 0, 4), child of 0.
    frames.f32(0).f32(1).f32(0).f32(-1).f32(0).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(4);
    frames.u32(0).u32(0);
    Golden frameList;
    frameList.chunk(rzID_STRUCTBLOCK, frames).chunk(RZ_CHUNK_EXTENSION, kNone).chunk(RZ_CHUNK_EXTENSION, kNone);

    Golden geometryCount;
    geometryCount.u32(1);
    Golden geometryList;
    geometryList.chunk(rzID_STRUCTBLOCK, geometryCount);
    const Golden geometry = GeometryChunk();
    geometryList.b.insert(geometryList.b.end(), geometry.b.begin(), geometry.b.end());

    Golden atomicStruct;
    atomicStruct.u32(1).u32(0).u32(0x05).u32(0);  // frame 1, geometry 0, flags, unused
    Golden atomic;
    atomic.chunk(rzID_STRUCTBLOCK, atomicStruct).chunk(RZ_CHUNK_EXTENSION, kNone);

    Golden lightFrame;
    lightFrame.u32(0);
    Golden lightStruct;
    // Radius, red, green, blue, minus the cone's cosine, flags (u16), kind (u16).
    lightStruct.f32(2.5f).f32(0.5f).f32(0.25f).f32(1.0f).f32(0.0f).u16(0x02).u16(RZ_LIGHT_POINT);
    Golden light;
    light.chunk(rzID_STRUCTBLOCK, lightStruct).chunk(RZ_CHUNK_EXTENSION, kNone);

    Golden body;
    body.chunk(rzID_STRUCTBLOCK, clumpStruct)
        .chunk(RZ_CHUNK_FRAME_LIST, frameList)
        .chunk(rzID_GEOMETRYARRAY, geometryList)
        .chunk(rzID_ATOMIC, atomic)
        .chunk(rzID_STRUCTBLOCK, lightFrame)
        .chunk(rzID_LIGHTSOURCE, light)
        .chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden clumpChunk;
    clumpChunk.chunk(rzID_CLUMP, body);

    RzClumpModel *clump =
        static_cast<RzClumpModel *>(wtest::ReadChunk(clumpChunk.b, rzID_CLUMP, [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzClumpModelChunkReadBody(s, length));
        }));
    ASSERT_NE(clump, nullptr);
    RzFrame *root = RzClumpModelFrame(clump);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->modelling.pos.x, 1.0f);
    EXPECT_EQ(root->modelling.pos.y, 2.0f);
    EXPECT_EQ(root->modelling.pos.z, 3.0f);
    RzFrame *child = root->child;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->next, nullptr);
    EXPECT_EQ(child->modelling.right.y, 1.0f);
    EXPECT_EQ(child->modelling.up.x, -1.0f);
    EXPECT_EQ(child->modelling.pos.z, 4.0f);

    ASSERT_EQ(RzClumpModelCountAtomics(clump), 1);
    RzDrawableAtomic *a = nullptr;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) {
            *static_cast<RzDrawableAtomic **>(data) = atomic;
            return atomic;
        },
        &a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RzDrawableAtomicFrame(a), child);
    EXPECT_EQ(a->object.object.flags, 0x05);
    ExpectGoldenGeometry(a->geometry);
    EXPECT_EQ(a->geometry->refCount, 1);  // the atomic's; the reader dropped its own

    RzLightSource *l = nullptr;
    RzClumpModelEachLight(
        clump,
        [](RzLightSource *light, void *data) {
            *static_cast<RzLightSource **>(data) = light;
            return light;
        },
        &l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(RzLightSourceKind(l), RZ_LIGHT_POINT);
    EXPECT_EQ(RzLightSourceFrame(l), root);
    EXPECT_EQ(l->radius, 2.5f);
    EXPECT_EQ(l->colour.red, 0.5f);
    EXPECT_EQ(l->colour.green, 0.25f);
    EXPECT_EQ(l->colour.blue, 1.0f);
    EXPECT_EQ(l->colour.alpha, 1.0f);
    EXPECT_EQ(l->object.object.flags, 0x02);
    RzClumpModelDelete(clump);
}

// An atomic chunk on its own: the struct (here 4 bytes longer than its
// 16-byte record, which the reader must step over), the geometry above
// inline, the extension chunk.
TEST_F(GoldenTest, AtomicOnItsOwnWithItsGeometryInline) {
    Golden atomicStruct;
    atomicStruct.u32(7).u32(3).u32(0x1204).u32(0).u32(0xAAAAAAAAu);  // frame, geometry (both unused), flags
    Golden body;
    body.chunk(rzID_STRUCTBLOCK, atomicStruct);
    const Golden geometry = GeometryChunk();
    body.b.insert(body.b.end(), geometry.b.begin(), geometry.b.end());
    body.chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden atomicChunk;
    atomicChunk.chunk(rzID_ATOMIC, body);

    RzUInt32 consumed = 0;
    RzDrawableAtomic *a = static_cast<RzDrawableAtomic *>(wtest::ReadChunk(
        atomicChunk.b, rzID_ATOMIC,
        [](RzByteStream *s, RzUInt32 length) { return static_cast<void *>(RzDrawableAtomicChunkReadBody(s, length)); },
        &consumed));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(consumed, atomicChunk.b.size());
    EXPECT_EQ(a->object.object.flags, 0x04);  // the low byte of the flags word
    EXPECT_EQ(RzDrawableAtomicFrame(a), nullptr);
    ExpectGoldenGeometry(a->geometry);
    EXPECT_EQ(a->geometry->refCount, 1);
    RzDrawableAtomicDelete(a);
}

// Light chunks on their own, as a table: the 24-byte struct (radius,
// colour, minus the cone's cosine, flags u16, kind u16), once exact and once
// 4 bytes longer; only the low bytes of flags and kind count.
TEST_F(GoldenTest, LightsOnTheirOwn) {
    struct Case {
        const char *what;
        float radius, red, green, blue, minusCos;
        RzUInt32 flags, kind;
        bool longer;
        RzUInt8 wantFlags, wantKind, wantPrivate;
    } cases[] = {
        {"grey spot", 12.0f, 0.5f, 0.5f, 0.5f, -0.5f, 0xFF03, 0x7781, false, 0x03, RZ_LIGHT_SPOT, RZ_LIGHT_PRIVATE_GREY},
        {"coloured directional, long struct", 0.0f, 0.5f, 0.4f, 0.5f, 0.0f, 0x01, RZ_LIGHT_DIRECTIONAL, true, 0x01,
         RZ_LIGHT_DIRECTIONAL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Golden lightStruct;
        lightStruct.f32(c.radius).f32(c.red).f32(c.green).f32(c.blue).f32(c.minusCos).u16(c.flags).u16(c.kind);
        if (c.longer) lightStruct.u32(0xBBBBBBBBu);
        Golden body;
        body.chunk(rzID_STRUCTBLOCK, lightStruct).chunk(RZ_CHUNK_EXTENSION, kNone);
        Golden lightChunk;
        lightChunk.chunk(rzID_LIGHTSOURCE, body);

        RzUInt32 consumed = 0;
        RzLightSource *l = static_cast<RzLightSource *>(wtest::ReadChunk(
            lightChunk.b, rzID_LIGHTSOURCE,
            [](RzByteStream *s, RzUInt32 length) { return static_cast<void *>(RzLightSourceChunkReadBody(s, length)); },
            &consumed));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(consumed, lightChunk.b.size());
        EXPECT_EQ(RzLightSourceKind(l), c.wantKind);
        EXPECT_EQ(l->object.object.flags, c.wantFlags);
        EXPECT_EQ(l->object.object.privateFlags & RZ_LIGHT_PRIVATE_GREY, c.wantPrivate);
        EXPECT_EQ(l->radius, c.radius);
        EXPECT_EQ(l->colour.red, c.red);
        EXPECT_EQ(l->colour.green, c.green);
        EXPECT_EQ(l->colour.blue, c.blue);
        EXPECT_EQ(l->colour.alpha, 1.0f);
        EXPECT_EQ(l->minusCosAngle, c.minusCos);
        EXPECT_EQ(RzLightSourceFrame(l), nullptr);
        RzLightSourceDelete(l);
    }
}

// A world split along x at 0 into two sectors of one triangle each: world
// flags prelit 0x08 and one texture set 0x04, an origin, a box, one material.
TEST_F(GoldenTest, WorldWithASplitAndTwoSectors) {
    Golden worldStruct;
    worldStruct.u32(0);                             // the root is a split node
    worldStruct.f32(-1).f32(-2).f32(-3);            // inverse origin
    worldStruct.u32(2).u32(6).u32(1).u32(2).u32(0);  // triangles, vertices, splits, sectors, must be 0
    worldStruct.u32(0x0C);                          // format flags
    worldStruct.f32(4).f32(4).f32(6).f32(-4).f32(-4).f32(4);  // box: maximum, then minimum

    Golden materialStruct;
    materialStruct.u32(0).u8(1).u8(2).u8(3).u8(4).u32(0).u32(0).f32(1).f32(1).f32(1);
    Golden material;
    material.chunk(rzID_STRUCTBLOCK, materialStruct).chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden listStruct;
    listStruct.u32(1).u32(0xFFFFFFFFu);
    Golden list;
    list.chunk(rzID_STRUCTBLOCK, listStruct).chunk(rzID_SURFACEMATERIAL, material);

    // A sector: the 44-byte record, then in the same struct body its
    // positions, prelit colours, texture coordinates and triangles.
    auto sector = [](float x0, float x1, RzUInt8 red) {
        Golden s;
        s.u32(0).u32(1).u32(3);                                // material base, triangles, vertices
        s.f32(x0).f32(-4).f32(5).f32(x1).f32(4).f32(5);        // geometry box: minimum, maximum
        s.u32(0x11111111u).u32(0x22222222u);                   // ignored
        s.f32(x0).f32(-4).f32(5).f32(x1).f32(-4).f32(5).f32(x0).f32(4).f32(5);
        for (int v = 0; v < 3; ++v) s.u8(red).u8(0).u8(static_cast<RzUInt8>(v)).u8(255);
        s.f32(0).f32(0).f32(1).f32(0).f32(0).f32(1);
        s.u16(0).u16(1).u16(2).u16(0);                         // vertices 0, 1, 2, material 0
        Golden body;
        body.chunk(rzID_STRUCTBLOCK, s).chunk(RZ_CHUNK_EXTENSION, kNone);
        Golden chunk;
        return chunk.chunk(rzID_BSPSECTOR, body);
    };
    Golden splitStruct;
    splitStruct.u32(0).f32(0.0f).u32(1).u32(1).f32(0.0f).f32(0.0f);  // axis x, value, both children sectors
    Golden splitBody;
    splitBody.chunk(rzID_STRUCTBLOCK, splitStruct);
    const Golden left = sector(-4, 0, 10), right = sector(0, 4, 20);
    splitBody.b.insert(splitBody.b.end(), left.b.begin(), left.b.end());
    splitBody.b.insert(splitBody.b.end(), right.b.begin(), right.b.end());

    Golden body;
    body.chunk(rzID_STRUCTBLOCK, worldStruct)
        .chunk(rzID_SURFACELIST, list)
        .chunk(rzID_BSPSPLIT, splitBody)
        .chunk(RZ_CHUNK_EXTENSION, kNone);
    Golden worldChunk;
    worldChunk.chunk(rzID_WORLD, body);

    RzBspWorld *world =
        static_cast<RzBspWorld *>(wtest::ReadChunk(worldChunk.b, rzID_WORLD, [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzBspWorldChunkReadBody(s, length));
        }));
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->flags & 0xFFu, 0x0Cu);
    EXPECT_EQ(world->texCoordSetCount, 1);
    EXPECT_EQ(world->origin.x, 1.0f);
    EXPECT_EQ(world->origin.y, 2.0f);
    EXPECT_EQ(world->origin.z, 3.0f);
    EXPECT_EQ(world->box.maximum.z, 6.0f);
    EXPECT_EQ(world->box.minimum.x, -4.0f);
    ASSERT_EQ(world->materials.count, 1);
    EXPECT_EQ(world->materials.materials[0]->colour.blue, 3);
    ASSERT_NE(world->root, nullptr);
    ASSERT_TRUE(RzBspNodeIsSplit(world->root));
    const RzBspSplit *split = RzBspNodeSplit(world->root);
    EXPECT_EQ(split->axis, 0);
    EXPECT_EQ(split->value, 0.0f);
    ASSERT_TRUE(RzBspNodeIsSector(split->left));
    ASSERT_TRUE(RzBspNodeIsSector(split->right));
    const RzBspSector *sectors[2] = {RzBspNodeSector(split->left), RzBspNodeSector(split->right)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const RzBspSector *s = sectors[i];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nodeKind, -1);
        EXPECT_EQ(s->vertexCount, 3);
        EXPECT_EQ(s->triangleCount, 1);
        EXPECT_EQ(s->materialBase, 0);
        EXPECT_EQ(s->geometryBox.minimum.x, i == 0 ? -4.0f : 0.0f);
        EXPECT_EQ(s->geometryBox.maximum.x, i == 0 ? 0.0f : 4.0f);
        EXPECT_EQ(s->geometryBox.maximum.y, 4.0f);
        EXPECT_EQ(s->positions[1].x, i == 0 ? 0.0f : 4.0f);
        EXPECT_EQ(s->positions[2].y, 4.0f);
        EXPECT_EQ(s->prelit[2].red, i == 0 ? 10 : 20);
        EXPECT_EQ(s->prelit[2].blue, 2);
        EXPECT_EQ(s->texCoords[0][1].u, 1.0f);
        EXPECT_EQ(s->texCoords[0][2].v, 1.0f);
        EXPECT_EQ(s->triangles[0].vertex[0], 0);
        EXPECT_EQ(s->triangles[0].vertex[1], 1);
        EXPECT_EQ(s->triangles[0].vertex[2], 2);
        EXPECT_EQ(s->triangles[0].materialIndex, 0);
        EXPECT_NE(s->meshSet, nullptr);
    }
    // The split hands each sector its side of the world box.
    EXPECT_EQ(sectors[0]->regionBox.maximum.x, 0.0f);
    EXPECT_EQ(sectors[0]->regionBox.minimum.x, -4.0f);
    EXPECT_EQ(sectors[1]->regionBox.minimum.x, 0.0f);
    EXPECT_EQ(sectors[1]->regionBox.maximum.x, 4.0f);
    RzBspWorldDelete(world);
}

}  // namespace
