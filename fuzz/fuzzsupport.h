// Support of the fuzz targets: an engine started once per process on the
// test support's counting allocator, fake driver and in-memory files; memory
// streams over an input; and a per-input scope that takes the pending error
// and stops the run when the input left engine blocks or pool entries
// behind (a reader that leaks on some input is a finding like a crash).
#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "rztypes.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

namespace rzfuzz {

// Boots, opens and starts an engine on the first call, running attach (may
// be null) between boot and open and then afterStart (may be null: opens
// what the target reads with, such as a library on top of the engine);
// later calls do nothing. Aborts when the engine does not start or
// afterStart returns false.
void StartEngine(void (*attach)(void), bool (*afterStart)(void) = nullptr);

// Attaches the world module and every plug-in with model data (animation,
// skinning, morphs, material effects, collision, level of detail, user
// data, visibility sets, lightmaps, patches, particle tanks; both keyframe
// schemes are registered once the engine runs), and installs
// a texture loader that makes an empty texture for every name, so readers
// of models reach every plug-in's stream reader and no file is opened.
void AttachModelPlugins();

// Opens the 2D toolkit once, on a camera of its own (after StartEngine).
void Open2dToolkit();

// A memory stream reading the input (the input is not copied). Aborts when
// no stream record is left.
RzByteStream *OpenInput(const std::uint8_t *data, std::size_t size);

// Reads a chunk header from the stream: its type and body length. false
// when fewer than 12 bytes are left.
bool ReadHeader(RzByteStream *stream, RzUInt32 *type, RzUInt32 *length);

// Per input: clears the test support's records of allocation hints and of
// file names probed, opened and written (they would grow without end over a
// run) and notes the live engine blocks and pool entries at the start; at
// the end takes the pending error and aborts with a message when more are
// live than at the start.
class InputScope {
public:
    InputScope();
    ~InputScope();
    InputScope(const InputScope &) = delete;
    InputScope &operator=(const InputScope &) = delete;

private:
    long live_;
    std::map<RzMemoryHint, long> hints_;  // live blocks by hint at the start
};

// Writes the input as "settings.cfg" in a private directory of the process
// (made and entered on the first call, removed when the run ends), so the
// settings readers, which take the file of the current directory, read it.
// Aborts when the file cannot be written.
void WriteSettingsInput(const std::uint8_t *data, std::size_t size);

// The frame of a model target: on the engine with the model plug-ins, opens
// a stream over the input and, when it starts with a chunk header, calls
// read(stream, type, length) with the header's type and body length, which
// reads what follows and destroys what it made.
template <typename Read>
int ReadChunkInput(const std::uint8_t *data, std::size_t size, Read read) {
    StartEngine(AttachModelPlugins);
    InputScope scope;
    RzByteStream *stream = OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    if (ReadHeader(stream, &type, &length)) {
        read(stream, type, length);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}

// The whole of a model target that reads one object. A chunk of the
// object's type is read as a body of the header's length; any other header
// is followed by a read that knows no length (the stream's end bounds it).
// Whatever was read is destroyed.
template <typename ReadBody, typename Read, typename Destroy>
int ReadObjectInput(const std::uint8_t *data, std::size_t size, RzUInt32 chunkType, ReadBody readBody, Read read,
                    Destroy destroy) {
    return ReadChunkInput(data, size, [&](RzByteStream *stream, RzUInt32 type, RzUInt32 length) {
        auto *object = type == chunkType ? readBody(stream, length) : read(stream);
        if (object != nullptr) {
            destroy(object);
        }
    });
}

}  // namespace rzfuzz

#endif
