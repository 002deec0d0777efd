// Skin records and streams: the current, older and native forms, the split
// section, refusal of skins no valid stream holds, ordering on attachment,
// and the plug-in's engine data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plcore/babinary.h"
#include "rzpskin.h"
#include "rztestsupport.h"
#include "skinpriv.h"

namespace {

// Builds skin streams byte by byte in memory, reads them through the plug-in and compares the
// resulting records, errors and rewritten bytes with values worked out by hand. Bytes makes the
// input, and SkinTest opens it as a memory stream, reads or writes a skin and notes where the
// reader stopped. A skin that is read belongs to the test, which destroys it and in many cases
// then checks that no allocation under the skin hint is left. The last tests start and stop the
// engine themselves with small platform records; these share file-level variables, which must be
// set before each start.
const RzMemoryHint kSkinHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_SKIN_PLUGIN_ID);

// A little-endian byte builder for hand-made streams.
struct Bytes {
    // The stream contents so far. Tests also patch single bytes here by offset, so a change to the
    // layout written by the builders moves those offsets.
    std::vector<RzUInt8> b;
    Bytes &u8(RzUInt32 v) {
        // The cast keeps the low 8 bits, which u32 relies on when it passes the whole shifted
        // value.
        b.push_back(static_cast<RzUInt8>(v));
        return *this;
    }
    Bytes &u32(RzUInt32 v) {
        // Low byte first whatever the host's byte order: 0x11F is written as 1F 01 00 00.
        for (int k = 0; k < 4; ++k) u8(v >> (8 * k));
        return *this;
    }
    Bytes &f32(float f) {
        RzUInt32 u;
        // Copies the bit pattern, not the value, so that minus zero keeps its sign bit in the
        // stream; one of the older-form cases depends on this.
        std::memcpy(&u, &f, 4);
        return u32(u);
    }
    // A vertex takes four floats, 16 bytes, even if it uses fewer weights; the ones left out are
    // written as 0.
    Bytes &weights(float a, float b, float c = 0, float d = 0) { return f32(a).f32(b).f32(c).f32(d); }
    // One byte for each of the four weights, in the same order as the weights; unused places name
    // bone 0.
    Bytes &indices(RzUInt32 a, RzUInt32 b, RzUInt32 c = 0, RzUInt32 d = 0) {
        return u8(a).u8(b).u8(c).u8(d);
    }
    // An identity matrix with its flags word, then translation x = tx.
    Bytes &matrix(float tx) {
        // Four rows of three floats and one word, 64 bytes in all. The fourth words are part of
        // the stream too, and the round-trip tests compare them like the rest.
        f32(1).f32(0).f32(0).u32(RZ_MATRIX_TYPE_IDENTITY_ALL);
        f32(0).f32(1).f32(0).u32(0);
        f32(0).f32(0).f32(1).u32(0);
        return f32(tx).f32(0).f32(0).u32(0);
    }
    Bytes &append(const Bytes &o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    RzInt32 size() const { return static_cast<RzInt32>(b.size()); }
};

// The acceptance skin: 3 vertices, 2 bones, vertex 0 weights (0.25, 0.75)
// on bones (1, 0); no split data.
Bytes ThreeVertexSkin() {
    Bytes s;
    // The header holds the bone count in byte 0, the used bone count in byte 1 and the weights a
    // vertex in byte 2; the two used bones follow. The indices therefore start at offset 6, and
    // the whole skin takes 4 + 2 + 12 + 48 + 128 + 12 = 206 bytes.
    s.u32((2u << 16) | (2u << 8) | 2u).u8(0).u8(1);
    s.indices(1, 0).indices(0, 1).indices(1, 0);
    s.weights(0.25f, 0.75f).weights(1, 0).weights(0.5f, 0.5f);
    s.matrix(1).matrix(2);
    // The three words of the split section are present even when there is no split data.
    return s.u32(0).u32(0).u32(0);
}

class SkinTest : public rztest::EngineTest {
protected:
    void Attach() override { ASSERT_TRUE(RzpSkinAttach()); }

    RzByteStream *Open(const Bytes &bytes) {
        // The block is a member so that its address stays valid after this returns. It points into
        // the caller's bytes, which must live and keep their size until the stream is closed.
        // Opening another stream overwrites it, so a test has one open at a time. The const_cast
        // only fits the field's type: the stream is opened for reading.
        block = {const_cast<RzUInt8 *>(bytes.b.data()), static_cast<RzUInt32>(bytes.b.size())};
        return RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    }
    // Reads a skin body of `length` bytes (default: all of it).
    RzpSkinData *Read(const Bytes &bytes, RzInt32 vertexCount, RzBool native = RZ_FALSE, RzInt32 length = -1) {
        RzByteStream *s = Open(bytes);
        // A length other than the real size lets a test give a chunk size that disagrees with the
        // bytes. The result is null if the skin is refused; otherwise the caller must destroy it.
        RzpSkinData *skin = RzpSkinStreamRead(s, length < 0 ? bytes.size() : length, vertexCount, native);
        // Taken before the close, after which the stream may not be touched.
        position = s->u.memory.position;
        RzByteStreamClose(s, nullptr);
        return skin;
    }
    std::vector<RzUInt8> Write(const RzpSkinData *skin, RzInt32 vertexCount, bool *ok = nullptr) {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        // A failed write is only noted here, so that the stream is still closed and its buffer
        // freed.
        bool wrote = RzpSkinStreamWrite(s, skin, vertexCount) != nullptr;
        if (ok) *ok = wrote;
        RzMemoryStreamResult r = {nullptr, 0};
        // Closing hands the written buffer over to r, so the bytes are copied out first and the
        // buffer is then freed here.
        RzByteStreamClose(s, &r);
        std::vector<RzUInt8> out(static_cast<RzUInt8 *>(r.buffer), static_cast<RzUInt8 *>(r.buffer) + r.length);
        RzEngineFree(r.buffer);
        return out;
    }
    RzMemoryStreamResult block{};
    // Where the last Read stopped, set for refused skins as well.
    RzUInt32 position = 0;
};

TEST_F(SkinTest, CurrentFormRoundTripsByteForByteAndAttachOrdersWeights) {
    Bytes skinBytes = ThreeVertexSkin();
    // The skin body followed by the next sub-chunk of an extension chunk.
    Bytes stream = skinBytes;
    // If the reader took one byte too many or too few of the 206, this header would be read out of
    // step and neither its type nor the word after it would match.
    stream.u32(0x11F).u32(4).u32(RzChunkStampEncode(RZ_LIBRARY_VERSION, RZ_LIBRARY_BUILD)).u32(0xCAFE);

    RzByteStream *s = Open(stream);
    RzpSkinData *skin = RzpSkinStreamRead(s, skinBytes.size(), 3, RZ_FALSE);
    ASSERT_NE(skin, nullptr);
    RzUInt32 type = 0, length = 0, word = 0;
    ASSERT_TRUE(RzByteStreamReadChunkHeader(s, &type, &length, nullptr, nullptr));
    EXPECT_EQ(type, 0x11Fu);
    ASSERT_NE(RzByteStreamReadUInt32(s, &word), nullptr);
    EXPECT_EQ(word, 0xCAFEu);
    RzByteStreamClose(s, nullptr);

    EXPECT_EQ(skin->boneCount, 2u);
    EXPECT_EQ(skin->maxWeights, 2u);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(skin->inverseMatrices) % 16, 0u);
    EXPECT_EQ(skin->inverseMatrices[1].pos.x, 2.0f);
    EXPECT_EQ(RzpSkinStreamSize(skin, 3, RZ_FALSE), skinBytes.size());
    // Must come before the sort below, which reorders the weights and indices in place; the bytes
    // would then differ from the input.
    EXPECT_EQ(Write(skin, 3), skinBytes.b);

    // Vertex 0 goes in as 0.25 on bone 1 and 0.75 on bone 0. The larger weight moves to the front
    // and takes its bone along, giving index bytes 00 01, or 0x0100 in the low half of the word.
    RzpSkinSortVertexData(skin);
    EXPECT_EQ(skin->vertexWeights[0], 0.75f);
    EXPECT_EQ(skin->vertexWeights[1], 0.25f);
    EXPECT_EQ(skin->vertexBoneIndices[0] & 0xFFFFu, 0x0100u);  // bones (0, 1)
    RzpSkinDestroy(skin);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkinHint), 0u);
}

TEST_F(SkinTest, AttachOrderingTable) {
    struct Case {
        const char *what;
        float in[4];
        RzUInt32 inBones;
        float out[4];
        RzUInt32 outBones;
    };
    // Byte k of the index word belongs to weight k. In the first case 0.5 sits on bone 1, 0.3 on
    // bone 3, 0.2 on bone 0 and 0 on bone 2, so the sorted bytes are 01 03 00 02, read as
    // 0x02000301. In the second, a leading weight of 1 skips the sort although a 0.5 follows a 0.
    const Case cases[] = {
        {"four weights", {0.2f, 0.5f, 0.0f, 0.3f}, 0x03020100u, {0.5f, 0.3f, 0.2f, 0.0f}, 0x02000301u},
        {"first weight exactly 1 is left alone", {1.0f, 0.0f, 0.5f, 0.0f}, 0x03020100u, {1.0f, 0.0f, 0.5f, 0.0f},
         0x03020100u},
    };
    RzpSkinData *skin = RzpSkinCreate();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(RzpSkinAllocateData(skin, 4, 3, 2), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Sorting works in place, so each case fills in the first vertex and the used bones anew.
        std::memcpy(skin->vertexWeights, c.in, sizeof c.in);
        skin->vertexBoneIndices[0] = c.inBones;
        // The same call also puts the used bones in ascending order: 3, 0, 2 becomes 0, 2, 3.
        const RzUInt8 used[3] = {3, 0, 2};
        std::memcpy(skin->usedBones, used, 3);
        RzpSkinSortVertexData(skin);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(skin->vertexWeights[k], c.out[k]) << k;
        EXPECT_EQ(skin->vertexBoneIndices[0], c.outBones);
        EXPECT_EQ(skin->usedBones[0], 0);
        EXPECT_EQ(skin->usedBones[2], 3);
    }
    RzpSkinDestroy(skin);
}

// Older geometry form (header byte 2 = 0): indices, weights, per bone 4
// skipped bytes and a matrix; the weight count and used bones are derived.
TEST_F(SkinTest, OlderGeometryFormDerivesWeightCountAfterSorting) {
    struct Case {
        const char *what;
        std::vector<std::vector<float>> weights;
        RzUInt32 maxWeights;
        RzUInt32 usedBones;
    };
    // In the first case sorting gives 0.5 on bone 0 and 0.5 on bone 2, so two weights and two used
    // bones. In the last, a comparison of values would find minus zero equal to 0 and count one
    // weight; the expected count is two, with bone 1 used as well.
    const Case cases[] = {
        // Before sorting, (0.5, 0, 0.5, 0) would count one weight and drop bone 2.
        {"gap in the weights", {{0.5f, 0, 0.5f, 0}, {1, 0, 0, 0}}, 2, 2},
        {"four weights on the first vertex stop the scan", {{0.4f, 0.3f, 0.2f, 0.1f}, {1, 0, 0, 0}}, 4, 4},
        {"minus zero counts as a weight", {{1, -0.0f, 0, 0}, {1, 0, 0, 0}}, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s;
        s.u32(4);  // 4 bones, no weight count
        s.indices(0, 1, 2, 3).indices(0, 0, 0, 0);
        for (const auto &w : c.weights) s.weights(w[0], w[1], w[2], w[3]);
        // The word before each matrix is a filler the reader must step over. Each matrix has its
        // own x, so a wrong step shows in the check of bone 3.
        for (int b = 0; b < 4; ++b) s.u32(0xDEAD).matrix(static_cast<float>(b));
        RzpSkinData *skin = Read(s, 2);
        ASSERT_NE(skin, nullptr);
        // All of the older body must be consumed: 4 + 8 + 32 + 4 x 68 = 316 bytes.
        EXPECT_EQ(position, static_cast<RzUInt32>(s.size()));
        EXPECT_EQ(skin->maxWeights, c.maxWeights);
        EXPECT_EQ(skin->usedBoneCount, c.usedBones);
        EXPECT_EQ(skin->inverseMatrices[3].pos.x, 3.0f);
        EXPECT_EQ(skin->splitMeshCount, 0u);
        RzpSkinDestroy(skin);
    }
}

TEST_F(SkinTest, OlderAtomicForm) {
    Bytes s;
    // The second word is filler: this form has 8 bytes ahead of the indices where the older
    // geometry form has 4.
    s.u32(2).u32(0xBEEF);
    s.indices(1, 0).indices(1, 0);
    s.weights(0.5f, 0, 0.5f, 0).weights(1, 0);
    // Twelve bytes come before each matrix here, against four in the geometry form.
    for (int b = 0; b < 2; ++b) s.u32(0).u32(0).u32(0).matrix(10.0f + b);
    RzByteStream *st = Open(s);
    RzpSkinData *skin = RzpSkinAtomicStreamRead(st, s.size(), 2);
    EXPECT_EQ(st->u.memory.position, static_cast<RzUInt32>(s.size()));
    RzByteStreamClose(st, nullptr);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->maxWeights, 2u);
    ASSERT_EQ(skin->usedBoneCount, 2u);
    EXPECT_EQ(skin->usedBones[0], 1);  // first use order: (0.5 on 1) then (0.5 on 0 after sorting)
    EXPECT_EQ(skin->inverseMatrices[1].pos.x, 11.0f);
    RzpSkinDestroy(skin);
}

// Split data: a remap of two bones, one mesh with one run of two bones.
Bytes SplitSkin(RzUInt32 runBones) {
    Bytes s;
    // The vertices use one bone each, but the header says two weights a vertex; the reader takes
    // the current form's count as given and does not derive it.
    s.u32((1u << 16) | (2u << 8) | 2u).u8(0).u8(1);
    s.indices(0, 0).indices(1, 0);
    s.weights(1, 0).weights(1, 0);
    s.matrix(0).matrix(1);
    // Bone limit 2, one mesh and one run. These counts give the size of the byte block that
    // follows: 2 + 2 x (1 + 1) = 6 bytes.
    s.u32(2).u32(1).u32(1);
    s.u8(0).u8(1);             // boneRemap
    s.u8(0).u8(1);             // mesh 0: run 0, one run
    // A run is a first bone and a length. With runBones = 3 it reaches past the skin's two bones,
    // which the refusal test uses.
    return s.u8(0).u8(runBones);  // run 0: bones 0..runBones-1
}

TEST_F(SkinTest, SplitSectionRoundTrips) {
    Bytes s = SplitSkin(2);
    RzpSkinData *skin = Read(s, 2);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->boneLimit, 2u);
    EXPECT_EQ(skin->splitMeshCount, 1u);
    ASSERT_NE(skin->splitBlock, nullptr);
    EXPECT_EQ(skin->boneRuns[1], 2);
    // Three words, one remap byte for each of the two bones, and two bytes for each mesh and each
    // run: 18 in all.
    EXPECT_EQ(RzpSkinSplitSize(skin), 12 + 2 + 2 * (1 + 1));
    EXPECT_EQ(Write(skin, 2), s.b);
    RzpSkinSplitFree(skin);
    EXPECT_EQ(skin->splitBlock, nullptr);
    // Without split data the section still takes its three words.
    EXPECT_EQ(RzpSkinSplitSize(skin), 12);
    RzpSkinDestroy(skin);
}

TEST_F(SkinTest, RefusesSkinsNoValidStreamHolds) {
    struct Case {
        const char *what;
        Bytes bytes;
        RzInt32 vertices;
        RzInt32 length;  // -1: all
        RzInt32 pluginId;
        RzUInt32 code;
    };
    const RzUInt32 kBad = RZP_SKIN_ERR_BAD_SKIN;
    Bytes badIndex = ThreeVertexSkin();
    // Offset 10: the header and used bones take 6 bytes and vertex 0's indices 4. The weight there
    // is 1, so the bad bone really is in use.
    badIndex.b[4 + 2 + 4 * 1] = 2;  // vertex 1, weight 0 on bone 2 of 2
    Bytes badUsed = ThreeVertexSkin();
    badUsed.b[5] = 7;
    Bytes tooManyUsed = ThreeVertexSkin();
    tooManyUsed.b[1] = 3;
    Bytes fiveWeights = ThreeVertexSkin();
    fiveWeights.b[2] = 5;
    Bytes byteThree = ThreeVertexSkin();
    byteThree.b[3] = 1;
    Bytes partialSplit = SplitSkin(2);
    Bytes runOutsideBones = SplitSkin(3);
    Bytes olderBadIndex;
    // One bone only, so the second half weight on bone 1 is out of range.
    olderBadIndex.u32(1).indices(0, 1).weights(0.5f, 0.5f).u32(0).matrix(0);
    // Skins with impossible contents report the plug-in's own error, while those that do not fit
    // the given length report a core stream error. Length 100 cuts the 206-byte skin short, and
    // size - 1 leaves the split block one byte too long for its chunk.
    const Case cases[] = {
        {"weighted bone index not below the bone count", badIndex, 3, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"used bone not below the bone count", badUsed, 3, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"more used bones than bones", tooManyUsed, 3, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"five weights", fiveWeights, 3, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"fourth header byte", byteThree, 3, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"counts larger than the chunk", ThreeVertexSkin(), 3, 100, 0, RZ_ERR_STREAM_READ},
        {"split block larger than the chunk", partialSplit, 2, partialSplit.size() - 1, 0, RZ_ERR_STREAM_READ},
        {"bone run outside the bones", runOutsideBones, 2, -1, RZP_SKIN_PLUGIN_ID, kBad},
        {"older form with an index outside the bones", olderBadIndex, 1, -1, RZP_SKIN_PLUGIN_ID, kBad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes, c.vertices, RZ_FALSE, c.length), nullptr);
        // Takes the error after each case, so that the next one is judged by its own.
        RzErrorInfo e = rztest::TakeError();
        EXPECT_EQ(e.pluginId, c.pluginId);
        EXPECT_EQ(static_cast<RzUInt32>(e.code), c.code);
        // Whatever the reader had allocated before it found the fault must be gone.
        EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkinHint), 0u);
    }
}

// A partial split block passes a read that only asks for "some" bytes: the
// stream here ends inside the block.
TEST_F(SkinTest, SplitBlockMustArriveWhole) {
    Bytes s = SplitSkin(2);
    s.b.pop_back();
    // The body has lost its last byte, so size + 1 is the full length. The chunk size therefore
    // looks right, and only the short read can reveal the missing byte.
    EXPECT_EQ(Read(s, 2, RZ_FALSE, s.size() + 1), nullptr);
    RzErrorInfo e = rztest::TakeError();  // the memory stream reports its end first
    EXPECT_EQ(e.pluginId, RZ_PLUGIN_CORE);
    EXPECT_EQ(e.code, RZ_CORE_ERR_END_OF_STREAM);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkinHint), 0u);
}

TEST_F(SkinTest, WriteRefusesMoreBonesThanTheStreamCarries) {
    RzpSkinData *skin = RzpSkinCreate();
    // The header has one byte for the bone count, so 255 is the most it can hold; 256 would leave
    // 0 there and carry into the used bone count.
    ASSERT_NE(RzpSkinAllocateData(skin, 256, 1, 1), nullptr);
    skin->maxWeights = 1;
    bool ok = true;
    Write(skin, 1, &ok);
    EXPECT_FALSE(ok);
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZP_SKIN_PLUGIN_ID);
    EXPECT_EQ(e.code, RZP_SKIN_ERR_TOO_MANY_BONES);
    RzpSkinDestroy(skin);
}

TEST_F(SkinTest, NativeForm) {
    auto native = [](RzUInt32 version, RzUInt32 platform) {
        Bytes s;
        // A struct chunk of 8 bytes with the platform number and the bone count, here 31. It has
        // no vertex data, which is why the reads below pass a vertex count of 0.
        s.u32(RZ_CHUNK_STRUCT).u32(8).u32(RzChunkStampEncode(version, 0xFFFF)).u32(platform).u32(31);
        return s;
    };
    RzpSkinData *skin = Read(native(RZ_LIBRARY_VERSION, 9), 0, RZ_TRUE);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->boneCount, 31u);
    EXPECT_EQ(skin->dataBlock, nullptr);
    EXPECT_EQ(RzpSkinStreamSize(skin, 0, RZ_TRUE), 0);  // native skins are never written
    RzpSkinSortVertexData(skin);                         // attaching a native record is safe
    RzpSkinDestroy(skin);

    EXPECT_EQ(Read(native(0x33000, 9), 0, RZ_TRUE), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_BAD_VERSION);
    // Another platform's native skin: a read failure the caller can see.
    EXPECT_EQ(Read(native(RZ_LIBRARY_VERSION, 8), 0, RZ_TRUE), nullptr);
    EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), RZ_ERR_STREAM_READ);
    EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkinHint), 0u);
}

TEST_F(SkinTest, ReadSurvivesEveryAllocationFailure) {
    // A skin with split data, so that failures while its split block is being read are covered
    // too.
    Bytes s = SplitSkin(2);
    rztest::OutOfMemoryOptions oom;
    oom.limit = 50;
    // Runs after a failed attempt; n is printed to tell which one left memory behind.
    oom.afterFailure = [](long n) { EXPECT_EQ(rztest::Allocator().liveByHint.count(kSkinHint), 0u) << n; };
    rztest::OutOfMemorySweep(
        [&] {
            // A null skin is the accepted outcome of a failed allocation. A skin that was read is
            // destroyed at once, so that it does not count as a leak.
            RzpSkinData *skin = Read(s, 2);
            if (!skin) return false;
            RzpSkinDestroy(skin);
            return true;
        },
        oom);
}

// Records hold 18 fields (pointers among them): pool entries must be as
// large as the record on every target, or neighbours overwrite each other.
TEST_F(SkinTest, PoolRecordsDoNotOverlap) {
    std::vector<RzpSkinData *> skins;
    for (int i = 0; i < 45; ++i) {
        RzpSkinData *skin = RzpSkinCreate();
        ASSERT_NE(skin, nullptr);
        // Each record gets its own byte value, 1 to 45, over its full size. All are filled before
        // any is checked, so an overlap in either direction leaves a foreign value in one of them.
        std::memset(skin, i + 1, sizeof *skin);
        skins.push_back(skin);
    }
    for (int i = 0; i < 45; ++i) {
        const RzUInt8 *bytes = reinterpret_cast<const RzUInt8 *>(skins[i]);
        for (std::size_t k = 0; k < sizeof(RzpSkinData); ++k) ASSERT_EQ(bytes[k], i + 1) << i;
        // Cleared before the destroy, which would otherwise take the fill pattern for pointers to
        // free.
        std::memset(skins[i], 0, sizeof(RzpSkinData));
        RzpSkinDestroy(skins[i]);
    }
}

TEST(SkinPipelineTypeTest, MissingPluginsFallBackToThePlainPipeline) {
    struct Case {
        RzInt32 type;
        RzBool matFx, extra;
        RzInt32 slot;
    };
    // The two flags say whether the material-effects and the extra plug-in are present. The extra
    // type ends in the plain slot even when its plug-in is there, and so does the unknown type 99.
    const Case cases[] = {
        {RzpSkinPipelineMatFx, 0, 1, RZP_SKIN_PIPELINE_SLOT_PLAIN},
        {RzpSkinPipelineMatFx, 1, 0, RZP_SKIN_PIPELINE_SLOT_MATFX},
        {RzpSkinPipelineExtra, 1, 0, RZP_SKIN_PIPELINE_SLOT_PLAIN},
        {RzpSkinPipelineExtra, 1, 1, RZP_SKIN_PIPELINE_SLOT_PLAIN},
        {99, 1, 1, RZP_SKIN_PIPELINE_SLOT_PLAIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RzpSkinPipelineSlotOfType(RzpSkinResolvePipelineType(c.type, c.matFx, c.extra)), c.slot) << c.type;
}

// The engine data: pool and cache while open, the platform record asked
// for the plain pipeline (and material effects only with plug-in 0x120).
RzUInt32 platformFlags = 0;
int platformCloses = 0;
bool platformResult = true;
// Records the flags asked for and succeeds or fails as platformResult says. It fills in no
// pipelines.
RzBool DataPlatformOpen(RzUInt32 flags, RzRenderPipeline **) {
    platformFlags = flags;
    return platformResult;
}
void DataPlatformClose(RzRenderPipeline **) { ++platformCloses; }
const RzpSkinPlatform kDataPlatform = {RzpSkinPlatformOps::kVersion, DataPlatformOpen, DataPlatformClose, nullptr};

void AttachWithPlatform(void) {
    RzEngineAttachPlatform(&kDataPlatform);
    RzpSkinAttach();
}

TEST(SkinPluginTest, OpenMakesCacheAndAsksForPipelines) {
    platformFlags = 0;
    platformCloses = 0;
    platformResult = true;
    ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), AttachWithPlatform));
    // Exact equality: with no material-effects plug-in attached, no other pipeline may be asked
    // for.
    EXPECT_EQ(platformFlags, RZP_SKIN_CREATE_PLAIN);
    ASSERT_NE(RzpSkinMatrixCache(), nullptr);
    EXPECT_EQ(reinterpret_cast<RzUIntPtr>(RzpSkinMatrixCache()) % 16, 0u);
    rztest::StopEngine();
    EXPECT_EQ(platformCloses, 1);
    // The cache pointer must be cleared as well as freed, or a later run could find the old one.
    EXPECT_EQ(RzpSkinMatrixCache(), nullptr);
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);

    platformResult = false;  // a platform whose open fails makes the start fail
    EXPECT_FALSE(rztest::StartEngine(rztest::EngineOptions(), AttachWithPlatform));
    // A failed start is also followed by a stop, after which no block may be left.
    rztest::StopEngine();
    EXPECT_EQ(platformCloses, 1);  // close only follows an open that succeeded
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
}

// Two runs in one process, each with its own platform record, and a third
// with none: each run's pipelines come from its own record; without one the
// plug-in opens with no pipelines and no error.
char pipelineA, pipelineB;
// The pipeline is just the address of a char, which identifies this record; the test compares it
// and never looks behind it.
RzBool OpenA(RzUInt32, RzRenderPipeline **pipelines) {
    pipelines[RZP_SKIN_PIPELINE_SLOT_PLAIN] = reinterpret_cast<RzRenderPipeline *>(&pipelineA);
    return RZ_TRUE;
}
RzBool OpenB(RzUInt32, RzRenderPipeline **pipelines) {
    pipelines[RZP_SKIN_PIPELINE_SLOT_PLAIN] = reinterpret_cast<RzRenderPipeline *>(&pipelineB);
    return RZ_TRUE;
}
// These records have no close function, and stopping the engine must cope with that.
const RzpSkinPlatform kPlatformA = {RzpSkinPlatformOps::kVersion, OpenA, nullptr, nullptr};
const RzpSkinPlatform kPlatformB = {RzpSkinPlatformOps::kVersion, OpenB, nullptr, nullptr};
const RzpSkinPlatform *runPlatform = nullptr;

TEST(SkinPluginTest, EachRunUsesItsOwnPlatformRecord) {
    const struct Run {
        const RzpSkinPlatform *platform;
        const void *pipeline;
    } runs[] = {{&kPlatformA, &pipelineA}, {&kPlatformB, &pipelineB}, {nullptr, nullptr}};
    for (const Run &run : runs) {
        // Set before the start because the lambda captures nothing and reads the record from here.
        runPlatform = run.platform;
        ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), [] {
            if (runPlatform) RzEngineAttachPlatform(runPlatform);
            RzpSkinAttach();
        }));
        // The third run expects null, which also shows that nothing of the second run's pipeline
        // is kept.
        EXPECT_EQ(static_cast<const void *>(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_PLAIN)), run.pipeline);
        EXPECT_EQ(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_MATFX), nullptr);
        EXPECT_NE(RzpSkinMatrixCache(), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), 0x80000000u);
        rztest::StopEngine();
        EXPECT_EQ(RzpSkinPipeline(RZP_SKIN_PIPELINE_SLOT_PLAIN), nullptr);
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
    }
}

}  // namespace
