// The game level's flow in the running program on Wine: the level opens on
// TV static that switches off, the cinema bars grow to 60 pixels in 15 ticks
// and bring the title card, the briefing plays and the bars retract, which
// gives the pad, the HUD and the typed objectives back while the music's
// playlist track plays into the mix; holding forward walks the hero into
// the end marker, whose objective ends the level: the credits come over the
// level's closing, not the title menu. In a second run the ambush's chain of events kills the hero and the
// level loads again. The title card's glyphs are read in their band at full
// strength, and gone from it once the card's time is over. The briefing and
// the music are each found in the captured mix: the spoken briefing by the
// rise and fall of its words' loudness, the music by its own tone. The
// screens are kept as levelflow_*.png beside the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "demoview.h"
#include "entity.h"
#include "gameevents.h"
#include "gamesound.h"
#include "hero.h"
#include "hud.h"
#include "hudcinema.h"
#include "hudmessages.h"
#include "musiccontroller.h"
#include "objectives.h"
#include "os/win/soundcapture.h"
#include "os/win/xdotool.h"
#include "padinput.h"
#include "samplehud.h"
#include "samplelevelflow.h"
#include "samplelocomotion.h"
#include "samplestreams.h"
#include "samplevoices.h"
#include "screenefx.h"
#include "soundbehaviours.h"
#include "transitionmgr.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;
const std::int32_t kFlowIds = 5400;

template <typename T> T *Flow(sample::SampleLevelFlowEntity entity) {
    return dynamic_cast<T *>(FindEntityByInstanceId(kFlowIds + entity));
}

// The game level with its opening sequence, driven as the program's idle
// step drives it: the level manager, then one tick with its frame.
class LevelFlowGame {
public:
    bool Start(const char *name) {
        if (!view_.Start(kWidth, kHeight, name)) {
            return false;
        }
        // In the foreground, where xdotool's keys arrive.
        HWND window = static_cast<HWND>(MainWindow);
        SetForegroundWindow(window);
        SetFocus(window);
        TransitionSkipLevelStart = false;
        // The same level again, this time with its opening.
        CLevelManager *levels = GetLevelManager();
        return levels && levels->RequestLevel(LEVEL_GAME) && Until(Opening, 60) >= 0;
    }

    // The game level loaded with its sequencer in the opening.
    static bool Opening() {
        const CTransitionMgr *sequencer = Flow<CTransitionMgr>(sample::SAMPLE_FLOW_TRANSITION);
        return IsLoaded(LEVEL_GAME) && sequencer && sequencer->Phase() == TRANSITION_LEVEL_START;
    }

    static bool IsLoaded(std::int32_t level) {
        CLevelManager *levels = GetLevelManager();
        return levels && levels->CurrentLevel() == level && levels->IsLoaded();
    }

    void Step() {
        if (watch) {
            watch();
        }
        view_.IdleStep();
    }

    // Like the view's IdleUntil, with the test's watch run before each step.
    template <typename Condition> int Until(Condition condition, int steps) {
        return view_.IdleUntil(
            [&] {
                if (watch) {
                    watch();
                }
                return condition();
            },
            steps);
    }

    // The frame drawn again with its HUD (drawn once a frame otherwise).
    fwtest::Shot Shoot(const char *png) {
        HudForgetLastFrame();
        return view_.Shoot(png);
    }

    ~LevelFlowGame() {
        TransitionSkipLevelStart = false;
        view_.Stop();
    }

    // Runs before every step (the test's watch on the game).
    std::function<void()> watch;

private:
    fwtest::DemoView view_;
};

// How much of the captured mix from sample `start` on is one generated
// track: over each tenth of a second (stereo frames folded to mono), the
// share of the window's power that lies in the tone of `period` frames
// (the tracks are triangle tones, nearly all of whose power is in their
// fundamental), found by correlating with a sine and a cosine of that
// period over whole periods. The best window's share, 0 to 1; windows that
// are all but silent count 0.
float ToneShareSince(std::size_t start, double period) {
    const std::vector<float> mix = rztest::ReadSoundCapture();
    const std::size_t frames = mix.size() / 2;
    const std::size_t window = static_cast<std::size_t>(std::floor(4800.0 / period) * period + 0.5);
    const double step = 2.0 * 3.14159265358979323846 / period;
    float best = 0.0f;
    for (std::size_t first = start / 2; first + window <= frames; first += window) {
        double sine = 0.0, cosine = 0.0, power = 0.0;
        for (std::size_t i = 0; i < window; ++i) {
            const double v = 0.5 * (mix[2 * (first + i)] + mix[2 * (first + i) + 1]);
            sine += v * std::sin(step * static_cast<double>(i));
            cosine += v * std::cos(step * static_cast<double>(i));
            power += v * v;
        }
        power /= static_cast<double>(window);
        if (power < 1e-6) {  // quieter than a peak of about 0.0014
            continue;
        }
        // A sine of amplitude A gives sine² + cosine² = (A × window / 2)²
        // and a power of A² / 2.
        const double amplitude = 2.0 * std::sqrt(sine * sine + cosine * cosine) / static_cast<double>(window);
        best = std::fmax(best, static_cast<float>(amplitude * amplitude / 2.0 / power));
    }
    return best;
}

// The briefing's words as spoken before they became MP3 (empty when the
// build's spoken lines cannot be read), and their rate.
samplevoices::MonoPcm BriefingWords() {
    std::vector<samplevoices::Line> lines;
    if (samplevoices::ReadLines(samplevoices::VoiceFolder(), &lines)) {
        for (const samplevoices::Line &line : lines) {
            if (line.stream && line.name == samplestreams::kBriefingLine) {
                return line.pcm;
            }
        }
    }
    return samplevoices::MonoPcm();
}

// The period in frames of a sample stream's tone: where its samples first
// come back to the first one's value on the way up.
std::uint32_t TonePeriod(const char *path) {
    for (const samplestreams::NamedStream &named : samplestreams::SampleStreams()) {
        if (named.path == path) {
            const std::vector<RzUInt8> &data = named.stream.data;
            const auto sample = [&](std::size_t i) {
                return static_cast<RzInt16>(data[2 * i] | data[2 * i + 1] << 8);
            };
            for (std::size_t i = 1; 2 * i + 3 < data.size(); ++i) {
                if (sample(i) == sample(0) && sample(i + 1) > sample(i)) {
                    return static_cast<std::uint32_t>(i);
                }
            }
        }
    }
    return 0;
}

bool Black(std::uint32_t pixel) { return (pixel & 0xFFFFFFu) == 0; }

// The pixels of the band the level's title card is drawn in (its glyphs are
// 64 units square from y = 320; a pixel a unit) that show the solid ink of
// the title's glyphs: the generated font's white tinted by the card's
// colour. Also the rightmost such pixel's column (-1 without any).
struct TitleBand {
    int pixels = 0;
    int right = -1;
};

TitleBand ReadTitleBand(const fwtest::Shot &shot) {
    const std::uint32_t tint = sample::kDesertTitleColour;
    const auto isGlyph = [&](std::uint32_t p) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((tint >> shift) & 0xFF)) > 3) {
                return false;
            }
        }
        return true;
    };
    TitleBand band;
    const int top = static_cast<int>(sample::kDesertTitleY);
    for (int y = top; y < top + 64; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (isGlyph(shot.At(x, y))) {
                ++band.pixels;
                band.right = x > band.right ? x : band.right;
            }
        }
    }
    return band;
}

TEST(LevelFlowGameTest, TheLevelOpensOnStaticHandsPlayBackAndEndsAtTheMarkerWithTheCredits) {
    LevelFlowGame game;
    ASSERT_TRUE(game.Start("levelflow_data"));
    CTransitionMgr *sequencer = Flow<CTransitionMgr>(sample::SAMPLE_FLOW_TRANSITION);
    ASSERT_NE(sequencer, nullptr);
    ASSERT_NE(TheHero, nullptr);
    EXPECT_EQ(sequencer->Phase(), TRANSITION_LEVEL_START);
    // The sound is on and what it plays is captured: the briefing and the
    // music are looked for in the mix.
    ASSERT_TRUE(SoundIsEnabled()) << "the game opened no DirectSound device";
    ASSERT_NE(std::getenv("RZ_SOUND_CAPTURE"), nullptr) << "no capture of the mix (run through scripts/wine-run.sh)";
    // The briefing is spoken MP3: found in the mix by the rise and fall of
    // its words' loudness.
    const samplevoices::MonoPcm briefingWords = BriefingWords();
    ASSERT_FALSE(briefingWords.samples.empty()) << "the build's spoken briefing cannot be read";
    const std::uint32_t musicPeriod = TonePeriod("MUSIC\\DESERT.RZS");
    ASSERT_GT(musicPeriod, 0u);
    const std::size_t openingHeard = rztest::ReadSoundCapture().size();
    // The briefing's handler is watched from here on: the sequencer goes on
    // as well when the stream refuses to start.
    const StreamingAudioHandler *briefing = Flow<StreamingAudioHandler>(sample::SAMPLE_FLOW_BRIEFING);
    ASSERT_NE(briefing, nullptr);
    bool briefingPlayed = false;
    game.watch = [&] { briefingPlayed = briefingPlayed || briefing->State() == TRACK_PLAYING; };

    // TV static (kind 3), which ends with its switch-off.
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_TV_STATIC);
    game.Shoot("levelflow_static.png");
    ASSERT_GE(game.Until([] { return ScreenEfxCurrentKind() == SCREEN_EFX_NONE; }, 300), 0)
        << "the opening static did not end";

    // The bars: 60 units deep after 15 ticks, 60 pixels on a 480-high
    // screen, with the title card up.
    CHudCinema *bars = Flow<CHudCinema>(sample::SAMPLE_FLOW_CINEMA);
    ASSERT_NE(bars, nullptr);
    ASSERT_GE(game.Until([&] { return bars->IsActive(); }, 30), 0)
        << "the bars did not start (the briefing's state " << briefing->State() << ")";
    const int growth = game.Until([&] { return bars->CurrentHeight() >= sample::kCinemaBarsHeight; }, 60);
    EXPECT_GE(growth, 14);
    EXPECT_LE(growth, 16);
    EXPECT_EQ(HeroInputGroupLock(), 1) << "the pad is not held while the bars are out";
    HudTitle *title = Flow<HudTitle>(sample::SAMPLE_FLOW_TITLE);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->IsShowing());
    EXPECT_STREQ(title->Title(LEVEL_GAME), sample::kDesertTitle);
    const fwtest::Shot shot = game.Shoot("levelflow_bars.png");
    ASSERT_FALSE(shot.Empty());
    // Right of the health bar, which is drawn over the top bar.
    const int x0 = 168, x1 = 400;
    EXPECT_EQ(shot.Count(x0, 0, x1, 60, Black), (x1 - x0) * 60) << "the top bar is not 60 pixels deep";
    EXPECT_EQ(shot.Count(x0, kHeight - 60, x1, kHeight, Black), (x1 - x0) * 60) << "the bottom bar";
    EXPECT_EQ(shot.Count(x0, kHeight - 68, x1, kHeight - 62, Black), 0) << "the bottom bar reaches above 60 pixels";

    // The title card at full strength: its ten glyphs across the band,
    // the last ending 40 pixels in from the right edge.
    ASSERT_GE(game.Until([&] { return title->Alpha() == 255; }, 60), 0) << "the title card did not come up";
    const TitleBand card = ReadTitleBand(game.Shoot("levelflow_titlecard.png"));
    EXPECT_GT(card.pixels, 10 * 200) << "the title card's glyphs (at least 200 solid pixels each)";
    EXPECT_LE(card.right, kWidth - 40);
    EXPECT_GT(card.right, kWidth - 40 - 32);

    // The briefing plays, the bars go and the pad, the HUD and the
    // objectives come back.
    ASSERT_GE(game.Until([&] { return sequencer->Phase() == TRANSITION_IDLE; }, 900), 0)
        << "the opening sequence did not finish";
    game.watch = nullptr;
    EXPECT_TRUE(briefingPlayed) << "the briefing never played (its state " << briefing->State() << ")";
    const std::size_t heardBefore = rztest::ReadSoundCapture().size();
    // The opening's ticks are drawn, so on Wine's software renderer the
    // words may come half a minute or more after the opening's start.
    const float briefingFollowed =
        rztest::FindReferenceSince(openingHeard, briefingWords.samples, briefingWords.rate, 120.0).envelope;
    EXPECT_GT(briefingFollowed, 0.8f) << "the briefing's words are not in the mix of the opening";
    ASSERT_GE(game.Until([&] { return !bars->IsActive(); }, 60), 0);
    EXPECT_EQ(HeroInputGroupLock(), 0);
    EXPECT_EQ(TheHero->controls.disabledGroups, 0);
    CObjectiveManager *objectives = Flow<CObjectiveManager>(sample::SAMPLE_FLOW_OBJECTIVES);
    ASSERT_NE(objectives, nullptr);
    ASSERT_EQ(objectives->ObjectiveCount(), 3);
    ObjectiveRecord *first = objectives->Record(0);
    ASSERT_GE(game.Until([&] { return first->ShortShowing(); }, 30), 0) << "the objectives were not shown";
    // The title card keeps to its own three seconds of game time from the
    // bars' start; the briefing plays in real time, so on a slow machine the
    // HUD may come back while the card still fades. Once it is over the
    // band in front of the hero is clear.
    ASSERT_GE(game.Until([&] { return !title->IsShowing(); }, 240), 0) << "the title card did not go";
    game.Until([] { return false; }, 20);
    const fwtest::Shot play = game.Shoot("levelflow_hud.png");
    const TitleBand hud = ReadTitleBand(play);
    EXPECT_EQ(hud.pixels, 0) << "the title's glyphs stay in play";
    // The sky above the walls, right of the health bar, shows the level's
    // sky dome over the scene ahead again after the static's black clear.
    const auto skyBlue = [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0x78AAEBu; };
    EXPECT_GT(play.Count(168, 52, 400, 100, skyBlue), (400 - 168) * (100 - 52) / 2)
        << "the sky stays black after the opening";

    // The music's playlist track plays into the mix: its own tone, not just
    // any sound.
    MusicController *music = GetMusicController();
    ASSERT_NE(music, nullptr);
    ASSERT_NE(music->Current(), nullptr);
    EXPECT_TRUE(music->Current()->InPlaylist());
    EXPECT_EQ(music->Current()->State(), TRACK_PLAYING);
    EXPECT_TRUE(music->Current()->HasPlayer());
    float musicShare = 0.0f;
    const DWORD began = GetTickCount();
    while (musicShare <= 0.5f && GetTickCount() - began < 3000) {
        for (int i = 0; i < 10; ++i) {
            game.Step();
            Sleep(20);
        }
        musicShare = ToneShareSince(heardBefore, musicPeriod);
    }
    EXPECT_GT(musicShare, 0.5f) << "the music's tone is not in the mix";
    std::printf("the briefing's words followed %.3f (the music's tone there %.3f), music %.3f (the briefing's "
                "words there %.3f)\n",
                briefingFollowed, ToneShareSince(openingHeard, musicPeriod), musicShare,
                rztest::FindReferenceSince(heardBefore, briefingWords.samples, briefingWords.rate, 120.0).envelope);

    // Forward up the ramp into the end marker from the road 10 short of
    // the ramp's foot: the end-level objective completes, the level ends and
    // the credits come up over its closing, in the level.
    const Vector3 before = {sample::kEndTriggerCentre[0], sample::kCourseGround,
                            sample::kCourseZ + sample::kRoadZ[1] - 10.0f};
    TheHero->SetPosition(before);
    game.Until([] { return false; }, 5);
    ASSERT_TRUE(rztest::Xdotool("keydown w"));
    const int walked = game.Until([&] { return sequencer->Phase() == TRANSITION_LEVEL_END; }, 600);
    rztest::Xdotool("keyup w");
    ASSERT_GE(walked, 0) << "the hero did not reach the end marker (at z " << TheHero->Position().z << ")";
    EXPECT_EQ(objectives->Find("e")->State(), 2);
    const HudCredits *credits = dynamic_cast<HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
    ASSERT_NE(credits, nullptr);
    ASSERT_GE(game.Until([&] { return credits->IsVisible(); }, 300), 0) << "no credits after the level's end";
    EXPECT_TRUE(LevelFlowGame::IsLoaded(LEVEL_GAME)) << "the level was left before the credits";
    EXPECT_EQ(sequencer->Phase(), TRANSITION_LEVEL_END);
    game.Shoot("levelflow_credits.png");
}

TEST(LevelFlowGameTest, TheAmbushKillsTheHeroAndTheLevelLoadsAgain) {
    LevelFlowGame game;
    ASSERT_TRUE(game.Start("levelflow_death_data"));
    CTransitionMgr *sequencer = Flow<CTransitionMgr>(sample::SAMPLE_FLOW_TRANSITION);
    ASSERT_NE(sequencer, nullptr);
    ASSERT_GE(game.Until([&] { return sequencer->Phase() == TRANSITION_IDLE; }, 900), 0);
    std::uint32_t ambush = 0;
    SendGameEvent(GameEventIdFromName(&ambush, sample::kAmbushEvent), nullptr);
    ASSERT_GE(game.Until([&] { return sequencer->Phase() == TRANSITION_DEATH; }, 120), 0)
        << "the ambush did not kill the hero";
    // The death's fade, then the same level again, opening as before.
    ASSERT_GE(game.Until([&] { return sequencer->Phase() == TRANSITION_IDLE; }, 600), 0)
        << "the death did not finish";
    ASSERT_GE(game.Until(LevelFlowGame::Opening, 120), 0) << "the level did not load again";
    sequencer = Flow<CTransitionMgr>(sample::SAMPLE_FLOW_TRANSITION);
    ASSERT_NE(sequencer, nullptr);
    EXPECT_EQ(sequencer->Phase(), TRANSITION_LEVEL_START);
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_TV_STATIC);
}

} // namespace
