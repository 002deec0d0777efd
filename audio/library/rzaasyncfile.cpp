#include "rzaasyncfile.h"

#include <atomic>

#include "badevice.h"
#include "rzafreelist.h"

namespace {

struct RequestQueue {
    RzListNode ring;        // oldest request at the front
    RzaSemaphore lock;      // (1, 1) guards the ring, the count and the record list
    RzUInt32 count;
    RzUInt32 inFlight;      // 1 from taking a request to the end of its completion
    RzaSemaphore wake;      // (0, 1) wakes the thread when the queue stops being empty
    RzaSemaphore done;      // (1, 1) released after each completed or dropped request
};

RequestQueue queue = {{&queue.ring, &queue.ring}, nullptr, 0, 0, nullptr, nullptr};
RzaSemaphore callbackLock = nullptr;  // (1, 1) held around every completion callback
RzaFreeList *fileRecords = nullptr;
RzaThread fileThread = {};
volatile RzInt32 running = 0;
bool started = false;

std::atomic<RzaFileWaitHook> waitHook{nullptr};
std::atomic<RzaFileTakeHook> takeHook{nullptr};

const RzMemoryHint kRecordHint = RZA_MEMHINT_GLOBAL(RZA_MODULE_ASYNCFILE);

RzaAsyncFile *FileOf(RzListNode *link) { return RZ_CONTAINER(link, RzaAsyncFile, link); }

// Waits on a semaphore the file thread releases; a wait that has to block
// is told to the test seam first.
void WaitForThread(RzaSemaphore semaphore, RzaAsyncFile *file) {
    if (RzaSemaphoreTryWait(semaphore)) return;
    const RzaFileWaitHook hook = waitHook.load();
    if (hook != nullptr) hook(file);
    RzaSemaphoreWait(semaphore);
}

// Record list operations happen on the caller's thread and on the file
// thread (a failed open returns its record), so they share the queue lock.
RzaAsyncFile *TakeRecord(void) {
    RzaSemaphoreWait(queue.lock);
    void *record = RzaFreeListAlloc(fileRecords, kRecordHint);
    RzaSemaphoreRelease(queue.lock);
    return static_cast<RzaAsyncFile *>(record);
}

void ReturnRecord(RzaAsyncFile *file) {
    RzaSemaphoreWait(queue.lock);
    RzaFreeListFree(fileRecords, file);
    RzaSemaphoreRelease(queue.lock);
}

// Queues the file's request; the caller holds the file's idle semaphore.
// A closing file takes no request: the semaphore goes back and the request
// is dropped.
void Enqueue(RzaAsyncFile *file) {
    RzaSemaphoreWait(queue.lock);
    if (file->closing) {
        RzaSemaphoreRelease(queue.lock);
        RzaSemaphoreRelease(file->idle);
        return;
    }
    file->taken = 0;
    file->busy = 1;
    // Newest at the back, so the thread takes the oldest from the front.
    RzListAddTail(&queue.ring, &file->link);
    RzUInt32 count = ++queue.count;
    RzaSemaphoreRelease(queue.lock);
    if (count == 1) RzaSemaphoreRelease(queue.wake);
}

void CloseQueue(void) {
    RzaSemaphoreClose(queue.lock);
    RzaSemaphoreClose(queue.wake);
    RzaSemaphoreClose(queue.done);
    RzaSemaphoreClose(callbackLock);
    queue.lock = queue.wake = queue.done = callbackLock = nullptr;
}

RzBool RequestQueueInit(void) {
    RzListInit(&queue.ring);
    queue.count = 0;
    queue.inFlight = 0;
    if (RzaSemaphoreCreate(&queue.lock, 1, 1) == nullptr || RzaSemaphoreCreate(&queue.wake, 0, 1) == nullptr ||
        RzaSemaphoreCreate(&queue.done, 1, 1) == nullptr || RzaSemaphoreCreate(&callbackLock, 1, 1) == nullptr) {
        CloseQueue();
        return 0;
    }
    return 1;
}

// The request in flight is over, its completion callback included (which
// may have queued the next request); a stop waiting for the queue to drain
// looks again.
void EndRequest(void) {
    RzaSemaphoreWait(queue.lock);
    queue.inFlight = 0;
    RzaSemaphoreRelease(queue.lock);
    RzaSemaphoreRelease(queue.done);
}

// Nothing is queued and nothing in flight: no completion can queue more.
bool QueueDrained(void) {
    RzaSemaphoreWait(queue.lock);
    const bool drained = queue.count == 0 && queue.inFlight == 0;
    RzaSemaphoreRelease(queue.lock);
    return drained;
}

RzUInt32 FileThreadMain(void *) {
    while (RzaInterlockedGet(&running)) {
        // 1. Wait for work.
        RzaSemaphoreWait(queue.lock);
        RzUInt32 count = queue.count;
        RzaSemaphoreRelease(queue.lock);
        if (count == 0) RzaSemaphoreWait(queue.wake);
        // 2. Stop when asked to.
        if (!RzaInterlockedGet(&running)) break;
        // 3. Take the oldest request.
        const RzaFileTakeHook hook = takeHook.load();
        if (hook != nullptr) hook();
        RzaSemaphoreWait(queue.lock);
        if (queue.count == 0) {
            RzaSemaphoreRelease(queue.lock);
            continue;
        }
        RzaAsyncFile *file = FileOf(queue.ring.next);
        file->taken = 1;
        RzListRemoveInit(&file->link);
        --queue.count;
        queue.inFlight = 1;
        RzaSemaphoreRelease(queue.lock);

        // 4. Perform it.
        RzFileIoTable *files = RzEngineFileIoTable();
        RzUInt32 resultCount = 0;
        RzUInt32 status = RZA_ASYNC_OK;
        switch (file->kind) {
        case RZA_ASYNC_OPEN:
            file->position = 0;
            file->handle = files->open(file->name, "rb");
            if (file->handle == nullptr) {
                if (file->callback != nullptr) file->callback(file, 0, RZA_ASYNC_OPEN_FAILED, file->userData);
                RzaSemaphoreClose(file->idle);
                ReturnRecord(file);
                // Counts as completed, or a stop waiting for the queue to
                // drain would wait for ever.
                EndRequest();
                continue;
            }
            break;
        case RZA_ASYNC_SEEK:
            if (files->seek(file->handle, static_cast<long>(file->offset), 0) == 0) {
                file->position = file->offset;
                resultCount = file->offset;
            } else {
                status = RZA_ASYNC_SEEK_FAILED;
            }
            break;
        case RZA_ASYNC_READ: {
            std::size_t got = files->read(file->buffer, 1, file->byteCount, file->handle);
            if (got > file->byteCount) got = file->byteCount;
            resultCount = static_cast<RzUInt32>(got);
            file->position += resultCount;
            if (resultCount < file->byteCount) status = RZA_ASYNC_SHORT_READ;
            break;
        }
        default:
            break;
        }

        // 5. Report.
        RzaSemaphoreWait(callbackLock);
        file->busy = 0;
        RzaAsyncFileCallback callback = file->callback;
        void *userData = file->userData;
        RzaSemaphoreRelease(file->idle);
        if (callback != nullptr) callback(file, resultCount, status, userData);
        RzaSemaphoreRelease(callbackLock);
        EndRequest();
    }
    RzaSemaphoreRelease(queue.wake);
    return 0;
}

}  // namespace

RzBool RzaFileThreadStart(void) {
    if (started) return 1;
    RzaInterlockedSet(&running, 1);
    fileRecords = RzaFreeListCreate(sizeof(RzaAsyncFile), 8, alignof(RzaAsyncFile), 0, nullptr, kRecordHint);
    if (fileRecords != nullptr) {
        if (RequestQueueInit()) {
            RzaThreadInit(&fileThread, FileThreadMain, 2, 4096);
            if (RzaThreadStart(&fileThread, nullptr) != nullptr) {
                started = true;
                return 1;
            }
            CloseQueue();
        }
        RzaFreeListDestroy(fileRecords);
        fileRecords = nullptr;
    }
    RzaInterlockedSet(&running, 0);
    return 0;
}

void RzaFileThreadStop(void) {
    if (!started) return;
    // An empty queue is not enough: the request in flight may be a chained
    // one whose completion queues the next, which the thread would then
    // leave behind, its record freed below.
    while (!QueueDrained()) WaitForThread(queue.done, nullptr);
    RzaInterlockedSet(&running, 0);
    RzaSemaphoreRelease(queue.wake);
    // The thread's own end signal on the wake semaphore could be taken by
    // this release's waiter before the thread ran; waiting for the thread
    // itself is what makes closing the semaphores safe.
    RzaThreadJoin(&fileThread);
    CloseQueue();
    RzaFreeListDestroy(fileRecords);
    fileRecords = nullptr;
    started = false;
}

void RzaFileOpenAsync(const RzChar *name, const RzChar *, RzaAsyncFileCallback callback, void *userData) {
    RzaAsyncFile *file = started ? TakeRecord() : nullptr;
    if (file == nullptr) {
        if (callback != nullptr) callback(nullptr, 0, RZA_ASYNC_OPEN_FAILED, userData);
        return;
    }
    file->self = file;
    file->handle = nullptr;
    file->position = 0;
    file->kind = RZA_ASYNC_OPEN;
    file->name = name;
    file->buffer = nullptr;
    file->byteCount = 0;
    file->offset = 0;
    file->callback = callback;
    file->userData = userData;
    file->taken = 0;
    file->busy = 0;
    file->closing = 0;
    RzListInit(&file->link);
    if (RzaSemaphoreCreate(&file->idle, 0, 1) == nullptr) {
        ReturnRecord(file);
        if (callback != nullptr) callback(nullptr, 0, RZA_ASYNC_OPEN_FAILED, userData);
        return;
    }
    Enqueue(file);
}

void RzaFileSeekAsync(RzaAsyncFile *file, RzUInt32 offset, RzaAsyncFileCallback callback, void *userData) {
    WaitForThread(file->idle, file);
    file->kind = RZA_ASYNC_SEEK;
    file->offset = offset;
    file->callback = callback;
    file->userData = userData;
    Enqueue(file);
}

void RzaFileReadAsync(RzaAsyncFile *file, void *buffer, RzUInt32 byteCount, RzaAsyncFileCallback callback,
                      void *userData) {
    WaitForThread(file->idle, file);
    file->kind = RZA_ASYNC_READ;
    file->buffer = buffer;
    file->byteCount = byteCount;
    file->callback = callback;
    file->userData = userData;
    Enqueue(file);
}

void RzaFileWaitIdle(RzaAsyncFile *file) {
    WaitForThread(file->idle, file);
    RzaSemaphoreRelease(file->idle);
    RzaSemaphoreWait(callbackLock);
    RzaSemaphoreRelease(callbackLock);
}

void RzaFileClose(RzaAsyncFile *file) {
    // A completion callback may queue the file's next read (the streaming
    // pattern) while the close waits for the request in flight; the closing
    // mark, set under the queue lock, makes the queue refuse it, and the
    // loop only ends once the file is idle.
    for (;;) {
        RzaSemaphoreWait(callbackLock);
        RzaSemaphoreWait(queue.lock);
        file->closing = 1;
        bool dropped = false;
        if (file->busy && !file->taken) {
            // Still queued: it never runs.
            RzListRemoveInit(&file->link);
            --queue.count;
            file->busy = 0;
            dropped = true;
        }
        bool inFlight = file->busy != 0;
        RzaSemaphoreRelease(queue.lock);
        RzaSemaphoreRelease(callbackLock);
        // A stop waiting for the queue to drain may wait for this very
        // request, which will now never complete: it looks again.
        if (dropped) RzaSemaphoreRelease(queue.done);
        if (!inFlight) break;
        // Closing under a request the thread is performing would pull the
        // file and the record from under it.
        RzaFileWaitIdle(file);
    }
    if (file->handle != nullptr) RzEngineFileIoTable()->close(file->handle);
    RzaSemaphoreClose(file->idle);
    ReturnRecord(file);
}

RzBool RzaFileWithdraw(RzaAsyncFileCallback callback, void *userData) {
    if (!started) return 0;
    // Under the callback lock no completion runs, so none can queue the
    // next request of the same caller while the queue is searched.
    RzaSemaphoreWait(callbackLock);
    RzaSemaphoreWait(queue.lock);
    RzaAsyncFile *found = nullptr;
    for (RzListNode *link = queue.ring.next; link != &queue.ring && found == nullptr; link = link->next) {
        RzaAsyncFile *file = FileOf(link);
        if (file->callback == callback && file->userData == userData) found = file;
    }
    RzaAsyncFile *unopened = nullptr;
    if (found != nullptr) {
        RzListRemoveInit(&found->link);
        --queue.count;
        found->busy = 0;
        // An opened file's owner may close it as soon as it is seen idle, so
        // its semaphore goes back before the lock lets a close look, and the
        // record is not touched after that.
        if (found->kind == RZA_ASYNC_OPEN) {
            unopened = found;
        } else {
            RzaSemaphoreRelease(found->idle);
        }
    }
    RzaSemaphoreRelease(queue.lock);
    RzaSemaphoreRelease(callbackLock);
    if (found == nullptr) return 0;
    if (unopened != nullptr) {
        // Nobody else knows a record whose open never ran.
        RzaSemaphoreClose(unopened->idle);
        ReturnRecord(unopened);
    }
    // A stop waiting for the queue to drain looks at the count again.
    RzaSemaphoreRelease(queue.done);
    return 1;
}

RzUInt32 RzaFileQueueCount(void) {
    if (!started) return 0;
    RzaSemaphoreWait(queue.lock);
    RzUInt32 count = queue.count;
    RzaSemaphoreRelease(queue.lock);
    return count;
}

void RzaFileSetWaitHook(RzaFileWaitHook hook) { waitHook.store(hook); }

void RzaFileSetTakeHook(RzaFileTakeHook hook) { takeHook.store(hook); }
