// The player thread: every 17 ms it takes the player semaphore, runs the
// pass of every active player in its ring and releases the semaphore. The
// semaphore also guards the ring and every player's requests, so a call
// from another thread waits at most one pass.
#ifndef RZAPLAYERTHREAD_H
#define RZAPLAYERTHREAD_H

#include "rzaos.h"

// A player as the thread drives it: its pass runs under the semaphore.
struct RzaPlayerEntry {
    RzListNode link;  // in the ring of active players, or alone
    void (*pass)(RzaPlayerEntry *entry);
};

// Creates the semaphore and starts the thread (priority 2). 1 on success;
// on failure whatever was made is undone and 0 returned. Starting a running
// thread answers 1 and does nothing.
RzBool RzaPlayerThreadStart(void);
// Asks the thread to stop, waits until it has ended, then closes the
// semaphore; the ring is emptied. Nothing happens when it is not running.
void RzaPlayerThreadStop(void);
RzBool RzaPlayerThreadRunning(void);

// The player semaphore; not held by the caller already. Between the two
// calls no pass runs.
void RzaPlayerLock(void);
void RzaPlayerUnlock(void);
// Under the player semaphore: put an entry in the ring of active players
// (the thread's next pass runs it) or take it out.
void RzaPlayerActivate(RzaPlayerEntry *entry);
void RzaPlayerDeactivate(RzaPlayerEntry *entry);

// Passes run since the thread started (for tests).
RzUInt32 RzaPlayerThreadPasses(void);

#endif
