// The virtual pad over fake DirectInput: the claim, the bindings of keys,
// mouse and controller, stick shaping, analog buttons, the wheel masks, the
// screenshot key, "iMsgPadRawData"; and CWin32Keyboard over a fake key probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gameoptions.h"
#include "appshell.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwsettings.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "message.h"
#include "padinput.h"
#include "plfakeinput.h"
#include "plinputmanager.h"
#include "win32keyboard.h"
#include "xboxstndcontroller.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::PacketBuilder;
using pltest::FakeDevice;
using pltest::FakeDirectInput;

CCommandHandler *CreateFromPacket(const char *className, const std::vector<std::uint8_t> &bytes) {
    const CCommandPacket packet(bytes.data(), bytes.size());
    CCommandHandler *entity = CEntityFactory::Find(className)(packet);
    if (entity) {
        entity->ApplyCommands(packet);
    }
    return entity;
}

void SendTick(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    SendGameEvent(&id, nullptr);
}

class PadTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        FrameworkStartedTest::SetUp();
        std::copy(DefaultKeyboardBindings, DefaultKeyboardBindings + BINDING_KEYBOARD_COUNT,
                  InputBindings + BINDING_KEYBOARD_FIRST);
        std::copy(DefaultMouseBindings, DefaultMouseBindings + BINDING_MOUSE_COUNT, InputBindings + BINDING_MOUSE_FIRST);
        std::copy(DefaultJoystickBindings, DefaultJoystickBindings + BINDING_JOYSTICK_COUNT,
                  InputBindings + BINDING_JOYSTICK_FIRST);
        std::fill(InputBindings + BINDING_GUID_FIRST, InputBindings + BINDING_GUID_FIRST + BINDING_GUID_COUNT, 0);
        GameOptions = GameOptionsBuiltIn;
        ScreenshotRequested = 0;
    }
    void TearDown() override {
        ShutdownPadInput();
        DeleteLevelManager();
        FrameworkStartedTest::TearDown();
        for (PadAnalogButton &a : GetPadOutputs().analog) {
            a.threshold = 0.0f;
        }
    }
    // Binds the first attached controller (its product GUID into the table).
    void AttachBoundController(bool polled) {
        fake_.controllers.push_back({pltest::ControllerInstance(0, "Pad"), polled});
        const plGuid &g = fake_.controllers[0].instance.product;
        SettingsGuid guid = {g.data1, g.data2, g.data3, {}};
        std::memcpy(guid.data4, g.data4, sizeof guid.data4);
        std::memcpy(InputBindings + BINDING_GUID_FIRST, &guid, sizeof guid);
    }
    CCommandHandler *CreateController(const std::vector<std::uint8_t> &extra = {}) {
        PacketBuilder b;
        b.Class("CXboxStndController");
        std::vector<std::uint8_t> bytes = b.Bytes();
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        const std::vector<std::uint8_t> end = PacketBuilder().End().Bytes();
        bytes.insert(bytes.end(), end.begin(), end.end());
        return CreateFromPacket("CXboxStndController", bytes);
    }
    FakeDevice *Keys() { return fake_.Find(PL_DEVICE_KEYBOARD); }
    FakeDevice *Mouse() { return fake_.Find(PL_DEVICE_MOUSE); }
    FakeDevice *Controller() { return fake_.Find(PL_DEVICE_JOYSTICK); }
    PadRecord Ask() {
        CMessageRef ref;
        ref.Register("iMsgPadRawData", nullptr);
        PadRecord record = {};
        record.owner[0] = 77;
        BroadcastMessage(ref, &record);
        ref.Unregister();
        return record;
    }
    // Creates the controller and claims the pad on a gameplay level.
    void StartClaimed(const std::vector<std::uint8_t> &extra = {}) {
        ASSERT_NE(CreateController(extra), nullptr);
        SendTick("RunTick");
        ASSERT_TRUE(GetPadOutputs().claimed);
    }

    FakeDirectInput fake_;
    pltest::FakeInputScope scope_{&fake_};
};

TEST_F(PadTest, ClaimTable) {
    struct Row {
        bool titleLevel;
        bool accept;
        bool paused;
        bool claimed;
    };
    const Row rows[] = {
        /* 0 */ {false, false, false, true},  // gameplay level: the first tick claims
        /* 1 */ {true, false, false, false},  // title menu: nothing until Accept
        /* 2 */ {true, true, false, true},
        /* 3 */ {true, false, true, true},
    };
    rztest::InstallMemoryFiles();
    for (const Row &row : rows) {
        const size_t n = &row - rows;
        if (row.titleLevel && GetLevelManager()->CurrentLevel() != LEVEL_SHELL) {
            rztest::Files().files["LEVELS\\SHELL.dat"] = ChunkBuilder().Text(0x719, "StartSystem").Get();
            GetLevelManager()->LoadLevel(LEVEL_SHELL, 0, 1);
            ASSERT_EQ(GetLevelManager()->CurrentLevel(), LEVEL_SHELL);
        }
        CCommandHandler *controller = CreateController();
        ASSERT_NE(controller, nullptr);
        ResetControllerPad();
        Keys()->Key(30, true);  // move left, held through both ticks
        if (row.accept) {
            Keys()->Key(28, true);
        }
        SendTick(row.paused ? "PausedTick" : "RunTick");
        EXPECT_EQ(GetPadOutputs().claimed, row.claimed) << n;
        // The claiming tick passes nothing on; the next does.
        EXPECT_EQ(Ask().leftStick[0], 0.0f) << n;
        SendTick("RunTick");
        EXPECT_EQ(Ask().leftStick[0] > 0.99f, row.claimed) << n;
        Keys()->Key(30, false);
        Keys()->Key(28, false);
        SendTick("RunTick");
        delete controller;
    }
}

TEST_F(PadTest, KeysMoveSticksButtonsTriggersAndStickKeyPresses) {
    StartClaimed();
    Keys()->Key(30, true);   // k0 move left
    Keys()->Key(32, true);   // k1 move right: wins
    Keys()->Key(208, true);  // k7 aim down
    Keys()->Key(57, true);   // k8 dive
    Keys()->Key(157, true);  // k13 fire
    SendTick("RunTick");
    const PadRawRecord *raw = GetPadRawRecord(0);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->leftX, 32767);
    EXPECT_EQ(raw->rightY, 32767);
    const PadRecord r = Ask();
    EXPECT_EQ(r.answered, 1);
    EXPECT_EQ(r.owner[0], 77);
    EXPECT_NEAR(r.leftStick[0], -0.99998f, 5e-5f);
    EXPECT_NEAR(r.leftSignedSquare[0], -1.0f, 1e-4f);
    EXPECT_NEAR(r.rightStick[1], 1.0f, 1e-4f);
    EXPECT_NEAR(r.aim[1], 0.9f, 1e-3f);  // × (sensitivity 0.4 + 0.5)
    EXPECT_EQ(r.buttons, PAD_DIVE | PAD_RIGHT_TRIGGER);
    EXPECT_EQ(r.analogCount, 8);
    EXPECT_EQ(r.analog[7].mask, PAD_RIGHT_TRIGGER);
    EXPECT_FLOAT_EQ(r.analog[7].value, 1.0f);
    EXPECT_EQ(GetPadStickKeyPresses(), 0x83);  // k0, k1, k7
    EXPECT_EQ(GetPadButtonsPressed(), PAD_DIVE | PAD_RIGHT_TRIGGER);
    SendTick("RunTick");
    EXPECT_EQ(GetPadStickKeyPresses(), 0);
    EXPECT_EQ(GetPadButtonsPressed(), 0);
    EXPECT_EQ(Ask().buttons, PAD_DIVE | PAD_RIGHT_TRIGGER);
}

// A tap whose press and release both land between two updates (a quick
// key on a slow frame) is held for the one update that reads it: Return
// and the down arrow reach the menus as presses, a mouse click as fire.
TEST_F(PadTest, AKeyOrClickTappedBetweenTwoUpdatesIsHeldForOne) {
    StartClaimed();
    for (const std::uint32_t scan : {28u, 208u}) {  // k-bound accept, k7 aim down
        Keys()->Key(scan, true);
        Keys()->Key(scan, false);
    }
    Mouse()->Record(12, 0x80);  // button 0: fire
    Mouse()->Record(12, 0);
    SendTick("RunTick");
    EXPECT_EQ(GetPadButtonsPressed(), PAD_ACCEPT | PAD_RIGHT_TRIGGER);
    EXPECT_NEAR(Ask().rightStick[1], 1.0f, 1e-4f);
    SendTick("RunTick");
    EXPECT_EQ(Ask().buttons, 0);
    EXPECT_EQ(Ask().rightStick[1], 0.0f);
}

TEST_F(PadTest, ScreenshotKeyRaisesTheRequestOnItsPressOnly) {
    StartClaimed();
    Keys()->Key(87, true);  // k22
    SendTick("RunTick");
    EXPECT_EQ(ScreenshotRequested, 1);
    ScreenshotRequested = 0;
    SendTick("RunTick");  // still held
    EXPECT_EQ(ScreenshotRequested, 0);
}

TEST_F(PadTest, SmallStickIsDeadAndAKeyOutweighsAWeakerAxis) {
    AttachBoundController(false);
    StartClaimed();
    Controller()->Record(0, 290);   // X: j4 left stick x
    Controller()->Record(20, 290);  // Rz: j10 right stick x
    SendTick("RunTick");
    const PadRecord r = Ask();
    for (const float *v : {r.leftStick, r.rightStick, r.leftSignedSquare, r.aim}) {
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_EQ(v[1], 0.0f);
    }
    EXPECT_EQ(GetPadRawRecord(0)->leftX, 9502);

    Controller()->Record(0, 500);
    Keys()->Key(32, true);  // move right: +32767 stays
    SendTick("RunTick");
    EXPECT_EQ(GetPadRawRecord(0)->leftX, 32767);
    Controller()->Record(32, 9000);  // point of view right: next weapon
    Controller()->Record(48, 0x80);  // button 0: j12 dive
    SendTick("RunTick");
    EXPECT_EQ(Ask().buttons, PAD_NEXT_WEAPON | PAD_DIVE);
}

TEST_F(PadTest, BindingsOutsideTheDevicesReadNothing) {
    AttachBoundController(true);
    InputBindings[BINDING_KEYBOARD_FIRST + 8] = 300;            // dive: no such scan code
    InputBindings[BINDING_MOUSE_FIRST + 2] = 0x8F;              // dive: mouse button 15
    InputBindings[BINDING_JOYSTICK_FIRST + 4] = 0x8F;           // move: axis 15 of 8
    InputBindings[BINDING_JOYSTICK_FIRST + 13] = 0x40 | 0x0F;   // bash: button 15 (tracked)
    StartClaimed();
    Controller()->state.x = 1000;
    Controller()->state.buttons[15] = 0x80;
    SendTick("RunTick");
    const PadRawRecord *raw = GetPadRawRecord(0);
    EXPECT_EQ(raw->leftX, 0);
    EXPECT_EQ(raw->buttons, PAD_BASH);
    // Unset analog trigger bindings (0) read no axis: the triggers stay 0.
    EXPECT_EQ(raw->leftTrigger, 0);
    EXPECT_EQ(raw->rightTrigger, 0);
}

TEST_F(PadTest, TriggerThresholdHalfWithBytes128And140) {
    AttachBoundController(true);
    InputBindings[BINDING_JOYSTICK_FIRST + 26] = 0x80 | 2;  // crouch (analog): axis Z
    PacketBuilder commands;
    commands.Float(8, 0.5f);  // threshold of analog button 6, the left trigger
    StartClaimed(commands.Bytes());
    Controller()->state.z = 4;  // (4 + 1000) × 255 / 2000 = 128
    SendTick("RunTick");
    EXPECT_EQ(GetPadRawRecord(0)->leftTrigger, 128);
    PadRecord r = Ask();
    EXPECT_NEAR(r.analog[6].value, 0.0039f, 1e-4f);
    EXPECT_EQ(r.buttons & PAD_LEFT_TRIGGER, 0);
    Controller()->state.z = 99;  // 140
    SendTick("RunTick");
    EXPECT_EQ(GetPadRawRecord(0)->leftTrigger, 140);
    EXPECT_EQ(Ask().buttons & PAD_LEFT_TRIGGER, PAD_LEFT_TRIGGER);
    // Once on, it stays on down to 0.
    Controller()->state.z = 4;
    SendTick("RunTick");
    EXPECT_EQ(Ask().buttons & PAD_LEFT_TRIGGER, PAD_LEFT_TRIGGER);
}

TEST_F(PadTest, WheelAddsItsOptionsMaskForExactlyThatUpdate) {
    GameOptions.buttonCodes[8] = 0x0100;  // +0x74: wheel away from the player
    GameOptions.buttonCodes[9] = 0x0020;  // +0x76: towards
    StartClaimed();
    Mouse()->Record(8, 120);
    Mouse()->Record(0, 8);
    SendTick("RunTick");
    PadRecord r = Ask();
    EXPECT_EQ(r.buttons, 0x0100);
    EXPECT_EQ(r.wheel, 1);
    EXPECT_FLOAT_EQ(r.mouse[0], 8 * 0.4f * 0.25f);
    SendTick("RunTick");
    EXPECT_EQ(Ask().buttons, 0);
    Mouse()->Record(8, static_cast<std::uint32_t>(-120));
    SendTick("RunTick");
    EXPECT_EQ(Ask().buttons, 0x0020);
}

TEST_F(PadTest, ResetDropsTheClaimAndClearsTheOutputs) {
    StartClaimed();
    Keys()->Key(57, true);
    SendTick("RunTick");
    ASSERT_EQ(Ask().buttons, PAD_DIVE);
    PadVibration vibration = {3, {0.25f, 0.75f}};
    CMessageRef on;
    on.Register("iMsgVibrationOn", nullptr);
    BroadcastMessage(on, &vibration);
    EXPECT_EQ(GetPadRawRecord(0)->vibration[0], 0.75f);
    EXPECT_EQ(GetPadRawRecord(0)->vibration[1], 0.25f);
    ResetControllerPad();
    EXPECT_FALSE(GetPadOutputs().claimed);
    EXPECT_EQ(GetPadOutputs().activePort, 9999);
    EXPECT_EQ(Ask().buttons, 0);
    vibration.motor[1] = 0.5f;
    BroadcastMessage(on, &vibration);  // unclaimed: not stored
    EXPECT_EQ(GetPadRawRecord(0)->vibration[0], 0.75f);
    on.Unregister();
}

TEST_F(PadTest, WithoutDirectInputNothingIsClaimed) {
    fake_.createAnswer = PL_ERR_FAIL;
    ASSERT_NE(CreateController(), nullptr);
    SendTick("RunTick");
    SendTick("PausedTick");
    EXPECT_FALSE(GetPadOutputs().claimed);
    EXPECT_EQ(GetPadRawRecord(0)->connected, 0);
    EXPECT_EQ(Ask().buttons, 0);
}

// CWin32Keyboard over a fake probe.
bool probeFocused = false;
std::vector<std::int32_t> probeHeld;
bool ProbeFocused() { return probeFocused; }
bool ProbeKeyDown(std::int32_t key) { return std::find(probeHeld.begin(), probeHeld.end(), key) != probeHeld.end(); }
const Win32KeyProbe kProbe = {ProbeFocused, ProbeKeyDown};

TEST_F(PadTest, Win32KeyboardTable) {
    SetWin32KeyProbe(&kProbe);
    struct Row {
        std::int32_t positive;  // table indexes
        std::int32_t negative;
        bool focused;
        std::vector<std::int32_t> held;
        float value;
    };
    // Index 0 is 0x01, 39 is 0x41 ('A'), 40 is 0x42.
    const Row rows[] = {
        /* 0 */ {39, 39, false, {0x41}, -1.0f},
        /* 1 */ {39, 39, true, {}, -1.0f},
        /* 2 */ {39, 39, true, {0x41}, 1.0f},
        /* 3 */ {39, 40, false, {0x41}, 0.0f},
        /* 4 */ {39, 40, true, {0x41}, 1.0f},
        /* 5 */ {39, 40, true, {0x42}, -1.0f},
        /* 6 */ {39, 40, true, {0x41, 0x42}, 0.0f},
        /* 7 */ {39, 119, true, {0x41}, 1.0f},  // index 119 is ignored: the negative key stays 'A'
    };
    EXPECT_EQ(Win32VirtualKey(0), 0x01);
    EXPECT_EQ(Win32VirtualKey(39), 0x41);
    EXPECT_EQ(Win32VirtualKey(118), 0xFE);
    EXPECT_EQ(Win32VirtualKey(119), 0);
    for (const Row &row : rows) {
        const size_t n = &row - rows;
        PacketBuilder b;
        b.Class("CWin32Keyboard").Int(0, 39).Int(1, 39).Int(0, row.positive).Int(1, row.negative).Text(2, "iMsgAxis");
        CWin32Keyboard *keyboard =
            static_cast<CWin32Keyboard *>(CreateFromPacket("CWin32Keyboard", b.End().Bytes()));
        ASSERT_NE(keyboard, nullptr);
        probeFocused = row.focused;
        probeHeld = row.held;
        SendTick("PausedTick");  // read on running ticks only
        EXPECT_EQ(keyboard->Value(), 0.0f) << n;
        SendTick("RunTick");
        CMessageRef axis;
        axis.Register("iMsgAxis", nullptr);
        float value = 99.0f;
        BroadcastMessage(axis, &value);
        axis.Unregister();
        EXPECT_EQ(value, row.value) << n;
        delete keyboard;
    }
    SetWin32KeyProbe(nullptr);
}

} // namespace
