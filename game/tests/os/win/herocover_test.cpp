// The hero takes cover in the running demo level, driven by the scripted pad
// through the input layer: from its start it strafes right to the cover
// yard's wall, turns the camera to it and holds the cover button, which
// puts it in wall cover (state 10); it slides to the wall's open end, peeks
// round it and fires; it lets go, walks to the low block, crouches behind it
// (13), pushes the stick forwards to pop up over it (14) and fires again.
// The test records the hero's state, animation row, place, health and the
// rifle's rounds every tick and checks the order of the states, where the
// hero stood, that the HUD offered the peek at the wall's open end, and
// that each burst spent rounds from the peek and from the pop-up; the read-back pictures of the hero at the wall and over the block
// show its figure and the stone, and are kept as herocover_wall.png and
// herocover_block.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandhandler.h"
#include "cweapon.h"
#include "demoview.h"
#include "frameloop.h"
#include "hero.h"
#include "heroanimdef.h"
#include "hudmessages.h"
#include "padrun.h"
#include "samplecovercourse.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

// One tick of the run as the hero left it.
struct TickRecord {
    std::int32_t state;
    Vector3 position;
    float yaw;
    float heading;
    std::int32_t row;  // the animation row coming in
    float health;
    std::int32_t rounds;  // in the weapon in hand, −1 with none
    bool peekPrompt;      // the HUD shows the prompt to peek round the right end
};

// The game level's cover prompts (sample::AddCoverPrompts), null when
// missing.
const std::int32_t kCoverPromptsId = 5000;
const int kPeekRightPrompt = 1;

TickRecord Record(const hero &h) {
    TickRecord r = {h.state, h.Position(), h.cameraYaw, h.heading, HeroIncomingAnim(h.animController), h.health, -1,
                    false};
    if (h.weapon) {
        r.rounds = h.weapon->GetRounds();
    }
    const HudActionMessage *prompts = static_cast<HudActionMessage *>(FindEntityByInstanceId(kCoverPromptsId));
    r.peekPrompt = prompts && prompts->IsVisible() && prompts->PromptCount() > kPeekRightPrompt &&
                   prompts->IsActive(kPeekRightPrompt);
    return r;
}

// The script, read from the sample's pad folder.
std::string ReadScript() {
    std::ifstream in(QG_COVER_PAD_SCRIPT, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tick at which the script's step that starts with the comment marker
// "# @name" begins: the ticks of the steps before it added up; −1 when
// there is none.
int StepTick(const std::string &script, const char *name) {
    std::istringstream lines(script);
    std::string line;
    int tick = 0;
    const std::string marker = std::string("# @") + name;
    while (std::getline(lines, line)) {
        if (line.find(marker) != std::string::npos) {
            return tick;
        }
        int ticks = 0;
        if (std::sscanf(line.c_str(), "%d", &ticks) == 1 && line[0] != '#') {
            tick += ticks;
        }
    }
    return -1;
}

// The first tick from `from` on with the state, −1 when none.
int FirstWith(const std::vector<TickRecord> &trace, int from, std::int32_t state) {
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(trace.size()); ++i) {
        if (trace[static_cast<std::size_t>(i)].state == state) {
            return i;
        }
    }
    return -1;
}

// Pixels of the hero's green cloth, and of the grey stone of the wall and
// the block (below the sky), in a picture.
int Cloth(const fwtest::Shot &shot) {
    return shot.Count(0, 0, shot.width, shot.height, [](std::uint32_t p) {
        const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        return g > r + 10 && g > b + 10;
    });
}
int Stone(const fwtest::Shot &shot) {
    return shot.Count(0, shot.height / 4, shot.width, shot.height, [](std::uint32_t p) {
        const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r >= 40 && r <= 200;
    });
}

// Rounds spent in the ticks [from, to) while the row coming in lay in
// [firstRow, lastRow]: each drop of the clip counted.
int RoundsSpent(const std::vector<TickRecord> &trace, int from, int to, int firstRow, int lastRow) {
    int spent = 0;
    for (int i = from + 1; i < to && i < static_cast<int>(trace.size()); ++i) {
        const TickRecord &now = trace[static_cast<std::size_t>(i)];
        const int before = trace[static_cast<std::size_t>(i - 1)].rounds;
        if (now.row >= firstRow && now.row <= lastRow) {
            spent += before > now.rounds && now.rounds >= 0 ? before - now.rounds : 0;
        }
    }
    return spent;
}

// The rows of a peek round a wall's right end, and of the pop-up over
// low cover at its left.
const int kRightPeekRows[2] = {138, 141};
const int kPopUpRows[2] = {171, 175};

TEST(HeroCoverTest, TheHeroHoldsWallCoverPeeksFiresAndPopsUpOverTheBlock) {
    const std::string script = ReadScript();
    ASSERT_FALSE(script.empty()) << QG_COVER_PAD_SCRIPT;
    ASSERT_TRUE(fwtest::UseScriptedPad("herocover_run", script.c_str()));
    const int total = StepTick(script, "end");
    const int wallShot = StepTick(script, "fire-at-wall");
    const int blockShot = StepTick(script, "fire-over-block");
    ASSERT_GT(total, 0);
    ASSERT_GT(wallShot, 0);
    ASSERT_GT(blockShot, wallShot);

    std::vector<TickRecord> trace;
    fwtest::Shot atWall, atBlock;
    bool started = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "herocover_data");
        if (started && TheHero) {
            // The walk is not drawn (only its ticks run); the frames are
            // drawn again for the pictures.
            EnableRender(false);
            for (int i = 0; i < total && TheHero; ++i) {
                demo.Run(1);
                trace.push_back(Record(*TheHero));
                if (i == wallShot - 1 || i == blockShot - 1) {
                    EnableRender(true);
                    demo.Run(1);
                    trace.push_back(Record(*TheHero));
                    ++i;
                    if (atWall.Empty()) {
                        atWall = demo.Shoot("herocover_wall.png");
                    } else {
                        atBlock = demo.Shoot("herocover_block.png");
                    }
                    EnableRender(false);
                }
            }
            EnableRender(true);
        }
    }
    fwtest::EndScriptedPad();
    ASSERT_TRUE(started);
    ASSERT_EQ(static_cast<int>(trace.size()), total);
    // For a person reading a failure: the states as they changed.
    std::string changes;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (i == 0 || trace[i].state != trace[i - 1].state || trace[i].row != trace[i - 1].row || i % 30 == 0) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "tick %zu state %d row %d at %.1f %.1f %.1f yaw %.2f heading %.2f health %.1f rounds %d\n", i,
                          trace[i].state, trace[i].row, trace[i].position.x, trace[i].position.y,
                          trace[i].position.z, trace[i].yaw, trace[i].heading, trace[i].health, trace[i].rounds);
            changes += line;
        }
    }
    SCOPED_TRACE(changes);

    // At the wall: the entry, then wall cover, standing at its long face.
    const int entry = FirstWith(trace, 0, HERO_STATE_START_STAND_COVER);
    const int wall = FirstWith(trace, entry, HERO_STATE_WALL_COVER);
    ASSERT_GE(entry, 0);
    ASSERT_GT(wall, entry);
    const TickRecord &w = trace[static_cast<std::size_t>(wall)];
    EXPECT_NEAR(w.position.x, sample::kCoverWallFace + 3.0f, 1.0f);
    EXPECT_GT(w.position.z, sample::kCoverWallZ[0]);
    EXPECT_LT(w.position.z, sample::kCoverWallZ[1]);
    // At the wall's open end the HUD offered the peek; not before the hero
    // took cover.
    bool prompted = false;
    for (int i = 0; i < wallShot; ++i) {
        const TickRecord &t = trace[static_cast<std::size_t>(i)];
        EXPECT_TRUE(!t.peekPrompt || i >= wall) << "tick " << i;
        prompted = prompted || t.peekPrompt;
    }
    EXPECT_TRUE(prompted);
    // Still in wall cover when the burst at the wall begins, which spends
    // rounds.
    EXPECT_EQ(trace[static_cast<std::size_t>(wallShot)].state, HERO_STATE_WALL_COVER);
    const int crouchEntry = FirstWith(trace, wallShot, HERO_STATE_START_CROUCH_COVER);
    ASSERT_GT(crouchEntry, wallShot);
    EXPECT_GT(RoundsSpent(trace, wallShot, crouchEntry, kRightPeekRows[0], kRightPeekRows[1]), 0);
    // At the block: crouch cover, then the pop-up, from which the last
    // burst spends rounds.
    const int crouch = FirstWith(trace, crouchEntry, HERO_STATE_CROUCH_COVER);
    const int pop = FirstWith(trace, crouch, HERO_STATE_CROUCH_POP_OUT);
    ASSERT_GT(crouch, crouchEntry);
    ASSERT_GT(pop, crouch);
    const TickRecord &c = trace[static_cast<std::size_t>(crouch)];
    EXPECT_NEAR(c.position.x, sample::kCoverBlockFace + 3.0f, 1.0f);
    EXPECT_GT(c.position.z, sample::kCoverBlockZ[0]);
    EXPECT_LT(c.position.z, sample::kCoverBlockZ[1]);
    EXPECT_EQ(trace[static_cast<std::size_t>(blockShot)].state, HERO_STATE_CROUCH_POP_OUT);
    EXPECT_GT(RoundsSpent(trace, blockShot, total, kPopUpRows[0], kPopUpRows[1]), 0);
    // Under a minute of game time.
    EXPECT_LT(total, 60 * 60);
    // The pictures: the hero in front of the wall, then over the block.
    ASSERT_EQ(atWall.width, kWidth);
    ASSERT_EQ(atBlock.width, kWidth);
    // (The wall fills about 7000 of the picture's pixels, the block about
    // 4000, the hero about 800 in either.)
    EXPECT_GT(Cloth(atWall), 400);
    EXPECT_GT(Stone(atWall), 4000);
    EXPECT_GT(Cloth(atBlock), 400);
    EXPECT_GT(Stone(atBlock), 2000);
}

} // namespace
