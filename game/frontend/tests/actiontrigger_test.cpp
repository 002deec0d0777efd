// The action trigger beside the generated hero: its range and angle from
// level data, a turn past its angle limit, and a held action's progress,
// prompt and completion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actiontrigger.h"
#include "frameloop.h"
#include "figuretestfixture.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "heardevents.h"
#include "herotestlevel.h"
#include "hud.h"
#include "levelwriter.h"

namespace {

// Drives an action trigger through game events alone. A level holding one hero and one trigger is
// written to bytes and loaded, frame ticks bring its range and facing up to date, and a query
// record sent by event comes back with the trigger's answer written into it. Levels reuse the same
// two ids, so one has to be deleted before the next is built.
constexpr std::int32_t kHeroId = 7101;
constexpr std::int32_t kTriggerId = 7102;

class ActionTriggerTest : public figuretest::FigureTest {
protected:
    // The entities go first and the deferred list operations run next, while the base fixture is
    // still up.
    void TearDown() override {
        DeleteAllEntities();
        ProcessDeferredListOps();
        figuretest::FigureTest::TearDown();
    }
    // The hero at the origin facing +z (heading 0) and a trigger 20 units
    // ahead whose model's at axis is turned `turn` radians about the vertical.
    CActionTrigger *Level(float turn, float angle, float holdTime) {
        sample::LevelWriter level;
        const float start[3] = {0.0f, 0.0f, 0.0f};
        if (!sample::AddHero(level, kHeroId, start)) {
            return nullptr;
        }
        // Each later Class call opens a section, and the numbered commands after it belong to that
        // section. The range of 3 stands for 30 units, so the trigger at z = 20 is within reach of
        // a hero at the origin.
        level.CreateEntity(sample::PacketWriter()
                               .Class("CActionTrigger")
                               .Id(kTriggerId)
                               .Class("CSystemCommands")
                               .Text(0, "hero-model")
                               .Raw(1, sample::TurnedPlacement(0.0f, 0.0f, 20.0f, turn))
                               .Class("CActionTrigger")
                               .Text(ACTION_TRIGGER_DONE_EVENT, "iMsgBombPlaced")
                               .Float(ACTION_TRIGGER_RANGE, 3.0f)
                               .Float(ACTION_TRIGGER_ANGLE, angle)
                               .Float(ACTION_TRIGGER_HOLD_TIME, holdTime)
                               .Int(ACTION_TRIGGER_ACTION_TYPE, 1)
                               .Int(ACTION_TRIGGER_ARMED, 1)
                               .Int(ACTION_TRIGGER_ACTIVE, 1)
                               .Finish());
        std::vector<std::uint8_t> bytes = level.Get();
        herotest::ReadLevelBytes(bytes, kHeroId);
        if (!TheHero) {
            return nullptr;
        }
        // Heading and published position are set after loading, so the angle tests start from a
        // known pose.
        TheHero->heading = 0.0f;
        PublishHeroPosition({0.0f, 0.0f, 0.0f});
        return static_cast<CActionTrigger *>(FindEntityByInstanceId(kTriggerId));
    }
    static void Tick(int count) {
        for (int i = 0; i < count; ++i) {
            // The counter moves before the event, so each tick runs as a frame of its own.
            ++FrameCounter;
            SendGameEvent(HudRunTickEventId(), nullptr);
        }
    }
    static HeroActionQuery Ask(float holdTime) {
        // Progress and action type start at -1, so a field that nobody answers can be told from a
        // real answer.
        HeroActionQuery query = {-1.0f, -1, holdTime, {0.0f, 0.0f, 0.0f}};
        std::uint32_t id = 0;
        // The query is a local passed by pointer and is read as soon as the send returns, so
        // listeners must fill it during the call.
        SendGameEvent(GameEventIdFromName(&id, "iMsgHeroActionTrigger"), &query);
        return query;
    }
};

TEST_F(ActionTriggerTest, RangeAndAngleFromLevelData) {
    CActionTrigger *trigger = Level(0.0f, 45.0f, 2.0f);
    ASSERT_NE(trigger, nullptr);
    EXPECT_FLOAT_EQ(trigger->RangeSquared(), 900.0f) << "range 3 is 30 units";
    // 45 degrees × pi / 180 = 0.7853982 radians.
    EXPECT_NEAR(trigger->AngleLimit(), 0.7853982f, 1e-6f);
}

// The model's at axis is the way the hero must face; turned 50 degrees away
// with a 45-degree limit the hero is in range but never facing it.
TEST_F(ActionTriggerTest, TurnPastTheLimitIsNeverFacing) {
    const struct {
        float turnDegrees;
        bool facing;
    } cases[] = {{50.0f, false}, {40.0f, true}};
    for (const auto &c : cases) {
        CActionTrigger *trigger = Level(c.turnDegrees * 3.14159265f / 180.0f, 45.0f, 2.0f);
        ASSERT_NE(trigger, nullptr);
        Tick(8);
        EXPECT_TRUE(trigger->IsInRange()) << c.turnDegrees;
        EXPECT_EQ(trigger->IsFacing(), c.facing) << c.turnDegrees;
        const HeroActionQuery query = Ask(1.0f);
        EXPECT_EQ(query.actionType, 1);
        // One second of a two-second hold is 0.5. Out of facing, progress stays -1 although the
        // action type and position are still filled in.
        EXPECT_FLOAT_EQ(query.progress, c.facing ? 0.5f : -1.0f) << c.turnDegrees;
        EXPECT_FLOAT_EQ(query.position.z, 20.0f);
        DeleteAllEntities();
        ProcessDeferredListOps();
    }
}

TEST_F(ActionTriggerTest, TwoSecondHoldIsHalfDoneAtOneThenDoneOnce) {
    fwtest::EventRecorder<2> done("iMsgBombPlaced", -9.0f);
    fwtest::EventRecorder<2> prompt("iMsgUpdateActionHud", -9.0f);
    CActionTrigger *trigger = Level(0.0f, 45.0f, 2.0f);
    ASSERT_NE(trigger, nullptr);
    Tick(8);
    ASSERT_TRUE(trigger->IsFacing());
    EXPECT_FLOAT_EQ(Ask(1.0f).progress, 0.5f);
    EXPECT_FLOAT_EQ(prompt.last[0], 0.5f);
    EXPECT_FLOAT_EQ(prompt.last[1], 0.5f);
    EXPECT_FLOAT_EQ(Ask(2.0f).progress, 1.0f);
    // 2.1 / 2 would be 1.05, so progress is capped at 1, and holding on does not send the done
    // event again.
    EXPECT_FLOAT_EQ(Ask(2.1f).progress, 1.0f);
    EXPECT_EQ(done.count, 1);
    EXPECT_FLOAT_EQ(prompt.last[0], 0.0f) << "the prompt went";
    EXPECT_FLOAT_EQ(prompt.last[1], 1.0f);

    // Letting go ends the prompt.
    Tick(1);
    Ask(0.5f);
    // Counted after the new hold has been asked about, so the one extra event below comes from
    // letting go, which a negative hold time expresses.
    const int before = prompt.count;
    EXPECT_FLOAT_EQ(Ask(-1.0f).progress, -1.0f);
    EXPECT_EQ(prompt.count, before + 1);
    EXPECT_FLOAT_EQ(prompt.last[0], 0.0f);
}

} // namespace
