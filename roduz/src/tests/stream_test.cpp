// Byte streams: memory, file, open-handle and custom streams, their errors,
// and the little-endian field helpers.
#include <cstring>
#include <vector>

#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rztestsupport.h"

namespace {

using rztest::TakeError;

// Plain entry allocation, so every stream record is a block of its own and
// a record that is not given back shows as a live block.
class StreamTest : public rztest::EngineTest {
protected:
    StreamTest() {
        options.bootFlags = 1;
        options.memoryFiles = true;
    }
    // Count of blocks currently allocated. Tests take it before an operation and compare
    // afterwards, so the difference matters and not the absolute number.
    static long Live() { return rztest::Allocator().liveBlocks; }
};

// The stream works on the vector's own storage, so the vector must outlive the stream and must not
// be resized while it is open. The descriptor is a local that is gone on return, so only the
// buffer it points to has to stay valid.
RzByteStream *OpenMemoryRead(std::vector<RzUInt8> &bytes) {
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    return RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
}


// A custom stream over a byte vector. `readLimit` makes reads return fewer
// bytes than asked without raising anything, as a callback source may.
struct VectorSource {
    std::vector<RzUInt8> bytes;
    std::size_t position = 0;
    // The largest size_t means no limit. The limit applies to each Read call, not to the total.
    std::size_t readLimit = static_cast<std::size_t>(-1);
    int closes = 0;

    static RzUInt32 Read(void *data, void *buffer, RzUInt32 n) {
        VectorSource *s = static_cast<VectorSource *>(data);
        // The smallest of the request, the bytes left and the limit. Read and Skip keep position
        // at or below the size, so the subtraction cannot wrap.
        std::size_t m = std::min<std::size_t>({n, s->bytes.size() - s->position, s->readLimit});
        std::memcpy(buffer, s->bytes.data() + s->position, m);
        s->position += m;
        return static_cast<RzUInt32>(m);
    }
    static RzBool Write(void *data, const void *buffer, RzUInt32 n) {
        VectorSource *s = static_cast<VectorSource *>(data);
        const RzUInt8 *b = static_cast<const RzUInt8 *>(buffer);
        // Appends at the end and leaves position alone, so what was written can afterwards be read
        // from the start through the same object.
        s->bytes.insert(s->bytes.end(), b, b + n);
        return RZ_TRUE;
    }
    static RzBool Skip(void *data, RzUInt32 n) {
        VectorSource *s = static_cast<VectorSource *>(data);
        // Comparing with the bytes left avoids an overflow in position + n. A skip that is too
        // long fails without moving, so it is all or nothing.
        if (n > s->bytes.size() - s->position) {
            return RZ_FALSE;
        }
        s->position += n;
        return RZ_TRUE;
    }
    static RzBool Close(void *data) {
        static_cast<VectorSource *>(data)->closes++;
        return RZ_TRUE;
    }
    // The table carries this object's address as its data pointer, so the source must stay alive
    // and in place while a stream uses the table.
    RzCustomStreamCallbacks Callbacks() { return {Close, Read, Write, Skip, this, nullptr}; }
};

// The record every round trip writes: a chunk header, then fields of each
// width, then a buffered block of words.
void WriteSample(RzByteStream *s) {
    const RzReal reals[3] = {1.0f, -2.5f, 1e-3f};
    // A failed ASSERT returns from this helper only; the calling test goes on. The order of the
    // writes is the format that ReadSample expects.
    ASSERT_NE(RzByteStreamWriteChunkHeaderCurrent(s, RZ_CHUNK_STRUCT, 24), nullptr);
    ASSERT_NE(RzByteStreamWriteUInt32(s, 0x11223344u), nullptr);
    ASSERT_NE(RzByteStreamWriteReal(s, 0.5f), nullptr);
    ASSERT_NE(RzByteStreamWriteReals(s, reals, 3), nullptr);
    ASSERT_NE(RzByteStreamWriteUInt16(s, 0xBEEF), nullptr);
    ASSERT_NE(RzByteStreamWriteInt32(s, -7), nullptr);
}

// The first 24 bytes of the sample, up to the first of the three reals. The header's third word is
// 0x1803FFFF in little-endian order: its low half is the build 0xFFFF, and its high half packs the
// version that ReadSample expects as 0x36003.
const RzUInt8 kSampleHead[] = {1, 0, 0, 0, 24, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18,  // header
                               0x44, 0x33, 0x22, 0x11,                          // 0x11223344
                               0x00, 0x00, 0x00, 0x3F,                          // 0.5f
                               0x00, 0x00, 0x80, 0x3F};                         // 1.0f

// Reads the fields in the order and widths WriteSample used. Reals are compared exactly, even
// 1e-3f, because their bits are stored and loaded without any rounding.
void ReadSample(RzByteStream *s) {
    RzUInt32 type, length, version, build, word;
    RzReal half, reals[3];
    RzUInt16 half16;
    RzInt32 negative;
    ASSERT_TRUE(RzByteStreamReadChunkHeader(s, &type, &length, &version, &build));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(version, 0x36003u);
    EXPECT_EQ(build, 0xFFFFu);
    ASSERT_NE(RzByteStreamReadUInt32(s, &word), nullptr);
    ASSERT_NE(RzByteStreamReadReal(s, &half), nullptr);
    ASSERT_NE(RzByteStreamReadReals(s, reals, 3), nullptr);
    ASSERT_NE(RzByteStreamReadUInt16(s, &half16), nullptr);
    ASSERT_NE(RzByteStreamReadInt32(s, &negative), nullptr);
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(half, 0.5f);
    EXPECT_EQ(reals[0], 1.0f);
    EXPECT_EQ(reals[1], -2.5f);
    EXPECT_EQ(reals[2], 1e-3f);
    EXPECT_EQ(half16, 0xBEEF);
    EXPECT_EQ(negative, -7);
}

// Header, word, real, three reals, 16-bit value and signed word: 38 bytes. Fields are packed
// without padding, so the last word starts at the unaligned offset 34.
const std::size_t kSampleSize = 12 + 4 + 4 + 12 + 2 + 4;

TEST_F(StreamTest, MemoryStreamRoundTripsLittleEndianFields) {
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    ASSERT_NE(s, nullptr);
    WriteSample(s);
    RzMemoryStreamResult result = {};
    // Closing with a result hands the buffer to the caller, who must free it with RzEngineFree.
    // The bytes are therefore copied into a vector first.
    EXPECT_TRUE(RzByteStreamClose(s, &result));
    ASSERT_EQ(result.length, kSampleSize);
    std::vector<RzUInt8> bytes(static_cast<RzUInt8 *>(result.buffer),
                               static_cast<RzUInt8 *>(result.buffer) + result.length);
    RzEngineFree(result.buffer);
    // Checks the raw bytes as well, since a wrong byte order shared by writer and reader would
    // still survive the round trip.
    EXPECT_EQ(std::vector<RzUInt8>(bytes.begin(), bytes.begin() + sizeof kSampleHead),
              std::vector<RzUInt8>(kSampleHead, kSampleHead + sizeof kSampleHead));

    s = OpenMemoryRead(bytes);
    ASSERT_NE(s, nullptr);
    ReadSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));
    EXPECT_EQ(rztest::Allocator().liveByHint.count(0x30404), 0u);
}

TEST_F(StreamTest, FileStreamsByNameAndHandleRoundTrip) {
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_WRITE, "sample.dat");
    ASSERT_NE(s, nullptr);
    WriteSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));
    ASSERT_EQ(rztest::Files().written["sample.dat"].size(), kSampleSize);
    // A stream opened by name owns its file and closes it, unlike the open-handle stream further
    // down.
    EXPECT_EQ(rztest::Files().openFiles, 0);

    s = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, "sample.dat");
    ASSERT_NE(s, nullptr);
    ReadSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));

    // An open handle is read through the stream and left open by its close.
    RzFileIoTable *files = RzEngineFileIoTable();
    void *handle = files->open("sample.dat", "rb");
    ASSERT_NE(handle, nullptr);
    s = RzByteStreamOpen(RZ_STREAM_FILE_HANDLE, RZ_STREAM_READ, handle);
    ASSERT_NE(s, nullptr);
    ReadSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));
    // The count of 1 is the handle opened above. It still belongs to the test, which closes it
    // itself.
    EXPECT_EQ(rztest::Files().openFiles, 1);
    files->close(handle);
}

TEST_F(StreamTest, CustomStreamRoundTripsAndIsClosed) {
    VectorSource sink;
    RzCustomStreamCallbacks callbacks = sink.Callbacks();
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_CUSTOM, RZ_STREAM_WRITE, &callbacks);
    ASSERT_NE(s, nullptr);
    WriteSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));
    EXPECT_EQ(sink.closes, 1);
    ASSERT_EQ(sink.bytes.size(), kSampleSize);

    // The same table serves for reading: writing did not move the source's position, so this
    // stream starts at the first byte.
    s = RzByteStreamOpen(RZ_STREAM_CUSTOM, RZ_STREAM_READ, &callbacks);
    ASSERT_NE(s, nullptr);
    ReadSample(s);
    EXPECT_TRUE(RzByteStreamClose(s, nullptr));
}

TEST_F(StreamTest, OpenFailuresRaiseTheirCodesAndKeepNoRecord) {
    // Taken before the first open, so a record left behind by any of the failing cases shows as a
    // higher count.
    const long live = Live();
    // One failing open and the error it must raise. The casts make values outside the normal
    // choices: a bad access gives 13 for both file and memory streams, a bad kind gives 14, and a
    // missing file reports under plugin 0 instead of 1.
    struct Case {
        RzStreamKind kind;
        RzStreamAccess access;
        const void *data;
        RzInt32 pluginId;
        RzUInt32 code;
    } cases[] = {
        {RZ_STREAM_FILE_NAME, RZ_STREAM_READ, "missing.dat", 0, 0x80000002u},
        {RZ_STREAM_FILE_NAME, static_cast<RzStreamAccess>(7), "sample.dat", 1, 13},
        {RZ_STREAM_MEMORY, static_cast<RzStreamAccess>(0), nullptr, 1, 13},
        {static_cast<RzStreamKind>(9), RZ_STREAM_READ, nullptr, 1, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(RzByteStreamOpen(c.kind, c.access, c.data), nullptr);
        rztest::ExpectError(c.pluginId, c.code);
        EXPECT_EQ(Live(), live);
    }
}

TEST_F(StreamTest, MemoryReadAndSkipStopAtTheEnd) {
    std::vector<RzUInt8> bytes = {1, 2, 3, 4, 5, 6};
    RzByteStream *s = OpenMemoryRead(bytes);
    ASSERT_NE(RzByteStreamSkip(s, 2), nullptr);
    RzUInt8 out[10] = {};
    // After skipping 2 of 6 bytes, 4 are left. A request for 10 still delivers those 4, values 3
    // to 6, and raises the error as well.
    EXPECT_EQ(RzByteStreamRead(s, out, 10), 4u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[3], 6);
    rztest::ExpectError(1, 5);

    // Moves the stream back by hand so that 3 bytes are left. Skipping 4 then fails, yet the
    // position ends at 6: a memory stream runs to its end on a failed skip.
    s->u.memory.position = 3;
    EXPECT_EQ(RzByteStreamSkip(s, 4), nullptr);
    EXPECT_EQ(s->u.memory.position, 6u);
    rztest::ExpectError(1, 5);
    RzByteStreamClose(s, nullptr);
}

TEST_F(StreamTest, ReadRequiredFailsOnAPartialRecord) {
    // A source that delivers only 3 of 4 bytes without raising anything: the
    // record counts as not read.
    VectorSource source;
    source.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    source.readLimit = 3;
    RzCustomStreamCallbacks callbacks = source.Callbacks();
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_CUSTOM, RZ_STREAM_READ, &callbacks);
    RzUInt8 record[4];
    EXPECT_EQ(RzByteStreamReadRequired(s, record, 4), nullptr);
    rztest::ExpectError(0, 0x8000001au);
    source.readLimit = 100;
    EXPECT_EQ(RzByteStreamReadRequired(s, record, 4), s);
    // The failed attempt consumed its 3 bytes and was not rewound, so the next record starts at
    // the fourth byte, whose value is 4. A caller cannot simply retry a partial record.
    EXPECT_EQ(record[0], 4);
    RzByteStreamClose(s, nullptr);
}

TEST_F(StreamTest, MemoryWriteGrowsBy512AndHandsTheBufferOver) {
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    std::vector<RzUInt8> big(600, 0xAB);
    const RzUInt8 one = 7;
    ASSERT_NE(RzByteStreamWrite(s, &one, 1), nullptr);
    // A single byte already allocates a full step of 512.
    EXPECT_EQ(s->u.memory.size, 512u);
    ASSERT_NE(RzByteStreamWrite(s, big.data(), 600), nullptr);
    // 600 bytes do not fit in the 511 left. The block grows by the size of the write when that
    // exceeds 512, so 512 + 600 = 1112, although only 601 bytes are in use.
    EXPECT_EQ(s->u.memory.size, 1112u);
    RzMemoryStreamResult result = {};
    RzByteStreamClose(s, &result);
    // The length counts the bytes written, 1 + 600, and not the allocated size of 1112.
    ASSERT_EQ(result.length, 601u);
    EXPECT_EQ(static_cast<RzUInt8 *>(result.buffer)[0], 7);
    EXPECT_EQ(static_cast<RzUInt8 *>(result.buffer)[600], 0xAB);
    RzEngineFree(result.buffer);

    // A write stream closed without a result frees what it made.
    const long live = Live();
    s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    RzByteStreamWrite(s, big.data(), 10);
    RzByteStreamClose(s, nullptr);
    EXPECT_EQ(Live(), live);
}

TEST_F(StreamTest, AppendGrowsAnEngineBlock) {
    // Appending may reallocate the block, so it has to come from the engine's allocator. Only the
    // three letters are stored, without a terminating zero.
    RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(3, RZ_MEMHINT(1, 0x404)));
    std::memcpy(block, "abc", 3);
    RzMemoryStreamResult start = {block, 3};
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_APPEND, &start);
    ASSERT_NE(RzByteStreamWrite(s, "de", 2), nullptr);
    RzMemoryStreamResult result = {};
    RzByteStreamClose(s, &result);
    // The 3 starting bytes plus the 2 appended. From here on result.buffer is the pointer to use
    // and free, as growing may have moved the block.
    ASSERT_EQ(result.length, 5u);
    EXPECT_EQ(std::memcmp(result.buffer, "abcde", 5), 0);
    RzEngineFree(result.buffer);
}

TEST_F(StreamTest, WritingToAReadStreamIsRefused) {
    // The caller's buffer (here not even from the engine's allocator) must
    // stay as it is: no reallocation, no overwrite.
    std::vector<RzUInt8> bytes = {1, 2, 3, 4};
    RzByteStream *s = OpenMemoryRead(bytes);
    // Taken after the open, so the stream's own record is part of both counts.
    const long live = Live();
    // Far more than the 4 bytes available, so a write that was let through would have to grow the
    // buffer and could not go unnoticed.
    std::vector<RzUInt8> big(1000, 9);
    EXPECT_EQ(RzByteStreamWrite(s, big.data(), 1000), nullptr);
    rztest::ExpectError(1, 13);
    EXPECT_EQ(s->u.memory.buffer, bytes.data());
    EXPECT_EQ(bytes, (std::vector<RzUInt8>{1, 2, 3, 4}));
    EXPECT_EQ(Live(), live);
    RzByteStreamClose(s, nullptr);
}

TEST_F(StreamTest, WriteBufferedStoresWordsLittleEndianInPieces) {
    std::vector<RzUInt32> words(100);
    for (RzUInt32 i = 0; i < words.size(); i++) {
        // The words are all different, and the first has four distinct bytes, so swapped bytes or
        // misplaced pieces show. The largest, 0x64C92D90, still fits in 32 bits.
        words[i] = 0x01020304u * (i + 1);
    }
    RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
    // The size is in bytes: 100 words of 4 bytes each.
    ASSERT_NE(RzByteStreamWriteBuffered(s, words.data(), 400), nullptr);
    RzMemoryStreamResult result = {};
    RzByteStreamClose(s, &result);
    ASSERT_EQ(result.length, 400u);
    for (RzUInt32 i = 0; i < words.size(); i++) {
        // Assembles each word from its bytes in little-endian order, so the check does not depend
        // on the byte order of the machine.
        EXPECT_EQ(RzLoadLE32(static_cast<RzUInt8 *>(result.buffer) + 4 * i), words[i]);
    }
    RzEngineFree(result.buffer);
}

TEST_F(StreamTest, MemoryWriteOutOfMemoryFailsCleanly) {
    std::vector<RzUInt8> big(700, 1);
    rztest::OutOfMemorySweep([&] {
        RzByteStream *s = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, nullptr);
        // The first write needs a buffer and the 700 bytes outgrow it, so record, first buffer and
        // growth are separate points of failure. The chain stops at the first one that fails.
        bool ok = s != nullptr && RzByteStreamWrite(s, big.data(), 10) != nullptr &&
                  RzByteStreamWrite(s, big.data(), 700) != nullptr;
        // Closing is needed after a failed write too, as the record and any buffer made so far
        // still belong to the stream. Only a failed open leaves nothing to close.
        if (s != nullptr) {
            RzByteStreamClose(s, nullptr);
        }
        return ok;
    });
}

}  // namespace
