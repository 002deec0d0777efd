// Fuzz target: a level stream read by the framework's chunk handler on an
// engine with the framework started once, with every game class and
// resource handler linked. Every entity, handler and resource the input
// made is deleted afterwards, with the dictionaries its level resources
// left for the level's end.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "gameevents.h"
#include "leveltexturedictionaries.h"
#include "listnode.h"
#include "message.h"
#include "resourcelist.h"
#include "streamchunkhandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, StartFramework);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(size));
    RzByteStreamClose(stream, nullptr);
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    FreeAllResources();
    DeleteLevelTextureDictionaries();
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    return 0;
}
