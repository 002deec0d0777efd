// String labels: named values (animation indices or keyframe numbers) that
// messages refer to by index.
#include <cstring>

#include "maestropriv.h"
#include "plcore/baerr.h"

// Bytes a label takes in a stream at the least: name length, kind, value.
static const RzUInt32 kLabelMinimum = 12;

bool Rzt2dDirectorReadLabels(Rzt2dDirector *director, RzByteStream *stream) {
    RzInt32 n;
    if (!RzByteStreamReadInt32(stream, &n)) return false;
    if (!Rzt2dAnimCountFits(stream, n, kLabelMinimum)) return RzErrorFalse(RZ_ERR_STREAM_READ);
    for (RzInt32 i = 0; i < n; ++i) {
        RzInt32 length;
        if (!RzByteStreamReadInt32(stream, &length)) return false;
        if (length > 0 && !Rzt2dAnimCountFits(stream, length, 1)) return RzErrorFalse(RZ_ERR_STREAM_READ);
        RzInt32 name = -1;
        if (length > 0) {
            // The name's bytes and a terminator, so every name ends.
            name = RzGrowArrayCount(director->labelNames);
            RzUInt8 *text =
                static_cast<RzUInt8 *>(RzGrowArrayPushMany(director->labelNames, length + 1, kRzt2dRecordHint));
            if (!text || !RzByteStreamReadRequired(stream, text, static_cast<RzUInt32>(length))) return false;
            text[length] = 0;
        }
        Rzt2dStringLabel *label = static_cast<Rzt2dStringLabel *>(RzGrowArrayPush(director->labels, kRzt2dRecordHint));
        if (!label) return false;
        *label = Rzt2dStringLabel{0, name, 0, 0};
        if (!RzByteStreamReadInt32(stream, &label->kind) || !RzByteStreamReadInt32(stream, &label->value)) return false;
    }
    return true;
}

Rzt2dStringLabel *Rzt2dDirectorLabel(Rzt2dDirector *director, RzInt32 i) {
    RzGrowArray *labels = director->labels;
    if (!labels || i < 0 || i >= RzGrowArrayCount(labels)) return nullptr;
    return static_cast<Rzt2dStringLabel *>(RzGrowArrayAt(labels, i));
}
