// The asynchronous file thread: the library's file work (open, seek, read)
// runs on one thread of its own over the engine's file table. Each file has
// one request at a time; requests run in the order they came, and each
// completion calls the requester's callback on that thread.
#ifndef RZAASYNCFILE_H
#define RZAASYNCFILE_H

#include "rzaos.h"

struct RzaAsyncFile;

// Completion: the file (null when no record could be had), the byte count
// (bytes read, or the new position after a seek), the status and the
// caller's data.
typedef void (*RzaAsyncFileCallback)(RzaAsyncFile *file, RzUInt32 count, RzUInt32 status, void *userData);

// Completion status; the low 4 bits form the failure mask.
#define RZA_ASYNC_OK 0u
#define RZA_ASYNC_SHORT_READ 1u
#define RZA_ASYNC_OPEN_FAILED 2u
#define RZA_ASYNC_SEEK_FAILED 4u
#define RZA_ASYNC_FAILURE_MASK 0xFu

#define RZA_ASYNC_OPEN 1
#define RZA_ASYNC_SEEK 3
#define RZA_ASYNC_READ 4

struct RzaAsyncFile {
    RzaAsyncFile *self;
    void *handle;          // engine file
    RzUInt32 position;     // offset of the next read, as the thread left it
    RzInt32 kind;          // RZA_ASYNC_OPEN, _SEEK or _READ
    const RzChar *name;    // open; must stay valid until the open completed
    void *buffer;          // read
    RzUInt32 byteCount;    // read
    RzUInt32 offset;       // seek, from the start of the file
    RzaAsyncFileCallback callback;
    void *userData;
    RzaSemaphore idle;     // released when the file's request is done
    RzInt32 taken;         // 1 once the thread took the request
    RzListNode link;       // in the request queue
    RzInt32 busy;          // a request is queued or in flight
    RzInt32 closing;       // set by the close: no request is queued any more
};

// Starts the file thread (priority 2, 4096-byte stack) with its record list
// and queue. 1 on success; on failure everything made is undone and 0 returned.
RzBool RzaFileThreadStart(void);
// Waits until no request is queued or in flight (a request queued by a
// completion callback meanwhile runs too), stops the thread and waits for
// its end, then releases the queue and the record list. Nothing happens
// when the thread is not running. Files still open lose their records:
// close them first.
void RzaFileThreadStop(void);

// Queues the opening of name ("rb" whatever the mode). Without a record or
// semaphore the callback is called at once with a null file, count 0 and
// RZA_ASYNC_OPEN_FAILED. When the open fails on the thread the callback gets
// the record, count 0 and RZA_ASYNC_OPEN_FAILED, and the record is released:
// the caller must not use it afterwards.
void RzaFileOpenAsync(const RzChar *name, const RzChar *mode, RzaAsyncFileCallback callback, void *userData);
// Queue a seek from the start of the file or a read into buffer. Both first
// wait until the file's previous request is done. A request made while the
// file is being closed (a completion callback chaining the next read) is
// dropped: it never runs and its callback is not called.
void RzaFileSeekAsync(RzaAsyncFile *file, RzUInt32 offset, RzaAsyncFileCallback callback, void *userData);
void RzaFileReadAsync(RzaAsyncFile *file, void *buffer, RzUInt32 byteCount, RzaAsyncFileCallback callback,
                      void *userData);
// Drops a queued request of the file, waits for one in flight and its
// callback (refusing any request that callback makes), until the file is
// idle; then closes the file and releases the record. Must not be called
// from a completion callback.
void RzaFileClose(RzaAsyncFile *file);
// Waits until the file's last request and every completion callback have
// finished.
void RzaFileWaitIdle(RzaAsyncFile *file);
// Takes back the request queued with this callback and data that the thread
// has not taken yet (first waiting for a completion callback that runs at
// the time): it never runs and its callback is not called; a withdrawn
// open's record is released, a withdrawn seek or read leaves its file idle.
// 1 when one was withdrawn, 0 when none is queued (one in flight runs on).
RzBool RzaFileWithdraw(RzaAsyncFileCallback callback, void *userData);

// Requests queued and not yet taken by the thread.
RzUInt32 RzaFileQueueCount(void);

// Test seam: called on a thread that is about to block for the file thread,
// just before it does: a seek or read whose file's previous request is not
// done, a wait for a file to go idle (the close's too), with that file; the
// stop waiting for the queue to drain, with null. Null (the default) calls
// nothing. Lets a test that holds the file thread know that a caller waits.
typedef void (*RzaFileWaitHook)(RzaAsyncFile *file);
void RzaFileSetWaitHook(RzaFileWaitHook hook);
// Test seam: called on the file thread once it has work, just before it
// takes the oldest request off the queue. Null (the default) calls nothing.
// Lets a test hold the thread with requests queued and none in flight.
typedef void (*RzaFileTakeHook)(void);
void RzaFileSetTakeHook(RzaFileTakeHook hook);

#endif
