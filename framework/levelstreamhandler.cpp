#include "levelstreamhandler.h"

#include <cstring>
#include <new>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "message.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "resourcetypehandler.h"

std::uint8_t LevelTeardown = 0;

namespace {

// Splits count NUL-terminated strings off the front of [p, p + n); false when
// one of them has no NUL inside the block.
bool SplitStrings(const std::uint8_t *p, std::uint32_t n, const char **out, int count) {
    std::uint32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const void *nul = at < n ? std::memchr(p + at, 0, n - at) : nullptr;
        if (!nul) {
            return false;
        }
        out[i] = reinterpret_cast<const char *>(p + at);
        at = static_cast<std::uint32_t>(static_cast<const std::uint8_t *>(nul) - p) + 1;
    }
    return true;
}

// The payload as one NUL-terminated text (the NUL inside it), or null.
const char *PayloadText(const std::uint8_t *block, std::uint32_t size) {
    const char *text = nullptr;
    return block && SplitStrings(block, size, &text, 1) ? text : nullptr;
}

} // namespace

CLevelStreamHandler *CLevelStreamHandler::Create() {
    CLevelStreamHandler *handler = new (std::nothrow) CLevelStreamHandler();
    return handler;
}

CLevelStreamHandler::CLevelStreamHandler() {
    msgStartSystem_.Register("iMsgStartSystem", nullptr);
    msgStopSystem_.Register("iMsgStopSystem", nullptr);
}

CLevelStreamHandler::~CLevelStreamHandler() {
    msgStartSystem_.Unregister();
    msgStopSystem_.Unregister();
}

void CLevelStreamHandler::OnSkip() { MemFree(ReadPayload()); }

void CLevelStreamHandler::OnReset() { LevelTeardown = 1; }

void CLevelStreamHandler::OnCreateEntity() {
    std::uint8_t *block = ReadPayload();
    if (!block) {
        return;
    }
    const CCommandPacket packet(block, Header().size);
    const char *className = packet.GetClassName();
    std::int32_t id = 0;
    if (!packet.FindInstanceId(&id)) {
        // Not id 0 (which a well-formed packet may carry): a packet whose id
        // cannot be read is broken, and its entity would be one that no id
        // finds. Nothing is created.
        LogPrintf(LOG_WARNING, "level stream: entity \"%s\" not created: its packet has no readable instance id",
                  className ? className : "");
        MemFree(block);
        return;
    }
    delete FindEntityByInstanceId(id);
    if (!CEntityFactory::Find(className)) {
        LogPrintf(LOG_WARNING, "level stream: no entity class \"%s\" (instance %d)", className ? className : "",
                  static_cast<int>(id));
    } else if (CCommandHandler *entity = CEntityFactory::Create(className, packet)) {
        // A class that makes no object says why itself.
        entity->RegisterInstanceId(id);
    }
    MemFree(block);
}

void CLevelStreamHandler::OnFreeze() { SetFrozenMode(); }

void CLevelStreamHandler::OnRun() { SetRunningMode(); }

void CLevelStreamHandler::OnDiscard() { MemFree(ReadPayload()); }

void CLevelStreamHandler::StartSystem() {
    BroadcastIfRegistered(msgStartSystem_, nullptr);
    EnableRender(true);
    EnableTick(true);
    OnLevelStarted();
}

void CLevelStreamHandler::StopSystem() {
    BroadcastIfRegistered(msgStopSystem_, nullptr);
    EnableRender(false);
    EnableTick(false);
}

void CLevelStreamHandler::OnStartSystem() { StartSystem(); }

void CLevelStreamHandler::OnStopSystem() { StopSystem(); }

void CLevelStreamHandler::OnDeleteEntity() {
    std::uint8_t *block = ReadPayload();
    if (!block) {
        return;
    }
    const std::int32_t id = CCommandPacket(block, Header().size).GetInstanceId();
    MemFree(block);
    CCommandHandler *entity = FindEntityByInstanceId(id);
    UnregisterInstanceId(id);
    delete entity;
}

void CLevelStreamHandler::OnDeleteAllEntities() {
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    OnLevelUnload();
}

void CLevelStreamHandler::OnUnloadResource() {
    std::uint8_t *block = ReadPayload();
    const char *id = PayloadText(block, Header().size);
    if (id) {
        void *data = FindResourceById(id, nullptr, nullptr, nullptr);
        if (data) {
            FreeResource(data);
        }
    }
    MemFree(block);
}

void CLevelStreamHandler::OnWriteTexDictionary() {
    // Level data must not choose files to write: the chunk is read and
    // dropped.
    MemFree(ReadPayload());
}

void CLevelStreamHandler::OnLoadResourceFile() {
    std::uint8_t *block = ReadPayload();
    const char *s[5];
    if (block && SplitStrings(block, Header().size, s, 5) &&
        !FindResourceById(s[1], nullptr, nullptr, nullptr)) {
        LoadResourceFromFile(s[0], s[1], s[2], s[3], s[4]);
    }
    MemFree(block);
}

void CLevelStreamHandler::OnEmbeddedResource() {
    // The whole chunk is read first, so the resource's handler reads from its
    // own bytes only and the stream goes on at the chunk's end whatever the
    // handler read.
    std::uint8_t *block = ReadPayload();
    const std::uint32_t size = Header().size;
    if (!block) {
        return;
    }
    const char *s[5];
    const std::uint32_t n = size >= 4 ? RzLoadLE32(block) : 0;
    if (size < 8 || n > size - 8 || !SplitStrings(block + 4, n, s, 5)) {
        MemFree(block);
        return;
    }
    const std::uint32_t m = RzLoadLE32(block + 4 + n);
    if (m > size - 8 - n) {
        MemFree(block);
        return;
    }
    CResourceTypeHandler *handler = FindResourceTypeHandler(s[2]);
    const bool skipped = handler && !handler->Active();
    if (!skipped && !FindResourceById(s[1], nullptr, nullptr, nullptr)) {
        RzMemoryStreamResult bytes = {block + 8 + n, m};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &bytes);
        if (stream) {
            LoadEmbeddedResource(s[0], s[1], s[2], stream, m);
            RzByteStreamClose(stream, nullptr);
        }
    }
    MemFree(block);
}

void CLevelStreamHandler::OnCustomData() {
    std::uint8_t *block = ReadPayload();
    const std::uint32_t size = Header().size;
    // The command's text and its NUL, then only NULs (writers pad chunks to
    // four bytes).
    auto is = [&](const char *command) {
        const std::size_t length = std::strlen(command) + 1;
        if (!block || size < length || std::memcmp(block, command, length) != 0) {
            return false;
        }
        for (std::uint32_t i = static_cast<std::uint32_t>(length); i < size; ++i) {
            if (block[i] != 0) {
                return false;
            }
        }
        return true;
    };
    if (is("StartSystem")) {
        StartSystem();
        SetRunningMode();
    } else if (is("StopSystem")) {
        StopSystem();
    } else if (is("ResetSystem")) {
        LevelTeardown = 1;
    }
    MemFree(block);
}
