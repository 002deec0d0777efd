// Level streams: chunk dispatch, entities, resources, the start and stop of
// the system, and broken or cut streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "eventhandler.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "resourcetypehandler.h"
#include "plcore/bamatrix.h"
#include "plcore/bastream.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;
using fwtest::PacketBuilder;

std::vector<std::string> log;

class StreamEntity : public CCommandHandler {
public:
    explicit StreamEntity(int value) : value_(value) { log.push_back("create " + std::to_string(value)); }
    ~StreamEntity() override { log.push_back("delete " + std::to_string(value_)); }

private:
    int value_;
};

CCommandHandler *CreateStreamEntity(const CCommandPacket &packet) {
    std::int32_t value = 0;
    CCommandPacketReader r(packet, "StreamEntity");
    if (!r.AtEnd()) {
        r.GetEntry().GetInt32(&value);
    }
    return new StreamEntity(value);
}
const CEntityClassRegistration registration("StreamEntity", CreateStreamEntity);

// A handler of type "TEST_GREEDY" that reads as much as it can (up to 1 KB),
// and of "TEST_LAZY" that reads one byte: streams must go on at the chunk's
// end either way.
class TestHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override {
        return std::string(type) == "TEST_GREEDY" || std::string(type) == "TEST_LAZY";
    }
    void *Load(const char *, const char *type, const char *, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override {
        std::uint8_t buffer[1024];
        const std::uint32_t want = std::string(type) == "TEST_LAZY" ? 1 : sizeof buffer;
        RzByteStreamRead(stream, buffer, want);
        *outSize = static_cast<std::int32_t>(size);
        return new int(1);
    }
    bool Unload(const char *, void *data) override {
        delete static_cast<int *>(data);
        return true;
    }
};
TestHandler testHandler;

std::vector<std::uint8_t> CreatePacket(std::int32_t id, std::int32_t value) {
    return PacketBuilder().Class("StreamEntity").Id(id).Int(0, value).End().Bytes();
}

void Read(const std::vector<std::uint8_t> &bytes) {
    fwtest::ReadLevelBytes(bytes);  // false: out of memory in a sweep
}

class StartRecorder : public CEventHandler {
public:
    StartRecorder() {
        start.Register("iMsgStartSystem", nullptr);
        Link(start, nullptr, 0x8000);
    }
    ~StartRecorder() override {
        Unlink(start);
        start.Unregister();
    }
    void OnMessage(const CMessage *) override { log.push_back("iMsgStartSystem"); }
    CMessageRef start;
};

class LevelStreamTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        FrameworkStartedTest::SetUp();
        log.clear();
        LevelTeardown = 0;
    }
};

TEST_F(LevelStreamTest, ContainerChunksDispatchTheirContents) {
    new StartRecorder();
    EnableTick(false);
    SetFrozenMode();
    const std::vector<std::uint8_t> inner = ChunkBuilder()
                                                .Chunk(0x704, CreatePacket(3, 30))
                                                .Text(0x719, "startsystem")  // wrong case: nothing
                                                .Get();
    const std::vector<std::uint8_t> bytes =
        ChunkBuilder().Chunk(0x701, inner).Chunk(0x10, {}).Chunk(0x704, CreatePacket(3, 31)).Get();
    Read(bytes);
    EXPECT_EQ(log, std::vector<std::string>({"create 30", "delete 30", "create 31"}));
    EXPECT_FALSE(TickEnabled());
    EXPECT_EQ(GameMode, GAME_MODE_FROZEN);

    Read(ChunkBuilder().Text(0x719, "StartSystem").Get());
    EXPECT_EQ(log.back(), "iMsgStartSystem");
    EXPECT_TRUE(TickEnabled());
    EXPECT_TRUE(RenderEnabled());
    EXPECT_EQ(GameMode, GAME_MODE_RUNNING);

    Read(ChunkBuilder().Header(0x70C, 0).Header(0x706, 0).Header(0x700, 0).Get());
    EXPECT_FALSE(TickEnabled());
    EXPECT_FALSE(RenderEnabled());
    EXPECT_EQ(GameMode, GAME_MODE_FROZEN);
    EXPECT_EQ(LevelTeardown, 1);

    // Delete by id, then delete all.
    Read(ChunkBuilder().Chunk(0x704, CreatePacket(4, 40)).Chunk(0x70D, CreatePacket(3, 0)).Get());
    EXPECT_EQ(FindEntityByInstanceId(3), nullptr);
    EXPECT_NE(FindEntityByInstanceId(4), nullptr);
    Read(ChunkBuilder().Header(0x70E, 0).Get());
    EXPECT_EQ(CountRegisteredEntities(), 0u);
}

TEST_F(LevelStreamTest, EmbeddedResourcesEndAtTheirChunkEnd) {
    const std::vector<std::uint8_t> text = {'h', 'i'};
    const std::vector<std::uint8_t> bytes =
        ChunkBuilder()
            .Chunk(0x716, EmbeddedPayload("lazy", "id-lazy", "TEST_LAZY", {1, 2, 3, 4}, 5))
            .Chunk(0x716, EmbeddedPayload("greedy", "id-greedy", "TEST_GREEDY", {1, 2, 3, 4}, 3))
            .Chunk(0x716, EmbeddedPayload("none", "id-none", "NO_HANDLER", {9, 9}))
            .Chunk(0x716, EmbeddedPayload("BOOTPOINTS", "id-text", "TEXT", text))
            .Chunk(0x716, EmbeddedPayload("again", "id-text", "TEXT", {'x'}))  // id already loaded
            .Chunk(0x716, EmbeddedPayload("wave", "id-wave", "rzaID_WAVEDICT", {1}))  // sound off
            .Chunk(0x704, CreatePacket(9, 90))
            .Get();
    Read(bytes);
    std::int32_t size = 0;
    EXPECT_NE(FindResourceById("id-lazy", nullptr, &size, nullptr), nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_NE(FindResourceById("id-greedy", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("id-none", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("id-wave", nullptr, nullptr, nullptr), nullptr);
    const char *name = nullptr;
    const char *data = static_cast<const char *>(FindResourceById("id-text", nullptr, &size, &name));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(size)), "hi");
    EXPECT_STREQ(name, "BOOTPOINTS");
    EXPECT_EQ(log, std::vector<std::string>({"create 90"}));

    // Unloading by id frees the resource.
    Read(ChunkBuilder().Text(0x70F, "id-lazy").Get());
    EXPECT_EQ(FindResourceById("id-lazy", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(LevelStreamTest, BrokenPayloadsAreRefused) {
    // String block size past the chunk, a string without its NUL, a data size
    // past the chunk, an unterminated id to unload, a texture dictionary to
    // write to a file chosen by the level.
    std::vector<std::uint8_t> noNul = EmbeddedPayload("a", "b", "TEXT", {1});
    noNul[4 + 9] = 'x';  // the last empty string's NUL
    std::vector<std::uint8_t> bigN = EmbeddedPayload("a", "b", "TEXT", {1});
    bigN[0] = 0xFF;
    std::vector<std::uint8_t> bigM = EmbeddedPayload("a", "c", "TEXT", {1});
    bigM[bigM.size() - 4] = 0x7F;  // m's low byte: far past the chunk
    rztest::InstallMemoryFiles();
    Read(ChunkBuilder()
             .Chunk(0x716, noNul)
             .Chunk(0x716, bigN)
             .Chunk(0x716, bigM)
             .Chunk(0x70F, {'i', 'd'})
             .Text(0x714, "evil.txd")
             .Chunk(0x704, CreatePacket(5, 50))
             .Get());
    EXPECT_EQ(FirstResource(), nullptr);
    EXPECT_TRUE(rztest::Files().written.empty());
    EXPECT_EQ(log, std::vector<std::string>({"create 50"}));
}

TEST_F(LevelStreamTest, ResourceFilesLoadOnceAndLongNamesAreRefused) {
    rztest::InstallMemoryFiles();
    rztest::Files().files["LEVELS\\words.txt"] = {'w', 'o', 'r', 'd'};
    const std::string longName(300, 'n');
    auto fileChunk = [](const std::string &id, const std::string &file) {
        std::vector<std::uint8_t> payload;
        for (const std::string &s : {std::string("words"), id, std::string("rzID_TEXTFILE"), file,
                                     std::string("")}) {
            payload.insert(payload.end(), s.begin(), s.end());
            payload.push_back(0);
        }
        return payload;
    };
    Read(ChunkBuilder()
             .Chunk(0x715, fileChunk("w1", "LEVELS\\words.txt"))
             .Chunk(0x715, fileChunk("w1", "LEVELS\\words.txt"))
             .Chunk(0x715, fileChunk("w2", "LEVELS\\missing.txt"))
             .Chunk(0x715, fileChunk("w3", longName))
             .Get());
    const char *text = static_cast<const char *>(FindResourceById("w1", nullptr, nullptr, nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "word");
    EXPECT_EQ(FindResourceById("w2", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("w3", nullptr, nullptr, nullptr), nullptr);
    int count = 0;
    for (CResourceEntry *e = FirstResource(); e; e = e->next) {
        ++count;
    }
    EXPECT_EQ(count, 1);
}

// What a level asks for and the program does not have is said in the log,
// once, naming it: an entity class nobody registered, a resource an entity
// attaches that no chunk loaded, a resource file that is not there, a
// resource type nothing loads.
TEST_F(LevelStreamTest, WhatALevelNamesAndIsMissingIsLoggedByName) {
    rztest::InstallMemoryFiles();
    auto fileChunk = [](const char *id, const char *type, const char *file) {
        std::vector<std::uint8_t> payload;
        for (const std::string &s : {std::string("named"), std::string(id), std::string(type), std::string(file),
                                     std::string("")}) {
            payload.insert(payload.end(), s.begin(), s.end());
            payload.push_back(0);
        }
        return payload;
    };
    fwtest::LogCapture log;
    Read(ChunkBuilder()
             .Chunk(0x704, PacketBuilder().Class("CNoSuchClass").Id(9).End().Bytes())
             .Chunk(0x704, PacketBuilder().Class("CEntity").Id(10).Class("CSystemCommands").Text(0, "no-such-id").End().Bytes())
             .Chunk(0x715, fileChunk("f1", "rzID_TEXTFILE", "LEVELS\\nofile.txt"))
             .Chunk(0x716, EmbeddedPayload("odd", "o1", "NO_SUCH_TYPE", {1}))
             .Get());
    EXPECT_EQ(log.Containing("\"CNoSuchClass\"").size(), 1u);
    EXPECT_EQ(log.Containing("\"no-such-id\"").size(), 1u);
    EXPECT_EQ(log.Containing("LEVELS\\nofile.txt").size(), 1u);
    EXPECT_EQ(log.Containing("\"NO_SUCH_TYPE\"").size(), 1u);
    EXPECT_EQ(log.lines.size(), 4u);
}

// A system command padded with NULs to four bytes is the command; anything
// else after its NUL makes it no command.
TEST_F(LevelStreamTest, SystemCommandsMayBePaddedWithNuls) {
    auto padded = [](const char *text, std::vector<std::uint8_t> tail) {
        std::vector<std::uint8_t> payload(text, text + std::strlen(text) + 1);
        payload.insert(payload.end(), tail.begin(), tail.end());
        return payload;
    };
    EnableTick(false);
    Read(ChunkBuilder().Chunk(0x719, padded("StartSystem", {'x'})).Get());
    EXPECT_FALSE(TickEnabled());
    Read(ChunkBuilder().Chunk(0x719, padded("StartSystem", {0, 0, 0, 0})).Get());
    EXPECT_TRUE(TickEnabled());
}

// An entity whose packet carries id 0 is found by no id, but deleting every
// entity (a level's unload, the framework's stop) reaches it: nothing
// outlives the level.
TEST_F(LevelStreamTest, EntitiesOfId0AreDeletedWithTheRest) {
    Read(ChunkBuilder()
             .Chunk(0x704, PacketBuilder().Class("StreamEntity").Id(0).Int(0, 50).End().Bytes())
             .Chunk(0x704, PacketBuilder().Class("StreamEntity").Id(0).Int(0, 51).End().Bytes())
             .Get());
    EXPECT_EQ(log, std::vector<std::string>({"create 50", "create 51"}));
    EXPECT_EQ(FindEntityByInstanceId(0), nullptr);
    EXPECT_EQ(CountRegisteredEntities(), 0u);
    DeleteAllEntities();
    EXPECT_EQ(log.size(), 4u);
    EXPECT_NE(std::find(log.begin(), log.end(), "delete 50"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "delete 51"), log.end());
}

// A create-entity packet whose instance id cannot be read creates nothing
// and says so in one line naming its class: "no readable id" is not id 0,
// which a well-formed packet may carry (its entity is found by no id). The
// stream reads each payload into a block of exactly its size, so a read past
// a packet's end stops the test under ASan.
TEST_F(LevelStreamTest, APacketWithoutAReadableIdCreatesNothing) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> packet;
        int value;  // the entity's value; 0: nothing is created
        std::int32_t id;
    };
    const Case cases[] = {
        {"an entry of size 4 before the id",
         PacketBuilder().Class("StreamEntity").RawSize(4, 0).Id(7).Int(0, 60).End().Bytes(), 0, 0},
        {"an entry running past the packet",
         PacketBuilder().Class("StreamEntity").RawSize(0x1000, 0).Id(7).Int(0, 61).End().Bytes(), 0, 0},
        {"no id entry", PacketBuilder().Class("StreamEntity").Int(0, 62).End().Bytes(), 0, 0},
        {"a short id entry",
         PacketBuilder().Class("StreamEntity").Entry(0x40000000u, "\1\2", 2).Int(0, 63).End().Bytes(), 0, 0},
        {"id 7", CreatePacket(7, 64), 64, 7},
        {"id 0", CreatePacket(0, 65), 65, 0},
    };
    for (const Case &c : cases) {
        log.clear();
        {
            fwtest::LogCapture capture;
            Read(ChunkBuilder().Chunk(0x704, c.packet).Get());
            const std::vector<std::string> refused = capture.Containing("no readable instance id");
            if (c.value == 0) {
                EXPECT_TRUE(log.empty()) << c.name;
                EXPECT_EQ(capture.lines.size(), 1u) << c.name;
                EXPECT_EQ(refused.size(), 1u) << c.name;
                if (!refused.empty()) {
                    EXPECT_NE(refused[0].find("\"StreamEntity\""), std::string::npos) << c.name;
                }
            } else {
                EXPECT_EQ(log, std::vector<std::string>({"create " + std::to_string(c.value)})) << c.name;
                EXPECT_TRUE(capture.lines.empty()) << c.name;
            }
        }
        EXPECT_EQ(CountRegisteredEntities(), c.id != 0 ? 1u : 0u) << c.name;
        if (c.id != 0) {
            EXPECT_NE(FindEntityByInstanceId(c.id), nullptr) << c.name;
        }
        // Nothing unregistered was made either: deleting every entity
        // deletes only the one created.
        DeleteAllEntities();
        const std::vector<std::string> expected =
            c.value == 0 ? std::vector<std::string>()
                         : std::vector<std::string>({"create " + std::to_string(c.value),
                                                     "delete " + std::to_string(c.value)});
        EXPECT_EQ(log, expected) << c.name;
    }
}

// A stream with every kind of content.
std::vector<std::uint8_t> FullStream() {
    return ChunkBuilder()
        .Chunk(0x7FF, {1, 2, 3})
        .Chunk(0x716, EmbeddedPayload("t", "id-t", "TEXT", {'a', 'b'}, 2))
        .Chunk(0x716, EmbeddedPayload("f", "id-f", "rzID_TEXTFILE", {'c'}))
        .Chunk(0x701, ChunkBuilder().Chunk(0x704, CreatePacket(1, 10)).Chunk(0x704, CreatePacket(2, 20)).Get())
        .Chunk(0x704, CreatePacket(1, 11))
        .Chunk(0x70D, CreatePacket(2, 0))
        .Text(0x70F, "id-f")
        .Chunk(0x70A, {7, 7})
        .Text(0x719, "StartSystem")
        .Get();
}

TEST_F(LevelStreamTest, AStreamCutAtAnyByteEndsCleanly) {
    const std::vector<std::uint8_t> full = FullStream();
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        const std::vector<std::uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
        Read(part);
        DeleteHandlersOfMessage(MsgFindEventHandler);
        DeleteAllEntities();
        FreeAllResources();
        ProcessDeferredListOps();
    }
    // The whole stream: the entity 1 replaced, 2 deleted, the text kept.
    log.clear();
    Read(full);
    EXPECT_EQ(log, std::vector<std::string>({"create 10", "create 20", "delete 10", "create 11", "delete 20"}));
    EXPECT_NE(FindResourceById("id-t", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("id-f", nullptr, nullptr, nullptr), nullptr);
}

TEST_F(LevelStreamTest, OutOfMemoryAtAnyAllocationLeavesNothingBehind) {
    const std::vector<std::uint8_t> full = FullStream();
    fwtest::OutOfMemorySweep([&] {
        Read(full);
        const bool ok = FindResourceById("id-t", nullptr, nullptr, nullptr) && FindEntityByInstanceId(1);
        DeleteHandlersOfMessage(MsgFindEventHandler);
        DeleteAllEntities();
        FreeAllResources();
        return ok;
    });
}

// Boot points: a "TEXT" resource (no NUL of its own) of records; each sends
// its event with its matrix.
class BootListener : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (onEvent) {
            onEvent();
            return;
        }
        const RzAffineMatrix *m = static_cast<const RzAffineMatrix *>(data);
        positions.push_back(m->pos.x);
    }
    std::vector<float> positions;
    std::function<void()> onEvent;
};

TEST_F(LevelStreamTest, EventTesterSendsItsEvent) {
    BootListener listener;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&listener, &id, "Tested");
    const std::vector<std::uint8_t> packet = PacketBuilder()
                                                 .Class("EventTester")
                                                 .Id(77)
                                                 .Class("EventTester")
                                                 .Text(0, "Tested")
                                                 .Int(1, 1)
                                                 .End()
                                                 .Bytes();
    int calls = 0;
    listener.onEvent = [&] { ++calls; };
    Read(ChunkBuilder().Chunk(0x704, packet).Get());
    EXPECT_EQ(calls, 1);
    EXPECT_NE(FindEntityByInstanceId(77), nullptr);  // without a clump all the same
    UnsubscribeGameEvent(&listener, &id);
    ProcessDeferredListOps();
}

TEST_F(LevelStreamTest, BootPointsSendTheirEvents) {
    // The reading ends at a record without its third word after the matrix.
    const std::string text =
        "first 1 0 0 0 1 0 0 0 1 5 6 7 x EvBoot a b\n"
        "second 1 0 0 0 1 0 0 0 1 8 9 10 x EvBoot a b\n"
        "short 1 0 0 0 1 0 0 0 1 11 12 13 x EvBoot";
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("BOOTPOINTS", "bp", "TEXT",
                                           std::vector<std::uint8_t>(text.begin(), text.end())))
             .Get());
    BootListener listener;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&listener, &id, "EvBoot");
    ReadBootPoints();
    EXPECT_EQ(listener.positions, std::vector<float>({5.0f, 8.0f}));
    UnsubscribeGameEvent(&listener, &id);
    ProcessDeferredListOps();
}

} // namespace
