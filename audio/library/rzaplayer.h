// The stream player (RzaPlayer): what the game plays streamed sound with.
// Each player owns a playback graph. Given a source it leaves the player
// thread and is driven by the game thread's passes (under the root object)
// until its chain is built, so opening files and parsing headers never
// stall the other players; then the chain's nodes become its children and
// the player thread drives it again every 17 ms. A chain's decoders stay
// under the root, pumped by the game thread's passes: each wraps a
// DirectShow filter graph of the kind without a thread of its own, made on
// the game thread in the COM apartment the output device entered there, and
// such a graph is driven from the thread that made it; the player thread
// joins no apartment. Every call that touches the graph's requests runs
// under the player semaphore.
// The player's calls are made on the game thread, the one that runs the
// library's passes: the semaphore keeps them apart from the player thread,
// not from those passes. Called from a second thread, RzaPlayerSetSource can
// meet the game thread's commit that hands a built player back: the player
// is then both in the player thread's ring and under the root, and both
// threads drive it.
#ifndef RZAPLAYER_H
#define RZAPLAYER_H

#include "rzagraph.h"
#include "rzaplayerthread.h"

extern const RzaGuid rzaCLASS_PLAYER, rzaIID_PLAYER;

// The player interface: settable position (an RzaStreamPositionRequest),
// looping (bool), source (an RzaSourceDesc or null), requested state
// (uint, RZA_REQUEST_*), gain (an RzaGainSelector), speed (real); readable
// position (an RzaStreamPosition filled in place), overall, source and
// outputs state words (uint), the gain table (pointer), the speed (real),
// the segment count (uint), segment information (an RzaStreamPosition
// filled in place) and channels (an RzaPlayerChannels filled in place).
extern const RzaAttributeDesc rzaPLAYER_SETTABLE[6], rzaPLAYER_READABLE[9];
enum {
    RZA_PLAYER_SET_POSITION = 0,
    RZA_PLAYER_SET_MODE = 1,
    RZA_PLAYER_SET_SOURCE = 2,
    RZA_PLAYER_SET_STATE = 3,
    RZA_PLAYER_SET_GAIN = 4,
    RZA_PLAYER_SET_SPEED = 5,
    RZA_PLAYER_GET_POSITION = 0,
    RZA_PLAYER_GET_STATE = 1,
    RZA_PLAYER_GET_SOURCE_STATE = 2,
    RZA_PLAYER_GET_PHASE = 3,
    RZA_PLAYER_GET_GAINS = 4,
    RZA_PLAYER_GET_SPEED = 5,
    RZA_PLAYER_GET_SEGMENT_COUNT = 6,
    RZA_PLAYER_GET_SEGMENT_INFO = 7,
    RZA_PLAYER_GET_CHANNELS = 8,
};

// Creation parameters: how the graph allocates its nodes (null: the
// library's own memory).
struct RzaPlayerParams {
    RzaAllocFunc alloc;
    RzaReleaseFunc release;
    void *user;
};

#define RZA_PLAYER_SEGMENT_NAME_MAX 128
#define RZA_PLAYER_REBUILDING 0x1u  // on the game thread until the new chain is built
#define RZA_PLAYER_PREPARING 0x2u   // the chain is built only to keep its decoders

struct RzaPlayer {
    RzaPlayerEntry entry;  // in the player thread's ring, or alone
    RzaObject *object;
    RzaStreamPositionRequest pendingPosition;
    RzaStreamPosition position;  // the caller's record, copied
    RzChar segmentName[RZA_PLAYER_SEGMENT_NAME_MAX + 1];
    RzaSampleFormat format;
    RzaGuid segmentGuid;
    RzaGraph graph;
    RzaGraphStatus status;
    RzaGraphRequest request;
    RzaSourceDesc source;  // its format points at the copy above
    RzUInt32 flags;        // RZA_PLAYER_REBUILDING, RZA_PLAYER_PREPARING
};

// The in/out record of the channel query.
struct RzaPlayerChannels {
    RzUInt32 subStream;
    RzUInt32 channels;  // out: 0 when the sub-stream does not exist
};

// Interface record of the player interface in static storage: 1, or 0 when
// it cannot be made. Unregistering destroys it when it is the registered one.
RzBool RzaPlayerInterfaceRegister(void);
void RzaPlayerInterfaceUnregister(void);
// The player class under the DirectSound device class (which must exist,
// with the player interface registered); starts the file thread (going on
// without it when it cannot start) and the player thread. The class, or
// null with nothing left started.
RzaClass *RzaPlayerRegister(void);
// Stops the player thread and the file thread and destroys the class.
void RzaPlayerUnregister(void);
RzaClass *RzaPlayerClass(void);
// Players alive.
RzUInt32 RzaPlayerCount(void);

// A player object under the parent (a device object), or null.
RzaObject *RzaPlayerCreate(RzaObject *parent, const RzaPlayerParams *params, RzUInt32 flags, RzaAllocFunc alloc,
                           void *user);
RzaPlayer *RzaPlayerOf(RzaObject *player);

// The requests, each filed under the player semaphore. A position keeps its
// own copy of the record and of a segment name or GUID. A source moves the
// player to the game thread until its chain is built; null tears the chain
// down (the player then reports idle).
void RzaPlayerSetPosition(RzaObject *player, const RzaStreamPositionRequest *request);
void RzaPlayerSetSource(RzaObject *player, const RzaSourceDesc *source);
// Builds the source's chain as a source request does, but only to keep its
// decoder nodes for a later chain of the same stream on any player (see
// RzaGraphKeepDecoders): once built the chain goes, and the player reports
// idle with no source. What makes a decoder costly (a system decoder's
// graph) is then paid when this is called, not at the play.
void RzaPlayerPrepare(RzaObject *player, const RzaSourceDesc *source);
void RzaPlayerSetMode(RzaObject *player, RzUInt32 mode);
void RzaPlayerRequestState(RzaObject *player, RzUInt32 state);
void RzaPlayerSetGain(RzaObject *player, const RzaGainSelector *selector);
// Refused (0) while the graph's status forbids speed changes.
RzBool RzaPlayerSetSpeed(RzaObject *player, RzReal speed);

// The first output's playing position: frames (units 2) or seconds of the
// first sub-stream's rate (units 1), the segment as a name (kind 1), GUID
// (kind 2) or index (kind 3); without a running chain value and reference
// become 0.
void RzaPlayerGetPosition(RzaObject *player, RzaStreamPosition *position);
// The graph report's overall, source and outputs words (RZA_NODE_*, or
// RZA_PLAYER_BUILDING / RZA_PLAYER_IDLE).
RzUInt32 RzaPlayerGetState(RzaObject *player);
RzUInt32 RzaPlayerGetSourceState(RzaObject *player);
RzUInt32 RzaPlayerGetPhase(RzaObject *player);
// A segment found by name or GUID (segment 0 when none matches) or index
// (below the count): reference = its index, kind 3, count = sub-streams,
// value = its length in frames or seconds of the first sub-stream. False
// (kind, units and count 0) without a header or a valid index.
RzBool RzaPlayerGetSegmentInfo(RzaObject *player, RzaStreamPosition *info);
void RzaPlayerGetChannels(RzaObject *player, RzaPlayerChannels *query);

// The player's own commit: one graph step and, once a chain asked for is
// built (or the graph went idle), its nodes become the player's children and
// the player returns to the player thread.
void RzaPlayerCommit(RzaObject *player);

#endif
