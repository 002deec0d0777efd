// "FPSPathNode": a placed node of a path. Asked on its query message (data:
// the asking handler) it answers "ptr_FPSPathNode" with itself, so the asker
// reads its wait, its next-node message and its atomic's frame.
#ifndef FPSPATHNODE_H
#define FPSPATHNODE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"

struct RzDrawableAtomic;

// The commands of the "FPSPathNode" section.
enum FpsPathNodeCommand : std::uint32_t {
    FPS_PATH_NODE_QUERY_MESSAGE = 0,  // name of the message the node answers
    FPS_PATH_NODE_NEXT_MESSAGE = 1,   // name of the message that finds the next node
    FPS_PATH_NODE_WAIT = 2,           // float seconds to wait at the node
};

class FPSPathNode : public CEventHandler, public CCommandHandler {
public:
    explicit FPSPathNode(const CCommandPacket &packet);
    ~FPSPathNode() override;
    // System commands to the atomic, then the "FPSPathNode" section (the
    // wait kept in ticks, 60 a second, truncated; a NaN wait is 0 ticks and
    // one past the tick range its nearest end, both logged).
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

    std::int32_t WaitTicks() const { return waitTicks_; }
    CMessageRef &NextNodeMessage() { return nextNode_; }
    RzDrawableAtomic *Atomic() const { return atomic_; }

private:
    std::int32_t waitTicks_ = 0;
    CMessageRef query_;
    CMessageRef nextNode_;  // never linked by the node itself
    RzDrawableAtomic *atomic_;
};

#endif
