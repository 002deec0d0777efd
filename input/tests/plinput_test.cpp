// The input layer over fake DirectInput: the manager's list, acquisition and
// reads, and what each device makes of its records.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plfakeinput.h"
#include "plinputdevices.h"
#include "plinputmanager.h"

namespace {

using pltest::FakeDevice;
using pltest::FakeDirectInput;
using pltest::FakeInputScope;

// A manager created over the fake, released at the end.
class InputTest : public ::testing::Test {
protected:
    // The address of an int serves as the window handle, since the fake only stores it. The seam
    // is already in place, because scope_ is built before SetUp runs.
    void SetUp() override {
        plInputManager::setWindow(&window_, true);
        plInputManager::setActive(true);
    }
    void TearDown() override {
        // Released here and not left to the destructor, so that the two checks see the final
        // counts. Every test of this fixture thereby also checks that each interface and device it
        // created was given back.
        manager_.release();
        EXPECT_EQ(fake_.interfaces, 0);
        EXPECT_EQ(fake_.LiveDevices(), 0);
    }
    void Start() {
        // A failed assertion leaves only this helper, and the calling test runs on. Cooperative
        // levels are set before the devices are acquired, because DirectInput refuses to change
        // the level of an acquired device.
        ASSERT_TRUE(manager_.create());
        manager_.setCoopLevels();
        manager_.acquireAll();
    }
    // Looks the device up on each call, as the pointer is null once the manager is released. The
    // cast relies on the manager having created its own device class over the seam.
    plKeyboardDevice *Keyboard() { return static_cast<plKeyboardDevice *>(plInputManager::getKeyboard()); }
    plMouseDevice *Mouse() { return static_cast<plMouseDevice *>(plInputManager::getMouse()); }

    int window_ = 0;
    // The order of these members matters. scope_ needs the fake's address, and manager_ comes last
    // so that it is destroyed first, while the seam and the fake still exist.
    FakeDirectInput fake_;
    FakeInputScope scope_{&fake_};
    plInputManager manager_;
};

TEST_F(InputTest, ListHoldsKeyboardMouseThenControllersUntilTheFirstThatFails) {
    fake_.controllers.push_back({pltest::ControllerInstance(0, "Pad A"), false});
    fake_.controllers.push_back({pltest::ControllerInstance(1, "Pad B"), true});
    Start();
    ASSERT_EQ(manager_.getDeviceCount(), 4);
    // Kinds in list order: keyboard 0, mouse 1, then both controllers as 2.
    const std::int32_t kinds[] = {0, 1, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(manager_.getDevice(i)->getKind(), kinds[i]) << i;
    }
    EXPECT_EQ(manager_.getDevice(0), plInputManager::getKeyboard());
    EXPECT_EQ(manager_.getDevice(1), plInputManager::getMouse());
    EXPECT_STREQ(static_cast<plJoystickBase *>(manager_.getDevice(3))->getName(), "Pad B");
    EXPECT_EQ(manager_.getDevice(4), nullptr);
    EXPECT_TRUE(fake_.Wrote("plJoystickDevice created (Name=Pad A, Mode=Buffered)\n"));
    EXPECT_TRUE(fake_.Wrote("plJoystickDevice created (Name=Pad B, Mode=Polled)\n"));
    // Windowed: the mouse shares the system's; every device on the window.
    EXPECT_FALSE(fake_.Find(PL_DEVICE_MOUSE)->exclusive);
    EXPECT_EQ(fake_.Find(PL_DEVICE_KEYBOARD)->window, &window_);
    // Buffer sizes in records. The polled controller keeps the fake's initial 0 because its state
    // is read whole and it needs no buffer.
    EXPECT_EQ(fake_.Find(PL_DEVICE_KEYBOARD)->bufferSize, 64u);
    EXPECT_EQ(fake_.Find(PL_DEVICE_JOYSTICK, 0)->bufferSize, 16u);
    EXPECT_EQ(fake_.Find(PL_DEVICE_JOYSTICK, 1)->bufferSize, 0u);
    // The ranges are set in the layer's axis order and not by rising offset: 20 (Rz) comes before
    // 12 (Rx) and 16 (Ry), the same order that getAxis uses.
    EXPECT_EQ(fake_.Find(PL_DEVICE_JOYSTICK, 0)->rangeOffsets, (std::vector<std::uint32_t>{0, 4, 8, 20, 12, 16, 24, 28}));
    EXPECT_TRUE(fake_.Find(PL_DEVICE_KEYBOARD)->acquired);

    // A second create does nothing.
    const std::int32_t enumerations = fake_.enumerations;
    EXPECT_TRUE(manager_.create());
    EXPECT_EQ(manager_.getDeviceCount(), 4);
    EXPECT_EQ(fake_.enumerations, enumerations);
    EXPECT_EQ(fake_.interfaces, 1);
}

TEST_F(InputTest, FailingFirstControllerLeavesKeyboardAndMouse) {
    fake_.controllers.push_back({pltest::ControllerInstance(0, "Broken"), false});
    // Answers are kept per kind, so this one would fail every controller of the test.
    fake_.answers[PL_DEVICE_JOYSTICK].dataFormat = PL_ERR_FAIL;
    Start();
    ASSERT_EQ(manager_.getDeviceCount(), 2);
    EXPECT_EQ(manager_.getDevice(0)->getKind(), 0);
    EXPECT_EQ(manager_.getDevice(1)->getKind(), 1);
    EXPECT_TRUE(fake_.Wrote("plJoystickDevice::create couldn't set data format\n"));
    EXPECT_EQ(fake_.LiveDevices(), 2);  // the controller's device was released
}

TEST_F(InputTest, KeyboardOrMouseThatFailsIsAbsent) {
    // The two fail at different steps. The keyboard's device already exists when its buffer size
    // is refused and has to be released again, while the mouse never gets a device. The manager's
    // create still succeeds, with an empty list.
    fake_.answers[PL_DEVICE_KEYBOARD].bufferSize = PL_ERR_FAIL;
    fake_.answers[PL_DEVICE_MOUSE].attached = false;
    EXPECT_TRUE(manager_.create());
    EXPECT_EQ(manager_.getDeviceCount(), 0);
    EXPECT_EQ(plInputManager::getKeyboard(), nullptr);
    EXPECT_EQ(plInputManager::getMouse(), nullptr);
    EXPECT_TRUE(fake_.Wrote("plKeyboardDevice::create couldn't set buffer size\n"));
    EXPECT_TRUE(fake_.Wrote("plMouseDevice::create couldn't create device\n"));
    EXPECT_EQ(fake_.LiveDevices(), 0);
}

TEST_F(InputTest, NoDirectInputFailsAndReleaseAllowsAFreshCreate) {
    fake_.createAnswer = PL_ERR_FAIL;
    EXPECT_FALSE(manager_.create());
    EXPECT_TRUE(fake_.Wrote("plInputManager::create couldn't create Direct Input\n"));
    EXPECT_EQ(plInputManager::getDirectInput(), nullptr);
    // A device created outside the manager finds no interface after the failed create and reports
    // that itself.
    plKeyboardDevice lone;
    EXPECT_FALSE(lone.create(0));
    EXPECT_TRUE(fake_.Wrote("plKeyboardDevice::create called with no Direct Input device\n"));

    fake_.createAnswer = PL_OK;
    // The failed create left nothing behind that blocks a new one, so no release is needed in
    // between.
    Start();
    EXPECT_EQ(manager_.getDeviceCount(), 2);
    manager_.release();
    EXPECT_EQ(plInputManager::getKeyboard(), nullptr);
    EXPECT_EQ(fake_.LiveDevices(), 0);
    EXPECT_EQ(fake_.interfaces, 0);
    // A full round after release: the list is rebuilt from the start and again holds two devices,
    // not four.
    Start();
    EXPECT_EQ(manager_.getDeviceCount(), 2);
}

TEST(InputListTest, GrowsOneEntryPerPush) {
    plDeviceList<int> list;
    int items[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(list.push(&items[i]));
        EXPECT_EQ(list.capacity(), i + 1);
    }
    // Removing entry 1 closes the gap, so items[2] moves down to index 1. Index 7 is past the end,
    // and that call changes nothing.
    list.removeAt(1);
    list.removeAt(7);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(1), &items[2]);
    EXPECT_FALSE(list.reserve(2));  // below the count
}

TEST_F(InputTest, FindDeviceCountsOnlyItsKindAndKindsAndFlagsAreFixed) {
    fake_.controllers.push_back({pltest::ControllerInstance(0, "Pad A"), false});
    fake_.controllers.push_back({pltest::ControllerInstance(1, "Pad B"), false});
    Start();
    // The index counts within the kind: controller 1 is the second controller, which sits at
    // position 3 of the whole list, behind the keyboard, the mouse and controller 0.
    EXPECT_EQ(manager_.findDevice(PL_DEVICE_JOYSTICK, 1), manager_.getDevice(3));
    EXPECT_EQ(manager_.findDevice(PL_DEVICE_JOYSTICK, 2), nullptr);
    EXPECT_EQ(manager_.findDevice(PL_DEVICE_MOUSE, 0), plInputManager::getMouse());
    EXPECT_EQ(manager_.findDevice(PL_DEVICE_MOUSE, 1), nullptr);
    for (int i = 0; i < manager_.getDeviceCount(); ++i) {
        EXPECT_EQ(manager_.getDevice(i)->getFlag(), 0) << i;
    }
}

TEST(InputListTest, DeleteAllRunsDestructorsAndFreeAllUsesTheGivenFree) {
    static int destroyed = 0;
    static int freed = 0;
    destroyed = 0;  // a run before this one (--gtest_repeat) counted too
    freed = 0;
    struct Counted {
        ~Counted() { ++destroyed; }
    };
    plDeviceList<Counted> owned;
    ASSERT_TRUE(owned.push(new Counted));
    // A null entry is allowed in the list. deleteAll passes over it, so three entries give two
    // destructor calls.
    ASSERT_TRUE(owned.push(nullptr));
    ASSERT_TRUE(owned.push(new Counted));
    owned.deleteAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(owned.isEmpty());
    // The storage is given back as well, not just the count reset.
    EXPECT_EQ(owned.capacity(), 0);

    plPointerList blocks;
    ASSERT_TRUE(blocks.push(std::malloc(4)));
    ASSERT_TRUE(blocks.push(std::malloc(8)));
    // The counter is static, so the lambda can change it without a capture. The blocks came from
    // malloc and must therefore go to free, not to delete.
    blocks.freeAll([](void *block) {
        ++freed;
        std::free(block);
    });
    EXPECT_EQ(freed, 2);
    EXPECT_TRUE(blocks.isEmpty());
}

// plRect operations: {x, y, width, height} before, the operation, after.
struct RectCase {
    const char *what;
    plRect before;
    // A plain function pointer, so the lambdas in the table can't capture anything and carry their
    // arguments as constants.
    void (*apply)(plRect *r);
    plRect after;
};

// Compares the position even when both rectangles are empty, which lets the table tell an empty
// result at the origin from one that kept its place.
bool SameRect(const plRect &a, const plRect &b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.x == b.size.x && a.size.y == b.size.y;
}

TEST(InputRectTest, OperationTable) {
    // Some rows are easy to misread. Including (1,6) in {5,5} 2x2 moves the left edge to 1 and
    // keeps the right edge at 7, so the width is 6. An intersection without overlap gives all
    // zeros, but a rectangle that was already empty keeps its position. In the four-value inflate
    // the last two values are added to the size as a whole: 2 + 3 = 5 and 2 + 4 = 6. The one-value
    // form adds its value twice: 2 + 2 * 2 = 6.
    const RectCase cases[] = {
        {"point on the far edge is covered", {{0, 0}, {10, 10}}, [](plRect *r) { r->includePoint({10, 10}); },
         {{0, 0}, {10, 10}}},
        {"point past the far edge", {{0, 0}, {10, 10}}, [](plRect *r) { r->includePoint({11, 5}); },
         {{0, 0}, {11, 10}}},
        {"point before the origin", {{5, 5}, {2, 2}}, [](plRect *r) { r->includePoint({1, 6}); },
         {{1, 5}, {6, 2}}},
        {"unite", {{0, 0}, {2, 2}}, [](plRect *r) { r->unite({{-1, 3}, {4, 1}}); }, {{-1, 0}, {4, 4}}},
        {"intersect overlap", {{0, 0}, {10, 10}}, [](plRect *r) { r->intersect({{5, 5}, {10, 10}}); },
         {{5, 5}, {5, 5}}},
        {"intersect inner", {{0, 0}, {10, 10}}, [](plRect *r) { r->intersect({{2, 3}, {4, 5}}); },
         {{2, 3}, {4, 5}}},
        {"intersect touching edge", {{0, 0}, {10, 10}}, [](plRect *r) { r->intersect({{10, 0}, {5, 5}}); },
         {{0, 0}, {0, 0}}},
        {"intersect with empty", {{0, 0}, {10, 10}}, [](plRect *r) { r->intersect({{2, 2}, {0, 0}}); },
         {{0, 0}, {0, 0}}},
        {"empty stays", {{3, 4}, {0, 0}}, [](plRect *r) { r->intersect({{0, 0}, {10, 10}}); }, {{3, 4}, {0, 0}}},
        {"move inside from the left", {{-5, 3}, {4, 4}}, [](plRect *r) { r->moveInside({{0, 0}, {100, 100}}); },
         {{0, 3}, {4, 4}}},
        {"move inside from the far side", {{98, 99}, {4, 4}},
         [](plRect *r) { r->moveInside({{0, 0}, {100, 100}}); }, {{96, 96}, {4, 4}}},
        {"inflate", {{5, 5}, {2, 2}}, [](plRect *r) { r->inflate(2); }, {{3, 3}, {6, 6}}},
        {"inflate four", {{5, 5}, {2, 2}}, [](plRect *r) { r->inflate(1, 2, 3, 4); }, {{4, 3}, {5, 6}}},
        {"grow", {{5, 5}, {2, 2}}, [](plRect *r) { r->grow({1, -1}); }, {{5, 5}, {3, 1}}},
        {"set empty keeps the position", {{5, 6}, {2, 2}}, [](plRect *r) { r->setEmpty(); }, {{5, 6}, {0, 0}}},
    };
    for (const RectCase &c : cases) {
        plRect r = c.before;
        c.apply(&r);
        EXPECT_TRUE(SameRect(r, c.after)) << c.what << ": " << r.origin.x << "," << r.origin.y << " "
                                          << r.size.x << "x" << r.size.y;
    }
}

// The far edges do not belong to a rectangle: a 10x10 box at the origin covers 0 to 9, so x = 10
// is outside, and a rectangle that starts there only touches it. An empty rectangle contains
// nothing, is contained in nothing and overlaps nothing, even when its position lies inside the
// box.
TEST(InputRectTest, ContainmentAndOverlap) {
    const plRect box = {{0, 0}, {10, 10}};
    const plRect empty = {{2, 2}, {0, 0}};
    EXPECT_TRUE(box.containsPoint({0, 9}));
    EXPECT_FALSE(box.containsPoint({10, 5}));
    EXPECT_FALSE(empty.containsPoint({2, 2}));
    EXPECT_TRUE(box.containsRect({{0, 0}, {10, 10}}));
    EXPECT_FALSE(box.containsRect({{1, 0}, {10, 10}}));
    EXPECT_FALSE(box.containsRect(empty));
    EXPECT_TRUE(box.intersects({{9, 9}, {5, 5}}));
    EXPECT_FALSE(box.intersects({{10, 0}, {5, 5}}));
    EXPECT_FALSE(box.intersects(empty));
    plPoint p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // From 0,0 the offset gives 3,4 and the subtraction 2,3. offsetBy returns a new point, 12,23,
    // and leaves p alone, which is why p.x is still 2.
    PointOffset(&p, {3, 4});
    p.subtract({1, 1});
    const plPoint q = p.offsetBy({10, 20});
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(q.y, 23);
}

// One call of plInputManager::acquire. The active flag picks the direction: the device is acquired
// when it is set and given up when it is clear.
struct AcquireCase {
    bool active;
    bool acquiredBefore;
    std::int32_t answer;  // queued Acquire answer, or −1 for the fake's own
    bool result;
    const char *line;     // expected line, or null for none
};

TEST_F(InputTest, AcquireTable) {
    // PL_FALSE means "nothing to do" in both directions but is judged differently: row 1 treats it
    // as a failed acquire, while row 4 accepts it from Unacquire.
    const AcquireCase cases[] = {
        /* 0 */ {true, false, -1, true, nullptr},                                    // Acquire 0
        /* 1 */ {true, true, -1, false, "plInputManager::acquire failed\n"},         // Acquire 1
        /* 2 */ {true, false, PL_ERR_OTHERAPPHASPRIO, false, "plInputManager::acquire failed\n"},
        /* 3 */ {false, true, -1, true, nullptr},                                    // Unacquire 0
        /* 4 */ {false, false, -1, true, nullptr},                                   // Unacquire 1
    };
    Start();
    FakeDevice *device = fake_.Find(PL_DEVICE_KEYBOARD);
    for (const AcquireCase &c : cases) {
        // c refers to the array element itself, so the pointer difference is the row number.
        const size_t row = &c - cases;
        fake_.output.clear();
        // Set directly on the fake, so that each row is independent of how the one before it
        // ended.
        device->acquired = c.acquiredBefore;
        if (c.answer != -1) {
            device->acquireAnswers.push_back(c.answer);
        }
        plInputManager::setActive(c.active);
        EXPECT_EQ(plInputManager::acquire(device), c.result) << row;
        if (c.line) {
            EXPECT_TRUE(fake_.Wrote(c.line)) << row;
        } else {
            EXPECT_TRUE(fake_.output.empty()) << row;
        }
    }
    // The last row left the layer inactive, so a missing device is refused even when there is
    // nothing to acquire.
    EXPECT_FALSE(plInputManager::acquire(nullptr));
    EXPECT_TRUE(fake_.Wrote("plInputManager::acquire called with no device\n"));
}

TEST_F(InputTest, LostDeviceIsAcquiredAgainAndDeliversWithTheNextRead) {
    Start();
    FakeDevice *device = fake_.Find(PL_DEVICE_KEYBOARD);
    device->Key(30, true);
    // The first read uses up this answer, and the fake drops the acquisition but keeps the key
    // record. The update then acquires the device again and succeeds with no records, leaving the
    // key for the second update.
    device->readAnswers.push_back(PL_ERR_INPUTLOST);
    plDeviceRecord records[64];
    std::uint32_t count = 64;
    EXPECT_TRUE(plInputManager::update(device, records, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(device->acquired);
    // The count goes in as the room and comes back as the number of records. It is 0 after the
    // first update and has to be set again.
    count = 64;
    EXPECT_TRUE(plInputManager::update(device, records, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].offset, 30u);
}

TEST_F(InputTest, OverflowAndAnotherAppsPriorityFailSilently) {
    Start();
    FakeDevice *device = fake_.Find(PL_DEVICE_MOUSE);
    // PL_FALSE from a buffered read is DirectInput's sign that the buffer overflowed. The update
    // fails although such a read can carry records, and it writes no line in either case.
    for (std::int32_t answer : {PL_FALSE, PL_ERR_OTHERAPPHASPRIO}) {
        fake_.output.clear();
        device->readAnswers.push_back(answer);
        plDeviceRecord records[4];
        std::uint32_t count = 4;
        EXPECT_FALSE(plInputManager::update(device, records, &count));
        EXPECT_TRUE(fake_.output.empty());
    }
    // Unlike lost input, this error leaves the fake's device acquired, so another Acquire answers
    // PL_FALSE and the update reports that it failed.
    device->readAnswers.push_back(PL_ERR_FAIL);
    plDeviceRecord records[4];
    std::uint32_t count = 4;
    EXPECT_FALSE(plInputManager::update(device, records, &count));
    EXPECT_TRUE(fake_.Wrote("plInputManager::update couldn't acquire device\n"));
}

TEST_F(InputTest, KeyTappedBetweenUpdatesIsPressedReleasedNotDownAndTypedOnce) {
    Start();
    FakeDevice *kb = fake_.Find(PL_DEVICE_KEYBOARD);
    kb->Key(0x1E, true);  // a
    kb->Key(0x1E, false);
    ASSERT_TRUE(Keyboard()->update());
    EXPECT_EQ(kb->lastReadRoom, 64u);
    // Both records fall into one update. Each leaves its edge, while the down state follows the
    // last record, so the key is pressed and released without being down.
    EXPECT_TRUE(Keyboard()->testKeyState(0x1E, PL_QUERY_PRESSED));
    EXPECT_TRUE(Keyboard()->testKeyState(0x1E, PL_QUERY_RELEASED));
    EXPECT_FALSE(Keyboard()->testKeyState(0x1E, PL_QUERY_DOWN));
    EXPECT_FALSE(Keyboard()->testKeyState(0x1E, 3));
    const plKeyEvent typed = Keyboard()->popTypedKey();
    EXPECT_EQ(typed.scan, 0x1E);
    EXPECT_EQ(typed.character, 'a');
    // An empty queue gives an event with scan code 0 instead of failing.
    EXPECT_EQ(Keyboard()->popTypedKey().scan, 0);
    // The next update holds no edges.
    ASSERT_TRUE(Keyboard()->update());
    EXPECT_FALSE(Keyboard()->testKeyState(0x1E, PL_QUERY_PRESSED));
    EXPECT_FALSE(Keyboard()->testKeyState(0x1E, PL_QUERY_RELEASED));
    // Scan codes from settings.cfg outside 0-255.
    EXPECT_FALSE(Keyboard()->testKeyState(256, PL_QUERY_DOWN));
    EXPECT_FALSE(Keyboard()->testKeyState(-1, PL_QUERY_DOWN));
    // The letter's code is passed as the scan code because that is how the fake names keys.
    EXPECT_STREQ(Keyboard()->getKeyName('Q'), "Q");
}

TEST_F(InputTest, SeventeenthTypedKeyIsNotQueuedButItsStateChanges) {
    Start();
    FakeDevice *kb = fake_.Find(PL_DEVICE_KEYBOARD);
    for (std::uint32_t scan = 0x10; scan < 0x20; ++scan) {
        kb->Key(scan, true);
    }
    kb->Key(0x2C, true);  // z, the 17th
    ASSERT_TRUE(Keyboard()->update());
    EXPECT_EQ(Keyboard()->typedKeyCount(), 16);
    EXPECT_TRUE(Keyboard()->testKeyState(0x2C, PL_QUERY_DOWN));
    EXPECT_EQ(Keyboard()->popTypedKey().scan, 0x10);
}

TEST_F(InputTest, LeftAltTabLeavesNoTrace) {
    Start();
    FakeDevice *kb = fake_.Find(PL_DEVICE_KEYBOARD);
    // Alt comes first so that it is already held when the tab record is handled. The tab then
    // changes neither the key state nor the edges nor the typed queue.
    kb->Key(56, true);
    kb->Key(15, true);
    ASSERT_TRUE(Keyboard()->update());
    EXPECT_FALSE(Keyboard()->testKeyState(15, PL_QUERY_DOWN));
    EXPECT_FALSE(Keyboard()->testKeyState(15, PL_QUERY_PRESSED));
    EXPECT_EQ(Keyboard()->typedKeyCount(), 0);  // alt is a modifier
}

TEST_F(InputTest, ShiftedCharactersAndModifiers) {
    Start();
    FakeDevice *kb = fake_.Find(PL_DEVICE_KEYBOARD);
    kb->Key(42, true);   // left shift: not queued
    kb->Key(0x04, true); // 3
    kb->Key(42, false);
    // Left shift is up again by now, so the modifier value 1 in this event and the next comes from
    // caps lock alone.
    kb->Key(58, true);   // caps lock: counts as shift, queued with no character
    kb->Key(0x29, true); // ` → not sign
    kb->Key(58, false);
    // None of these keys is queued, which leaves four events. Left shift and caps lock are both
    // up, so the shift in the last event comes from this group.
    for (std::uint32_t modifier : {29u, 54u, 56u, 88u, 91u}) {
        kb->Key(modifier, true);
    }
    kb->Key(0x1E, true); // a with shift, control and alt held
    ASSERT_TRUE(Keyboard()->update());
    // Each row is scan code, modifiers, character. Modifiers are bits, with shift as 1, so 7 is
    // shift, control and alt together. Characters above 127 read as negative numbers: 163 - 256 =
    // -93 and 172 - 256 = -84.
    const plKeyEvent expected[] = {
        {0x04, 1, -93},
        {58, 1, 0},
        {0x29, 1, -84},
        {0x1E, 7, 'A'},
    };
    ASSERT_EQ(Keyboard()->typedKeyCount(), 4);
    for (const plKeyEvent &e : expected) {
        const plKeyEvent got = Keyboard()->popTypedKey();
        EXPECT_EQ(got.scan, e.scan);
        EXPECT_EQ(got.modifiers, e.modifiers) << e.scan;
        EXPECT_EQ(got.character, e.character) << e.scan;
    }
}

TEST_F(InputTest, CursorStopsAtTheBoundsWhileThePositionCountsOn) {
    Start();
    FakeDevice *mouse = fake_.Find(PL_DEVICE_MOUSE);
    // Offset 0 is the x axis and 4 the y axis, and the data is relative movement. Both x records
    // add up, 1000 + 5 = 1005, in the position, while the cursor stays on the last pixel of
    // 640x480.
    mouse->Record(0, 1000);
    mouse->Record(4, 700);
    mouse->Record(0, 5);
    ASSERT_TRUE(Mouse()->update());
    EXPECT_EQ(Mouse()->getCursor().x, 639);
    EXPECT_EQ(Mouse()->getCursor().y, 479);
    EXPECT_EQ(Mouse()->getPosition().x, 1005);
    EXPECT_EQ(Mouse()->getMotion().y, 700);
    // Records carry unsigned data, so a movement to the left is sent as its two's complement.
    // Motion covers one update only, which is why y is back at 0 below.
    mouse->Record(0, static_cast<std::uint32_t>(-2000));
    ASSERT_TRUE(Mouse()->update());
    EXPECT_EQ(Mouse()->getCursor().x, 0);
    EXPECT_EQ(Mouse()->getMotion().x, -2000);
    EXPECT_EQ(Mouse()->getMotion().y, 0);
}

TEST_F(InputTest, LastNonZeroWheelRecordDecidesAndButtonsFollowTheEdgeRule) {
    Start();
    FakeDevice *mouse = fake_.Find(PL_DEVICE_MOUSE);
    // A sum of these records would give 0, and taking the last one would too. The result is -1
    // because the zero is passed over and -120 replaces the earlier 120.
    mouse->Record(8, 120);
    mouse->Record(8, static_cast<std::uint32_t>(-120));
    mouse->Record(8, 0);
    // The mouse buttons start at offset 12, so 13 is button 1; 0x80 is the bit for down.
    mouse->Record(13, 0x80);
    ASSERT_TRUE(Mouse()->update());
    EXPECT_EQ(Mouse()->getWheel(), -1);
    EXPECT_TRUE(Mouse()->testButtonState(1, PL_QUERY_PRESSED));
    EXPECT_FALSE(Mouse()->testButtonState(3, PL_QUERY_DOWN));
    ASSERT_TRUE(Mouse()->update());
    // Without new records the wheel falls back to 0, whereas a button stays down until its release
    // arrives.
    EXPECT_EQ(Mouse()->getWheel(), 0);
    EXPECT_TRUE(Mouse()->testButtonState(1, PL_QUERY_DOWN));
    EXPECT_FALSE(Mouse()->testButtonState(1, PL_QUERY_PRESSED));
}

TEST(InputPovTest, AnglesToDirections) {
    // Angles are hundredths of a degree, clockwise from up. The bits are 1 left, 2 right, 4 up and
    // 8 down, and diagonals combine two: 4500 is up and right, 4 + 2 = 6. Only the eight exact
    // directions count, so 2250, the centred value and a full 36000 give 0.
    const struct {
        std::uint32_t angle;
        std::int32_t bits;
    } cases[] = {{0, 4}, {4500, 6}, {9000, 2}, {13500, 10}, {18000, 8}, {22500, 9}, {27000, 1}, {31500, 5},
                 {2250, 0}, {0xFFFFFFFFu, 0}, {36000, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(plPovDirectionBits(c.angle), c.bits) << c.angle;
    }
}

TEST_F(InputTest, BufferedAndPolledControllers) {
    fake_.controllers.push_back({pltest::ControllerInstance(0, "Buffered"), false});
    fake_.controllers.push_back({pltest::ControllerInstance(1, "Polled"), true});
    Start();
    plJoystickDevice *buffered = static_cast<plJoystickDevice *>(manager_.getDevice(2));
    plJoystickDevice *polled = static_cast<plJoystickDevice *>(manager_.getDevice(3));
    FakeDevice *b = fake_.Find(PL_DEVICE_JOYSTICK, 0);
    FakeDevice *p = fake_.Find(PL_DEVICE_JOYSTICK, 1);

    // Data-format offsets X, Y, Z, Rx, Ry, Rz, sliders to axes X, Y, Z, Rz, Rx, Ry, sliders.
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Each value names its offset, so a wrong mapping shows at once: offset 20 (i = 5) carries
        // 600, which must turn up at axis 3.
        b->Record(i * 4, 100 * (i + 1));
    }
    // Offset 32 is the first hat. 22500 is down and left, bits 8 + 1, which testPovDirection sees
    // as directions 3 and 0.
    b->Record(32, 22500);
    // Buttons start at offset 48 with one byte each, so this is button 12.
    b->Record(48 + 12, 0x80);
    ASSERT_TRUE(buffered->update());
    EXPECT_EQ(b->lastReadRoom, 16u);
    const std::int32_t axes[8] = {100, 200, 300, 600, 400, 500, 700, 800};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buffered->getAxis(i), axes[i]) << i;
    }
    EXPECT_EQ(buffered->getAxis(15), 0);  // an axis binding & 0xF
    EXPECT_TRUE(buffered->testPovDirection(0));
    EXPECT_TRUE(buffered->testPovDirection(3));
    EXPECT_FALSE(buffered->testPovDirection(2));
    EXPECT_TRUE(buffered->testButtonState(12, PL_QUERY_PRESSED));
    EXPECT_FALSE(buffered->testButtonState(16, PL_QUERY_DOWN));
    EXPECT_EQ(buffered->getButtonCount(), 11);

    // The polled controller gets no records. It is set up through the whole state instead, whose
    // named fields must reach the same axis numbers as the offsets above: rz is axis 3 and the
    // second slider axis 7.
    p->state.x = -1000;
    p->state.rz = 250;
    p->state.slider[1] = 999;
    p->state.pov[0] = 9000;
    p->state.buttons[15] = 0x80;
    ASSERT_TRUE(polled->update());
    EXPECT_EQ(p->polls, 1);
    EXPECT_EQ(polled->getAxis(0), -1000);
    EXPECT_EQ(polled->getAxis(3), 250);
    EXPECT_EQ(polled->getAxis(7), 999);
    EXPECT_TRUE(polled->testPovDirection(1));
    EXPECT_TRUE(polled->testButtonState(15, PL_QUERY_PRESSED));
    // A failed state read keeps the state; the edges are gone.
    p->stateAnswer = PL_ERR_INPUTLOST;
    // A changed value in the fake makes a wrongly applied read visible: axis 0 would become 0
    // instead of staying at -1000. The update still returns true.
    p->state.x = 0;
    EXPECT_TRUE(polled->update());
    EXPECT_EQ(polled->getAxis(0), -1000);
    EXPECT_TRUE(polled->testButtonState(15, PL_QUERY_DOWN));
    EXPECT_FALSE(polled->testButtonState(15, PL_QUERY_PRESSED));
    const plGuid product = polled->getProductGuid();
    EXPECT_TRUE(plGuidEqual(product, fake_.controllers[1].instance.product));
}

// A controller whose axis ranges were refused reports values of its own
// range; the layer keeps them within −1000 to 1000.
TEST_F(InputTest, AxesStayInTheirRangeWhenTheControllerRefusedIt) {
    // A refused range does not stop the creation, so both controllers are in the list.
    fake_.answers[2].range = PL_ERR_FAIL;
    fake_.controllers.push_back({pltest::ControllerInstance(0, "Buffered"), false});
    fake_.controllers.push_back({pltest::ControllerInstance(1, "Polled"), true});
    Start();
    plJoystickDevice *buffered = static_cast<plJoystickDevice *>(manager_.getDevice(2));
    plJoystickDevice *polled = static_cast<plJoystickDevice *>(manager_.getDevice(3));
    ASSERT_NE(buffered, nullptr);
    ASSERT_NE(polled, nullptr);
    // Read as signed, the two records are 65535 and -65536, which the layer limits to 1000 and
    // -1000.
    fake_.Find(PL_DEVICE_JOYSTICK, 0)->Record(0, 65535);
    fake_.Find(PL_DEVICE_JOYSTICK, 0)->Record(4, 0xFFFF0000u);  // −65536
    ASSERT_TRUE(buffered->update());
    EXPECT_EQ(buffered->getAxis(0), 1000);
    EXPECT_EQ(buffered->getAxis(1), -1000);
    // The polled path takes its values from the state and not from records, so its limits are
    // checked separately, on a stick axis and on a slider.
    fake_.Find(PL_DEVICE_JOYSTICK, 1)->state.x = 32767;
    fake_.Find(PL_DEVICE_JOYSTICK, 1)->state.slider[0] = -40000;
    ASSERT_TRUE(polled->update());
    EXPECT_EQ(polled->getAxis(0), 1000);
    EXPECT_EQ(polled->getAxis(6), -1000);
}

} // namespace
