// The main camera behaviour, its shake and the dolly camera, on a fake
// clock (FrameTime set by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "camerashakerecord.h"
#include "commandpacket.h"
#include "dollycamera.h"
#include "dollycamerahelper.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "hero.h"
#include "simplecamera.h"

namespace {

// Copies the float's bytes with memcpy, because reading them through a cast pointer would break
// the aliasing rules. Dolly() needs the raw bits to send a float through an integer packet entry:
// 1.0f travels as 0x3F800000.
std::uint32_t Bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

// Walks the matrix as one flat run of floats from right.x. Indices 3, 7 and 11 are left out
// because each axis takes four slots and uses three, so what sits in the gaps can't fail a test.
// It relies on right, up, at and pos lying in that order without other padding.
bool Finite(const RzAffineMatrix &m) {
    const float *f = &m.right.x;
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
        if (!std::isfinite(f[i])) {
            return false;
        }
    }
    return true;
}

// Fixture that owns MainCamera and, through the camera member, at most one simplecamera. A test
// that deletes its camera itself must null the member, or TearDown deletes it again.
class CameraTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        MainCamera = CreateCamera(640, 480, 24);
        ASSERT_NE(MainCamera, nullptr);
        // FrameTime is a global that the tests overwrite, so its value is kept here and put back
        // in TearDown.
        savedFrameTime = FrameTime;
        GameEventIdFromName(&shakeId, "SetCameraShake");
        GameEventIdFromName(&shakeOffId, "CameraShakeOff");
    }
    void TearDown() override {
        // The order matters: the simplecamera goes first, then the list operations that were put
        // off are run, and MainCamera is destroyed after both, so neither step meets a dead main
        // camera.
        delete camera;
        camera = nullptr;
        ProcessDeferredListOps();
        DestroyCamera(MainCamera);
        MainCamera = nullptr;
        FrameTime = savedFrameTime;
        fwtest::FrameworkTest::TearDown();
    }
    RzAffineMatrix *CameraMatrix() { return RzFrameModellingMatrix(RzCameraFrame(MainCamera)); }
    // The event payload is a non-const pointer, hence the cast. A temporary such as LookAlongZ()
    // lives until the end of the calling statement, so a handler must copy what it wants to keep.
    void Send(const SimpleCameraSetup &setup) { SendGameEvent(&Cameras().setupEventId, const_cast<SimpleCameraSetup *>(&setup)); }

    simplecamera *camera = nullptr;
    float savedFrameTime = 0.0f;
    std::uint32_t shakeId = 0;
    std::uint32_t shakeOffId = 0;
};

// Baseline shot: from the origin along +z, with every field not named here zeroed. The angle is in
// radians, as the tan(0.5) check on the view window shows.
SimpleCameraSetup LookAlongZ() {
    SimpleCameraSetup s = {};
    s.position = {0.0f, 0.0f, 0.0f};
    s.target = {0.0f, 0.0f, 10.0f};
    s.viewAngle = 1.0f;
    return s;
}

TEST_F(CameraTest, SetUpPlacesTheMainCamera) {
    camera = new simplecamera();
    SimpleCameraSetup s = LookAlongZ();
    s.position = {1.0f, 2.0f, 3.0f};
    // Moved by the same offset as the position, so the direction is still (0, 0, 10) and the
    // expected axes are those of an unrotated camera.
    s.target = {1.0f, 2.0f, 13.0f};
    Send(s);
    const RzAffineMatrix *m = CameraMatrix();
    EXPECT_FLOAT_EQ(m->pos.x, 1.0f);
    EXPECT_FLOAT_EQ(m->pos.y, 2.0f);
    EXPECT_FLOAT_EQ(m->pos.z, 3.0f);
    EXPECT_NEAR(m->at.z, 1.0f, 1e-5f);
    EXPECT_NEAR(m->right.x, 1.0f, 1e-5f);
    EXPECT_NEAR(m->up.y, 1.0f, 1e-5f);
    // Half the view angle goes into the tangent: an angle of 1 gives tan(0.5), about 0.546.
    EXPECT_NEAR(MainCamera->viewWindow.x, std::tan(0.5f), 1e-5f);

    // Disabled: stored, not applied.
    SendGameEvent(&Cameras().disableEventId, nullptr);
    s.position = {50.0f, 0.0f, 0.0f};
    s.target = {50.0f, 0.0f, 10.0f};
    Send(s);
    EXPECT_FLOAT_EQ(camera->Position().x, 50.0f);
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 1.0f);
}

// Position on the target without an at axis, or looking straight down:
// the basis cannot be derived and the last good one stays, so the camera
// never gets NaN axes.
TEST_F(CameraTest, UnderivableBasisKeepsTheLastOne) {
    camera = new simplecamera();
    // Gives the camera a good basis first; without it there would be no last one to keep.
    Send(LookAlongZ());
    SimpleCameraSetup onTarget = LookAlongZ();
    // Target minus position is now the zero vector, which has no length to normalise by.
    onTarget.target = onTarget.position;
    SimpleCameraSetup down = LookAlongZ();
    // The direction (0, -10, 0) is parallel to the y axis, so a cross product of the two is zero
    // and yields no right axis.
    down.target = {0.0f, -10.0f, 0.0f};
    // No good setup is sent between the two, so the second pass also shows that the first left the
    // kept basis intact.
    for (const SimpleCameraSetup &s : {onTarget, down}) {
        Send(s);
        EXPECT_TRUE(Finite(*CameraMatrix()));
        EXPECT_NEAR(camera->At().z, 1.0f, 1e-5f);
        EXPECT_NEAR(CameraMatrix()->at.z, 1.0f, 1e-5f);
    }
}

TEST_F(CameraTest, ViewAngleOfZeroOrLessBecomesSmall) {
    camera = new simplecamera();
    SimpleCameraSetup s = LookAlongZ();
    s.viewAngle = -1.0f;
    Send(s);
    // A view window taken from the tangent of half the angle would be zero at 0 and negative at
    // -1. The small positive floor avoids both.
    EXPECT_FLOAT_EQ(camera->ViewAngle(), 0.001f);
}

TEST_F(CameraTest, ShakeWeightFollowsFadeInAndFadeOut) {
    camera = new simplecamera();
    // Lasts 2 s, fades in until 0.5 s and fades out from 1.5 s. At 0.25 s the weight is 0.25 / 0.5
    // = 0.5, and at 1.75 s it is (2 - 1.75) / (2 - 1.5) = 0.5.
    CameraShakeRecord shake = {1, 0, 0.0f, 2.0f, 0.5f, 1.5f, 1.0f};
    SendGameEvent(&shakeId, &shake);
    FrameTime = 0.25f;
    // The first entry belongs to 0.25 and not to 0, because a Send adds FrameTime before it takes
    // the weight.
    const float expected[] = {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f};  // elapsed 0.25 .. 1.75
    for (float w : expected) {
        Send(LookAlongZ());
        EXPECT_FLOAT_EQ(camera->LastShakeWeight(), w) << camera->Shake().elapsed;
    }
    EXPECT_FLOAT_EQ(camera->Shake().elapsed, 1.75f);
    // Brings elapsed from 1.75 to 2.0, exactly the duration.
    Send(LookAlongZ());
    Send(LookAlongZ());  // elapsed 2.25 > duration: ends
    Send(LookAlongZ());
    EXPECT_EQ(camera->Shake().active, 0);
}

TEST_F(CameraTest, ShakeWeightTable) {
    // The row with both fade times at 0 expects 1 halfway through: a fade-out start of 0 means no
    // fade-out, where the plain formula would give (2 - 1) / (2 - 0) = 0.5.
    struct Case {
        float duration, fadeIn, fadeOutStart, elapsed, weight;
    } cases[] = {
        {0.0f, 0.5f, 1.5f, 7.0f, 1.0f},   // endless: always 1
        {2.0f, 0.5f, 1.5f, 0.25f, 0.5f},
        {2.0f, 0.5f, 1.5f, 1.0f, 1.0f},
        {2.0f, 0.5f, 1.5f, 1.75f, 0.5f},
        {2.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {2.0f, 0.0f, 2.0f, 2.0f, 1.0f},   // fade-out starting at the end: holds, no NaN
        {2.0f, 0.0f, 3.0f, 2.0f, 1.0f},
    };
    for (const Case &c : cases) {
        // The record's own elapsed stays 0; the time under test goes in as the separate argument.
        CameraShakeRecord s = {1, 0, 0.0f, c.duration, c.fadeIn, c.fadeOutStart, 1.0f};
        EXPECT_FLOAT_EQ(CameraShakeWeight(s, c.elapsed), c.weight) << c.duration << " " << c.fadeOutStart;
    }
}

TEST_F(CameraTest, ShakeMovesWithoutTurningAndStopsOnShakeOff) {
    camera = new simplecamera();
    // A duration of 0 makes the shake endless, so its end below can come from the off event alone.
    CameraShakeRecord shake = {1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f};
    SendGameEvent(&shakeId, &shake);
    FrameTime = 1.0f / 60.0f;
    Send(LookAlongZ());
    // The sum of squares is non-zero as soon as either axis has moved, so the test doesn't depend
    // on which way the shake pushes.
    EXPECT_NE(camera->Position().x * camera->Position().x + camera->Position().y * camera->Position().y, 0.0f);
    EXPECT_NEAR(CameraMatrix()->at.z, 1.0f, 1e-5f);
    SendGameEvent(&shakeOffId, nullptr);
    // The position is worked out again on a Send, so one is needed after the off event. Exact
    // zeros show that earlier offsets didn't build up in the position.
    Send(LookAlongZ());
    EXPECT_FLOAT_EQ(camera->Position().x, 0.0f);
    EXPECT_FLOAT_EQ(camera->Position().y, 0.0f);
}

TEST_F(CameraTest, SecondSimpleCameraDeletesItselfAtTheEndOfTheTick) {
    camera = new simplecamera();
    // Not deleted by the test: the second instance removes itself when the delete message is
    // handled, and the pointer must not be used after that.
    simplecamera *second = new simplecamera();
    EXPECT_EQ(Cameras().SimpleCameraInstanceCount, 2);
    EXPECT_FALSE(second->IsEnabled());
    // Stands in for the end of the tick. The count is still 2 before this call, so the deletion is
    // put off and doesn't happen in the constructor.
    DeleteHandlersOfMessage(MsgDeleteEntity);
    EXPECT_EQ(Cameras().SimpleCameraInstanceCount, 1);
}

// The destructor frees its own matrix, never the main camera's frame.
TEST_F(CameraTest, DestructionLeavesTheMainCameraFrame) {
    camera = new simplecamera();
    Send(LookAlongZ());
    // Fetched before the delete, to compare with the frame the main camera holds afterwards.
    RzFrame *frame = RzCameraFrame(MainCamera);
    delete camera;
    camera = nullptr;
    EXPECT_EQ(RzCameraFrame(MainCamera), frame);
    EXPECT_FLOAT_EQ(RzFrameModellingMatrix(frame)->at.z, 1.0f);
}

class DollyTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The slot counter is shared state that outlives a test, so it is reset to make the slot
        // numbers predictable.
        Cameras().DollyHelperNextSlot = 0;
        GameEventIdFromName(&runTick, "RunTick");
        GameEventIdFromName(&pausedTick, "PausedTick");
        GameEventIdFromName(&start, "DOLLY_GO");
        for (int i = 0; i < 2; ++i) {
            clumps[i] = RzClumpModelNew();
            RzFrame *f = RzFrameNew();
            RzClumpModelSetFrame(clumps[i], f);
            RzAffineMatrix *m = RzFrameModellingMatrix(f);
            // With the points at x = 0 and x = 100, the camera's x reads as the percentage of the
            // path covered.
            m->pos = {i == 0 ? 0.0f : 100.0f, 0.0f, 0.0f};
            m->at = {0.0f, 0.0f, 1.0f};
        }
    }
    void TearDown() override {
        // The dolly and the helpers go before the clumps and, through the base TearDown, before
        // MainCamera. Deleting a null dolly does nothing.
        delete dolly;
        for (CDollyCameraHelper *h : helpers) {
            delete h;
        }
        for (RzClumpModel *c : clumps) {
            RzClumpModelDelete(c);
        }
        CameraTest::TearDown();
    }
    CDollyCameraHelper *Helper() {
        fwtest::PacketBuilder b;
        b.Class("CDollyCameraHelper").Text(0, "DOLLY_PATH");
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        CCommandPacket packet(bytes.data(), bytes.size());
        // The caller owns the helper and should put it in helpers for TearDown. The packet and its
        // bytes die on return, so the helper can't rely on them later.
        CDollyCameraHelper *h = new CDollyCameraHelper(packet);
        h->ApplyCommands(packet);
        return h;
    }
    CDollyCamera *Dolly(float duration) {
        fwtest::PacketBuilder b;
        b.Class("CDollyCamera").Text(0, "DOLLY_PATH").Text(2, "DOLLY_GO").Int(8, static_cast<std::int32_t>(Bits(duration)))
            .Int(9, 0);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        // The cast keeps a null result null, so a failed creation still reaches the caller's
        // check.
        return static_cast<CDollyCamera *>(CEntityFactory::Create("CDollyCamera", CCommandPacket(bytes.data(), bytes.size())));
    }
    // Path points answering with the test's clumps (no clump resource here).
    struct Path : CGameEventListener {
        RzClumpModel *clumps[2];
        bool missing = false;
        // Answers for both ends at once: the start goes into slot 0 and the end into slot 1. With
        // missing set, the end is null.
        void OnGameEvent(const std::uint32_t *, void *data) override {
            static_cast<RzClumpModel **>(data)[0] = clumps[0];
            static_cast<RzClumpModel **>(data)[1] = missing ? nullptr : clumps[1];
        }
    };
    std::uint32_t runTick = 0, pausedTick = 0, start = 0;
    RzClumpModel *clumps[2] = {};
    CDollyCamera *dolly = nullptr;
    std::vector<CDollyCameraHelper *> helpers;
};

TEST_F(DollyTest, StartsAtTheStartHoldsWhenPausedEndsOneUpdateAfterItsDuration) {
    Path path;
    path.clumps[0] = clumps[0];
    path.clumps[1] = clumps[1];
    std::uint32_t pathId = 0;
    SubscribeGameEventByName(&path, &pathId, "DOLLY_PATH");
    dolly = Dolly(1.0f);
    ASSERT_NE(dolly, nullptr);
    SendGameEvent(&start, nullptr);
    ASSERT_TRUE(dolly->Enabled());
    // With a duration of 1, a running tick places the camera at elapsed / duration and then adds
    // 0.5. The placements are therefore 0, 50 (paused, nothing added), 50 and 100.
    FrameTime = 0.5f;
    SendGameEvent(&runTick, nullptr);
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 0.0f);  // f = 0 on the first update
    SendGameEvent(&pausedTick, nullptr);
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 50.0f);  // placed again, time held
    EXPECT_FLOAT_EQ(dolly->Elapsed(), 0.5f);
    SendGameEvent(&runTick, nullptr);  // f = 0.5, elapsed reaches the duration
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 50.0f);
    EXPECT_FLOAT_EQ(dolly->Elapsed(), 1.0f);
    SendGameEvent(&runTick, nullptr);  // one update after: the end point
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 100.0f);
    SendGameEvent(&runTick, nullptr);
    EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 100.0f);
    // The listener lives on the stack, so it must be unsubscribed before it goes out of scope.
    UnsubscribeGameEvent(&path, &pathId);
}

// A missing path point or a duration of 0 places nothing: the camera holds.
TEST_F(DollyTest, MissingPathPointOrZeroDurationHolds) {
    Path path;
    path.clumps[0] = clumps[0];
    path.clumps[1] = clumps[1];
    std::uint32_t pathId = 0;
    SubscribeGameEventByName(&path, &pathId, "DOLLY_PATH");
    CameraMatrix()->pos = {7.0f, 7.0f, 7.0f};
    // One cause per pass: first a missing end point with a good duration, then both points present
    // with a duration of 0.
    for (int c = 0; c < 2; ++c) {
        delete dolly;
        dolly = Dolly(c == 0 ? 1.0f : 0.0f);
        path.missing = c == 0;
        SendGameEvent(&start, nullptr);
        FrameTime = 0.5f;
        SendGameEvent(&runTick, nullptr);
        SendGameEvent(&runTick, nullptr);
        EXPECT_FLOAT_EQ(CameraMatrix()->pos.x, 7.0f);
        // Dividing by the zero duration would give 0 / 0, which would show up here as NaN.
        EXPECT_TRUE(Finite(*CameraMatrix()));
    }
    UnsubscribeGameEvent(&path, &pathId);
}

TEST_F(DollyTest, EnableSwitchesSimpleCameraOff) {
    camera = new simplecamera();
    dolly = Dolly(1.0f);
    SendGameEvent(&start, nullptr);
    EXPECT_FALSE(camera->Enabled());
    // Disabling the dolly hands control back, so the simplecamera needs no event of its own to
    // resume.
    dolly->Disable();
    EXPECT_TRUE(camera->Enabled());
}

TEST_F(DollyTest, PathPointsTakeAlternateSlots) {
    helpers.push_back(Helper());
    helpers.push_back(Helper());
    EXPECT_EQ(helpers[0]->Slot(), 0);
    EXPECT_EQ(helpers[1]->Slot(), 1);
    delete helpers[1];
    // Drops the dangling pointer, which TearDown would otherwise delete a second time.
    helpers.pop_back();
    // The freed slot is next in line, so a replacement path point takes the place of the deleted
    // one.
    EXPECT_EQ(Cameras().DollyHelperNextSlot, 1);
}

} // namespace
