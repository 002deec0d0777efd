// Materials, their chunk, material arrays and the material list chunk.
#include <cstring>

#include "bamateri.h"
#include "bamatlst.h"
#include "batextur.h"
#include "bawldpriv.h"
#include "rzwldids.h"
#include "world_test_util.h"

namespace {

using rzfix::Body;
using rzfix::Bytes;
using rzfix::Chunk;
using wtest::ReadChunk;

// The tests get their bytes in two ways: from the engine's writer, for round trips, or by hand
// with Body and Chunk, for input the writer would not produce. Both go back in through
// ReadMaterial or ReadList, and the checks then look at values, reference counts, the pending
// error and what stays allocated.
class MaterialTest : public wtest::WorldTest {};

// The caller owns the one reference to the material and must release it. The name decides what a
// later read finds: the test loader resolves "stone" but not "missing".
RzSurfaceMaterial *TexturedMaterial(const char *textureName) {
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    RzNamedTextureSetName(texture, textureName);
    RzSurfaceMaterialSetTexture(material, texture);
    RzNamedTextureRelease(texture);  // the material holds the one reference left
    return material;
}

// The bytes hold the whole chunk, header included, so they can be read alone or appended to a list
// body.
Bytes MaterialChunk(const RzSurfaceMaterial *material) {
    return rzfix::Written(
        [&](RzByteStream *stream) { return RzSurfaceMaterialChunkWrite(material, stream) != nullptr; });
}

// The caller owns the material returned and releases it.
RzSurfaceMaterial *ReadMaterial(const Bytes &bytes) {
    return static_cast<RzSurfaceMaterial *>(ReadChunk(bytes, rzID_SURFACEMATERIAL, [](RzByteStream *s, RzUInt32) {
        return static_cast<void *>(RzSurfaceMaterialChunkRead(s));
    }));
}

// The array must be initialised before the call. On success the result is not null and the caller
// frees the array; a failed read must leave its count at 0.
RzMaterialArray *ReadList(const Bytes &bytes, RzMaterialArray *array) {
    return static_cast<RzMaterialArray *>(ReadChunk(bytes, rzID_SURFACELIST, [&](RzByteStream *s, RzUInt32) {
        return static_cast<void *>(RzMaterialArrayChunkRead(s, array));
    }));
}

TEST_F(MaterialTest, ChunkRoundTripKeepsColourLightingAndTexture) {
    wtest::InstallTestTextureLoader();
    RzSurfaceMaterial *material = TexturedMaterial("stone");
    material->colour = RzRGBA{1, 2, 3, 4};
    material->lighting = RzSurfaceLighting{0.25f, 0.5f, 0.75f};
    const Bytes bytes = MaterialChunk(material);
    // The chunk size covers the body alone, so the material's own header is added.
    ASSERT_EQ(bytes.size(), RzSurfaceMaterialChunkSize(material) + RZ_CHUNK_HEADER_SIZE);

    RzSurfaceMaterial *read = ReadMaterial(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->colour.red, 1);
    EXPECT_EQ(read->colour.alpha, 4);
    EXPECT_FLOAT_EQ(read->lighting.ambient, 0.25f);
    EXPECT_FLOAT_EQ(read->lighting.specular, 0.5f);
    EXPECT_FLOAT_EQ(read->lighting.diffuse, 0.75f);
    ASSERT_NE(read->texture, nullptr);
    EXPECT_STREQ(read->texture->name, "stone");
    // The reader hands over its only reference, so the single release below is enough.
    EXPECT_EQ(read->refCount, 1);
    RzSurfaceMaterialRelease(read);
    RzSurfaceMaterialRelease(material);
}

// A texture that cannot be found leaves the material untextured, and the
// texture's own error must not stay pending; an error that was pending
// before the read stays.
TEST_F(MaterialTest, MissingTextureLeavesNoErrorAndKeepsAnEarlierOne) {
    wtest::InstallTestTextureLoader();
    RzSurfaceMaterial *material = TexturedMaterial("missing");
    const Bytes bytes = MaterialChunk(material);
    RzSurfaceMaterialRelease(material);

    RzSurfaceMaterial *read = ReadMaterial(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->texture, nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_NONE);
    RzSurfaceMaterialRelease(read);

    // The same bytes fail to find their texture again, now with an error already pending. That
    // error must come out with its plug-in id and code intact, neither cleared nor replaced by the
    // texture's.
    RzErrorSetCommon(RZ_ERR_BAD_ENUM);
    read = ReadMaterial(bytes);
    ASSERT_NE(read, nullptr);
    const RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, 0);
    EXPECT_EQ(static_cast<RzUInt32>(e.code), RZ_ERR_BAD_ENUM);
    RzSurfaceMaterialRelease(read);
}

// A material that says it is textured must be followed by its texture chunk
// inside the material chunk; a texture chunk after the material's end is not
// taken.
TEST_F(MaterialTest, TexturedWithoutTextureChunkFails) {
    Body record;
    // Flags, colour, an unused word, then 1 for textured, and the three lighting floats. The
    // extension chunk follows where the texture chunk should be.
    record.u32(0).u8(9).u8(9).u8(9).u8(255).u32(0).u32(1).f32(1).f32(1).f32(1);
    Body body;
    body.append(Chunk(rzID_STRUCTBLOCK, record.bytes)).append(rzfix::ExtensionChunk({}));
    Bytes bytes = Chunk(rzID_SURFACEMATERIAL, body.bytes);
    wtest::InstallTestTextureLoader();
    RzSurfaceMaterial *textured = TexturedMaterial("stone");
    const Bytes after = MaterialChunk(textured);
    RzSurfaceMaterialRelease(textured);
    // The second material does contain a texture chunk. A reader that searched on past the end of
    // the first material would find it and succeed, which is the mistake this input brings out.
    bytes.insert(bytes.end(), after.begin(), after.end());

    RzMaterialArray array;
    RzMaterialArrayInit(&array);
    Body list;
    // One entry, -1, meaning that the material is read from the next material chunk.
    list.i32(1).i32(-1);
    Body listBody;
    listBody.append(Chunk(rzID_STRUCTBLOCK, list.bytes)).append(bytes);
    EXPECT_EQ(ReadList(Chunk(rzID_SURFACELIST, listBody.bytes), &array), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
    EXPECT_EQ(array.count, 0);
}

TEST_F(MaterialTest, ListSharesRepeatedMaterials) {
    RzSurfaceMaterial *a = RzSurfaceMaterialNew();
    RzSurfaceMaterial *b = RzSurfaceMaterialNew();
    b->colour.red = 7;
    RzMaterialArray array;
    RzMaterialArrayInit(&array);
    for (RzSurfaceMaterial *m : {a, a, b, a}) {
        RzMaterialArrayAppend(&array, m);
    }
    // From here the array's own references keep both materials alive.
    RzSurfaceMaterialRelease(a);
    RzSurfaceMaterialRelease(b);
    const Bytes bytes = rzfix::MaterialListChunk(&array);
    ASSERT_EQ(bytes.size(), RzMaterialArrayChunkSize(&array) + RZ_CHUNK_HEADER_SIZE);
    // Entries: -1, 0, -1, 1, then two material chunks.
    const RzUInt8 *entries = bytes.data() + 2 * RZ_CHUNK_HEADER_SIZE + 4;
    // For a, a, b, a the last entry is 1 and not 0: it names the nearest earlier place of the same
    // material.
    const RzInt32 expected[4] = {-1, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RzLoadLEInt32(entries + 4 * i), expected[i]) << i;
    }
    RzMaterialArrayFree(&array);

    RzMaterialArray read;
    RzMaterialArrayInit(&read);
    ASSERT_NE(ReadList(bytes, &read), nullptr);
    ASSERT_EQ(read.count, 4);
    EXPECT_EQ(read.materials[0], read.materials[1]);
    EXPECT_EQ(read.materials[0], read.materials[3]);
    EXPECT_NE(read.materials[0], read.materials[2]);
    // Entries 0, 1 and 3 hold one reference each, and the reader keeps none.
    EXPECT_EQ(read.materials[0]->refCount, 3);
    EXPECT_EQ(read.materials[2]->refCount, 1);
    EXPECT_EQ(read.materials[2]->colour.red, 7);
    RzMaterialArrayFree(&read);
}

// An entry is either -1 or the index of an entry before it; anything else fails the whole list.
TEST_F(MaterialTest, ListEntriesMustNameEarlierEntries) {
    struct Case {
        const char *name;
        std::vector<RzInt32> entries;
        int materialChunks;
    };
    // Each row has as many material chunks as it has -1 entries, so a failure comes from the bad
    // entry or count and not from a missing chunk. In the first row entry 1 names 2, which is
    // inside the list but not read yet.
    const Case cases[] = {
        {"later entry", {-1, 2, -1}, 2},
        {"own entry", {-1, 1}, 1},
        {"negative other than -1", {-1, -2}, 1},
        {"past the end", {-1, 7}, 1},
        {"count beyond the struct", {-1}, 1},
    };
    for (const Case &c : cases) {
        Body list;
        const bool overCount = std::string(c.name) == "count beyond the struct";
        // A count of 1000 stands before a single entry, so the reader must check the count against
        // the struct's length.
        list.i32(overCount ? 1000 : static_cast<RzInt32>(c.entries.size()));
        for (RzInt32 e : c.entries) {
            list.i32(e);
        }
        Body body;
        body.append(Chunk(rzID_STRUCTBLOCK, list.bytes));
        for (int i = 0; i < c.materialChunks; ++i) {
            RzSurfaceMaterial *m = RzSurfaceMaterialNew();
            body.append(MaterialChunk(m));
            RzSurfaceMaterialRelease(m);
        }
        // Counted after the materials used for writing are released. Any difference after the read
        // is then something the failed read kept, such as the material of entry 0.
        const long live = wtest::LiveObjectBlocks();
        RzMaterialArray array;
        RzMaterialArrayInit(&array);
        EXPECT_EQ(ReadList(Chunk(rzID_SURFACELIST, body.bytes), &array), nullptr) << c.name;
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ) << c.name;
        EXPECT_EQ(array.count, 0) << c.name;
        EXPECT_EQ(wtest::LiveObjectBlocks(), live) << c.name;
    }
}

TEST_F(MaterialTest, ArrayGrowsByTwentyAndFindsFromTheEnd) {
    RzSurfaceMaterial *m = RzSurfaceMaterialNew();
    RzSurfaceMaterial *other = RzSurfaceMaterialNew();
    RzMaterialArray array;
    RzMaterialArrayInit(&array);
    for (int i = 0; i < 20; ++i) {
        RzMaterialArrayAppend(&array, i == 5 ? other : m);
    }
    EXPECT_EQ(array.capacity, 20);
    // The 21st entry passes the capacity of 20 and adds another 20. Append returns the new entry's
    // index.
    EXPECT_EQ(RzMaterialArrayAppend(&array, other), 20);
    EXPECT_EQ(array.capacity, 40);
    // The material stands at 5 and at 20, and the later place wins.
    EXPECT_EQ(RzMaterialArrayFind(&array, other), 20);
    EXPECT_EQ(RzMaterialArrayFind(&array, m), 19);
    // With 21 entries the last valid index is 20. Index 21 is within the capacity of 40 but past
    // the count.
    EXPECT_EQ(RzMaterialArrayGet(&array, 21), nullptr);
    EXPECT_EQ(RzMaterialArrayGet(&array, -1), nullptr);
    // 19 entries plus the reference from creation; freeing the array gives back the 19.
    EXPECT_EQ(m->refCount, 20);
    RzMaterialArrayFree(&array);
    EXPECT_EQ(array.materials, nullptr);
    EXPECT_EQ(m->refCount, 1);
    RzSurfaceMaterialRelease(m);
    RzSurfaceMaterialRelease(other);
}

TEST_F(MaterialTest, ListReadOutOfMemorySweep) {
    wtest::InstallTestTextureLoader();
    RzSurfaceMaterial *a = TexturedMaterial("stone");
    RzSurfaceMaterial *b = RzSurfaceMaterialNew();
    RzMaterialArray array;
    RzMaterialArrayInit(&array);
    // A textured material, a plain one and a repeat, so the sweep passes through texture loading,
    // plain reading and sharing.
    for (RzSurfaceMaterial *m : {a, b, a}) {
        RzMaterialArrayAppend(&array, m);
    }
    RzSurfaceMaterialRelease(a);
    RzSurfaceMaterialRelease(b);
    const Bytes bytes = rzfix::MaterialListChunk(&array);
    RzMaterialArrayFree(&array);
    wtest::OutOfMemorySweep([&] {
        RzMaterialArray read;
        RzMaterialArrayInit(&read);
        // False reports a read that failed. The array is not freed on this path, so the reader
        // itself must have released whatever it had taken.
        if (ReadList(bytes, &read) == nullptr) {
            return false;
        }
        EXPECT_EQ(read.count, 3);
        RzMaterialArrayFree(&read);
        return true;
    });
}

}  // namespace
