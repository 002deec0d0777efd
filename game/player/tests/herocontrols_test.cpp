// The hero's controls over a fake pad that answers "iMsgPadRawData": held
// and pressed buttons, input groups, the look functions at 1/60 s ticks,
// button pressure and rumble requests.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "eventhandler.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "herocontrols.h"
#include "message.h"

namespace {

// Answers "iMsgPadRawData" with the next queued record (its owner words
// kept) and records "iMsgVibrationOn".
class ControlsPad : public CEventHandler {
public:
    // Each name is registered before its reference is linked, because Link is handed the reference
    // and OnMessage later tells messages apart by the entry it holds.
    ControlsPad() {
        pad_.Register("iMsgPadRawData", nullptr);
        vibration_.Register("iMsgVibrationOn", nullptr);
        Link(pad_, nullptr, 0x8000);
        Link(vibration_, nullptr, 0x8000);
    }
    // Runs in the opposite order to the constructor: the handler stops listening before the names
    // are given up.
    ~ControlsPad() override {
        Unlink(pad_);
        Unlink(vibration_);
        pad_.Unregister();
        vibration_.Unregister();
    }
    // A pad request is two-way: the sender passes a record, and the answer is written over that
    // same record. A vibration request is just kept.
    void OnMessage(const CMessage *message) override {
        if (message->entry == pad_.GetEntry()) {
            PadRecord *record = static_cast<PadRecord *>(message->data);
            // Noted before the record is overwritten below, so this is what the sender wrote.
            asked.push_back({record->owner[0], record->owner[1]});
            // An empty queue gives a zeroed record, which reads as a pad with nothing pressed or
            // moved, not as a missing pad.
            PadRecord answer = answers.empty() ? PadRecord{} : answers.front();
            if (!answers.empty()) {
                answers.pop_front();
            }
            // The whole record is replaced below, so without these two copies the owner words
            // would come back as the queued answer's zeros.
            answer.owner[0] = record->owner[0];
            answer.owner[1] = record->owner[1];
            // Set here for every answer, so tests need not fill it in. With no handler it stays 0,
            // which WithoutAPadTheRecordStaysClear checks.
            answer.answered = 1;
            *record = answer;
        } else if (message->entry == vibration_.GetEntry()) {
            vibrations.push_back(*static_cast<const PadVibration *>(message->data));
        }
    }

    std::deque<PadRecord> answers;
    std::vector<std::vector<std::int32_t>> asked;
    std::vector<PadVibration> vibrations;

private:
    CMessageRef pad_;
    CMessageRef vibration_;
};

// Counts "iMsgTurningOffPad".
class TurningOffListener : public CGameEventListener {
public:
    // Neither the id nor the data is looked at, since the fixture subscribes this listener to a
    // single event.
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    int count = 0;
};

PadRecord Buttons(std::uint16_t buttons) {
    PadRecord r = {};
    r.buttons = buttons;
    return r;
}

// Every pair and the mouse non-zero.
PadRecord Sticks(std::uint16_t buttons) {
    PadRecord r = Buttons(buttons);
    for (int i = 0; i < 2; ++i) {
        // 0.5 is exact in a float, so a value that passes through unchanged can be compared with
        // EXPECT_EQ, and a cleared one reads 0.
        r.rightStick[i] = r.leftStick[i] = r.aim[i] = r.leftSignedSquare[i] = r.mouse[i] = 0.5f;
    }
    return r;
}

class HeroControlsTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        FrameworkStartedTest::SetUp();
        GameOptions = GameOptionsBuiltIn;
        // The demo level's codes, with the grenade on the fire button so that
        // groups 2 and 4 both name 0x0800.
        const std::uint16_t codes[HERO_ACTION_COUNT] = {0x0400, 0,      0x0800, 0x0010, 0x0001, 0x0002, 0x0800,
                                                        0x0008, 0x8000, 0x4000, 0x1000, 0x2000, 0x0200};
        // The index is the action, the value its button bit. 0x0800 stands at 2 and 6, and action
        // 1 has code 0, so no button belongs to it.
        for (int k = 0; k < HERO_ACTION_COUNT; ++k) {
            GameOptions.buttonCodes[k] = codes[k];
        }
        padRef_.Register("iMsgPadRawData", nullptr);
        vibrationRef_.Register("iMsgVibrationOn", nullptr);
        // Created after the base SetUp, since its constructor registers and links messages in the
        // started framework.
        fake_ = new ControlsPad();
        GameEventIdFromName(&turningOff_, "iMsgTurningOffPad");
        SubscribeGameEvent(&listener_, &turningOff_);
    }
    // Everything that listens is detached before the base TearDown ends the framework. GameOptions
    // is global, so the codes and inversions set by a test are put back for the next one.
    void TearDown() override {
        UnsubscribeGameEvent(&listener_, &turningOff_);
        delete fake_;
        padRef_.Unregister();
        vibrationRef_.Unregister();
        GameOptions = GameOptionsBuiltIn;
        FrameworkStartedTest::TearDown();
    }
    // One tick of input: queues one answer and lets ReadPad fetch it, so the queue is empty again
    // afterwards. The 3 and 4 are the owner words that the tests look for in the record. Returns
    // ReadPad's own result, 1 when the pad answered.
    std::uint8_t Read(HeroControlState *s, const PadRecord &answer) {
        fake_->answers.push_back(answer);
        return s->ReadPad(padRef_, 3, 4);
    }

    CMessageRef padRef_;
    CMessageRef vibrationRef_;
    ControlsPad *fake_ = nullptr;
    TurningOffListener listener_;
    std::uint32_t turningOff_ = 0;
};

TEST_F(HeroControlsTest, AButtonHeldOverTicksIsPressedOnlyInTheFirst) {
    const std::uint16_t a = 0x0800;
    const std::uint16_t held[] = {a, a, 0, a};
    // A bit is pressed when it is down now and was up in the tick before: the second tick gives 0,
    // and the release in the third makes the fourth a new press.
    const std::uint16_t pressed[] = {a, 0, 0, a};
    HeroControlState s;
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(Read(&s, Buttons(held[t])), 1) << t;
        EXPECT_EQ(s.padHeld, held[t]) << t;
        EXPECT_EQ(s.padHeldCopy, held[t]) << t;
        EXPECT_EQ(s.padPressed, pressed[t]) << t;
    }
    // The words the hero gave went with the record.
    ASSERT_EQ(fake_->asked.size(), 4u);
    EXPECT_EQ(fake_->asked[0], (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(s.pad.owner[0], 3);
}

TEST_F(HeroControlsTest, InputGroupsTable) {
    struct Row {
        // A bit mask, so groups can be combined: 0x11 in row 7 is the effect of rows 1 and 6
        // together.
        std::int32_t groups;
        std::uint16_t held;  // with every pad button down
        bool move, look;
        int turningOff;
    };
    // Row 4 is why two actions share 0x0800. Group 2 or group 4 alone takes the bit away (rows 2
    // and 3), but with both disabled it stays held: 0xFFFF without 0xF210 is 0x0DEF, which still
    // contains 0x0800.
    const Row rows[] = {
        /* 0 */ {0x00, 0xFFFF, true, true, 0},
        /* 1 */ {0x01, 0xFFFF & ~0x0401, false, true, 1},          // cover, dive
        /* 2 */ {0x02, 0xFFFF & ~(0x8000 | 0x4000 | 0x0010 | 0x0800 | 0x0200), true, true, 0},
        /* 3 */ {0x04, 0xFFFF & ~(0x1000 | 0x2000 | 0x0800), true, true, 0},
        /* 4 */ {0x02 | 0x04, 0xFFFF & ~(0x8000 | 0x4000 | 0x0010 | 0x0200 | 0x1000 | 0x2000), true, true, 0},
        /* 5 */ {0x08, 0xFFFF & ~0x0002, true, true, 0},
        /* 6 */ {0x10, 0xFFFF, true, false, 0},
        /* 7 */ {0x11, 0xFFFF & ~0x0401, false, false, 1},
        /* 8 */ {0xFFFF, 0x0000, false, false, 1},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        HeroControlState s;
        // The listener outlives the rows while the control state is new for each, so its count has
        // to start again here.
        listener_.count = 0;
        s.SetDisabledInputGroups(r.groups);
        EXPECT_EQ(s.disabledGroups, r.groups) << i;
        EXPECT_EQ(s.moveStickEnabled, r.move ? 1 : 0) << i;
        EXPECT_EQ(s.lookStickEnabled, r.look ? 1 : 0) << i;
        EXPECT_EQ(listener_.count, r.turningOff) << i;
        // With every button down and every axis at 0.5, whatever is missing after the read was
        // removed by the disabled groups.
        Read(&s, Sticks(0xFFFF));
        EXPECT_EQ(s.padHeld, r.held) << i;
        EXPECT_EQ(s.pad.leftStick[1], r.move ? 0.5f : 0.0f) << i;
        EXPECT_EQ(s.pad.leftSignedSquare[0], r.move ? 0.5f : 0.0f) << i;
        EXPECT_EQ(s.pad.aim[0], r.look ? 0.5f : 0.0f) << i;
        EXPECT_EQ(s.pad.rightStick[1], r.look ? 0.5f : 0.0f) << i;
        EXPECT_EQ(s.pad.mouse[1], r.look ? 0.5f : 0.0f) << i;
    }
}

TEST_F(HeroControlsTest, GroupsAsTheyAreOrLockedChangeNothing) {
    HeroControlState s;
    s.SetDisabledInputGroups(1);
    listener_.count = 0;
    s.enabledButtons = 0x1234;  // shows whether anything is recomputed
    s.SetDisabledInputGroups(1);
    EXPECT_EQ(s.enabledButtons, 0x1234);
    EXPECT_EQ(listener_.count, 0);
    s.inputGroupsLocked = 1;
    // 0 differs from the current 1, so here the lock is what stops the change, not the equal value
    // as above.
    s.SetDisabledInputGroups(0);
    EXPECT_EQ(s.disabledGroups, 1);
    EXPECT_EQ(s.moveStickEnabled, 0);
}

TEST_F(HeroControlsTest, WithoutAPadTheRecordStaysClear) {
    // Deleting the fake unlinks it, so the request goes out and nobody fills in the record.
    delete fake_;
    fake_ = nullptr;
    HeroControlState s;
    // Old input is planted first, to show that a read without an answer clears the record and the
    // held buttons instead of repeating the last tick.
    s.pad = Sticks(0x0800);
    s.padHeld = 0x0800;
    EXPECT_EQ(s.ReadPad(padRef_, 1, 2), 0);
    EXPECT_EQ(s.pad.answered, 0);
    EXPECT_EQ(s.pad.buttons, 0);
    EXPECT_EQ(s.pad.aim[0], 0.0f);
    EXPECT_EQ(s.padHeld, 0);
    EXPECT_EQ(s.padPressed, 0);
    fake_ = new ControlsPad();
}

TEST_F(HeroControlsTest, LookStickTurnsAtTheRampedRate) {
    HeroControlState s;
    const HeroLookInput input = {1.0f / 60.0f, 1.0f, false, false, 0};
    PadRecord stick = {};
    stick.aim[0] = 1.0f;
    // The expected rates fit 0.03 + 0.012 × ramp, with the ramp growing by 1/60 a tick: 0.0302 in
    // the first tick and 0.042 from the sixtieth on. The ten extra ticks show that it stops at 1,
    // since the first tick after release must give 59/60.
    for (int tick = 1; tick <= 70; ++tick) {
        Read(&s, stick);
        const float yaw = s.LookYawAccelerated(input);
        if (tick == 1) {
            EXPECT_NEAR(yaw, 0.0302f, 1e-6f);
        } else if (tick >= 60) {
            EXPECT_NEAR(yaw, 0.042f, 1e-6f) << tick;
        } else {
            EXPECT_GT(yaw, 0.0302f) << tick;
            EXPECT_LT(yaw, 0.042f) << tick;
        }
    }
    // Let go: the ramp runs down again, a tick's worth at a time.
    Read(&s, PadRecord{});
    // The turn stops at once although the ramp is still near 1; the ramp affects the rate, not
    // whether the hero turns.
    EXPECT_EQ(s.LookYawAccelerated(input), 0.0f);
    EXPECT_NEAR(s.turnRamp, 59.0f / 60.0f, 1e-5f);
    // A smaller deflection than the tick before also slows the ramp.
    stick.aim[0] = 0.5f;
    Read(&s, stick);
    // The read before had the stick at rest, so 0.5 would count as a rise. Planting 1.0 makes it a
    // fall, and the ramp goes from 59/60 to 58/60.
    s.lastLookX = 1.0f;
    s.LookYawAccelerated(input);
    EXPECT_NEAR(s.turnRamp, 58.0f / 60.0f, 1e-5f);
}

TEST_F(HeroControlsTest, LookChangesTable) {
    struct Row {
        float aimX, aimY, mouseX, mouseY;
        bool enemyInSights, scopeOn;
        std::int32_t weaponType;
        std::int32_t invertVertical, invertHorizontal;
        float nudgePitch, nudgeYaw;
        float pitch, yaw;
    };
    // Full deflection for one frame step gives 0.02 of pitch and 0.03 of yaw, pitch with the
    // opposite sign. The mouse replaces the stick on its own axis, with the sign turned: x of 2
    // gives −(2 × 0.03) = −0.06, y of 3 gives −(3 × 0.02) = −0.06.
    const Row rows[] = {
        /* 0 */ {1, 1, 0, 0, false, false, 0, 0, 0, 0, 0, -0.02f, 0.03f},
        /* 1 */ {1, 1, 0, 0, false, false, 0, 1, 1, 0, 0, 0.02f, -0.03f},          // both inverted
        /* 2 */ {1, 1, 0, 0, true, false, 0, 0, 0, 0, 0, -0.01f, 0.015f},          // enemy in sights
        /* 3 */ {1, 1, 2, 0, false, false, 0, 0, 0, 0, 0, -0.02f, -0.06f},         // mouse x wins, negated
        /* 4 */ {1, 1, 0, 3, false, false, 0, 0, 0, 0, 0, -0.06f, 0.03f},          // mouse y wins alone
        /* 5 */ {1, 1, 0, 0, false, true, 0, 0, 0, 0, 0, -0.02f * 0.5f, 0.03f * 0.25f},  // scoped, scales 38/39
        /* 6 */ {1, 1, 0, 0, false, true, 1, 0, 0, 0, 0, -0.02f * 2.0f, 0.03f * 4.0f},  // kind 1, scales 40/41
        /* 7 */ {0, 0, 0, 0, false, false, 0, 0, 0, 0.1f, -0.2f, 0.1f, -0.2f},     // recoil steps alone
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        HeroControlState s;
        // Four different factors, so a result shows which entry was used: yaw is 0.03 × 0.25 =
        // 0.0075 in row 5 and 0.03 × 4 = 0.12 in row 6. Rows without the scope must ignore them.
        s.lookScale[HERO_LOOK_SCALE_PITCH] = 0.5f;
        s.lookScale[HERO_LOOK_SCALE_YAW] = 0.25f;
        s.lookScale[HERO_LOOK_SCALE_PITCH_KIND1] = 2.0f;
        s.lookScale[HERO_LOOK_SCALE_YAW_KIND1] = 4.0f;
        s.aimNudgePitch = r.nudgePitch;
        s.aimNudgeYaw = r.nudgeYaw;
        GameOptions.lookInvertVertical = r.invertVertical;
        GameOptions.lookInvertHorizontal = r.invertHorizontal;
        PadRecord answer = {};
        answer.aim[0] = r.aimX;
        answer.aim[1] = r.aimY;
        answer.mouse[0] = r.mouseX;
        answer.mouse[1] = r.mouseY;
        Read(&s, answer);
        const HeroLookInput input = {1.0f / 60.0f, 1.0f, r.enemyInSights, r.scopeOn, r.weaponType};
        EXPECT_NEAR(s.LookPitch(input), r.pitch, 1e-6f) << i;
        EXPECT_NEAR(s.LookYaw(input), r.yaw, 1e-6f) << i;
    }
    // Two frame steps (a 1/30 s tick) turn twice as far.
    HeroControlState s;
    PadRecord answer = {};
    answer.aim[0] = 1.0f;
    // Set here so that this check does not depend on what the last table row left in the global
    // options.
    GameOptions.lookInvertHorizontal = 0;
    Read(&s, answer);
    EXPECT_NEAR(s.LookYaw({1.0f / 30.0f, 2.0f, false, false, 0}), 0.06f, 1e-6f);
}

TEST_F(HeroControlsTest, ButtonPressureIsTheFirstAnalogueEntrySharingABit) {
    HeroControlState s;
    PadRecord answer = {};
    answer.analogCount = 3;
    answer.analog[0] = {0x0001, 0.25f};
    answer.analog[1] = {0x0003, 0.5f};
    answer.analog[2] = {0x0800, 0.75f};
    answer.analog[3] = {0x1000, 1.0f};  // beyond the count
    Read(&s, answer);
    // 0x0002 shares no bit with entry 0 (0x0001) but does with entry 1 (0x0003), so 0.5 is the
    // answer.
    EXPECT_EQ(s.ButtonPressure(0x0002), 0.5f);
    // Entries 0, 1 and 2 each share a bit with 0x0801; the earliest wins, not the strongest.
    EXPECT_EQ(s.ButtonPressure(0x0801), 0.25f);
    EXPECT_EQ(s.ButtonPressure(0x0800), 0.75f);
    EXPECT_EQ(s.ButtonPressure(0x1000), 0.0f);
    // Changed in the state itself, without another read. Entry 3, hidden by the count of 3 a line
    // earlier, now comes into reach.
    s.pad.analogCount = 1000;  // a bad count reads no further than the entries
    EXPECT_EQ(s.ButtonPressure(0x1000), 1.0f);
}

TEST_F(HeroControlsTest, RumbleRequestsNameTheirMotor) {
    // 0x1C8 is 456; its low byte 0xC8 is 200, the strength expected below. Both requests are
    // static, so no control state is needed.
    HeroControlState::RequestVibrationMotor1(vibrationRef_, 1, 2, 0x1C8, 0.5f);
    HeroControlState::RequestVibration(vibrationRef_, 1, 2, 40, 0.25f);
    // Stops the test here if a request got lost, before the entries are indexed.
    ASSERT_EQ(fake_->vibrations.size(), 2u);
    EXPECT_EQ(fake_->vibrations[0].flags, 1u);
    EXPECT_EQ(fake_->vibrations[0].motor[0], 200.0f);  // the low byte
    EXPECT_EQ(fake_->vibrations[0].motor[1], 0.0f);
    EXPECT_EQ(fake_->vibrations[1].flags, 2u);
    // 40 fits in a byte and arrives unchanged, in the second motor's place to match flag 2.
    EXPECT_EQ(fake_->vibrations[1].motor[1], 40.0f);
}

} // namespace
