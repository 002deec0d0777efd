// Render states by name: the setter and getter reach the device block's
// entries, widen integers with their sign and answer 0 when there is no entry.
#include <gtest/gtest.h>

#include <vector>

#include "badevice.h"
#include "barendst.h"

namespace {

// One setter call as the device block saw it. The pointer argument is kept as an integer, so a
// test can compare it with a real address or with a widened integer state.
struct Call {
    RzInt32 id;
    RzUIntPtr value;
};

std::vector<Call> calls;
// Answer given by both replacement entries. SetUp puts it back to 1, so a test that sets it to 0
// does not affect the next one.
RzBool answer = 1;

// Does not read through the pointer, because for integer states the pointer itself carries the
// value. The call is recorded before answering, so a refused call is counted too.
RzBool RecordSet(RzInt32 id, void *value) {
    calls.push_back({id, reinterpret_cast<RzUIntPtr>(value)});
    return answer;
}

// Writes 40 + id for integer states, whether it answers or not.
RzBool AnswerGet(RzInt32 id, void *out) {
    *static_cast<RzInt32 *>(out) = 40 + id;
    return answer;
}

class RenderStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole block is copied before its entries are replaced. In the other order TearDown
        // would put the test entries back instead of the engine's own.
        saved = RzEngineInstance->device;
        RzEngineInstance->device.setRenderState = RecordSet;
        RzEngineInstance->device.getRenderState = AnswerGet;
        calls.clear();
        answer = 1;
    }
    void TearDown() override { RzEngineInstance->device = saved; }
    RzDeviceBlock saved;
};

TEST_F(RenderStateTest, SetHandsIdAndValueToTheDeviceBlockAndReturnsItsAnswer) {
    float density = 0.5f;
    EXPECT_EQ(RzRenderStateSet(RZ_RS_FOG_DENSITY, &density), 1);
    EXPECT_EQ(RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA), 1);
    // Integers widen with their sign, as colours above 0x7FFFFFFF are passed.
    EXPECT_EQ(RzRenderStateSetInt(RZ_RS_FOG_COLOUR, static_cast<RzInt32>(0xFF808890u)), 1);
    answer = 0;
    EXPECT_EQ(RzRenderStateSetInt(RZ_RS_FOG_KIND, RZ_FOG_EXPONENTIAL2), 0);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].id, RZ_RS_FOG_DENSITY);
    // A real state travels by address: the entry receives the caller's own pointer, not the bits
    // of 0.5f.
    EXPECT_EQ(calls[0].value, reinterpret_cast<RzUIntPtr>(&density));
    EXPECT_EQ(calls[1].id, RZ_RS_SOURCE_BLEND);
    EXPECT_EQ(calls[1].value, static_cast<RzUIntPtr>(RZ_BLEND_SOURCE_ALPHA));
    EXPECT_EQ(calls[2].id, RZ_RS_FOG_COLOUR);
    // 0xFF808890 is negative as a signed 32-bit value, so widening fills the upper bits with ones.
    // With 64-bit pointers the expected value is 0xFFFFFFFFFF808890.
    EXPECT_EQ(calls[2].value, (static_cast<RzUIntPtr>(-1) << 24) | 0x808890u);
    EXPECT_EQ(calls[3].value, static_cast<RzUIntPtr>(RZ_FOG_EXPONENTIAL2));
}

TEST_F(RenderStateTest, GetReadsThroughTheDeviceBlockAndAnswersZeroWhenRefused) {
    RzInt32 value = 0;
    EXPECT_EQ(RzRenderStateGet(RZ_RS_CULL_MODE, &value), 1);
    EXPECT_EQ(value, 40 + RZ_RS_CULL_MODE);
    EXPECT_EQ(RzRenderStateGetInt(RZ_RS_DEPTH_WRITE), 40 + RZ_RS_DEPTH_WRITE);
    // AnswerGet writes through its pointer unconditionally, so a null destination has to be turned
    // away before the entry is called.
    EXPECT_EQ(RzRenderStateGet(RZ_RS_CULL_MODE, nullptr), 0);
    answer = 0;
    // AnswerGet has still written 40 + id here, so a result of 0 shows that the value of a refused
    // read is dropped.
    EXPECT_EQ(RzRenderStateGetInt(RZ_RS_DEPTH_WRITE), 0);
}

TEST_F(RenderStateTest, WithoutDeviceEntriesNothingIsSetOrRead) {
    RzEngineInstance->device.setRenderState = nullptr;
    RzEngineInstance->device.getRenderState = nullptr;
    // A marker value: it must still be 7 after the failed read, which shows that the destination
    // is left untouched.
    RzInt32 value = 7;
    EXPECT_EQ(RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE), 0);
    EXPECT_EQ(RzRenderStateGet(RZ_RS_DEPTH_TEST, &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(RzRenderStateGetInt(RZ_RS_DEPTH_TEST), 0);
}

}  // namespace
