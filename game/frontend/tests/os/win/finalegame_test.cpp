// The way to the end of the level and the end of the demo in the running
// program on Wine, under the pad script sample/pads/finale.txt. The hero
// walks into the edges of his way (the course's far end and its corners,
// the road with a dive at each side, the ramp, the sides and far corners of
// the demo scene's floor, the cover yard's and the reach's far edges) with
// short steps along them, back and on, and stays on his feet on the ground;
// walking up the landing at the ramp's top and the scene's floor anywhere
// across them, he stops in the end marker (held back till then). Hurt, he
// walks from the middle of the road up to the health kit beside it and
// takes it there, on his feet and short of the end marker. Ways a player
// walks with the keyboard are timed: past the corners where the cover yard
// and the reach join the ground, close to the side, he slides off each
// within 2.5 s; from the save point's edge, with W held and a few short
// taps of A and D or a slight turn of the view with the arrow keys, he
// reaches the end marker in at most half as long again as the straight way
// from there takes; walking up either side of the road from its mouth into
// the end marker, with W and the A or D key toward that side held or with W
// alone, nothing on the way holds him back: every second he gets at least
// three quarters as far up the road as walking (or, with the side key,
// sliding along the side) takes him, and he reaches the marker in at most a
// tenth longer than that pace takes; from each corner of the course's far
// strip, with W and the key toward the road's mouth, he slides along the
// strip's far end to the mouth at that pace and walks on onto the road.
// Then, on the playthrough's way from the save point drifting off its
// line, he walks up the road into the end marker: the level ends (its
// objective done), the credits come up over the level's closing and scroll
// (their glyphs drawn in the frame), and once they have scrolled past the
// level manager moves on to the demo end, which shows its picture and asks
// the program to close; the title menu never comes between. The screen
// with the credits is kept as finale_credits.png beside the test. Before
// that, in a run of its own with the course's enemies, forwards alone
// takes the hero from the far strip beside either edge of the road's
// mouth, where his body overlaps the end of the far end's wall, off the
// wall's end and up the road at his walking pace, with two of the woken
// enemies standing at his back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "appshell.h"
#include "demoendwatch.h"
#include "demoview.h"
#include "enemy.h"
#include "entity.h"
#include "gameevents.h"
#include "hero.h"
#include "hud.h"
#include "hudmessages.h"
#include "levelmanager.h"
#include "leveltriggers.h"
#include "objectives.h"
#include "padrun.h"
#include "samplehud.h"
#include "samplelevelflow.h"
#include "samplelocomotion.h"
#include "samplephysicsbodies.h"
#include "transitionmgr.h"

namespace {

const std::int32_t kFlowIds = 5400;

// A walk of the script: where the check puts the hero as the step marked
// `point` begins (level coordinates, set down on the ground found there;
// facing turned from +z toward +x, in radians) and the ground he must keep
// to until the next mark.
struct Walk {
    const char *point;
    float x, y, z, facing;
    float minX, maxX, minZ, maxZ;
};

// The hero placed at the point facing as asked, on the floor under it.
void PutHero(float x, float y, float z, float facing) {
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.right = {std::cos(facing), 0.0f, -std::sin(facing)};
    m.at = {std::sin(facing), 0.0f, std::cos(facing)};
    m.pos = {x, y, z};
    TheHero->PlaceAtStart(&m);
}

bool OnHisFeet(std::int32_t state) { return state == HERO_STATE_IDLE || state == HERO_STATE_NORMAL; }

// A way a player walks, timed from its mark: where the check puts the hero
// (level x, the course's own z, facing as in Walk) and where the way ends:
// past the course's z `goalZ` in the direction he faces, in at most
// `limit` ticks; or, with limit 0, with his chest in the end marker, in
// at most half as long again as the first such way (the straight one)
// took.
struct Way {
    const char *point;
    float x, z, facing;
    float goalZ;
    int limit;
};

// A walk up one side of the road into the end marker, or along the
// strip's far end onto the road, timed from its mark: the check puts the
// hero at level x `x` and the course's z `z`, facing up the road, and he
// holds W, or W and the A or D key toward that side (up the road) or
// toward the road's mouth (along the far end), which keeps him against the
// side or the far end. `pace` is how far a second of walking (60 ticks)
// takes him, up the road or toward the mouth, where nothing holds him
// back: walking, 68; with the side key, sliding along the straight side or
// the far end (as slowly as along any wall), 5.5. Along the far end the
// walk ends on the road, 4 past its mouth.
struct RoadWalk {
    const char *point;
    float x, z;
    float pace;
    bool toTheMouth;
};

// The level's box triggers see no hero while it lives (walks along the
// way pass the save point and the end marker), and see him again after.
struct TriggersBlind {
    int (*const heroPoint)(float[3], int *) = BoxTriggerHeroPoint;
    TriggersBlind() {
        BoxTriggerHeroPoint = [](float *, int *) { return 0; };
    }
    ~TriggersBlind() { BoxTriggerHeroPoint = heroPoint; }
};

// Forwards alone from the course's far strip beside an edge of the road's
// mouth, just inside the line of it and 5 short of the far end, so that
// his body overlaps the end of the far end's wall by 3 units, with two of
// the course's enemies, woken and armed, standing at his back (6 behind on
// the side away from the mouth's middle, 10 behind on the other): he
// steps off the wall's end into the mouth and walks up the road, 100 up
// it in at most a tenth longer than his walk (68 a second) takes, and a
// second more to come off the wall's end.
struct MouthStart {
    const char *point;
    float x;
};
const float kMouthStartZ = 263.0f, kMouthGoal = 100.0f, kWalkPace = 68.0f;
const int kMouthStand = 12, kMouthTicks = 240;
const MouthStart kMouthStarts[] = {
    {"mouth-right-edge", -21.5f},
    {"mouth-left-edge", 21.5f},
};

TEST(FinaleGameTest, ForwardsFromBesideTheMouthsEdgeWithEnemiesAtHisBackTakesTheHeroUpTheRoad) {
    std::string script = "30\n";
    for (const MouthStart &m : kMouthStarts) {
        script += std::string("# @") + m.point + "\n" + std::to_string(kMouthStand) + "\n" +
                  std::to_string(kMouthTicks) + " k=17\n";
    }
    ASSERT_TRUE(fwtest::UseScriptedPad("finale_mouth_run", script.c_str()));
    {
        fwtest::DemoView view;
        ASSERT_TRUE(view.Start(320, 240, "finale_mouth_data"));
        view.DrawTicks(false);
        ASSERT_NE(TheHero, nullptr);
        const float g = sample::kCourseGround, course = sample::kCourseZ, road = sample::kRoadHalfWidth;
        // The course's wave, woken: two of those with bodies at each start
        // are put at the hero's back.
        std::uint32_t wave = 0;
        GameEventIdFromName(&wave, "_wave1");
        SendGameEvent(&wave, nullptr);
        const float goal = sample::kRoadZ[0] + kMouthGoal;
        const int limit = kMouthStand + static_cast<int>(1.1f * (goal - kMouthStartZ) / kWalkPace * 60.0f) + 60;
        for (const MouthStart &m : kMouthStarts) {
            SCOPED_TRACE(m.point);
            const int mark = fwtest::PadStepTick(script, m.point);
            ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= mark; }, 2 * mark + 600), 0)
                << "the script did not reach the walk";
            PutHero(m.x, g, course + kMouthStartZ, 0.0f);
            std::vector<Cenemy1 *> back;
            for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr && back.size() < 2; e = e->NextEnemy()) {
                if (e->activationEventId == wave && e->state == ENEMY_STATE_ACTIVE && e->BodySlot() != nullptr) {
                    back.push_back(e);
                }
            }
            ASSERT_EQ(back.size(), 2u) << "fewer than two of the wave have bodies";
            const float outward = m.x < 0.0f ? -1.0f : 1.0f;
            back[0]->position = {m.x + 3.0f * outward, g, course + kMouthStartZ - 6.0f};
            back[1]->position = {m.x - 4.0f * outward, g, course + kMouthStartZ - 10.0f};
            for (Cenemy1 *e : back) {
                e->ResetMovement();
            }
            int took = -1;
            // As he sets off, both stand with their bodies behind him,
            // within reach of a gun-butt blow.
            int atHisBack = -1;
            ASSERT_GE(view.IdleUntil(
                          [&] {
                              const long long t = fwtest::ScriptTick() - mark;
                              const Vector3 p = TheHero->Position();
                              if (atHisBack < 0 && t >= kMouthStand) {
                                  atHisBack = 0;
                                  for (const Cenemy1 *e : back) {
                                      const float dx = e->position.x - p.x, dz = e->position.z - p.z;
                                      atHisBack += e->state == ENEMY_STATE_ACTIVE && e->BodySlot() != nullptr &&
                                                   dz < 0.0f && dx * dx + dz * dz < 15.0f * 15.0f;
                                  }
                              }
                              if (p.z - course >= goal && std::fabs(p.x) < road) {
                                  took = static_cast<int>(t);
                              }
                              return took >= 0 || t >= kMouthStand + kMouthTicks;
                          },
                          2 * (kMouthStand + kMouthTicks) + 600),
                      0);
            const Vector3 p = TheHero->Position();
            EXPECT_EQ(atHisBack, 2) << "the enemies were not at his back as he set off";
            ASSERT_GE(took, 0) << "he did not get " << kMouthGoal << " up the road (he stands at " << p.x << ", "
                               << p.z - course << " of the course)";
            EXPECT_LE(took, limit) << "the walk took " << took << " ticks";
            std::printf("%s: %.0f up the road in %d ticks (at most %d)\n", m.point, kMouthGoal, took, limit);
        }
        view.Stop();
    }
    fwtest::EndScriptedPad();
}

TEST(FinaleGameTest, TheWayHoldsTheHeroToTheEndMarkerThenTheCreditsAndTheDemoEndCloseTheProgram) {
    const std::string script = fwtest::ReadPadScript(QG_FINALE_PAD_SCRIPT);
    ASSERT_FALSE(script.empty()) << QG_FINALE_PAD_SCRIPT;
    const float g = sample::kCourseGround, course = sample::kCourseZ, floor = sample::kSceneFloorY;
    const float top = sample::kSceneFloorZ, back = top + 16.0f, road = sample::kRoadHalfWidth;
    const float mouth = course + sample::kRoadZ[0], foot = course + sample::kRoadZ[1], landing = sample::kLandingZ[0];
    const Walk walks[] = {
        {"far-end-right", -60.0f, g, course + 245.0f, 0.0f, -80.0f, 80.0f, course - 50.0f, mouth},
        {"far-end-left", 60.0f, g, course + 245.0f, 0.0f, -80.0f, 80.0f, course - 50.0f, mouth},
        {"road", 0.0f, g, course + 500.0f, 0.0f, -road, road, mouth, foot},
        {"ramp", 0.0f, 0.5f * (g + floor), 0.5f * (foot + landing), -1.5707964f, -road, road, foot - 8.0f, top},
        {"floor-sides", 0.0f, floor, top + 2.0f, 0.0f, -road, road, foot, back},
        {"yard", -200.0f, g, course + 65.0f, 0.0f, -220.0f, -80.0f, course - 250.0f, course + 80.0f},
        {"reach", 125.0f, g, course + 205.0f, 0.0f, 80.0f, 150.0f, course + 100.0f, course + 220.0f},
        {"floor-ahead", -6.0f, floor, top - 2.0f, 0.0f, -road, road, landing, back},
        {"floor-ahead-2", 0.0f, floor, top - 2.0f, 0.0f, -road, road, landing, back},
        {"floor-ahead-3", 6.0f, floor, top - 2.0f, 0.0f, -road, road, landing, back},
        {"floor-ahead-4", -road + 6.0f, floor, landing + 2.0f, 0.0f, -road, road, landing, back},
        {"floor-ahead-5", road - 6.0f, floor, landing + 2.0f, 0.0f, -road, road, landing, back},
    };
    const std::size_t kFirstAhead = 7;
    const float kSavePointEdge[3] = {-60.0f, 159.0f, 0.0f};
    const Way ways[] = {
        {"corner-yard", -78.0f, 50.0f, 0.0f, 100.0f, 150},
        {"corner-reach-far", 77.0f, 180.0f, 0.0f, 240.0f, 150},
        {"corner-reach-near", 77.0f, 140.0f, 3.1415927f, 80.0f, 150},
        {"way-straight", kSavePointEdge[0], kSavePointEdge[1], kSavePointEdge[2], 0.0f, 0},
        {"way-taps", kSavePointEdge[0], kSavePointEdge[1], kSavePointEdge[2], 0.0f, 0},
        {"way-turn", kSavePointEdge[0], kSavePointEdge[1], kSavePointEdge[2], 0.0f, 0},
        {"way-drift", kSavePointEdge[0], kSavePointEdge[1], kSavePointEdge[2], 0.0f, 0},
    };
    // From 6 in from a side: with W alone from the strip 6 short of the
    // road, with the side key from 4 up the road (from the strip it would
    // take him across the way into the strip's far end beside the road).
    const float side = road - 6.0f, onRoad = sample::kRoadZ[0] + 4.0f, onStrip = sample::kRoadZ[0] - 6.0f;
    // From each corner of the strip's far end, 6 from the side and 6 short
    // of the far end, with W and the key toward the mouth.
    const float corner = 80.0f - 6.0f, farEnd = sample::kRoadZ[0] - 6.0f;
    const RoadWalk roadWalks[] = {
        {"road-left-side-key", side, onRoad, 5.5f, false},
        {"road-right-side-key", -side, onRoad, 5.5f, false},
        {"road-left-forwards", side, onStrip, 68.0f, false},
        {"road-right-forwards", -side, onStrip, 68.0f, false},
        {"far-end-left-corner", corner, farEnd, 5.5f, true},
        {"far-end-right-corner", -corner, farEnd, 5.5f, true},
    };
    std::vector<int> at;
    for (const Walk &w : walks) {
        at.push_back(fwtest::PadStepTick(script, w.point));
        ASSERT_GT(at.back(), 0) << w.point;
    }
    const int kitTick = fwtest::PadStepTick(script, "kit");
    ASSERT_GT(kitTick, at.back());
    at.push_back(kitTick);
    const std::size_t firstWay = at.size();
    for (const Way &w : ways) {
        at.push_back(fwtest::PadStepTick(script, w.point));
        ASSERT_GT(at.back(), at[at.size() - 2]) << w.point;
    }
    const std::size_t firstRoadWalk = at.size();
    for (const RoadWalk &w : roadWalks) {
        at.push_back(fwtest::PadStepTick(script, w.point));
        ASSERT_GT(at.back(), at[at.size() - 2]) << w.point;
    }
    const int route = fwtest::PadStepTick(script, "route");
    const int upTheRoad = fwtest::PadStepTick(script, "up-the-road");
    const int creditsTick = fwtest::PadStepTick(script, "credits");
    ASSERT_GT(route, at.back());
    ASSERT_GT(upTheRoad, route);
    ASSERT_GT(creditsTick, upTheRoad);
    at.push_back(route);
    ASSERT_TRUE(fwtest::UseScriptedPad("finale_run", script.c_str()));
    {
        fwtest::DemoView view;
        ASSERT_TRUE(view.Start(640, 480, "finale_data", fwtest::WithoutEnemies()));
        HudCredits *credits = dynamic_cast<HudCredits *>(FindEntityByInstanceId(sample::kGameHudCreditsId));
        ASSERT_NE(credits, nullptr);
        EXPECT_FALSE(credits->IsVisible());
        CTransitionMgr *sequencer =
            dynamic_cast<CTransitionMgr *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_TRANSITION));
        CObjectiveManager *objectives =
            dynamic_cast<CObjectiveManager *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_OBJECTIVES));
        const TriggerBoxEntity *marker =
            dynamic_cast<TriggerBoxEntity *>(FindEntityByInstanceId(kFlowIds + sample::SAMPLE_FLOW_END_TRIGGER));
        ASSERT_NE(sequencer, nullptr);
        ASSERT_NE(objectives, nullptr);
        ASSERT_NE(marker, nullptr);
        ASSERT_NE(TheHero, nullptr);
        // The walks need no picture: drawn again for the level's end.
        view.DrawTicks(false);

        {
            TriggersBlind blind;
            // The hero's point that the end marker tests lies in its box.
            const auto inMarker = [&] {
                float point[3];
                int crouching = 0;
                return blind.heroPoint(point, &crouching) != 0 && marker->Box().Contains(point);
            };
            for (std::size_t i = 0; i < sizeof walks / sizeof walks[0]; ++i) {
                const Walk &w = walks[i];
                SCOPED_TRACE(w.point);
                ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= at[i]; }, 2 * (at[i + 1] - at[i]) + 600), 0)
                    << "the script did not reach the walk";
                PutHero(w.x, w.y, w.z, w.facing);
                // Through the walk he neither falls nor leaves his ground.
                std::int32_t worstState = TheHero->state;
                Vector3 wentTo = TheHero->Position();
                bool strayed = false;
                ASSERT_GE(view.IdleUntil(
                              [&] {
                                  const Vector3 p = TheHero->Position();
                                  if (TheHero->state == HERO_STATE_FALLING || TheHero->state == HERO_STATE_DYING ||
                                      p.x < w.minX || p.x > w.maxX || p.z < w.minZ || p.z > w.maxZ) {
                                      if (!strayed) {
                                          worstState = TheHero->state;
                                          wentTo = p;
                                      }
                                      strayed = true;
                                  }
                                  return fwtest::ScriptTick() >= at[i + 1];
                              },
                              2 * (at[i + 1] - at[i]) + 600),
                          0);
                const Vector3 p = TheHero->Position();
                ASSERT_FALSE(strayed) << "the hero went over the edge: state " << worstState << " at " << wentTo.x
                                      << ", " << wentTo.y << ", " << wentTo.z;
                EXPECT_TRUE(OnHisFeet(TheHero->state))
                    << "state " << TheHero->state << " at " << p.x << ", " << p.y << ", " << p.z;
                if (i >= kFirstAhead) {
                    // Stopped on the scene's floor, he stands in the marker.
                    float point[3];
                    int crouching = 0;
                    ASSERT_TRUE(blind.heroPoint(point, &crouching));
                    EXPECT_TRUE(marker->Box().Contains(point))
                        << "held short of the end marker at " << point[0] << ", " << point[1] << ", " << point[2];
                }
            }

            // The health kit: the hero, hurt, put on the way's middle line
            // level with it and facing it, walks up to it and takes it.
            {
                SCOPED_TRACE("kit");
                const float *kit = sample::kHealthKitPosition;
                const std::size_t k = firstWay - 1;
                ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= at[k]; }, 2 * (at[k] - at[k - 1]) + 600), 0)
                    << "the script did not reach the kit";
                PutHero(0.0f, kit[1], kit[2], kit[0] > 0.0f ? 1.5707964f : -1.5707964f);
                const float full = TheHero->maxHealth;
                TheHero->health = 0.5f * full;
                bool fell = false, taken = false, takenInMarker = false;
                Vector3 takenAt = TheHero->Position();
                ASSERT_GE(view.IdleUntil(
                              [&] {
                                  fell = fell || !OnHisFeet(TheHero->state);
                                  if (!taken && TheHero->health > 0.5f * full) {
                                      taken = true;
                                      takenAt = TheHero->Position();
                                      takenInMarker = inMarker();
                                  }
                                  return taken || fwtest::ScriptTick() >= at[k + 1];
                              },
                              2 * (at[k + 1] - at[k]) + 600),
                          0);
                TheHero->health = full;
                ASSERT_TRUE(taken) << "the hero did not take the kit at " << kit[0] << ", " << kit[1] << ", " << kit[2];
                EXPECT_FALSE(fell) << "the hero fell on his way to the kit";
                EXPECT_FALSE(takenInMarker) << "the hero took the kit in the end marker, at " << takenAt.x << ", "
                                       << takenAt.y << ", " << takenAt.z;
                EXPECT_LT(takenAt.z, sample::kSceneFloorZ) << "the kit is taken on the scene's floor, past the way";
            }

            // The ways a player walks, each timed from its mark to its end.
            int straight = 0;
            for (std::size_t i = 0; i < sizeof ways / sizeof ways[0]; ++i) {
                const Way &w = ways[i];
                const int before = at[firstWay + i - 1], mark = at[firstWay + i], next = at[firstWay + i + 1];
                SCOPED_TRACE(w.point);
                ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= mark; }, 2 * (mark - before) + 600), 0)
                    << "the script did not reach the way";
                PutHero(w.x, g, course + w.z, w.facing);
                const float ahead = std::cos(w.facing);
                const auto ended = [&] {
                    if (w.limit > 0) {
                        return (TheHero->Position().z - course - w.goalZ) * ahead >= 0.0f;
                    }
                    return inMarker();
                };
                int took = -1;
                bool fell = false;
                ASSERT_GE(view.IdleUntil(
                              [&] {
                                  fell = fell || !OnHisFeet(TheHero->state);
                                  if (took < 0 && ended()) {
                                      took = static_cast<int>(fwtest::ScriptTick()) - mark;
                                  }
                                  return took >= 0 || fwtest::ScriptTick() >= next;
                              },
                              2 * (next - mark) + 600),
                          0);
                const Vector3 p = TheHero->Position();
                ASSERT_FALSE(fell) << "the hero fell (at " << p.x << ", " << p.y << ", " << p.z - course
                                   << " of the course)";
                ASSERT_GE(took, 0) << "the way did not end (the hero stands at " << p.x << ", " << p.z - course
                                   << " of the course)";
                if (straight == 0 && w.limit == 0) {
                    straight = took;
                }
                const int limit = w.limit > 0 ? w.limit : straight * 3 / 2;
                EXPECT_LE(took, limit) << "the way took " << took << " ticks (the straight way " << straight << ")";
            }

            // Up each side of the road into the end marker, and along the
            // strip's far end onto the road: over every second of walking
            // he gets at least three quarters of his pace up the road or
            // toward the mouth, never held at a bend or a corner, and he
            // reaches the marker, or the road, in at most a tenth longer
            // than his pace takes him there (and a second more to turn
            // the mouth's corner).
            const float markerFront = sample::kEndTriggerCentre[2] - sample::kEndTriggerHalf[2];
            for (std::size_t i = 0; i < sizeof roadWalks / sizeof roadWalks[0]; ++i) {
                const RoadWalk &w = roadWalks[i];
                const int before = at[firstRoadWalk + i - 1], mark = at[firstRoadWalk + i],
                          next = at[firstRoadWalk + i + 1];
                SCOPED_TRACE(w.point);
                const int kStand = 12, kSecond = 60;
                const float distance = w.toTheMouth ? std::fabs(w.x) - road : markerFront - course - w.z;
                const int limit = kStand + static_cast<int>(1.1f * distance / w.pace * kSecond) +
                                  (w.toTheMouth ? kSecond : 0);
                // How far he has come: up the road, or toward the mouth.
                const auto progress = [&](const Vector3 &p) {
                    return w.toTheMouth ? -std::fabs(p.x) : p.z - course;
                };
                const auto ended = [&](const Vector3 &p) {
                    return w.toTheMouth ? p.z - course >= sample::kRoadZ[0] + 4.0f && std::fabs(p.x) < road
                                        : inMarker();
                };
                ASSERT_GE(next - mark, limit) << "the script's walk is shorter than its time";
                ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= mark; }, 2 * (mark - before) + 600), 0)
                    << "the script did not reach the walk";
                PutHero(w.x, g, course + w.z, 0.0f);
                std::vector<float> zs;  // his progress at each script tick from the mark
                int took = -1;
                bool fell = false;
                ASSERT_GE(view.IdleUntil(
                              [&] {
                                  const long long t = fwtest::ScriptTick() - mark;
                                  while (static_cast<long long>(zs.size()) <= t) {
                                      zs.push_back(progress(TheHero->Position()));
                                  }
                                  fell = fell || !OnHisFeet(TheHero->state);
                                  if (ended(TheHero->Position())) {
                                      took = static_cast<int>(t);
                                  }
                                  return took >= 0 || fwtest::ScriptTick() >= next;
                              },
                              2 * (next - mark) + 600),
                          0);
                const Vector3 p = TheHero->Position();
                ASSERT_FALSE(fell) << "the hero fell (at " << p.x << ", " << p.y << ", " << p.z - course
                                   << " of the course)";
                float least = w.pace;
                std::size_t leastAt = 0;
                for (std::size_t t = kStand + kSecond; t < zs.size(); ++t) {
                    if (zs[t] - zs[t - kSecond] < least) {
                        least = zs[t] - zs[t - kSecond];
                        leastAt = t - kSecond;
                    }
                }
                const char *const way = w.toTheMouth ? "toward the mouth" : "up the road";
                const char *const goal = w.toTheMouth ? "the road" : "the end marker";
                EXPECT_GE(least, 0.75f * w.pace) << "held back: " << least << " " << way << " in the second from "
                                                 << zs[leastAt] << " (x, or the course's z)";
                ASSERT_GE(took, 0) << "he did not reach " << goal << " (he stands at " << p.x << ", " << p.z - course
                                   << " of the course)";
                EXPECT_LE(took, limit) << "the walk took " << took << " ticks";
                std::printf("%s: %s in %d ticks (at most %d), at least %.1f %s a second\n", w.point, goal, took, limit,
                            least, way);
            }

            // The playthrough's way to the end marker, drifting off its line:
            // from the save point's edge to the road, where the marker begins
            // to count. The last walk may end before its step does.
            ASSERT_GE(view.IdleUntil([&] { return fwtest::ScriptTick() >= route; }, 2 * (route - at[at.size() - 2]) + 600),
                      0)
                << "the script did not reach the route";
            PutHero(kSavePointEdge[0], g, course + kSavePointEdge[1], kSavePointEdge[2]);
            bool fell = false;
            ASSERT_GE(view.IdleUntil(
                          [&] {
                              fell = fell || !OnHisFeet(TheHero->state);
                              return fwtest::ScriptTick() >= upTheRoad;
                          },
                          2 * (upTheRoad - route) + 600),
                      0);
            const Vector3 p = TheHero->Position();
            ASSERT_FALSE(fell) << "the hero fell on his way to the road (at " << p.x << ", " << p.y << ", " << p.z
                               << ")";
        }
        // Up the road into the marker, drawn from the level's end on.
        bool fell = false;
        const int walked = view.IdleUntil(
            [&] {
                fell = fell || TheHero->state == HERO_STATE_FALLING || TheHero->state == HERO_STATE_DYING;
                view.DrawTicks(sequencer->Phase() != TRANSITION_IDLE);
                return sequencer->Phase() == TRANSITION_LEVEL_END;
            },
            2 * (creditsTick - upTheRoad) + 600);
        const Vector3 p = TheHero->Position();
        ASSERT_FALSE(fell) << "the hero fell on the road (at " << p.x << ", " << p.y << ", " << p.z << ")";
        ASSERT_GE(walked, 0) << "the hero did not reach the end marker (at " << p.x << ", " << p.y << ", " << p.z << ")";
        EXPECT_EQ(objectives->Find("e")->State(), 2) << "the end objective is not done";
        EXPECT_GT(p.z, sample::kLandingZ[0]) << "the hero is not at the top of the ramp";
        EXPECT_NEAR(p.y, sample::kSceneFloorY, 1.0f) << "the hero is not at the scene floor's height";
        view.DrawTicks(true);

        // The credits follow the end; the text enters from below after 240
        // ticks and is drawn in white. Meanwhile no other level comes.
        CLevelManager *levels = GetLevelManager();
        ASSERT_NE(levels, nullptr);
        bool left = false;
        const auto stillHere = [&] {
            left = left || levels->CurrentLevel() != LEVEL_GAME;
            return !left;
        };
        ASSERT_GE(view.IdleUntil([&] { return !stillHere() || credits->IsVisible(); }, 300), 0);
        ASSERT_TRUE(credits->IsVisible()) << "the credits did not come after the end";
        ASSERT_GE(view.IdleUntil([&] { return !stillHere() || (credits->IsStarted() && credits->ScrollPosition() > 400.0f); },
                                 900),
                  0)
            << "the credits did not scroll up";
        ASSERT_FALSE(left) << "another level came while the credits ran";
        EXPECT_EQ(sequencer->Phase(), TRANSITION_LEVEL_END) << "the level's closing did not wait for the credits";
        HudForgetLastFrame();
        const fwtest::Shot shot = view.Shoot("finale_credits.png");
        ASSERT_FALSE(shot.Empty());
        EXPECT_GT(shot.Count(0, 0, shot.width, shot.height,
                             [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0xFFFFFFu; }),
                  200)
            << "no credits text in the frame";

        // Past the end of the text the credits ask for the next level: the
        // demo end, whose picture is up until it asks the program to close
        // (its frames run inside the level manager's pass). The title menu's
        // level never loads on the way.
        fwtest::demoEndSeen = false;
        AppCloseRequested = 0;
        bool shell = false;
        ASSERT_GE(view.IdleUntil(
                      [&] {
                          shell = shell || (levels->IsLoaded() && levels->CurrentLevel() == LEVEL_SHELL);
                          return AppCloseRequested == 1;
                      },
                      3000),
                  0)
            << "the demo did not end";
        EXPECT_TRUE(fwtest::demoEndSeen) << "the demo end's picture was not up";
        EXPECT_FALSE(shell) << "the title menu came between the credits and the demo end";
        AppCloseRequested = 0;
        view.Stop();
    }
    fwtest::EndScriptedPad();
}

} // namespace
