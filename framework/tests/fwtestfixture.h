// Test fixture for framework tests: a started engine on the counting
// allocator and fake driver, the message system started; at the end every
// handler and entity is deleted, the game-event registry and the message
// system are stopped, and nothing may be left allocated (engine blocks and
// MemAlloc blocks).
#ifndef FWTESTFIXTURE_H
#define FWTESTFIXTURE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fwlog.h"
#include "rztestsupport.h"

namespace fwtest {

// The log lines written while it lives (every level), in place of the
// system's place for them.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // The lines that contain the text.
    std::vector<std::string> Containing(const std::string &text) const;

    std::vector<std::string> lines;

private:
    LogCaptureFunc previous_;
    LogLevel previousLevel_;
};

class FrameworkTest : public rztest::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    long memLiveAtStart_ = 0;
};

// The same with the whole framework started (StartFramework); at the end every
// resource is freed and the framework stopped.
class FrameworkStartedTest : public rztest::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    long memLiveAtStart_ = 0;
};

// Builds engine chunk streams byte by byte.
class ChunkBuilder {
public:
    ChunkBuilder &Chunk(std::uint32_t id, const std::vector<std::uint8_t> &payload);
    // A header only, with the size it announces.
    ChunkBuilder &Header(std::uint32_t id, std::uint32_t size);
    ChunkBuilder &Text(std::uint32_t id, const char *text);  // payload: text and its NUL
    ChunkBuilder &Bytes(const std::vector<std::uint8_t> &bytes);
    const std::vector<std::uint8_t> &Get() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Payload of an embedded resource: string block (name, id, type, "", ""),
// the data, and extra trailing bytes.
std::vector<std::uint8_t> EmbeddedPayload(const char *name, const char *id, const char *type,
                                          const std::vector<std::uint8_t> &data, std::size_t trailing = 0);

// Builds command packets byte by byte.
class PacketBuilder {
public:
    // An entry with the given word and raw data.
    PacketBuilder &Entry(std::uint32_t word, const void *data, std::size_t size);
    PacketBuilder &Class(const char *name);
    PacketBuilder &Id(std::int32_t id);
    PacketBuilder &Int(std::uint32_t word, std::int32_t value);
    PacketBuilder &Float(std::uint32_t word, float value);
    PacketBuilder &Text(std::uint32_t word, const char *text);
    // An entry whose size word is written as given (for broken packets).
    PacketBuilder &RawSize(std::uint32_t sizeWord, std::uint32_t word);
    PacketBuilder &End();
    const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

private:
    void Put32(std::uint32_t v);
    std::vector<std::uint8_t> bytes_;
};

// Reads bytes as a level stream from memory and takes the engine's pending
// error. False when the stream could not be opened (out of memory in a
// sweep).
bool ReadLevelBytes(const std::vector<std::uint8_t> &bytes);

// Live subscriptions of the game event of that name, once the deferred
// unlinks are done.
int CountGameEventListeners(const char *eventName);

// A raster-create slot for the test driver: rasters of size 0 are made
// without pixels, as the device makes them.
RzBool CreateRasterLikeDevice(void *, void *raster, RzInt32);

// Out-of-memory sweep: runs body with the Nth allocation failing (engine and
// MemAlloc calls counted together), N = 0, 1, ... until a run completes with
// no injected failure. body answers true when it succeeded; a failed run must
// have failed cleanly, which the body checks itself. Returns the number of runs.
int OutOfMemorySweep(const std::function<bool()> &body);

} // namespace fwtest

#endif
