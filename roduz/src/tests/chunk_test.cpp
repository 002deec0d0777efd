// The binary chunk format: version stamps, chunk seeking, string chunks and
// extension chunks, well-formed and malformed.
#include <cstring>
#include <string>
#include <vector>

#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "plcore/batkbin.h"
#include "plcore/rzstring.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

typedef std::vector<RzUInt8> Bytes;

// Appends v low byte first through RzStoreLE32, so the expected bytes do not depend on the host's
// byte order.
void Put32(Bytes &b, RzUInt32 v) {
    RzUInt8 w[4];
    RzStoreLE32(w, v);
    b.insert(b.end(), w, w + 4);
}

// Appends a 12-byte chunk header. The length is not checked against the bytes the caller adds
// next, so a test can claim more than it holds. The default stamp decodes to version 0x36003,
// build 0xFFFF, which the readers accept.
void PutHeader(Bytes &b, RzUInt32 type, RzUInt32 length, RzUInt32 stamp = 0x1803FFFFu) {
    Put32(b, type);
    Put32(b, length);
    Put32(b, stamp);
}

// The count is explicit because bodies hold zero bytes: "abc\0" with 4 stores the terminator.
void PutText(Bytes &b, const char *text, std::size_t n) { b.insert(b.end(), text, text + n); }


// Plain entry allocation: every stream record is its own block, so leaks of
// records show in the live count.
class ChunkTest : public rztest::EngineTest {
protected:
    ChunkTest() { options.bootFlags = 1; }
    // The caller closes the stream and keeps the vector alive and unchanged until then.
    RzByteStream *Open(Bytes &bytes) {
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        return RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    }
    static long Live() { return rztest::Allocator().liveBlocks; }
};

// ---------------------------------------------------------------------------
// Version stamps

TEST(ChunkStamp, EncodesAndDecodesTheLibraryStamp) {
    // A worked row: 0x36003 less 0x30000 is 0x6003. Its part 0x6000 shifted left by 14 gives
    // 0x18000000, its low 3 shifted by 16 gives 0x30000, and the build fills the low 16 bits, so
    // the sum is 0x1803FFFF.
    struct Row {
        RzUInt32 version, build, stamp;
    } rows[] = {
        {0x36003, 0xFFFF, 0x1803FFFFu},
        {0x34000, 5, 0x10000005u},
        {0x36004, 0, 0x18040000u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.version);
        EXPECT_EQ(RzChunkStampEncode(r.version, r.build), r.stamp);
        RzUInt32 version = 0, build = 0;
        RzChunkStampDecode(r.stamp, &version, &build);
        EXPECT_EQ(version, r.version);
        EXPECT_EQ(build, r.build);
    }
    // Old-style stamps hold the version alone.
    RzUInt32 version = 0, build = 1;
    // Nothing is set in the upper 16 bits, so 0x0310 is a bare version, shifted left by 8 to
    // 0x31000. The build starts at 1 so that the 0 expected must come from the decoder.
    RzChunkStampDecode(0x0310, &version, &build);
    EXPECT_EQ(version, 0x31000u);
    EXPECT_EQ(build, 0u);
}

TEST_F(ChunkTest, ReadersAcceptOnlyVersions34000To36003) {
    struct Row {
        RzUInt32 stamp;
        bool accepted;
    } rows[] = {
        {0x1803FFFFu, true},                              // 0x36003, the newest
        {RzChunkStampEncode(0x34000, 5), true},           // the oldest
        {RzChunkStampEncode(0x33FFF, 0), false},          // just below
        {RzChunkStampEncode(0x36004, 0), false},          // just above
        {0x0310, false},                                  // old style: 0x31000
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.stamp);
        Bytes bytes;
        // The only chunk has the wanted type and no body, so the stamp alone decides the outcome.
        PutHeader(bytes, 1, 0, r.stamp);
        RzByteStream *s = Open(bytes);
        // Starts at 99 so that the 0 expected on success shows that the seek wrote it.
        RzUInt32 length = 99;
        EXPECT_EQ(RzByteStreamSeekChunk(s, 1, &length, nullptr), r.accepted ? 1 : 0);
        if (r.accepted) {
            EXPECT_EQ(length, 0u);
        } else {
            rztest::ExpectError(0, 0x80000004u);
        }
        RzByteStreamClose(s, nullptr);
    }
}

TEST_F(ChunkTest, SeekSkipsOtherChunksToTheBody) {
    Bytes bytes;
    PutHeader(bytes, 1, 8);
    Put32(bytes, 0xAAAAAAAAu);
    Put32(bytes, 0xBBBBBBBBu);
    PutHeader(bytes, 14, 4);
    Put32(bytes, 0x12345678u);
    RzByteStream *s = Open(bytes);

    RzUInt32 length = 0, version = 0;
    ASSERT_TRUE(RzByteStreamSeekChunk(s, 14, &length, &version));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(version, 0x36003u);
    // 12 + 8 bytes for the first chunk and 12 for the second header: the seek stops on the body,
    // so the next read gets the data.
    EXPECT_EQ(s->u.memory.position, 32u);
    RzUInt32 body = 0;
    ASSERT_NE(RzByteStreamReadUInt32(s, &body), nullptr);
    EXPECT_EQ(body, 0x12345678u);

    // Chunk info of the same bytes from the start: a struct is no container,
    // a frame list is.
    s->u.memory.position = 0;
    RzChunkInfo info = {};
    ASSERT_NE(RzByteStreamReadChunkInfo(s, &info), nullptr);
    EXPECT_EQ(info.type, 1u);
    EXPECT_FALSE(info.isContainer);
    // Reading the info consumes the header alone, so the body must be skipped before the next
    // header can be read.
    RzByteStreamSkip(s, info.length);
    ASSERT_NE(RzByteStreamReadChunkInfo(s, &info), nullptr);
    EXPECT_EQ(info.type, 14u);
    EXPECT_TRUE(info.isContainer);

    // A type that is not there: the search ends at the end of the data.
    s->u.memory.position = 0;
    EXPECT_FALSE(RzByteStreamSeekChunk(s, 3, nullptr, nullptr));
    // 0x80000000 is the code found when no error is pending, as in the uncut string cases, so a
    // failed search must leave an error behind.
    EXPECT_NE(TakeError().code, static_cast<RzInt32>(0x80000000u));
    RzByteStreamClose(s, nullptr);
}

// ---------------------------------------------------------------------------
// String chunks

TEST_F(ChunkTest, StringChunkSizeIsTextTerminatorAndPaddingToFour) {
    // The size is the text's length plus 1, rounded up to a multiple of 4 and without the 12-byte
    // header: "abcd" needs 5 and takes 8, "abcdefgh" needs 9 and takes 12. A null text counts as
    // an empty one.
    struct Row {
        const char *text;
        RzUInt32 size;
    } rows[] = {{nullptr, 4}, {"", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}, {"abcdefgh", 12}};
    for (const Row &r : rows) {
        EXPECT_EQ(RzStringChunkSize(r.text), r.size) << (r.text ? r.text : "(null)");
    }
}

TEST_F(ChunkTest, StringChunkRoundTripsWithPadding) {
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    ASSERT_NE(RzStringChunkWrite("abc", s), nullptr);
    ASSERT_NE(RzStringChunkWrite("abcdefg", s), nullptr);
    RzMemoryStreamResult result = {};
    // Closing with a result hands the written buffer to the caller, who must free it with
    // RzEngineFree once the bytes are copied.
    RzByteStreamClose(s, &result);
    Bytes bytes(static_cast<RzUInt8 *>(result.buffer), static_cast<RzUInt8 *>(result.buffer) + result.length);
    RzEngineFree(result.buffer);

    Bytes expected;
    PutHeader(expected, 2, 4);
    PutText(expected, "abc\0", 4);
    PutHeader(expected, 2, 8);
    PutText(expected, "abcdefg\0", 8);
    EXPECT_EQ(bytes, expected);

    s = Open(bytes);
    RzChar *first = RzStringChunkRead(nullptr, 0, s);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "abc");
    EXPECT_EQ(rztest::Allocator().liveByHint[0x30002], 1);
    RzEngineFree(first);
    RzChar buffer[16];
    // Returns the caller's own buffer, so there is nothing to free. This read starts on the second
    // header because the first one consumed its chunk whole.
    EXPECT_EQ(RzStringChunkRead(buffer, sizeof buffer, s), buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    RzByteStreamClose(s, nullptr);
}

TEST_F(ChunkTest, StringChunkReadCases) {
    struct Row {
        const char *name;
        RzUInt32 type;
        // A std::string with an explicit length where the body holds zero bytes, which a C string
        // would end at.
        std::string body;
        RzUInt32 capacity;  // 0: let the reader allocate
        const char *text;
        RzUInt32 cutError;  // 0 when nothing is cut
    } rows[] = {
        {"wide characters keep their first byte", 19, std::string("a\0b\0c\0\0\0", 8), 0, "abc", 0},
        {"an unterminated body is terminated", 2, "abcd", 0, "abcd", 0},
        {"an empty body is an empty string", 2, "", 0, "", 0},
        {"a longer text is cut to the buffer", 2, std::string("abcdef\0\0", 8), 4, "abc", 0x8000001eu},
        {"padding beyond the buffer is no cut", 2, std::string("abc\0\0\0\0\0", 8), 4, "abc", 0},
        {"an unterminated body fits its buffer exactly", 2, "abcd", 5, "abcd", 0},
    };
    // A cut is judged by the text, not the chunk length: with capacity 4, "abcdef" keeps 3
    // characters and a terminator and reports 0x8000001e, while "abc" in an equally long body of 8
    // reports nothing. An unterminated "abcd" needs 5 bytes.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Bytes bytes;
        PutHeader(bytes, 1, 4);  // another chunk first: skipped
        Put32(bytes, 0);
        PutHeader(bytes, r.type, static_cast<RzUInt32>(r.body.size()));
        PutText(bytes, r.body.data(), r.body.size());
        PutHeader(bytes, 2, 4);  // and one after it, which must still be in place
        PutText(bytes, "xyz\0", 4);
        RzByteStream *s = Open(bytes);
        // Larger than the greatest capacity, 5, so the guard byte at buffer[r.capacity] lies
        // inside the array.
        RzChar buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        RzChar *text = RzStringChunkRead(r.capacity ? buffer : nullptr, r.capacity, s);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, r.text);
        EXPECT_EQ(static_cast<RzUInt32>(TakeError().code), r.cutError ? r.cutError : 0x80000000u);
        if (r.capacity == 0) {
            RzEngineFree(text);
        } else {
            EXPECT_EQ(buffer[r.capacity], '#');  // nothing written beyond the buffer
        }
        RzChar next[8];
        // Works only if the first read consumed its whole body, even where the text was cut;
        // otherwise the stream would stand inside that body.
        ASSERT_NE(RzStringChunkRead(next, sizeof next, s), nullptr);
        EXPECT_STREQ(next, "xyz");
        RzByteStreamClose(s, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Extension chunks

struct ChunkThing {
    RzUInt32 tag;
};

// Three plug-ins of a small class: A streams 8 bytes, B streams nothing
// (size 0), C streams 4 bytes and has an always callback; D has a size
// callback but no writer and so must never be counted.
RzExtensionRegistry writerRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(ChunkThing));
RzExtensionRegistry readerRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(ChunkThing));
// The ids are also the types of the sub-chunks inside an extension chunk.
const RzInt32 kIdA = 0x7A1, kIdB = 0x7A2, kIdC = 0x7A3, kIdD = 0x7A4;
int alwaysCalls = 0;
int readCalls = 0;

RzByteStream *WriteWords(RzByteStream *stream, RzInt32 length, const void *object, RzInt32 offset, RzInt32) {
    const RzUInt32 *data = RZ_EXT_DATA(const_cast<void *>(object), offset, RzUInt32);
    for (RzInt32 i = 0; i < length / 4; i++) {
        if (RzByteStreamWriteUInt32(stream, data[i]) == nullptr) {
            return nullptr;
        }
    }
    return stream;
}
RzByteStream *ReadWords(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset, RzInt32) {
    // Counted on entry, so that a call shows even if its reads fail.
    readCalls++;
    RzUInt32 *data = RZ_EXT_DATA(object, offset, RzUInt32);
    for (RzInt32 i = 0; i < length / 4; i++) {
        if (RzByteStreamReadUInt32(stream, &data[i]) == nullptr) {
            return nullptr;
        }
    }
    return stream;
}
RzInt32 SizeEight(const void *, RzInt32, RzInt32) { return 8; }
RzInt32 SizeFour(const void *, RzInt32, RzInt32) { return 4; }
// B has 4 bytes in the object but reports 0, so it gets no sub-chunk, not even a header.
RzInt32 SizeZero(const void *, RzInt32, RzInt32) { return 0; }
RzBool Always(void *, RzInt32, RzInt32) {
    alwaysCalls++;
    return RZ_TRUE;
}

class ExtensionChunkTest : public ChunkTest {
protected:
    void Attach() override {
        alwaysCalls = readCalls = 0;
        RzExtensionRegistryAdd(&writerRegistry, 8, kIdA, nullptr, nullptr, nullptr);
        RzExtensionRegistryAdd(&writerRegistry, 4, kIdB, nullptr, nullptr, nullptr);
        RzExtensionRegistryAdd(&writerRegistry, 4, kIdC, nullptr, nullptr, nullptr);
        RzExtensionRegistryAdd(&writerRegistry, 4, kIdD, nullptr, nullptr, nullptr);
        RzExtensionRegistrySetStreamHandlers(&writerRegistry, kIdA, ReadWords, WriteWords, SizeEight);
        RzExtensionRegistrySetStreamHandlers(&writerRegistry, kIdB, ReadWords, WriteWords, SizeZero);
        RzExtensionRegistrySetStreamHandlers(&writerRegistry, kIdC, ReadWords, WriteWords, SizeFour);
        RzExtensionRegistrySetStreamHandlers(&writerRegistry, kIdD, ReadWords, nullptr, SizeFour);
        // The reader knows B and C only.
        RzExtensionRegistryAdd(&readerRegistry, 4, kIdB, nullptr, nullptr, nullptr);
        RzExtensionRegistryAdd(&readerRegistry, 4, kIdC, nullptr, nullptr, nullptr);
        RzExtensionRegistrySetStreamHandlers(&readerRegistry, kIdB, ReadWords, WriteWords, SizeZero);
        RzExtensionRegistrySetStreamHandlers(&readerRegistry, kIdC, ReadWords, WriteWords, SizeFour);
        RzExtensionRegistrySetAlwaysHandler(&readerRegistry, kIdC, Always);
    }

    // An object of a registry's current size with a plug-in's words set.
    static std::vector<RzUInt8> MakeObject(RzExtensionRegistry *registry) {
        // To be called once the plug-ins are added, so that the size covers their data.
        return std::vector<RzUInt8>(static_cast<std::size_t>(registry->currentSize), 0);
    }
    static RzUInt32 *Data(std::vector<RzUInt8> &object, RzExtensionRegistry *registry, RzInt32 id) {
        // Looked up per registry, since the same plug-in can lie at another offset there: the
        // writer has A in front of C, the reader does not.
        return RZ_EXT_DATA(object.data(), RzExtensionRegistryOffset(registry, id), RzUInt32);
    }
};

TEST_F(ExtensionChunkTest, UnknownPluginDataIsSkippedAndTheNextObjectParses) {
    // Two objects, each: a struct chunk with its tag, then its extensions.
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    for (RzUInt32 tag : {1u, 2u}) {
        std::vector<RzUInt8> object = MakeObject(&writerRegistry);
        // The tag is mixed into each word so that data from the wrong object shows: C holds 0xC1
        // in the first and 0xC2 in the second.
        Data(object, &writerRegistry, kIdA)[0] = 0xA0 + tag;
        Data(object, &writerRegistry, kIdA)[1] = 0xA8 + tag;
        Data(object, &writerRegistry, kIdC)[0] = 0xC0 + tag;
        // A's and C's sub-chunks, 20 + 16 = 36, without the extension chunk's own header.
        EXPECT_EQ(RzExtensionChunkSize(&writerRegistry, object.data()), (12 + 8) + (12 + 4));
        RzByteStreamWriteChunkHeaderCurrent(s, RZ_CHUNK_STRUCT, 4);
        RzByteStreamWriteUInt32(s, tag);
        ASSERT_EQ(RzExtensionChunkWrite(&writerRegistry, s, object.data()), &writerRegistry);
    }
    RzMemoryStreamResult result = {};
    RzByteStreamClose(s, &result);
    Bytes bytes(static_cast<RzUInt8 *>(result.buffer), static_cast<RzUInt8 *>(result.buffer) + result.length);
    RzEngineFree(result.buffer);
    // Per object: struct 16 bytes, extension header 12, A 12 + 8, C 12 + 4;
    // B (size 0) and D (no writer) leave no trace.
    ASSERT_EQ(bytes.size(), 2u * (16 + 12 + 20 + 16));
    EXPECT_EQ(RzLoadLE32(&bytes[16 + 4]), 36u);

    s = Open(bytes);
    for (RzUInt32 tag : {1u, 2u}) {
        std::vector<RzUInt8> object = MakeObject(&readerRegistry);
        RzUInt32 length = 0, readTag = 0;
        ASSERT_TRUE(RzByteStreamSeekChunk(s, RZ_CHUNK_STRUCT, &length, nullptr));
        ASSERT_NE(RzByteStreamReadUInt32(s, &readTag), nullptr);
        EXPECT_EQ(readTag, tag);
        // A's sub-chunk comes first and has no handler here, so its 8 bytes are stepped over by
        // length to reach C's.
        ASSERT_EQ(RzExtensionChunkRead(&readerRegistry, s, object.data()), &readerRegistry);
        EXPECT_EQ(Data(object, &readerRegistry, kIdC)[0], 0xC0 + tag);
    }
    EXPECT_EQ(readCalls, 2);  // C only: A unknown, B absent
    EXPECT_EQ(alwaysCalls, 2);
    EXPECT_EQ(s->u.memory.position, bytes.size());

    // Skipping the extensions of the first object lands on the second.
    s->u.memory.position = 16;
    // 12 + 36 bytes on from 16 is 64, half of the 128, where the second object's struct chunk
    // starts.
    ASSERT_EQ(RzExtensionChunkSkip(&readerRegistry, s), &readerRegistry);
    EXPECT_EQ(s->u.memory.position, bytes.size() / 2);
    RzByteStreamClose(s, nullptr);
}

// Malformed streams: each fails with its code, reads nothing beyond the
// chunk it was given (a sentinel chunk follows in each case) and keeps no
// block.
TEST_F(ExtensionChunkTest, MalformedExtensionChunksFailInsideTheirChunk) {
    struct Row {
        const char *name;
        Bytes body;          // the extension chunk as written, header included
        bool sentinel;       // a chunk follows that must not be touched
        RzInt32 pluginId;
        RzUInt32 code;
    };
    // Claimed length and bytes present are separate, so a sub-chunk can promise more than it
    // brings.
    auto subChunk = [](RzUInt32 id, RzUInt32 length, RzUInt32 bodyBytes) {
        Bytes b;
        PutHeader(b, id, length);
        b.insert(b.end(), bodyBytes, 0x5A);
        return b;
    };
    auto extension = [](RzUInt32 length, const Bytes &body) {
        Bytes b;
        PutHeader(b, 3, length);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    // A length that contradicts the enclosing chunk gives 0x8000001a with id 0; data that ends
    // early gives 5 with id 1. An extension of 20 holds a 12-byte header and 8 bytes, so a claim
    // of 9 is one over. The claim of 28 fits in 40, 12 + 28, and only the stream is short.
    std::vector<Row> rows = {
        {"truncated header", Bytes{3, 0, 0, 0, 12, 0}, false, 1, 5},
        {"sub-chunk longer than the extension body", extension(20, subChunk(kIdC, 100, 8)), true, 0,
         0x8000001au},
        {"unknown sub-chunk longer than the extension body", extension(20, subChunk(kIdA, 9, 8)), true, 0,
         0x8000001au},
        {"body too short for a sub-chunk header", extension(6, Bytes(6, 0)), true, 0, 0x8000001au},
        {"body longer than the stream", extension(40, subChunk(kIdA, 8, 8)), false, 1, 5},
        // The plug-in is never handed a length the stream cannot hold.
        {"known sub-chunk longer than the stream", extension(40, subChunk(kIdC, 28, 8)), false, 1, 5},
        {"version out of range", [] {
             Bytes b;
             PutHeader(b, 3, 0, 0x0310);
             return b;
         }(),
         true, 0, 0x80000004u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Bytes bytes = r.body;
        const std::size_t end = bytes.size();
        if (r.sentinel) {
            // The sentinel carries C's id, so a reader running past the extension would take it
            // for C's data and store 0xDEADBEEF.
            PutHeader(bytes, kIdC, 4);
            Put32(bytes, 0xDEADBEEFu);
        }
        const long live = Live();
        readCalls = alwaysCalls = 0;
        RzByteStream *s = Open(bytes);
        std::vector<RzUInt8> object = MakeObject(&readerRegistry);
        EXPECT_EQ(RzExtensionChunkRead(&readerRegistry, s, object.data()), nullptr);
        rztest::ExpectError(r.pluginId, r.code);
        EXPECT_LE(s->u.memory.position, end);
        EXPECT_EQ(readCalls, 0);
        EXPECT_EQ(alwaysCalls, 0);
        EXPECT_NE(Data(object, &readerRegistry, kIdC)[0], 0xDEADBEEFu);
        RzByteStreamClose(s, nullptr);
        EXPECT_EQ(Live(), live);
    }
}

TEST_F(ChunkTest, TruncatedStringBodyFailsAndFreesItsBlock) {
    // A body cut short, and one claiming 4 GB (the reader's block grows with
    // what arrives, so the claim alone allocates little).
    for (RzUInt32 length : {200u, 0xFFFFFFF0u}) {
        Bytes bytes;
        PutHeader(bytes, 2, length);
        PutText(bytes, "abcdefgh", 8);
        const long live = Live();
        for (bool allocate : {true, false}) {
            SCOPED_TRACE(length);
            RzByteStream *s = Open(bytes);
            // 200 fits the 300-byte buffer and 0xFFFFFFF0 does not, yet both must fail as the end
            // of the stream and not return a shortened text.
            RzChar buffer[300];
            EXPECT_EQ(RzStringChunkRead(allocate ? nullptr : buffer, sizeof buffer, s), nullptr);
            rztest::ExpectError(1, 5);
            RzByteStreamClose(s, nullptr);
            EXPECT_EQ(Live(), live);
        }
    }
}

TEST_F(ChunkTest, StringChunkReadOutOfMemory) {
    Bytes bytes;
    PutHeader(bytes, 2, 8);
    PutText(bytes, "quellga\0", 8);
    rztest::CountingAllocator &a = rztest::Allocator();
    RzByteStream *s = Open(bytes);
    // Taken with the stream open, so its blocks are counted on both sides.
    const long live = Live();
    // The count so far is the number of the next call, which is made to fail; opening the stream
    // first keeps its own allocations clear of this.
    a.failAt = a.totalCalls;
    EXPECT_EQ(RzStringChunkRead(nullptr, 0, s), nullptr);
    // Turned off before other code allocates again.
    a.failAt = -1;
    rztest::ExpectError(0, 0x80000013u);
    EXPECT_EQ(Live(), live);
    RzByteStreamClose(s, nullptr);
}

}  // namespace
