// The small DirectShow filter framework the library's own filters stand on:
// a base filter holding a few pins, pin and media-type enumerators, a base
// pin that connects and agrees a media type, an input pin that receives
// pushed samples and an output pin that decides an allocator and can also
// serve reads (IAsyncReader). A filter built on it derives from these
// records and overrides single entries. Objects live in caller storage (a
// decoder node's memory: cleared, not freed, at the last release) or in
// library allocations.
#ifndef RZADSFILTER_H
#define RZADSFILTER_H

#include <strmif.h>

#include "rzaformat.h"

// Results of the DirectShow interfaces, by their DirectShow names.
#define RZA_VFW_E_ALREADY_CONNECTED static_cast<HRESULT>(0x80040204)
#define RZA_VFW_E_NOT_CONNECTED static_cast<HRESULT>(0x80040209)
#define RZA_VFW_E_NO_ALLOCATOR static_cast<HRESULT>(0x8004020A)
#define RZA_VFW_E_RUNTIME_ERROR static_cast<HRESULT>(0x8004020B)
#define RZA_VFW_E_NOT_FOUND static_cast<HRESULT>(0x80040216)
#define RZA_VFW_E_NOT_STOPPED static_cast<HRESULT>(0x80040224)
#define RZA_VFW_E_WRONG_STATE static_cast<HRESULT>(0x80040227)
#define RZA_VFW_E_TYPE_NOT_ACCEPTED static_cast<HRESULT>(0x8004022A)
#define RZA_VFW_E_TIMEOUT static_cast<HRESULT>(0x8004022E)
#define RZA_VFW_E_NO_TRANSPORT static_cast<HRESULT>(0x80040266)

#define RZA_FILTER_NAME_CHARS 128
#define RZA_FILTER_MAX_PINS 4
#define RZA_PIN_MAX_TYPES 4

struct RzaBasePin;

// Room inside a filter (or pin) for one enumerator of its pins (or media
// types), handed out when an enumerator cannot be allocated: Wine's filter
// graph walks what EnumPins gave without looking at its result, so a null
// enumerator there is a crash inside the graph.
#define RZA_SPARE_ENUM_BYTES 48
struct RzaSpareEnum {
    alignas(void *) unsigned char bytes[RZA_SPARE_ENUM_BYTES];
    LONG busy;  // 1 while the enumerator in `bytes` is out
};

struct RzaBaseFilter : public IBaseFilter {
    LONG references;
    RzUInt32 ownership;       // RZA_COM_ALLOCATED: freed at the last release
    const CLSID *classId;     // null: GetClassID fails
    const WCHAR *vendor;
    WCHAR name[RZA_FILTER_NAME_CHARS];
    IFilterGraph *graph;      // not counted
    RzaBasePin *pins[RZA_FILTER_MAX_PINS];
    RzUInt32 pinCount;
    IReferenceClock *clock;
    FILTER_STATE state;
    CRITICAL_SECTION lock;    // also taken by the pins' connection entries
    REFERENCE_TIME startTime;
    IMediaEventSink *sink;    // not counted
    RzaSpareEnum spareEnum;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetClassID(CLSID *out) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout, FILTER_STATE *out) override;
    STDMETHODIMP SetSyncSource(IReferenceClock *clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock **out) override;
    STDMETHODIMP EnumPins(IEnumPins **out) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin **out) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO *out) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR *out) override;

    // The last reference went: the base releases every pin (last first),
    // deletes the lock and clears or frees the record. A derived filter
    // undoes its own parts first, then calls this.
    virtual void LastRelease();
};
#define RZA_COM_ALLOCATED 0x1u

struct RzaBasePin : public IPin {
    LONG references;          // the first reference holds none on the filter
    RzUInt32 ownership;
    RzaBaseFilter *filter;
    PIN_DIRECTION direction;
    WCHAR name[RZA_FILTER_NAME_CHARS];
    IPin *peer;                     // counted
    AM_MEDIA_TYPE *connectionType;  // task memory
    AM_MEDIA_TYPE types[RZA_PIN_MAX_TYPES];  // the pin's own, kept shallow
    RzUInt32 typeCount;
    const AM_MEDIA_TYPE **collected;  // matches gathered while negotiating
    RzUInt32 collectedCount, collectedRoom;
    RzBool collect;
    CRITICAL_SECTION *lock;  // the filter's
    IMemAllocator *allocator;  // counted
    RzBool flushing;
    RzaSpareEnum spareEnum;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Connect(IPin *receiver, const AM_MEDIA_TYPE *type) override;
    STDMETHODIMP ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin **out) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE *out) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO *out) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION *out) override;
    STDMETHODIMP QueryId(LPWSTR *out) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE *type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes **out) override;
    STDMETHODIMP QueryInternalConnections(IPin **pins, ULONG *count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // An output pin decides its allocator once connected: S_OK or a failure.
    virtual HRESULT AfterConnect() { return S_OK; }
    // The connection was dropped (the output pin lets go of the peer's
    // IMemInputPin).
    virtual void AfterDisconnect() {}
    // The pin's last reference went: breaks any connection, frees its
    // collected matches and clears or frees the record.
    virtual void LastRelease();
};

struct RzaInputPin : public RzaBasePin, public IMemInputPin {
    IMemAllocator *notified;  // counted
    RzBool readOnly;
    AM_SAMPLE2_PROPERTIES lastProperties;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return RzaBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return RzaBasePin::Release(); }
    STDMETHODIMP GetAllocator(IMemAllocator **out) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator *allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES *out) override;
    STDMETHODIMP Receive(IMediaSample *sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample **samples, long count, long *processed) override;
    STDMETHODIMP ReceiveCanBlock() override;
    void LastRelease() override;
};

// IAsyncReader's flushing entries share their names with IPin's; this layer
// gives them names of their own so the output pin can answer both.
struct RzaAsyncReaderSide : public IAsyncReader {
    STDMETHODIMP BeginFlush() override { return ReaderBeginFlush(); }
    STDMETHODIMP EndFlush() override { return ReaderEndFlush(); }
    virtual HRESULT ReaderBeginFlush() = 0;
    virtual HRESULT ReaderEndFlush() = 0;
};

#define RZA_TRANSPORT_PUSH 1u
#define RZA_TRANSPORT_PULL 2u

struct RzaOutputPin : public RzaBasePin, public RzaAsyncReaderSide {
    IMemInputPin *peerInput;  // counted
    RzUInt32 transport;       // RZA_TRANSPORT_*
    HANDLE requestSemaphore;  // the pull transport's, one count
    // The one pending read of the pull transport.
    IMediaSample *pendingSample;
    DWORD_PTR pendingUser;
    LONGLONG totalLength;
    LONGLONG delivered;
    LONG pendingAsked;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return RzaBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return RzaBasePin::Release(); }
    STDMETHODIMP RequestAllocator(IMemAllocator *preferred, ALLOCATOR_PROPERTIES *properties,
                                  IMemAllocator **actual) override;
    STDMETHODIMP Request(IMediaSample *sample, DWORD_PTR user) override;
    STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample **sample, DWORD_PTR *user) override;
    STDMETHODIMP SyncReadAligned(IMediaSample *sample) override;
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE *buffer) override;
    STDMETHODIMP Length(LONGLONG *total, LONGLONG *available) override;
    HRESULT ReaderBeginFlush() override { return S_FALSE; }
    HRESULT ReaderEndFlush() override { return S_FALSE; }

    // The buffer decision: fills the properties for the allocator; 1 agrees.
    virtual RzBool DecideBuffers(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *properties);
    // Starts a read of the byte range into the buffer; completion goes
    // through RzaReadRequestComplete. The base has nothing to read.
    virtual HRESULT Read(BYTE *buffer, LONGLONG position, LONG length);
    HRESULT AfterConnect() override;
    void AfterDisconnect() override;
    void LastRelease() override;
};

// Builds a filter in storage (null: allocated) with one reference: the
// filter, or null without memory. The name is copied (cut to fit).
RzaBaseFilter *RzaBaseFilterInit(RzaBaseFilter *filter, RzUInt32 ownership, const CLSID *classId,
                                 const WCHAR *name);
// Builds a pin of the filter (one reference, holding none on the filter)
// and adds it to the filter's pins: 1, or 0 when the filter is full.
RzBool RzaBasePinInit(RzaBasePin *pin, RzUInt32 ownership, RzaBaseFilter *filter, PIN_DIRECTION direction,
                      const WCHAR *name);
void RzaInputPinInit(RzaInputPin *pin);
// The pull transport creates the request semaphore: 0 when it cannot.
RzBool RzaOutputPinInit(RzaOutputPin *pin, RzUInt32 transport);
// Adds a media type to the pin's own (kept as it is, format block shared):
// 1, or 0 when the pin holds RZA_PIN_MAX_TYPES.
RzBool RzaBasePinAddMediaType(RzaBasePin *pin, const AM_MEDIA_TYPE *type);

// The type match of QueryAccept: S_OK or S_FALSE (with the pin's collect
// flag, every matching type of the pin is gathered).
HRESULT RzaMediaTypeMatch(RzaBasePin *pin, const AM_MEDIA_TYPE *type);
// Agrees a media type between the pin and the receiver: a task-memory copy
// (free with RzaDSMediaTypeFree) or null.
AM_MEDIA_TYPE *RzaBasePinNegotiate(RzaBasePin *pin, IPin *receiver, const AM_MEDIA_TYPE *requested);
// Drops the connection: the allocator decommitted and released, the peer
// released, the connection type freed.
void RzaBasePinBreak(RzaBasePin *pin);
// On connection of an output pin: the peer's allocator or a new library
// allocator, sized by the buffer decision, notified and committed. S_OK or a
// failure.
HRESULT RzaOutputPinDecideAllocator(RzaOutputPin *pin);
// The peer's Receive; VFW_E_NOT_CONNECTED without a peer.
HRESULT RzaOutputPinDeliver(RzaOutputPin *pin, IMediaSample *sample);
// A read of the pull transport ended with the bytes delivered: wakes the
// waiter and drops the reference Request took.
void RzaReadRequestComplete(RzaOutputPin *pin, LONG delivered);
// The byte range of a sample of the pull transport (times carry bytes times
// 10,000,000).
void RzaSampleByteRange(IMediaSample *sample, LONGLONG *position, LONG *length);

// Passes EndOfStream or NewSegment to the peer of every output pin of the
// filter: S_OK or the last failure.
HRESULT RzaBaseFilterDeliverEndOfStream(RzaBaseFilter *filter);
HRESULT RzaBaseFilterDeliverNewSegment(RzaBaseFilter *filter, REFERENCE_TIME start, REFERENCE_TIME stop,
                                       double rate);
// The index-th pin of that direction (counted), or null.
IPin *RzaFilterFindPin(IBaseFilter *filter, PIN_DIRECTION direction, RzUInt32 index);

#endif
