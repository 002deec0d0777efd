// Extension registries: offsets, constructor roll-back, handlers, refusal
// while an engine is open and reset at shut-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "badevice.h"
#include "rztestsupport.h"

namespace {

// Only its size matters here: the registry places extension data directly after these fixed
// fields.
struct Thing {
    void *fixedA;
    RzInt32 fixedB;
};

// A global that outlives each test, so what one test registers must be removed at engine shut-down
// or the next test would see wrong offsets. The tear-down checks this.
RzExtensionRegistry thingRegistry = RZ_EXTENSION_REGISTRY_INIT(sizeof(Thing));

std::vector<std::string> registryCalls;
// Id of the constructor that should fail; -1 matches none.
RzInt32 failingConstructor = -1;

// Logs before it checks for failure, so a failing constructor still appears in the call list. On
// success it stores its id times 100, for example 200 for id 2.
template <int Id>
void *Construct(void *object, RzInt32 offset, RzInt32) {
    registryCalls.push_back("c" + std::to_string(Id));
    if (Id == failingConstructor) {
        return nullptr;
    }
    *RZ_EXT_DATA(object, offset, RzInt32) = Id * 100;
    return object;
}

template <int Id>
void *Destruct(void *object, RzInt32, RzInt32) {
    registryCalls.push_back("d" + std::to_string(Id));
    return object;
}

// Adds 1 to the value, so a copy made by this callback can be told from a plain memory copy: 100
// arrives as 101.
template <int Id>
void *Copy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    registryCalls.push_back("k" + std::to_string(Id));
    *RZ_EXT_DATA(dst, offset, RzInt32) = *RZ_EXT_DATA(const_cast<void *>(src), offset, RzInt32) + 1;
    return dst;
}

// Accepts a single value of the extra argument, which shows that the argument is passed through to
// the handler.
RzBool RightsOk(void *, RzInt32, RzInt32, RzUInt32 extra) { return extra == 42; }

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        registryCalls.clear();
        failingConstructor = -1;
        rztest::ResetAllocator();
        rztest::InstallFakeDriver();
    }
    void TearDown() override {
        // The engine must be stopped before the two checks, because shut-down is what resets the
        // registry and frees its entries.
        rztest::StopEngine();
        EXPECT_EQ(thingRegistry.currentSize, thingRegistry.baseSize);
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
    }
    // Registration happens in the callback because it needs a booted engine that is not yet open.
    // The sizes 5, 4 and 4 each take 8 bytes, giving offsets of 0, 8 and 16 past the base and 24
    // bytes in all. The third extension has no copy callback.
    bool Boot(RzUInt32 flags = 0) {
        return rztest::StartEngine(rztest::EngineOptions{flags, 0, true, false}, [] {
            ASSERT_EQ(RzExtensionRegistryAdd(&thingRegistry, 5, 0x901, Construct<1>, Destruct<1>, Copy<1>),
                      thingRegistry.baseSize);
            ASSERT_EQ(RzExtensionRegistryAdd(&thingRegistry, 4, 0x902, Construct<2>, Destruct<2>, Copy<2>),
                      thingRegistry.baseSize + 8);
            ASSERT_EQ(RzExtensionRegistryAdd(&thingRegistry, 4, 0x903, Construct<3>, Destruct<3>, nullptr),
                      thingRegistry.baseSize + 16);
        });
    }
};

TEST_F(Registry, OffsetsFollowRegistrationOrder) {
    // The expected offsets assume that the first extension starts directly at the base size,
    // without padding in front of it.
    ASSERT_EQ(thingRegistry.baseSize % static_cast<RzInt32>(sizeof(void *)), 0);
    ASSERT_TRUE(Boot());
    EXPECT_EQ(thingRegistry.currentSize, thingRegistry.baseSize + 24);
    EXPECT_EQ(RzExtensionRegistryOffset(&thingRegistry, 0x902), thingRegistry.baseSize + 8);
    EXPECT_EQ(RzExtensionRegistryOffset(&thingRegistry, 0x999), -1);
}

TEST_F(Registry, ConstructDestructAndCopyRunInOrder) {
    ASSERT_TRUE(Boot());
    // Raw byte buffers stand in for objects. They must be currentSize long, not sizeof(Thing), or
    // the callbacks would write past the end.
    std::vector<RzUInt8> a(static_cast<std::size_t>(thingRegistry.currentSize));
    std::vector<RzUInt8> b(a.size());
    ASSERT_EQ(RzExtensionRegistryConstruct(&thingRegistry, a.data()), &thingRegistry);
    EXPECT_EQ(*RZ_EXT_DATA(a.data(), RzExtensionRegistryOffset(&thingRegistry, 0x902), RzInt32), 200);
    RzExtensionRegistryCopy(&thingRegistry, b.data(), a.data());
    EXPECT_EQ(*RZ_EXT_DATA(b.data(), RzExtensionRegistryOffset(&thingRegistry, 0x901), RzInt32), 101);
    RzExtensionRegistryDestruct(&thingRegistry, a.data());
    // Construction and copying follow registration order and destruction runs backwards. There is
    // no "k3", as a null copy callback is skipped.
    const std::vector<std::string> expected = {"c1", "c2", "c3", "k1", "k2", "d3", "d2", "d1"};
    EXPECT_EQ(registryCalls, expected);
}

TEST_F(Registry, FailedConstructorRollsBack) {
    ASSERT_TRUE(Boot());
    failingConstructor = 2;
    std::vector<RzUInt8> a(static_cast<std::size_t>(thingRegistry.currentSize));
    // The second constructor returns null, so the third never runs and only the first is
    // destructed. The failed one gets no destructor call and must clean up after itself.
    EXPECT_EQ(RzExtensionRegistryConstruct(&thingRegistry, a.data()), nullptr);
    const std::vector<std::string> expected = {"c1", "c2", "d1"};
    EXPECT_EQ(registryCalls, expected);
}

TEST_F(Registry, DuplicatesAndRegistrationWhileOpen) {
    ASSERT_TRUE(Boot());
    // While an engine is open nothing registers.
    EXPECT_EQ(RzExtensionRegistryAdd(&thingRegistry, 4, 0x904, nullptr, nullptr, nullptr), -1);
    RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(static_cast<RzUInt32>(error.code), 0x80000017u);
    // Engine-level extensions obey the same rule. The error is then taken so that it does not stay
    // pending.
    EXPECT_EQ(RzEngineAddExtension(4, 0x904, nullptr, nullptr), -1);
    rztest::TakeError();
    ASSERT_TRUE(RzEngineStopDevice());
    ASSERT_TRUE(RzEngineCloseDevice());
    // Closed again: registration works; a duplicate id keeps its offset when
    // the size matches and is refused when it does not.
    const RzInt32 first = RzExtensionRegistryOffset(&thingRegistry, 0x901);
    EXPECT_EQ(RzExtensionRegistryAdd(&thingRegistry, 5, 0x901, nullptr, nullptr, nullptr), first);
    // Size 12 does not fit the slot registered with size 5. Neither this refusal nor the accepted
    // duplicate changes the total size.
    EXPECT_EQ(RzExtensionRegistryAdd(&thingRegistry, 12, 0x901, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(thingRegistry.currentSize, thingRegistry.baseSize + 24);
    EXPECT_TRUE(RzEngineShutDown());
}

TEST_F(Registry, HandlersNeedARegisteredId) {
    ASSERT_TRUE(Boot());
    std::vector<RzUInt8> a(static_cast<std::size_t>(thingRegistry.currentSize));
    // Null means "not granted" for three different reasons: no handler, a handler that says no, or
    // an unknown id. A granted right returns the registry itself.
    EXPECT_EQ(RzExtensionRegistryInvokeRights(&thingRegistry, 0x902, a.data(), 42), nullptr) << "no handler yet";
    EXPECT_EQ(RzExtensionRegistrySetRightsHandler(&thingRegistry, 0x999, RightsOk), -1);
    EXPECT_EQ(RzExtensionRegistrySetRightsHandler(&thingRegistry, 0x902, RightsOk), thingRegistry.baseSize + 8);
    EXPECT_EQ(RzExtensionRegistryInvokeRights(&thingRegistry, 0x902, a.data(), 42), &thingRegistry);
    EXPECT_EQ(RzExtensionRegistryInvokeRights(&thingRegistry, 0x902, a.data(), 7), nullptr);
    EXPECT_EQ(RzExtensionRegistryInvokeRights(&thingRegistry, 0x999, a.data(), 42), nullptr);
    // Null handlers are accepted for a registered id. The returned offset shows that the id was
    // found, while an unknown id gives -1.
    EXPECT_EQ(RzExtensionRegistrySetStreamHandlers(&thingRegistry, 0x903, nullptr, nullptr, nullptr),
              thingRegistry.baseSize + 16);
    EXPECT_EQ(RzExtensionRegistrySetAlwaysHandler(&thingRegistry, 0x998, nullptr), -1);
}

TEST_F(Registry, ResetAtShutDownInBothAllocationModes) {
    // Both flag values must end with an empty list, the base size and no live blocks.
    for (RzUInt32 flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        ASSERT_TRUE(Boot(flags));
        rztest::StopEngine();
        EXPECT_EQ(thingRegistry.currentSize, thingRegistry.baseSize);
        EXPECT_EQ(thingRegistry.first, nullptr);
        EXPECT_EQ(rztest::Allocator().liveBlocks, 0);
    }
    // Before boot nothing registers, without an error.
    EXPECT_EQ(RzExtensionRegistryAdd(&thingRegistry, 4, 0x905, nullptr, nullptr, nullptr), -1);
}

// Engine-level extensions are the modules' open and close callbacks.
RzInt32 engineOffset = -1;
// Writes into the engine instance at the offset it is handed; the test reads the 77 back through
// the offset that registration returned.
void *EngineOpen(void *context, RzInt32 offset, RzInt32) {
    registryCalls.push_back("open");
    *RZ_EXT_DATA(context, offset, RzInt32) = 77;
    return context;
}
void *EngineClose(void *context, RzInt32, RzInt32) {
    registryCalls.push_back("close");
    return context;
}
void *EngineOpenFails(void *, RzInt32, RzInt32) {
    registryCalls.push_back("fail");
    return nullptr;
}

TEST_F(Registry, EngineExtensionsOpenAtStartAndRollBack) {
    ASSERT_TRUE(rztest::StartEngine(rztest::EngineOptions(), [] {
        engineOffset = RzEngineAddExtension(sizeof(RzInt32), 0x950, EngineOpen, EngineClose);
    }));
    // Extension data lies behind the engine's own context, so a smaller offset would overwrite it.
    ASSERT_GE(engineOffset, static_cast<RzInt32>(sizeof(RzEngineContext)));
    EXPECT_EQ(RzEngineExtensionOffset(0x950), engineOffset);
    EXPECT_EQ(*RZ_ENGINE_DATA(engineOffset, RzInt32), 77);
    rztest::StopEngine();
    EXPECT_EQ(registryCalls, (std::vector<std::string>{"open", "close"}));

    registryCalls.clear();
    // The same id can be registered again because the earlier shut-down emptied the registry. The
    // second extension fails to open, so its own close is not called, but the first one, already
    // open, is closed.
    EXPECT_FALSE(rztest::StartEngine(rztest::EngineOptions(), [] {
        RzEngineAddExtension(sizeof(RzInt32), 0x950, EngineOpen, EngineClose);
        RzEngineAddExtension(0, 0x951, EngineOpenFails, EngineClose);
    }));
    EXPECT_EQ(registryCalls, (std::vector<std::string>{"open", "fail", "close"}));
    // Only the start was undone. The device remains opened, and the tear-down takes it the rest of
    // the way down.
    EXPECT_EQ(RzEngineGetStatus(), RZ_ENGINE_OPENED);
}

}  // namespace
