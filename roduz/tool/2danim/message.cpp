// Messages: the per-type hooks, the message lists of the director stream and
// the targets type-12 messages set.
#include "maestropriv.h"
#include "plcore/baerr.h"

namespace {

// Reads the message section of a director stream and works out the targets that type-12 messages
// set. The list starts come first in the stream and the messages after them, so the starts can be
// checked only at the end, once the last type-0 message is known. Each message needs a type in
// this table and a target that is -1 or an existing label, which is why the labels must already be
// read. It then goes through its type's read hook, where null would end the reading.
const Rzt2dMessageTypeHooks kHooks[RZT2D_MESSAGE_TYPE_COUNT] = {
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
    {Rzt2dMessageStreamHook, {}}, {Rzt2dMessageStreamHook, {}},
};
static_assert(sizeof kHooks / sizeof kHooks[0] == RZT2D_MESSAGE_TYPE_COUNT, "one hook record per message type");

}  // namespace

Rzt2dMessage *Rzt2dMessageStreamHook(Rzt2dDirector *, Rzt2dMessage *message, RzByteStream *) { return message; }

const Rzt2dMessageTypeHooks *Rzt2dMessageTypeHooksOf(RzInt32 type) {
    return type >= 0 && type < RZT2D_MESSAGE_TYPE_COUNT ? &kHooks[type] : nullptr;
}

bool Rzt2dDirectorReadMessages(Rzt2dDirector *director, RzByteStream *stream) {
    RzInt32 lists;
    if (!RzByteStreamReadInt32(stream, &lists)) return false;
    if (!Rzt2dAnimCountFits(stream, lists, 4)) return RzErrorFalse(RZ_ERR_STREAM_READ);
    if (lists > 0) {
        // Reserves all the starts in one piece and reads them straight into the array.
        RzInt32 *starts = static_cast<RzInt32 *>(RzGrowArrayPushMany(director->lists, lists, kRzt2dRecordHint));
        if (!starts || !RzByteStreamReadInt32s(stream, starts, static_cast<RzUInt32>(lists))) return false;
    }
    RzInt32 n;
    if (!RzByteStreamReadInt32(stream, &n)) return false;
    if (!Rzt2dAnimCountFits(stream, n, sizeof(RzInt32) * 4)) return RzErrorFalse(RZ_ERR_STREAM_READ);
    // Stays -1 when no type-0 message turns up, which makes any list start fail the check below.
    RzInt32 lastEnd = -1;  // the last type-0 message
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dMessage *message = static_cast<Rzt2dMessage *>(RzGrowArrayPush(director->messages, kRzt2dRecordHint));
        if (!message) return false;
        RzInt32 fields[4];
        if (!RzByteStreamReadInt32s(stream, fields, 4)) return false;
        *message = Rzt2dMessage{fields[0], fields[1], fields[2], fields[3]};
        const Rzt2dMessageTypeHooks *hooks = Rzt2dMessageTypeHooksOf(message->type);
        if (!hooks) return RzErrorFalse(RZ_ERR_STREAM_READ);
        // A target is the current animation or a label.
        if (message->target < -1 || (message->target >= 0 && !Rzt2dDirectorLabel(director, message->target))) {
            return RzErrorFalse(RZ_ERR_STREAM_READ);
        }
        if (!hooks->read(director, message, stream)) return false;
        if (message->type == RZT2D_MESSAGE_END) lastEnd = i;
    }
    // Every list starts at a message and ends at a type-0 one.
    const RzInt32 *starts = static_cast<const RzInt32 *>(RzGrowArrayData(director->lists));
    for (RzInt32 i = 0; i < lists; ++i) {
        // One comparison is enough, since a start at or before the last type-0 message has an end
        // ahead of it. With type-0 messages at 2 and 5, a list starting at 3 ends at 5, while a
        // start of 6 is refused.
        if (starts[i] < 0 || starts[i] > lastEnd) return RzErrorFalse(RZ_ERR_STREAM_READ);
    }
    return true;
}

// Parameter 1 picks the mode: -1 absolute, 0 relative to t, above 0 relative to an ancestor of t,
// and anything lower leaves t alone. The result is not checked against the animation count.
RzInt32 Rzt2dMessageResolveTarget(Rzt2dDirector *director, const Rzt2dMessage *message, RzInt32 t) {
    const RzInt32 mode = message->parameter1;
    RzInt32 amount = message->parameter2;
    // The target only says that parameter 2 is a label index; the label's value then becomes the
    // amount. A missing label leaves t unchanged.
    if (message->target >= 0) {
        const Rzt2dStringLabel *label = Rzt2dDirectorLabel(director, amount);
        if (!label) return t;
        amount = label->value;
    }
    if (mode == -1) return amount;
    if (mode == 0) return t + amount;
    if (mode > 0) {
        // Up through the slots' parents; above the top there is no slot.
        for (RzInt32 step = 0; step < mode; ++step) {
            // If slot 5 has parent 2 and slot 2 has parent -1, then from t = 5 with amount 1, mode
            // 1 gives 2 + 1 = 3. Mode 3 stops at -1 and gives 0.
            const Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, t);
            if (!slot) break;
            t = slot->parent;
        }
        return t + amount;
    }
    return t;
}
