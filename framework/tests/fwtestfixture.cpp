/*
 * Shared support for the framework tests: fixtures, log capture, builders of binary input and an
 * allocation failure sweep. Both fixtures start the engine first, note MemLiveBlocks, start their
 * part of the framework, and undo this in reverse, so a block still held at the end fails the
 * test. The builders append little-endian words and raw bytes, and can also produce sizes that
 * don't match the data. The sweep and its gate share the engine allocator's call counter, so one
 * number names a single allocation in either allocator.
 */
#include "fwtestfixture.h"

#include <cstring>

#include "commandhandler.h"
#include "fwmath.h"
#include "frameloop.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "listnode.h"
#include "resourcelist.h"
#include "baraster.h"
#include "plcore/babinary.h"
#include "message.h"
#include "streamchunkhandler.h"

namespace fwtest {

// The old level is saved before it is lowered. The callback gets this object's address as its
// data, so the object must stay in place while it is installed.
LogCapture::LogCapture() : previousLevel_(LogMinimumLevel()) {
    previous_ = LogSetCapture([](LogLevel, const char *line, void *data) {
        static_cast<LogCapture *>(data)->lines.push_back(line);
    }, this);
    LogSetMinimumLevel(LOG_DEBUG);
}

LogCapture::~LogCapture() {
    LogSetCapture(previous_, nullptr);
    LogSetMinimumLevel(previousLevel_);
}

std::vector<std::string> LogCapture::Containing(const std::string &text) const {
    std::vector<std::string> found;
    for (const std::string &line : lines) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

void FrameworkTest::SetUp() {
    rztest::EngineTest::SetUp();
    // Noted before the message system starts, so that blocks it allocates and fails to give back
    // are counted as left over.
    memLiveAtStart_ = MemLiveBlocks;
    ASSERT_TRUE(StartMessageSystem(0, 0));
}

// Whatever may still use messages or entities goes before the message system stops, and the block
// count is compared only after everything is released. It is an EXPECT, so the engine is still
// shut down when the count is wrong.
void FrameworkTest::TearDown() {
    // A level manager the code under test made holds a message of the message
    // system stopped below: gone with it, so the next test starts without one.
    DeleteLevelManager();
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    DestroyGameEventNodePool();
    StopMessageSystem();
    EXPECT_EQ(MemLiveBlocks, memLiveAtStart_) << "MemAlloc blocks still allocated";
    rztest::EngineTest::TearDown();
}

// Shifts give the low byte first on any host: 0x80000000 becomes 00 00 00 80.
void PacketBuilder::Put32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// The size word counts itself and the word after it, so 4 bytes of data give a size of 12. No
// padding is added.
PacketBuilder &PacketBuilder::Entry(std::uint32_t word, const void *data, std::size_t size) {
    Put32(static_cast<std::uint32_t>(size + 8));
    Put32(word);
    const std::uint8_t *p = static_cast<const std::uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

PacketBuilder &PacketBuilder::Class(const char *name) { return Text(0x80000000u, name); }

PacketBuilder &PacketBuilder::Id(std::int32_t id) { return Int(0x40000000u, id); }

// The value goes through unsigned before the shifts, so -2 is stored as FE FF FF FF.
PacketBuilder &PacketBuilder::Int(std::uint32_t word, std::int32_t value) {
    std::uint8_t data[4];
    for (int i = 0; i < 4; ++i) {
        data[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    return Entry(word, data, 4);
}

// Stores the float's bit pattern, not its value as a whole number: 1.0f goes in as 0x3F800000.
PacketBuilder &PacketBuilder::Float(std::uint32_t word, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Int(word, static_cast<std::int32_t>(bits));
}

// The terminating NUL is part of the data and of the size: "ab" makes an entry of 11 bytes.
PacketBuilder &PacketBuilder::Text(std::uint32_t word, const char *text) {
    return Entry(word, text, std::string(text).size() + 1);
}

// Writes both words as given and no data, so a test can claim a size that Entry would never
// produce.
PacketBuilder &PacketBuilder::RawSize(std::uint32_t sizeWord, std::uint32_t word) {
    Put32(sizeWord);
    Put32(word);
    return *this;
}

// A lone size word of 0 can't be mistaken for an entry, whose size is at least 8.
PacketBuilder &PacketBuilder::End() {
    Put32(0);
    return *this;
}

void FrameworkStartedTest::SetUp() {
    rztest::EngineTest::SetUp();
    memLiveAtStart_ = MemLiveBlocks;
    ASSERT_TRUE(StartFramework());
}

void FrameworkStartedTest::TearDown() {
    StopFramework();
    // Resources are freed before the count below, or their blocks would be reported as left over.
    FreeAllResources();
    EXPECT_EQ(MemLiveBlocks, memLiveAtStart_) << "MemAlloc blocks still allocated";
    rztest::EngineTest::TearDown();
}

namespace {
void Put32(std::vector<std::uint8_t> &bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
} // namespace

// The 12 header bytes are not part of the size. The size is the caller's own and is not checked
// against what follows, so cut or overlong chunks can be built.
ChunkBuilder &ChunkBuilder::Header(std::uint32_t id, std::uint32_t size) {
    Put32(bytes_, id);
    Put32(bytes_, size);
    Put32(bytes_, RzChunkStampEncode(0x36003, 0xFFFF));
    return *this;
}

ChunkBuilder &ChunkBuilder::Chunk(std::uint32_t id, const std::vector<std::uint8_t> &payload) {
    Header(id, static_cast<std::uint32_t>(payload.size()));
    return Bytes(payload);
}

ChunkBuilder &ChunkBuilder::Text(std::uint32_t id, const char *text) {
    const std::string s(text);
    std::vector<std::uint8_t> payload(s.begin(), s.end());
    payload.push_back(0);
    return Chunk(id, payload);
}

ChunkBuilder &ChunkBuilder::Bytes(const std::vector<std::uint8_t> &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Builds a length word, a block of five NUL-terminated strings, a second length word and the data.
// The trailing bytes are in neither length: with 3 bytes of data and 2 trailing, the second word
// is 3 and five bytes follow it.
std::vector<std::uint8_t> EmbeddedPayload(const char *name, const char *id, const char *type,
                                          const std::vector<std::uint8_t> &data, std::size_t trailing) {
    std::vector<std::uint8_t> block;
    for (const char *s : {name, id, type, "", ""}) {
        block.insert(block.end(), s, s + std::string(s).size() + 1);
    }
    std::vector<std::uint8_t> payload;
    Put32(payload, static_cast<std::uint32_t>(block.size()));
    payload.insert(payload.end(), block.begin(), block.end());
    Put32(payload, static_cast<std::uint32_t>(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    payload.insert(payload.end(), trailing, 0xEE);
    return payload;
}

namespace {
// A call number on the shared counter; -1 refuses nothing.
long gateFailAt = -1;
bool Gate(std::size_t) {
    rztest::CountingAllocator &a = rztest::Allocator();
    // One numbering for both allocators: the engine table counts its own calls
    // in totalCalls; MemAlloc calls are added to the same count.
    const long call = a.totalCalls++;
    // Refuses exactly one call. The count has already moved on, so the next allocation succeeds
    // and the code's recovery can run.
    return !(gateFailAt >= 0 && call == gateFailAt);
}
} // namespace

int CountGameEventListeners(const char *eventName) {
    // Pending list operations are carried out first, so the count reflects them.
    ProcessDeferredListOps();
    std::uint32_t id = 0;
    GameEventIdFromName(&id, eventName);
    GameEventIterator it;
    int n = 0;
    for (CGameEventListener *l = FindFirstGameEventListener(&id, &it); l; l = FindNextGameEventListener(&it)) {
        ++n;
    }
    return n;
}

RzBool CreateRasterLikeDevice(void *, void *in, RzInt32) {
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(in);
    // Either side being 0 is enough to set the flag; other rasters pass unchanged.
    if (raster->width == 0 || raster->height == 0) {
        raster->creationFlags |= RZ_RASTER_DONT_ALLOCATE;
    }
    return 1;
}

// Run n refuses the body's allocation number n, counted from 0, until a run ends without reaching
// it. A body with 3 allocations has them refused in runs 0 to 2, completes in run 3, and the
// result is 4. The body's result counts only in that last run. It must start from the same state
// each time, or the numbers would name different allocations.
int OutOfMemorySweep(const std::function<bool()> &body) {
    rztest::CountingAllocator &a = rztest::Allocator();
    int runs = 0;
    for (long n = 0;; ++n) {
        // The counter is never reset here, so the call to refuse is numbered from where this run
        // begins.
        const long base = a.totalCalls;
        a.failAt = base + n;
        gateFailAt = base + n;
        MemAllocGate = Gate;
        const bool ok = body();
        MemAllocGate = nullptr;
        // Call base + n was made only if the counter has passed it; a count equal to base + n
        // means the body stopped just short.
        const bool reached = a.totalCalls > base + n;
        a.failAt = -1;
        gateFailAt = -1;
        ++runs;
        if (!reached) {
            EXPECT_TRUE(ok) << "run without an injected failure failed (N = " << n << ")";
            break;
        }
        // Ends a sweep whose body allocates more on every run and so would always reach the
        // refused call.
        if (n > 100000) {
            ADD_FAILURE() << "sweep did not end";
            break;
        }
    }
    return runs;
}

// True means only that the stream opened and the reader came back; the reader's own result is not
// passed on. The stream uses the vector's memory, so the vector must not change during the call.
bool ReadLevelBytes(const std::vector<std::uint8_t> &bytes) {
    RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return false;
    }
    ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
    RzByteStreamClose(stream, nullptr);
    // Takes the error the read may have left, so that it isn't found by a later check.
    rztest::TakeError();
    return true;
}

} // namespace fwtest
