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
// A second run, on the fight's script (coverfight.txt), meets the enemy
// beyond the wall: it spots the hero on his way to the wall (stimulus 5),
// runs to its cover and claims it; the hero steps into the open past the
// wall's north end, where the enemy fires from its cover and hurts him
// ("setHealthBar" below full; until that first hurt the enemy fires only from
// its cover and without spread, so no random draw decides it); he takes wall cover, slides to the open end,
// turns the camera toward the enemy with the look stick and fires from the
// peek until the enemy dies ("ManDown"); the gun follows the camera's aim,
// which the check measures at each round from the peek. The generated peek
// pose keeps the muzzle behind the wall's end (the hero stops short of the
// end and only leans), so those rounds strike the wall: each also goes, as
// in the enemy death check, from just past the wall's end straight at the
// enemy's chest. The view of the enemy at its cover, with and without
// its body, is kept as herocover_enemy.png and herocover_enemy_hidden.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletmessage.h"
#include "commandhandler.h"
#include "cover.h"
#include "cweapon.h"
#include "demoaim.h"
#include "demoview.h"
#include "enemy.h"
#include "enemylog.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "heroanimdef.h"
#include "hudmessages.h"
#include "padrun.h"
#include "samplecover.h"
#include "samplecovercourse.h"
#include "samplehud.h"
#include "shadowsystem.h"
#include "charactershadow.h"
#include "systemcommands.h"
#include "../../../ai/tests/enemytestaccess.h"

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
    float shadowDrop;     // how far the top of the hero's shadow box comes down
};

// The game level's cover prompts (sample::AddCoverPrompts), null when
// missing.
const std::int32_t kCoverPromptsId = sample::kGameHudPromptsId;
const int kPeekRightPrompt = 1;

TickRecord Record(const hero &h) {
    TickRecord r = {h.state, h.Position(), h.camera.yaw, h.heading, HeroIncomingAnim(h.animController), h.health, -1,
                    false, ShadowBoxTopDropFor(0)};
    if (h.weapons.held) {
        r.rounds = h.weapons.held->GetRounds();
    }
    const HudActionMessage *prompts = static_cast<HudActionMessage *>(FindEntityByInstanceId(kCoverPromptsId));
    r.peekPrompt = prompts && prompts->IsVisible() && prompts->PromptCount() > kPeekRightPrompt &&
                   prompts->IsActive(kPeekRightPrompt);
    return r;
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
    const std::string script = fwtest::ReadPadScript(QG_COVER_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_COVER_PAD_SCRIPT;
    ASSERT_TRUE(fwtest::UseScriptedPad("herocover_run", script.c_str()));
    const int total = fwtest::PadStepTick(script, "end");
    const int wallShot = fwtest::PadStepTick(script, "fire-at-wall");
    const int blockShot = fwtest::PadStepTick(script, "fire-over-block");
    ASSERT_GT(total, 0);
    ASSERT_GT(wallShot, 0);
    ASSERT_GT(blockShot, wallShot);

    std::vector<TickRecord> trace;
    fwtest::Shot atWall, atBlock;
    bool started = false;
    // The hero's shadow box over the block, and the head it hangs from.
    float boxTop = 0.0f, headY = 0.0f;
    bool boxed = false;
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
                        const hero &h = *TheHero;
                        const RzAffineMatrix *top = h.shadow ? h.shadow->GetTopMatrix() : nullptr;
                        float lo[3], hi[3];
                        boxed = top && ComputeShadowBox(MainCamera, h.clump, h.shadow->GetKind(), top,
                                                        h.shadow->GetSize(), lo, hi);
                        boxTop = hi[1];
                        headY = top ? top->pos.y : 0.0f;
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
    // Risen over the block, the top of the hero's shadow box comes down by
    // 8 (below the head less 1), so the block's top takes none of it; at the
    // wall it stays.
    EXPECT_FLOAT_EQ(trace[static_cast<std::size_t>(blockShot)].shadowDrop, 8.0f);
    EXPECT_FLOAT_EQ(trace[static_cast<std::size_t>(wallShot)].shadowDrop, 0.0f);
    ASSERT_TRUE(boxed);
    EXPECT_NEAR(boxTop, headY - 9.0f, 1e-3f);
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

// The fight beyond the wall: the events the check counts, and what the
// enemy and the hero did each tick.
using fwtest::EnemyLog;
using fwtest::CollectEnemyLines;
using fwtest::EnemyLines;

struct FightRecord {
    std::int32_t heroState;
    Vector3 heroAt;
    float health;
    std::int32_t heroRounds;
    Vector3 enemyAt;
    std::int32_t enemyState;
    bool enemyInCover;  // holding the cover beyond the wall
    int enemyRounds;    // in the enemy's gun, −1 with none
};

// The first tick of the fight with the hero in the state, −1 when none.
int FirstWithState(const std::vector<FightRecord> &trace, std::int32_t state) {
    for (std::size_t i = 1; i < trace.size(); ++i) {
        if (trace[i].heroState == state) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The enemy standing at the yard enemy's start, and the cover at its place.
Cenemy1 *YardEnemy() {
    const float *at = sample::kCoverYardEnemyStart;
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        const float dx = e->position.x - at[0], dz = e->position.z - at[2];
        if (dx * dx + dz * dz < 1.0f) {
            return e;
        }
    }
    return nullptr;
}
cover *YardCover() {
    const float *at = sample::kCoverEnemyPlace;
    for (cover *c = FirstCover(); c != nullptr; c = c->NextCover()) {
        const float dx = c->position.x - at[0], dz = c->position.z - at[2];
        if (dx * dx + dz * dz < 4.0f) {
            return c;
        }
    }
    return nullptr;
}

// The horizontal angle between the hero's muzzle and the line from it to
// the enemy's chest.
float MuzzleOffAim(const hero &h, const Cenemy1 &enemy) {
    const RzAffineMatrix &m = h.skeletonControl.weaponFrame.muzzle;
    const Vector3 to = enemy.position + Vector3{0.0f, 9.0f, 0.0f} - Vector3{m.pos.x, m.pos.y, m.pos.z};
    const float off = std::atan2(m.at.x, m.at.z) - std::atan2(to.x, to.z);
    return std::fabs(std::remainder(off, 2.0f * 3.14159265f));
}

// Where the point falls on the screen through the main camera (false when
// behind it or off the screen).
bool OnScreen(const Vector3 &p, int *x, int *y) {
    return fwtest::ScreenPointOf(p, x, y) && *x >= 0 && *x < kWidth && *y >= 0 && *y < kHeight;
}

TEST(HeroCoverTest, TheEnemyBeyondTheWallTakesCoverShootsBackAndFallsToTheHerosBursts) {
    const std::string script = fwtest::ReadPadScript(QG_COVER_FIGHT_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_COVER_FIGHT_PAD_SCRIPT;
    ASSERT_TRUE(fwtest::UseScriptedPad("herocover_fight", script.c_str()));
    const int total = fwtest::PadStepTick(script, "end");
    const int inCover = fwtest::PadStepTick(script, "take-wall-cover");
    const int firing = fwtest::PadStepTick(script, "fire-at-enemy");
    ASSERT_GT(inCover, 0);
    ASSERT_GT(firing, inCover);
    ASSERT_GT(total, firing);

    EnemyLog log;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    const LogCaptureFunc previous = LogSetCapture(CollectEnemyLines, &log);
    fwtest::EventRecorder<1> manDown("ManDown", -1.0f);
    fwtest::EventRecorder<1> healthBar("setHealthBar", -1.0f);
    std::vector<FightRecord> trace;
    Cenemy1 *enemy = nullptr;
    // Its body, once settled after its death, is deleted: from then on the
    // trace keeps its last place and the removed state.
    bool enemyGone = false;
    std::int32_t enemyIndex = -1;
    cover *place = nullptr;
    // Where the cover is stood at, read while the level runs: the cover goes
    // with the level when the demo stops, before the checks below.
    Vector3 standPoint = {0.0f, 0.0f, 0.0f};
    std::uint32_t toCover = 0;
    GameEventIdFromName(&toCover, "_enemyToCover");
    bool switched = false;
    int barFell = 0;  // health bar messages below full once the fight began
    int peekRounds = 0;     // rounds the hero fired from the peek
    float worstAim = 0.0f;  // the widest of their muzzles' angles off the enemy
    // The least distance by which their muzzles stood past the wall's end.
    float leastPast = 1e9f;
    int pictureAt = -1, pictureX = -1, pictureY = -1;
    bool pictureOnScreen = false;
    fwtest::Shot shown, hidden;
    bool started = false;
    {
        fwtest::DemoView demo;
        started = demo.Start(kWidth, kHeight, "herocover_fight_data");
        // The running-game checks start with the hero spared: this fight
        // must hurt it.
        HeroInvulnerable = 0;
        enemy = YardEnemy();
        place = YardCover();
        // The course's enemies hold their fire: one that spots the hero in
        // the yard fires across it, and its rounds that miss him fly on into
        // the yard, where one may drop the yard's enemy before the fight
        // this check follows.
        for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
            EnemyTestAccess::mayFire(*e) = EnemyTestAccess::mayFire(*e) && e == enemy;
        }
        // Until its first round reaches the hero, the yard enemy fires only
        // from its cover and aims true there (its rank's accuracy 1, no
        // spread): whether a round hits is then no matter of the random
        // sequence, and the hurt the check asserts can only come from the
        // cover. From the first hurt on it fires as the level made it.
        const int aimRank = enemy != nullptr ? EnemyRankClamp(enemy->Rank()) : 0;
        const float levelAccuracy = EnemyRanks[aimRank].accuracy;
        bool aimingTrue = enemy != nullptr && EnemyTestAccess::mayFire(*enemy);
        if (started && TheHero && enemy && place) {
            enemyIndex = enemy->Index();
            EnableRender(false);
            // The level's first messages fill the bar; only later ones count.
            demo.Run(1);
            trace.push_back({});
            const int barBefore = healthBar.count;
            const float startHealth = TheHero->health;
            for (int i = 1; i < total && TheHero; ++i) {
                if (aimingTrue && fwtest::EnemyInList(enemy)) {
                    const bool holding = enemy->coverPoint == place;
                    EnemyTestAccess::mayFire(*enemy) = holding;
                    EnemyRanks[aimRank].accuracy = holding ? 1.0f : levelAccuracy;
                }
                demo.Run(1);
                hero &h = *TheHero;
                enemyGone = enemyGone || !fwtest::EnemyInList(enemy);
                if (aimingTrue && (enemyGone || h.health < startHealth)) {
                    aimingTrue = false;
                    EnemyRanks[aimRank].accuracy = levelAccuracy;
                    if (!enemyGone) {
                        EnemyTestAccess::mayFire(*enemy) = true;
                    }
                }
                FightRecord r = {h.state, h.Position(), h.health, h.weapons.held ? h.weapons.held->GetRounds() : -1,
                                 trace.back().enemyAt, ENEMY_STATE_REMOVED, false, -1};
                if (!enemyGone) {
                    r.enemyAt = enemy->position;
                    r.enemyState = enemy->state;
                    r.enemyInCover = enemy->coverPoint == place;
                    r.enemyRounds = EnemyTestAccess::weapon(*enemy) ? EnemyTestAccess::weapon(*enemy)->GetRounds() : -1;
                }
                trace.push_back(r);
                // The pad turned the camera toward the enemy before the
                // bursts, and the gun follows the camera's aim: each round
                // from the peek leaves the muzzle toward the enemy's chest,
                // from beyond the wall's open end, where the peek carries it.
                if (i > firing && r.enemyState == ENEMY_STATE_ACTIVE && h.weapons.held != nullptr &&
                    trace[static_cast<std::size_t>(i - 1)].heroRounds > r.heroRounds) {
                    const int row = HeroCurrentAnim(h.animController);
                    if (row >= kRightPeekRows[0] && row <= kRightPeekRows[1]) {
                        worstAim = std::fmax(worstAim, MuzzleOffAim(h, *enemy));
                        const float past = h.skeletonControl.weaponFrame.muzzle.pos.z - sample::kCoverWallZ[1];
                        leastPast = std::fmin(leastPast, past);
                        ++peekRounds;
                    }
                }
                switched = switched || (!enemyGone && enemy->currentBehaviourId == toCover);
                if (healthBar.count > barBefore && healthBar.last[0] < 1.0f) {
                    ++barFell;
                }
                // Half a second after it took its cover, the enemy seen from
                // above the yard's north edge, with and without its body.
                if (pictureAt < 0 && r.enemyInCover && r.enemyState == ENEMY_STATE_ACTIVE && i >= 30 &&
                    trace[static_cast<std::size_t>(i - 30)].enemyInCover) {
                    const Vector3 at = place->position;
                    demo.Look(at + Vector3{60.0f, 40.0f, 40.0f}, at + Vector3{0.0f, 10.0f, 0.0f});
                    EnableRender(true);
                    demo.Run(1);
                    trace.push_back(trace.back());
                    ++i;
                    pictureAt = i;
                    shown = demo.Shoot("herocover_enemy.png");
                    pictureOnScreen = OnScreen(enemy->position + Vector3{0.0f, 11.0f, 0.0f}, &pictureX, &pictureY);
                    if (enemy->BodySlot() != nullptr && enemy->BodySlot()->clump != nullptr) {
                        SetClumpVisible(enemy->BodySlot()->clump, false);
                        hidden = demo.Shoot("herocover_enemy_hidden.png");
                        SetClumpVisible(enemy->BodySlot()->clump, true);
                    }
                    HeroSetTestView(nullptr);
                    EnableRender(false);
                }
            }
            EnableRender(true);
            standPoint = *place->StandPoint();
        }
        EnemyRanks[aimRank].accuracy = levelAccuracy;
    }
    fwtest::EndScriptedPad();
    LogSetCapture(previous, nullptr);
    LogSetMinimumLevel(level);
    ASSERT_TRUE(started);
    ASSERT_NE(enemy, nullptr) << "no enemy at the yard enemy's start";
    ASSERT_NE(place, nullptr) << "no cover at the yard enemy's place";
    // For a person reading a failure: what the two did.
    std::string changes;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const FightRecord &t = trace[i];
        const FightRecord &b = trace[i - 1];
        if (i == 1 || t.heroState != b.heroState || t.enemyState != b.enemyState || t.enemyInCover != b.enemyInCover ||
            t.health != b.health || i % 60 == 0) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "tick %zu hero %d at %.1f %.1f health %.2f rounds %d; enemy %d at %.1f %.1f in cover %d rounds %d\n",
                          i, t.heroState, t.heroAt.x, t.heroAt.z, t.health, t.heroRounds, t.enemyState, t.enemyAt.x, t.enemyAt.z,
                          t.enemyInCover ? 1 : 0, t.enemyRounds);
            changes += line;
        }
    }
    // And the enemy's own log.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Cenemy1 %d: ", static_cast<int>(enemyIndex));
    for (const std::string &line : log.lines) {
        if (line.find(prefix) != std::string::npos) {
            changes += line + "\n";
        }
    }
    SCOPED_TRACE(changes);
    ASSERT_EQ(static_cast<int>(trace.size()), total);
    EXPECT_LT(total, 60 * 60);
    // The hero took wall cover; the enemy spotted him and went for cover.
    EXPECT_GE(FirstWithState(trace, HERO_STATE_WALL_COVER), inCover);
    EXPECT_GT(EnemyLines(log, enemyIndex, "stimulus 5"), 0) << "the enemy never spotted the hero";
    EXPECT_TRUE(switched) << "the enemy never switched to tocover";
    EXPECT_GT(EnemyLines(log, enemyIndex, "claims cover"), 0);
    // It reached the cover and fired from it.
    int tookCover = -1, shotsFromCover = 0, firstShotFromCover = -1;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const FightRecord &t = trace[i];
        if (t.enemyInCover && tookCover < 0) {
            tookCover = static_cast<int>(i);
        }
        const int before = trace[i - 1].enemyRounds;
        if (t.enemyInCover && before >= 0 && t.enemyRounds >= 0 && t.enemyRounds < before) {
            shotsFromCover += before - t.enemyRounds;
            firstShotFromCover = firstShotFromCover < 0 ? static_cast<int>(i) : firstShotFromCover;
        }
    }
    ASSERT_GT(tookCover, 0) << "the enemy never held its cover";
    const FightRecord &arrived = trace[static_cast<std::size_t>(tookCover)];
    EXPECT_LT((arrived.enemyAt - standPoint).LengthSquared(), 12.0f * 12.0f);
    EXPECT_GT(shotsFromCover, 0) << "no shot from the cover";
    // The hero's health fell once the enemy had fired from its cover, and
    // the bar said so.
    int hurt = -1;
    for (std::size_t i = 1; i < trace.size() && hurt < 0; ++i) {
        hurt = trace[i].health < trace[1].health ? static_cast<int>(i) : -1;
    }
    EXPECT_GT(hurt, 0) << "the hero's health never fell";
    EXPECT_GT(hurt, firstShotFromCover);
    EXPECT_GT(barFell, 0) << "no setHealthBar below full";
    // The hero's bursts from the peek killed it.
    EXPECT_GE(manDown.count, 1);
    EXPECT_NE(trace.back().enemyState, ENEMY_STATE_ACTIVE);
    EXPECT_GT(peekRounds, 0) << "no round from the peek";
    EXPECT_LT(worstAim, 0.17453293f) << "the peek's muzzle was more than 10 degrees off the enemy";
    EXPECT_GT(leastPast, 0.5f) << "a round from the peek left the muzzle behind the wall's end";
    EXPECT_GT(EnemyLines(log, enemyIndex, "killed"), 0) << "the enemy was never killed by a hit";
    int heroSpent = 0;
    for (std::size_t i = static_cast<std::size_t>(firing) + 1; i < trace.size(); ++i) {
        const int before = trace[i - 1].heroRounds;
        heroSpent += before > trace[i].heroRounds && trace[i].heroRounds >= 0 ? before - trace[i].heroRounds : 0;
    }
    EXPECT_GT(heroSpent, 0);
    // The picture of the enemy at its cover: its chest drawn.
    ASSERT_GT(pictureAt, 0) << "the enemy never stayed half a second at its cover";
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(hidden.width, kWidth);
    ASSERT_TRUE(pictureOnScreen) << "the enemy is off screen: " << pictureX << ", " << pictureY;
    EXPECT_NE(shown.At(pictureX, pictureY), hidden.At(pictureX, pictureY)) << "no body drawn at the cover";
}

} // namespace
