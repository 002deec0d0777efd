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
#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "locatortest.h"
#include "lodgeometry.h"
#include "rzplodatm.h"

namespace {

using animtest::AnimTest;

// Creates entities through the factory from packet bytes and counts "RunTick" listeners, which
// shows whether an object ticks and whether its deletion leaves a subscription behind.
class AnimatableTest : public AnimTest {
protected:
    CCommandHandler *Make(const char *className, const std::vector<std::uint8_t> &bytes) {
        // Kept in the fixture because the packet is built on a pointer into these bytes: they stay
        // valid after Make returns, until the next Make replaces them.
        bytes_ = bytes;
        return CEntityFactory::Create(className, CCommandPacket(bytes_.data(), bytes_.size()));
    }
    static int RunTickListeners() { return fwtest::CountGameEventListeners("RunTick"); }
    std::vector<std::uint8_t> bytes_;
};

// Command 1 with value 0 leaves the object idle, with no "RunTick" listener, until the event named
// by command 0 arrives.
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
    // The second start event reaches an object that already ticks: the count must stay at 1, since
    // a second subscription would call it twice per tick.
    EXPECT_EQ(RunTickListeners(), 1);
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    SendGameEvent(&tick, nullptr);  // no model, no animation: nothing moves, nothing breaks
    delete entity;
    // A listener left here would be called on a deleted object at the next tick.
    EXPECT_EQ(RunTickListeners(), 0);
}

// The counterpart to value 0 above: the object ticks straight from creation, with no event sent.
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

// The level by distance never lands on a level without geometry.
TEST_F(AnimatableTest, LodSelectionFallsBackToTheNearestFilledLevel) {
    // Only levels 0 and 2 get geometry, so a level worked out from the distance may have to fall
    // back to one of these.
    RzCamera *camera = RzCameraNew();
    RzFrame *cameraFrame = RzFrameNew();
    RzFrame *frame = RzFrameNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzPolyGeometry *near = RzPolyGeometryNewEmpty(1.0f);
    RzPolyGeometry *mid = RzPolyGeometryNewEmpty(1.0f);
    ASSERT_TRUE(camera && cameraFrame && frame && atomic && near && mid);
    RzFramedObjectAttach(&camera->object, cameraFrame);
    RzDrawableAtomicAttachFrame(atomic, frame);
    SetAtomicLodGeometry(atomic, near, 0, LodSelectFixed);
    SetAtomicLodGeometry(atomic, mid, 2, LodSelectFixed);
    RzpLodAtmSetCamera(camera);
    struct Case {
        float z;
        int level;
    };
    // Distance along the view / 4, one level per 50.
    const Case cases[] = {{100.0f, 0}, {450.0f, 2}, {1000.0f, 2}, {1.0e6f, 2}, {-500.0f, 0}};
    // At 450, 450 / 4 = 112.5 and 112.5 / 50 = 2.25, so level 2. At 1000 the result is 250 / 50 =
    // 5, which has no geometry, and 2 is the nearest filled level. At -500, behind the camera,
    // level 0 is expected.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.z);
        const RzV3d at = {0.0f, 0.0f, c.z};
        // Replaces the frame's translation, so each distance stands alone instead of adding to the
        // one before.
        RzFrameTranslateBy(frame, &at, RZ_COMBINE_REPLACE);
        EXPECT_EQ(LodSelectFixed(atomic), c.level);
    }
    // Unset before the camera is deleted below, so that the selection holds no pointer to it
    // afterwards.
    RzpLodAtmSetCamera(nullptr);
    EXPECT_EQ(LodSelectFixed(atomic), 0);  // no camera
    RzDrawableAtomicDelete(atomic);
    RzPolyGeometryRelease(near);
    RzPolyGeometryRelease(mid);
    RzFramedObjectAttach(&camera->object, nullptr);
    RzCameraDelete(camera);
    RzFrameDeleteTree(cameraFrame);
    RzFrameDeleteTree(frame);
}

} // namespace
