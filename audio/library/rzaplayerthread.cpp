#include "rzaplayerthread.h"

#include <atomic>

namespace {

const RzUInt32 kPassMilliseconds = 17;

struct PlayerThreadState {
    RzListNode ring;  // active players
    RzaSemaphore lock;
    // Read by the thread every pass and written by the stopping thread:
    // an atomic word, so the request is seen without a data race.
    std::atomic<RzInt32> stop;
    std::atomic<RzUInt32> passes;
    RzaThread thread;
    bool running;
};

PlayerThreadState players = {{nullptr, nullptr}, nullptr, {0}, {0}, {}, false};

RzUInt32 PlayerThreadMain(void *) {
    while (players.stop.load() == 0) {
        RzaSemaphoreWait(players.lock);
        RzListNode *node = players.ring.next;
        while (node != &players.ring) {
            RzListNode *next = node->next;  // a pass may take its own entry out
            RzaPlayerEntry *entry = reinterpret_cast<RzaPlayerEntry *>(node);
            if (entry->pass != nullptr) entry->pass(entry);
            node = next;
        }
        ++players.passes;
        RzaSemaphoreRelease(players.lock);
        RzaSleep(kPassMilliseconds);
    }
    return 0;
}

}  // namespace

RzBool RzaPlayerThreadStart(void) {
    if (players.running) return 1;
    RzListInit(&players.ring);
    players.stop.store(0);
    players.passes.store(0);
    if (RzaSemaphoreCreate(&players.lock, 1, 1) == nullptr) return 0;
    RzaThreadInit(&players.thread, PlayerThreadMain, 2, 0);
    if (RzaThreadStart(&players.thread, nullptr) == nullptr) {
        // Nothing waits for a thread that never ran: the semaphore just goes.
        RzaSemaphoreClose(players.lock);
        players.lock = nullptr;
        return 0;
    }
    players.running = true;
    return 1;
}

void RzaPlayerThreadStop(void) {
    if (!players.running) return;
    players.stop.store(1);
    RzaThreadJoin(&players.thread);
    RzaSemaphoreClose(players.lock);
    players.lock = nullptr;
    while (players.ring.next != &players.ring) RzListRemoveInit(players.ring.next);
    players.running = false;
}

RzBool RzaPlayerThreadRunning(void) { return players.running ? 1 : 0; }

void RzaPlayerLock(void) {
    if (players.lock != nullptr) RzaSemaphoreWait(players.lock);
}

void RzaPlayerUnlock(void) {
    if (players.lock != nullptr) RzaSemaphoreRelease(players.lock);
}

void RzaPlayerActivate(RzaPlayerEntry *entry) {
    RzListRemoveInit(&entry->link);
    RzListAddTail(&players.ring, &entry->link);
}

void RzaPlayerDeactivate(RzaPlayerEntry *entry) { RzListRemoveInit(&entry->link); }

RzUInt32 RzaPlayerThreadPasses(void) { return players.passes.load(); }
