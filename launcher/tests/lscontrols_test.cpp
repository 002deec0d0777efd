// The control pages without windows: captures scripted over the fake
// DirectInput, the controller choice and the texts of the bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "lscontrols.h"
#include "lstexts.h"
#include "plfakeinput.h"

namespace {

using namespace launcher;
using pltest::FakeDevice;
using pltest::FakeDirectInput;

// These are the numbers the binding table stores for keys: capturing kScanQ puts 0x10 in the slot,
// the value that Bash has by default.
constexpr std::uint32_t kScanQ = 0x10;
constexpr std::uint32_t kScanEscape = 1;
constexpr std::uint32_t kScanReturn = 0x1C;
constexpr std::uint32_t kScanF11 = 0x57;
constexpr int kP1 = 0;  // indices into ProductJoystickDefaults
constexpr int kP5 = 4;

// One step of a script: what the user does before the next read.
using Step = std::function<void(FakeDirectInput &)>;

// Runs the script, one step per read; answers false (the capture ends) when
// the script is over.
class ScriptPoller : public CapturePoller {
  public:
    // The manager and the fake are held by reference and must outlive the poller; the steps are
    // its own copy.
    ScriptPoller(plInputManager &manager, FakeDirectInput &fake, std::vector<Step> steps)
        : manager_(manager), fake_(fake), steps_(std::move(steps)) {}
    // The step is applied before updateAll, so the capture sees its effect in the same round. When
    // a script runs out in mid-capture, the false returned here ends it as CAPTURE_CANCELLED,
    // which the "500 moves nothing" case relies on.
    bool poll() override {
        if (next_ == steps_.size()) {
            return false;
        }
        steps_[next_++](fake_);
        manager_.updateAll();
        return true;
    }
    std::size_t used() const { return next_; }

  private:
    plInputManager &manager_;
    FakeDirectInput &fake_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

// These three dereference what Find returns, so the device has to exist: call them only after
// Start.
FakeDevice &Keyboard(FakeDirectInput &f) { return *f.Find(PL_DEVICE_KEYBOARD); }
FakeDevice &Mouse(FakeDirectInput &f) { return *f.Find(PL_DEVICE_MOUSE); }
FakeDevice &Pad(FakeDirectInput &f) { return *f.Find(PL_DEVICE_JOYSTICK); }

// The device is looked up when the step runs, not when it is built. The case table is written
// before Start, when there is no device to refer to yet.
Step Key(std::uint32_t scan, bool down) {
    return [=](FakeDirectInput &f) { Keyboard(f).Key(scan, down); };
}
// In DirectInput's mouse state the buttons follow three 4-byte axes, so button 1 is at offset 13.
// The high bit, 0x80, means pressed.
Step Button(std::uint32_t button, bool down) {
    return [=](FakeDirectInput &f) { Mouse(f).Record(12 + button, down ? 0x80u : 0u); };
}
Step Nothing() {
    return [](FakeDirectInput &) {};
}
// Sets the polled state directly, so the value holds over later reads until another step changes
// it.
Step Axis(std::int32_t x) {
    return [=](FakeDirectInput &f) { Pad(f).state.x = x; };
}
Step PadButton(int b, bool down) {
    return [=](FakeDirectInput &f) { Pad(f).state.buttons[b] = down ? 0x80 : 0; };
}
// DirectInput gives hat angles in hundredths of a degree: 9000 is right, and 0xFFFFFFFF is
// centred.
Step Hat(std::uint32_t angle) {
    return [=](FakeDirectInput &f) { Pad(f).state.pov[0] = angle; };
}
// Puts two events before a single updateAll, so that the capture meets them in the same read.
Step Both(Step a, Step b) {
    return [=](FakeDirectInput &f) {
        a(f);
        b(f);
    };
}

// Takes the product GUID from the defaults table, which lets the stored-controller lookup
// recognise the fake. The number n keeps two controllers of one product apart as instances.
plDeviceInstance ProductInstance(int product, std::uint32_t n) {
    plDeviceInstance instance = pltest::ControllerInstance(n, product == kP1 ? "Pad P1" : "Pad P5");
    const SettingsGuid &g = ProductJoystickDefaults[product].product;
    instance.product = {g.data1, g.data2, g.data3, {}};
    std::memcpy(instance.product.data4, g.data4, sizeof g.data4);
    return instance;
}

class ControlsTest : public ::testing::Test {
  protected:
    void SetUp() override { DefaultInputBindings(&table_); }
    // Releasing the manager first makes the count meaningful: a device still alive after that is a
    // leak, and every test here is checked for it.
    void TearDown() override {
        manager_.release();
        EXPECT_EQ(fake_.LiveDevices(), 0);
    }
    // Controllers of the given products (polled), then the manager.
    void Start(std::vector<int> products = {}) {
        // The controllers have to be listed before create() for the manager to find them. The
        // order given here becomes the order of the drop-down entries, which start at 1.
        for (std::size_t i = 0; i < products.size(); ++i) {
            fake_.controllers.push_back({ProductInstance(products[i], static_cast<std::uint32_t>(i)), true});
        }
        plInputManager::setWindow(&mainWindow_, false);
        plInputManager::setActive(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(manager_.create());
    }
    // The three pages share one array of entries; these return references to a row of each page,
    // so tests can plant a code as well as read it.
    std::int32_t &K(int i) { return table_.entries[InputBindingTable::KEYBOARD_FIRST + i]; }
    std::int32_t &M(int i) { return table_.entries[InputBindingTable::MOUSE_FIRST + i]; }
    std::int32_t &J(int i) { return table_.entries[InputBindingTable::JOYSTICK_FIRST + i]; }

    int mainWindow_ = 0;
    int sheetWindow_ = 0;
    // Must stay above scope_, which takes its address, and above manager_, so that it is destroyed
    // after both.
    FakeDirectInput fake_;
    pltest::FakeInputScope scope_{&fake_};
    plInputManager manager_;
    InputBindingTable table_;
};

enum Page { KEYS, MOUSE, PAD };

// One scripted capture: the row to bind, the optional change to the table beforehand, the script,
// and the slots to check afterwards, including rows that should be cleared or left alone.
struct CaptureCase {
    const char *what;
    Page page;
    int row;
    std::function<void(InputBindingTable *)> before;  // may be empty
    std::vector<Step> script;
    CaptureResult result;
    std::vector<std::pair<int, std::int32_t>> expect;  // {page slot, code} after the capture
};

TEST_F(ControlsTest, CaptureTable) {
    // Pad cases are checked from KEYBOARD_FIRST like key cases, so their slots carry this
    // distance. That lets a case name slots of both pages.
    const int kJoyFirst = InputBindingTable::JOYSTICK_FIRST - InputBindingTable::KEYBOARD_FIRST;
    // Mouse button 1 is stored as 0x81, pad button 2 as 0x42 and the hat at 9000 as 0x21. The axis
    // limits are strict: from 800, neither 500 nor -900 counts as rest, 499 does, 501 is the
    // deflection, 500 is not yet back, and -499 binds. In the case with Escape planted on slot 0,
    // that slot is cleared although the capture is refused, while Pause keeps its 1 and Dive its
    // 57.
    const CaptureCase cases[] = {
        {"Q for Dive clears Bash", KEYS, KEY_DIVE, nullptr, {Key(kScanQ, true), Key(kScanQ, false)}, CAPTURE_BOUND,
         {{KEY_DIVE, 0x10}, {KEY_BASH, 0}}},
        {"Escape refused", KEYS, KEY_DIVE, nullptr, {Key(kScanEscape, true), Key(kScanEscape, false)},
         CAPTURE_REFUSED, {{KEY_DIVE, 57}, {KEY_PAUSE, 1}}},
        {"Return refused", KEYS, KEY_FIRE, nullptr, {Key(kScanReturn, true), Key(kScanReturn, false)},
         CAPTURE_REFUSED, {{KEY_FIRE, 157}, {KEY_ACCEPT, 28}}},
        {"F11 refused", KEYS, KEY_RELOAD, nullptr, {Key(kScanF11, true), Key(kScanF11, false)}, CAPTURE_REFUSED,
         {{KEY_RELOAD, 19}, {KEY_SCREENSHOT, 87}}},
        {"Escape on k0 too: cleared and still refused", KEYS, KEY_DIVE,
         [](InputBindingTable *t) { t->entries[0] = 1; }, {Key(kScanEscape, true), Key(kScanEscape, false)},
         CAPTURE_REFUSED, {{KEY_MOVE_LEFT, 0}, {KEY_DIVE, 57}, {KEY_PAUSE, 1}}},
        {"a key waits for its release", KEYS, KEY_DIVE, nullptr,
         {Nothing(), Key(kScanQ, true), Nothing(), Nothing(), Key(kScanQ, false)}, CAPTURE_BOUND,
         {{KEY_DIVE, 0x10}}},
        {"mouse button 1 for Fire clears Crouch", MOUSE, MOUSE_FIRE, nullptr, {Button(1, true), Button(1, false)},
         CAPTURE_BOUND, {{MOUSE_FIRE, 0x81}, {MOUSE_CROUCH, 0}}},
        {"Escape released before a button cancels", MOUSE, MOUSE_FIRE, nullptr,
         {Key(kScanEscape, true), Key(kScanEscape, false)}, CAPTURE_CANCELLED,
         {{MOUSE_FIRE, 0x80}, {MOUSE_CROUCH, 0x81}}},
        {"Escape released with a click cancels", MOUSE, MOUSE_FIRE, nullptr,
         {Key(kScanEscape, true), Both(Key(kScanEscape, false), Button(1, true)), Button(1, false)},
         CAPTURE_CANCELLED, {{MOUSE_FIRE, 0x80}, {MOUSE_CROUCH, 0x81}}},
        {"axis from 800: < 500, > 500, < 500 binds", PAD, JOY_MOVE_HORIZONTALLY_ANALOG,
         [](InputBindingTable *t) { t->entries[InputBindingTable::JOYSTICK_FIRST + JOY_MOVE_HORIZONTALLY_ANALOG] = 0; },
         {Axis(800), Axis(500), Axis(-900), Axis(499), Axis(501), Axis(500), Axis(-499)}, CAPTURE_BOUND,
         {{kJoyFirst + JOY_MOVE_HORIZONTALLY_ANALOG, 0x80}}},
        {"axis capture: 500 moves nothing", PAD, JOY_MOVE_HORIZONTALLY_ANALOG,
         [](InputBindingTable *t) { t->entries[InputBindingTable::JOYSTICK_FIRST + JOY_MOVE_HORIZONTALLY_ANALOG] = 0; },
         {Axis(0), Axis(500), Axis(500), Axis(0)}, CAPTURE_CANCELLED,
         {{kJoyFirst + JOY_MOVE_HORIZONTALLY_ANALOG, 0}}},
        {"hat and button together give the hat", PAD, JOY_DIVE, nullptr,
         {Both(PadButton(3, true), Hat(9000)), Both(PadButton(3, false), Hat(0xFFFFFFFFu))}, CAPTURE_BOUND,
         {{kJoyFirst + JOY_DIVE, 0x21}, {kJoyFirst + JOY_NEXT_WEAPON, 0}, {kJoyFirst + JOY_BASH, 0x41}}},
        {"a button clears its other rows", PAD, JOY_FIRE, nullptr, {PadButton(2, true), PadButton(2, false)},
         CAPTURE_BOUND, {{kJoyFirst + JOY_FIRE, 0x42}, {kJoyFirst + JOY_ACTION, 0}}},
    };
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebinds rows and adds a controller, so the table, the controller list and the
        // manager are all reset; otherwise P1 would be listed once more per case.
        table_ = {};
        DefaultInputBindings(&table_);
        fake_.controllers.clear();
        manager_.release();
        Start({kP1});
        // Entry 0 means no controller. Choosing entry 1 is what gives the pad captures a device to
        // read.
        ASSERT_EQ(SelectStoredJoystick(manager_, &table_), 0);
        ASSERT_TRUE(ChooseJoystick(manager_, &table_, 1));  // P1 with its own table
        // Has to come after ChooseJoystick, which loads the product's own bindings into these same
        // slots.
        std::memcpy(&table_.entries[InputBindingTable::JOYSTICK_FIRST], GenericJoystickBindings,
                    sizeof GenericJoystickBindings);  // codes the cases know
        if (c.before) {
            c.before(&table_);
        }
        // Moves the devices to the sheet's window and makes the mouse exclusive; EndCapture leaves
        // keyboard and mouse unacquired, as checked below.
        BeginCapture(manager_, &sheetWindow_);
        EXPECT_TRUE(Mouse(fake_).exclusive);
        EXPECT_EQ(Keyboard(fake_).window, &sheetWindow_);
        ScriptPoller poller(manager_, fake_, c.script);
        // No case expects this value, so a capture that did not run fails the comparison.
        CaptureResult result = CAPTURE_UNAVAILABLE;
        switch (c.page) {
        case KEYS: result = CaptureKey(manager_, poller, &table_, c.row); break;
        case MOUSE: result = CaptureMouseButton(manager_, poller, &table_, c.row); break;
        case PAD: result = CaptureJoystickInput(manager_, poller, &table_, c.row); break;
        }
        EndCapture(manager_);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(Keyboard(fake_).acquired);
        EXPECT_FALSE(Mouse(fake_).acquired);
        // Mouse slots count from their own page, key and pad slots from the keyboard page.
        const int first = c.page == MOUSE ? InputBindingTable::MOUSE_FIRST : InputBindingTable::KEYBOARD_FIRST;
        for (const auto &e : c.expect) {
            EXPECT_EQ(table_.entries[first + e.first], e.second) << "slot " << e.first;
        }
    }
}

TEST_F(ControlsTest, CaptureFlushesKeysBufferedBeforeItAndNeedsAKeyboard) {
    Start();
    Keyboard(fake_).Key(kScanQ, true);  // held in the main dialog before the click
    BeginCapture(manager_, &sheetWindow_);
    // Releasing the old Q must bind nothing; the first full press and release is 0x11. Bash still
    // holding 16 proves it, because binding Q would have cleared that row.
    ScriptPoller poller(manager_, fake_, {Key(kScanQ, false), Key(0x11, true), Key(0x11, false)});
    EXPECT_EQ(CaptureKey(manager_, poller, &table_, KEY_DIVE), CAPTURE_BOUND);
    EndCapture(manager_);
    EXPECT_EQ(K(KEY_DIVE), 0x11);
    EXPECT_EQ(K(KEY_BASH), 16);
    // The devices are made in create(), so the manager is released and started again for the
    // missing keyboard to take effect.
    manager_.release();

    fake_.answers[PL_DEVICE_KEYBOARD].attached = false;
    Start();
    // With no steps, the first poll would already return false. The result is still expected to be
    // CAPTURE_UNAVAILABLE, not CAPTURE_CANCELLED. The mouse capture needs the keyboard as well,
    // since Escape cancels it.
    ScriptPoller never(manager_, fake_, {});
    EXPECT_EQ(CaptureKey(manager_, never, &table_, KEY_DIVE), CAPTURE_UNAVAILABLE);
    EXPECT_EQ(CaptureMouseButton(manager_, never, &table_, MOUSE_FIRE), CAPTURE_UNAVAILABLE);
    EXPECT_EQ(CaptureJoystickInput(manager_, never, &table_, JOY_DIVE), CAPTURE_UNAVAILABLE);
}

TEST_F(ControlsTest, StoredP5WithOnlyP1IsDisabledWithTheGenericTable) {
    Start({kP1});
    SetBindingTableGuid(&table_, ProductJoystickDefaults[kP5].product);
    EXPECT_EQ(SelectStoredJoystick(manager_, &table_), 0);
    const SettingsGuid zero = {};
    const SettingsGuid stored = BindingTableGuid(table_);
    EXPECT_EQ(std::memcmp(&stored, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&table_.entries[InputBindingTable::JOYSTICK_FIRST], GenericJoystickBindings,
                          sizeof GenericJoystickBindings),
              0);
    // Keyboard and P1 are both present here, so the refusal comes from the zeroed GUID, which
    // selects no controller.
    ScriptPoller never(manager_, fake_, {});
    EXPECT_EQ(CaptureJoystickInput(manager_, never, &table_, JOY_DIVE), CAPTURE_UNAVAILABLE);
}

TEST_F(ControlsTest, StoredControllerIsSelectedAndReselectingKeepsTheBindings) {
    Start({kP1, kP5});
    SetBindingTableGuid(&table_, ProductJoystickDefaults[kP5].product);
    // A marker: loading any product's defaults would overwrite it, so its survival shows that
    // selecting the stored controller left the bindings alone.
    J(JOY_DIVE) = 0x4F;
    EXPECT_EQ(SelectStoredJoystick(manager_, &table_), 2);
    EXPECT_EQ(J(JOY_DIVE), 0x4F);
    EXPECT_FALSE(ChooseJoystick(manager_, &table_, 2));  // the same controller
    EXPECT_FALSE(ChooseJoystick(manager_, &table_, -1)); // CB_ERR
    EXPECT_FALSE(ChooseJoystick(manager_, &table_, 3));  // no such entry
    EXPECT_EQ(J(JOY_DIVE), 0x4F);
    // A real change of controller replaces the whole joystick page, marker included.
    EXPECT_TRUE(ChooseJoystick(manager_, &table_, 1));
    EXPECT_EQ(std::memcmp(&table_.entries[InputBindingTable::JOYSTICK_FIRST],
                          ProductJoystickDefaults[kP1].bindings, sizeof ProductJoystickDefaults[kP1].bindings),
              0);
    // Entry 0 switches the joystick off, so no stored controller is found afterwards.
    EXPECT_TRUE(ChooseJoystick(manager_, &table_, 0));
    EXPECT_EQ(StoredJoystick(manager_, table_), nullptr);
}

// The drop-down shows the last controller of the stored product, while the
// captures read the first.
TEST_F(ControlsTest, TwoControllersOfOneProductShowTheLastAndCaptureTheFirst) {
    // P5 sits at entries 1 and 3. The selection answers 3, while StoredJoystick returns the device
    // at index 0, which is entry 1.
    Start({kP5, kP1, kP5});
    SetBindingTableGuid(&table_, ProductJoystickDefaults[kP5].product);
    J(JOY_DIVE) = 0x4F;
    EXPECT_EQ(SelectStoredJoystick(manager_, &table_), 3);
    EXPECT_EQ(J(JOY_DIVE), 0x4F);
    EXPECT_EQ(StoredJoystick(manager_, table_), manager_.findDevice(PL_DEVICE_JOYSTICK, 0));
}

TEST_F(ControlsTest, KeyboardTextsAreLowerCasedAndBounded) {
    Start();
    char buffer[KEY_NAME_ROOM];
    // The code passed is the character value 0x51, not kScanQ. Code 0, a code without a name and a
    // null keyboard all fall back to the dashes.
    EXPECT_STREQ(KeyboardBindingText('Q', plInputManager::getKeyboard(), buffer), "q");
    EXPECT_STREQ(KeyboardBindingText(0, plInputManager::getKeyboard(), buffer), "---");
    EXPECT_STREQ(KeyboardBindingText(2, plInputManager::getKeyboard(), buffer), "---");  // no name
    EXPECT_STREQ(KeyboardBindingText('Q', nullptr, buffer), "---");
    // Maps a dialog control to its table row. Control 1138 is IDC_MOUSE_WHEEL, which has no row in
    // the mouse table, so the answer is -1.
    EXPECT_EQ(ActionRowOfButton(KeyboardActionTable, KEYBOARD_BINDING_COUNT, 1043), KEY_DIVE);
    EXPECT_EQ(ActionRowOfButton(MouseActionTable, MOUSE_BINDING_COUNT, 1138), -1);
}

} // namespace
