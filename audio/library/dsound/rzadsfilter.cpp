/*
 * Supplies the shared COM plumbing of DirectShow filters: a base filter with its pins, enumerators
 * over pins and media types, and the negotiation between two pins. A filter is set up before its
 * pins, because each pin enters itself in the filter's array and borrows the filter's critical
 * section. Connect settles a type, calls the peer's ReceiveConnection and then lets AfterConnect
 * arrange the transport; RzaBasePinBreak and AfterDisconnect take that apart again. Data is either
 * pushed through the peer's IMemInputPin or pulled through IAsyncReader, where a semaphore signals
 * a finished read. References taken on a pin also count on its filter, whose last release lets the
 * pins go.
 */
#include "rzadsfilter.h"

#include <cstring>
#include <new>

#include <control.h>
#include <uuids.h>

#include "rzamemalloc.h"
#include "rzamemory.h"

static const RzMemoryHint kFilterComHint = 0x30800;
static const WCHAR kFilterVendor[] = L"Roduz Software";

// Keeps at most RZA_FILTER_NAME_CHARS - 1 characters and terminates the result in either case. A
// null source gives an empty name.
static void CopyName(WCHAR *to, const WCHAR *from) {
    RzUInt32 i = 0;
    if (from != nullptr)
        for (; i + 1 < RZA_FILTER_NAME_CHARS && from[i] != 0; ++i) to[i] = from[i];
    to[i] = 0;
}

// The copy is task memory because COM callers free a returned string with CoTaskMemFree, as
// FindPin does below. The size includes the terminator; the text must not be null, and the result
// is null when the allocation fails.
static WCHAR *TaskCopy(const WCHAR *text) {
    std::size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
    WCHAR *copy = static_cast<WCHAR *>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

// --- enumerators --------------------------------------------------------------------

namespace {

// What an enumerator walks: the pins of a filter or the media types of a pin.
// Count answers how many there are; Fetch hands out item k (a counted pin or
// a caller-owned copy of a media type), false when it cannot.
struct PinsOfFilter {
    typedef IEnumPins Interface;
    typedef RzaBaseFilter Owner;
    typedef IPin *Item;
    static const IID &Iid() { return IID_IEnumPins; }
    static ULONG Count(const Owner *filter) { return filter->pinCount; }
    static bool Fetch(Owner *filter, ULONG k, Item *out) {
        IPin *pin = filter->pins[k];
        pin->AddRef();
        *out = pin;
        return true;
    }
};

struct TypesOfPin {
    typedef IEnumMediaTypes Interface;
    typedef RzaBasePin Owner;
    typedef AM_MEDIA_TYPE *Item;
    static const IID &Iid() { return IID_IEnumMediaTypes; }
    static ULONG Count(const Owner *pin) { return pin->typeCount; }
    static bool Fetch(Owner *pin, ULONG k, Item *out) {
        *out = RzaDSMediaTypeCopy(&pin->types[k]);
        return *out != nullptr;
    }
};

// A COM enumerator over its owner's array, holding a reference to the owner.
// When it cannot be allocated it is made in the owner's spare room, if that
// is free; null only when both fail.
template <class Walk>
struct RzaArrayEnum : public Walk::Interface {
    typedef typename Walk::Interface Interface;
    LONG references;
    typename Walk::Owner *owner;  // counted
    ULONG position;
    bool spare;  // made in the owner's spare room

    static RzaArrayEnum *Create(typename Walk::Owner *owner, ULONG position) {
        static_assert(sizeof(RzaArrayEnum) <= RZA_SPARE_ENUM_BYTES, "the spare room holds an enumerator");
        bool spare = false;
        void *storage = RzaAlloc(sizeof(RzaArrayEnum), kFilterComHint);
        if (storage == nullptr) {
            // Claims the spare room atomically for one enumerator at a time. While busy is 1, a
            // further Create that also fails to allocate gets null, and EnumPins, EnumMediaTypes
            // or Clone turns that into E_OUTOFMEMORY.
            if (InterlockedCompareExchange(&owner->spareEnum.busy, 1, 0) != 0) return nullptr;
            storage = owner->spareEnum.bytes;
            spare = true;
        }
        RzaArrayEnum *e = new (storage) RzaArrayEnum();
        e->references = 1;
        e->owner = owner;
        e->position = position;
        e->spare = spare;
        // Keeps the owner alive for as long as the enumerator, and with it the array being walked
        // and the spare room the enumerator may be sitting in.
        owner->AddRef();
        return e;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Walk::Iid())) {
            *out = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = InterlockedDecrement(&references);
        if (count == 0) {
            // The spare room is inside the owner: given back before the
            // owner's last reference may go.
            typename Walk::Owner *held = owner;
            // Both members are read into locals first, since nothing of the object may be touched
            // once its destructor has run and its storage has been given back.
            const bool fromSpare = spare;
            this->~RzaArrayEnum();
            if (fromSpare)
                InterlockedExchange(&held->spareEnum.busy, 0);
            else
                RzEngineFree(this);
            held->Release();
        }
        return static_cast<ULONG>(count);
    }
    // Hands out up to n items and moves on only past those really fetched, so a type that could
    // not be copied is tried again by the next call. With 3 pins and position 2, Next(2) gives one
    // pin, sets fetched to 1 and returns S_FALSE. The caller owns what it receives: a counted pin
    // or a media type to free.
    STDMETHODIMP Next(ULONG n, typename Walk::Item *out, ULONG *fetched) override {
        if (out == nullptr) return E_POINTER;
        ULONG got = 0;
        while (got < n && position < Walk::Count(owner)) {
            if (!Walk::Fetch(owner, position, &out[got])) break;
            ++position;
            ++got;
        }
        if (fetched != nullptr) *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override {
        const ULONG count = Walk::Count(owner);
        // Compares with what is left instead of adding first, so a huge n cannot wrap around. With
        // 3 items and position 2, Skip(2) finds 2 > 1, stops at 3 and returns S_FALSE.
        if (n > count - position) {
            position = count;
            return S_FALSE;
        }
        position += n;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        position = 0;
        return S_OK;
    }
    // The copy starts at the current position and is independent from then on. It holds its own
    // reference to the owner.
    STDMETHODIMP Clone(Interface **out) override {
        if (out == nullptr) return E_POINTER;
        *out = Create(owner, position);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

}  // namespace

// --- base filter -------------------------------------------------------------------

RzaBaseFilter *RzaBaseFilterInit(RzaBaseFilter *filter, RzUInt32 ownership, const CLSID *classId,
                                 const WCHAR *name) {
    // This first reference belongs to the caller; releasing it without others outstanding ends the
    // filter and its pins.
    filter->references = 1;
    filter->ownership = ownership;
    // Only the pointer is kept, so the class id must outlive the filter. Null is allowed and makes
    // GetClassID answer E_FAIL.
    filter->classId = classId;
    filter->vendor = kFilterVendor;
    CopyName(filter->name, name);
    filter->graph = nullptr;
    for (RzaBasePin *&pin : filter->pins) pin = nullptr;
    filter->pinCount = 0;
    filter->clock = nullptr;
    filter->state = State_Stopped;
    InitializeCriticalSection(&filter->lock);
    filter->startTime = 0;
    filter->sink = nullptr;
    filter->spareEnum.busy = 0;
    return filter;
}

STDMETHODIMP RzaBaseFilter::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IPersist)) {
        *out = static_cast<IBaseFilter *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RzaBaseFilter::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references)); }

// The count is returned from a local because LastRelease may already have freed the object.
STDMETHODIMP_(ULONG) RzaBaseFilter::Release() {
    LONG count = InterlockedDecrement(&references);
    if (count == 0) LastRelease();
    return static_cast<ULONG>(count);
}

void RzaBaseFilter::LastRelease() {
    // By now a pin normally holds just the reference it was set up with, since each later one also
    // counts on the filter and would have kept it alive. The slot is cleared and the count lowered
    // before the release, so the array does not show a pin that is going away. The pins must go
    // before the critical section, because they point to it.
    while (pinCount > 0) {
        RzaBasePin *pin = pins[--pinCount];
        pins[pinCount] = nullptr;
        pin->Release();
    }
    if (clock != nullptr) clock->Release();
    clock = nullptr;
    DeleteCriticalSection(&lock);
    // Only storage marked as allocated is freed. Other storage belongs to whoever provided it and
    // is just zeroed, so nothing may call the filter afterwards.
    if (ownership & RZA_COM_ALLOCATED)
        RzEngineFree(this);
    else
        std::memset(static_cast<void *>(this), 0, sizeof(RzaBaseFilter));
}

STDMETHODIMP RzaBaseFilter::GetClassID(CLSID *out) {
    if (out == nullptr) return E_POINTER;
    if (classId == nullptr) return E_FAIL;
    *out = *classId;
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::Stop() {
    EnterCriticalSection(&lock);
    state = State_Stopped;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::Pause() {
    EnterCriticalSection(&lock);
    state = State_Paused;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::Run(REFERENCE_TIME start) {
    EnterCriticalSection(&lock);
    startTime = start;
    // Starting from stopped passes through Pause first, so the paused state is not skipped and a
    // failing Pause keeps the filter from running. Pause enters the same critical section again,
    // which a thread may do while it already owns it.
    if (state == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            LeaveCriticalSection(&lock);
            return hr;
        }
    }
    state = State_Running;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::GetState(DWORD, FILTER_STATE *out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(&lock);
    *out = state;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::SetSyncSource(IReferenceClock *newClock) {
    EnterCriticalSection(&lock);
    // The new clock is counted before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null removes the clock.
    if (newClock != nullptr) newClock->AddRef();
    if (clock != nullptr) clock->Release();
    clock = newClock;
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::GetSyncSource(IReferenceClock **out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(&lock);
    *out = clock;
    // The caller gets its own reference, taken under the lock so that SetSyncSource cannot release
    // the clock in between. Without a clock the answer is null with S_OK.
    if (clock != nullptr) clock->AddRef();
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::EnumPins(IEnumPins **out) {
    if (out == nullptr) return E_POINTER;
    *out = RzaArrayEnum<PinsOfFilter>::Create(this, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Compares the id with what each pin's QueryId returns, case included. A pin that cannot supply
// its id is passed over, not treated as an error. The pin found is counted for the caller.
STDMETHODIMP RzaBaseFilter::FindPin(LPCWSTR id, IPin **out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (id == nullptr) return E_POINTER;
    for (RzUInt32 i = 0; i < pinCount; ++i) {
        LPWSTR pinId = nullptr;
        if (FAILED(pins[i]->QueryId(&pinId))) continue;
        bool same = wcscmp(pinId, id) == 0;
        CoTaskMemFree(pinId);
        if (same) {
            *out = pins[i];
            pins[i]->AddRef();
            return S_OK;
        }
    }
    return RZA_VFW_E_NOT_FOUND;
}

STDMETHODIMP RzaBaseFilter::QueryFilterInfo(FILTER_INFO *out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(&lock);
    std::memcpy(out->achName, name, sizeof(name));
    out->pGraph = graph;
    // The graph is counted for the caller, who must release pGraph, although the filter itself
    // keeps the graph uncounted.
    if (graph != nullptr) graph->AddRef();
    LeaveCriticalSection(&lock);
    return S_OK;
}

STDMETHODIMP RzaBaseFilter::JoinFilterGraph(IFilterGraph *newGraph, LPCWSTR newName) {
    // A graph hands over a name only when it keeps one; a longer name than
    // the field holds is cut.
    if (newName == nullptr) return S_OK;
    EnterCriticalSection(&lock);
    HRESULT hr = S_OK;
    if (newGraph != nullptr) {
        IMediaEventSink *newSink = nullptr;
        // The graph must offer IMediaEventSink to be joined. If it does not, the error is returned
        // and the old name, graph and sink stay as they were.
        hr = newGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void **>(&newSink));
        if (SUCCEEDED(hr)) {
            newSink->Release();  // the graph outlives its filters: kept uncounted
            CopyName(name, newName);
            graph = newGraph;
            sink = newSink;
        }
    } else {
        name[0] = 0;
        graph = nullptr;
        sink = nullptr;
    }
    LeaveCriticalSection(&lock);
    return hr;
}

STDMETHODIMP RzaBaseFilter::QueryVendorInfo(LPWSTR *out) {
    if (out == nullptr) return E_POINTER;
    *out = TaskCopy(vendor);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Passes the end of the stream to the peer of each connected output pin. A failing peer does not
// stop the others from being told; the last failure is what is returned. With no connected output
// the result is S_OK.
HRESULT RzaBaseFilterDeliverEndOfStream(RzaBaseFilter *filter) {
    HRESULT result = S_OK;
    for (RzUInt32 i = 0; i < filter->pinCount; ++i) {
        RzaBasePin *pin = filter->pins[i];
        if (pin->direction != PINDIR_OUTPUT || pin->peer == nullptr) continue;
        HRESULT hr = pin->peer->EndOfStream();
        if (FAILED(hr)) result = hr;
    }
    return result;
}

// Works like RzaBaseFilterDeliverEndOfStream: unconnected pins are skipped, all connected peers
// are told, and the last failure is returned.
HRESULT RzaBaseFilterDeliverNewSegment(RzaBaseFilter *filter, REFERENCE_TIME start, REFERENCE_TIME stop,
                                       double rate) {
    HRESULT result = S_OK;
    for (RzUInt32 i = 0; i < filter->pinCount; ++i) {
        RzaBasePin *pin = filter->pins[i];
        if (pin->direction != PINDIR_OUTPUT || pin->peer == nullptr) continue;
        HRESULT hr = pin->peer->NewSegment(start, stop, rate);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

// Finds a pin by its position among the pins of one direction and returns it counted, or null. It
// uses only the public interface, so it works on foreign filters too.
IPin *RzaFilterFindPin(IBaseFilter *filter, PIN_DIRECTION direction, RzUInt32 index) {
    IEnumPins *pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    pins->Reset();
    IPin *pin = nullptr, *found = nullptr;
    ULONG fetched = 0;
    while (found == nullptr && pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
        PIN_DIRECTION d;
        // The index is tested and lowered only for pins of the right direction, because the
        // earlier conditions cut the test short. For pins in, out, out and output index 1, the
        // first output lowers the index to 0 and the second is found. The found pin keeps the
        // reference Next gave it; the others are released.
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && index-- == 0)
            found = pin;
        else
            pin->Release();
    }
    pins->Release();
    return found;
}

// --- base pin ---------------------------------------------------------------------

RzBool RzaBasePinInit(RzaBasePin *pin, RzUInt32 ownership, RzaBaseFilter *filter, PIN_DIRECTION direction,
                      const WCHAR *name) {
    // A full filter refuses before anything in the pin is written, so on 0 the pin is still not
    // initialised and the filter does not know it.
    if (filter->pinCount == RZA_FILTER_MAX_PINS) return 0;
    // This first reference is the one the filter drops in its LastRelease. It is not matched by a
    // reference to the filter; otherwise the two would keep each other alive for good.
    pin->references = 1;
    pin->ownership = ownership;
    pin->filter = filter;
    pin->direction = direction;
    CopyName(pin->name, name);
    pin->peer = nullptr;
    pin->connectionType = nullptr;
    for (AM_MEDIA_TYPE &type : pin->types) type = AM_MEDIA_TYPE{};
    pin->typeCount = 0;
    pin->collected = nullptr;
    pin->collectedCount = pin->collectedRoom = 0;
    pin->collect = 0;
    // All pins share the filter's lock, so connecting a pin and changing the filter's state
    // exclude each other.
    pin->lock = &filter->lock;
    pin->allocator = nullptr;
    pin->flushing = 0;
    pin->spareEnum.busy = 0;
    filter->pins[filter->pinCount++] = pin;
    return 1;
}

// Copies the structure only, not the format block behind pbFormat. That block must stay valid for
// the pin's lifetime, as matching reads it each time and the pin does not free it. Types added
// first are preferred in negotiation. Returns 0 when the table is full.
RzBool RzaBasePinAddMediaType(RzaBasePin *pin, const AM_MEDIA_TYPE *type) {
    if (pin->typeCount == RZA_PIN_MAX_TYPES) return 0;
    pin->types[pin->typeCount++] = *type;
    return 1;
}

STDMETHODIMP RzaBasePin::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
        *out = static_cast<IPin *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Takes a reference to the filter with each one to the pin, so a caller holding only a pin also
// keeps the filter, its lock and the other pins alive.
STDMETHODIMP_(ULONG) RzaBasePin::AddRef() {
    filter->AddRef();
    return static_cast<ULONG>(InterlockedIncrement(&references));
}

STDMETHODIMP_(ULONG) RzaBasePin::Release() {
    LONG count = InterlockedDecrement(&references);
    // Mirrors AddRef: each release gives back one filter reference, except the last one, which
    // belongs to the pin's setup and had none. The filter's release may destroy this pin as well,
    // so only the local count is used after it.
    if (count == 0)
        LastRelease();
    else
        filter->Release();
    return static_cast<ULONG>(count);
}

void RzaBasePin::LastRelease() {
    // A pin that is still connected lets its peer, allocator and connection type go before its
    // storage does.
    if (peer != nullptr || connectionType != nullptr) RzaBasePinBreak(this);
    if (ownership & RZA_COM_ALLOCATED) RzEngineFree(this);
}

static bool IsNull(const GUID &g) { return IsEqualGUID(g, GUID_NULL) != 0; }

// Two empty formats are equal whatever their pointers hold. A size without a block on either side
// is no match, which keeps memcmp from reading through null.
static bool FormatsEqual(const AM_MEDIA_TYPE &a, const AM_MEDIA_TYPE *b) {
    if (!IsEqualGUID(a.formattype, b->formattype) || a.cbFormat != b->cbFormat) return false;
    if (a.cbFormat == 0) return true;
    if (a.pbFormat == nullptr || b->pbFormat == nullptr) return false;
    return std::memcmp(a.pbFormat, b->pbFormat, a.cbFormat) == 0;
}

// Compares a type with the pin's own list: S_OK on a match, S_FALSE otherwise. A pin without types
// accepts anything, even null. GUID_NULL in the given type is a wildcard, but in the pin's own
// types it is not. For example, a type with only its major type set matches all the pin's types of
// that major type.
HRESULT RzaMediaTypeMatch(RzaBasePin *pin, const AM_MEDIA_TYPE *type) {
    if (pin->typeCount == 0) return S_OK;
    if (type == nullptr) return S_FALSE;
    bool anyNull = IsNull(type->majortype) || IsNull(type->subtype) || IsNull(type->formattype);
    bool matched = false;
    for (RzUInt32 i = 0; i < pin->typeCount; ++i) {
        const AM_MEDIA_TYPE &own = pin->types[i];
        if (!IsEqualGUID(own.majortype, type->majortype) && !IsNull(type->majortype)) continue;
        bool ok;
        // A fully specified type must agree in sample size, flags and format as well. With a
        // wildcard in it, sample size and flags are ignored, and the format counts only if its
        // type is given. The negations reduce each BOOL to 0 or 1, so that 1 and 2 both count as
        // true.
        if (!anyNull)
            ok = IsEqualGUID(own.subtype, type->subtype) && !own.bFixedSizeSamples == !type->bFixedSizeSamples &&
                 !own.bTemporalCompression == !type->bTemporalCompression && own.lSampleSize == type->lSampleSize &&
                 FormatsEqual(own, type);
        else
            ok = (IsEqualGUID(own.subtype, type->subtype) || IsNull(type->subtype)) &&
                 (IsNull(type->formattype) || FormatsEqual(own, type));
        if (!ok) continue;
        matched = true;
        // Normally one match is enough. While RzaBasePinNegotiate is collecting, the loop goes on
        // and stores pointers into the pin's own table, no more than there is room for.
        if (!pin->collect) break;
        if (pin->collectedCount < pin->collectedRoom) pin->collected[pin->collectedCount++] = &own;
    }
    return matched ? S_OK : S_FALSE;
}

// Finds a type both pins accept and returns it as the caller's own, or null. With a request, the
// pin's own matching types are offered to the receiver in table order; without one, all of its
// types are. A pin with nothing of its own to offer goes through the receiver's types instead. The
// lock must be held, because the collecting state lives in the pin.
AM_MEDIA_TYPE *RzaBasePinNegotiate(RzaBasePin *pin, IPin *receiver, const AM_MEDIA_TYPE *requested) {
    if (requested != nullptr) {
        // The matches of the pin's own types are gathered on the stack: a
        // pin holds only a few.
        const AM_MEDIA_TYPE *matches[RZA_PIN_MAX_TYPES];
        pin->collected = matches;
        pin->collectedCount = 0;
        pin->collectedRoom = RZA_PIN_MAX_TYPES;
        pin->collect = 1;
        // Collecting happens as a side effect of this call, when QueryAccept ends up in
        // RzaMediaTypeMatch. The state is reset straight after it, before the stack array goes out
        // of scope.
        HRESULT hr = pin->QueryAccept(requested);
        pin->collect = 0;
        RzUInt32 count = pin->collectedCount;
        pin->collected = nullptr;
        pin->collectedCount = pin->collectedRoom = 0;
        if (hr != S_OK) return nullptr;
        // An accepted request with nothing collected, as for a pin without types, falls through to
        // the receiver's list below.
        if (count > 0) {
            for (RzUInt32 i = 0; i < count; ++i)
                if (receiver->QueryAccept(matches[i]) == S_OK) return RzaDSMediaTypeCopy(matches[i]);
            return nullptr;
        }
    } else if (pin->typeCount > 0) {
        for (RzUInt32 i = 0; i < pin->typeCount; ++i)
            if (receiver->QueryAccept(&pin->types[i]) == S_OK) return RzaDSMediaTypeCopy(&pin->types[i]);
        return nullptr;
    }
    IEnumMediaTypes *types = nullptr;
    if (FAILED(receiver->EnumMediaTypes(&types)) || types == nullptr) return nullptr;
    types->Reset();
    AM_MEDIA_TYPE *type = nullptr, *agreed = nullptr;
    ULONG fetched = 0;
    while (agreed == nullptr && types->Next(1, &type, &fetched) == S_OK && fetched == 1) {
        // The enumerator gave this type away, so it is either kept as the result or freed here.
        if (pin->QueryAccept(type) == S_OK)
            agreed = type;
        else
            RzaDSMediaTypeFree(type);
    }
    types->Release();
    return agreed;
}

// Drops what a connection holds in the pin: the allocator, the reference to the peer and the
// connection type. The fields are nulled, so calling it again finds nothing more to release. It
// does not tell the peer, which has to be disconnected separately.
void RzaBasePinBreak(RzaBasePin *pin) {
    if (pin->allocator != nullptr) {
        pin->allocator->Decommit();
        pin->allocator->Release();
        pin->allocator = nullptr;
    }
    if (pin->peer != nullptr) pin->peer->Release();
    pin->peer = nullptr;
    RzaDSMediaTypeFree(pin->connectionType);
    pin->connectionType = nullptr;
}

// Works only from an unconnected pin on a stopped filter and toward a pin of the opposite
// direction. The lock is held through the calls to the receiver, which may call back into this pin
// on the same thread.
STDMETHODIMP RzaBasePin::Connect(IPin *receiver, const AM_MEDIA_TYPE *type) {
    if (receiver == nullptr) return E_POINTER;
    EnterCriticalSection(lock);
    HRESULT hr = S_OK;
    PIN_DIRECTION other;
    if (peer != nullptr) {
        hr = RZA_VFW_E_ALREADY_CONNECTED;
    } else if (filter->state != State_Stopped) {
        hr = RZA_VFW_E_NOT_STOPPED;
    } else if (FAILED(receiver->QueryDirection(&other)) || other == direction ||
               (connectionType = RzaBasePinNegotiate(this, receiver, type)) == nullptr) {
        hr = RZA_VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        // Peer and type are in place before the receiver is called, so that it can already query
        // this pin about the connection.
        peer = receiver;
        receiver->AddRef();
        hr = receiver->ReceiveConnection(static_cast<IPin *>(this), connectionType);
        // The transport is arranged only after the receiver has agreed. If that fails, the
        // receiver already counts itself connected and must be disconnected first; the block below
        // then clears this side.
        if (hr == S_OK && FAILED(AfterConnect())) {
            receiver->Disconnect();
            hr = RZA_VFW_E_NO_TRANSPORT;
        }
        // Anything but S_OK is undone, including other success codes, and is returned to the
        // caller as it came.
        if (hr != S_OK) {
            AfterDisconnect();
            RzaBasePinBreak(this);
        }
    }
    LeaveCriticalSection(lock);
    return hr;
}

// The receiving half of Connect. The proposed type goes through the same negotiation with the
// connector as its receiver, so this pin stores a type of its own rather than the caller's
// pointer. On failure it clears only its own side; the connector sees the error and clears the
// other.
STDMETHODIMP RzaBasePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) {
    if (connector == nullptr) return E_POINTER;
    EnterCriticalSection(lock);
    HRESULT hr = S_OK;
    if (peer != nullptr) {
        hr = RZA_VFW_E_ALREADY_CONNECTED;
    } else if (filter->state != State_Stopped) {
        hr = RZA_VFW_E_NOT_STOPPED;
    } else if ((connectionType = RzaBasePinNegotiate(this, connector, type)) == nullptr) {
        hr = RZA_VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        peer = connector;
        connector->AddRef();
        if (FAILED(AfterConnect())) {
            AfterDisconnect();
            RzaBasePinBreak(this);
            hr = RZA_VFW_E_NO_TRANSPORT;
        }
    }
    LeaveCriticalSection(lock);
    return hr;
}

STDMETHODIMP RzaBasePin::Disconnect() {
    EnterCriticalSection(lock);
    HRESULT hr;
    if (peer == nullptr) {
        hr = S_FALSE;
    } else if (filter->state != State_Stopped) {
        hr = RZA_VFW_E_NOT_STOPPED;
    } else {
        // The peer is already released when AfterDisconnect runs here, whereas in a failed Connect
        // it is still set. AfterDisconnect must therefore not depend on it.
        RzaBasePinBreak(this);
        AfterDisconnect();
        hr = S_OK;
    }
    LeaveCriticalSection(lock);
    return hr;
}

STDMETHODIMP RzaBasePin::ConnectedTo(IPin **out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(lock);
    *out = peer;
    // Counted under the lock, so a Disconnect on another thread cannot release the peer before the
    // caller has its own reference.
    if (peer != nullptr) peer->AddRef();
    LeaveCriticalSection(lock);
    return *out != nullptr ? S_OK : RZA_VFW_E_NOT_CONNECTED;
}

STDMETHODIMP RzaBasePin::ConnectionMediaType(AM_MEDIA_TYPE *out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(lock);
    HRESULT hr = S_OK;
    if (peer == nullptr || connectionType == nullptr) {
        *out = AM_MEDIA_TYPE{};
        hr = RZA_VFW_E_NOT_CONNECTED;
    } else {
        *out = *connectionType;
        // The copied pointer still refers to the pin's block, so it is cleared before a separate
        // one is allocated. The caller can then free its copy without touching the connection.
        out->pbFormat = nullptr;
        if (connectionType->cbFormat != 0) {
            out->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(connectionType->cbFormat));
            if (out->pbFormat == nullptr) {
                out->cbFormat = 0;
                hr = E_OUTOFMEMORY;
            } else {
                std::memcpy(out->pbFormat, connectionType->pbFormat, connectionType->cbFormat);
            }
        }
        if (hr == S_OK && out->pUnk != nullptr) out->pUnk->AddRef();
    }
    LeaveCriticalSection(lock);
    return hr;
}

STDMETHODIMP RzaBasePin::QueryPinInfo(PIN_INFO *out) {
    if (out == nullptr) return E_POINTER;
    out->pFilter = filter;
    // The caller receives a counted filter and must release pFilter.
    filter->AddRef();
    out->dir = direction;
    std::memcpy(out->achName, name, sizeof(name));
    return S_OK;
}

STDMETHODIMP RzaBasePin::QueryDirection(PIN_DIRECTION *out) {
    if (out == nullptr) return E_POINTER;
    *out = direction;
    return S_OK;
}

STDMETHODIMP RzaBasePin::QueryId(LPWSTR *out) {
    if (out == nullptr) return E_POINTER;
    *out = TaskCopy(name);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RzaBasePin::QueryAccept(const AM_MEDIA_TYPE *type) { return RzaMediaTypeMatch(this, type); }

STDMETHODIMP RzaBasePin::EnumMediaTypes(IEnumMediaTypes **out) {
    if (out == nullptr) return E_POINTER;
    *out = RzaArrayEnum<TypesOfPin>::Create(this, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP RzaBasePin::QueryInternalConnections(IPin **, ULONG *) { return E_NOTIMPL; }

// Valid on input pins only, since the stream enters there. The call is passed on to the peers of
// the filter's connected output pins.
STDMETHODIMP RzaBasePin::EndOfStream() {
    if (direction == PINDIR_OUTPUT) return E_UNEXPECTED;
    return RzaBaseFilterDeliverEndOfStream(filter);
}

STDMETHODIMP RzaBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (direction == PINDIR_OUTPUT) return E_UNEXPECTED;
    return RzaBaseFilterDeliverNewSegment(filter, start, stop, rate);
}

STDMETHODIMP RzaBasePin::BeginFlush() {
    if (direction == PINDIR_OUTPUT) return E_UNEXPECTED;
    // From here on Receive turns samples away with S_FALSE, until EndFlush clears the flag.
    flushing = 1;
    return S_OK;
}

STDMETHODIMP RzaBasePin::EndFlush() {
    if (direction == PINDIR_OUTPUT) return E_UNEXPECTED;
    flushing = 0;
    return S_OK;
}

// --- input pin --------------------------------------------------------------------

void RzaInputPinInit(RzaInputPin *pin) {
    pin->notified = nullptr;
    pin->readOnly = 0;
    std::memset(&pin->lastProperties, 0, sizeof(pin->lastProperties));
}

void RzaInputPin::LastRelease() {
    // The notified allocator has to be released before the base version runs, because that may
    // free the pin's storage.
    if (notified != nullptr) notified->Release();
    notified = nullptr;
    RzaBasePin::LastRelease();
}

// Adds IMemInputPin to what the base pin offers. The cast selects the right part of the object,
// while the count stays shared with the IPin side.
STDMETHODIMP RzaInputPin::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IMemInputPin)) {
        *out = static_cast<IMemInputPin *>(this);
        AddRef();
        return S_OK;
    }
    return RzaBasePin::QueryInterface(iid, out);
}

STDMETHODIMP RzaInputPin::GetAllocator(IMemAllocator **out) {
    if (out == nullptr) return E_POINTER;
    EnterCriticalSection(lock);
    // Created on first demand and kept, so later calls return the same allocator until
    // RzaBasePinBreak drops it. The caller gets a reference besides the pin's own.
    if (allocator == nullptr) allocator = RzaMemAllocatorCreate();
    *out = allocator;
    if (allocator != nullptr) allocator->AddRef();
    LeaveCriticalSection(lock);
    return *out != nullptr ? S_OK : RZA_VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP RzaInputPin::NotifyAllocator(IMemAllocator *given, BOOL givenReadOnly) {
    EnterCriticalSection(lock);
    // Counting the new allocator before releasing the old one makes it harmless to be notified of
    // the same one twice.
    if (given != nullptr) given->AddRef();
    if (notified != nullptr) notified->Release();
    notified = given;
    readOnly = givenReadOnly ? 1 : 0;
    LeaveCriticalSection(lock);
    return S_OK;
}

STDMETHODIMP RzaInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *) { return E_NOTIMPL; }

// Checks the pin's state and records the sample's properties in lastProperties. It passes nothing
// on: S_OK only means that the sample was accepted and described. Flushing is tested before the
// state, so a flushed sample gets S_FALSE even on a stopped filter.
STDMETHODIMP RzaInputPin::Receive(IMediaSample *sample) {
    if (sample == nullptr) return E_POINTER;
    if (flushing) return S_FALSE;
    if (filter->state == State_Stopped) return RZA_VFW_E_WRONG_STATE;
    IMediaSample2 *sample2 = nullptr;
    // IMediaSample2 fills the whole record in one call. A sample without it, or one whose
    // GetProperties fails, has the record put together from the older interface below.
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void **>(&sample2)))) {
        HRESULT hr = sample2->GetProperties(sizeof(lastProperties), reinterpret_cast<BYTE *>(&lastProperties));
        sample2->Release();
        if (SUCCEEDED(hr)) return S_OK;
    }
    AM_SAMPLE2_PROPERTIES &p = lastProperties;
    p.cbData = sizeof(p);
    p.dwTypeSpecificFlags = 0;
    p.dwSampleFlags = 0;
    if (sample->IsDiscontinuity() == S_OK) p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) p.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (sample->IsSyncPoint() == S_OK) p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (SUCCEEDED(sample->GetTime(&p.tStart, &p.tStop))) p.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    AM_MEDIA_TYPE *type = nullptr;
    if (sample->GetMediaType(&type) == S_OK) p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    // Only the flag is kept: the type itself is not needed after delivery.
    if (type != nullptr) RzaDSMediaTypeFree(type);
    // The type was freed just above, so the record must not keep a pointer to it;
    // AM_SAMPLE_TYPECHANGED is what remains.
    p.pMediaType = nullptr;
    p.lActual = sample->GetActualDataLength();
    p.cbBuffer = sample->GetSize();
    p.dwStreamId = AM_STREAM_MEDIA;
    if (FAILED(sample->GetPointer(&p.pbBuffer))) return RZA_VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Stops at the first sample that is not answered with S_OK, and processed counts only those
// accepted before it. If the third of 5 samples gets S_FALSE, processed is 2 and S_FALSE is
// returned. A count of 0 gives S_OK.
STDMETHODIMP RzaInputPin::ReceiveMultiple(IMediaSample **samples, long count, long *processed) {
    if (samples == nullptr || processed == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    *processed = 0;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

// Answers S_FALSE, meaning it will not block, only if at least one output is connected and every
// connected peer says the same. A peer without IMemInputPin, or any other answer, counts as able
// to block.
STDMETHODIMP RzaInputPin::ReceiveCanBlock() {
    bool anyPeer = false;
    for (RzUInt32 i = 0; i < filter->pinCount; ++i) {
        RzaBasePin *pin = filter->pins[i];
        if (pin->direction != PINDIR_OUTPUT || pin->peer == nullptr) continue;
        IMemInputPin *input = nullptr;
        if (FAILED(pin->peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input)))) return S_OK;
        HRESULT hr = input->ReceiveCanBlock();
        input->Release();
        if (hr != S_FALSE) return S_OK;
        anyPeer = true;
    }
    return anyPeer ? S_FALSE : S_OK;
}

// --- output pin -------------------------------------------------------------------

RzBool RzaOutputPinInit(RzaOutputPin *pin, RzUInt32 transport) {
    pin->peerInput = nullptr;
    pin->transport = transport;
    pin->requestSemaphore = nullptr;
    pin->pendingSample = nullptr;
    pin->pendingUser = 0;
    pin->totalLength = 0;
    pin->delivered = 0;
    pin->pendingAsked = 0;
    if (transport == RZA_TRANSPORT_PULL) {
        // Starts at 0 with a maximum of 1, so it can record a single finished read. Only pull pins
        // have it; elsewhere it stays null, and the reading calls take that as having no
        // transport.
        pin->requestSemaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
        if (pin->requestSemaphore == nullptr) return 0;
    }
    return 1;
}

void RzaOutputPin::LastRelease() {
    // The connection is taken down here, while the output pin's own members are still usable. The
    // base version then finds nothing left to break and only deals with the storage.
    if (peer != nullptr || connectionType != nullptr) RzaBasePinBreak(this);
    AfterDisconnect();
    if (requestSemaphore != nullptr) CloseHandle(requestSemaphore);
    requestSemaphore = nullptr;
    RzaBasePin::LastRelease();
}

STDMETHODIMP RzaOutputPin::QueryInterface(REFIID iid, void **out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IAsyncReader)) {
        *out = static_cast<IAsyncReader *>(this);
        AddRef();
        return S_OK;
    }
    return RzaBasePin::QueryInterface(iid, out);
}

// Refuses any allocator. A pin that keeps this version gets E_FAIL from both
// RzaOutputPinDecideAllocator and RequestAllocator.
RzBool RzaOutputPin::DecideBuffers(IMemAllocator *, ALLOCATOR_PROPERTIES *) { return 0; }

HRESULT RzaOutputPin::Read(BYTE *, LONGLONG, LONG) { return E_FAIL; }

HRESULT RzaOutputPin::AfterConnect() { return RzaOutputPinDecideAllocator(this); }

void RzaOutputPin::AfterDisconnect() {
    if (peerInput != nullptr) peerInput->Release();
    peerInput = nullptr;
}

// Tries the receiver's allocator first and then one of the library's own, and takes the first that
// DecideBuffers accepts, the receiver is notified of and Commit succeeds on. The peer must already
// be set. Its IMemInputPin is kept in peerInput until AfterDisconnect releases it.
HRESULT RzaOutputPinDecideAllocator(RzaOutputPin *pin) {
    if (pin->peerInput == nullptr &&
        FAILED(pin->peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&pin->peerInput))))
        return E_NOINTERFACE;
    for (int candidate = 0; candidate < 2; ++candidate) {
        IMemAllocator *allocator = nullptr;
        if (candidate == 0) {
            if (FAILED(pin->peerInput->GetAllocator(&allocator))) allocator = nullptr;
        } else {
            allocator = RzaMemAllocatorCreate();
        }
        if (allocator == nullptr) continue;
        ALLOCATOR_PROPERTIES want = {}, actual = {};
        if (pin->DecideBuffers(allocator, &want)) {
            // A failure to set the properties ends the search, unlike a refusal by DecideBuffers
            // or a failing notification or commit, which moves on to the next candidate.
            if (FAILED(allocator->SetProperties(&want, &actual))) {
                allocator->Release();
                return E_FAIL;
            }
            if (SUCCEEDED(pin->peerInput->NotifyAllocator(allocator, FALSE)) && SUCCEEDED(allocator->Commit())) {
                // The reference obtained above passes to the pin, and RzaBasePinBreak later
                // decommits and releases it.
                pin->allocator = allocator;
                return S_OK;
            }
        }
        allocator->Release();
    }
    return E_FAIL;
}

// Returns the receiver's answer unchanged, so the caller can tell a refusal such as S_FALSE from
// an error. The sample's reference stays with the caller.
HRESULT RzaOutputPinDeliver(RzaOutputPin *pin, IMediaSample *sample) {
    if (pin->peerInput == nullptr) return RZA_VFW_E_NOT_CONNECTED;
    return pin->peerInput->Receive(sample);
}

// In pull mode, sample times hold byte positions multiplied by 10000000. Start 40960000000 and
// stop 61440000000 give position 4096 and length 2048; the stop is the first byte not read.
void RzaSampleByteRange(IMediaSample *sample, LONGLONG *position, LONG *length) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    *position = start / 10000000;
    *length = static_cast<LONG>(stop / 10000000 - *position);
}

// Must be called exactly once for each Read that was started successfully. The counters are
// updated before the semaphore is raised, because the waiting thread reads pendingAsked as soon as
// it wakes. The release comes last, as it may be the one that destroys the pin.
void RzaReadRequestComplete(RzaOutputPin *pin, LONG delivered) {
    pin->delivered += delivered;
    pin->pendingAsked -= delivered;
    ReleaseSemaphore(pin->requestSemaphore, 1, nullptr);
    pin->Release();
}

STDMETHODIMP RzaOutputPin::RequestAllocator(IMemAllocator *preferred, ALLOCATOR_PROPERTIES *properties,
                                            IMemAllocator **actual) {
    if (properties == nullptr || actual == nullptr) return E_POINTER;
    *actual = nullptr;
    IMemAllocator *allocator = preferred;
    // A preferred allocator gets an extra reference, so that both cases below can treat it like a
    // new one: released on refusal, handed to the caller on success.
    if (allocator != nullptr)
        allocator->AddRef();
    else
        allocator = RzaMemAllocatorCreate();
    if (allocator == nullptr) return E_FAIL;
    if (!DecideBuffers(allocator, properties)) {
        allocator->Release();
        return E_FAIL;
    }
    *actual = allocator;
    return S_OK;
}

// Starts a read that WaitForNext collects. There is room for one request only, so each must be
// collected before the next is made. The sample is not counted here, and the caller has to keep it
// alive until then.
STDMETHODIMP RzaOutputPin::Request(IMediaSample *sample, DWORD_PTR user) {
    if (sample == nullptr) return E_POINTER;
    if (requestSemaphore == nullptr) return RZA_VFW_E_NO_TRANSPORT;
    LONGLONG position = 0;
    LONG length = 0;
    RzaSampleByteRange(sample, &position, &length);
    BYTE *buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer))) return E_FAIL;
    // The request is recorded and the pin counted before Read starts, because completion may come
    // before Read returns. When Read fails, the reference is dropped here and
    // RzaReadRequestComplete must not be called for it.
    pendingSample = sample;
    pendingUser = user;
    pendingAsked = length;
    AddRef();  // dropped by RzaReadRequestComplete
    HRESULT hr = Read(buffer, position, length);
    if (FAILED(hr)) Release();
    return hr;
}

STDMETHODIMP RzaOutputPin::WaitForNext(DWORD timeout, IMediaSample **sample, DWORD_PTR *user) {
    if (sample == nullptr || user == nullptr) return E_POINTER;
    *sample = nullptr;
    if (requestSemaphore == nullptr) return RZA_VFW_E_NO_TRANSPORT;
    // A timeout leaves the request pending, so a later call can still collect it.
    if (WaitForSingleObject(requestSemaphore, timeout) != WAIT_OBJECT_0) return RZA_VFW_E_TIMEOUT;
    *sample = pendingSample;
    *user = pendingUser;
    pendingSample = nullptr;
    // Bytes still outstanding mean a short read: 2048 asked and 1500 delivered leave 548, which
    // gives S_FALSE.
    return pendingAsked > 0 ? S_FALSE : S_OK;
}

// Request and wait in one call, without a time limit. A short read comes back as S_FALSE from
// WaitForNext.
STDMETHODIMP RzaOutputPin::SyncReadAligned(IMediaSample *sample) {
    HRESULT hr = Request(sample, 0);
    if (FAILED(hr)) return hr;
    IMediaSample *done = nullptr;
    DWORD_PTR user = 0;
    return WaitForNext(INFINITE, &done, &user);
}

// Reads straight into the caller's buffer and waits for completion. It uses the same semaphore and
// pendingAsked as Request, so it must not be called while a request is still uncollected.
STDMETHODIMP RzaOutputPin::SyncRead(LONGLONG position, LONG length, BYTE *buffer) {
    if (position >= 0xFFFFFFFFll) return S_FALSE;
    if (requestSemaphore == nullptr) return RZA_VFW_E_NO_TRANSPORT;
    pendingAsked = length;
    AddRef();  // dropped by RzaReadRequestComplete
    HRESULT hr = Read(buffer, position, length);
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    WaitForSingleObject(requestSemaphore, INFINITE);
    return S_OK;
}

STDMETHODIMP RzaOutputPin::Length(LONGLONG *total, LONGLONG *available) {
    if (total == nullptr || available == nullptr) return E_POINTER;
    *total = totalLength;
    *available = totalLength - delivered;
    return S_OK;
}
