/*
 * Ties a stream graph to the library's object system, so that a player can be created, driven
 * through attributes and destroyed like other objects. Setters file requests under the player
 * semaphore, and a later commit pass hands the graph to RzaGraphProcess; getters read the graph's
 * header, position and report under the same semaphore. A new source takes the player off its own
 * thread and puts it below the root object, where the game thread's passes build the chain;
 * RzaPlayerCommit then moves it back. The interface has to be registered before the class, and the
 * class before the first player is created.
 */
#include "rzaplayer.h"

#include <atomic>
#include <cstring>
#include <new>

#include "rzaasyncfile.h"
#include "rzadsoundmode.h"
#include "rzamemory.h"

const RzaGuid rzaCLASS_PLAYER = {0xBFA372E2, 0x46FE, 0x4238, {0x8A, 0xF5, 0xF4, 0xD2, 0x4C, 0x02, 0x34, 0x1C}};
const RzaGuid rzaIID_PLAYER = {0x8C852CAD, 0x64A1, 0x479A, {0xB4, 0x45, 0x5E, 0xBB, 0x6D, 0x57, 0xCB, 0x27}};

// PlayerSet tells the attributes apart by row number, not by GUID, so the order here must agree
// with the RZA_PLAYER_SET row constants. The count 6 is repeated in the entry arrays and in both
// register functions; a new row means changing all of them.
extern const RzaAttributeDesc rzaPLAYER_SETTABLE[] = {
    {{0xD977492F, 0x88AC, 0x4433, {0xB8, 0x74, 0xBC, 0x76, 0xD6, 0x1E, 0x67, 0x21}}, &rzaTYPE_POINTER},  // position
    {{0x862C4BC4, 0x14B7, 0x406A, {0xA2, 0x18, 0xDC, 0x97, 0xF6, 0x12, 0x27, 0x98}}, &rzaTYPE_BOOL},     // looping
    {{0xF28A8B56, 0x8737, 0x4E25, {0x84, 0xDF, 0xCA, 0x3E, 0x5D, 0x93, 0x62, 0x7B}}, &rzaTYPE_POINTER},  // source
    {{0x761C441C, 0x1D76, 0x4AC7, {0xBB, 0x69, 0xE1, 0x9A, 0x24, 0x8A, 0xE7, 0x5D}}, &rzaTYPE_UINT},     // state
    {{0x7B342036, 0x070E, 0x4FA5, {0x98, 0xB5, 0xC5, 0xD4, 0x0D, 0x65, 0xC3, 0xC1}}, &rzaTYPE_POINTER},  // gain
    {{0x4F03DA53, 0x7F08, 0x4644, {0x84, 0xE5, 0x44, 0x23, 0xDA, 0xCE, 0x2D, 0x1B}}, &rzaTYPE_REAL},     // speed
};
// The same rule holds for these rows and the RZA_PLAYER_GET constants that PlayerGet switches on,
// with the count 9.
extern const RzaAttributeDesc rzaPLAYER_READABLE[] = {
    {{0x48745DC3, 0x084D, 0x4D52, {0xA2, 0xB8, 0xAE, 0xA5, 0xEF, 0x2E, 0xDB, 0x3A}}, &rzaTYPE_POINTER},  // position
    {{0x59B3E5B6, 0xD217, 0x47FA, {0x89, 0xCD, 0x9A, 0xEE, 0xAF, 0x21, 0xB9, 0xCE}}, &rzaTYPE_UINT},     // overall
    {{0x3EAA3E29, 0x043D, 0x4DA5, {0xAE, 0xD8, 0xEE, 0xB4, 0xE2, 0xE2, 0x2C, 0x4B}}, &rzaTYPE_UINT},     // source
    {{0x37BADCD3, 0x686E, 0x4F95, {0xB4, 0xF9, 0x7D, 0x91, 0xCC, 0x00, 0xBD, 0x80}}, &rzaTYPE_UINT},     // outputs
    {{0xA36818E9, 0xC1E1, 0x4C12, {0xB5, 0x91, 0xB6, 0x3B, 0x24, 0xBA, 0xCA, 0x0F}}, &rzaTYPE_POINTER},  // gain table
    {{0x205A79BC, 0x1BEA, 0x4573, {0xA8, 0xA3, 0x68, 0x8D, 0xF7, 0x33, 0x45, 0x03}}, &rzaTYPE_REAL},     // speed
    {{0xD6C75799, 0x880A, 0x4D14, {0xB5, 0x5A, 0xDB, 0xE5, 0x26, 0x8B, 0xAC, 0x8F}}, &rzaTYPE_UINT},     // segments
    {{0x31BEED52, 0xBE26, 0x44ED, {0x83, 0x71, 0x62, 0x01, 0xE7, 0x02, 0xA6, 0x6E}}, &rzaTYPE_POINTER},  // segment
    {{0xF578249D, 0xD7C8, 0x488C, {0x8A, 0xB7, 0xBC, 0x51, 0xAC, 0x40, 0x0E, 0xD3}}, &rzaTYPE_POINTER},  // channels
};

namespace {

const RzMemoryHint kPlayerHint = RZA_MEMHINT_EVENT(RZA_MODULE_OBJECTS);

RzaInterface playerInterface;
// Room for both tables in one array: entries 0 to 5 are the settable ones and 6 to 14 the readable
// ones, which is why registration passes playerEntries + 6.
RzaInterfaceEntry playerEntries[15];
RzaAttributeEntry playerSettable[6], playerReadable[9];
RzaClass *playerClass = nullptr;
// True when RzaFileThreadStart succeeded during registration. The file thread is stopped from here
// only in that case.
bool fileThreadOurs = false;
// Changed by construction and destruction on any thread that makes players.
std::atomic<RzUInt32> playerCount{0};

RzaPlayer *PlayerData(RzaObject *object) { return static_cast<RzaPlayer *>(object->data); }

// The player thread's pass over one player: its update and commit, then
// those of its children (the chain's nodes).
void PlayerPass(RzaPlayerEntry *entry) {
    // The cast from entry to player holds only while entry is the first member of RzaPlayer.
    RzaPlayer *p = reinterpret_cast<RzaPlayer *>(entry);
    RzaObjectUpdate(p->object, 0);
    RzaObjectCommit(p->object, 0);
}

// The rate of the device the player is created under, or 0 when the parent is null, has no data or
// is of another class. The class check has to come before the cast, since only a device's data
// starts with an RzaDeviceHead.
RzUInt32 PlayerDeviceRate(RzaObject *parent) {
    if (parent == nullptr || parent->data == nullptr ||
        RzaGuidCompare(parent->klass->id.guid, &rzaCLASS_DSOUND_DEVICE) != 0) {
        return 0;
    }
    return static_cast<const RzaDeviceHead *>(parent->data)->rate;
}

void PlayerDefaults(RzInt32, void *params) { *static_cast<RzaPlayerParams *>(params) = RzaPlayerParams{nullptr, nullptr, nullptr}; }

// Builds the player in the memory the object already owns. The player enters the player thread's
// list as the last step but the count, because a pass may reach it as soon as the semaphore is
// released and needs the object pointer and the graph to be set up by then.
void *PlayerConstruct(RzaObject *object, RzaObject *parent, void *params, RzaAllocFunc, void *) {
    const RzaPlayerParams *p = static_cast<const RzaPlayerParams *>(params);
    RzaPlayer *player = new (object->data) RzaPlayer();
    RzListInit(&player->entry.link);
    player->entry.pass = PlayerPass;
    player->object = object;
    player->flags = 0;
    // Null parameters count as a set of null callbacks, so the graph setup below can read p
    // without a check.
    const RzaPlayerParams none = {nullptr, nullptr, nullptr};
    if (p == nullptr) p = &none;
    RzaGraphInit(&player->graph, &player->status, &player->request, parent, PlayerDeviceRate(parent), p->alloc, p->release,
                 p->user);
    RzaPlayerLock();
    RzaPlayerActivate(&player->entry);
    RzaPlayerUnlock();
    playerCount.fetch_add(1);
    return object;
}

// Takes the player apart in the reverse direction: first no start of a source may be outstanding,
// then the graph goes, then the list entry. The object's memory itself is not released here.
void PlayerDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaPlayer *player = PlayerData(object);
    playerCount.fetch_sub(1);
    // A source still starting reports to the graph from the file thread;
    // the graph must outlive that report. A step of the start the file
    // thread has not taken (it is busy with other files, or never runs) is
    // taken back, and the source reports its failure at once; only a step
    // the thread is performing is waited for, however long the file system
    // takes.
    while (player->graph.awaited.load() > 0) {
        // A successful withdrawal loops straight back to test the count again; otherwise the
        // thread sleeps a millisecond. The semaphore is not held during this wait.
        if (!RzaGraphWithdrawSourceStart(&player->graph)) RzaSleep(1);
    }
    // Teardown and removal from the list share one hold of the semaphore, so no other holder finds
    // a listed player whose graph is already gone.
    RzaPlayerLock();
    RzaGraphTeardown(&player->graph);
    RzaPlayerDeactivate(&player->entry);
    RzaPlayerUnlock();
    // The player was made with placement new, so its destructor has to be called by hand.
    player->~RzaPlayer();
}

void *PlayerCommitPass(RzaObject *object) {
    RzaPlayerCommit(object);
    return object;
}

// Returns 1 when the value was taken and 0 when it was refused: an unknown row, a null position or
// gain, a state outside the range from STOP to PRIME, or a speed the graph does not accept. A null
// source is passed on, since it is a valid request for no source.
RzBool PlayerSet(RzaObject *object, RzInt32 row, void *value) {
    switch (row) {
    case RZA_PLAYER_SET_POSITION:
        if (value == nullptr) return 0;
        RzaPlayerSetPosition(object, static_cast<const RzaStreamPositionRequest *>(value));
        return 1;
    case RZA_PLAYER_SET_MODE: RzaPlayerSetMode(object, *static_cast<const RzBool *>(value) ? 1u : 0u); return 1;
    case RZA_PLAYER_SET_SOURCE: RzaPlayerSetSource(object, static_cast<const RzaSourceDesc *>(value)); return 1;
    case RZA_PLAYER_SET_STATE: {
        const RzUInt32 state = *static_cast<const RzUInt32 *>(value);
        if (state < RZA_REQUEST_STOP || state > RZA_REQUEST_PRIME) return 0;
        RzaPlayerRequestState(object, state);
        return 1;
    }
    case RZA_PLAYER_SET_GAIN:
        if (value == nullptr) return 0;
        RzaPlayerSetGain(object, static_cast<const RzaGainSelector *>(value));
        return 1;
    case RZA_PLAYER_SET_SPEED: return RzaPlayerSetSpeed(object, *static_cast<const RzReal *>(value));
    default: return 0;
    }
}

// Writes the attribute through value, whose real type depends on the row: the caller must pass
// storage matching the type in rzaPLAYER_READABLE. Rows that touch the graph directly take the
// semaphore here; those that go through a RzaPlayerGet function leave that to it.
RzBool PlayerGet(RzaObject *object, RzInt32 row, void *value) {
    RzaPlayer *p = PlayerData(object);
    switch (row) {
    case RZA_PLAYER_GET_POSITION: RzaPlayerGetPosition(object, static_cast<RzaStreamPosition *>(value)); return 1;
    case RZA_PLAYER_GET_STATE: *static_cast<RzUInt32 *>(value) = RzaPlayerGetState(object); return 1;
    case RZA_PLAYER_GET_SOURCE_STATE: *static_cast<RzUInt32 *>(value) = RzaPlayerGetSourceState(object); return 1;
    case RZA_PLAYER_GET_PHASE: *static_cast<RzUInt32 *>(value) = RzaPlayerGetPhase(object); return 1;
    case RZA_PLAYER_GET_GAINS: *static_cast<RzaGainEntry **>(value) = p->request.gains; return 1;
    case RZA_PLAYER_GET_SPEED:
        RzaPlayerLock();
        *static_cast<RzReal *>(value) = p->graph.speed;
        RzaPlayerUnlock();
        return 1;
    case RZA_PLAYER_GET_SEGMENT_COUNT: {
        RzaPlayerLock();
        // Without a stream there is no header, and the count is reported as 0 rather than as a
        // failure.
        const RzaStreamHeader *h = p->graph.header;
        *static_cast<RzUInt32 *>(value) = h != nullptr ? h->segmentCount : 0u;
        RzaPlayerUnlock();
        return 1;
    }
    case RZA_PLAYER_GET_SEGMENT_INFO:
        return RzaPlayerGetSegmentInfo(object, static_cast<RzaStreamPosition *>(value));
    case RZA_PLAYER_GET_CHANNELS: RzaPlayerGetChannels(object, static_cast<RzaPlayerChannels *>(value)); return 1;
    default: return 0;
    }
}

// The pointer alone is not enough: the lookup by GUID also confirms that the class is still the
// one registered, so a stale pointer counts as not registered.
bool PlayerRegistered() { return playerClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_PLAYER, nullptr) == playerClass; }

// The segment a position names: by name or GUID (segment 0 when none
// matches) or by index; the segment count when the index is out of range.
RzUInt32 PlayerFindSegment(const RzaStreamHeader *h, const RzaStreamPosition *position) {
    switch (position->kind) {
    case RZA_SEGMENT_BY_NAME:
        // A null segment ends the loop before its first step and gives segment 0, the same as a
        // name that matches nothing.
        for (RzUInt32 i = 0; position->segment != nullptr && i < h->segmentCount; ++i) {
            const RzChar *name = h->segments[i].id.name;
            if (name != nullptr && std::strcmp(name, static_cast<const RzChar *>(position->segment)) == 0) return i;
        }
        return 0;
    case RZA_SEGMENT_BY_GUID:
        for (RzUInt32 i = 0; position->segment != nullptr && i < h->segmentCount; ++i) {
            const RzaStreamIdentity &id = h->segments[i].id;
            if (id.hasGuid && RzaGuidCompare(&id.guid, static_cast<const RzaGuid *>(position->segment)) == 0) return i;
        }
        return 0;
    case RZA_SEGMENT_BY_INDEX: {
        // The index travels inside the pointer itself. It is compared at pointer width before it
        // is narrowed; on a 64-bit system 0x100000002 would otherwise become 2 and pass as a valid
        // segment.
        const RzUIntPtr index = reinterpret_cast<RzUIntPtr>(position->segment);
        return index < h->segmentCount ? static_cast<RzUInt32>(index) : h->segmentCount;
    }
    // An unknown kind gives the segment count, which callers treat as not found.
    default: return h->segmentCount;
    }
}

// The graph report, read under the player semaphore: the player thread
// rewrites it every pass.
RzaGraphReport PlayerReport(RzaObject *player) {
    RzaPlayerLock();
    const RzaGraphReport report = PlayerData(player)->graph.report;
    RzaPlayerUnlock();
    return report;
}

}  // namespace

RzBool RzaPlayerInterfaceRegister(void) {
    return RzaInterfaceRegisterStatic(&playerInterface, &rzaIID_PLAYER, playerEntries, rzaPLAYER_SETTABLE, 6,
                                      playerEntries + 6, rzaPLAYER_READABLE, 9) != nullptr;
}

void RzaPlayerInterfaceUnregister(void) {
    // An interface registered under the same GUID by something else is left alone.
    if (RzaInterfaceFind(&rzaIID_PLAYER) == &playerInterface) RzaInterfaceDestroy(&playerInterface);
}

// Creates the class below the sound device's class and starts the threads, or returns the existing
// class when it is already registered. On failure everything begun here is undone and null is
// returned. playerClass is set last, so RzaPlayerCreate refuses to work until registration is
// complete.
RzaClass *RzaPlayerRegister(void) {
    if (PlayerRegistered()) return playerClass;
    RzaClass *device = RzaClassFind(nullptr, &rzaCLASS_DSOUND_DEVICE, nullptr);
    // The interface must be this module's own; one registered by other code under the same GUID
    // makes registration fail.
    if (device == nullptr || RzaInterfaceFind(&rzaIID_PLAYER) != &playerInterface) return nullptr;
    RzaClass *klass = RzaClassCreate(device, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kPlayerHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_PLAYER, nullptr);
    RzaClassEntriesFill(playerSettable, rzaPLAYER_SETTABLE, 6, PlayerSet);
    RzaClassEntriesFill(playerReadable, rzaPLAYER_READABLE, 9, PlayerGet);
    if (RzaClassSetAttributes(klass, playerSettable, 6, playerReadable, 9) == nullptr ||
        RzaClassSetInterface(klass, &playerInterface) == nullptr) {
        RzaClassDestroy(klass);
        return nullptr;
    }
    // The size shares its word with the value 3 at bit 28, so sizeof(RzaPlayer) must stay below 1
    // << 28 or the two would mix.
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaPlayer)) | (3u << 28);
    klass->paramSize = sizeof(RzaPlayerParams);
    klass->instancesPerBlock = 1;
    klass->construct = PlayerConstruct;
    klass->destruct = PlayerDestruct;
    klass->commit = PlayerCommitPass;
    klass->defaults = PlayerDefaults;
    // Players can live without the file thread (they then never get past
    // building a chain), but not without their own thread.
    fileThreadOurs = RzaFileThreadStart() != 0;
    // Without the player thread the registration is given up: the file thread is stopped if it was
    // started here, and the class goes with it.
    if (!RzaPlayerThreadStart()) {
        if (fileThreadOurs) RzaFileThreadStop();
        fileThreadOurs = false;
        RzaClassDestroy(klass);
        return nullptr;
    }
    playerClass = klass;
    return klass;
}

// The player thread stops first, so that its passes are over before the kept decoders and the
// class are destroyed. The class is destroyed only if it is still registered, which makes a call
// without a prior registration harmless to it.
void RzaPlayerUnregister(void) {
    RzaPlayerThreadStop();
    RzaGraphDropKeptDecoders();
    if (fileThreadOurs) RzaFileThreadStop();
    fileThreadOurs = false;
    if (PlayerRegistered()) RzaClassDestroy(playerClass);
    playerClass = nullptr;
}

RzaClass *RzaPlayerClass(void) { return PlayerRegistered() ? playerClass : nullptr; }

// A snapshot: other threads may create or destroy players right after the read. A player counts
// from the end of its construction to the start of its destruction.
RzUInt32 RzaPlayerCount(void) { return playerCount.load(); }

RzaObject *RzaPlayerCreate(RzaObject *parent, const RzaPlayerParams *params, RzUInt32 flags, RzaAllocFunc alloc,
                           void *user) {
    if (!PlayerRegistered()) return nullptr;
    // Object creation takes a writable parameter block, so it gets a local copy and the caller's
    // block stays unchanged.
    RzaPlayerParams copy = params != nullptr ? *params : RzaPlayerParams{nullptr, nullptr, nullptr};
    return RzaObjectCreate(playerClass, parent, flags, &copy, alloc, user);
}

RzaPlayer *RzaPlayerOf(RzaObject *player) { return player != nullptr ? PlayerData(player) : nullptr; }

// Files a position request that no longer depends on the caller's storage. The position and the
// name or GUID it points to are copied into the player and the pointers redirected to the copies,
// because the request is carried out in a later pass. The request itself must not be null; its
// position may be.
void RzaPlayerSetPosition(RzaObject *player, const RzaStreamPositionRequest *request) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    p->pendingPosition = *request;
    if (request->position != nullptr) {
        p->position = *request->position;
        p->pendingPosition.position = &p->position;
        if (p->position.kind == RZA_SEGMENT_BY_NAME && p->position.segment != nullptr) {
            // The buffer needs one byte more than the maximum: strncpy adds no terminator when the
            // name fills the limit, so it is written by hand. A longer name is cut to the maximum.
            // An index needs no such copy, as it is held in the pointer itself.
            std::strncpy(p->segmentName, static_cast<const RzChar *>(p->position.segment), RZA_PLAYER_SEGMENT_NAME_MAX);
            p->segmentName[RZA_PLAYER_SEGMENT_NAME_MAX] = 0;
            p->position.segment = p->segmentName;
        } else if (p->position.kind == RZA_SEGMENT_BY_GUID && p->position.segment != nullptr) {
            p->segmentGuid = *static_cast<const RzaGuid *>(p->position.segment);
            p->position.segment = &p->segmentGuid;
        }
    }
    RzaGraphRequestPosition(&p->request, p->pendingPosition.position, p->pendingPosition.flush);
    RzaPlayerUnlock();
}

// Files the new source, or none when null, and hands the player over to the game thread. The
// description and its format are copied into the player; other pointers in the description are
// copied as they are.
void RzaPlayerSetSource(RzaObject *player, const RzaSourceDesc *source) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    const RzaSourceDesc *filed = nullptr;
    if (source != nullptr) {
        p->source = *source;
        if (source->format != nullptr) {
            p->format = *source->format;
            p->source.format = &p->format;
        }
        filed = &p->source;
    }
    RzaGraphRequestSource(&p->request, filed);
    // Clearing the preparing flag makes a plain change of source override an earlier
    // RzaPlayerPrepare whose chain is not finished.
    p->flags = (p->flags | RZA_PLAYER_REBUILDING) & ~RZA_PLAYER_PREPARING;
    // The player leaves the player thread's list before it gets the root as parent, so that two
    // threads do not drive it at once.
    RzaPlayerDeactivate(&p->entry);
    RzaPlayerUnlock();
    // The game thread's passes drive the player until its chain is built.
    RzaObjectSetParent(player, RzaRootObject());
}

// Builds the chain as for playing, but marks it so that RzaPlayerCommit keeps only the decoders.
// The flag has to be set after RzaPlayerSetSource, which clears it.
void RzaPlayerPrepare(RzaObject *player, const RzaSourceDesc *source) {
    RzaPlayerSetSource(player, source);
    if (source == nullptr) return;
    RzaPlayerLock();
    PlayerData(player)->flags |= RZA_PLAYER_PREPARING;
    RzaPlayerUnlock();
}

void RzaPlayerSetMode(RzaObject *player, RzUInt32 mode) {
    RzaPlayerLock();
    RzaGraphRequestMode(&PlayerData(player)->request, mode);
    RzaPlayerUnlock();
}

void RzaPlayerRequestState(RzaObject *player, RzUInt32 state) {
    RzaPlayerLock();
    RzaGraphRequestState(&PlayerData(player)->request, state);
    RzaPlayerUnlock();
}

void RzaPlayerSetGain(RzaObject *player, const RzaGainSelector *selector) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    RzaGraphRequestGains(&p->request, &p->status, selector);
    RzaPlayerUnlock();
}

// The graph gets its status along with the request and decides whether the speed is taken; its
// answer goes back to the caller.
RzBool RzaPlayerSetSpeed(RzaObject *player, RzReal speed) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    const RzBool taken = RzaGraphRequestSpeed(&p->request, &p->status, speed);
    RzaPlayerUnlock();
    return taken;
}

// The caller chooses the form of the answer by filling in units and kind beforehand; they are read
// here, not written. With nothing playing, frames, seconds and segment are cleared.
void RzaPlayerGetPosition(RzaObject *player, RzaStreamPosition *position) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    const RzaStreamPosition *playing = RzaGraphGetPosition(&p->graph);
    const RzaStreamPosition at = playing != nullptr ? *playing : RzaStreamPosition{};
    const RzaStreamHeader *h = playing != nullptr ? p->graph.header : nullptr;
    RzaPlayerUnlock();
    if (h == nullptr) {
        position->frames = 0;
        position->seconds = 0.0f;
        position->segment = nullptr;
        return;
    }
    if (position->units == RZA_POSITION_SECONDS) {
        const RzUInt32 rate = h->subStreams[0].format->rate;
        // 22050 frames at a rate of 44100 give 0.5 seconds. A rate of 0 gives 0 instead of a
        // division by zero.
        position->seconds = rate != 0 ? static_cast<RzReal>(at.frames) / static_cast<RzReal>(rate) : 0.0f;
    } else if (position->units == RZA_POSITION_FRAMES) {
        position->frames = at.frames;
    }
    const RzUIntPtr index = reinterpret_cast<RzUIntPtr>(at.segment);
    // The playing position holds its segment as an index. If that is out of range, the time
    // written above stands and the segment field keeps the caller's value.
    if (index >= h->segmentCount) return;
    const RzaStreamSegment &segment = h->segments[index];
    switch (position->kind) {
    // Name and GUID are handed out as pointers into the stream header, not as copies, so they are
    // valid only as long as that header is.
    case RZA_SEGMENT_BY_NAME: position->segment = segment.id.name; break;
    case RZA_SEGMENT_BY_GUID: position->segment = segment.id.hasGuid ? &segment.id.guid : nullptr; break;
    case RZA_SEGMENT_BY_INDEX: position->segment = at.segment; break;
    default: break;
    }
}

// Each of these three calls copies the report anew, so values from two calls can belong to
// different passes.
RzUInt32 RzaPlayerGetState(RzaObject *player) { return PlayerReport(player).overall; }
RzUInt32 RzaPlayerGetSourceState(RzaObject *player) { return PlayerReport(player).source; }
RzUInt32 RzaPlayerGetPhase(RzaObject *player) { return PlayerReport(player).outputs; }

// Takes the wanted segment in info and replaces it with its index, its length in the units asked
// for and the number of sub-streams. The length is measured on sub-stream 0. When nothing is
// found, kind, units and count are cleared and 0 is returned.
RzBool RzaPlayerGetSegmentInfo(RzaObject *player, RzaStreamPosition *info) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    const RzaStreamHeader *h = p->graph.header;
    const RzUInt32 index = h != nullptr ? PlayerFindSegment(h, info) : 0u;
    const bool found = h != nullptr && index < h->segmentCount && h->subStreamCount > 0;
    if (found) {
        const RzaSubStream &sub = h->subStreams[0];
        const RzUInt64 bytes = RzaStreamSegmentLength(h, &h->segments[index], 0);
        const RzUInt32 channels = RzaSubStreamChannels(&sub);
        const RzUInt64 divisor = static_cast<RzUInt64>(sub.blockSize) * (channels != 0 ? channels : 1u);
        // Bytes become frames by way of whole blocks, one block per channel. With 64 samples in a
        // 36-byte block and 2 channels, 7200 bytes give 64 * 7200 / 72 = 6400 frames. Multiplying
        // first, in 64 bits, keeps the fraction that dividing first would lose.
        const RzUInt64 frames = divisor != 0 ? sub.samplesPerBlock * bytes / divisor : 0u;
        info->segment = reinterpret_cast<const void *>(static_cast<RzUIntPtr>(index));
        info->kind = RZA_SEGMENT_BY_INDEX;
        info->count = h->subStreamCount;
        if (info->units == RZA_POSITION_SECONDS) {
            const RzUInt32 rate = sub.format->rate;
            info->seconds = rate != 0 ? static_cast<RzReal>(frames) / static_cast<RzReal>(rate) : 0.0f;
        } else {
            // The field has 32 bits, so a longer segment is reported as the largest value instead
            // of wrapping round.
            info->frames = frames > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<RzUInt32>(frames);
        }
    } else {
        info->kind = 0;
        info->units = 0;
        info->count = 0;
    }
    RzaPlayerUnlock();
    return found ? 1 : 0;
}

// Reports 0 channels when there is no stream or the sub-stream number is out of range.
void RzaPlayerGetChannels(RzaObject *player, RzaPlayerChannels *query) {
    RzaPlayer *p = PlayerData(player);
    RzaPlayerLock();
    const RzaStreamHeader *h = p->graph.header;
    query->channels = h != nullptr && query->subStream < h->subStreamCount
                          ? RzaSubStreamChannels(&h->subStreams[query->subStream])
                          : 0u;
    RzaPlayerUnlock();
}

// One step of the player, run by whichever thread drives it at the time. Outside a rebuild the
// graph's processing is all there is to do. During a rebuild it also waits for the graph to get
// past RZA_GRAPH_CHAIN_CREATED, and then returns the player to the player thread.
void RzaPlayerCommit(RzaObject *player) {
    RzaPlayer *p = PlayerData(player);
    RzaGraphProcess(&p->graph);
    if ((p->flags & RZA_PLAYER_REBUILDING) == 0 || p->graph.state <= RZA_GRAPH_CHAIN_CREATED) return;
    RzaGraph &g = p->graph;
    if ((p->flags & RZA_PLAYER_PREPARING) != 0) {
        // Built for its decoders only: they are kept, the rest goes, and the
        // player goes back to its thread with nothing to play.
        RzaGraphKeepDecoders(&g);
        // Otherwise the request would still name the source that was built only for its decoders.
        p->request.hasSource = 0;
        p->flags &= ~RZA_PLAYER_PREPARING;
    }
    // The nodes become children of the player so that PlayerPass, which covers a player and its
    // children, reaches them. Demux and source may be missing, for instance after the chain was
    // dropped above.
    for (RzUInt32 i = 0; i < g.outputCount; ++i) RzaObjectSetParent(g.outputs[i], player);
    if (g.demux != nullptr) RzaObjectSetParent(g.demux, player);
    if (g.source != nullptr) RzaObjectSetParent(g.source, player);
    RzaObjectUpdate(player, 1);
    RzaObjectCommit(player, 1);
    RzaPlayerLock();
    // Detaching from the root ends the game thread's passes before the player thread can see the
    // player. The rebuilding flag falls within the same hold of the semaphore, so list membership
    // and flag change together for other holders.
    RzaObjectSetParent(player, nullptr);
    RzaPlayerActivate(&p->entry);
    p->flags &= ~RZA_PLAYER_REBUILDING;
    RzaPlayerUnlock();
}
