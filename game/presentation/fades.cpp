// The 64 fade records live in one static array: free and active lists are rings
// through it. The update walks a snapshot of the active records, so that a
// callback that starts or cancels fades cannot lead the walk astray.
#include "fades.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "message.h"
#include "renderextensions.h"
#include "transnode.h"
#include "worldmessages.h"

namespace {

enum FadeKind : std::int32_t { FADE_NONE = 0, FADE_CLUMP = 1, FADE_ATOMIC = 2 };

// One fade of a clump or atomic. A record is in exactly one ring, free or active, and next and
// previous are never null once the pool is set up. The target is not owned.
struct FadeRecord {
    FadeRecord *next;
    FadeRecord *previous;
    std::int32_t kind;
    void *target;
    RzRGBA from;
    RzRGBA to;
    float duration;
    float elapsed;
    std::int32_t transparent;
    void (*done)(void *);
    void *userData;
    // True while the record is in the active ring. Walks over a snapshot test it before they use
    // the target, which is null in a finished record.
    bool active;
};

// Ends a fade's clump when it is destroyed mid-level (the data of
// "iMsgPreCClumpPtrDestroy" is the clump's frame). Deleted with the other
// handlers at every level unload and made again by the next fade.
class FadeClumpWatcher final : public CEventHandler {
public:
    FadeClumpWatcher() { LinkWithPriority(MsgPreClumpDestroy, "RzFrame*", 0x8000); }
    ~FadeClumpWatcher() override;
    void OnMessage(const CMessage *message) override;
};

// Atomics put on the transparency list with a render function of their own.
struct TransRenderEntry {
    RzDrawableAtomic *atomic;
    RzDrawableAtomic *(*render)(RzDrawableAtomic *);
};
constexpr std::int32_t kTransRenderEntries = 150;

// Until FadeAllocatePool has run, the free ring is empty and no fade can start.
struct FadeState {
    FadeRecord records[FADE_POOL_SIZE];
    FadeRecord *freeHead = nullptr;
    FadeRecord *activeHead = nullptr;
    FadeClumpWatcher *watcher = nullptr;
    TransRenderEntry transRender[kTransRenderEntries] = {};
};
FadeState fades;

// Takes a record out of the ring it is in; head must be that ring's own head. A record that is its
// own neighbour was the last one, so the ring becomes empty. Otherwise the head moves on if it was
// this record.
void Unlink(FadeRecord **head, FadeRecord *r) {
    if (r->next == r) {
        *head = nullptr;
    } else {
        r->previous->next = r->next;
        r->next->previous = r->previous;
        if (*head == r) {
            *head = r->next;
        }
    }
    r->next = r->previous = r;
}

// Appends at the end of the ring.
void Append(FadeRecord **head, FadeRecord *r) {
    if (!*head) {
        *head = r;
        r->next = r->previous = r;
        return;
    }
    // The head's previous record is the tail, so appending needs no walk.
    FadeRecord *last = (*head)->previous;
    r->previous = last;
    r->next = *head;
    last->next = r;
    (*head)->previous = r;
}

// The second argument is only a switch: any non-null pointer turns modulation on, null turns it
// off. The flag belongs to the geometry, so every atomic that shares the geometry is affected.
RzDrawableAtomic *SetModulate(RzDrawableAtomic *atomic, void *on) {
    if (atomic->geometry) {
        if (on) {
            atomic->geometry->flags |= RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR;
        } else {
            atomic->geometry->flags &= ~RZ_GEOMETRY_MODULATE_MATERIAL_COLOUR;
        }
    }
    return atomic;
}

// Writes into the geometry's own materials, so whatever else uses those materials changes colour
// too.
RzDrawableAtomic *PaintAtomic(RzDrawableAtomic *atomic, void *colour) {
    if (RzPolyGeometry *g = atomic->geometry) {
        for (RzInt32 i = 0; i < g->materials.count; ++i) {
            g->materials.materials[i]->colour = *static_cast<const RzRGBA *>(colour);
        }
    }
    return atomic;
}

RzDrawableAtomic *ModulateAndPaint(RzDrawableAtomic *atomic, void *colour) {
    if (atomic->geometry) {
        // The atomic itself serves as the non-null "on" argument. Without the modulate flag the
        // material colour painted next would not tint the model.
        SetModulate(atomic, atomic);
        PaintAtomic(atomic, colour);
    }
    return atomic;
}

RzDrawableAtomic *FirstColour(RzDrawableAtomic *atomic, void *out) {
    RzPolyGeometry *g = atomic->geometry;
    if (g && g->materials.count > 0) {
        *static_cast<RzRGBA *>(out) = g->materials.materials[0]->colour;
        // Null asks the walk over the clump to end, so that the first material's colour is the one
        // kept.
        return nullptr;
    }
    return atomic;
}

// Blends one channel as a fraction of 1, then rounds by adding a half and truncating. From 255 to
// 0 at t = 0.5 gives 0.5 × 255 + 0.5 = 128. The upper clamp keeps a rounding error from wrapping
// the byte round to 0.
std::uint8_t Channel(std::uint8_t f, std::uint8_t g, float t) {
    const float a = static_cast<float>(f) / 255.0f;
    float c = a + (static_cast<float>(g) / 255.0f - a) * t;
    c = c > 1.0f ? 1.0f : c;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(c * 255.0f + 0.5f));
}

RzRGBA FadeApplyColour(const FadeRecord &r) {
    // At or past the end the target colour is returned exactly, with no rounding. This also
    // catches a duration of zero, which would otherwise divide by zero below. With a duration of 2
    // and 0.5 elapsed, t is 0.25.
    if (r.elapsed >= r.duration) {
        return r.to;
    }
    const float t = r.elapsed / r.duration;
    return RzRGBA{Channel(r.from.red, r.to.red, t), Channel(r.from.green, r.to.green, t),
                  Channel(r.from.blue, r.to.blue, t), Channel(r.from.alpha, r.to.alpha, t)};
}

void ApplyRecord(FadeRecord &r) {
    RzRGBA colour = FadeApplyColour(r);
    if (r.kind == FADE_CLUMP) {
        RzClumpModelEachAtomic(static_cast<RzClumpModel *>(r.target), ModulateAndPaint, &colour);
    } else if (r.kind == FADE_ATOMIC) {
        ModulateAndPaint(static_cast<RzDrawableAtomic *>(r.target), &colour);
    }
}

// Finds the active record of a target, or null. FadeStart reuses what this finds, so a clump has
// at most one fade at a time.
FadeRecord *FindRecord(const void *target) {
    if (FadeRecord *r = fades.activeHead) {
        do {
            if (r->target == target) {
                return r;
            }
            r = r->next;
        } while (r != fades.activeHead);
    }
    return nullptr;
}

// Back to the free list: the modulation off when it ends on opaque white,
// off the transparency list when it ends opaque. The callback is the
// caller's business.
void FadeFinish(FadeRecord *r) {
    // The target is still needed for the modulation and the list event, so both come before it is
    // cleared. White needs no modulation because multiplying by it changes nothing.
    const RzRGBA white = {255, 255, 255, 255};
    if (std::memcmp(&r->to, &white, sizeof white) == 0) {
        if (r->kind == FADE_CLUMP) {
            RzClumpModelEachAtomic(static_cast<RzClumpModel *>(r->target), SetModulate, nullptr);
        } else if (r->kind == FADE_ATOMIC) {
            SetModulate(static_cast<RzDrawableAtomic *>(r->target), nullptr);
        }
    }
    if (r->to.alpha == 255 && r->transparent == 1) {
        WorldMessagesInit();
        SendGameEvent(r->kind == FADE_CLUMP ? &WorldMessages().removeClumpFromTransList
                                            : &WorldMessages().removeAtomicFromTransList,
                      r->target);
    }
    Unlink(&fades.activeHead, r);
    r->active = false;
    r->target = nullptr;
    Append(&fades.freeHead, r);
}

// Copies the active ring (callbacks may change it while it is walked);
// the number of records.
std::int32_t SnapshotActive(FadeRecord *(&snapshot)[FADE_POOL_SIZE]) {
    // The active ring must not be empty, as the head is followed without a test; both callers
    // check first. A full ring of FADE_POOL_SIZE records just fits the array.
    std::int32_t n = 0;
    FadeRecord *r = fades.activeHead;
    do {
        snapshot[n++] = r;
        r = r->next;
    } while (r != fades.activeHead && n < FADE_POOL_SIZE);
    return n;
}

// Frees the record before its callback runs, so that a callback that
// starts a new fade on the same model keeps it.
void FinishThenCall(FadeRecord *r) {
    // Both are copied out first, because once the record is free the callback may start a fade
    // that overwrites them.
    void (*done)(void *) = r->done;
    void *userData = r->userData;
    FadeFinish(r);
    if (done) {
        done(userData);
    }
}

void RenderThroughFade(RzCamera *, void *object) {
    RzDrawableAtomic *atomic = static_cast<RzDrawableAtomic *>(object);
    // The transparency list calls back with only the atomic, so its own render function is looked
    // up here. An atomic without an entry is not drawn.
    for (const TransRenderEntry &e : fades.transRender) {
        if (e.atomic == atomic) {
            e.render(atomic);
            return;
        }
    }
}

struct TransRenderContext {
    RzDrawableAtomic *(*render)(RzDrawableAtomic *);
};

RzDrawableAtomic *SendAtomicToTransList(RzDrawableAtomic *atomic, void *data) {
    TransRenderEntry *slot = nullptr;
    for (TransRenderEntry &e : fades.transRender) {
        // An existing entry for the atomic wins over an empty one, so the search goes on after the
        // first empty slot. If slot 3 is empty and the atomic sits in slot 7, slot 7 is used and
        // the atomic never gets two entries.
        if (e.atomic == atomic || (!slot && !e.atomic)) {
            slot = &e;
            if (e.atomic == atomic) {
                break;
            }
        }
    }
    if (!slot) {
        LogPrintf(LOG_WARNING, "fades: no room to draw another atomic through its own function");
        // Returning the atomic lets the walk go on, so the clump's other atomics still get their
        // turn.
        return atomic;
    }
    slot->atomic = atomic;
    slot->render = static_cast<TransRenderContext *>(data)->render;
    TransNode node = {0, atomic, RenderThroughFade, GetObjectWorldPosition, nullptr};
    SendGameEvent(&WorldMessages().addTransparentNodeToTransList, &node);
    if (AtomicRenderData *d = GetAtomicRenderData(atomic)) {
        d->flags = (d->flags | ATOMIC_IN_TRANS_LIST) & ~ATOMIC_LEFT_FOR_TRANS;
    }
    return atomic;
}

FadeClumpWatcher::~FadeClumpWatcher() {
    Unlink(MsgPreClumpDestroy);
    // Clearing the pointer lets the next FadeStart make a new watcher instead of using a deleted
    // one.
    if (fades.watcher == this) {
        fades.watcher = nullptr;
    }
}

void FadeClumpWatcher::OnMessage(const CMessage *message) {
    if (!message || message->entry != MsgPreClumpDestroy.GetEntry() || !fades.activeHead) {
        return;
    }
    FadeRecord *snapshot[FADE_POOL_SIZE];
    const std::int32_t n = SnapshotActive(snapshot);
    for (std::int32_t i = 0; i < n; ++i) {
        FadeRecord *record = snapshot[i];
        // The active test must come first: a finished record has a null target, whose frame cannot
        // be asked for.
        if (record->active && record->kind == FADE_CLUMP &&
            RzClumpModelFrame(static_cast<RzClumpModel *>(record->target)) == message->data) {
            // The clump goes: its fade ends here and its callback, which may
            // well touch the clump, is not run.
            FadeFinish(record);
        }
    }
}

} // namespace

// Puts every record in the free ring and empties the render table. Fades still running are dropped
// without their callbacks, and the watcher is left as it is.
void FadeAllocatePool() {
    fades.freeHead = nullptr;
    fades.activeHead = nullptr;
    std::memset(fades.transRender, 0, sizeof fades.transRender);
    for (std::int32_t i = 0; i < FADE_POOL_SIZE; ++i) {
        FadeRecord &r = fades.records[i];
        r = FadeRecord{&r, &r, FADE_NONE, nullptr, {255, 255, 255, 255}, {255, 255, 255, 255}, 0.0f, 0.0f, 1,
                       nullptr, nullptr, false};
        Append(&fades.freeHead, &r);
    }
}

// Frees all active records without running callbacks, painting or sending list events. The targets
// are not touched, so they may already be gone.
void FadeReleaseAll() {
    while (FadeRecord *r = fades.activeHead) {
        Unlink(&fades.activeHead, r);
        r->active = false;
        r->target = nullptr;
        Append(&fades.freeHead, r);
    }
    std::memset(fades.transRender, 0, sizeof fades.transRender);
}

std::int32_t FadeActiveCount() {
    std::int32_t n = 0;
    if (FadeRecord *r = fades.activeHead) {
        do {
            ++n;
            r = r->next;
        } while (r != fades.activeHead);
    }
    return n;
}

// Starts a fade, or restarts the one the clump already has; the callback of the replaced fade is
// then never run. Without a start colour it begins at the clump's present one. If no record is
// free the fade does not start and its callback is not called.
void FadeStart(RzClumpModel *clump, const RzRGBA *from, const RzRGBA *to, float duration, void (*done)(void *),
               void *userData, int transparent, RzDrawableAtomic *(*transRender)(RzDrawableAtomic *)) {
    if (!clump || !to) {
        return;
    }
    // Made on demand, since level unload deletes it. If the allocation fails the fade still runs,
    // and the next start tries again.
    if (!fades.watcher && MsgPreClumpDestroy.IsRegistered()) {
        fades.watcher = new (std::nothrow) FadeClumpWatcher();
    }
    FadeRecord *r = FindRecord(clump);
    if (!r) {
        r = fades.freeHead;
        if (!r) {
            LogPrintf(LOG_WARNING, "fades: all %d fade records are in use; the fade does not start",
                      static_cast<int>(FADE_POOL_SIZE));
            return;
        }
        Unlink(&fades.freeHead, r);
        Append(&fades.activeHead, r);
        r->active = true;
    }
    r->kind = FADE_CLUMP;
    r->target = clump;
    // Must be read before ApplyRecord paints the materials below.
    r->from = from ? *from : FadeGetColour(clump);
    r->to = *to;
    r->duration = duration;
    r->done = done;
    r->userData = userData;
    r->elapsed = 0.0f;
    // Shows the start colour at once instead of at the next update. With a duration of zero this
    // already paints the target colour, and the callback follows at the next update.
    ApplyRecord(*r);
    r->transparent = transparent;
    if (transparent == 1 && (r->from.alpha < 255 || r->to.alpha < 255)) {
        // The event ids must exist before either branch sends, as SendAtomicToTransList uses them
        // without a check of its own.
        WorldMessagesInit();
        if (transRender) {
            TransRenderContext context = {transRender};
            RzClumpModelEachAtomic(clump, SendAtomicToTransList, &context);
        } else {
            SendGameEvent(&WorldMessages().addClumpToTransList, clump);
        }
    }
}

void FadeUpdateAll() {
    if (!fades.activeHead) {
        return;
    }
    FadeRecord *snapshot[FADE_POOL_SIZE];
    const std::int32_t n = SnapshotActive(snapshot);
    for (std::int32_t i = 0; i < n; ++i) {
        FadeRecord *record = snapshot[i];
        if (!record->active) {
            continue;  // finished by a callback earlier in this walk
        }
        // The step that reaches the duration paints the target colour, and the record ends only at
        // the update after it. With a duration of 1 and ticks of 0.5, the second update paints the
        // end colour and the third finishes the fade and runs the callback.
        if (record->elapsed < record->duration) {
            record->elapsed += FrameTime;
            ApplyRecord(*record);
            continue;
        }
        FinishThenCall(record);
    }
}

// Ends the fade early and still runs its callback, which cannot tell this from a normal end. The
// target colour is not painted: the materials keep the colour of the last step, though a fade
// towards opaque white has its modulation switched off.
void FadeCancel(RzClumpModel *clump) {
    FadeRecord *r = clump ? FindRecord(clump) : nullptr;
    if (!r) {
        return;
    }
    FinishThenCall(r);
}

RzRGBA FadeGetColour(RzClumpModel *clump) {
    // White is the answer for a null clump or one without materials.
    RzRGBA colour = {255, 255, 255, 255};
    if (clump) {
        RzClumpModelEachAtomic(clump, FirstColour, &colour);
    }
    return colour;
}

// Returns the colour from before the call, so a caller can put it back later; a null colour only
// reads. Just the first material is compared with the wanted colour, and modulation is not
// switched on here.
RzRGBA FadeSetColour(RzClumpModel *clump, const RzRGBA *colour) {
    const RzRGBA current = FadeGetColour(clump);
    if (clump && colour && std::memcmp(colour, &current, sizeof current) != 0) {
        RzRGBA wanted = *colour;
        RzClumpModelEachAtomic(clump, PaintAtomic, &wanted);
    }
    return current;
}
