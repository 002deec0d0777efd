// The asynchronous file thread over the in-memory file table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rzaasyncfile.h"
#include "rzatestfixture.h"

namespace {

struct Completion {
    RzaAsyncFile *file;
    RzUInt32 count;
    RzUInt32 status;
    int tag;
};

// Waits up to about five seconds for done() to hold: it yields the
// processor at first (the file thread usually answers within microseconds),
// then sleeps a millisecond at a time.
template <typename Done>
bool Eventually(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) RzaSleep(0);
    for (int i = 0; i < 5000 && !done(); ++i) RzaSleep(1);
    return done();
}

// Completions as the file thread reports them, under a semaphore.
struct Recorder {
    RzaSemaphore lock = nullptr;
    std::vector<Completion> done;

    static void Callback(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *userData);
    size_t Size() {
        RzaSemaphoreWait(lock);
        size_t n = done.size();
        RzaSemaphoreRelease(lock);
        return n;
    }
    // Waits up to five seconds for n completions.
    bool WaitFor(size_t n) {
        return Eventually([this, n] { return Size() >= n; });
    }
};

Recorder recorder;
struct Tag {
    int value;
};
Tag tags[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};

void Recorder::Callback(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *userData) {
    RzaSemaphoreWait(recorder.lock);
    recorder.done.push_back({file, count, status, static_cast<Tag *>(userData)->value});
    RzaSemaphoreRelease(recorder.lock);
}

// Gates on the file table: an open of a name beginning with "gate" and every
// read while readGate is on wait for one release of the gate; a seek to
// offset 999 fails.
RzaSemaphore gate = nullptr;
bool readGate = false;
RzFileIoTable plain;

void *GatedOpen(const RzChar *name, const RzChar *mode) {
    if (std::strncmp(name, "gate", 4) == 0) RzaSemaphoreWait(gate);
    return plain.open(name, mode);
}
std::size_t GatedRead(void *buffer, std::size_t size, std::size_t count, void *file) {
    if (readGate) RzaSemaphoreWait(gate);
    return plain.read(buffer, size, count, file);
}
RzInt32 FailingSeek(void *file, long offset, RzInt32 origin) {
    return offset == 999 ? -1 : plain.seek(file, offset, origin);
}

// Waits until the thread has taken every queued request.
bool WaitQueueEmpty() {
    return Eventually([] { return RzaFileQueueCount() == 0; });
}

// Runs a function on a thread of its own.
struct Helper {
    RzaThread thread;
    void (*work)(void);
    volatile RzInt32 finished = 0;
    static RzUInt32 Main(void *self) {
        Helper *helper = static_cast<Helper *>(self);
        helper->work();
        RzaInterlockedSet(&helper->finished, 1);
        return 0;
    }
    void Start(void (*function)(void)) {
        work = function;
        RzaThreadInit(&thread, Main, 0, 0);
        ASSERT_NE(RzaThreadStart(&thread, this), nullptr);
    }
    bool Finished() { return RzaInterlockedGet(&finished) != 0; }
    bool WaitFinished() {
        return Eventually([this] { return Finished(); });
    }
};

// Waits for a stop running on the helper. A stop that does not return would
// hang the test program, so that ends the program with a message instead.
void JoinStopper(Helper &stopper) {
    if (!stopper.WaitFinished()) {
        std::fprintf(stderr, "the file thread's stop hangs\n");
        std::_Exit(1);
    }
    RzaThreadJoin(&stopper.thread);
}

class AsyncFileTest : public rzatest::AudioTest {
protected:
    void SetUp() override {
        options.memoryFiles = true;
        rzatest::AudioTest::SetUp();
        ASSERT_NE(RzaSemaphoreCreate(&recorder.lock, 1, 1), nullptr);
        ASSERT_NE(RzaSemaphoreCreate(&gate, 0, 16), nullptr);
        recorder.done.clear();
        readGate = false;
        RzFileIoTable *table = RzEngineFileIoTable();
        plain = *table;
        table->open = GatedOpen;
        table->read = GatedRead;
        table->seek = FailingSeek;
        std::vector<RzUInt8> bytes(10);
        for (int i = 0; i < 10; ++i) bytes[i] = static_cast<RzUInt8>(i);
        rztest::Files().files["music.rzs"] = bytes;
        RzaFileSetWaitHook(nullptr);
        RzaFileSetTakeHook(nullptr);
        ASSERT_TRUE(RzaFileThreadStart());
    }
    void TearDown() override {
        RzaFileSetWaitHook(nullptr);
        RzaFileSetTakeHook(nullptr);
        RzaFileThreadStop();
        EXPECT_EQ(rztest::Files().openFiles, 0);
        RzaSemaphoreClose(gate);
        RzaSemaphoreClose(recorder.lock);
        rzatest::AudioTest::TearDown();
    }
    // Queues an open that fails and waits for its completion. The thread
    // takes requests oldest first, so every request queued before it has
    // completed by then: what has not is not queued at all.
    void Drain() {
        const size_t before = recorder.Size();
        RzaFileOpenAsync("missing-marker.rzs", "rb", Recorder::Callback, &tags[7]);
        auto marked = [before] {
            RzaSemaphoreWait(recorder.lock);
            bool found = false;
            for (size_t i = before; i < recorder.done.size(); ++i) found = found || recorder.done[i].tag == 7;
            RzaSemaphoreRelease(recorder.lock);
            return found;
        };
        ASSERT_TRUE(Eventually(marked));
        EXPECT_EQ(recorder.done.back().tag, 7);  // nothing completed after it
    }
    // Queues a read of the file and holds the thread just before it takes
    // it: the read stays queued, with nothing in flight, until the gate
    // opens once. The read never needs its buffer if it is dropped.
    bool QueueHeldRead(RzaAsyncFile *file, RzUInt8 *buffer, Tag *tag) {
        static volatile RzInt32 holding;
        holding = 0;
        RzaFileSetTakeHook([] {
            RzaInterlockedSet(&holding, 1);
            RzaSemaphoreWait(gate);
        });
        RzaFileReadAsync(file, buffer, 4, Recorder::Callback, tag);
        const bool held = Eventually([] { return RzaInterlockedGet(&holding) != 0; });
        RzaFileSetTakeHook(nullptr);
        return held;
    }
    RzaAsyncFile *Open(const char *name) {
        size_t before = recorder.Size();
        RzaFileOpenAsync(name, "rb", Recorder::Callback, &tags[0]);
        EXPECT_TRUE(recorder.WaitFor(before + 1));
        Completion c = recorder.done[before];
        EXPECT_EQ(c.status, RZA_ASYNC_OK);
        return c.file;
    }
};

TEST_F(AsyncFileTest, ReadsSeeksAndShortReadsReportTheirCounts) {
    RzaAsyncFile *file = Open("music.rzs");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->self, file);
    RzUInt8 head[4] = {}, tail[4] = {};
    RzaFileReadAsync(file, head, 4, Recorder::Callback, &tags[1]);
    RzaFileSeekAsync(file, 8, Recorder::Callback, &tags[2]);
    RzaFileReadAsync(file, tail, 4, Recorder::Callback, &tags[3]);  // 2 bytes are left
    RzaFileSeekAsync(file, 999, Recorder::Callback, &tags[4]);
    RzaFileWaitIdle(file);
    ASSERT_EQ(recorder.Size(), 5u);
    const struct {
        RzUInt32 count, status;
    } expected[] = {{0, 0}, {4, 0}, {8, 0}, {2, RZA_ASYNC_SHORT_READ}, {0, RZA_ASYNC_SEEK_FAILED}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorder.done[i].tag, i);  // first in, first out
        EXPECT_EQ(recorder.done[i].file, file);
        EXPECT_EQ(recorder.done[i].count, expected[i].count);
        EXPECT_EQ(recorder.done[i].status, expected[i].status);
    }
    EXPECT_EQ(head[3], 3);
    EXPECT_EQ(tail[0], 8);
    EXPECT_EQ(tail[1], 9);
    EXPECT_EQ(file->position, 10u);
    EXPECT_EQ(RzaFileQueueCount(), 0u);
    RzaFileClose(file);
}

TEST_F(AsyncFileTest, AMissingFileFailsItsOpenAndReleasesTheRecord) {
    RzaAsyncFile *open = Open("music.rzs");
    RzaFileOpenAsync("missing.rzs", "rb", Recorder::Callback, &tags[5]);
    ASSERT_TRUE(recorder.WaitFor(2));
    const Completion failed = recorder.done[1];
    EXPECT_NE(failed.file, nullptr);
    EXPECT_EQ(failed.count, 0u);
    EXPECT_EQ(failed.status, RZA_ASYNC_OPEN_FAILED);
    EXPECT_EQ(failed.tag, 5);
    EXPECT_EQ(RzaFileQueueCount(), 0u);
    // The thread reports the failure before it gives the record back; a
    // request queued behind it completes only after that.
    RzaFileSeekAsync(open, 0, Recorder::Callback, &tags[6]);
    ASSERT_TRUE(recorder.WaitFor(3));
    // Its record can be had again (the record list keeps its one block).
    RzaAsyncFile *file = Open("music.rzs");
    EXPECT_EQ(file, failed.file);
    EXPECT_EQ(rztest::Allocator().liveByHint[0x40801], 1);  // one block of records
    RzaFileClose(file);
    RzaFileClose(open);
}

Helper helper;

TEST_F(AsyncFileTest, ASecondRequestOfAFileWaitsForTheFirst) {
    RzaAsyncFile *file = Open("music.rzs");
    static RzaAsyncFile *shared;
    static RzUInt8 first[4], second[4];
    static int waits;
    static size_t doneWhenWaiting;
    shared = file;
    waits = 0;
    readGate = true;
    RzaFileReadAsync(file, first, 4, Recorder::Callback, &tags[1]);  // held at the gate
    // The second read blocks for the first: only then is the gate opened,
    // for both reads.
    RzaFileSetWaitHook([](RzaAsyncFile *waiting) {
        if (waiting != shared) return;
        ++waits;
        doneWhenWaiting = recorder.Size();
        RzaSemaphoreRelease(gate);
        RzaSemaphoreRelease(gate);
    });
    helper.Start([] { RzaFileReadAsync(shared, second, 4, Recorder::Callback, &tags[2]); });
    ASSERT_TRUE(helper.WaitFinished());
    RzaThreadJoin(&helper.thread);
    RzaFileSetWaitHook(nullptr);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(doneWhenWaiting, 1u);  // the open only: the first read was still held
    RzaFileWaitIdle(file);
    ASSERT_EQ(recorder.Size(), 3u);
    EXPECT_EQ(recorder.done[1].tag, 1);
    EXPECT_EQ(recorder.done[2].tag, 2);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(second[0], 4);
    readGate = false;
    RzaFileClose(file);
}

TEST_F(AsyncFileTest, CloseDropsAQueuedRequestAndWaitsForOneInFlight) {
    RzaAsyncFile *file = Open("music.rzs");
    RzaFileOpenAsync("gate-missing.rzs", "rb", Recorder::Callback, &tags[6]);  // holds the thread
    ASSERT_TRUE(WaitQueueEmpty());
    RzUInt8 bytes[4];
    RzaFileReadAsync(file, bytes, 4, Recorder::Callback, &tags[1]);
    EXPECT_EQ(RzaFileQueueCount(), 1u);
    RzaFileClose(file);  // the read never runs
    EXPECT_EQ(RzaFileQueueCount(), 0u);
    EXPECT_EQ(rztest::Files().openFiles, 0);
    RzaSemaphoreRelease(gate);
    Drain();
    ASSERT_EQ(recorder.Size(), 3u);
    EXPECT_EQ(recorder.done[1].tag, 6);

    // A read the thread is performing completes, callback and all, before
    // the file goes: the gate opens once the close blocks for it.
    file = Open("music.rzs");
    static RzaAsyncFile *closing;
    static int waits;
    closing = file;
    waits = 0;
    readGate = true;
    RzaFileReadAsync(file, bytes, 4, Recorder::Callback, &tags[2]);
    ASSERT_TRUE(WaitQueueEmpty());
    RzaFileSetWaitHook([](RzaAsyncFile *waiting) {
        if (waiting != closing) return;
        ++waits;
        RzaSemaphoreRelease(gate);
    });
    RzaFileClose(file);
    RzaFileSetWaitHook(nullptr);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(recorder.Size(), 5u);
    EXPECT_EQ(recorder.done[4].tag, 2);
    EXPECT_EQ(recorder.done[4].count, 4u);
    readGate = false;
}

// The streaming pattern: every completion queues the file's next read.
struct Chain {
    volatile RzInt32 completions;
    RzUInt8 byte;
};

void ChainNextRead(RzaAsyncFile *file, RzUInt32, RzUInt32, void *userData) {
    Chain *chain = static_cast<Chain *>(userData);
    RzaInterlockedSet(&chain->completions, RzaInterlockedGet(&chain->completions) + 1);
    RzaFileReadAsync(file, &chain->byte, 1, ChainNextRead, chain);
}

TEST_F(AsyncFileTest, CloseEndsAChainOfReadsQueuedByTheirCallbacks) {
    // Closed at once, while the first read is queued or running, and after
    // a few completions; the close must leave nothing queued that points at
    // the released record, and no callback may run afterwards.
    static Chain chain;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        RzaAsyncFile *file = Open("music.rzs");
        ASSERT_NE(file, nullptr);
        RzaInterlockedSet(&chain.completions, 0);
        RzaFileReadAsync(file, &chain.byte, 1, ChainNextRead, &chain);
        if (round % 3 == 1) {
            for (int i = 0; i < 5000 && RzaInterlockedGet(&chain.completions) < 3; ++i) RzaSleep(0);
        }
        RzaFileClose(file);
        const RzInt32 completions = RzaInterlockedGet(&chain.completions);
        EXPECT_EQ(RzaFileQueueCount(), 0u);
        EXPECT_EQ(rztest::Files().openFiles, 0);
        Drain();
        EXPECT_EQ(RzaInterlockedGet(&chain.completions), completions);
    }
}

TEST_F(AsyncFileTest, StopCompletesFailingOpensInsteadOfHanging) {
    // Three opens that fail are queued behind one held at the gate; the stop
    // must wait for them and return.
    // The gate opens once the stop blocks for the queue.
    static int waits;
    waits = 0;
    RzaFileSetWaitHook([](RzaAsyncFile *waiting) {
        if (waiting != nullptr) return;
        if (waits++ == 0) RzaSemaphoreRelease(gate);
    });
    RzaFileOpenAsync("gate-a.rzs", "rb", Recorder::Callback, &tags[1]);
    RzaFileOpenAsync("missing-b.rzs", "rb", Recorder::Callback, &tags[2]);
    RzaFileOpenAsync("missing-c.rzs", "rb", Recorder::Callback, &tags[3]);
    static Helper stopper;
    stopper.Start([] { RzaFileThreadStop(); });
    JoinStopper(stopper);
    RzaFileSetWaitHook(nullptr);
    EXPECT_GE(waits, 1);
    ASSERT_EQ(recorder.Size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recorder.done[i].status, RZA_ASYNC_OPEN_FAILED);
    EXPECT_EQ(RzaFileQueueCount(), 0u);
    ASSERT_TRUE(RzaFileThreadStart());  // started again for the fixture's own stop
}

// A completion that queues the next request: here a failed open queues the
// open of another missing file, so no file stays open across a stop.
void QueueAnotherOpen(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *userData) {
    Recorder::Callback(file, count, status, userData);
    RzaFileOpenAsync("missing-next.rzs", "rb", Recorder::Callback, &tags[2]);
}

TEST_F(AsyncFileTest, StopRunsWhatACompletionQueuesWhileTheStopWaits) {
    // When the stop begins the queue is empty, but the thread performs an
    // open (held at the gate) whose completion queues another request. The
    // stop must wait for that one too rather than end the thread with it
    // queued and free its record. The gate opens once the stop blocks.
    static volatile RzInt32 stopWaits;
    stopWaits = 0;
    RzaFileOpenAsync("gate-missing.rzs", "rb", QueueAnotherOpen, &tags[1]);
    ASSERT_TRUE(WaitQueueEmpty());
    RzaFileSetWaitHook([](RzaAsyncFile *waiting) {
        if (waiting == nullptr && RzaInterlockedExchange(&stopWaits, 1) == 0) RzaSemaphoreRelease(gate);
    });
    static Helper stopper;
    stopper.Start([] { RzaFileThreadStop(); });
    if (!Eventually([] { return RzaInterlockedGet(&stopWaits) != 0; })) {
        ADD_FAILURE() << "the stop did not wait for the request in flight";
        RzaSemaphoreRelease(gate);
    }
    JoinStopper(stopper);
    RzaFileSetWaitHook(nullptr);
    ASSERT_EQ(recorder.Size(), 2u);
    EXPECT_EQ(recorder.done[0].tag, 1);
    EXPECT_EQ(recorder.done[1].tag, 2);
    EXPECT_EQ(recorder.done[1].status, RZA_ASYNC_OPEN_FAILED);
    ASSERT_TRUE(RzaFileThreadStart());  // started again for the fixture's own stop
}

TEST_F(AsyncFileTest, AStopWaitingForTheQueueEndsWhenACloseDropsTheLastRequest) {
    // The thread is held just before it takes a queued read while a stop
    // waits for the queue to drain; then the read's file is closed. No
    // request completes after that, so the close's drop itself must send
    // the stop to look at the queue again.
    RzaAsyncFile *file = Open("music.rzs");
    static volatile RzInt32 stopWaits;
    stopWaits = 0;
    RzUInt8 bytes[4];
    ASSERT_TRUE(QueueHeldRead(file, bytes, &tags[1]));
    RzaFileSetWaitHook([](RzaAsyncFile *waiting) {
        if (waiting == nullptr) RzaInterlockedSet(&stopWaits, 1);
    });
    static Helper stopper;
    stopper.Start([] { RzaFileThreadStop(); });
    ASSERT_TRUE(Eventually([] { return RzaInterlockedGet(&stopWaits) != 0; }));
    RzaFileClose(file);  // the read never runs
    EXPECT_EQ(rztest::Files().openFiles, 0);
    RzaSemaphoreRelease(gate);
    JoinStopper(stopper);
    RzaFileSetWaitHook(nullptr);
    EXPECT_EQ(recorder.Size(), 1u);  // the open alone
    ASSERT_TRUE(RzaFileThreadStart());
}

TEST_F(AsyncFileTest, AWithdrawnReadLeavesItsFileIdleBeforeACloseCanSeeIt) {
    // A read is withdrawn on another thread while the file thread is held;
    // this thread closes the file as soon as the queue shows it gone. The
    // withdraw must be done with the file's semaphore by then, or the close
    // destroys it under the withdraw's hand (ThreadSanitizer tells).
    RzaAsyncFile *file = Open("music.rzs");
    static volatile RzInt32 withdrawn;
    withdrawn = 0;
    RzUInt8 bytes[4];
    ASSERT_TRUE(QueueHeldRead(file, bytes, &tags[3]));
    helper.Start([] { RzaInterlockedSet(&withdrawn, RzaFileWithdraw(Recorder::Callback, &tags[3])); });
    ASSERT_TRUE(WaitQueueEmpty());
    RzaFileClose(file);
    RzaSemaphoreRelease(gate);
    ASSERT_TRUE(helper.WaitFinished());
    RzaThreadJoin(&helper.thread);
    EXPECT_EQ(RzaInterlockedGet(&withdrawn), 1);
    EXPECT_EQ(recorder.Size(), 1u);  // the open alone
}

TEST_F(AsyncFileTest, OpeningWithoutTheThreadFailsAtOnce) {
    RzaFileThreadStop();
    RzaFileOpenAsync("music.rzs", "rb", Recorder::Callback, &tags[7]);
    ASSERT_EQ(recorder.Size(), 1u);
    EXPECT_EQ(recorder.done[0].file, nullptr);
    EXPECT_EQ(recorder.done[0].status, RZA_ASYNC_OPEN_FAILED);
    ASSERT_TRUE(RzaFileThreadStart());
}

}  // namespace
