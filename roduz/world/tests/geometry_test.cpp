// Geometries, morph targets and the geometry chunk.
#include <cmath>
#include <cstring>
#include <string>

#include "bageomet.h"
#include "bamateri.h"
#include "bamesh.h"
#include "batextur.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using rzfix::Chunk;
using wtest::ReadChunk;

// Adds nothing to the shared world fixture; it gives these tests a suite name of their own.
class GeometryTest : public wtest::WorldTest {};

// Hands the shared chunk helper the geometry id and a body reader. The helper works in void
// pointers, so the lambda casts the geometry on the way in and this function casts it back. The
// caller owns the result and must release it; a refused chunk gives null.
RzPolyGeometry *ReadGeometry(const Bytes &bytes, RzUInt32 *consumed = nullptr) {
    return static_cast<RzPolyGeometry *>(ReadChunk(
        bytes, rzID_POLYGEOMETRY,
        [](RzByteStream *s, RzUInt32 length) { return static_cast<void *>(RzPolyGeometryChunkReadBody(s, length)); },
        consumed));
}

// A geometry of the form, every array filled with values of its position.
struct Form {
    // Printed in failure messages, and also compared in ChunkRoundTrip to pick the row that gets
    // the extra sharing checks. Renaming that row here alone would skip them silently.
    const char *name;
    RzInt32 vertices;
    RzInt32 triangles;
    RzUInt32 flags;
    // The total, counting the target that a new geometry already has.
    RzInt32 morphTargets;
    // Materials of the array, by letter (A, B, ...); triangle i takes entry i % size.
    const char *materials;
    bool textured;  // material A has a texture
};

// Fills a geometry in the order the data depends on itself: targets before their vertices,
// materials before the triangles that index them, and the closing of the edit last, because the
// mesh set is built from both. The caller owns the result. Null means that creating or closing
// failed.
RzPolyGeometry *MakeGeometry(const Form &form) {
    RzPolyGeometry *g = RzPolyGeometryNew(form.vertices, form.triangles, form.flags);
    if (g == nullptr) {
        return nullptr;
    }
    // A new geometry comes with one target, so a form asking for 3 adds 2.
    if (form.morphTargets > 1) {
        RzMorphShapeAdd(g, form.morphTargets - 1);
    }
    for (RzInt32 m = 0; m < g->morphTargetCount; ++m) {
        RzMorphShape *t = &g->morphTargets[m];
        // A native geometry has no position array, so its loop body must not run.
        for (RzInt32 i = 0; t->positions != nullptr && i < g->vertexCount; ++i) {
            // The target number shifts x and sets z, so a mix-up of vertices or targets shows in
            // the comparison. Vertex 4 of target 1 becomes (2, 1, 0.5).
            t->positions[i] = RzV3d{static_cast<RzReal>(i % 3 + m), static_cast<RzReal>(i / 3), 0.5f * m};
            if (t->normals != nullptr) {
                t->normals[i] = RzV3d{0.0f, 1.0f, static_cast<RzReal>(m)};
            }
        }
        RzMorphShapeComputeSphere(t, &t->sphere);
        // Without positions there is nothing to derive a sphere from, so it gets a made-up one
        // with a radius that differs by target: 4 for the first, 5 for the second. After a round
        // trip this value can only have come from the stream.
        if (t->positions == nullptr) {
            t->sphere = RzBoundSphere{{1, 2, 3}, 4.0f + m};
        }
    }
    // Red holds the vertex number, so a shifted or reordered colour array compares unequal.
    for (RzInt32 i = 0; g->prelit != nullptr && i < g->vertexCount; ++i) {
        g->prelit[i] = RzRGBA{static_cast<RzUInt8>(i), 2, 3, 4};
    }
    // The first coordinate names the set and the second the vertex, which makes swapped sets as
    // visible as shifted vertices.
    for (RzInt32 s = 0; s < g->texCoordSetCount; ++s) {
        for (RzInt32 i = 0; i < g->vertexCount; ++i) {
            g->texCoords[s][i] = RzTexCoords{static_cast<RzReal>(s), static_cast<RzReal>(i)};
        }
    }
    // One material for each distinct letter, indexed by letter. The vector holds this function's
    // own reference to each until the release loop below.
    std::vector<RzSurfaceMaterial *> letters;
    for (const char *c = form.materials; *c != '\0'; ++c) {
        const std::size_t letter = static_cast<std::size_t>(*c - 'A');
        // A new letter pushes just one entry, so letters must make their first appearance in
        // alphabetical order. "AABA" creates A, reuses it, creates B and goes back to A; a string
        // starting with B would index past the vector.
        if (letter >= letters.size()) {
            RzSurfaceMaterial *m = RzSurfaceMaterialNew();
            // The colour carries the letter, so materials of two geometries can be matched
            // although their pointers differ.
            m->colour.red = static_cast<RzUInt8>(letter);
            if (letter == 0 && form.textured) {
                RzNamedTexture *texture = RzNamedTextureNew(nullptr);
                RzNamedTextureSetName(texture, "stone");
                RzSurfaceMaterialSetTexture(m, texture);
                // Drops the local reference; from here on the material keeps the texture.
                RzNamedTextureRelease(texture);
            }
            letters.push_back(m);
        }
        // Repeated letters are appended again, so "AABA" gives an array of four entries that name
        // two materials.
        RzMaterialArrayAppend(&g->materials, letters[letter]);
    }
    // The array holds its own references, so after this loop the geometry alone keeps the
    // materials alive.
    for (RzSurfaceMaterial *m : letters) {
        RzSurfaceMaterialRelease(m);
    }
    const RzInt32 materials = g->materials.count;
    for (RzInt32 i = 0; g->triangles != nullptr && i < g->triangleCount; ++i) {
        const RzInt32 v = g->vertexCount;
        // The modulo wraps corners back into range: with 4 vertices, triangle 3 gets 3, 0, 1. A
        // form without vertices must also have no triangles, or this would divide by zero.
        RzPolyTriangleSetCorners(g, &g->triangles[i], static_cast<RzUInt16>(i % v), static_cast<RzUInt16>((i + 1) % v),
                                 static_cast<RzUInt16>((i + 2) % v));
        // With "AABA" and 8 triangles, triangles 2 and 6 take entry 2, material B, and the other
        // six use A.
        g->triangles[i].materialIndex = materials > 0 ? static_cast<RzUInt16>(i % materials) : RZ_TRIANGLE_NO_MATERIAL;
    }
    // Closing builds the mesh set that ExpectSameMeshSets insists on.
    if (RzPolyGeometryCloseEdit(g) == nullptr) {
        RzPolyGeometryRelease(g);
        return nullptr;
    }
    return g;
}

// A failed ASSERT leaves just this helper, not the calling test. The mesh counts are asserted
// because the loop indexes both sets with the count of the first.
void ExpectSameMeshSets(const RzPolyGeometry *a, const RzPolyGeometry *b, const char *name) {
    ASSERT_NE(a->meshSet, nullptr) << name;
    ASSERT_NE(b->meshSet, nullptr) << name;
    ASSERT_EQ(a->meshSet->meshCount, b->meshSet->meshCount) << name;
    EXPECT_EQ(a->meshSet->flags, b->meshSet->flags) << name;
    EXPECT_EQ(a->meshSet->totalIndexCount, b->meshSet->totalIndexCount) << name;
    const RzMaterialMesh *ma = RzMeshSetMeshes(a->meshSet);
    const RzMaterialMesh *mb = RzMeshSetMeshes(b->meshSet);
    for (RzUInt32 i = 0; i < a->meshSet->meshCount; ++i) {
        // The two geometries own different material objects, so each mesh's material is turned
        // into its position in its own array before comparing.
        EXPECT_EQ(RzMaterialArrayFind(&a->materials, ma[i].material),
                  RzMaterialArrayFind(&b->materials, mb[i].material))
            << name;
        ASSERT_EQ(ma[i].indexCount, mb[i].indexCount) << name;
        if (ma[i].indices != nullptr) {
            // Indices are 16 bits wide, hence two bytes for each.
            EXPECT_EQ(std::memcmp(ma[i].indices, mb[i].indices, 2 * ma[i].indexCount), 0) << name;
        }
    }
}

// The first geometry is the reference: its counts and its null arrays decide what gets compared.
// Floats are compared as bytes, so a value that came back merely close would fail.
void ExpectSameGeometry(const RzPolyGeometry *a, const RzPolyGeometry *b, const char *name) {
    EXPECT_EQ(a->flags, b->flags) << name;
    EXPECT_EQ(a->vertexCount, b->vertexCount) << name;
    EXPECT_EQ(a->triangleCount, b->triangleCount) << name;
    EXPECT_EQ(a->texCoordSetCount, b->texCoordSetCount) << name;
    // Asserted rather than expected, since the target loop below uses this count to index both
    // geometries.
    ASSERT_EQ(a->morphTargetCount, b->morphTargetCount) << name;
    const std::size_t v = static_cast<std::size_t>(a->vertexCount);
    if (a->prelit != nullptr) {
        ASSERT_NE(b->prelit, nullptr) << name;
        EXPECT_EQ(std::memcmp(a->prelit, b->prelit, 4 * v), 0) << name;
    }
    for (RzInt32 s = 0; s < a->texCoordSetCount && v > 0; ++s) {
        EXPECT_EQ(std::memcmp(a->texCoords[s], b->texCoords[s], 8 * v), 0) << name << " set " << s;
    }
    if (a->triangles != nullptr && v > 0) {
        // Eight bytes for each triangle: three 16-bit corners and the 16-bit material index.
        EXPECT_EQ(std::memcmp(a->triangles, b->triangles, 8 * static_cast<std::size_t>(a->triangleCount)), 0) << name;
    }
    for (RzInt32 m = 0; m < a->morphTargetCount; ++m) {
        const RzMorphShape &ta = a->morphTargets[m];
        const RzMorphShape &tb = b->morphTargets[m];
        EXPECT_EQ(std::memcmp(&ta.sphere, &tb.sphere, sizeof ta.sphere), 0) << name << " target " << m;
        // Presence is compared on its own, because the byte comparisons below run only where both
        // sides have the array.
        EXPECT_EQ(ta.positions == nullptr, tb.positions == nullptr) << name;
        EXPECT_EQ(ta.normals == nullptr, tb.normals == nullptr) << name;
        if (ta.positions != nullptr && tb.positions != nullptr) {
            EXPECT_EQ(std::memcmp(ta.positions, tb.positions, 12 * v), 0) << name << " target " << m;
        }
        if (ta.normals != nullptr && tb.normals != nullptr) {
            EXPECT_EQ(std::memcmp(ta.normals, tb.normals, 12 * v), 0) << name << " target " << m;
        }
    }
    ASSERT_EQ(a->materials.count, b->materials.count) << name;
    for (RzInt32 i = 0; i < a->materials.count; ++i) {
        EXPECT_EQ(a->materials.materials[i]->colour.red, b->materials.materials[i]->colour.red) << name;
        EXPECT_EQ(a->materials.materials[i]->texture == nullptr, b->materials.materials[i]->texture == nullptr) << name;
    }
    ExpectSameMeshSets(a, b, name);
}

// The rows cover the layouts that change what is stored: optional arrays, several targets,
// repeated materials, strips, native data without positions, and no vertices at all. The row with
// 3u << 16 gives its number of texture sets in the bits from 16 up and sets no texture flag.
const Form kForms[] = {
    {"positions only", 4, 2, RZ_GEOMETRY_POSITIONS, 1, "AB", false},
    {"prelit and normals", 5, 3, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_NORMALS, 1, "A", false},
    {"one texture set", 4, 2, RZ_GEOMETRY_TEXTURED, 1, "A", true},
    {"two texture sets", 4, 2, RZ_GEOMETRY_TEXTURED2, 1, "A", false},
    {"three texture sets", 4, 2, 3u << 16, 1, "A", false},
    {"morph targets with normals", 6, 4, RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT, 3, "AB", false},
    {"material list -1 0 -1 1", 6, 8, RZ_GEOMETRY_TEXTURED, 1, "AABA", true},
    {"tri-strips", 9, 7, RZ_GEOMETRY_TRISTRIP | RZ_GEOMETRY_NORMALS, 2, "AB", false},
    {"native with two targets", 8, 4, RZ_GEOMETRY_NATIVE | RZ_GEOMETRY_NORMALS, 2, "A", false},
    {"no vertices", 0, 0, RZ_GEOMETRY_PRELIT, 2, "", false},
};

// Writes each form, checks the sizes from the raw bytes, then reads it back and compares. Checking
// the bytes first tells a wrong writer from a wrong reader.
TEST_F(GeometryTest, ChunkRoundTrip) {
    // Must come before the first read, since the textured forms get their texture back while the
    // material list is being read.
    wtest::InstallTestTextureLoader();
    for (const Form &form : kForms) {
        RzPolyGeometry *g = MakeGeometry(form);
        ASSERT_NE(g, nullptr) << form.name;
        const Bytes bytes = rzfix::GeometryChunk(g);
        // The computed size covers the body only, so the chunk's own header is added.
        EXPECT_EQ(bytes.size(), RzPolyGeometryChunkSize(g) + RZ_CHUNK_HEADER_SIZE) << form.name;
        // The struct chunk's length matches what was written into it.
        const RzUInt32 structLength = RzLoadLE32(bytes.data() + RZ_CHUNK_HEADER_SIZE + 4);
        // The outer header and the struct header come first, then the struct body, so the next
        // chunk starts at two headers plus the struct length. A wrong length would land elsewhere
        // and miss the list's type.
        const RzUInt32 listType = RzLoadLE32(bytes.data() + 2 * RZ_CHUNK_HEADER_SIZE + structLength);
        EXPECT_EQ(listType, rzID_SURFACELIST) << form.name;

        RzUInt32 consumed = 0;
        RzPolyGeometry *read = ReadGeometry(bytes, &consumed);
        ASSERT_NE(read, nullptr) << form.name << " error " << std::hex << rztest::TakeError().code;
        // The reader must stop exactly at the end of the chunk, or whatever follows in a stream
        // would be read from the wrong place.
        EXPECT_EQ(consumed, bytes.size()) << form.name;
        EXPECT_EQ(read->refCount, 1) << form.name;
        ExpectSameGeometry(g, read, form.name);
        // Entries 0, 1 and 3 are material A and must come back as one shared object. Its count is
        // 3, one for each entry, so neither the reader nor the mesh set keeps a reference.
        if (std::string(form.name) == "material list -1 0 -1 1") {
            EXPECT_EQ(read->materials.materials[0], read->materials.materials[1]);
            EXPECT_EQ(read->materials.materials[0], read->materials.materials[3]);
            EXPECT_EQ(read->materials.materials[0]->refCount, 3);
            ASSERT_NE(read->materials.materials[0]->texture, nullptr);
            EXPECT_STREQ(read->materials.materials[0]->texture->name, "stone");
        }
        RzPolyGeometryRelease(read);
        RzPolyGeometryRelease(g);
    }
}

// The struct size of a native geometry grows with its morph targets.
TEST_F(GeometryTest, NativeStructSizeCountsEveryMorphTarget) {
    RzPolyGeometry *g = RzPolyGeometryNew(10, 4, RZ_GEOMETRY_NATIVE);
    ASSERT_NE(g, nullptr);
    RzMorphShapeAdd(g, 2);
    RzPolyGeometryCloseEdit(g);
    const Bytes bytes = rzfix::GeometryChunk(g);
    // Four 4-byte fields make 16 bytes, and each target adds 24: a sphere of four floats and two
    // presence flags. Three targets give 88; the 10 vertices and 4 triangles add nothing.
    EXPECT_EQ(RzLoadLE32(bytes.data() + RZ_CHUNK_HEADER_SIZE + 4), 16u + 3 * 24u);
    RzPolyGeometry *read = ReadGeometry(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->morphTargetCount, 3);
    EXPECT_EQ(read->morphTargets[2].positions, nullptr);
    RzPolyGeometryRelease(read);
    RzPolyGeometryRelease(g);
}

// Corners 1, 2, 3 with material 4 are stored as second corner, first corner, material, third
// corner, each a little-endian 16-bit value. The four values differ, so a swap of two fields
// cannot pass.
TEST_F(GeometryTest, TriangleBytesPutTheSecondIndexFirst) {
    RzPolyGeometry *g = RzPolyGeometryNew(4, 1, RZ_GEOMETRY_POSITIONS);
    // Five materials make index 4 a valid entry.
    for (int i = 0; i < 5; ++i) {
        RzSurfaceMaterial *m = RzSurfaceMaterialNew();
        RzMaterialArrayAppend(&g->materials, m);
        RzSurfaceMaterialRelease(m);
    }
    RzPolyTriangleSetCorners(g, &g->triangles[0], 1, 2, 3);
    g->triangles[0].materialIndex = 4;
    RzPolyGeometryCloseEdit(g);
    const Bytes bytes = rzfix::GeometryChunk(g);
    const RzUInt8 expected[8] = {0x02, 0x00, 0x01, 0x00, 0x04, 0x00, 0x03, 0x00};
    // The first triangle follows the two chunk headers and the 16 bytes of struct fields, as this
    // geometry has no colours or texture coordinates in between.
    EXPECT_EQ(std::memcmp(bytes.data() + 2 * RZ_CHUNK_HEADER_SIZE + 16, expected, 8), 0);
    RzPolyGeometryRelease(g);
}

// Triangles are turned and checked in pieces of two with a single one left
// over, from the stream's own bytes or from a copy: an index out of range in
// either part, in any field, is refused whichever way the bytes are read, and
// "no material" is not out of range.
TEST_F(GeometryTest, EveryTriangleFieldIsCheckedHoweverTheStreamReads) {
    const Form form = {"seven triangles", 8, 7, RZ_GEOMETRY_POSITIONS, 1, "AB", false};
    RzPolyGeometry *g = MakeGeometry(form);
    ASSERT_NE(g, nullptr);
    // The untouched triangles, used to undo each change so that a chunk never has more than one
    // bad field.
    const std::vector<RzPolyTriangle> kept(g->triangles, g->triangles + g->triangleCount);
    // Runs the same body reader over either source, so both ways of reading face identical bytes
    // and expectations.
    const auto through = [](bool callbacks, const Bytes &bytes) {
        const auto read = [](RzByteStream *s, RzUInt32 length) {
            return static_cast<void *>(RzPolyGeometryChunkReadBody(s, length));
        };
        return static_cast<RzPolyGeometry *>(callbacks ? wtest::ReadChunkThroughCallbacks(bytes, rzID_POLYGEOMETRY, read)
                                                       : ReadChunk(bytes, rzID_POLYGEOMETRY, read));
    };
    for (bool callbacks : {false, true}) {
        const char *how = callbacks ? "through callbacks" : "from memory";
        g->triangles[5].materialIndex = RZ_TRIANGLE_NO_MATERIAL;
        RzPolyGeometry *read = through(callbacks, rzfix::GeometryChunk(g));
        ASSERT_NE(read, nullptr) << how;
        ASSERT_EQ(read->triangleCount, g->triangleCount) << how;
        EXPECT_EQ(std::memcmp(read->triangles, g->triangles, 8 * kept.size()), 0) << how;
        RzPolyGeometryRelease(read);
        // Undone before the bad values start, so that a refusal comes from the field under test.
        g->triangles[5] = kept[5];
        // With pairs starting at even numbers, 0 is the first of a pair, 3 the second of one, and
        // 6 the triangle left over.
        for (std::size_t t : {0, 3, 6}) {
            for (int field = 0; field < 4; ++field) {
                RzUInt16 &value = field < 3 ? g->triangles[t].vertex[field] : g->triangles[t].materialIndex;
                // The smallest value out of range: corner 8 when the vertices are 0 to 7, material
                // 2 when the list holds 0 and 1.
                value = static_cast<RzUInt16>(field < 3 ? form.vertices : 2);
                const Bytes bytes = rzfix::GeometryChunk(g);
                // The bad value is already in the bytes, so the geometry can be restored at once
                // for the next round.
                g->triangles[t] = kept[t];
                // Counted after the chunk is built, so a difference can only come from the read: a
                // refused geometry must free whatever it had allocated.
                const long live = wtest::LiveObjectBlocks();
                EXPECT_EQ(through(callbacks, bytes), nullptr) << how << " triangle " << t << " field " << field;
                EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << how << " " << t;
                EXPECT_EQ(wtest::LiveObjectBlocks(), live) << how << " triangle " << t << " field " << field;
            }
        }
    }
    RzPolyGeometryRelease(g);
}

TEST_F(GeometryTest, NewChecksCountsAndDerivesTextureSets) {
    // Triangle corners are 16-bit, so 70000 vertices could not all be named.
    EXPECT_EQ(RzPolyGeometryNew(70000, 1, 0), nullptr);
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZ_PLUGIN_WORLD);
    EXPECT_EQ(e.code, RZ_WORLD_ERR_TOO_MANY_VERTICES);
    // A negative count is refused too, but without recording an error, so null alone does not
    // promise an error code.
    EXPECT_EQ(RzPolyGeometryNew(-1, 1, 0), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NONE);
    EXPECT_EQ(RzPolyGeometryNew(3, 1, 9u << 16), nullptr);  // at most 8 sets
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_BAD_ENUM);

    // The flags passed in, with the number of texture sets and the flags the geometry must end up
    // with.
    struct Case {
        RzUInt32 flags;
        RzInt32 sets;
        RzUInt32 stored;
    };
    // An explicit count in the bits from 16 up wins over the texture flags, and the stored flag is
    // rewritten to agree: a count of 1 with 0x80 is stored as 0x04, and a count of 3 as 0x80. With
    // both flags and no count, two sets win. The last row has neither flag nor a count, so it has
    // no sets.
    const Case cases[] = {
        {0x84, 2, 0x80},
        {0x04, 1, 0x04},
        {3u << 16, 3, 0x80},
        {(1u << 16) | 0x80, 1, 0x04},
        {0x1E00017Bu, 0, 0x0E00007Bu},  // bits 8-15 and 28-31 dropped
    };
    for (const Case &c : cases) {
        RzPolyGeometry *g = RzPolyGeometryNew(3, 1, c.flags);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->texCoordSetCount, c.sets) << std::hex << c.flags;
        EXPECT_EQ(g->flags, c.stored) << std::hex << c.flags;
        // New triangles start without a material, so index 0 is never implied before one is
        // assigned.
        EXPECT_EQ(g->triangles[0].materialIndex, RZ_TRIANGLE_NO_MATERIAL);
        RzPolyGeometryRelease(g);
    }
}

TEST_F(GeometryTest, MorphTargetsKeepTheirDataWhenMoreAreAdded) {
    RzPolyGeometry *g = RzPolyGeometryNew(3, 1, RZ_GEOMETRY_NORMALS);
    g->morphTargets[0].positions[2] = RzV3d{1, 2, 3};
    g->morphTargets[0].normals[1] = RzV3d{0, 0, 1};
    // The return value is the index of the first target added, here 1 because target 0 already
    // existed.
    EXPECT_EQ(RzMorphShapeAdd(g, 2), 1);
    ASSERT_EQ(g->morphTargetCount, 3);
    EXPECT_FLOAT_EQ(g->morphTargets[0].positions[2].z, 3.0f);
    EXPECT_FLOAT_EQ(g->morphTargets[0].normals[1].z, 1.0f);
    // Arrays of added targets start zeroed.
    EXPECT_FLOAT_EQ(g->morphTargets[2].positions[2].z, 0.0f);
    EXPECT_EQ(g->morphTargets[2].geometry, g);

    g->morphTargets[1].positions[0] = RzV3d{-1, 0, 0};
    g->morphTargets[1].positions[1] = RzV3d{3, 0, 0};
    g->morphTargets[1].positions[2] = RzV3d{1, 2, 0};
    RzBoundSphere sphere;
    // The points span x from -1 to 3 and y from 0 to 2, so the centre is the middle of those
    // extents, (1, 1, 0), not the average of the points. The farthest point, (-1, 0, 0), is
    // sqrt(5) away, and the radius is enlarged by a factor of 1.001.
    RzMorphShapeComputeSphere(&g->morphTargets[1], &sphere);
    EXPECT_FLOAT_EQ(sphere.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(sphere.centre.y, 1.0f);
    EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(5.0f) * 1.001f);
    RzPolyGeometryRelease(g);
}

TEST_F(GeometryTest, MeshSetFollowsMaterialsAndEdits) {
    // Zero materials: an empty set although there are triangles.
    RzPolyGeometry *g = RzPolyGeometryNew(3, 2, 0);
    RzPolyTriangleSetCorners(g, &g->triangles[0], 0, 1, 2);
    ASSERT_NE(RzPolyGeometryCloseEdit(g), nullptr);
    // Compared by pointer: geometries with nothing to draw share one empty set.
    EXPECT_EQ(g->meshSet, RzMeshSetEmpty());

    // Opening the triangles drops the set; closing builds one mesh for the
    // triangle that has a material and leaves out the one without.
    RzSurfaceMaterial *m = RzSurfaceMaterialNew();
    RzPolyGeometryOpenEdit(g, RZ_GEOMETRY_LOCK_TRIANGLES);
    EXPECT_EQ(g->meshSet, nullptr);
    EXPECT_EQ(g->lockFlags, RZ_GEOMETRY_LOCK_TRIANGLES);
    // The material is not in the geometry's array yet, so assigning it adds it there as entry 0.
    ASSERT_NE(RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[0], m), nullptr);
    EXPECT_EQ(g->triangles[0].materialIndex, 0);
    RzPolyGeometryAssignTriangleMaterial(g, &g->triangles[1], nullptr);
    EXPECT_EQ(g->triangles[1].materialIndex, RZ_TRIANGLE_NO_MATERIAL);
    ASSERT_NE(RzPolyGeometryCloseEdit(g), nullptr);
    ASSERT_EQ(g->meshSet->meshCount, 1);
    // Three indices are one triangle, which shows that the second one was left out.
    EXPECT_EQ(RzMeshSetMeshes(g->meshSet)[0].indexCount, 3u);
    EXPECT_EQ(RzMeshSetMeshes(g->meshSet)[0].material, m);
    // One reference is the test's and one the material array's; the mesh points to the material
    // without counting.
    EXPECT_EQ(m->refCount, 2);
    RzSurfaceMaterialRelease(m);
    RzPolyGeometryRelease(g);

    RzPolyGeometry *empty = RzPolyGeometryNewEmpty(2.5f);
    ASSERT_NE(empty, nullptr);
    EXPECT_FLOAT_EQ(empty->morphTargets[0].sphere.radius, 2.5f);
    // An empty geometry has its mesh set from the start and needs no closing of an edit.
    EXPECT_EQ(empty->meshSet, RzMeshSetEmpty());
    RzPolyGeometryRetain(empty);
    RzPolyGeometryRelease(empty);
    // Retain raised the count to 2, so the first release must leave the geometry alive and the
    // second one ends it.
    EXPECT_EQ(empty->refCount, 1);
    RzPolyGeometryRelease(empty);
}

// Geometry chunks bent one field at a time.
struct Corrupt {
    const char *name;
    RzUInt32 flags;
    RzInt32 triangles;
    RzInt32 vertices;
    RzInt32 targets;
    // This flag and the next are written into every target and also decide whether the matching
    // array follows, so the data always agrees with the claim.
    RzInt32 hasPositions;
    RzInt32 hasNormals;
    RzUInt16 vertexIndex;   // of the one triangle
    RzUInt16 materialIndex;
    // Stamped on the struct chunk alone; the chunks around it keep their default version.
    RzUInt32 structVersion;
    RzUInt32 expectedCode;
    RzInt32 expectedPlugin;
};

// Writes the struct by hand, so it can hold combinations that RzPolyGeometryNew refuses, such as
// 70000 vertices. The material list has one entry, which makes 0 the only valid material index.
Bytes CorruptGeometry(const Corrupt &c) {
    // The number of vertices that data is written for. A count outside 1 to 99 still goes into the
    // struct as claimed, but no arrays follow it.
    const RzInt32 v = c.vertices > 0 && c.vertices < 100 ? c.vertices : 0;
    Body s;
    s.u32(c.flags).i32(c.triangles).i32(c.vertices).i32(c.targets);
    if (v > 0 && !(c.flags & RZ_GEOMETRY_NATIVE)) {
        // Huge counts are likewise claimed without data: 0x10000000 triangles write none, which
        // leaves the struct far too short for them.
        for (RzInt32 t = 0; t < (c.triangles > 0 && c.triangles < 100 ? c.triangles : 0); ++t) {
            // Little-endian words give the stored order: the low half of the first is the second
            // corner, 1, and its high half the first corner. The next word holds the material,
            // with the third corner, 0, in its high half.
            s.u32((static_cast<RzUInt32>(c.vertexIndex) << 16) | 1u).u32(c.materialIndex);
        }
    }
    for (RzInt32 t = 0; t < (c.targets > 0 ? c.targets : 0); ++t) {
        s.f32(0).f32(0).f32(0).f32(1).i32(c.hasPositions).i32(c.hasNormals);
        // Three floats for each vertex of each array present: 3 vertices with positions and
        // normals give 18.
        for (RzInt32 i = 0; i < 3 * v * ((c.hasPositions ? 1 : 0) + (c.hasNormals ? 1 : 0)); ++i) {
            s.f32(1.0f);
        }
    }
    RzSurfaceMaterial *m = RzSurfaceMaterialNew();
    RzMaterialArray array;
    RzMaterialArrayInit(&array);
    RzMaterialArrayAppend(&array, m);
    RzSurfaceMaterialRelease(m);
    Body body;
    body.append(Chunk(rzID_STRUCTBLOCK, s.bytes, c.structVersion));
    body.append(rzfix::MaterialListChunk(&array));
    body.append(rzfix::ExtensionChunk({}));
    // Freed only after the list chunk has been written, since the array holds the last reference
    // to the material.
    RzMaterialArrayFree(&array);
    return Chunk(rzID_POLYGEOMETRY, body.bytes);
}

TEST_F(GeometryTest, CorruptChunksAreRefused) {
    const RzUInt32 ok = RZ_LIBRARY_VERSION;
    const Corrupt cases[] = {
        // Normals claimed without the normals flag: there is no array for them.
        {"normals not in the flags", RZ_GEOMETRY_POSITIONS, 1, 3, 1, 1, 1, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"positions of a native geometry", RZ_GEOMETRY_NATIVE, 1, 3, 1, 1, 0, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"vertex index past the vertices", 0, 1, 3, 1, 1, 0, 3, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"material index past the list", 0, 1, 3, 1, 1, 0, 2, 1, ok, RZ_ERR_STREAM_READ, 0},
        {"no morph target", 0, 1, 3, 0, 1, 0, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"negative triangle count", 0, -1, 3, 1, 1, 0, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"triangles beyond the struct", 0, 0x10000000, 3, 1, 1, 0, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        // Triangles with no vertex to name: refused before they are allocated.
        {"triangles without vertices", 0, 0x7FFFFFFF, 0, 1, 1, 0, 2, 0, ok, RZ_ERR_STREAM_READ, 0},
        {"too many vertices", 0, 1, 70000, 1, 0, 0, 2, 0, ok, RZ_WORLD_ERR_TOO_MANY_VERTICES, RZ_PLUGIN_WORLD},
        {"bad struct version", 0, 1, 3, 1, 1, 0, 2, 0, 0x33000, RZ_ERR_BAD_VERSION, 0},
    };
    for (const Corrupt &c : cases) {
        const Bytes bytes = CorruptGeometry(c);
        // Taken after the chunk is built, so it measures the read alone. Every refusal must leave
        // the number of live blocks as it was.
        const long live = wtest::LiveObjectBlocks();
        EXPECT_EQ(ReadGeometry(bytes), nullptr) << c.name;
        const RzErrorInfo e = rztest::TakeError();
        EXPECT_EQ(static_cast<RzUInt32>(e.code), c.expectedCode) << c.name;
        EXPECT_EQ(e.pluginId, c.expectedPlugin) << c.name;
        EXPECT_EQ(wtest::LiveObjectBlocks(), live) << c.name;
    }
    // The same form with consistent fields reads.
    const Corrupt good = {"good", 0, 1, 3, 1, 1, 0, 2, 0, ok, 0, 0};
    // Shows that the hand-written layout itself is accepted, so the refusals above come from the
    // bent fields and not from the way the chunk is put together.
    RzPolyGeometry *g = ReadGeometry(CorruptGeometry(good));
    ASSERT_NE(g, nullptr);
    RzPolyGeometryRelease(g);
}

// The form combines strips, normals, a texture, two targets and a repeated material, so that the
// read goes through many different allocations.
TEST_F(GeometryTest, ChunkReadOutOfMemorySweep) {
    wtest::InstallTestTextureLoader();
    const Form form = {"sweep", 9, 8, RZ_GEOMETRY_TRISTRIP | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_TEXTURED, 2, "AABA",
                       true};
    RzPolyGeometry *g = MakeGeometry(form);
    const Bytes bytes = rzfix::GeometryChunk(g);
    // Released before the sweep starts, so failures fall on the read and not on building the
    // geometry.
    RzPolyGeometryRelease(g);
    // The callback reports whether the read got through. It releases a finished geometry itself,
    // so no round leaves one behind; a failed read has only null to show and nothing to release.
    wtest::OutOfMemorySweep([&] {
        RzPolyGeometry *read = ReadGeometry(bytes);
        if (read == nullptr) {
            return false;
        }
        RzPolyGeometryRelease(read);
        return true;
    });
}

}  // namespace
