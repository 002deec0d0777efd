// Fuzz target: a level stream read by the framework's chunk handler on a
// started engine (fake driver, counting allocator). Every entity, handler and
// resource the input made is deleted afterwards.
#include <cstddef>
#include <cstdint>

#include "commandhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "listnode.h"
#include "message.h"
#include "plcore/baerr.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "rztestsupport.h"
#include "streamchunkhandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool started = [] {
        rztest::EngineOptions options;
        options.memoryFiles = true;
        return rztest::StartEngine(options) && StartFramework();
    }();
    if (!started || size > 0xFFFFFFFFu) {
        return 0;
    }
    // The test support's records of allocations and file names would grow
    // without end over a run.
    rztest::Allocator().hints.clear();
    rztest::Files().probed.clear();
    rztest::Files().opened.clear();
    rztest::Files().written.clear();
    RzMemoryStreamResult memory = {const_cast<uint8_t *>(data), static_cast<RzUInt32>(size)};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (stream) {
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(size));
        RzByteStreamClose(stream, nullptr);
    }
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    FreeAllResources();
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    RzErrorInfo error;
    RzErrorTake(&error);
    return 0;
}
