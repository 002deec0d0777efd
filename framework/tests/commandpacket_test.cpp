// Command packets and the reader of one class section.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "fwtestfixture.h"

namespace {

using fwtest::PacketBuilder;

// Commands a reader visits, as "word" or "word:int".
std::vector<std::uint32_t> Visit(const std::vector<std::uint8_t> &bytes, const char *className) {
    const CCommandPacket packet(bytes.data(), bytes.size());
    std::vector<std::uint32_t> words;
    for (CCommandPacketReader r(packet, className); !r.AtEnd(); r.Next()) {
        words.push_back(r.GetEntry().GetCommand());
    }
    return words;
}

TEST(CommandPacketReaderTest, VisitsTheSectionsOfItsClassInOrder) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char *className;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        // 0: two sections of one class with another between.
        {PacketBuilder().Class("A").Id(5).Int(1, 0).Class("B").Int(2, 0).Class("A").Int(3, 0).End().Bytes(), "A",
         {1, 3}},
        {PacketBuilder().Class("A").Id(5).Int(1, 0).Class("B").Int(2, 0).Class("A").Int(3, 0).End().Bytes(), "B",
         {2}},
        // 2: a command before the first marker is invisible.
        {PacketBuilder().Int(7, 0).Class("A").Int(1, 0).End().Bytes(), "A", {1}},
        // 3: id and skipped entries inside a section are passed over.
        {PacketBuilder().Class("A").Int(0x20000000u, 9).Int(4, 0).Id(3).Int(5, 0).End().Bytes(), "A", {4, 5}},
        // 4: no section of the class: at the end at once; case matters.
        {PacketBuilder().Class("A").Int(1, 0).End().Bytes(), "a", {}},
        // 5: a size below 8 ends the packet.
        {PacketBuilder().Class("A").Int(1, 0).RawSize(4, 2).Int(3, 0).End().Bytes(), "A", {1}},
        // 6: an entry running past the packet ends it.
        {PacketBuilder().Class("A").Int(1, 0).RawSize(400, 2).Bytes(), "A", {1}},
        // 7: no terminating entry: the end of the bytes ends it.
        {PacketBuilder().Class("A").Int(1, 0).Int(2, 0).Bytes(), "A", {1, 2}},
        // 8: a marker whose name has no NUL selects nothing.
        {PacketBuilder().Entry(0x80000000u, "A", 1).Int(1, 0).Class("A").Int(2, 0).End().Bytes(), "A", {2}},
        // 9: empty packet.
        {{}, "A", {}},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(Visit(cases[i].bytes, cases[i].className), cases[i].words) << "row " << i;
    }
}

// A field table sets each member from its command, as its row says; a
// command outside the table is left to the caller.
TEST(CommandFieldTest, RowsSetTheirMembers) {
    struct Object {
        std::int32_t count = -1;
        std::int32_t on = -1;
        std::uint32_t colour = 0;
        float distance = -1.0f;
    };
    static const CommandField<Object> fields[] = {
        Int32Field(0, &Object::count),
        FlagField(1, &Object::on),
        UInt32Field(2, &Object::colour),
        FloatField(3, &Object::distance, 10.0f),
    };
    const std::vector<std::uint8_t> bytes = PacketBuilder()
                                                .Class("A")
                                                .Int(0, -7)
                                                .Int(1, 5)
                                                .Int(2, static_cast<std::int32_t>(0xFF102030u))
                                                .Float(3, 2.5f)
                                                .Int(9, 1)
                                                .End()
                                                .Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    Object object;
    std::vector<std::uint32_t> outside;
    for (CCommandPacketReader r(packet, "A"); !r.AtEnd(); r.Next()) {
        if (!ApplyCommandField(r.GetEntry(), fields, &object)) {
            outside.push_back(r.GetEntry().GetCommand());
        }
    }
    EXPECT_EQ(object.count, -7);
    EXPECT_EQ(object.on, 1);
    EXPECT_EQ(object.colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(object.distance, 25.0f);
    EXPECT_EQ(outside, std::vector<std::uint32_t>{9});
}

TEST(CommandPacketTest, ClassNameAndInstanceIdAreCheckedAgainstThePacket) {
    const std::vector<std::uint8_t> good = PacketBuilder().Class("hero").Int(1, 0).Id(42).End().Bytes();
    const CCommandPacket packet(good.data(), good.size());
    EXPECT_STREQ(packet.GetClassName(), "hero");
    EXPECT_EQ(packet.GetInstanceId(), 42);

    // No instance-id entry: the scan stops at the end and answers 0.
    const std::vector<std::uint8_t> noId = PacketBuilder().Class("hero").Int(1, 0).End().Bytes();
    EXPECT_EQ(CCommandPacket(noId.data(), noId.size()).GetInstanceId(), 0);
    // An id entry cut short, and one past a broken entry, are not read.
    const std::vector<std::uint8_t> shortId = PacketBuilder().Class("x").Entry(0x40000000u, "\1\2", 2).End().Bytes();
    EXPECT_EQ(CCommandPacket(shortId.data(), shortId.size()).GetInstanceId(), 0);
    const std::vector<std::uint8_t> hidden = PacketBuilder().Class("x").RawSize(3, 0).Id(9).Bytes();
    EXPECT_EQ(CCommandPacket(hidden.data(), hidden.size()).GetInstanceId(), 0);
    // A first entry without a NUL has no class name.
    const std::vector<std::uint8_t> noNul = PacketBuilder().Entry(0x80000000u, "hero", 4).End().Bytes();
    EXPECT_EQ(CCommandPacket(noNul.data(), noNul.size()).GetClassName(), nullptr);
    EXPECT_EQ(CCommandPacket(nullptr, 10).GetClassName(), nullptr);
}

// "No readable id" is told from id 0. Each packet, and every prefix of it,
// is read from a heap block of exactly its size: under ASan a read past the
// packet's end stops the test.
TEST(CommandPacketTest, AnIdThatCannotBeReadIsToldFromId0) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> packet;
        bool readable;
        std::int32_t id;
    };
    const Case cases[] = {
        {"an entry of size 4 before the id", PacketBuilder().Class("x").RawSize(4, 0).Id(7).End().Bytes(), false, 0},
        {"an entry running past the packet", PacketBuilder().Class("x").RawSize(0x1000, 0).Id(7).End().Bytes(), false,
         0},
        {"an id entry running past the packet", PacketBuilder().Class("x").RawSize(13, 0x40000000u).Bytes(), false, 0},
        {"no id entry", PacketBuilder().Class("x").Int(1, 5).End().Bytes(), false, 0},
        {"a short id entry", PacketBuilder().Class("x").Entry(0x40000000u, "\1\2", 2).Id(7).End().Bytes(), false, 0},
        {"the terminating entry before the id", PacketBuilder().Class("x").End().Id(7).Bytes(), false, 0},
        {"id 7", PacketBuilder().Class("x").Int(1, 5).Id(7).End().Bytes(), true, 7},
        {"id 0", PacketBuilder().Class("x").Id(0).End().Bytes(), true, 0},
        {"a long id entry", PacketBuilder().Class("x").Entry(0x40000000u, "\11\0\0\0\1", 5).End().Bytes(), true,
         9},
    };
    for (const Case &c : cases) {
        for (std::size_t size = 0; size <= c.packet.size(); ++size) {
            std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size > 0 ? size : 1]);
            std::copy(c.packet.begin(), c.packet.begin() + static_cast<std::ptrdiff_t>(size), block.get());
            const CCommandPacket packet(block.get(), size);
            std::int32_t id = -1;
            const bool readable = packet.FindInstanceId(&id);
            packet.GetClassName();
            for (CCommandPacketReader r(packet, "x"); !r.AtEnd(); r.Next()) {
                r.GetEntry().GetString();
            }
            if (size < c.packet.size()) {
                continue;  // a cut packet: only that nothing past it is read
            }
            EXPECT_EQ(readable, c.readable) << c.name;
            EXPECT_EQ(id, c.readable ? c.id : -1) << c.name;  // left alone when unreadable
            EXPECT_EQ(packet.GetInstanceId(), c.id) << c.name;
        }
    }
}

TEST(CommandEntryTest, ValuesAreReadWithinTheEntry) {
    const float f = 1.1f;  // no zero byte in its pattern
    std::vector<std::uint8_t> bytes = PacketBuilder().Class("A").Entry(1, &f, 4).Int(2, -7).End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CCommandPacketReader r(packet, "A");
    float value = 0;
    std::int32_t i = 0;
    EXPECT_TRUE(r.GetEntry().GetFloat(&value));
    EXPECT_EQ(value, 1.1f);
    EXPECT_FALSE(r.GetEntry().GetFloat(&value, 1));
    EXPECT_EQ(r.GetEntry().GetString(), nullptr);  // no NUL among its bytes
    r.Next();
    EXPECT_TRUE(r.GetEntry().GetInt32(&i));
    EXPECT_EQ(i, -7);
    r.Next();
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.GetEntry().GetInt32(&i));
    r.Next();
    EXPECT_TRUE(r.AtEnd());
}

} // namespace
