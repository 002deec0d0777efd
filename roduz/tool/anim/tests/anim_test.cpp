// Animation toolkit: scheme table, clip reading, time stepping, wrapping,
// callbacks and blending, on a one-value test scheme whose value follows time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rztanim.h"
#include "rztestsupport.h"

namespace {

// Exercises the toolkit on a scheme with one float per key, where a played clip's value equals its
// time, so an interpolated result can be compared with the clock. Clip bodies are assembled as
// bytes, opened as a memory stream and turned into linked keys by the scheme's read callback; Play
// then puts such a clip on a one-node interpolator. The fixture registers the scheme anew for each
// test, because closing the engine empties the table, and its TearDown frees whatever interpolator
// and clip the test left in its members.
const RzInt32 kTestScheme = 100;

// The first two fields repeat RztAnimKeyFrameHeader in order and type, because the toolkit casts
// keys to that header to read the link and the time.
struct TestKey {
    void *prevFrame;
    RzReal time;
    RzReal value;
};

// Starts like RztAnimInterpFrameHeader: the toolkit itself writes keyA and keyB, so the callbacks
// below touch only value.
struct TestFrame {
    void *keyA;
    void *keyB;
    RzReal value;
};

// Linear between the two keys: keys at 0.5 and 1.0 with time 0.75 give u = 0.5 and so 0.75. The
// keys must differ in time, since their distance is the divisor.
void TestInterpolate(void *out, void *a, void *b, RzReal time, void *) {
    TestKey *ka = static_cast<TestKey *>(a);
    TestKey *kb = static_cast<TestKey *>(b);
    RzReal u = (time - ka->time) / (kb->time - ka->time);
    static_cast<TestFrame *>(out)->value = ka->value + u * (kb->value - ka->value);
}

// Factor 0 gives in1 and 1 gives in2; values 1 and 3 at 0.25 give 1.5. The key pair of out stays
// as it was.
void TestBlend(void *out, void *in1, void *in2, RzReal f) {
    RzReal a = static_cast<TestFrame *>(in1)->value;
    RzReal b = static_cast<TestFrame *>(in2)->value;
    static_cast<TestFrame *>(out)->value = a + f * (b - a);
}

// Streamed key: time, value, index of the previous key (u32; its own index
// when it has none).
RztAnimClip *TestRead(RzByteStream *stream, RztAnimClip *clip) {
    for (RzInt32 i = 0; i < clip->frameCount; ++i) {
        TestKey *key = static_cast<TestKey *>(RztAnimClipGetKeyFrame(clip, i));
        RzUInt32 prev = 0;
        // On a short read the half-filled clip is left alone: RztAnimClipReadStream deletes it
        // when this returns null, so freeing it here would free it twice.
        if (!RzByteStreamReadReal(stream, &key->time) || !RzByteStreamReadReal(stream, &key->value) ||
            !RzByteStreamReadUInt32(stream, &prev))
            return nullptr;
        // Only an index below the key's own becomes a link. Key 0 stores 0, which is not below 0,
        // and gets null, the mark of a node's first key; a forward index would end as null too.
        key->prevFrame = prev < static_cast<RzUInt32>(i) ? RztAnimClipGetKeyFrame(clip, static_cast<RzInt32>(prev))
                                                         : nullptr;
    }
    return clip;
}

RztAnimScheme TestScheme(RzInt32 id) {
    // Value-initialised, so callbacks not set below are null and customDataSize is 0. Without
    // write and size callbacks, clips of this scheme can be read but not written.
    RztAnimScheme s{};
    s.schemeId = id;
    s.frameSize = sizeof(TestFrame);
    s.keyFrameSize = sizeof(TestKey);
    s.blendCallback = TestBlend;
    s.interpolateCallback = TestInterpolate;
    s.streamReadCallback = TestRead;
    return s;
}

// Counts callback calls; returns the interpolator (kept) or null (removed).
struct CallbackLog {
    int calls = 0;
    bool keep = true;
};
// The toolkit hands back the data pointer stored beside the callback, so one function serves both
// the time and the loop callback, each with its own log. The log must outlive any stepping.
RztAnimInterp *CountCall(RztAnimInterp *interp, void *data) {
    CallbackLog *log = static_cast<CallbackLog *>(data);
    ++log->calls;
    return log->keep ? interp : nullptr;
}

// Little-endian clip body built field by field.
struct Bytes {
    std::vector<RzUInt8> data;
    // Returns the object itself so that a whole header can be chained in stream order.
    Bytes &U32(RzUInt32 v) {
        RzUInt8 b[4];
        RzStoreLE32(b, v);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
    Bytes &Real(RzReal v) {
        RzUInt8 b[4];
        RzStoreLEReal(b, v);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
};

// Body of a clip of one node whose value equals the time, with keys at the
// given times (each linked to the one before).
Bytes OneNodeClipBody(RzReal duration, const std::vector<RzReal> &times, RzUInt32 version = RZT_ANIM_CLIP_VERSION) {
    Bytes b;
    // Same order as RztAnimClipReadStream expects: the version word, then scheme id, frame count,
    // flags and duration, 20 bytes in all.
    b.U32(version).U32(kTestScheme).U32(static_cast<RzUInt32>(times.size())).U32(0).Real(duration);
    // Each key takes 12 bytes. Three keys store the links 0, 0 and 1: key 0 names itself, which
    // TestRead turns into null, and key 1 names key 0.
    for (std::size_t i = 0; i < times.size(); ++i)
        b.Real(times[i]).Real(times[i]).U32(i == 0 ? 0u : static_cast<RzUInt32>(i - 1));
    return b;
}

RztAnimClip *ReadClip(const std::vector<RzUInt8> &bytes) {
    // The stream is opened on the vector's own memory, so the bytes must stay alive until the
    // close below. The cast only satisfies the struct's pointer type; the stream is opened for
    // reading.
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    // A fatal ASSERT needs a function returning void, hence the EXPECT followed by an explicit
    // return.
    EXPECT_NE(stream, nullptr);
    if (!stream) return nullptr;
    RztAnimClip *clip = RztAnimClipReadStream(stream);
    RzByteStreamClose(stream, nullptr);
    return clip;
}

class AnimTest : public rztest::EngineTest {
protected:
    // Runs the registration that must come before the engine opens, as the toolkit's pool is made
    // in its open callback.
    void Attach() override { ASSERT_TRUE(RztAnimAttach()); }
    void SetUp() override {
        EngineTest::SetUp();
        RztAnimScheme s = TestScheme(kTestScheme);
        ASSERT_TRUE(RztAnimRegisterScheme(&s));
    }
    // Both deletes accept null, so tests that never fill these members need no special case. A
    // test that frees one of them early must assign it again before it ends.
    void TearDown() override {
        RztAnimInterpDelete(interp);
        RztAnimClipDelete(clip);
        EngineTest::TearDown();
    }
    // A one-node interpolator playing a clip whose value equals the time.
    void Play(RzReal duration, const std::vector<RzReal> &times) {
        // Overwrites clip and interp without freeing them, so a test that plays more than once
        // deletes the old pair first.
        clip = ReadClip(OneNodeClipBody(duration, times).data);
        ASSERT_NE(clip, nullptr);
        interp = RztAnimInterpCreate(1, sizeof(TestFrame));
        ASSERT_NE(interp, nullptr);
        ASSERT_TRUE(RztAnimInterpSetClip(interp, clip));
        // RztAnimInterpSetClip replaces the scheme callbacks but leaves the time and loop
        // callbacks alone, so these survive later restarts.
        interp->loopCallback = CountCall;
        interp->loopCallbackData = &loops;
    }
    RzReal Value() { return static_cast<TestFrame *>(RztAnimInterpGetFrame(interp, 0))->value; }

    RztAnimClip *clip = nullptr;
    RztAnimInterp *interp = nullptr;
    CallbackLog loops;
};

// start is reached from 0 in one advance; time is the clock and value expected after step, and
// loops counts the callbacks of step alone.
struct StepCase {
    RzReal start;
    RzReal step;
    RzReal time;
    int loops;
};

TEST_F(AnimTest, AddTimeWrapsPastTheEndAndReplaysFromTheStart) {
    const StepCase cases[] = {
        {0.9f, 0.3f, 0.2f, 1},   // past the end: replay from the start
        {0.5f, 0.5f, 1.0f, 0},   // exactly the duration does not wrap
        {0.0f, 2.5f, 0.5f, 1},   // several durations in one step, one loop callback
        {0.4f, 0.0f, 0.4f, 0},   // no step
        {0.4f, -1.0f, 0.4f, 0},  // negative step
    };
    for (std::size_t row = 0; row < sizeof cases / sizeof cases[0]; ++row) {
        SCOPED_TRACE(row);
        const StepCase &c = cases[row];
        // Frees the previous row's pair before Play replaces it; on the first row both are still
        // null.
        RztAnimInterpDelete(interp);
        RztAnimClipDelete(clip);
        Play(1.0f, {0.0f, 0.5f, 1.0f});
        RztAnimInterpAddTime(interp, c.start);
        // Cleared after moving to the start time, so only the step under test is counted.
        loops.calls = 0;
        RztAnimInterpAddTime(interp, c.step);
        EXPECT_NEAR(interp->currentTime, c.time, 1e-6f);
        EXPECT_NEAR(Value(), c.time, 1e-6f);
        EXPECT_EQ(loops.calls, c.loops);
    }
}

TEST_F(AnimTest, HugeStepWrapsWithoutLooping) {
    // 1e9 − 1 == 1e9 in floats: wrapping by subtraction would never end.
    Play(1.0f, {0.0f, 0.5f, 1.0f});
    RztAnimInterpAddTime(interp, 1e9f);
    // The remainder of 1e9 by 1 is 0, which the toolkit turns into the full duration. The clock
    // therefore lands on 1.0, inside the half-open range (0, 1].
    EXPECT_GT(interp->currentTime, 0.0f);
    EXPECT_LE(interp->currentTime, 1.0f);
    EXPECT_EQ(loops.calls, 1);
    // Starts from the clip's end instead of 0. Floats near 1.25e9 lie 128 apart, so both the added
    // 0.25 and the current time vanish in the sum.
    RztAnimInterpAddTime(interp, 1.25e9f + 0.25f);
    EXPECT_GE(interp->currentTime, 0.0f);
    EXPECT_LE(interp->currentTime, 1.0f);
}

TEST_F(AnimTest, SetTimeBackWalksPairsBackOrWrapsFromTheEnd) {
    Play(2.0f, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f});
    RztAnimInterpSetTime(interp, 1.6f);
    EXPECT_NEAR(Value(), 1.6f, 1e-6f);

    // Within the clip: the pairs walk back, no replay, no loop.
    RztAnimInterpSetTime(interp, 0.3f);
    EXPECT_NEAR(interp->currentTime, 0.3f, 1e-6f);
    EXPECT_NEAR(Value(), 0.3f, 1e-6f);
    // At 1.6 the pair was keys 3 and 4; three prevFrame links lead back to 0 and 1. All keys lie
    // on one line, so any pair would yield the right value and only the pointers show that the
    // walk happened.
    TestFrame *frame = static_cast<TestFrame *>(RztAnimInterpGetFrame(interp, 0));
    EXPECT_EQ(frame->keyA, RztAnimClipGetKeyFrame(clip, 0));
    EXPECT_EQ(frame->keyB, RztAnimClipGetKeyFrame(clip, 1));
    EXPECT_EQ(loops.calls, 0);
    // The next advance replays from the start and lands right.
    RztAnimInterpAddTime(interp, 1.0f);
    // Stepping back left nextFrame null, so this advance restarts at keys 0 and 1 and brings in
    // keys 2 and 3, ending on the pair around 1.3.
    EXPECT_NEAR(Value(), 1.3f, 1e-6f);

    // Below 0: continues from the end of the clip.
    RztAnimInterpSetTime(interp, 0.0f);
    // Arriving at exactly 0 does not wrap, as only a time below 0 does. The count is cleared for
    // the move that follows.
    loops.calls = 0;
    RztAnimInterpSetTime(interp, -0.5f);
    // The remainder of −0.5 by 2 is −0.5, and adding the duration gives 1.5. The replay up to 1.5
    // stays within the clip, so the loop callback runs once, not twice.
    EXPECT_NEAR(interp->currentTime, 1.5f, 1e-6f);
    EXPECT_NEAR(Value(), 1.5f, 1e-6f);
    EXPECT_EQ(loops.calls, 1);
}

TEST_F(AnimTest, TimeCallbackFiresOnceWhenPassedAndIsRemovedByNull) {
    Play(1.0f, {0.0f, 0.5f, 1.0f});
    // Kept apart from loops, which Play has already tied to the loop callback.
    CallbackLog log;
    interp->timeCallback = CountCall;
    interp->timeCallbackData = &log;
    interp->callbackTime = 0.5f;
    RztAnimInterpAddTime(interp, 0.3f);
    EXPECT_EQ(log.calls, 0);
    // Goes from 0.3 to 0.6: the time was below 0.5 before the step and is not below it after,
    // which is the condition for firing. The next step starts beyond 0.5 and stays silent.
    RztAnimInterpAddTime(interp, 0.3f);
    EXPECT_EQ(log.calls, 1);
    RztAnimInterpAddTime(interp, 0.1f);
    EXPECT_EQ(log.calls, 1);

    log.keep = false;
    RztAnimInterpAddTime(interp, 0.8f);  // 0.7 → 1.5 wraps to 0.5: passes 0.5 once
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(interp->timeCallback, nullptr);
    // Passes 0.5 again in the next round, but the null result has removed the callback, so the
    // count stays at 2.
    RztAnimInterpAddTime(interp, 1.0f);
    EXPECT_EQ(log.calls, 2);
}

TEST_F(AnimTest, SchemeTableRefusesSeventeenthDuplicateAndUnknownIds) {
    // The fixture registered one scheme; fifteen more fill the table.
    for (RzInt32 id = 1; id <= 15; ++id) {
        // The table stores a copy, so this local may go out of scope after each round.
        RztAnimScheme s = TestScheme(kTestScheme + id);
        ASSERT_TRUE(RztAnimRegisterScheme(&s));
    }
    // An id not yet in the table, so the refusal can only come from the full table.
    RztAnimScheme extra = TestScheme(500);
    EXPECT_FALSE(RztAnimRegisterScheme(&extra));
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZT_ANIM_PLUGIN_ID);
    EXPECT_EQ(e.code, RZT_ANIM_ERR_SCHEME_TABLE_FULL);
    EXPECT_EQ(RztAnimGetScheme(500), nullptr);

    interp = RztAnimInterpCreate(1, sizeof(TestFrame));
    ASSERT_NE(interp, nullptr);
    EXPECT_FALSE(RztAnimInterpSetScheme(interp, 999));
    e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZT_ANIM_PLUGIN_ID);
    EXPECT_EQ(e.code, RZT_ANIM_ERR_SCHEME_UNKNOWN);
    // Takes the callbacks without any clip, and from an entry other than the first.
    EXPECT_TRUE(RztAnimInterpSetScheme(interp, kTestScheme + 3));
    EXPECT_EQ(interp->interpolateCallback, TestInterpolate);
}

TEST_F(AnimTest, DuplicateSchemeIdIsRefused) {
    // Fifteen entries are still free here, so the refusal comes from the id alone.
    RztAnimScheme duplicate = TestScheme(kTestScheme);
    EXPECT_FALSE(RztAnimRegisterScheme(&duplicate));
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZT_ANIM_PLUGIN_ID);
    EXPECT_EQ(e.code, RZT_ANIM_ERR_SCHEME_REGISTERED);
}

TEST_F(AnimTest, ClipReadAcceptsGoodBodiesAndRefusesBadOnes) {
    struct ReadCase {
        const char *what;
        Bytes body;
        bool ok;
        // −1 accepts any pending error; 0 together with RZ_ERR_NONE expects none.
        RzInt32 pluginId;
        RzInt32 code;  // pending error after a refusal
    };
    Bytes unknown;
    // Announces two keys but holds none; the scheme is looked up before the count is checked, so
    // the unknown id is what gets reported.
    unknown.U32(RZT_ANIM_CLIP_VERSION).U32(77).U32(2).U32(0).Real(1.0f);
    Bytes truncated = OneNodeClipBody(1.0f, {0.0f, 1.0f});
    // Cuts 44 bytes to 39, leaving the last key its time and 3 bytes of its value. The early count
    // check wants only 8 of the 19 bytes behind the header and passes, so the failure arises
    // inside TestRead, after the clip was allocated.
    truncated.data.resize(truncated.data.size() - 5);
    // A frame count the stream cannot hold is refused before the keyframes
    // are allocated (50 million of them here).
    Bytes unheld;
    unheld.U32(RZT_ANIM_CLIP_VERSION).U32(kTestScheme).U32(50000000).U32(0).Real(1.0f);
    const ReadCase cases[] = {
        {"good", OneNodeClipBody(1.0f, {0.0f, 1.0f}), true, 0, 0},
        {"other version", OneNodeClipBody(1.0f, {0.0f, 1.0f}, 0x101), false, 0,
         static_cast<RzInt32>(RZ_ERR_NONE)},
        {"unknown scheme", unknown, false, RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_SCHEME_UNKNOWN},
        {"zero duration", OneNodeClipBody(0.0f, {0.0f, 1.0f}), false, RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP},
        {"negative duration", OneNodeClipBody(-1.0f, {0.0f, 1.0f}), false, RZT_ANIM_PLUGIN_ID,
         RZT_ANIM_ERR_BAD_CLIP},
        {"no keyframes", OneNodeClipBody(1.0f, {}), false, RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP},
        {"truncated keyframes", truncated, false, -1, 0},
        {"more keyframes than the stream holds", unheld, false, RZT_ANIM_PLUGIN_ID, RZT_ANIM_ERR_BAD_CLIP},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        RztAnimClip *read = ReadClip(c.body.data);
        RzErrorInfo e = rztest::TakeError();
        if (c.ok) {
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->frameCount, 2);
            EXPECT_FLOAT_EQ(read->duration, 1.0f);
            TestKey *second = static_cast<TestKey *>(RztAnimClipGetKeyFrame(read, 1));
            EXPECT_EQ(second->prevFrame, RztAnimClipGetKeyFrame(read, 0));
            EXPECT_FLOAT_EQ(second->value, 1.0f);
            RztAnimClipDelete(read);
        } else {
            EXPECT_EQ(read, nullptr);
            if (c.pluginId >= 0) {
                EXPECT_EQ(e.pluginId, c.pluginId);
                EXPECT_EQ(e.code, c.code);
            } else {
                // Left open on purpose: the stream's own read error may already be pending when
                // the toolkit raises its own.
                EXPECT_NE(e.code, static_cast<RzInt32>(RZ_ERR_NONE));  // some read error is pending
            }
        }
    }
}

TEST_F(AnimTest, ClipReadSurvivesEveryAllocationFailure) {
    Bytes body = OneNodeClipBody(1.0f, {0.0f, 0.5f, 1.0f});
    RzMemoryStreamResult block = {body.data.data(), static_cast<RzUInt32>(body.data.size())};
    rztest::OutOfMemoryOptions oom;
    // Clips are allocated under this hint, so a count above 0 after a failed run means that a
    // half-read clip was not freed.
    oom.afterFailure = [](long n) {
        EXPECT_EQ(rztest::Allocator().liveByHint[RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT_ANIM_CHUNK_CLIP)], 0) << n;
    };
    rztest::OutOfMemorySweep(
        [&] {
            RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
            if (!stream) return false;
            RztAnimClip *read = RztAnimClipReadStream(stream);
            // Closed before the result is tested, so a refused clip does not leave the stream
            // open.
            RzByteStreamClose(stream, nullptr);
            if (!read) return false;
            RztAnimClipDelete(read);
            return true;
        },
        oom);
}

TEST_F(AnimTest, SetClipRefusesClipsThatDoNotFit) {
    clip = ReadClip(OneNodeClipBody(1.0f, {0.0f, 0.5f, 1.0f}).data);
    ASSERT_NE(clip, nullptr);
    // Two nodes need four keyframes.
    interp = RztAnimInterpCreate(2, sizeof(TestFrame));
    ASSERT_NE(interp, nullptr);
    EXPECT_FALSE(RztAnimInterpSetClip(interp, clip));
    RzErrorInfo e = rztest::TakeError();
    EXPECT_EQ(e.pluginId, RZT_ANIM_PLUGIN_ID);
    EXPECT_EQ(e.code, RZT_ANIM_ERR_CLIP_MISMATCH);
    // The checks come before the restart, so a refusal leaves the interpolator without a clip, as
    // it was created.
    EXPECT_EQ(interp->clip, nullptr);
    RztAnimInterpDelete(interp);

    // Frames larger than the room per node.
    interp = RztAnimInterpCreate(1, sizeof(RztAnimInterpFrameHeader));
    // Room for the two key pointers only, the smallest size RztAnimInterpCreate accepts; TestFrame
    // also needs its value.
    ASSERT_NE(interp, nullptr);
    EXPECT_FALSE(RztAnimInterpSetClip(interp, clip));
    EXPECT_EQ(rztest::TakeError().code, RZT_ANIM_ERR_CLIP_MISMATCH);
    EXPECT_EQ(interp->clip, nullptr);

    // A clip whose duration was zeroed after reading is refused too.
    RztAnimInterpDelete(interp);
    interp = RztAnimInterpCreate(1, sizeof(TestFrame));
    // Set by hand because neither creating nor reading a clip lets a zero duration through. Key
    // count and frame size fit this time, so the duration check is reached.
    clip->duration = 0.0f;
    EXPECT_FALSE(RztAnimInterpSetClip(interp, clip));
    EXPECT_EQ(rztest::TakeError().code, RZT_ANIM_ERR_BAD_CLIP);
}

TEST_F(AnimTest, KeyframeThatNoNodeWaitsForIsPassedOver) {
    // Two nodes; keyframe 4 names node 0's first keyframe (a keyA, no node's
    // keyB) as its previous one: the search must give up rather than spin.
    clip = RztAnimClipCreate(kTestScheme, 5, 1.0f, 0);
    ASSERT_NE(clip, nullptr);
    // Keys 0 and 1 start the two nodes, keys 2 and 3 complete their pairs, and key 4 is the stray
    // one. Keys 0 and 1 keep the null link of a zeroed clip.
    const RzReal times[5] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f};
    for (RzInt32 i = 0; i < 5; ++i) {
        TestKey *k = static_cast<TestKey *>(RztAnimClipGetKeyFrame(clip, i));
        k->time = times[i];
        k->value = times[i];
    }
    static_cast<TestKey *>(RztAnimClipGetKeyFrame(clip, 2))->prevFrame = RztAnimClipGetKeyFrame(clip, 0);
    static_cast<TestKey *>(RztAnimClipGetKeyFrame(clip, 3))->prevFrame = RztAnimClipGetKeyFrame(clip, 1);
    static_cast<TestKey *>(RztAnimClipGetKeyFrame(clip, 4))->prevFrame = RztAnimClipGetKeyFrame(clip, 0);
    interp = RztAnimInterpCreate(2, sizeof(TestFrame));
    ASSERT_TRUE(RztAnimInterpSetClip(interp, clip));
    RztAnimInterpAddTime(interp, 0.75f);
    // Key 0 has been reached at 0.75, so key 4 is considered, but the nodes wait on keys 2 and 3.
    // After two probes it is skipped, and nextFrame stands just behind the last key.
    EXPECT_EQ(interp->nextFrame, static_cast<RzUInt8 *>(clip->frames) + 5 * sizeof(TestKey));
    for (RzInt32 i = 0; i < 2; ++i) {
        TestFrame *f = static_cast<TestFrame *>(RztAnimInterpGetFrame(interp, i));
        EXPECT_EQ(f->keyB, RztAnimClipGetKeyFrame(clip, 2 + i));
        EXPECT_NEAR(f->value, 0.75f, 1e-6f);
    }
}

TEST_F(AnimTest, BlendIntoMixesNodeByNodeAndRefusesShortInputs) {
    RztAnimInterp *a = RztAnimInterpCreate(2, sizeof(TestFrame));
    RztAnimInterp *b = RztAnimInterpCreate(2, sizeof(TestFrame));
    RztAnimInterp *small = RztAnimInterpCreate(1, sizeof(TestFrame));
    interp = RztAnimInterpCreate(2, sizeof(TestFrame));
    ASSERT_TRUE(a && b && small && interp);
    // Only the output needs callbacks, as blending uses its blendCallback. The inputs have no
    // clip; their frames can still be addressed because frameSize starts out as maxFrameSize.
    ASSERT_TRUE(RztAnimInterpSetScheme(interp, kTestScheme));
    for (RzInt32 i = 0; i < 2; ++i) {
        static_cast<TestFrame *>(RztAnimInterpGetFrame(a, i))->value = 1.0f + static_cast<RzReal>(i);
        static_cast<TestFrame *>(RztAnimInterpGetFrame(b, i))->value = 3.0f + static_cast<RzReal>(i);
    }
    EXPECT_TRUE(RztAnimInterpBlendInto(interp, a, b, 0.25f));
    // Node 0 mixes 1 and 3, node 1 mixes 2 and 4; a quarter of the distance 2 adds 0.5 to each.
    EXPECT_FLOAT_EQ(static_cast<TestFrame *>(RztAnimInterpGetFrame(interp, 0))->value, 1.5f);
    EXPECT_FLOAT_EQ(static_cast<TestFrame *>(RztAnimInterpGetFrame(interp, 1))->value, 2.5f);

    // Node counts are compared before any blending, so the missing second frame of small is not
    // read.
    EXPECT_FALSE(RztAnimInterpBlendInto(interp, a, small, 0.5f));
    EXPECT_EQ(rztest::TakeError().code, RZT_ANIM_ERR_BAD_SIZE);
    // These three are not fixture members, so TearDown would not free them.
    RztAnimInterpDelete(a);
    RztAnimInterpDelete(b);
    RztAnimInterpDelete(small);
}

}  // namespace
