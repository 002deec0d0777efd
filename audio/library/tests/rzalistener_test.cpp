// The listener object and the 3D sound computation.
#include <cmath>
#include <cstring>

#include "plcore/bamatrix.h"
#include "rzalistener.h"
#include "rzatestfixture.h"

namespace {

using rzatest::LibraryTest;

class ListenerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        listener = RzaObjectCreateRef(RzaListenerClass(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(listener, nullptr);
    }
    void TearDown() override {
        RzaRefRelease(listener, nullptr);
        LibraryTest::TearDown();
    }
    RzaVoice3DResult Compute(RzaVoice3DSource source, RzInt32 mode = 0) {
        RzaVoice3DResult result;
        RzaVoice3DCompute(listener->object, &source, &result, mode);
        return result;
    }
    RzaObjectRef *listener = nullptr;
};

TEST_F(ListenerTest, DefaultsAndAttributes) {
    RzaListener *l = RzaListenerData(listener->object);
    EXPECT_EQ(l->dirty, 0x7Bu);
    EXPECT_EQ(l->rolloff, 10.0f);
    RzReal up[3] = {0, 0, 1};
    RzaRefSetPointer(listener, RZA_LISTENER_SET_UP, 1, up);  // right = up × at recomputed
    RzReal right[3];
    ASSERT_NE(RzaRefGetAttribute(listener, RZA_LISTENER_GET_RIGHT, 1, right), nullptr);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_EQ(right[1], 0.0f);
    EXPECT_EQ(right[2], 0.0f);  // up = at: no right vector left

    RzAffineMatrix m = {};
    m.right = {2, 0, 0};  // copied, not recomputed
    m.up = {0, 1, 0};
    m.at = {0, 0, -1};
    m.pos = {9, 9, 9};
    l->dirty = 0;
    RzaRefSetPointer(listener, RZA_LISTENER_SET_ORIENTATION, 1, &m);
    EXPECT_EQ(l->dirty, static_cast<RzUInt32>(RZA_LISTENER_AT | RZA_LISTENER_UP));
    RzAffineMatrix read = {};
    read.pos = {1, 2, 3};
    ASSERT_NE(RzaRefGetAttribute(listener, RZA_LISTENER_GET_ORIENTATION, 1, &read), nullptr);
    EXPECT_EQ(read.right.x, 2.0f);
    EXPECT_EQ(read.at.z, -1.0f);
    EXPECT_EQ(read.pos.x, 1.0f);  // the position row is left alone

    RzReal rolloff = 2.5f;
    RzaRefSetAttribute(listener, RZA_LISTENER_SET_ROLLOFF, 1, &rolloff);
    RzBool ok = 0;
    const RzUInt32 bits = RzaRefGetValue(listener, RZA_LISTENER_GET_ROLLOFF, 1, &ok);
    EXPECT_EQ(ok, 1);
    RzReal back;
    std::memcpy(&back, &bits, 4);
    EXPECT_EQ(back, 2.5f);
    EXPECT_EQ(l->dirty & RZA_LISTENER_ROLLOFF, RZA_LISTENER_ROLLOFF);
}

TEST_F(ListenerTest, DistanceGainDopplerAndDirections) {
    // At the listener, at rest: full gain, no shift, both directions fall
    // back to the listener's at.
    RzaVoice3DResult r = Compute({{0, 0, 0}, {0, 0, 0}, 1, 32});
    EXPECT_EQ(r.gain, 1.0f);
    EXPECT_EQ(r.doppler, 1.0f);
    EXPECT_EQ(r.front, 0.0f);
    EXPECT_EQ(r.previousFront, 0.0f);
    EXPECT_EQ(r.side, 0.5f);
    EXPECT_EQ(r.previousSide, 0.5f);

    r = Compute({{512, 0, 0}, {400, 0, 0}, 1, 1000});
    EXPECT_NEAR(r.doppler, 190.0f / 340.0f, 1e-5);  // receding: the speed is held at 150
    EXPECT_LT(r.side, 0.5f);                          // on the right-vector side
    r = Compute({{512, 0, 0}, {-400, 0, 0}, 1, 1000});
    EXPECT_NEAR(r.doppler, 490.0f / 340.0f, 1e-5);

    EXPECT_EQ(Compute({{32, 0, 0}, {0, 0, 0}, 0, 32}).gain, 0.0f);  // at the maximum
    EXPECT_EQ(Compute({{2, 0, 0}, {0, 0, 0}, 4, 32}).gain, 1.0f);   // inside the minimum
    EXPECT_NEAR(Compute({{16, 0, 0}, {0, 0, 0}, 0, 32}).gain, 1.0f / 12.0f, 1e-6);  // halfway, rolloff 10
    EXPECT_EQ(Compute({{0, 0, 8}, {0, 0, 0}, 8, 8}).gain, 1.0f);  // equal distances: no 0 / 0

    r = Compute({{-8, 0, 0}, {0, 0, 0}, 1, 100}, RZA_OUTPUT_MONO);
    EXPECT_EQ(r.side, 0.5f);
    r = Compute({{-8, 0, 0}, {0, 0, 0}, 1, 100}, RZA_OUTPUT_HEADPHONES);
    EXPECT_EQ(r.side, 0.75f);  // 0.5 + (1 - 0.5) × 0.5
    EXPECT_EQ(r.front, 0.5f);
}

}  // namespace
