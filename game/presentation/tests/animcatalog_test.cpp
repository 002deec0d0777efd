// Animation catalogues and the ".AMF"/".AVF" track sets: lookups, event
// timing, visibility, malformed input and running out of memory.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animcatalogref.h"
#include "animcontroller.h"
#include "animmessagetrackset.h"
#include "animtestsupport.h"
#include "animvisibilitytrackset.h"
#include "baclump.h"
#include "fwmath.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "rztanim.h"

namespace {

using animtest::AnimTest;
using animtest::CatalogEntry;

class EventCounter : public CGameEventListener {
public:
    void OnGameEvent(const std::uint32_t *, void *data) override {
        ++count;
        lastData = data;
    }
    int count = 0;
    void *lastData = nullptr;
};

class AnimCatalogTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        clipA = animtest::MakeClip(0.0f, 1.0f);
        clipB = animtest::MakeClip(10.0f, 1.0f);
        ASSERT_NE(clipA, nullptr);
        ASSERT_NE(clipB, nullptr);
    }
    void TearDown() override {
        RztAnimClipDelete(clipA);
        RztAnimClipDelete(clipB);
        AnimTest::TearDown();
    }
    // Loads a catalogue resource named "cat" and opens a reference on it.
    AnimCatalog *Load(const std::vector<CatalogEntry> &entries) {
        return static_cast<AnimCatalog *>(
            animtest::LoadResource("cat", "ANIM_CAT", animtest::CatalogResource(animtest::CatalogBody(entries))));
    }
    RztAnimClip *clipA = nullptr;
    RztAnimClip *clipB = nullptr;
};

TEST_F(AnimCatalogTest, NameLookupAppendsAnmAndIgnoresCase) {
    AnimCatalog *catalog = Load({{"H001_run.ANM", animtest::ClipChunk(clipA)}, {"H002_walk.ANM", animtest::ClipChunk(clipB)}});
    ASSERT_NE(catalog, nullptr);
    // Both follow the table one after another: resolved at load.
    ASSERT_NE(catalog->clips[0], nullptr);
    EXPECT_EQ(catalog->entries[0].size, 0u);
    AnimCatalogRef ref;
    ref.Clear();
    ASSERT_EQ(ref.Open("CAT"), 1);
    EXPECT_EQ(catalog->header0 >> 16, 1u);
    RztAnimClip *run = ref.FindByName("h001_RUN");
    EXPECT_EQ(run, catalog->clips[0]);
    EXPECT_EQ(ref.FindByName("h001_RUN"), run);
    EXPECT_NE(ref.FindByName("H002_walk"), nullptr);
    EXPECT_EQ(ref.FindByName("H001_run.ANM"), nullptr);  // the key gets its own ".ANM"
    EXPECT_EQ(ref.FindByName("H003_jump"), nullptr);
    ref.Close();
    EXPECT_EQ(catalog->header0 >> 16, 0u);
}

TEST_F(AnimCatalogTest, CodeLookupMatchesCharactersOneToThree) {
    // The second entry overlaps the first one's data, so it is read on
    // lookup, from the kept catalogue bytes.
    std::vector<std::uint8_t> a = animtest::ClipChunk(clipA);
    std::vector<std::uint8_t> b = animtest::ClipChunk(clipB);
    const std::int64_t table = 8 + 3 * 56;
    AnimCatalog *catalog = Load({{"H001_run.ANM", a},
                                 {"Z003_walk.ANM", b, table + static_cast<std::int64_t>(a.size()) - 4, static_cast<std::int64_t>(b.size())},
                                 {"A003_other.ANM", b}});
    ASSERT_NE(catalog, nullptr);
    AnimCatalogRef ref;
    ref.Clear();
    ASSERT_EQ(ref.Open("cat"), 1);
    EXPECT_EQ(catalog->clips[1], nullptr);
    ref.mode = 1;
    // "Z003_walk" starts 4 bytes before the end of the first entry's data:
    // its bytes are not a clip, so the lookup answers none.
    EXPECT_EQ(ref.FindByName("X003_w"), nullptr);
    EXPECT_EQ(ref.FindByCode("Q001"), catalog->clips[0]);
    EXPECT_EQ(ref.FindByCode("X00"), nullptr);  // too short to hold a code
    EXPECT_EQ(ref.FindByCode(""), nullptr);
    ref.Close();
}

TEST_F(AnimCatalogTest, CodeLookupResolvesTheFirstMatchingEntryOnDemand) {
    std::vector<std::uint8_t> a = animtest::ClipChunk(clipA);
    std::vector<std::uint8_t> b = animtest::ClipChunk(clipB);
    const std::int64_t table = 8 + 2 * 56;
    // Entry 1's data lie before entry 0's, so the load passes them by.
    std::vector<std::uint8_t> data = b;
    data.insert(data.end(), a.begin(), a.end());
    AnimCatalog *catalog = Load({{"H001_run.ANM", data},
                                 {"Z003_walk.ANM", {}, table, static_cast<std::int64_t>(b.size())}});
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->clips[1], nullptr);
    AnimCatalogRef ref;
    ref.Clear();
    ASSERT_EQ(ref.Open("cat"), 1);
    RztAnimClip *walk = ref.FindByCode("X003_w");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk, catalog->clips[1]);
    EXPECT_EQ(catalog->entries[1].size, 0u);
    ref.Close();
}

TEST_F(AnimCatalogTest, OpenRefusesMissingNamesAndOtherTypes) {
    AnimCatalogRef ref;
    ref.Clear();
    EXPECT_EQ(ref.Open("nothing"), 0);
    EXPECT_EQ(ref.Open(nullptr), 0);
    ASSERT_NE(animtest::LoadResource("text", "TEXT", {'1', ' ', '0'}), nullptr);
    EXPECT_EQ(ref.Open("text"), 0);
    EXPECT_EQ(ref.FindByName("H001_run"), nullptr);
}

// Malformed catalogues: each is read without touching bytes outside it (the
// sanitizers watch) and answers the given result.
struct BadCatalogCase {
    const char *what;
    std::vector<std::uint8_t> body;
    bool loads;
};

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words) {
        animtest::PutLE32(out, w);
    }
    return out;
}

TEST_F(AnimCatalogTest, MalformedCataloguesReadNothingOutOfBounds) {
    std::vector<std::uint8_t> clip = animtest::ClipChunk(clipA);
    std::vector<std::uint8_t> longName = animtest::CatalogBody({{std::string(60, 'A'), clip}});
    const std::vector<BadCatalogCase> cases = {
        {"short header", {1, 2, 3}, false},
        {"count beyond the table", Bytes({0, 5}), false},
        {"huge count", Bytes({0, 0xFFFFFFFFu}), false},
        {"offset past the end", animtest::CatalogBody({{"H001_run.ANM", clip, 0x7FFFFFF0, 64}}), true},
        {"size past the end", animtest::CatalogBody({{"H001_run.ANM", clip, -1, 0x7FFFFFFF}}), true},
        {"size below a chunk header", animtest::CatalogBody({{"H001_run.ANM", clip, -1, 4}}), true},
        {"offset inside the table", animtest::CatalogBody({{"H001_run.ANM", clip, 0, 64}}), true},
        {"truncated data", [&] {
             std::vector<std::uint8_t> b = animtest::CatalogBody({{"H001_run.ANM", clip}});
             b.resize(b.size() - 10);
             return b;
         }(), true},
        {"name without its NUL", longName, true},
    };
    for (const BadCatalogCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t *body = static_cast<std::uint8_t *>(MemAlloc(c.body.size() ? c.body.size() : 1));
        ASSERT_NE(body, nullptr);
        std::memcpy(body, c.body.data(), c.body.size());
        AnimCatalog *catalog = AnimCatalogRead(body, static_cast<std::uint32_t>(c.body.size()));
        EXPECT_EQ(catalog != nullptr, c.loads);
        if (catalog) {
            AnimCatalogRef ref = {0, catalog, catalog->entries};
            ref.FindByName("H001_run");
            ref.FindByCode("H001");
            AnimMessageTrackSet::Destroy(ref.FindMessageTrack("H001_run"));
            ref.mode = 1;
            AnimVisibilityTrackSet::Destroy(ref.FindVisibilityTrack("H001_run"));
            if (c.body == longName) {
                EXPECT_EQ(std::strlen(catalog->entries[0].name), 47u);
            }
            AnimCatalogFree(catalog);
        }
    }
}

TEST_F(AnimCatalogTest, ResourceHandlerRefusesAShortStream) {
    std::vector<std::uint8_t> bytes = animtest::CatalogResource(animtest::CatalogBody({{"H001_run.ANM", animtest::ClipChunk(clipA)}}));
    bytes.resize(16);
    EXPECT_EQ(animtest::LoadResource("cat", "ANIM_CAT", bytes), nullptr);
}

// A catalogue written byte by byte here, apart from the helpers above: one
// ".AMF" entry whose text starts right after the table.
TEST_F(AnimCatalogTest, HandBuiltCatalogueLayout) {
    const char text[] = "1 0 60\nt\n1 1 Step\n1 30 1\n";
    const std::uint32_t textSize = sizeof text - 1;
    std::vector<std::uint8_t> body = Bytes({7, 1});
    const char name[48] = "H001_run.AMF";
    body.insert(body.end(), name, name + 48);
    animtest::PutLE32(body, 64);            // offset: 8 + 56
    animtest::PutLE32(body, 12 + textSize);  // size: chunk header and text
    animtest::PutLE32(body, 3);
    animtest::PutLE32(body, textSize);
    animtest::PutLE32(body, 0x36003);
    body.insert(body.end(), text, text + textSize);
    ASSERT_EQ(body.size(), 64u + 12u + textSize);
    AnimCatalog *catalog = static_cast<AnimCatalog *>(animtest::LoadResource("cat", "ANIM_CAT", animtest::CatalogResource(body)));
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->header0, 7u);
    ASSERT_EQ(catalog->count, 1u);
    EXPECT_STREQ(catalog->entries[0].name, "H001_run.AMF");
    EXPECT_EQ(catalog->entries[0].offset, 64u);
    EXPECT_EQ(catalog->clips[0], nullptr);  // text is not read as an animation
    AnimCatalogRef ref;
    ref.Clear();
    ASSERT_EQ(ref.Open("cat"), 1);
    AnimMessageTrackSet *set = ref.FindMessageTrack("h001_RUN");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->trackCount, 1u);
    EXPECT_STREQ(set->tracks[0].messages[0], "Step");
    EXPECT_FLOAT_EQ(set->tracks[0].keys[0].time, 0.5f);
    AnimMessageTrackSet::Destroy(set);
    ref.Close();
}

class TrackSetTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        ASSERT_TRUE(arm.Build());
    }
    void TearDown() override {
        arm.Destroy();
        AnimTest::TearDown();
    }
    animtest::ArmModel arm;
};

TEST_F(TrackSetTest, MessageKeysFireWhenPassedAndAgainAfterAWrap) {
    // Key at frame 30 without a frame time: 0.5 s. Index 0 sends nothing.
    const char *text = "1 0 60\nfoot\n1 2 FootStep Other\n3 0 2 30 1 40 0\n";
    AnimMessageTrackSet *set = AnimMessageTrackSet::Create();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->Parse(text));
    set->Bind(arm.clump);
    EXPECT_EQ(set->tracks[0].frame, arm.child);
    EventCounter foot;
    EventCounter other;
    std::uint32_t footId = 0;
    std::uint32_t otherId = 0;
    SubscribeGameEventByName(&foot, &footId, "FootStep");
    SubscribeGameEventByName(&other, &otherId, "Other");
    set->Play(0.0f);
    EXPECT_EQ(other.count, 0);  // a key at 0 waits for a wrap
    set->Play(0.49f);
    EXPECT_EQ(foot.count, 0);
    set->Play(0.51f);
    EXPECT_EQ(foot.count, 1);
    EXPECT_EQ(foot.lastData, arm.child);
    set->Play(0.9f);  // passes the index-0 key at frame 40
    EXPECT_EQ(foot.count, 1);
    set->Play(0.1f);  // wrapped
    EXPECT_EQ(other.count, 1);
    EXPECT_EQ(foot.count, 1);
    set->Play(0.6f);
    EXPECT_EQ(foot.count, 2);
    UnsubscribeGameEvent(&foot, &footId);
    UnsubscribeGameEvent(&other, &otherId);
    AnimMessageTrackSet::Destroy(set);
}

TEST_F(TrackSetTest, FrameTimeOnTheHeaderLineOnly) {
    AnimMessageTrackSet *set = AnimMessageTrackSet::Create();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->Parse("1 0 60 0.1\nt\n1 1 E\n1 30 1\n"));
    EXPECT_FLOAT_EQ(set->tracks[0].keys[0].time, 3.0f);
    // Values may spread over lines; a frame time on the next line is the
    // track's label, not the frame time.
    ASSERT_TRUE(set->Parse("1\n0\n60\nt\n1\n1\nE\n1\n30\n1\n"));
    EXPECT_FLOAT_EQ(set->tracks[0].keys[0].time, 0.5f);
    AnimMessageTrackSet::Destroy(set);
}

RzDrawableAtomic *OwnRender(RzDrawableAtomic *atomic) { return atomic; }

TEST_F(TrackSetTest, VisibilityKeysHideAndShowTheAtomic) {
    AnimVisibilityTrackSet *set = AnimVisibilityTrackSet::Create();
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->Parse("1 0 10\nv\n1 2 0 1 5 0\n"));
    set->Bind(arm.clump);
    RzDrawableAtomic *atomic = set->tracks[0].atomic;
    ASSERT_NE(atomic, nullptr);
    set->Play(0.05f);
    EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault);
    set->Play(0.1f);
    EXPECT_NE(atomic->render, RzDrawableAtomicRenderDefault);
    set->Play(0.0f);
    EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault);
    // An atomic with a render callback of its own (a light box's) gets it
    // back when it shows again.
    RzDrawableAtomicSetRenderCallback(atomic, OwnRender);
    set->Play(0.05f);
    EXPECT_EQ(atomic->render, OwnRender);
    set->Play(0.1f);
    EXPECT_NE(atomic->render, OwnRender);
    set->Play(0.0f);
    EXPECT_EQ(atomic->render, OwnRender);
    AnimVisibilityTrackSet::Destroy(set);
}

struct BadTextCase {
    const char *text;
};

TEST_F(TrackSetTest, MalformedTextsAreRefused) {
    const BadTextCase amf[] = {
        {""}, {"0 0 1\n"}, {"1 0\n"}, {"1 0 1\n"}, {"1 0 1\nt\n1\n"}, {"1 0 1\nt\n1 3 A B\n"},
        {"1 0 1\nt\n1 1 A\n2 1 1\n"}, {"1 0 1\nt\n1 1 A\n1 1\n"}, {"99999999 0 1\nt\n"},
        {"1 0 1\nt\n1 4000000000 A\n1 1 1\n"}, {"1 0 1\nt\n1 1 A\n4000000000 1 1\n"}, {"2 0 1\nt\n1 1 A\n1 1 1\n"},
    };
    for (const BadTextCase &c : amf) {
        SCOPED_TRACE(c.text);
        AnimMessageTrackSet *set = AnimMessageTrackSet::Create();
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->Parse(c.text));
        AnimMessageTrackSet::Destroy(set);
    }
    const BadTextCase avf[] = {
        {""}, {"0 0 1\n"}, {"-1 0 1\n"}, {"1 0 1\nt\n"}, {"1 0 1\nt\n1\n"}, {"1 0 1\nt\n1 -2\n"},
        {"1 0 1\nt\n1 2 0 1 5\n"}, {"1 0 1\nt\n1 2000000000 0 1\n"}, {"2 0 1\nt\n1 1 0 1\n"},
    };
    for (const BadTextCase &c : avf) {
        SCOPED_TRACE(c.text);
        AnimVisibilityTrackSet *set = AnimVisibilityTrackSet::Create();
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->Parse(c.text));
        AnimVisibilityTrackSet::Destroy(set);
    }
}

TEST_F(AnimCatalogTest, OutOfMemoryLeavesNothingBehind) {
    const std::vector<std::uint8_t> body = animtest::CatalogBody(
        {{"H001_run.ANM", animtest::ClipChunk(clipA)}, {"H001_run.AMF", animtest::TextChunk("1 0 60\nt\n1 2 A B\n2 30 1 40 2\n")},
         {"H001_run.AVF", animtest::TextChunk("1 0 60\nt\n1 2 0 1 5 0\n")}});
    fwtest::OutOfMemorySweep([&] {
        std::uint8_t *copy = static_cast<std::uint8_t *>(MemAlloc(body.size()));
        if (!copy) {
            return false;
        }
        std::memcpy(copy, body.data(), body.size());
        AnimCatalog *catalog = AnimCatalogRead(copy, static_cast<std::uint32_t>(body.size()));
        if (!catalog) {
            return false;
        }
        AnimCatalogRef ref = {0, catalog, catalog->entries};
        AnimMessageTrackSet *messages = ref.FindMessageTrack("H001_run");
        AnimVisibilityTrackSet *visibility = ref.FindVisibilityTrack("H001_run");
        const bool ok = catalog->clips[0] && messages && visibility;
        AnimMessageTrackSet::Destroy(messages);
        AnimVisibilityTrackSet::Destroy(visibility);
        AnimCatalogFree(catalog);
        return ok;
    });
}

TEST_F(TrackSetTest, ControllerTakesTracksFromTheMessageCatalogue) {
    RztAnimClip *clip = animtest::MakeClip(0.0f, 1.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(animtest::LoadResource("anims", "ANIM_CAT",
                                     animtest::CatalogResource(animtest::CatalogBody(
                                         {{"H001_wave.ANM", animtest::ClipChunk(clip)},
                                          {"H001_wave.AMF", animtest::TextChunk("1 0 60\nt\n1 1 Wave\n1 30 1\n")}}))),
              nullptr);
    RztAnimClipDelete(clip);
    AnimController controller;
    ASSERT_TRUE(controller.Init(1, arm.clump));
    controller.AttachAnimCatalog("anims", 0);
    controller.AttachMessageCatalog("anims", 0);
    controller.AttachMessageCatalog("missing", 0);  // a failed attach leaves none
    EXPECT_EQ(controller.messageCatalog, nullptr);
    controller.AttachMessageCatalog("anims", 0);
    ASSERT_EQ(controller.LoadSlot(0, "h001_wave", 1, 1), 1);
    ASSERT_NE(controller.slots[0].messages, nullptr);
    EventCounter wave;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&wave, &id, "Wave");
    for (int i = 0; i < 12; ++i) {
        controller.Advance(0.05f, nullptr, nullptr);
    }
    EXPECT_EQ(wave.count, 1);
    UnsubscribeGameEvent(&wave, &id);
    controller.Destroy();
}

// The steps a controller sends, as "R" or "L" with the tick they came in,
// and the clip's start mark as "S".
class StepRecorder : public CGameEventListener {
public:
    StepRecorder() {
        SubscribeGameEventByName(this, &rightId_, "RStep");
        SubscribeGameEventByName(this, &leftId_, "LStep");
        SubscribeGameEventByName(this, &startId_, "Start");
    }
    ~StepRecorder() {
        UnsubscribeGameEvent(this, &rightId_);
        UnsubscribeGameEvent(this, &leftId_);
        UnsubscribeGameEvent(this, &startId_);
    }
    void OnGameEvent(const std::uint32_t *eventId, void *) override {
        const char *mark = *eventId == rightId_ ? "R@" : *eventId == leftId_ ? "L@" : "S@";
        steps += mark + std::to_string(tick) + " ";
    }
    int tick = 0;
    std::string steps;

private:
    std::uint32_t rightId_ = 0;
    std::uint32_t leftId_ = 0;
    std::uint32_t startId_ = 0;
};

// A gait started in a fade sends each of its keys once, on its own clock,
// from where it starts: a mark on its first frame, a right step at a
// quarter of the clip and a left one at three quarters, with ticks of
// 1/64 s so that every time is exact. A start from the beginning sends the
// first frame's mark as a wrap does; from partway the keys before the start
// point never happened, and a step at the start point was the last one of
// the gait that hands its phase over. The loop wraps after its 1.0 s.
struct GaitStartCase {
    const char *label;
    int fromSlot;     // 0 stand, 1 walk
    int ticksBefore;  // played on it first
    int toSlot;       // 1 walk, 2 run
    float startAt;    // < 0: from the clip's start (PlaySlot)
    const char *steps;
};

TEST_F(TrackSetTest, AGaitStartedInAFadeStepsOnItsOwnClockFromItsStart) {
    const float tick = 1.0f / 64.0f;
    const GaitStartCase cases[] = {
        {"walk from a stand near its end", 0, 58, 1, -1.0f, "S@1 R@16 L@48 "},
        {"walk from halfway", 0, 26, 1, 0.5f, "L@16 S@33 R@48 "},
        {"run keeping the walk's phase on its right step", 1, 16, 2, 0.25f, "L@32 S@49 R@64 "},
    };
    RztAnimClip *clip = animtest::MakeClip(0.0f, 1.0f);
    ASSERT_NE(clip, nullptr);
    const std::vector<std::uint8_t> steps =
        animtest::TextChunk("1 0 64 0.015625\nfoot\n1 3 RStep LStep Start\n3 0 3 16 1 48 2\n");
    ASSERT_NE(animtest::LoadResource("gaits", "ANIM_CAT",
                                     animtest::CatalogResource(animtest::CatalogBody(
                                         {{"H001_stand.ANM", animtest::ClipChunk(clip)},
                                          {"H002_walk.ANM", animtest::ClipChunk(clip)},
                                          {"H002_walk.AMF", steps},
                                          {"H003_run.ANM", animtest::ClipChunk(clip)},
                                          {"H003_run.AMF", steps}}))),
              nullptr);
    RztAnimClipDelete(clip);
    const char *const names[] = {"H001_stand", "H002_walk", "H003_run"};
    for (const GaitStartCase &c : cases) {
        SCOPED_TRACE(c.label);
        AnimController controller;
        ASSERT_TRUE(controller.Init(3, arm.clump));
        controller.AttachAnimCatalog("gaits", 0);
        controller.AttachMessageCatalog("gaits", 0);
        for (int slot = 0; slot < 3; ++slot) {
            ASSERT_EQ(controller.LoadSlot(slot, names[slot], 1, 1), 1);
        }
        StepRecorder recorder;
        controller.PlaySlot(c.fromSlot);
        for (int i = 0; i < c.ticksBefore; ++i) {
            controller.Advance(tick, nullptr, nullptr);
        }
        recorder.steps.clear();
        ASSERT_EQ(c.startAt < 0.0f ? controller.PlaySlot(c.toSlot) : controller.PlaySlotAt(c.toSlot, c.startAt), 1);
        for (recorder.tick = 1; recorder.tick <= 64; ++recorder.tick) {
            controller.Advance(tick, nullptr, nullptr);
        }
        EXPECT_EQ(recorder.steps, c.steps);
        controller.Destroy();
    }
}

// The atomics of a clip faded in show by its own time, not by that of the
// clip it fades from: from a stand at 0.9 s, a clip that hides the atomic
// from 0.5 s on shows it through the fade.
TEST_F(TrackSetTest, AClipFadedInShowsItsAtomicsByItsOwnClock) {
    RztAnimClip *clip = animtest::MakeClip(0.0f, 1.0f);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(animtest::LoadResource("stand", "rzID_HANIMANIMATION", animtest::ClipChunk(clip)), nullptr);
    ASSERT_NE(animtest::LoadResource("aim", "rzID_HANIMANIMATION", animtest::ClipChunk(clip)), nullptr);
    RztAnimClipDelete(clip);
    ASSERT_NE(animtest::LoadResource("aim.AVF", "rzID_EXTENSION",
                                     animtest::TextChunk("1 0 64 0.015625\nv\n1 2 0 1 32 0\n")),
              nullptr);
    AnimController controller;
    ASSERT_TRUE(controller.Init(2, arm.clump));
    ASSERT_EQ(controller.LoadSlot(0, "stand", 1, 1), 1);
    ASSERT_EQ(controller.LoadSlot(1, "aim", 1, 1), 1);
    ASSERT_NE(controller.slots[1].visibility, nullptr);
    RzDrawableAtomic *atomic = controller.slots[1].visibility->tracks[0].atomic;
    ASSERT_NE(atomic, nullptr);
    controller.Advance(0.9f, nullptr, nullptr);
    ASSERT_EQ(controller.PlaySlot(1), 1);
    for (int i = 0; i < 3; ++i) {
        controller.Advance(1.0f / 64.0f, nullptr, nullptr);
        EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault) << "tick " << i;
    }
    ASSERT_GT(controller.blendRemaining, 0.0f);
    controller.Destroy();
}

} // namespace
