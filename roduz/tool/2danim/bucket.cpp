// The message queue: lists added in one piece or not at all.
#include "maestropriv.h"
#include "plcore/baerr.h"

// Copies a run of messages into a queue of fixed size, settling the target of each on the way.
// Rzt2dDirectorPostMessageList finds the run by its list number, measures it and passes it on with
// the current animation as the first default target. Each refusal comes before the first write, so
// a failed post leaves the queue as it was.
Rzt2dMessageQueue *Rzt2dMessageQueueAddList(Rzt2dDirector *director, Rzt2dMessageQueue *queue,
                                            const Rzt2dMessage *messages, RzInt32 n, RzInt32 current) {
    // Subtracting n keeps the sum from overflowing. Set-target messages count in n although they
    // take no place.
    if (n < 0 || queue->count < 0 || queue->count > RZT2D_QUEUE_SIZE - n) return nullptr;
    RzInt32 t = current;
    for (RzInt32 i = 0; i < n; ++i) {
        const Rzt2dMessage &message = messages[i];
        if (message.type == RZT2D_MESSAGE_SET_TARGET) {
            // The new target holds for the later messages of this list that name none of their
            // own.
            t = Rzt2dMessageResolveTarget(director, &message, t);
            continue;
        }
        Rzt2dMessage &queued = queue->messages[queue->count++];
        queued = message;
        if (message.target >= 0) {
            // A target naming no label names no animation either.
            const Rzt2dStringLabel *label = Rzt2dDirectorLabel(director, message.target);
            queued.target = label ? label->value : -1;
        } else {
            queued.target = t;
        }
    }
    return queue;
}

Rzt2dDirector *Rzt2dDirectorPostMessageList(Rzt2dDirector *director, RzInt32 n) {
    RzGrowArray *lists = director->lists;
    if (!lists || n < 0 || n >= RzGrowArrayCount(lists)) return nullptr;
    // A list entry is the index of its first message in director->messages.
    const RzInt32 start = *static_cast<RzInt32 *>(RzGrowArrayAt(lists, n));
    const RzInt32 count = director->messages ? RzGrowArrayCount(director->messages) : 0;
    if (start < 0 || start >= count) return nullptr;
    const Rzt2dMessage *messages = static_cast<const Rzt2dMessage *>(RzGrowArrayAt(director->messages, start));
    // The list runs to its type-0 message, which must come before the end.
    RzInt32 length = 0;
    while (start + length < count && messages[length].type != RZT2D_MESSAGE_END) ++length;
    if (start + length >= count) return nullptr;
    if (!Rzt2dMessageQueueAddList(director, director->queue, messages, length, director->currentAnimation)) {
        return nullptr;
    }
    return director;
}
