/*
 * Lets an engine run inside a test process with its memory, device and files held here, so a test
 * can inspect them and make allocations or driver requests fail. Each part keeps its state in one
 * static object, which the callbacks given to the engine update and tests reach through Allocator,
 * Driver and Files. StartEngine resets the allocator counts and the fake driver, boots, puts in
 * the memory files if asked, runs the attach hook, then opens and starts the device. Settings made
 * before it are lost, so a test makes them in the hook or later. StopEngine undoes, in reverse,
 * the steps that worked.
 */
#include "rztestengine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rztest {

// ---------------------------------------------------------------------------
// Counting allocator. Each block carries a small header with its hint and
// size so frees can be counted by hint.

namespace {

struct BlockHeader {
    RzMemoryHint hint;
    std::size_t size;
    // Aligned for any standard type, as callers expect of malloc; the first byte stands for the
    // whole block, whose real length is `size`.
    alignas(std::max_align_t) unsigned char data[1];
};

// The offset of `data`, not sizeof, which would also count the one-byte array and its padding.
// HeaderOf steps back by the same amount.
const std::size_t kHeaderSize = offsetof(BlockHeader, data);

CountingAllocator &AllocatorState() {
    static CountingAllocator state;
    return state;
}

// Strips the resizable bit so that resizable and fixed blocks of one hint share a count. Record
// and Forget must both use it, or a free would lower another entry than the allocation raised.
RzMemoryHint Kind(RzMemoryHint hint) { return hint & ~RZ_MEMHINT_RESIZABLE; }

// Threads of the code under test (the audio library's file thread) allocate
// too: the bookkeeping is guarded by a spin lock (held for a few
// instructions; every build's run-time library has the atomic flag).
std::atomic_flag bookkeeping = ATOMIC_FLAG_INIT;

// Not recursive: a thread that takes it twice spins forever. So functions that call CountingMalloc
// must not hold it at that moment.
struct BookkeepingLock {
    BookkeepingLock() {
        while (bookkeeping.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~BookkeepingLock() { bookkeeping.clear(std::memory_order_release); }
};

// Counts the call even when it fails it, so a test can tell that the failing call was met. With
// totalCalls at 10 and failAt at 12, calls 10 and 11 pass and call 12 fails, leaving totalCalls at
// 13; call 13 passes again unless failAll is set. Needs the lock held.
bool ShouldFail() {
    CountingAllocator &a = AllocatorState();
    const long call = a.totalCalls++;
    if (a.failAt < 0) {
        return false;
    }
    return a.failAll ? call >= a.failAt : call == a.failAt;
}

void *Record(BlockHeader *block, std::size_t size, RzMemoryHint hint) {
    CountingAllocator &a = AllocatorState();
    block->hint = hint;
    block->size = size;
    a.liveBlocks++;
    a.liveByHint[Kind(hint)]++;
    // Keeps the hint as given, resizable bit included, unlike the count above.
    a.hints.push_back(hint);
    return block->data;
}

BlockHeader *HeaderOf(void *data) {
    return reinterpret_cast<BlockHeader *>(static_cast<unsigned char *>(data) - kHeaderSize);
}

void Forget(BlockHeader *block) {
    CountingAllocator &a = AllocatorState();
    a.liveBlocks--;
    // An entry is dropped at zero, so after balanced frees the map lists just the hints that still
    // have live blocks.
    if (--a.liveByHint[Kind(block->hint)] == 0) {
        a.liveByHint.erase(Kind(block->hint));
    }
}

void NoteRequest(std::size_t size) {
    CountingAllocator &a = AllocatorState();
    if (size > a.largestRequest) {
        a.largestRequest = size;
    }
    // Stops at SIZE_MAX instead of wrapping, so a huge bogus request can't make the total look
    // small.
    a.requestedBytes = size > SIZE_MAX - a.requestedBytes ? SIZE_MAX : a.requestedBytes + size;
}

void *CountingMalloc(std::size_t size, RzMemoryHint hint) {
    BookkeepingLock lock;
    // Noted before the failure check, so refused requests count too.
    NoteRequest(size);
    if (ShouldFail()) {
        return nullptr;
    }
    // A size of 0 still asks for the header, so it yields a live block that has to be freed like
    // the others.
    BlockHeader *block = static_cast<BlockHeader *>(std::malloc(kHeaderSize + size));
    return block != nullptr ? Record(block, size, hint) : nullptr;
}

void CountingFree(void *data) {
    if (data == nullptr) {
        return;
    }
    BlockHeader *block = HeaderOf(data);
    BookkeepingLock lock;
    Forget(block);
    std::free(block);
}

// Moves the data to a new block, even when shrinking, so a caller that keeps using the old pointer
// is caught out sooner. On failure the old block stays live and unchanged and is still the
// caller's to free. A size of 0 frees nothing extra: it gives an empty live block.
void *CountingRealloc(void *data, std::size_t size, RzMemoryHint hint) {
    // Handed over before the lock is taken, as CountingMalloc takes it itself.
    if (data == nullptr) {
        return CountingMalloc(size, hint);
    }
    BookkeepingLock lock;
    NoteRequest(size);
    if (ShouldFail()) {
        return nullptr;
    }
    BlockHeader *old = HeaderOf(data);
    BlockHeader *block = static_cast<BlockHeader *>(std::malloc(kHeaderSize + size));
    if (block == nullptr) {
        return nullptr;
    }
    // Copies the smaller of the two sizes: growing 8 bytes to 20 copies 8 and leaves 12 unset,
    // shrinking 20 to 8 copies 8.
    std::memcpy(block->data, old->data, old->size < size ? old->size : size);
    // Reads the old header, so it must come before the free. With Record below, liveBlocks ends as
    // it began, while the block moves to the new hint.
    Forget(old);
    std::free(old);
    return Record(block, size, hint);
}

void *CountingCalloc(std::size_t count, std::size_t size, RzMemoryHint hint) {
    // Refuses a product that would wrap. With a 32-bit size_t, 0x10000 items of 0x10000 bytes
    // would wrap to 0; the quotient is 0xFFFF, less than the count, so null is returned. Such a
    // call is not counted in totalCalls.
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) {
        return nullptr;
    }
    void *data = CountingMalloc(count * size, hint);
    if (data != nullptr) {
        std::memset(data, 0, count * size);
    }
    return data;
}

const RzAllocatorTable kCountingTable = {CountingMalloc, CountingFree, CountingRealloc, CountingCalloc};

}  // namespace

CountingAllocator &Allocator() { return AllocatorState(); }

// Call it with no block live and no other thread allocating: it takes no lock, and freeing an
// earlier block afterwards would bring liveBlocks to -1.
void ResetAllocator() {
    CountingAllocator &a = AllocatorState();
    a.liveByHint.clear();
    a.liveBlocks = 0;
    a.totalCalls = 0;
    a.failAt = -1;
    a.failAll = false;
    a.hints.clear();
    a.largestRequest = 0;
    a.requestedBytes = 0;
}

const RzAllocatorTable *CountingAllocatorTable() { return &kCountingTable; }

// ---------------------------------------------------------------------------
// Fake driver

namespace {

FakeDriver &DriverState() {
    static FakeDriver driver;
    return driver;
}

// One recording stub per slot; each records its slot number.
template <int Slot>
RzBool RecordingSlot(void *out, void *in, RzInt32 n) {
    FakeDriver &d = DriverState();
    d.stdCalls.push_back(Slot);
    // Looked up at each call, so a test can set or clear an override while the engine runs. The
    // call is recorded either way.
    if (d.slotOverride[Slot] != nullptr) {
        return d.slotOverride[Slot](out, in, n);
    }
    return d.stdResult;
}

template <int... Slots>
struct SlotTable {
    static constexpr RzStandardFunc table[sizeof...(Slots)] = {RecordingSlot<Slots>...};
};
// Before C++17 a static constexpr member needs this definition outside the class once it is
// indexed at run time.
template <int... Slots>
constexpr RzStandardFunc SlotTable<Slots...>::table[sizeof...(Slots)];

using AllSlots = SlotTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28>;
static_assert(sizeof(AllSlots::table) / sizeof(AllSlots::table[0]) == RZ_STD_COUNT, "one stub per slot");

// Records the request first, then refuses it if it is in failRequests or absent from
// answerRequests; failRequests wins when both hold it.
RzBool FakeRequest(RzInt32 request, void *out, void *inOut, RzInt32 n) {
    FakeDriver &d = DriverState();
    d.requests.push_back(request);
    if (d.failRequests.count(request) != 0 || d.answerRequests.count(request) == 0) {
        return RZ_FALSE;
    }
    switch (request) {
    case RZ_DEVREQ_OPEN:
        d.openParams = inOut;
        return RZ_TRUE;
    // Copies the block as it is now: later changes to Driver().block don't reach the copy.
    case RZ_DEVREQ_GET_DEVICE_BLOCK:
        *static_cast<RzDeviceBlock *>(out) = d.block;
        // A driver keeps a copy of the table, never the pointer (the context
        // it points into is freed at close).
        d.allocatorSeen = static_cast<const RzAllocatorTable *>(inOut);
        return RZ_TRUE;
    case RZ_DEVREQ_STANDARD_FUNCTIONS: {
        RzDeviceStandardFunctions *functions = static_cast<RzDeviceStandardFunctions *>(out);
        // Bounded by both sizes: a smaller n fills the first n slots, a larger one leaves the rest
        // untouched.
        for (RzInt32 i = 0; i < n && i < RZ_STD_COUNT; ++i) {
            functions->slots[i] = AllSlots::table[i];
        }
        return RZ_TRUE;
    }
    case RZ_DEVREQ_VIDEO_MODE_COUNT:
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(d.modes.size());
        return RZ_TRUE;
    case RZ_DEVREQ_VIDEO_MODE_INFO:
        // With the two default modes, 0 and 1 are answered and 2 or -1 fails.
        if (n < 0 || n >= static_cast<RzInt32>(d.modes.size())) {
            return RZ_FALSE;
        }
        *static_cast<RzVideoModeRecord *>(out) = d.modes[static_cast<std::size_t>(n)];
        return RZ_TRUE;
    case RZ_DEVREQ_USE_VIDEO_MODE:
        if (n < 0 || n >= static_cast<RzInt32>(d.modes.size())) {
            return RZ_FALSE;
        }
        d.currentMode = n;
        return RZ_TRUE;
    case RZ_DEVREQ_CURRENT_VIDEO_MODE:
        *static_cast<RzInt32 *>(out) = d.currentMode;
        return RZ_TRUE;
    // Answered requests with no data to give, such as close, start and stop, or a number a test
    // added to answerRequests.
    default:
        return RZ_TRUE;
    }
}

RzDeviceBlock *FakeDeviceBlock() { return &DriverState().block; }

RzBool FakeBoot() { return DriverState().failBoot ? RZ_FALSE : RZ_TRUE; }

const RzDeviceDriver kFakeDriver = {FakeDeviceBlock, FakeBoot};

}  // namespace

FakeDriver &Driver() { return DriverState(); }

FakeDriver &InstallFakeDriver() {
    FakeDriver &d = DriverState();
    // Assigns in place, so references from Driver() stay valid, but the overrides, failures and
    // records of an earlier test go.
    d = FakeDriver();
    d.answerRequests = {RZ_DEVREQ_OPEN, RZ_DEVREQ_CLOSE, RZ_DEVREQ_START, RZ_DEVREQ_STOP, RZ_DEVREQ_GET_DEVICE_BLOCK,
                        RZ_DEVREQ_VIDEO_MODE_COUNT, RZ_DEVREQ_VIDEO_MODE_INFO, RZ_DEVREQ_USE_VIDEO_MODE,
                        RZ_DEVREQ_CURRENT_VIDEO_MODE, RZ_DEVREQ_STANDARD_FUNCTIONS};
    d.modes = {{640, 480, 32, RZ_VIDEO_MODE_EXCLUSIVE, 60, 0x500}, {800, 600, 32, RZ_VIDEO_MODE_EXCLUSIVE, 60, 0x500}};
    d.block.gamma = 1.0f;
    // The assignment above cleared the block too, so its request function has to be set again.
    d.block.request = FakeRequest;
    d.block.zBufferNear = 0.0f;
    d.block.zBufferFar = 1.0f;
    RzEngineSetDriver(&kFakeDriver);
    return d;
}

// ---------------------------------------------------------------------------
// In-memory files

namespace {

// One open handle with its own copy of the contents. `position` may lie past the end after a seek.
struct MemoryFile {
    std::string name;
    std::vector<RzUInt8> data;
    std::size_t position = 0;
    bool writing = false;
};

MemoryFiles &FilesState() {
    static MemoryFiles files;
    return files;
}

MemoryFile *AsFile(void *file) { return static_cast<MemoryFile *>(file); }

void *MemOpen(const RzChar *name, const RzChar *mode) {
    MemoryFiles &fs = FilesState();
    // Noted before the lookup, so names that were not found are listed too.
    fs.probed.push_back(name);
    const bool writing = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
    auto found = fs.files.find(name);
    if (!writing && found == fs.files.end()) {
        return nullptr;
    }
    std::unique_ptr<MemoryFile> file(new MemoryFile);
    file->name = name;
    file->writing = writing;
    if (!writing) {
        file->data = found->second;
    }
    fs.opened.push_back(name);
    fs.openFiles++;
    // The handle now belongs to the caller until MemClose deletes it; openFiles shows how many are
    // still out.
    return file.release();
}

// Written contents reach the store here, not at each write, so an open for reading before this
// sees the old contents or no file. Data written through a reading handle is dropped.
RzInt32 MemClose(void *handle) {
    MemoryFiles &fs = FilesState();
    MemoryFile *file = AsFile(handle);
    if (file->writing) {
        fs.written[file->name] = file->data;
        fs.files[file->name] = file->data;
    }
    fs.openFiles--;
    delete file;
    return 0;
}

// Reads whole items: with 10 bytes left, a read of 5 items of 4 bytes returns 2, moves on by 8 and
// leaves the last 2 bytes unread. The first check also avoids a division by zero and an underflow
// when the position is past the end.
std::size_t MemRead(void *buffer, std::size_t size, std::size_t count, void *handle) {
    MemoryFile *file = AsFile(handle);
    if (size == 0 || file->position >= file->data.size()) {
        return 0;
    }
    const std::size_t available = (file->data.size() - file->position) / size;
    const std::size_t n = count < available ? count : available;
    std::memcpy(buffer, file->data.data() + file->position, n * size);
    file->position += n * size;
    return n;
}

std::size_t MemWrite(const void *buffer, std::size_t size, std::size_t count, void *handle) {
    MemoryFile *file = AsFile(handle);
    const RzUInt8 *bytes = static_cast<const RzUInt8 *>(buffer);
    // Growing fills a gap left by a seek with zeros: at position 6 of a 4-byte file, writing 2
    // bytes makes it 8 long with bytes 4 and 5 zero. Writes inside the data overwrite it and don't
    // shorten the file.
    if (file->position + size * count > file->data.size()) {
        file->data.resize(file->position + size * count);
    }
    std::memcpy(file->data.data() + file->position, bytes, size * count);
    file->position += size * count;
    return count;
}

// maxLength counts the final zero: reading "abcdef" with 4 gives "abc", and the next call goes on
// at 'd'. A newline ends the line and is kept.
RzChar *MemGets(RzChar *buffer, RzInt32 maxLength, void *handle) {
    MemoryFile *file = AsFile(handle);
    if (maxLength <= 0 || file->position >= file->data.size()) {
        return nullptr;
    }
    RzInt32 i = 0;
    while (i < maxLength - 1 && file->position < file->data.size()) {
        const RzChar c = static_cast<RzChar>(file->data[file->position++]);
        buffer[i++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[i] = 0;
    return buffer;
}

RzInt32 MemPuts(const RzChar *text, void *handle) {
    MemWrite(text, 1, std::strlen(text), handle);
    return 0;
}

// True as soon as the position reaches the end, unlike feof, which needs a read to hit it first.
RzInt32 MemEof(void *handle) {
    MemoryFile *file = AsFile(handle);
    return file->position >= file->data.size() ? 1 : 0;
}

RzInt32 MemSeek(void *handle, long offset, RzInt32 origin) {
    MemoryFile *file = AsFile(handle);
    long base = 0;
    if (origin == SEEK_CUR) {
        base = static_cast<long>(file->position);
    } else if (origin == SEEK_END) {
        base = static_cast<long>(file->data.size());
    }
    const long target = base + offset;
    // The position stays where it was when the target lies before the start.
    if (target < 0) {
        return -1;
    }
    // Like a real file, a seek past the end extends nothing: reads there
    // return no data, and only a write fills the gap.
    file->position = static_cast<std::size_t>(target);
    return 0;
}

RzInt32 MemFlush(void *) { return 0; }

long MemTell(void *handle) { return static_cast<long>(AsFile(handle)->position); }

}  // namespace

MemoryFiles &Files() { return FilesState(); }

void InstallMemoryFiles() {
    // Empties the store, so a test adds its files after this; under StartEngine the attach hook is
    // the first chance.
    FilesState() = MemoryFiles();
    RzFileIoTable *table = RzEngineFileIoTable();
    table->exists = RzFileExists;
    table->open = MemOpen;
    table->close = MemClose;
    table->read = MemRead;
    table->write = MemWrite;
    table->gets = MemGets;
    table->puts = MemPuts;
    table->eof = MemEof;
    table->seek = MemSeek;
    table->flush = MemFlush;
    table->tell = MemTell;
}

// ---------------------------------------------------------------------------
// Engine lifecycle

namespace {
// The last step StartEngine completed. StopEngine compares it with >=, so it relies on the status
// values rising from none to started.
RzEngineStatus reached = RZ_ENGINE_NONE;
}

// On false the steps already done stay in place, so StopEngine is still needed. Call StopEngine
// before starting again too, as `reached` is overwritten here and the earlier engine could no
// longer be undone.
bool StartEngine(const EngineOptions &options, void (*attach)(void)) {
    ResetAllocator();
    InstallFakeDriver();
    reached = RZ_ENGINE_NONE;
    if (!RzEngineBoot(CountingAllocatorTable(), options.bootFlags, options.arenaSize)) {
        return false;
    }
    reached = RZ_ENGINE_BOOTED;
    if (options.memoryFiles) {
        InstallMemoryFiles();
    }
    if (attach != nullptr) {
        attach();
    }
    // Static so that its address, passed as the window, stays valid after this function returns.
    static int window = 0;
    void *params[1] = {&window};
    if (!RzEngineOpenDevice(params)) {
        return false;
    }
    reached = RZ_ENGINE_OPENED;
    if (options.start) {
        if (!RzEngineStartDevice()) {
            return false;
        }
        reached = RZ_ENGINE_STARTED;
    }
    return true;
}

// With options.start false, `reached` is opened, so the device is closed and the engine shut down
// without a stop. A second call does nothing. It knows just what StartEngine did, not what a test
// stopped or closed itself.
void StopEngine() {
    if (reached == RZ_ENGINE_STARTED) {
        RzEngineStopDevice();
    }
    if (reached >= RZ_ENGINE_OPENED) {
        RzEngineCloseDevice();
    }
    if (reached >= RZ_ENGINE_BOOTED) {
        RzEngineShutDown();
    }
    reached = RZ_ENGINE_NONE;
}

RzErrorInfo TakeError() {
    RzErrorInfo error;
    RzErrorTake(&error);
    return error;
}

}  // namespace rztest
