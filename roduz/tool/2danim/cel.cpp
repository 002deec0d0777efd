// Cel lists: per keyframe, the buttons active while it is current.
#include "rzt2danim.h"
#include "plcore/baerr.h"

// Builds cel lists from a stream and answers which buttons cel i names. Reading pushes a cleared
// cel for each entry before filling it, so a failure part way leaves a list that
// Rzt2dCelListDestroy can still free. Button indices are checked against the director while
// reading, so the director's buttons must be read first. A list's record comes from a pool, while
// its cel array and each cel's button array are allocated apart from it.
static const RzMemoryHint kRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_RECORD);

// Bytes a cel takes in a stream at the least: a, b, button count, c.
static const RzUInt32 kCelMinimum = 16;

// The cel array is made at once, so a list returned from here can be pushed to; without it the
// record goes back to the pool.
static Rzt2dCelList *NewList(RzInt32 flags) {
    Rzt2dCelList *list = static_cast<Rzt2dCelList *>(Rzt2dAnimPoolAlloc(RZT2DANIM_POOL_CEL_LIST, kRecordHint));
    if (!list) return nullptr;
    list->cels = RzGrowArrayNew(sizeof(Rzt2dCel), kRecordHint);
    list->flags = flags;
    if (!list->cels) {
        Rzt2dAnimPoolFree(RZT2DANIM_POOL_CEL_LIST, list);
        return nullptr;
    }
    return list;
}

Rzt2dCelList *Rzt2dCelListCreate(void) { return NewList(1); }

// True when count items of `each` bytes can still be in the stream.
static bool Fits(RzByteStream *stream, RzInt32 count, RzUInt32 each) {
    const RzUInt32 available = RzByteStreamAvailable(stream);
    // Dividing avoids an overflow in count times size, and the sign test comes before the cast:
    // with 40 bytes left and 16 a cel, 2 cels fit and 3 do not. With a stream of unknown size only
    // a negative count is refused.
    return count >= 0 && (available == RZ_STREAM_UNKNOWN_SIZE || static_cast<RzUInt32>(count) <= available / each);
}

// Reads one cel into its (cleared) record.
static bool ReadCel(Rzt2dDirector *director, Rzt2dCel *cel, RzByteStream *stream) {
    RzInt32 m;
    if (!RzByteStreamReadInt32(stream, &cel->a) || !RzByteStreamReadInt32(stream, &cel->b) ||
        !RzByteStreamReadInt32(stream, &m)) {
        return false;
    }
    if (!Fits(stream, m, 4)) return RzErrorFalse(RZ_ERR_STREAM_READ);
    // A cel without buttons keeps a null array, which Rzt2dCelButtonCount takes as zero buttons.
    if (m > 0) {
        cel->buttons = RzGrowArrayNew(sizeof(RzInt32), kRecordHint);
        RzInt32 *buttons = cel->buttons ? static_cast<RzInt32 *>(RzGrowArrayPushMany(cel->buttons, m, kRecordHint))
                                        : nullptr;
        if (!buttons || !RzByteStreamReadInt32s(stream, buttons, static_cast<RzUInt32>(m))) return false;
        // Cels name buttons of their director, which are read before them.
        for (RzInt32 j = 0; j < m; ++j) {
            if (!Rzt2dDirectorButton(director, buttons[j])) return RzErrorFalse(RZ_ERR_STREAM_READ);
        }
    }
    return RzByteStreamReadInt32(stream, &cel->c) != nullptr;
}

Rzt2dCelList *Rzt2dCelListRead(Rzt2dDirector *director, Rzt2dCelList *list, RzByteStream *stream) {
    // Stays null when the caller gave the list, so the failure path destroys only a list made
    // here.
    Rzt2dCelList *made = nullptr;
    if (!list) {
        list = made = NewList(0);
        if (!list) return nullptr;
    }
    RzInt32 count;
    bool ok = RzByteStreamReadInt32(stream, &count) != nullptr;
    if (ok && !Fits(stream, count, kCelMinimum)) ok = RzErrorFalse(RZ_ERR_STREAM_READ);
    for (RzInt32 i = 0; ok && i < count; ++i) {
        // New cels go after those the list already holds.
        Rzt2dCel *cel = static_cast<Rzt2dCel *>(RzGrowArrayPush(list->cels, kRecordHint));
        if (!cel) {
            ok = false;
            break;
        }
        *cel = Rzt2dCel{-1, -1, nullptr, -1};
        ok = ReadCel(director, cel, stream);
    }
    if (!ok) {
        Rzt2dCelListDestroy(made);
        return nullptr;
    }
    return list;
}

Rzt2dCel *Rzt2dCelListCel(Rzt2dCelList *list, RzInt32 i) {
    if (!list || !list->cels || i < 0 || i >= RzGrowArrayCount(list->cels)) return nullptr;
    return static_cast<Rzt2dCel *>(RzGrowArrayAt(list->cels, i));
}

RzInt32 Rzt2dCelButtonCount(const Rzt2dCel *cel) { return cel && cel->buttons ? RzGrowArrayCount(cel->buttons) : 0; }

const RzInt32 *Rzt2dCelButtons(Rzt2dCel *cel) {
    return cel && cel->buttons ? static_cast<const RzInt32 *>(RzGrowArrayData(cel->buttons)) : nullptr;
}

// id is written only when every lookup succeeds.
Rzt2dCelList *Rzt2dCelListButtonId(Rzt2dDirector *director, Rzt2dCelList *list, RzInt32 i, RzInt32 j, RzInt32 *id) {
    Rzt2dCel *cel = Rzt2dCelListCel(list, i);
    if (!cel || j < 0 || j >= Rzt2dCelButtonCount(cel)) return nullptr;
    Rzt2dButton *button = Rzt2dDirectorButton(director, Rzt2dCelButtons(cel)[j]);
    if (!button) return nullptr;
    *id = button->id;
    return list;
}

RzBool Rzt2dCelListDestroy(Rzt2dCelList *list) {
    if (!list) return RZ_FALSE;
    if (list->cels) {
        const RzInt32 n = RzGrowArrayCount(list->cels);
        for (RzInt32 i = 0; i < n; ++i) {
            Rzt2dCel *cel = static_cast<Rzt2dCel *>(RzGrowArrayAt(list->cels, i));
            // The button arrays are reached through the cels, so they must go before the cel array
            // does.
            RzGrowArrayDelete(cel->buttons);
            *cel = Rzt2dCel{-1, -1, nullptr, -1};
        }
        RzGrowArrayDelete(list->cels);
    }
    list->cels = nullptr;
    list->flags = 0;
    Rzt2dAnimPoolFree(RZT2DANIM_POOL_CEL_LIST, list);
    return RZ_TRUE;
}
