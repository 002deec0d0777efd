// Level and permanent-data streams: engine chunk streams in which the
// framework's chunks (0x700 to 0x719 and 0x7FF) are handed to the current
// chunk handler. Every other chunk id is a container: the reader goes on with
// the bytes after its header.
#ifndef STREAMCHUNKHANDLER_H
#define STREAMCHUNKHANDLER_H

#include <cstdint>

struct RzByteStream;

enum : std::uint32_t {
    fwID_RESET = 0x700,
    fwID_CREATEENTITY = 0x704,
    fwID_FREEZE = 0x706,
    fwID_RUN = 0x707,
    fwID_DISCARD = 0x70A,
    fwID_STARTSYSTEM = 0x70B,
    fwID_STOPSYSTEM = 0x70C,
    fwID_DELETEENTITY = 0x70D,
    fwID_DELETEALLENTITIES = 0x70E,
    fwID_UNLOADRESOURCE = 0x70F,
    fwID_WRITETEXDICTIONARY = 0x714,
    fwID_LOADRESOURCEFILE = 0x715,
    fwID_EMBEDDEDRESOURCE = 0x716,
    fwID_CUSTOMDATA = 0x719,
    fwID_SKIP = 0x7FF,
};

// Header of the chunk being handled.
struct StreamChunkHeader {
    std::uint32_t id;
    std::uint32_t size;
    std::uint32_t version;
};

class CStreamChunkHandler {
public:
    // The new handler becomes the current one.
    CStreamChunkHandler();
    CStreamChunkHandler(const CStreamChunkHandler &) = delete;
    CStreamChunkHandler &operator=(const CStreamChunkHandler &) = delete;
    // Clears the current handler when it is this one.
    virtual ~CStreamChunkHandler();

    // One operation per framework chunk kind; each reads the chunk's payload
    // (or nothing, for the kinds without one) from Stream().
    virtual void OnSkip() = 0;
    virtual void OnReset() = 0;
    virtual void OnCreateEntity() = 0;
    virtual void OnFreeze() = 0;
    virtual void OnRun() = 0;
    virtual void OnDiscard() = 0;
    virtual void OnStartSystem() = 0;
    virtual void OnStopSystem() = 0;
    virtual void OnDeleteEntity() = 0;
    virtual void OnDeleteAllEntities() = 0;
    virtual void OnUnloadResource() = 0;
    virtual void OnWriteTexDictionary() = 0;
    virtual void OnLoadResourceFile() = 0;
    virtual void OnEmbeddedResource() = 0;
    virtual void OnCustomData() = 0;

    RzByteStream *Stream() const { return stream_; }
    const StreamChunkHeader &Header() const { return header_; }
    // The payload of the current chunk read into a MemAlloc block (the caller
    // frees it), or null: empty payload, no memory, or a short stream (the
    // stream then ends). A payload longer than the bytes the stream can still
    // hold is refused without allocating.
    std::uint8_t *ReadPayload();
    // Skips n bytes of the current chunk; false when the stream ended.
    bool Skip(std::uint32_t n);

private:
    friend bool ReadLevelStream(RzByteStream *, void (*)(void *), void *, std::uint32_t);

    RzByteStream *stream_ = nullptr;
    StreamChunkHeader header_ = {0, 0, 0};
    std::uint32_t bytesLeft_ = 0;  // bytes the stream can still give
    bool failed_ = false;          // a read came short: the stream ends
};

// The current chunk handler, or null.
CStreamChunkHandler *CurrentStreamChunkHandler();

// Reads chunk headers until the stream ends (or a header cannot be read, or a
// handler's read came short) and hands framework chunks to the current
// handler; after each chunk the callback, if any, runs with its data. size is
// the number of bytes the stream holds (0xFFFFFFFF when unknown). False when
// there is no current handler.
bool ReadLevelStream(RzByteStream *stream, void (*callback)(void *), void *data, std::uint32_t size);
// Opens the file as a stream and reads it; false when there is no handler or
// the file does not open.
bool ReadStreamFile(const char *fileName, void (*callback)(void *), void *data);

#endif
