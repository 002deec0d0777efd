#include "fwtestfixture.h"

#include "commandhandler.h"
#include "fwmath.h"
#include "gameevents.h"
#include "message.h"

namespace fwtest {

void FrameworkTest::SetUp() {
    rztest::EngineTest::SetUp();
    memLiveAtStart_ = MemLiveBlocks;
    ASSERT_TRUE(StartMessageSystem(0, 0));
}

void FrameworkTest::TearDown() {
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    DestroyGameEventNodePool();
    StopMessageSystem();
    EXPECT_EQ(MemLiveBlocks, memLiveAtStart_) << "MemAlloc blocks still allocated";
    rztest::EngineTest::TearDown();
}

void PacketBuilder::Put32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

PacketBuilder &PacketBuilder::Entry(std::uint32_t word, const void *data, std::size_t size) {
    Put32(static_cast<std::uint32_t>(size + 8));
    Put32(word);
    const std::uint8_t *p = static_cast<const std::uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

PacketBuilder &PacketBuilder::Class(const char *name) { return Text(0x80000000u, name); }

PacketBuilder &PacketBuilder::Id(std::int32_t id) { return Int(0x40000000u, id); }

PacketBuilder &PacketBuilder::Int(std::uint32_t word, std::int32_t value) {
    std::uint8_t data[4];
    for (int i = 0; i < 4; ++i) {
        data[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    return Entry(word, data, 4);
}

PacketBuilder &PacketBuilder::Text(std::uint32_t word, const char *text) {
    return Entry(word, text, std::string(text).size() + 1);
}

PacketBuilder &PacketBuilder::RawSize(std::uint32_t sizeWord, std::uint32_t word) {
    Put32(sizeWord);
    Put32(word);
    return *this;
}

PacketBuilder &PacketBuilder::End() {
    Put32(0);
    return *this;
}

namespace {
long gateCalls = 0;
long gateFailAt = -1;
bool Gate(std::size_t) {
    rztest::CountingAllocator &a = rztest::Allocator();
    // One numbering for both allocators: the engine table counts its own calls
    // in totalCalls; MemAlloc calls are added to the same count.
    const long call = a.totalCalls++;
    (void)gateCalls;
    return !(gateFailAt >= 0 && call == gateFailAt);
}
} // namespace

int OutOfMemorySweep(const std::function<bool()> &body) {
    rztest::CountingAllocator &a = rztest::Allocator();
    int runs = 0;
    for (long n = 0;; ++n) {
        const long base = a.totalCalls;
        a.failAt = base + n;
        gateFailAt = base + n;
        MemAllocGate = Gate;
        const bool ok = body();
        MemAllocGate = nullptr;
        const bool reached = a.totalCalls > base + n;
        a.failAt = -1;
        gateFailAt = -1;
        ++runs;
        if (!reached) {
            EXPECT_TRUE(ok) << "run without an injected failure failed (N = " << n << ")";
            break;
        }
        if (n > 100000) {
            ADD_FAILURE() << "sweep did not end";
            break;
        }
    }
    return runs;
}

} // namespace fwtest
