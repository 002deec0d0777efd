/*
 * Answers a query message with a pointer to the node itself. ApplyCommands takes the query name,
 * the next-node name and the wait from level data; OnMessage delivers the shared answer to the
 * asking handler alone, which can then read the wait and the next message from the node.
 */
#include "fpspathnode.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "fwmath.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreatePathNode(const CCommandPacket &packet) { return new (std::nothrow) FPSPathNode(packet); }

const CEntityClassRegistration registration("FPSPathNode", CreatePathNode);

// The answer, shared by every node.
CMessageRef pathNodeAnswer;

} // namespace

FPSPathNode::FPSPathNode(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    pathNodeAnswer.Register("ptr_FPSPathNode", "FPSPathNode*");
}

FPSPathNode::~FPSPathNode() {
    // Unlink finds the link through the reference's entry, so it comes before Unregister.
    Unlink(query_);
    query_.Unregister();
    nextNode_.Unregister();
    pathNodeAnswer.Unregister();
    DestroyAtomic(atomic_);
}

void FPSPathNode::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
    for (CCommandPacketReader r(packet, "FPSPathNode"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        float seconds = 0.0f;
        switch (e.GetCommand()) {
        case FPS_PATH_NODE_QUERY_MESSAGE:
            // Drops the link to the former name first, so the node answers one query message at a
            // time.
            RelinkByName(query_, e.GetString(), "CEventHandler*");
            break;
        case FPS_PATH_NODE_NEXT_MESSAGE:
            nextNode_.Reregister(e.GetString(), "CEventHandler*");
            break;
        case FPS_PATH_NODE_WAIT:
            if (e.GetFloat(&seconds)) {
                bool clamped = false;
                // At 60 ticks a second, 1.5 s gives 90 ticks and 0.99 s gives 59. An entry that
                // yields no float keeps the old wait.
                waitTicks_ = SecondsToTicks(seconds, &clamped);
                if (clamped) {
                    LogPrintf(LOG_WARNING, "FPSPathNode: wait of %g s is not a tick count, %d ticks kept",
                              static_cast<double>(seconds), static_cast<int>(waitTicks_));
                }
            }
            break;
        default:
            break;
        }
    }
}

void FPSPathNode::OnMessage(const CMessage *message) {
    // The null test keeps a message without an entry from matching a query that has not been named
    // yet.
    if (message->entry && message->entry == query_.GetEntry() && message->data) {
        DeliverMessage(CMessage{pathNodeAnswer.GetEntry(), this}, static_cast<CEventHandler *>(message->data));
    }
}
