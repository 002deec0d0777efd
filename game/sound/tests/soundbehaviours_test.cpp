// The music controller and the sound behaviours over a recording stream
// player and a fake clock: the gain curves, stepping through the playlist,
// a single track, no resume after the hero's death, the fade value, the
// stored path, a track whose player never stops, the category ranges and
// the distance fade's capped gain field, and a triggered track taking the
// pad from its holder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "heardevents.h"
#include "heroface.h"
#include "musiccontroller.h"
#include "soundbehaviours.h"
#include "soundrangetable.h"

namespace {

struct FakePlayer {
    std::uint32_t state = TRACK_PLAYER_PLAYING;
    std::uint32_t phase = TRACK_PHASE_PLAYING;
    int acquired = 0, released = 0, stopRequests = 0, sources = 0, nullSources = 0, pauses = 0;
    std::uint32_t clock = 0;
    std::uint32_t clockStep = 0;
    std::uint32_t rounds = 0;
    char objects[8] = {};
};
FakePlayer fake;

RzaObject *FakeAcquire() { return reinterpret_cast<RzaObject *>(&fake.objects[fake.acquired++ % 8]); }
void FakeRelease(RzaObject *) { ++fake.released; }
void FakeSetSource(RzaObject *, const RzaSourceDesc *s) {
    ++fake.sources;
    fake.nullSources += s == nullptr;
}
void FakeSetPosition(RzaObject *, const RzaStreamPositionRequest *) {}
void FakeSetMode(RzaObject *, std::uint32_t) {}
void FakeRequestState(RzaObject *, std::uint32_t state) { fake.stopRequests += state == TRACK_REQUEST_STOP; }
void FakeSetGain(RzaObject *, const RzaGainSelector *) {}
void FakeGetPosition(RzaObject *, RzaStreamPosition *) {}
std::uint32_t FakeGetState(RzaObject *) { return fake.state; }
std::uint32_t FakeGetPhase(RzaObject *) { return fake.phase; }
void FakeRound() { ++fake.rounds; }
void FakePause() { ++fake.pauses; }
std::uint32_t FakeClock() { return fake.clock += fake.clockStep; }

const TrackPlayerOps kFakeOps = {FakeSetSource, FakeSetPosition, FakeSetMode, FakeRequestState, FakeSetGain,
                                 FakeGetPosition, FakeGetState, FakeGetPhase, FakeAcquire, FakeRelease,
                                 FakeRound, FakeRound, FakeRound, FakeClock, FakePause};

// The packed fade travels with its event's line.
std::string FadeValue(const std::string &name, const void *data) {
    return name == "iMsgMusicFade" && data ? " " + std::to_string(*static_cast<const std::uint32_t *>(data)) : "";
}

class Heard : public fwtest::HeardEvents {
public:
    explicit Heard(std::initializer_list<const char *> names) : HeardEvents(names, FadeValue) {}
};

class SoundBehavioursTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        fake = FakePlayer();
        TrackPlayer = kFakeOps;
    }
    void TearDown() override {
        tracks_.clear();
        DeleteMusicController();
        SoundRangeTable::Delete();
        TrackPlayer = kTrackPlayerDefault;
        fwtest::FrameworkTest::TearDown();
    }
    StreamingAudioHandler *Track(const char *name, bool playlist, const char *path = "music.str") {
        fwtest::PacketBuilder b;
        b.Class("StreamingAudioHandler").Text(STREAM_TRACK_NAME, name).Text(STREAM_FILE_PATH, path);
        b.Int(STREAM_PLAYLIST, playlist ? 1 : 0);
        const auto bytes = b.End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        auto *track = static_cast<StreamingAudioHandler *>(CEntityFactory::Create("StreamingAudioHandler", packet));
        EXPECT_NE(track, nullptr);
        track->ApplyCommands(packet);
        tracks_.emplace_back(track);
        return track;
    }
    static void Send(const char *name, void *data = nullptr) { fwtest::SendEvent(name, data); }
    static void Tick() { Send("RunTick"); }
    // The playlist's first track playing.
    StreamingAudioHandler *Playing(StreamingAudioHandler *track) {
        Send("iMsgMusicResume");
        Tick();
        EXPECT_EQ(track->State(), TRACK_PLAYING);
        return track;
    }

    std::vector<std::unique_ptr<StreamingAudioHandler>> tracks_;
};

TEST_F(SoundBehavioursTest, GainCurvesAndTheirInverse) {
    const struct {
        float in, curved;
    } curve[] = {{0.35f, 0.45f}, {0.7f, 0.9f}, {0.8f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto &c : curve) {
        EXPECT_NEAR(MusicCurve(c.in), c.curved, 1e-5f) << c.in;
    }
    const struct {
        float in, stored;
    } inverse[] = {{0.45f, 0.35f}, {0.95f, 0.85f}, {0.005f, 0.0f}, {1.0f, 1.0f}};
    for (const auto &c : inverse) {
        EXPECT_NEAR(MusicInverseCurve(c.in), c.stored, 1e-5f) << c.in;
    }
}

TEST_F(SoundBehavioursTest, FadeNextSlowPicksTheNextTrackAndResumesItWhenTheFirstStops) {
    StreamingAudioHandler *a = Track("trackA", true);
    StreamingAudioHandler *b = Track("trackB", true);
    Track("trackC", true);
    MusicController *music = GetMusicController();
    ASSERT_EQ(music->Current(), a);
    Playing(a);
    Heard heard({"iMsgMusicFade", "iMsgMusicStop"});
    Send("iMsgMusicFadeNextSlow");
    EXPECT_EQ(music->Next(), b);
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgMusicFade 500"});
    EXPECT_NEAR(a->FadeDuration(), 5.0f, 1e-4f);
    EXPECT_EQ(a->TargetGain(), 0.0f);

    Send("iMsgStreamStopped", const_cast<std::uint32_t *>(a->ControlId()));
    EXPECT_EQ(music->Current(), b);
    EXPECT_EQ(music->Next(), nullptr);
    EXPECT_EQ(b->State(), TRACK_STARTING);
}

TEST_F(SoundBehavioursTest, NextWithOneTrackChangesNothing) {
    StreamingAudioHandler *a = Track("only", true);
    Playing(a);
    Heard heard({"iMsgMusicFade", "iMsgMusicStop"});
    Send("iMsgMusicNext");
    Send("iMsgMusicFadePrevFast");
    EXPECT_EQ(GetMusicController()->Next(), nullptr);
    EXPECT_TRUE(heard.names.empty());
    EXPECT_EQ(a->State(), TRACK_PLAYING);
}

TEST_F(SoundBehavioursTest, AfterTheHerosDeathAStoppedTrackIsNotFollowed) {
    StreamingAudioHandler *a = Track("trackA", true);
    StreamingAudioHandler *b = Track("trackB", true);
    Playing(a);
    Send("iMsgMusicNext");  // B next, A asked to stop
    EXPECT_EQ(a->State(), TRACK_STOPPING);
    Send("HeroIsDead");
    Heard heard({"iMsgMusicStopped", "iMsgMusicResume"});
    fake.phase = TRACK_PHASE_ENDED;
    Tick();  // A's player reports its end: A stops and says so
    EXPECT_EQ(a->State(), TRACK_STOPPED);
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgMusicStopped"});
    EXPECT_EQ(b->State(), TRACK_STOPPED);
}

TEST_F(SoundBehavioursTest, FadeValueGoesToTheInverseCurveOverItsTime) {
    StreamingAudioHandler *a = Track("trackA", false);
    a->SendControl(TRACK_CONTROL_PLAY);
    Tick();
    ASSERT_EQ(a->State(), TRACK_PLAYING);
    a->SendControl(static_cast<std::int32_t>(32u << 10 | 50u));
    EXPECT_NEAR(a->TargetGain(), MusicInverseCurve(32.0f / 63.0f), 1e-6f);
    EXPECT_NEAR(a->FadeDuration(), 0.5f, 1e-4f);
    // Paused while stopped is ignored; stop while starting becomes stopping.
    StreamingAudioHandler *b = Track("trackB", false);
    b->SendControl(TRACK_CONTROL_PAUSE);
    EXPECT_EQ(b->State(), TRACK_STOPPED);
    fake.state = TRACK_PLAYER_BUILDING;
    b->SendControl(TRACK_CONTROL_PLAY);
    b->SendControl(TRACK_CONTROL_STOP);
    EXPECT_EQ(b->State(), TRACK_STOPPING);
}

TEST_F(SoundBehavioursTest, PathLosesItsDriveAndBackslashAndIsUpperCased) {
    EXPECT_STREQ(Track("p1", false, "D:\\music\\a.str")->Path(), "MUSIC\\A.STR");
    EXPECT_STREQ(Track("p2", false, "music/b.str")->Path(), "MUSIC/B.STR");
}

TEST_F(SoundBehavioursTest, DestroyingATrackWhosePlayerNeverStopsEnds) {
    // Building for ever, some other state for ever, stopping for ever.
    for (std::uint32_t stuck : {std::uint32_t{TRACK_PLAYER_BUILDING}, 5u, std::uint32_t{TRACK_PLAYER_STOPPING}}) {
        fake = FakePlayer();
        fake.clockStep = 100;
        StreamingAudioHandler *a = Track("stuck", false);
        a->SendControl(TRACK_CONTROL_PLAY);
        ASSERT_TRUE(a->HasPlayer());
        fake.state = stuck;
        fwtest::LogCapture log;
        tracks_.clear();
        EXPECT_EQ(fake.released, 1) << stuck;
        EXPECT_GT(fake.stopRequests, 0) << stuck;
        EXPECT_FALSE(log.Containing("did not stop").empty()) << stuck;
        // Every round of the wait gives the processor away.
        EXPECT_GE(fake.pauses, 1) << stuck;
        EXPECT_GE(fake.pauses + 1, static_cast<int>(fake.rounds) / 2) << stuck;
    }
    // A stopped player is let go at once.
    fake = FakePlayer();
    StreamingAudioHandler *b = Track("quiet", false);
    b->SendControl(TRACK_CONTROL_PLAY);
    fake.state = TRACK_PLAYER_STOPPED;
    tracks_.clear();
    EXPECT_EQ(fake.rounds, 0u);
    EXPECT_EQ(fake.released, 1);
}

// A player still building after 200 ticks is given up: it goes back to the
// pool stopped and without its source, so it cannot play the track later.
TEST_F(SoundBehavioursTest, ATrackThatGivesUpStopsItsPlayerBeforeReleasingIt) {
    StreamingAudioHandler *a = Track("slow", false);
    fake.state = TRACK_PLAYER_BUILDING;
    a->SendControl(TRACK_CONTROL_PLAY);
    ASSERT_TRUE(a->HasPlayer());
    Heard heard({"iMsgStreamStopped"});
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_EQ(a->State(), TRACK_STARTING);
    EXPECT_EQ(fake.released, 0);
    Tick();
    EXPECT_EQ(a->State(), TRACK_STOPPED);
    EXPECT_FALSE(a->HasPlayer());
    EXPECT_EQ(fake.released, 1);
    EXPECT_EQ(fake.stopRequests, 1);
    EXPECT_EQ(fake.nullSources, 1);
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgStreamStopped"});
}

TEST_F(SoundBehavioursTest, PropertyHelperSetsCategoryDistancesTimesTen) {
    fwtest::PacketBuilder b;
    b.Class("CSoundPropertyHelper").Float(2, 5.0f).Float(3, 1.0f);
    const auto bytes = b.End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    std::unique_ptr<CCommandHandler> helper(CEntityFactory::Create("CSoundPropertyHelper", packet));
    ASSERT_NE(helper, nullptr);
    helper->ApplyCommands(packet);
    const SoundRange *range = SoundRangeTable::Instance()->Get(1);
    EXPECT_FLOAT_EQ(range->Minimum(), 50.0f);
    EXPECT_FLOAT_EQ(range->Maximum(), 51.0f);
}

// A triggered sound made from the packet and given its commands.
std::unique_ptr<TriggeredSound> Triggered(fwtest::PacketBuilder &b) {
    const auto bytes = b.End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    std::unique_ptr<TriggeredSound> sound(
        static_cast<TriggeredSound *>(CEntityFactory::Create("TriggeredSound", packet)));
    if (sound) {
        sound->ApplyCommands(packet);
    }
    return sound;
}

// A stand-in holder of the pad, registered for one test: where it stands and
// what the triggered sound asked of it.
struct FakeOwner {
    bool present = true;
    Vector3 position = {15.0f, 0.0f, 0.0f};
    std::vector<std::int32_t> groups;
    int padReads = 0;
};
FakeOwner owner;
bool FakeOwnerPosition(Vector3 *out) {
    if (owner.present) {
        *out = owner.position;
    }
    return owner.present;
}
void FakeOwnerGroups(std::int32_t groups) { owner.groups.push_back(groups); }
void FakeOwnerReadPad() { ++owner.padReads; }
// A hero face with nothing but the pad holder's slots.
HeroFace FakeOwnerFace() {
    HeroFace face = {};
    face.reads.padHolderPosition = FakeOwnerPosition;
    face.commands.setDisabledInputGroups = FakeOwnerGroups;
    face.commands.readPad = FakeOwnerReadPad;
    return face;
}
const HeroFace kFakeOwner = FakeOwnerFace();

struct OwnerScope {
    const HeroFace *previous = GetHeroFace();
    OwnerScope() {
        owner = FakeOwner();
        SetHeroFace(&kFakeOwner);
    }
    ~OwnerScope() { SetHeroFace(previous); }
};

std::string TrackValue(const std::string &, const void *data) {
    return data ? " " + std::to_string(*static_cast<const std::int32_t *>(data)) : "";
}

// A scene's track shuts the holder's input groups while it plays, fades by
// the holder's distance, and at its end opens the groups it names and uses
// up the presses made meanwhile.
TEST_F(SoundBehavioursTest, ATriggeredTrackTakesThePadFromItsHolderAndGivesItBack) {
    OwnerScope scope;
    fwtest::PacketBuilder b;
    b.Class("TriggeredSound").Text(TRIGGERED_START_EVENT, "sceneStart").Text(TRIGGERED_TRACK_EVENT, "sceneTrack");
    b.Float(TRIGGERED_MINIMUM, 1.0f).Float(TRIGGERED_MAXIMUM, 2.0f).Int(TRIGGERED_DISTANCE_VOLUME, 1);
    b.Int(TRIGGERED_INPUT_WHILE, 0x3F).Int(TRIGGERED_INPUT_AFTER, 0x10);
    const std::unique_ptr<TriggeredSound> sound = Triggered(b);
    ASSERT_NE(sound, nullptr);
    fwtest::HeardEvents heard({"sceneTrack"}, TrackValue);

    Send("sceneStart");
    EXPECT_EQ(owner.groups, std::vector<std::int32_t>{0x3F});
    Tick();  // 15 units away, between the fade's 10 and 20: field 36
    owner.present = false;
    Tick();  // nobody to measure from: the sound's own place, full gain
    EXPECT_EQ(heard.names, (std::vector<std::string>{"sceneTrack -1", "sceneTrack 36864", "sceneTrack 64512"}));
    EXPECT_EQ(owner.padReads, 0);

    std::uint32_t trackId = 0;
    GameEventIdFromName(&trackId, "sceneTrack");
    Send("iMsgStreamStopped", &trackId);
    EXPECT_EQ(owner.groups, (std::vector<std::int32_t>{0x3F, 0x10}));
    EXPECT_EQ(owner.padReads, 1);
}

TEST_F(SoundBehavioursTest, DistanceFadeFieldStaysWithinSixBits) {
    fwtest::PacketBuilder b;
    b.Class("TriggeredSound").Float(TRIGGERED_MINIMUM, 1.0f).Float(TRIGGERED_MAXIMUM, 2.0f);
    const std::unique_ptr<TriggeredSound> sound = Triggered(b);
    ASSERT_NE(sound, nullptr);
    const struct {
        float d2, master;
        std::int32_t field;
    } cases[] = {{0.0f, 1.0f, 63}, {0.0f, 1.5f, 63}, {250.0f, 1.0f, 31}, {1e6f, 1.0f, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(sound->DistanceGainField(c.d2, c.master), c.field) << c.d2 << " " << c.master;
    }
}

} // namespace

namespace {

// One microphone works at a time: a second one made while the first lives
// switches itself off (it goes at the end of the tick); once the first is
// gone, a new one works.
TEST_F(SoundBehavioursTest, ASecondMicrophoneSwitchesItselfOff) {
    const auto make = [] {
        fwtest::PacketBuilder b;
        const auto bytes = b.Class("SoundMicrophone").End().Bytes();
        return std::unique_ptr<SoundMicrophone>(static_cast<SoundMicrophone *>(
            CEntityFactory::Create("SoundMicrophone", CCommandPacket(bytes.data(), bytes.size()))));
    };
    auto first = make();
    auto second = make();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    second.reset();
    first.reset();
    auto third = make();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->IsEnabled());
}

} // namespace
