// The animated-object behaviours created from packets: start commands and
// events, defaults, empty names, models without animation.
#include <gtest/gtest.h>

#include "animatable.h"
#include "animtestsupport.h"
#include "commandpacket.h"
#include "cvisianimtest.h"
#include "entityfactory.h"
#include "gameevents.h"
#include "listnode.h"
#include "locatortest.h"

namespace {

using animtest::AnimTest;

class AnimatableTest : public AnimTest {
protected:
    CCommandHandler *Make(const char *className, const std::vector<std::uint8_t> &bytes) {
        bytes_ = bytes;
        return CEntityFactory::Create(className, CCommandPacket(bytes_.data(), bytes_.size()));
    }
    // Live subscriptions of "RunTick", once the deferred unlinks are done.
    static int RunTickListeners() {
        ProcessDeferredListOps();
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "RunTick");
        GameEventIterator it;
        int n = 0;
        for (CGameEventListener *l = FindFirstGameEventListener(&id, &it); l; l = FindNextGameEventListener(&it)) {
            ++n;
        }
        return n;
    }
    std::vector<std::uint8_t> bytes_;
};

TEST_F(AnimatableTest, StartsOnlyOnANonZeroCommandOrAStartEvent) {
    CCommandHandler *entity = Make("animatable", fwtest::PacketBuilder()
                                                     .Class("animatable")
                                                     .Int(1, 0)
                                                     .Text(0, "GoOne")
                                                     .Text(3, "GoTwo")
                                                     .Text(6, "")
                                                     .Text(15, "")
                                                     .End()
                                                     .Bytes());
    ASSERT_NE(entity, nullptr);
    animatable *object = static_cast<animatable *>(entity);
    EXPECT_FALSE(object->IsTicking());
    EXPECT_EQ(object->GetSpeed(), 1.0f);
    EXPECT_EQ(RunTickListeners(), 0);
    std::uint32_t one = 0;
    std::uint32_t two = 0;
    GameEventIdFromName(&one, "GoOne");
    GameEventIdFromName(&two, "GoTwo");
    SendGameEvent(&one, nullptr);
    EXPECT_TRUE(object->IsTicking());
    SendGameEvent(&two, nullptr);
    EXPECT_EQ(RunTickListeners(), 1);
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    SendGameEvent(&tick, nullptr);  // no model, no animation: nothing moves, nothing breaks
    delete entity;
    EXPECT_EQ(RunTickListeners(), 0);
}

TEST_F(AnimatableTest, CommandOneWithAValueStartsAtOnce) {
    CCommandHandler *entity = Make("animatable", fwtest::PacketBuilder().Class("animatable").Int(1, 1).End().Bytes());
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(static_cast<animatable *>(entity)->IsTicking());
    delete entity;
}

TEST_F(AnimatableTest, TestBehavioursWithoutModelOrAnimationDoNothing) {
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    CCommandHandler *visi = Make("CVisiAnimTest", fwtest::PacketBuilder().Class("CVisiAnimTest").End().Bytes());
    ASSERT_NE(visi, nullptr);
    EXPECT_EQ(static_cast<CVisiAnimTest *>(visi)->GetSkeleton(), nullptr);
    CCommandHandler *locator = Make("LocatorTest", fwtest::PacketBuilder().Class("LocatorTest").End().Bytes());
    ASSERT_NE(locator, nullptr);
    SendGameEvent(&tick, nullptr);
    EXPECT_EQ(static_cast<LocatorTest *>(locator)->GetLocatorCount(), 0);
    delete visi;
    delete locator;
    EXPECT_EQ(RunTickListeners(), 0);
}

} // namespace
