// The running game's objectives as a reader sees them: typed one after the
// other on the game level in the view as it comes (the pale sky and the
// grey walls behind them), each kept as a picture beside the test
// (menuread_objective*.png, and their corner alone,
// menuread_objective*_text.png), with what each must say in
// menuread_expect.txt (a line per phrase: the picture's name, a tab, the
// phrase). scripts/menuread-ocr.sh runs this program and then reads the
// pictures with tesseract. The menus' pages are read the same way by
// menuroute_tests.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9fixture.h"
#include "demoview.h"
#include "entity.h"
#include "frameloop.h"
#include "gameevents.h"
#include "hud.h"
#include "hero.h"
#include "levelmanager.h"
#include "objectives.h"
#include "samplelevelflow.h"

namespace {

const std::int32_t kFlowIds = 5400;
// Where the objectives' lines stand (from (62, 110), a line 32 pixels
// down).
const int kObjectivesLeft = 40, kObjectivesTop = 96, kObjectivesRight = 448, kObjectivesBottom = 224;

// The phrases each picture must show.
struct Expect {
    std::FILE *file = std::fopen("menuread_expect.txt", "wb");
    ~Expect() {
        if (file) {
            std::fclose(file);
        }
    }
    void Add(const char *picture, const char *phrase) {
        if (file && phrase && *phrase) {
            std::fprintf(file, "%s\t%s\n", picture, phrase);
        }
    }
};

TEST(MenuReadTest, TheObjectivesAreDrawnAsTextAReaderFindsOverTheScene) {
    Expect expect;
    ASSERT_NE(expect.file, nullptr);
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    fwtest::DemoView view;
    ASSERT_TRUE(view.Start(640, 480, "menuread_data"));
    ASSERT_NE(TheHero, nullptr);

    // The objectives, typed one after the other once the level shows them,
    // a line each: each is kept when its whole text stands.
    CObjectiveManager *objectives = dynamic_cast<CObjectiveManager *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES));
    ASSERT_NE(objectives, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < objectives->ObjectiveCount(); ++i) {
        const ObjectiveRecord *record = objectives->Record(i);
        texts.push_back(record->State() == OBJECTIVE_ENABLED && record->ShortText() ? record->ShortText() : "");
    }
    std::uint32_t enabled = 0;
    GameEventIdFromName(&enabled, "iMsgEnabledObjectives");
    SendGameEvent(&enabled, nullptr);
    std::vector<bool> kept(texts.size(), false);
    int shots = 0;
    for (int tick = 0; tick < 900 && shots < static_cast<int>(texts.size()); ++tick) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const ObjectiveRecord *record = objectives->Record(static_cast<std::int32_t>(i));
            if (kept[i] || texts[i].empty() || !record->ShortShowing() || texts[i] != record->ShortText()) {
                continue;
            }

            // The whole screen, and for the reader the objectives' corner.
            const std::string name = "menuread_objective" + std::to_string(i);
            HudForgetLastFrame();
            const fwtest::Shot shot = view.Shoot((name + ".png").c_str());
            ASSERT_EQ(shot.width, 640);
            fwtest::Shot corner;
            corner.width = kObjectivesRight - kObjectivesLeft;
            corner.height = kObjectivesBottom - kObjectivesTop;
            for (int y = kObjectivesTop; y < kObjectivesBottom; ++y) {
                for (int x = kObjectivesLeft; x < kObjectivesRight; ++x) {
                    corner.pixels.push_back(shot.At(x, y));
                }
            }
            corner.Save(std::string(base) + "\\" + name + "_text.png");
            expect.Add((name + "_text.png").c_str(), texts[i].c_str());
            kept[i] = true;
        }
        shots = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            shots += kept[i] || texts[i].empty() ? 1 : 0;
        }
        view.IdleStep();
    }
    EXPECT_EQ(shots, static_cast<int>(texts.size())) << "not every objective was typed out";
}

} // namespace
